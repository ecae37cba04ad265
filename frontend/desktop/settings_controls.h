// The settings page's own kinds of control: an on/off switch, a stepper without a text of its
// own (it sits beside a text field), a menu of choices, and the small borderless buttons tinted
// like links. The stepper and the menu change their value on the mouse wheel only while they have
// the keyboard focus: a wheel turned over them while the page scrolls scrolls the page on.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QPushButton>
#include <QSpinBox>

#include "frontend/desktop/page_colors.h"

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

 protected:
  // With its text hidden, nothing else would show that the keyboard is on it.
  void paintEvent(QPaintEvent* event) override;
};

// A pop-up menu of choices. Assistive technology gets its accessible name as its name and the
// chosen entry as its value (Qt's own menu on Linux gives the chosen entry as the name).
class ChoiceMenu : public QComboBox {
  Q_OBJECT
 public:
  explicit ChoiceMenu(QWidget* parent = nullptr);
};

// A control that takes the mouse wheel only while it has the keyboard focus; otherwise the wheel
// goes on to what holds it (the page's scrolling).
void take_wheel_only_with_focus(QWidget* control);

// A borderless button whose title is drawn in a tint colour. A title too long for the button, as
// translations can be, is first set a little smaller and then shortened with "…"; the full title
// stays its accessible name and, when it has no other tooltip, its tooltip.
class TintedButton : public QPushButton {
  Q_OBJECT
 public:
  TintedButton(const QString& title, Tone tint, int pixel_size, QWidget* parent);
  void set_alignment(Qt::Alignment alignment);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_title();
  void apply_style();

  QString title_;
  int pixel_size_;
  Tone tint_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  QPalette palette_;
};

// A TintedButton whose title is drawn in `tint`, at `pixel_size`.
TintedButton* make_tinted_button(const QString& title, Tone tint, int pixel_size,
                                 QWidget* parent);

// Small symbols drawn in code in `colour`, `size` pixels square.
QIcon chevron_left_symbol(const QColor& colour, int size);
QIcon play_symbol(const QColor& colour, int size);
QIcon power_symbol(const QColor& colour, int size);

}  // namespace bb::desktop
