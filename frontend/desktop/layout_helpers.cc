/*
 * Creates the fixed-position labels, buttons, lines, cards and scroll areas that make up a page,
 * and measures text and heights for them. Text is measured with the same system_font() the labels
 * use, so a measured height matches what is drawn. A page scroll area is a plain one whose own bar
 * is hidden and mirrored by an overlay bar, so the content keeps its full width.
 */
#include "frontend/desktop/layout_helpers.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace bb::desktop {
namespace {

// A scroll bar over the right margin of a page's scroll area, driving the area's own hidden bar.
class OverlayScrollBar : public QScrollBar {
 public:
  // Mirrors the area's inner bar: range and page step are copied from it, and values go both ways.
  // The two value connections do not chase each other, because setValue() emits valueChanged only
  // when the value differs.
  OverlayScrollBar(QScrollArea* area, QWidget* page) : QScrollBar(Qt::Vertical, page), area_(area) {
    setFocusPolicy(Qt::NoFocus);
    // Stays hidden until the inner bar reports a range, so content that fits shows no bar.
    hide();
    QScrollBar* inner = area->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int minimum, int maximum) {
      setRange(minimum, maximum);
      setPageStep(inner->pageStep());
      setVisible(maximum > minimum);
      place();
    });
    connect(inner, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    connect(this, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The bar is a child of the page, not of the area, so it has to watch the area to follow its
    // moves and resizes.
    area->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == area_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
      place();
    }
    // The event is observed, not consumed: the area must still handle its own resize.
    return false;
  }

 private:
  void place() {
    const QRect frame = area_->geometry();
    // right() is the last pixel inside the area: for one 420 wide at x 0 it is 419, so the bar
    // covers 411 to 418. The height is held at 0 for areas less than 4 high.
    setGeometry(frame.right() - 8, frame.top() + 2, 8, std::max(frame.height() - 4, 0));
    // It overlaps the area, a sibling, and would be covered if it were lower in the stack.
    raise();
  }


  QScrollArea* area_;
};

// A line in the palette's separator colour, taken when it is painted so it follows light and dark.
class Separator : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), palette().color(QPalette::Mid));
  }
};

}  // namespace

QFont system_font(double pixel_size, QFont::Weight weight) {
  QFont font = QApplication::font();
  // Pixel sizes are whole numbers in Qt, so 12.5 becomes 13.
  font.setPixelSize(static_cast<int>(std::lround(pixel_size)));
  font.setWeight(weight);
  return font;
}

QLabel* make_label(QWidget* parent, const QString& text, const QRect& frame, double font_size,
                   std::optional<QColor> color) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(frame);
  label->setFont(system_font(font_size));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, *color);
    label->setPalette(palette);
  }
  return label;
}

QPushButton* make_button(QWidget* parent, const QString& title, const QRect& frame,
                         std::function<void()> action) {
  auto* button = new QPushButton(title, parent);
  button->setGeometry(frame);
  button->setFont(system_font(13));
  // An empty function is not connected, since calling one throws. With the button as context the
  // connection ends when the button does.
  if (action) QObject::connect(button, &QPushButton::clicked, button, std::move(action));
  return button;
}

FlatButton::FlatButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setAutoDefault(false);
}

void FlatButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  // Qt sets this attribute on the window when the keyboard moves the focus, so a click with the
  // mouse draws no ring.
  if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

FlatButton* make_flat_button(QWidget* parent, const QString& title, const QRect& frame) {
  auto* button = new FlatButton(parent);
  button->setText(title);
  button->setGeometry(frame);
  button->setFont(system_font(13));
  return button;
}

QWidget* add_separator(QWidget* parent, int y, int width) {
  auto* line = new Separator(parent);
  line->setGeometry(0, y, width, 1);
  return line;
}

int text_height(const QString& text, int width, double font_size) {
  QFontMetricsF metrics(system_font(font_size));
  QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
  const int height = static_cast<int>(std::ceil(bounds.height())) + 4;
  // The floor keeps an empty or very short text from collapsing its row: 18 at a size of 13.
  return std::max(height, static_cast<int>(std::ceil(font_size + 5)));
}

QLabel* add_header(QWidget* page, const QString& title) {
  auto* label = new QLabel(title, page);
  label->setObjectName("page_title");
  // 25 high around the same centre as (13, 23): a CJK title at 16 px needs 24.
  label->setGeometry(55, 12, 310, 25);
  label->setFont(system_font(16, QFont::DemiBold));
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  add_separator(page, 48, kPanelWidth);
  return label;
}

CardView::CardView(QWidget* parent) : QWidget(parent) {}

void CardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fill = palette().color(QPalette::Base);
  const QColor separator = palette().color(QPalette::Mid);
  // Goes 65% of the way from a to b: 0.6 towards 1.0 gives 0.86.
  auto blend = [](double a, double b) { return a + (b - a) * 0.65; };
  QColor border = QColor::fromRgbF(static_cast<float>(blend(separator.redF(), fill.redF())),
                                   static_cast<float>(blend(separator.greenF(), fill.greenF())),
                                   static_cast<float>(blend(separator.blueF(), fill.blueF())));
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

QScrollArea* make_page_scroll_area(QWidget* page, const QRect& frame, const QString& name) {
  QScrollArea* scroll = make_scroll_area(page, QRect());
  scroll->setObjectName(name);
  // Switched off, the inner bar still keeps its range and value, which the overlay depends on.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* bar = new OverlayScrollBar(scroll, page);
  bar->setObjectName(name + QStringLiteral("_scroll_bar"));
  // The real frame is set after the overlay exists, so this resize is what first puts the bar in
  // place.
  scroll->setGeometry(frame);
  return scroll;
}

// Gives the scrolling part what the page has left after its fixed parts. With content 600, chrome
// 100 and minimum 200, a room of 500 gives 400 and a room of 250 gives 200, not 150. A room of 0
// or less sets no limit.
int height_that_fits(int content_height, int chrome_height, int minimum, int page_room) {
  if (page_room <= 0) return content_height;
  // Content shorter than the minimum lowers the bound to its own height, as std::clamp needs its
  // low bound not above its high one.
  return std::clamp(page_room - chrome_height, std::min(minimum, content_height), content_height);
}

QScrollArea* make_scroll_area(QWidget* parent, const QRect& frame, bool bezel) {
  auto* scroll = new QScrollArea(parent);
  // Keeps Tab going from control to control without a stop on the area itself.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setGeometry(frame);
  scroll->setFrameShape(bezel ? QFrame::StyledPanel : QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The content widget keeps the size it is given, so whoever sets it must also size it; the
  // scroll range follows from that.
  scroll->setWidgetResizable(false);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

}  // namespace bb::desktop
