#include "frontend/desktop/plain_tool_tips.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

// Marks a widget whose tooltip events the filter lets through.
constexpr char kShowsOwnToolTips[] = "bb_shows_own_tool_tips";

// A line longer than this is wrapped by showing the tooltip as (escaped) rich text, which Qt
// wraps; plain text tooltips are never wrapped and would run off the screen.
constexpr qsizetype kLongestUnwrappedLine = 100;

bool has_long_line(const QString& text) {
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = text.indexOf(u'\n', start);
    if ((end < 0 ? text.size() : end) - start > kLongestUnwrappedLine) return true;
    if (end < 0) return false;
    start = end + 1;
  }
}

class PlainToolTips : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->property(kShowsOwnToolTips).toBool()) return false;
    const QString text = widget->toolTip();
    // Without a tooltip of its own the event goes on to the widget's parent, as usual.
    if (text.isEmpty()) return false;
    show_plain_tool_tip(*widget, *static_cast<QHelpEvent*>(event), text, QRect());
    return true;
  }
};

}  // namespace

QString shown_tool_tip(const QString& text) {
  const QString kept = bounded_text(text, kToolTipLines, kToolTipCharacters);
  if (!Qt::mightBeRichText(kept) && !has_long_line(kept)) return kept;
  return plain_as_rich_text(kept);
}

void leave_tool_tips_to(QWidget& widget) { widget.setProperty(kShowsOwnToolTips, true); }

void show_plain_tool_tip(QWidget& widget, const QHelpEvent& event, const QString& text, const QRect& area) {
  QToolTip::showText(event.globalPos(), shown_tool_tip(text), &widget, area, widget.toolTipDuration());
}

QString plain_as_rich_text(const QString& plain) { return Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal); }

void install_plain_tool_tips() {
  // Goes with the application object that owns it; a later application gets one again.
  static QPointer<PlainToolTips> installed;
  if (installed != nullptr || QCoreApplication::instance() == nullptr) return;
  installed = new PlainToolTips(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}

}  // namespace bb::desktop
