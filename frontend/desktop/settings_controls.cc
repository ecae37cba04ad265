#include "frontend/desktop/settings_controls.h"

#include "frontend/desktop/color_scheme.h"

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

QRectF switch_track_rect(const QRect& bounds) {
  return QRectF(bounds.width() - switch_track.width() - 2.0,
                (bounds.height() - switch_track.height()) / 2.0, switch_track.width(),
                switch_track.height());
}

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
  const qreal ratio = std::max<qreal>(2.0, screen != nullptr ? screen->devicePixelRatio() : 1.0);
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter, static_cast<qreal>(size));
  painter.end();
  QIcon icon;
  icon.addPixmap(pixmap, QIcon::Normal);
  icon.addPixmap(pixmap, QIcon::Active);
  return icon;
}

}  // namespace

SwitchButton::SwitchButton(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
}

QSize SwitchButton::sizeHint() const { return QSize(46, 25); }

bool SwitchButton::hitButton(const QPoint& position) const { return rect().contains(position); }

void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = switch_track_rect(rect());
  const bool on = isChecked();
  QColor fill =
      on ? system_blue(this)
         : blended(palette().color(QPalette::Window), palette().color(QPalette::WindowText), 0.22);
  if (!isEnabled()) fill.setAlphaF(0.45);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal knob = track.height() - 4;
  const qreal knob_x = on ? track.right() - knob - 2 : track.left() + 2;
  painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
  painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
  painter.drawEllipse(QRectF(knob_x, track.top() + 2, knob, knob));
  if (hasFocus()) {
    QColor ring = system_blue(this);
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
  setKeyboardTracking(false);
  // Only the arrows show; the value is the neighbouring field's.
  lineEdit()->setVisible(false);
  setFrame(false);
  setStyleSheet(QStringLiteral("QSpinBox { background: transparent; }"));
}

TintedButton::TintedButton(const QString& title, int pixel_size, QWidget* parent)
    : QPushButton(title, parent), title_(title), pixel_size_(pixel_size) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  fit_title();
}

void TintedButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  fit_title();
}

void TintedButton::fit_title() {
  constexpr int padding = 10;
  const int icon_width = icon().isNull() ? 0 : iconSize().width() + 4;
  const int room = width() - padding - icon_width;
  QFont font = QApplication::font();
  const int smallest = std::max(9, pixel_size_ - 2);
  int size = pixel_size_;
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
    setAccessibleName(title_);
    if (tooltip_free) setToolTip(title_);
  } else if (tooltip_free) {
    setToolTip(QString());
  }
}

QPushButton* make_tinted_button(const QString& title, const QColor& tint, int pixel_size,
                                QWidget* parent) {
  auto* button = new TintedButton(title, pixel_size, parent);
  button->setProperty("tint", tint.name(QColor::HexArgb));
  set_button_alignment(button, Qt::AlignHCenter);
  return button;
}

void set_button_alignment(QPushButton* button, Qt::Alignment alignment) {
  const QString tint = button->property("tint").toString();
  const char* side = alignment & Qt::AlignLeft    ? "left"
                     : alignment & Qt::AlignRight ? "right"
                                                  : "center";
  button->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                     " text-align: %2; padding: 0px 4px; }"
                     "QPushButton:disabled { color: palette(mid); }"
                     "QPushButton:focus { text-decoration: underline; }"
                     "QPushButton:pressed { color: palette(highlight); }")
          .arg(tint, QLatin1String(side)));
}

QColor system_blue(const QWidget* widget) {
  return palette_is_dark(widget->palette()) ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x6E, 0xE6);
}

QColor system_red(const QWidget* widget) {
  return palette_is_dark(widget->palette()) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x00, 0x15);
}

QColor secondary_label_colour(const QWidget* widget) {
  return blended(widget->palette().color(QPalette::WindowText),
                 widget->palette().color(QPalette::Window), 0.42);
}

QColor tertiary_label_colour(const QWidget* widget) {
  return blended(widget->palette().color(QPalette::WindowText),
                 widget->palette().color(QPalette::Window), 0.58);
}

QIcon chevron_left_symbol(const QColor& colour, int size) {
  return drawn_symbol(size, [&](QPainter& painter, qreal side) {
    QPen pen(colour, side * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(side * 0.62, side * 0.18);
    path.lineTo(side * 0.32, side * 0.5);
    path.lineTo(side * 0.62, side * 0.82);
    painter.drawPath(path);
  });
}

QIcon play_symbol(const QColor& colour, int size) {
  return drawn_symbol(size, [&](QPainter& painter, qreal side) {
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
    const QRectF ring(side * 0.18, side * 0.2, side * 0.64, side * 0.64);
    // An open ring with a gap at the top, and the stroke through the gap.
    painter.drawArc(ring, 120 * 16, 300 * 16);
    painter.drawLine(QPointF(side * 0.5, side * 0.1), QPointF(side * 0.5, side * 0.48));
  });
}

}  // namespace bb::desktop
