// The settings page's own kinds of control: an on/off switch, a stepper without a text of its
// own (it sits beside a text field), and the small borderless buttons tinted like links.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QSpinBox>

namespace bb::desktop {

// A check box drawn as a sliding switch; to assistive technology it stays a check box.
class SwitchButton : public QCheckBox {
  Q_OBJECT
 public:
  explicit SwitchButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override;
};

// Up and down arrows changing a value between a minimum and a maximum, without wrapping.
class Stepper : public QSpinBox {
  Q_OBJECT
 public:
  Stepper(int minimum, int maximum, QWidget* parent = nullptr);
};

// A borderless button whose title is drawn in a tint colour. A title too long for the button, as
// translations can be, is first set a little smaller and then shortened with "…"; the full title
// stays its accessible name and, when it has no other tooltip, its tooltip.
class TintedButton : public QPushButton {
  Q_OBJECT
 public:
  TintedButton(const QString& title, int pixel_size, QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_title();

  QString title_;
  int pixel_size_;
};

// A TintedButton whose title is drawn in `tint`, at `pixel_size`.
QPushButton* make_tinted_button(const QString& title, const QColor& tint, int pixel_size,
                                QWidget* parent);
void set_button_alignment(QPushButton* button, Qt::Alignment alignment);

// Colours of the panel's palette, light or dark.
QColor system_blue(const QWidget* widget);
QColor system_red(const QWidget* widget);
QColor secondary_label_colour(const QWidget* widget);
QColor tertiary_label_colour(const QWidget* widget);

// Small symbols drawn in code in `colour`, `size` pixels square.
QIcon chevron_left_symbol(const QColor& colour, int size);
QIcon play_symbol(const QColor& colour, int size);
QIcon power_symbol(const QColor& colour, int size);

}  // namespace bb::desktop
