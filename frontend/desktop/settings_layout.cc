/*
 * Paints the rounded card background and builds labels, separators and the header at fixed pixel
 * positions. Colours are derived from the widget's palette, while font sizes are given in pixels
 * on top of the application font. Labels and text_height both take their font from font_of_size,
 * so a height measured for a text and size fits the label later made with them.
 */
#include "frontend/desktop/settings_layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace bb::desktop::settings_layout {

namespace {

QColor separator_colour(const QWidget* widget) {
  QColor colour = widget->palette().color(QPalette::WindowText);
  colour.setAlphaF(0.16);
  return colour;
}

}  // namespace

CardView::CardView(QWidget* parent) : QWidget(parent) {}

void CardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fill = palette().color(QPalette::Base);
  const QColor separator = separator_colour(this);
  // The separator's alpha is scaled again and the result mixed into the fill, which gives an
  // opaque stroke: 0.16 * 0.35 = 0.056, so about 5.6% text colour over 94.4% fill.
  const double a = separator.alphaF() * 0.35;
  const QColor stroke = QColor::fromRgbF(separator.redF() * a + fill.redF() * (1 - a),
                                         separator.greenF() * a + fill.greenF() * (1 - a),
                                         separator.blueF() * a + fill.blueF() * (1 - a));
  painter.setPen(QPen(stroke, 1));
  painter.setBrush(fill);
  // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole outline inside the
  // widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

QFont font_of_size(int pixel_size) {
  QFont font = QApplication::font();
  font.setPixelSize(pixel_size);
  return font;
}

QLabel* make_label(const QString& text, const QRect& frame, int pixel_size, QWidget* parent,
                   const QColor& colour) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(frame);
  label->setFont(font_of_size(pixel_size));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setTextFormat(Qt::PlainText);
  // The default argument is an invalid QColor, which leaves the label's inherited palette alone.
  if (colour.isValid()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
  return label;
}

QWidget* add_separator(int y, int width, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setGeometry(0, y, width, 1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, separator_colour(parent));
  line->setPalette(palette);
  return line;
}

// The very tall rectangle lets the text wrap freely at the given width. The result never drops
// below pixel_size + 5, so an empty text at size 12 still gets 17.
int text_height(const QString& text, int width, int pixel_size) {
  const QFontMetrics metrics(font_of_size(pixel_size));
  const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 100000),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  return std::max(bounds.height() + 4, pixel_size + 5);
}

QLabel* add_header(const QString& title, QWidget* page) {
  auto* label = new QLabel(title, page);
  label->setGeometry(55, 13, 310, 23);
  QFont font = font_of_size(16);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  add_separator(48, 420, page);
  return label;
}

}  // namespace bb::desktop::settings_layout
