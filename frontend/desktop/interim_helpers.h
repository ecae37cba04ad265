// Layout and text helpers the pages share with the panel shell. Stand-ins until the shell's own
// helpers land; same names and meanings.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace bb::desktop {

// Colours of the panel, taken from the widget's palette so light and dark themes both work.
enum class Tone { label, secondary, red, blue, orange };
QColor tone_color(const QWidget& widget, Tone tone);

QString string_or_empty(const QJsonObject& object, const QString& key);
QString branch_display_name(const QJsonObject& monitor);
std::optional<QDateTime> parse_commit_date(const QString& text);

// The application font at `pixels` size and `weight`.
QFont panel_font(const QWidget& reference, int pixels, QFont::Weight weight = QFont::Normal);

// A read-only, word-wrapping, selectable label.
QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, int pixels,
                   Tone tone = Tone::label);
QPushButton* make_button(QWidget* parent, const QString& title, const QRect& frame);
QWidget* add_separator(QWidget* parent, int y, int width, int x = 0);
// Height of `text` wrapped to `width` at `pixels`, rounded up, plus 4; at least pixels + 5.
int text_height(const QWidget& reference, const QString& text, int width, int pixels);
// The page title (centred, 16 semibold) and the separator below it at y 48.
QLabel* add_header(QWidget* page, const QString& title);

// A card: rounded rectangle in the control background colour with a soft border.
class CardView : public QWidget {
 public:
  explicit CardView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace bb::desktop
