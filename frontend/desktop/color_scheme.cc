/*
 * Switches the application to a dark palette when the desktop's colour scheme setting asks for
 * one, and back when it no longer does. Each change reported by the setting is reduced to a yes or
 * no and handed to apply, which acts only if the palette in use has to change.
 */
#include "frontend/desktop/color_scheme.h"

#include <QApplication>

namespace bb::desktop {

QPalette dark_palette() {
  QPalette palette;
  const QColor window(45, 45, 48);
  const QColor base(32, 32, 34);
  const QColor text(235, 235, 235);
  const QColor disabled(128, 128, 128);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(60, 60, 64));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Mid, QColor(80, 80, 84));
  palette.setColor(QPalette::Dark, QColor(25, 25, 27));
  palette.setColor(QPalette::Light, QColor(75, 75, 80));
  palette.setColor(QPalette::Midlight, QColor(65, 65, 70));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(64, 156, 255));
  palette.setColor(QPalette::PlaceholderText, disabled);
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  // Setting a role without a group covers the disabled state too, so this has to come after the
  // general colours: disabled text goes from 235 down to 128.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  return palette;
}

// Judges by contrast instead of a fixed threshold: a window of about 46 under text of 235 is dark,
// and equal lightness is not.
bool palette_is_dark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

ColorSchemeFollower::ColorSchemeFollower(QObject* parent)
    : QObject(parent),
      color_scheme_(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")),
      original_(QApplication::palette()) {
  connect(&color_scheme_, &PortalSetting::changed, this,
          [this](const QVariant& value) { apply(prefers_dark_from(value)); });
}

void ColorSchemeFollower::apply(bool dark) {
  // A palette that is already dark is left alone and not marked as replaced, so a later change to
  // light does not touch it either.
  if (dark && !replaced_ && !palette_is_dark(QApplication::palette())) {
    // Taken again here, since the palette may have changed since construction.
    original_ = QApplication::palette();
    QApplication::setPalette(dark_palette());
    replaced_ = true;
  } else if (!dark && replaced_) {
    QApplication::setPalette(original_);
    replaced_ = false;
  }
}

}  // namespace bb::desktop
