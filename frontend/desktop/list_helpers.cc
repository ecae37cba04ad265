#include "frontend/desktop/list_helpers.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QJsonValue>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "frontend/desktop/accessible_hiding.h"
#include "frontend/desktop/catalog.h"
#include "frontend/desktop/relative_date.h"
#include "frontend/desktop/symbols.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

int text_width(const QFont& font, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

SingleLineLabel::SingleLineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setToolTip(text);
}

QSize SingleLineLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void SingleLineLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
  painter.drawText(rect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

CharacterWrapLabel::CharacterWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setToolTip(text);
}

void CharacterWrapLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAnywhere);
  painter.drawText(QRectF(rect()), text(), option);
}

CommitLinkButton::CommitLinkButton(const QString& web_url, QWidget* parent)
    : FlatButton(parent), web_url_(web_url) {
  setObjectName(QStringLiteral("commit_web_link"));
  follow_palette(this, [this](const QPalette& palette) {
    setIcon(symbol_icon(Symbol::globe, tone_color(palette, Tone::secondary), 14));
  });
  setIconSize(QSize(14, 14));
  const QString label = BBLL("在浏览器中查看提交");
  setToolTip(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QPushButton::clicked, this, &CommitLinkButton::open_commit);
}

void CommitLinkButton::open_commit() {
  if (const std::optional<QUrl> url = safe_web_url(QJsonValue(web_url_))) {
    QDesktopServices::openUrl(*url);
  }
}

SingleLineLabel* single_line_label(QWidget* parent, const QString& text, const QRect& frame,
                                   int pixels, Tone tone, QFont::Weight weight) {
  auto* label = new SingleLineLabel(text, parent);
  label->setGeometry(frame);
  label->setFont(system_font(pixels, weight));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  set_tone(label, tone);
  return label;
}

QLabel* branch_line(QWidget* parent, const QString& text, int x, int y, int width, int height) {
  auto* image = new QLabel(parent);
  image->setGeometry(x, y + 3, 13, 13);
  follow_palette(image, [image](const QPalette& palette) {
    image->setPixmap(symbol_icon(Symbol::branch, tone_color(palette, Tone::blue), 13).pixmap(13, 13));
  });
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  hide_from_accessibility(image);
  auto* label = new CharacterWrapLabel(text, parent);
  label->setObjectName(QStringLiteral("repository_branch"));
  label->setGeometry(x + 20, y, width - 20, height);
  label->setFont(system_font(11));
  set_tone(label, Tone::blue);
  return label;
}

int branch_line_height(const QString& text, int width) {
  const QFontMetricsF metrics(system_font(11));
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width - 20, 1), 1e6),
                                             Qt::TextWrapAnywhere | Qt::AlignLeft, text);
  return std::max(static_cast<int>(std::ceil(bounds.height())) + 4, 20);
}

void commit_meta_line(QWidget* parent, const QJsonObject& commit, const QString& language, int x,
                      int y, int width) {
  const QFont font = system_font(11);
  const QString raw_date = string_or_empty(commit, QStringLiteral("date"));
  const QString date = relative_commit_date(raw_date, language);
  const int date_width = std::clamp(text_width(font, date) + 4, 120, 208);
  const QString author = shown_author(commit);

  const std::optional<QUrl> url = safe_web_url(commit.value(QStringLiteral("web_url")));
  int author_width = width - date_width - 12;
  if (url) author_width = std::min(author_width - 26, text_width(font, author) + 4);

  auto* author_label =
      single_line_label(parent, author, QRect(x, y, author_width, 19), 11, Tone::secondary);
  author_label->setObjectName(QStringLiteral("commit_author"));
  // Left out for screen readers inside a card, whose toggle button reads the latest one out.
  hide_from_accessibility(author_label);

  if (url) {
    auto* link = new CommitLinkButton(url->toString(), parent);
    const QFontMetricsF metrics(font);
    // Centre the globe on the middle of the author's capitals.
    const int baseline = static_cast<int>(std::lround((19 - metrics.height()) / 2 + metrics.ascent()));
    const int top = static_cast<int>(std::lround(y + baseline - metrics.capHeight() / 2 - 11.5));
    link->setGeometry(x + author_width + 4, top, 22, 23);
  }

  auto* date_label = single_line_label(parent, date, QRect(x + width - date_width, y, date_width, 19),
                                       11, Tone::secondary);
  date_label->setObjectName(QStringLiteral("commit_date"));
  date_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  date_label->setToolTip(raw_date);
  hide_from_accessibility(date_label);
}

std::optional<QUrl> safe_web_url(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  const QString text = value.toString();
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      return std::nullopt;
    }
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  // Also "https://@host": an empty user is still user information.
  if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority().contains(u'@')) {
    return std::nullopt;
  }
  if (url.port() != -1 && url.port() != 443) return std::nullopt;
  return url;
}

QString elide_long_words(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  QString fitted;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = breaks.toNextBoundary();
    if (end <= start) end = text.size();
    const QString piece = text.mid(start, end - start);
    // The spaces a piece ends with may hang past the edge; the rest must fit.
    const QString ink = piece.trimmed();
    if (metrics.horizontalAdvance(ink) > width) {
      fitted += metrics.elidedText(ink, Qt::ElideRight, width);
      fitted += piece.mid(piece.indexOf(ink) + ink.size());
    } else {
      fitted += piece;
    }
    start = end;
  }
  return fitted;
}

QString fit_lines(const QString& text, const QFont& font, int width, int lines) {
  const QString fitted = elide_long_words(text, font, width);
  QString laid_out = fitted;
  laid_out.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(laid_out, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  qsizetype last_start = -1;
  int count = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (++count == lines) last_start = line.textStart();
  }
  layout.endLayout();
  if (count <= lines) return fitted;
  QString rest = fitted.mid(last_start);
  rest.replace(u'\n', u' ');
  return fitted.left(last_start) + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

QString first_line(const QString& message) {
  const qsizetype end = message.indexOf(u'\n');
  return end < 0 ? message : message.left(end);
}

QString shown_message(const QJsonObject& commit) {
  return bounded_text(string_or_empty(commit, QStringLiteral("message")), kShownMessageLines,
                      kShownMessageCharacters);
}

QString shown_author(const QJsonObject& commit) {
  return bounded_text(string_or_empty(commit, QStringLiteral("author")), 1, kShownAuthorCharacters);
}

}  // namespace bb::desktop
