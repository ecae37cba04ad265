// Tooltips are shown as plain text. Qt takes a tooltip that merely looks like HTML ("<b>x" as the
// first line) for rich text, and repository, branch, author and commit texts can look like
// anything: "<img src=...>" in a commit subject would make the tooltip read a local file, or
// block the UI thread for good on a FIFO. One filter on the application shows every widget's
// tooltip itself, as its own text: escaped where Qt would read markup, and bounded in length.
// The widgets keep their plain tooltip text, which assistive technology reads as is.
#pragma once

#include <QRect>
#include <QString>

class QHelpEvent;
class QWidget;

namespace bb::desktop {

// Installs the filter on the application once; later calls do nothing.
void install_plain_tool_tips();

// A widget that shows a tooltip of its own for parts of it (QToolTip::showText with an area) is
// left to do so by the filter, and shows every tooltip, its own toolTip() too, through
// show_plain_tool_tip.
void leave_tool_tips_to(QWidget& widget);
// Shows `text` as the tooltip for `event` the way the filter shows every widget's; `area` as
// QToolTip::showText takes it (empty: the whole widget).
void show_plain_tool_tip(QWidget& widget, const QHelpEvent& event, const QString& text, const QRect& area);

// What the filter gives Qt to show for a widget's tooltip `text`: at most kToolTipLines lines and
// kToolTipCharacters characters (cut at a character boundary, "…" added), as plain text, or as
// escaped rich text where Qt would otherwise read markup or a line needs wrapping.
QString shown_tool_tip(const QString& text);

// Rich text that Qt shows as exactly `plain` (markup as text, line breaks kept) and wraps where a
// line is long: the one escaping of tooltips, also used for the tray icon's.
QString plain_as_rich_text(const QString& plain);

inline constexpr int kToolTipLines = 40;
inline constexpr int kToolTipCharacters = 2000;

}  // namespace bb::desktop
