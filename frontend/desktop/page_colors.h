// The colours the pages draw in, from the panel's palette so light and dark both work, and the
// means to keep them right when the palette changes while the program runs (the desktop switches
// between light and dark): no widget keeps a colour taken once at construction.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace bb::desktop {

enum class Tone { label, secondary, tertiary, red, blue, orange };
QColor tone_color(const QPalette& palette, Tone tone);
QColor tone_color(const QWidget& widget, Tone tone);

// Gives the text of a label or button `tone`, from the palette the widget inherits now and from
// its page's palette after every change (see restyle).
void set_tone(QWidget* widget, Tone tone);

// make_label in one of the page colours.
QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, double font_size,
                   Tone tone);

// Runs `apply` with the palette `widget` inherits, now and after every palette change of its
// page: for what does not follow the palette by itself (icons drawn in a colour, style sheets).
void follow_palette(QWidget* widget, std::function<void(const QPalette&)> apply);

// A style sheet filled in from the palette, now and after every change: "{label}",
// "{secondary}", "{tertiary}", "{red}", "{blue}", "{orange}" and the palette's "{base}",
// "{button}", "{mid}", "{midlight}", "{highlight}" become colours. Widgets with a style sheet are
// left out of Qt's palette propagation, so a sheet must not refer to palette() itself.
void set_palette_style(QWidget* widget, const QString& style);
QString fill_palette_style(const QString& style, const QPalette& palette);

// Gives every widget under `root` that set_tone, follow_palette or set_palette_style prepared
// its colours from root's palette. Each page calls it when its palette changes: Qt tells a page
// before its children, so root's palette is the only one that is already new.
void restyle(QWidget& root);

// True for the events a page restyles on.
bool is_palette_change(const QEvent& event);

}  // namespace bb::desktop
