#include "frontend/desktop/page_colors.h"

#include <QPalette>

#include "frontend/desktop/color_scheme.h"
#include "frontend/desktop/layout_helpers.h"

namespace bb::desktop {

QColor tone_color(const QWidget& widget, Tone tone) {
  const QPalette& palette = widget.palette();
  const bool dark = palette_is_dark(palette);
  switch (tone) {
    case Tone::label:
      return palette.color(QPalette::WindowText);
    case Tone::secondary: {
      QColor text = palette.color(QPalette::WindowText);
      text.setAlphaF(dark ? 0.62F : 0.6F);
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

QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, double font_size,
                   Tone tone) {
  return make_label(parent, text, frame, font_size, tone_color(*parent, tone));
}

void set_tone(QWidget* widget, const QWidget& reference, Tone tone) {
  QPalette palette = widget->palette();
  const QColor color = tone_color(reference, tone);
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

}  // namespace bb::desktop
