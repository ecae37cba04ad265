/*
 * Builds the small widgets of a page at fixed positions and reads display text out of JSON
 * objects. Labels and buttons take their font from the parent through panel_font(), and labels
 * their colour through tone_color(), so a page's own palette and font decide the look.
 * text_height() measures with that same font, which is what lets its result fit a label made here
 * at the same size.
 */
#include "frontend/desktop/interim_helpers.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QJsonValue>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>

#include <cmath>

namespace bb::desktop {

QColor tone_color(const QWidget& widget, Tone tone) {
  const QPalette& palette = widget.palette();
  // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
  const bool dark = palette.color(QPalette::Window).lightness() < 128;
  switch (tone) {
    case Tone::label:
      return palette.color(QPalette::WindowText);
    case Tone::secondary: {
      QColor text = palette.color(QPalette::WindowText);
      // Secondary text is the normal text colour made translucent, so it follows the theme without
      // a colour of its own.
      text.setAlphaF(dark ? 0.62 : 0.58);
      return text;
    }
    case Tone::red:
      return dark ? QColor(255, 105, 97) : QColor(215, 0, 21);
    case Tone::blue:
      return dark ? QColor(64, 156, 255) : QColor(0, 100, 225);
    case Tone::orange:
      return dark ? QColor(255, 179, 64) : QColor(201, 52, 0);
  }
  return palette.color(QPalette::WindowText);
}

// A missing key, null or a number gives an empty string, so callers need to test for one case.
QString string_or_empty(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  return value.isString() ? value.toString() : QString();
}

// Prefers the explicit name, else strips the remote from the branch. With no remote given,
// "origin/feature/x" becomes "feature/x"; a branch without that prefix is returned whole.
QString branch_display_name(const QJsonObject& monitor) {
  const QString name = string_or_empty(monitor, QStringLiteral("branch_name"));
  if (!name.isEmpty()) return name;
  const QString branch = string_or_empty(monitor, QStringLiteral("branch"));
  QString remote = string_or_empty(monitor, QStringLiteral("remote"));
  const QString prefix = (remote.isEmpty() ? QStringLiteral("origin") : remote) + u'/';
  return branch.startsWith(prefix) ? branch.mid(prefix.size()) : branch;
}

// The pattern checks the shape and the steps after it the values: "2024-02-30 10:00:00 +0000" has
// the right shape but is refused as a date.
std::optional<QDateTime> parse_commit_date(const QString& text) {
  // "yyyy-MM-dd HH:mm:ss +hhmm", strictly.
  static const QRegularExpression shape(
      QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}) ([+-])(\\d{2})(\\d{2})$"));
  const QRegularExpressionMatch match = shape.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const int offset_hours = match.captured(3).toInt();
  const int offset_minutes = match.captured(4).toInt();
  if (offset_minutes > 59 || offset_hours > 23) return std::nullopt;
  const int sign = match.captured(2) == u'-' ? -1 : 1;
  const QString text_part = match.captured(1);
  const QDate date = QDate::fromString(text_part.left(10), QStringLiteral("yyyy-MM-dd"));
  const QTime time = QTime::fromString(text_part.mid(11), QStringLiteral("HH:mm:ss"));
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // The offset is kept in seconds with its sign over hours and minutes together: "-0330" gives -(3
  // * 3600 + 30 * 60) = -12600.
  const QDateTime parsed(date, time, Qt::OffsetFromUTC,
                         sign * (offset_hours * 3600 + offset_minutes * 60));
  if (!parsed.isValid()) return std::nullopt;
  return parsed;
}

QFont panel_font(const QWidget& reference, int pixels, QFont::Weight weight) {
  QFont font = reference.font();
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

namespace {
// Sets three roles because the one used for text depends on the kind of widget.
void set_text_color(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}
}  // namespace

QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, int pixels, Tone tone) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(frame);
  label->setFont(panel_font(*parent, pixels));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Plain text keeps markup in a name or message from being interpreted: "<b>" is shown as typed.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  set_text_color(label, tone_color(*parent, tone));
  return label;
}

QPushButton* make_button(QWidget* parent, const QString& title, const QRect& frame) {
  auto* button = new QPushButton(title, parent);
  button->setGeometry(frame);
  button->setFont(panel_font(*parent, 13));
  // In a dialog an auto-default button would answer Return when focused.
  button->setAutoDefault(false);
  return button;
}

QWidget* add_separator(QWidget* parent, int y, int width, int x) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setGeometry(x, y, width, 1);
  QPalette palette = line->palette();
  // A plain frame draws its line in WindowText, so fading that role fades the separator.
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(0.15);
  palette.setColor(QPalette::WindowText, color);
  line->setPalette(palette);
  return line;
}

int text_height(const QWidget& reference, const QString& text, int width, int pixels) {
  const QFontMetricsF metrics(panel_font(reference, pixels));
  const QRectF bounds =
      metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
  const int height = static_cast<int>(std::ceil(bounds.height())) + 4;
  return std::max(height, pixels + 5);
}

QLabel* add_header(QWidget* page, const QString& title) {
  auto* label = new QLabel(title, page);
  // 55 + 310 = 365 leaves 55 on the right of a 420-wide page too, so the title is centred on the
  // page.
  label->setGeometry(55, 13, 310, 23);
  label->setFont(panel_font(*page, 16, QFont::DemiBold));
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  add_separator(page, 48, 420);
  return label;
}

CardView::CardView(QWidget* parent) : QWidget(parent) {}

void CardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fill = palette().color(QPalette::Base);
  QColor border = palette().color(QPalette::Mid);
  // Mixes 35% of the Mid colour into 65% of the fill, for an opaque but soft edge.
  border = QColor::fromRgbF(border.redF() * 0.35 + fill.redF() * 0.65,
                            border.greenF() * 0.35 + fill.greenF() * 0.65,
                            border.blueF() * 0.35 + fill.blueF() * 0.65);
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  // A pen 1 wide is centred on its path; the inset of 0.5 keeps the whole stroke inside the
  // widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace bb::desktop
