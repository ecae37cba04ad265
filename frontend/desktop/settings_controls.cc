/*
 * Implements the settings page's controls by adjusting stock Qt widgets: some paint themselves,
 * others get a style sheet, and the menu gets its own accessibility interface. Stepper and
 * ChoiceMenu pass through take_wheel_only_with_focus when constructed, which attaches one shared
 * event filter. TintedButton keeps the full title and the last palette, so that it can refit the
 * text on a resize and restyle itself on a palette or alignment change. The symbol functions
 * supply only the strokes, while drawn_symbol prepares the pixmap and wraps it in an icon.
 */
#include "frontend/desktop/settings_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleOptionButton>

namespace bb::desktop {

namespace {

constexpr QSize switch_track{38, 22};

// Places the track at the right edge with a 2 pixel margin, centred vertically. In a 46 by 25
// widget it starts at x = 46 - 38 - 2 = 6 and y = 1.5.
QRectF switch_track_rect(const QRect& bounds) {
  return QRectF(bounds.width() - switch_track.width() - 2.0,
                (bounds.height() - switch_track.height()) / 2.0, switch_track.width(),
                switch_track.height());
}

// Mixes each channel linearly; the amount must lie between 0 and 1, and the result is opaque. At
// 0.22, a white window with black text gives channels of 0.78.
QColor blended(const QColor& from, const QColor& to, double amount) {
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                          from.greenF() + (to.greenF() - from.greenF()) * amount,
                          from.blueF() + (to.blueF() - from.blueF()) * amount);
}

// Symbols are drawn at twice the device pixel ratio they will be shown at at most, so they stay
// sharp on high-density screens.
template <typename Draw>
QIcon drawn_symbol(int size, Draw draw) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // There may be no primary screen, in which case the ratio is 2. A 16 pixel symbol then gets a 32
  // by 32 pixmap, but the painter still works in coordinates from 0 to 16.
  const qreal ratio = std::max<qreal>(2.0, screen != nullptr ? screen->devicePixelRatio() : 1.0);
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter, static_cast<qreal>(size));
  // The painter has to let go of the pixmap before the icon takes its copies.
  painter.end();
  QIcon icon;
  icon.addPixmap(pixmap, QIcon::Normal);
  // Giving the Active mode the same pixmap keeps the style from generating a different one for it.
  icon.addPixmap(pixmap, QIcon::Active);
  return icon;
}

class WheelOnlyWithFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false hands the event to the control as usual. The cast relies on the filter being
    // installed on widgets only, as take_wheel_only_with_focus does.
    if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) return false;
    // Ignored, the event travels on to the parents and reaches the scroll area.
    event->ignore();
    // Returning true keeps the control from handling the wheel and changing its value.
    return true;
  }
};

// Only the value, the role and the two popup actions differ from the plain widget interface; the
// name still comes from the base class. The cast in menu() relies on the factory below creating
// this for a ChoiceMenu.
class ChoiceMenuAccessible : public QAccessibleWidget {
 public:
  explicit ChoiceMenuAccessible(QWidget* menu) : QAccessibleWidget(menu, QAccessible::ComboBox) {}

  QString text(QAccessible::Text text) const override {
    if (text == QAccessible::Value) return menu()->currentText();
    return QAccessibleWidget::text(text);
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      menu()->showPopup();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

 private:
  QComboBox* menu() const { return static_cast<QComboBox*>(widget()); }
};

// Returning null for other classes lets Qt go on looking for an interface elsewhere. Qt takes
// ownership of the one returned.
QAccessibleInterface* choice_menu_accessible(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String(ChoiceMenu::staticMetaObject.className()) || object == nullptr ||
      !object->isWidgetType()) {
    return nullptr;
  }
  return new ChoiceMenuAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void take_wheel_only_with_focus(QWidget* control) {
  // One filter serves all the controls and belongs to the application object, so the first call
  // must come after that object exists.
  static auto* const filter = new WheelOnlyWithFocus(QCoreApplication::instance());
  // StrongFocus leaves out focus by wheel. With Qt's WheelFocus, turning the wheel would first
  // focus the control and the filter would then let the event through.
  control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(filter);
}

ChoiceMenu::ChoiceMenu(QWidget* parent) : QComboBox(parent) {
  // The static initialiser installs the factory once, with the first menu created.
  static const bool accessible = (QAccessible::installFactory(choice_menu_accessible), true);
  (void)accessible;
  take_wheel_only_with_focus(this);
}

SwitchButton::SwitchButton(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
}

QSize SwitchButton::sizeHint() const { return QSize(46, 25); }

// A plain check box reacts only around its indicator and label, which are not where the track is
// painted, so the whole widget is made clickable.
bool SwitchButton::hitButton(const QPoint& position) const { return rect().contains(position); }

// The base class is not called, so the disabled look and the focus ring have to be drawn here as
// well.
void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = switch_track_rect(rect());
  const bool on = isChecked();
  QColor fill =
      on ? tone_color(*this, Tone::blue)
         : blended(palette().color(QPalette::Window), palette().color(QPalette::WindowText), 0.22);
  if (!isEnabled()) fill.setAlphaF(0.45);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal knob = track.height() - 4;
  // The knob keeps a 2 pixel gap. With a track from x = 6 to 44 and a knob of 18, it sits at 8
  // when off and at 24 when on.
  const qreal knob_x = on ? track.right() - knob - 2 : track.left() + 2;
  painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
  painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
  painter.drawEllipse(QRectF(knob_x, track.top() + 2, knob, knob));
  if (hasFocus()) {
    QColor ring = tone_color(*this, Tone::blue);
    ring.setAlphaF(0.5);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), track.height() / 2 + 1.5,
                            track.height() / 2 + 1.5);
  }
}

