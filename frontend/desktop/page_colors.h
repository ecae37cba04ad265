// The colours the pages draw text in, from the panel's palette so light and dark both work, and
// a label maker that takes one of them.
#pragma once

#include <QColor>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

namespace bb::desktop {

enum class Tone { label, secondary, red, blue, orange };
QColor tone_color(const QWidget& widget, Tone tone);

// make_label in one of the page colours.
QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, double font_size,
                   Tone tone);

// Sets the text colour of a label or button.
void set_tone(QWidget* widget, const QWidget& reference, Tone tone);

}  // namespace bb::desktop
