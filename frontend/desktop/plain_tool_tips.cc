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
    const QString text = widget->toolTip();
    // Without a tooltip of its own the event goes on to the widget's parent, as usual.
    if (text.isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown_tool_tip(text), widget, QRect(),
                       widget->toolTipDuration());
    return true;
  }
};

}  // namespace

QString shown_tool_tip(const QString& text) {
  const QString kept = bounded_text(text, kToolTipLines, kToolTipCharacters);
  if (!Qt::mightBeRichText(kept) && !has_long_line(kept)) return kept;
  return plain_as_rich_text(kept);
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
