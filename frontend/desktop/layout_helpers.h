// Building blocks of the panel's pages. Pages place their widgets at fixed top-left based
// positions; sizes are in device-independent pixels (one design point each).
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace bb::desktop {

inline constexpr int kPanelWidth = 420;

// The application font at `pixel_size`, with `weight`.
QFont system_font(double pixel_size, QFont::Weight weight = QFont::Normal);

// A read-only, selectable, word-wrapping text at `frame`; `color` defaults to the palette's text.
QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, double font_size,
                   std::optional<QColor> color = std::nullopt);

// A push button with 13 px text that runs `action` when clicked.
QPushButton* make_button(QWidget* parent, const QString& title, const QRect& frame,
                         std::function<void()> action);

// A borderless push button that shows a ring while the keyboard is on it: styles draw no focus
// for flat buttons, which leaves a keyboard user guessing where Tab went.
class FlatButton : public QPushButton {
 public:
  explicit FlatButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// make_button, borderless.
FlatButton* make_flat_button(QWidget* parent, const QString& title, const QRect& frame);

// A horizontal line of height 1 at (0, y).
QWidget* add_separator(QWidget* parent, int y, int width);

// Height of `text` wrapped to `width` at `font_size`, rounded up, plus 4; at least font_size + 5.
int text_height(const QString& text, int width, double font_size);

// How high a part of a page that may scroll is shown: its full `content_height` unless the page
// (that part plus `chrome_height`) would be taller than `page_room` (PanelContext::page_room);
// then as much as fits, never less than `minimum`. With no room known (0), all of it.
int height_that_fits(int content_height, int chrome_height, int minimum, int page_room);

// A scroll area at `frame` that scrolls only vertically, when its content is taller, over the
// page's own background; with `bezel` it has a frame. It is no stop of its own for Tab: the
// keyboard reaches the controls inside, and the area scrolls to the one that takes the focus.
QScrollArea* make_scroll_area(QWidget* parent, const QRect& frame, bool bezel = false);

// The scroll area of a whole page (the list, the form, the settings), named `name`. Its content is
// as wide as the page; the scroll bar (`name` + "_scroll_bar") lies over the content's right
// margin, shown while the content is taller than the area. A bar of the area's own would narrow
// the content, cut off its right edge and let the focus shift it sideways.
QScrollArea* make_page_scroll_area(QWidget* page, const QRect& frame, const QString& name);

// A page's title: centred 16 px semibold at (55, 13, 310, 23), and a separator at y 48.
QLabel* add_header(QWidget* page, const QString& title);

// A rounded card (radius 10) filled with the control background and a soft border.
class CardView : public QWidget {
 public:
  explicit CardView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace bb::desktop
