// Pieces of the list page that other pages reuse: one-line labels, branch lines, the author/date
// line of a commit with its forge link, and the check every forge link passes.
#pragma once

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {

// A label of one line that ends in "…" when the text is wider than the label; the full text
// stays in text() and the tooltip.
class SingleLineLabel : public QLabel {
 public:
  SingleLineLabel(const QString& text, QWidget* parent);
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A label that wraps at any character (branch names have no spaces to wrap at).
class CharacterWrapLabel : public QLabel {
 public:
  CharacterWrapLabel(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The globe button of a commit: opens its web page, checked again at the moment of the click.
class CommitLinkButton : public FlatButton {
  Q_OBJECT
 public:
  CommitLinkButton(const QString& web_url, QWidget* parent);
  QString web_url() const { return web_url_; }
  void open_commit();

 private:
  QString web_url_;
};

SingleLineLabel* single_line_label(QWidget* parent, const QString& text, const QRect& frame,
                                   int pixels, Tone tone = Tone::label,
                                   QFont::Weight weight = QFont::Normal);

// The branch pictogram at (x, y + 3) and the branch text wrapped by characters beside it.
QLabel* branch_line(QWidget* parent, const QString& text, int x, int y, int width, int height);
// Height of a branch line of `text` at `width`: at least 20.
int branch_line_height(const QString& text, int width);

// The author, the forge link (when the commit has a safe one) and the relative date of `commit`
// on one line at (x, y) of `width`.
void commit_meta_line(QWidget* parent, const QJsonObject& commit, const QString& language, int x,
                      int y, int width);

// The https address of `value` when it is a plain https link to port 443 without credentials.
std::optional<QUrl> safe_web_url(const QJsonValue& value);

// `text` with every piece that cannot be wrapped (no place to break a line inside it) and is
// wider than `width` at `font` shortened with "…": a wrapping label would cut it off at its edge.
QString elide_long_words(const QString& text, const QFont& font, int width);

// `text` as it fits `width` at `font` in at most `lines` wrapped lines: a text that needs more
// ends its last line with "…".
QString fit_lines(const QString& text, const QFont& font, int width, int lines);

// The first line of a commit message.
QString first_line(const QString& message);

// What the panel shows of a commit's message and author: a message's first kShownMessageLines
// lines and kShownMessageCharacters characters, an author's first line and kShownAuthorCharacters
// characters ("…" marks a cut). A commit of any size then costs the panel what an ordinary one
// does.
inline constexpr int kShownMessageLines = 20;
inline constexpr int kShownMessageCharacters = 800;
inline constexpr int kShownAuthorCharacters = 200;
QString shown_message(const QJsonObject& commit);
QString shown_author(const QJsonObject& commit);

}  // namespace bb::desktop
