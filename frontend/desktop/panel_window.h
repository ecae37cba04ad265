// The panel: a frameless tool window 420 wide beside the tray icon that shows one page at a time
// and hides itself when it loses the focus (as a popover closes on a click elsewhere).
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace bb::desktop {

class PanelWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PanelWindow(QWidget* parent = nullptr);

  // Makes `page` the one page shown, 420 wide and `height` tall; the window takes its size.
  void set_page(QWidget* page, int height);
  QWidget* page() const { return page_; }

  // Opens beside `anchor` (the tray icon's screen rectangle; empty when unknown) and takes the
  // focus.
  void open_beside(const QRect& anchor);
  // True for a short while after the panel hid because it lost the focus: the click on the tray
  // icon that took the focus should not open it again. Answers true once per such hide.
  bool take_hidden_by_focus_loss();

 signals:
  void hidden_by_focus_loss();
  // The first paint after the panel was opened.
  void painted_after_opening();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  void hide_unless_focus_inside();

  QPointer<QWidget> page_;
  QRect anchor_;
  QElapsedTimer hidden_at_;
  bool painted_since_opening_ = false;
};

}  // namespace bb::desktop
