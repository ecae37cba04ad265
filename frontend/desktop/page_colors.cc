/*
 * Derives the pages' text and icon colours from a palette and applies them again when it changes.
 * set_tone marks a widget with a property, while follow_palette hangs a callback on it as a child
 * object; set_palette_style is built on the latter. Each applies its colours at once from the
 * inherited palette, and restyle later finds both kinds under a page and repeats the work with the
 * page's palette. Nothing here listens for events, so a page must call restyle itself.
 */
#include "frontend/desktop/page_colors.h"

#include <QApplication>
#include <QEvent>

#include <array>
#include <utility>

#include "frontend/desktop/color_scheme.h"
#include "frontend/desktop/layout_helpers.h"

namespace bb::desktop {
namespace {

// Having the property at all is the mark. Tone::label is stored as 0, so readers test isValid
// rather than the value.
constexpr char kToneProperty[] = "bb_tone";

// Kept as a child of the widget it colours, so it lives and dies with it and restyle finds it.
class PaletteFollower : public QObject {
  Q_OBJECT
 public:
  PaletteFollower(QWidget* widget, std::function<void(const QPalette&)> apply)
      : QObject(widget), apply_(std::move(apply)) {}
  void apply(const QPalette& palette) const { apply_(palette); }

 private:
  std::function<void(const QPalette&)> apply_;
};

// The palette a widget gets from its page: the nearest ancestor's whose own text colour is not
// a tone, else the application's.
QPalette inherited_palette(const QWidget* widget) {
  // Starts at the parent and skips toned ancestors, because a tone replaces the text colour: under
  // a red button, Tone::secondary would otherwise become a translucent red.
  for (const QWidget* ancestor = widget->parentWidget(); ancestor != nullptr;
       ancestor = ancestor->parentWidget()) {
    if (!ancestor->property(kToneProperty).isValid()) return ancestor->palette();
  }
  return QApplication::palette(widget);
}

void apply_tone(QWidget* widget, Tone tone, const QPalette& reference) {
  // Starting from the widget's own palette keeps its other roles. The three text roles become its
  // own and stop following the page, which is why restyle must set them again.
  QPalette palette = widget->palette();
  const QColor color = tone_color(reference, tone);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    // A disabled widget keeps the reference palette's disabled colour, so it still looks disabled
    // whatever its tone.
    palette.setColor(QPalette::Disabled, role, reference.color(QPalette::Disabled, role));
  }
  widget->setPalette(palette);
}

QColor with_alpha(QColor color, float alpha) {
  color.setAlphaF(alpha);
  return color;
}

}  // namespace

QColor tone_color(const QPalette& palette, Tone tone) {
  const bool dark = palette_is_dark(palette);
  const QColor text = palette.color(QPalette::WindowText);
  switch (tone) {
    case Tone::label:
      return text;
    case Tone::secondary:
      // The text colour is kept and only its opacity lowered, so these tones blend with whatever
      // lies behind them.
      return with_alpha(text, dark ? 0.62F : 0.6F);
    case Tone::tertiary:
      return with_alpha(text, dark ? 0.45F : 0.42F);
    case Tone::red:
      return dark ? QColor(255, 105, 97) : QColor(215, 0, 21);
    case Tone::blue:
      return dark ? QColor(64, 156, 255) : QColor(0, 100, 225);
    case Tone::orange:
      return dark ? QColor(255, 179, 64) : QColor(201, 52, 0);
  }
  return text;
}

QColor tone_color(const QWidget& widget, Tone tone) { return tone_color(widget.palette(), tone); }

void set_tone(QWidget* widget, Tone tone) {
  // Set first so that restyle can find the widget; a second call simply replaces the tone.
  widget->setProperty(kToneProperty, static_cast<int>(tone));
  apply_tone(widget, tone, inherited_palette(widget));
}

QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, double font_size,
                   Tone tone) {
  QLabel* label = make_label(parent, text, frame, font_size);
  set_tone(label, tone);
  return label;
}

void follow_palette(QWidget* widget, std::function<void(const QPalette&)> apply) {
  // Each call adds another follower and none is removed before the widget goes, so calling this
  // twice on a widget keeps both callbacks running. `apply` also runs before this returns, so what
  // it captures must be ready.
  auto* follower = new PaletteFollower(widget, std::move(apply));
  follower->apply(inherited_palette(widget));
}

QString fill_palette_style(const QString& style, const QPalette& palette) {
  const std::array<std::pair<const char*, QColor>, 11> names{{
      {"{label}", tone_color(palette, Tone::label)},
      {"{secondary}", tone_color(palette, Tone::secondary)},
      {"{tertiary}", tone_color(palette, Tone::tertiary)},
      {"{red}", tone_color(palette, Tone::red)},
      {"{blue}", tone_color(palette, Tone::blue)},
      {"{orange}", tone_color(palette, Tone::orange)},
      {"{base}", palette.color(QPalette::Base)},
      {"{button}", palette.color(QPalette::Button)},
      {"{mid}", palette.color(QPalette::Mid)},
      {"{midlight}", palette.color(QPalette::Midlight)},
      {"{highlight}", palette.color(QPalette::Highlight)},
  }};
  QString filled = style;
  for (const auto& [name, color] : names) {
    // HexArgb keeps the opacity of the translucent tones: black text at 0.6 becomes #99000000.
    // Names are matched with their braces, so the sheet's ordinary blocks stay untouched.
    filled.replace(QLatin1String(name), color.name(QColor::HexArgb));
  }
  return filled;
}

void set_palette_style(QWidget* widget, const QString& style) {
  // The callback keeps the unfilled sheet, so the placeholders are still there to fill at the next
  // change.
  follow_palette(widget, [widget, style](const QPalette& palette) {
    // Qt leaves widgets with a style sheet out when a palette changes, so this one gets the
    // page's whole palette as its own.
    QPalette own = palette;
    // Marks every role as set explicitly; setPalette would otherwise take the unmarked ones from
    // the inherited palette.
    own.setResolveMask(~QPalette::ResolveMask(0));
    widget->setPalette(own);
    widget->setStyleSheet(fill_palette_style(style, palette));
  });
}

void restyle(QWidget& root) {
  const QPalette palette = root.palette();
  // Covers the descendants but not root itself. Their palette changes are not sent up to root, so
  // a page calling this from its own palette event does not trigger itself again.
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    const QVariant tone = widget->property(kToneProperty);
    if (tone.isValid()) apply_tone(widget, static_cast<Tone>(tone.toInt()), palette);
  }
  // Runs after the tones, so a follower that sets a whole palette has the last word. The list
  // holds plain pointers, so a callback must not delete widgets under root.
  for (const PaletteFollower* follower : root.findChildren<PaletteFollower*>()) {
    follower->apply(palette);
  }
}

bool is_palette_change(const QEvent& event) {
  return event.type() == QEvent::PaletteChange || event.type() == QEvent::ApplicationPaletteChange;
}

}  // namespace bb::desktop

#include "page_colors.moc"