Stepper::Stepper(int minimum, int maximum, QWidget* parent) : QSpinBox(parent) {
  setRange(minimum, maximum);
  setSingleStep(1);
  setWrapping(false);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Without keyboard tracking, typed digits do not each emit valueChanged; the number is reported
  // once it is complete.
  setKeyboardTracking(false);
  take_wheel_only_with_focus(this);
  // Only the arrows show; the value is the neighbouring field's.
  lineEdit()->setVisible(false);
  setFrame(false);
  set_palette_style(this, QStringLiteral("QSpinBox { background: transparent; }"));
}

void Stepper::paintEvent(QPaintEvent* event) {
  QSpinBox::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(tone_color(*this, Tone::blue), 2));
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

TintedButton::TintedButton(const QString& title, Tone tint, int pixel_size, QWidget* parent)
    : QPushButton(title, parent), title_(title), pixel_size_(pixel_size), tint_(tint) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  fit_title();
  // The palette is kept because set_alignment restyles the button without being given one.
  follow_palette(this, [this](const QPalette& palette) {
    palette_ = palette;
    apply_style();
  });
}

void TintedButton::set_alignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  apply_style();
}

void TintedButton::apply_style() {
  const char* side = alignment_ & Qt::AlignLeft    ? "left"
                     : alignment_ & Qt::AlignRight ? "right"
                                                   : "center";
  // The page's palette as the button's own: Qt does not pass palette changes to widgets with a
  // style sheet.
  QPalette own = palette_;
  // Marks every role as explicitly set, so none is filled in from the parent's palette.
  own.setResolveMask(~QPalette::ResolveMask(0));
  setPalette(own);
  setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                     " text-align: %2; padding: 0px 4px; }"
                     "QPushButton:disabled { color: %3; }"
                     "QPushButton:focus { text-decoration: underline; }"
                     "QPushButton:pressed { color: %4; }")
          .arg(tone_color(palette_, tint_).name(QColor::HexArgb), QLatin1String(side),
               palette_.color(QPalette::Mid).name(QColor::HexArgb),
               palette_.color(QPalette::Highlight).name(QColor::HexArgb)));
}

void TintedButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  fit_title();
}

// Works from title_, not from text(), which may already be shortened; a text set from outside
// lasts only until the next resize.
void TintedButton::fit_title() {
  constexpr int padding = 10;
  const int icon_width = icon().isNull() ? 0 : iconSize().width() + 4;
  const int room = width() - padding - icon_width;
  QFont font = QApplication::font();
  const int smallest = std::max(9, pixel_size_ - 2);
  int size = pixel_size_;
  // The smallest size is used without being measured, as elision deals with what is left. For 12
  // pixels it tries 12 and 11, then settles on 10; a size of 9 or less stays as it is.
  for (; size > smallest; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(title_) <= room) break;
  }
  font.setPixelSize(size);
  setFont(font);
  const QString shown = QFontMetrics(font).elidedText(title_, Qt::ElideRight, room);
  setText(shown);
  // A tooltip of its own (an address) is never replaced.
  const bool tooltip_free = toolTip().isEmpty() || toolTip() == title_;
  if (shown != title_) {
    // Without this, assistive technology would read the shortened text.
    setAccessibleName(title_);
    if (tooltip_free) setToolTip(title_);
  } else if (tooltip_free) {
    setToolTip(QString());
  }
}

TintedButton* make_tinted_button(const QString& title, Tone tint, int pixel_size,
                                 QWidget* parent) {
  return new TintedButton(title, tint, pixel_size, parent);
}

QIcon chevron_left_symbol(const QColor& colour, int size) {
  return drawn_symbol(size, [&](QPainter& painter, qreal side) {
    QPen pen(colour, side * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    // The points are fractions of the side: at 20 pixels the line runs from (12.4, 3.6) through
    // (6.4, 10) to (12.4, 16.4).
    path.moveTo(side * 0.62, side * 0.18);
    path.lineTo(side * 0.32, side * 0.5);
    path.lineTo(side * 0.62, side * 0.82);
    painter.drawPath(path);
  });
}

QIcon play_symbol(const QColor& colour, int size) {
  return drawn_symbol(size, [&](QPainter& painter, qreal side) {
    // The outline has the fill's colour, so its round joins soften the triangle's corners.
    painter.setPen(QPen(colour, side * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    QPainterPath path;
    path.moveTo(side * 0.3, side * 0.18);
    path.lineTo(side * 0.82, side * 0.5);
    path.lineTo(side * 0.3, side * 0.82);
    path.closeSubpath();
    painter.drawPath(path);
  });
}

QIcon power_symbol(const QColor& colour, int size) {
  return drawn_symbol(size, [&](QPainter& painter, qreal side) {
    painter.setPen(QPen(colour, side * 0.11, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 120 and spanning 300 ends at 60, which leaves a 60 degree gap centred on the top.
    const QRectF ring(side * 0.18, side * 0.2, side * 0.64, side * 0.64);
    // An open ring with a gap at the top, and the stroke through the gap.
    painter.drawArc(ring, 120 * 16, 300 * 16);
    painter.drawLine(QPointF(side * 0.5, side * 0.1), QPointF(side * 0.5, side * 0.48));
  });
}

}  // namespace bb::desktop
