// The panel: a frameless tool window 420 wide beside the tray icon that shows one page at a time
// and hides itself when it loses the focus (as a popover closes on a click elsewhere). With no
// tray host at all it is a normal window with a taskbar entry instead, and says how to reopen it.
// Either way it lies wholly on the screen: a page taller than the room scrolls inside.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace bb::desktop {

class PanelWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PanelWindow(QWidget* parent = nullptr);

  // Makes `page` the one page shown, 420 wide and `height` tall; the window takes its size, as
  // far as the screen has room.
  void set_page(QWidget* page, int height);
  QWidget* page() const { return page_; }
  // The page's own height, which may exceed what the window shows.
  int page_height() const { return page_height_; }
  // The height a page can have and still be shown whole, below the notice when there is no tray.
  int page_room() const;

  // Opens beside `anchor` (the tray icon's screen rectangle; empty when unknown), else at
  // `pointer` (where the click on the icon happened, when known), and takes the focus.
  void open_beside(const QRect& anchor, std::optional<QPoint> pointer = std::nullopt);
  // True for a short while after the panel hid because it lost the focus: the click on the tray
  // icon that took the focus should not open it again. Answers true once per such hide.
  bool take_hidden_by_focus_loss();

  // With a tray host: the frameless popover. Without one: a normal window with a notice.
  void set_tray_available(bool available);
  bool tray_available() const { return tray_available_; }
  // Brings the notice's text into the current language.
  void refresh_texts();

 signals:
  void hidden_by_focus_loss();
  // The first paint after the panel was opened.
  void painted_after_opening();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void fit_to_screen();
  void place();
  void hide_unless_focus_inside();
  QRect screen_area() const;

  QPointer<QWidget> page_;
  QScrollArea* scroll_ = nullptr;
  QLabel* notice_ = nullptr;
  int page_height_ = 0;
  QRect anchor_;
  std::optional<QPoint> pointer_;
  QElapsedTimer hidden_at_;
  bool painted_since_opening_ = false;
  bool tray_available_ = true;
};

}  // namespace bb::desktop
