// Tooltips are shown as plain text. Qt takes a tooltip that merely looks like HTML ("<b>x" as the
// first line) for rich text, and repository, branch, author and commit texts can look like
// anything: "<img src=...>" in a commit subject would make the tooltip read a local file, or
// block the UI thread for good on a FIFO. One filter on the application shows every widget's
// tooltip itself, as its own text: escaped where Qt would read markup, and bounded in length.
// The widgets keep their plain tooltip text, which assistive technology reads as is.
#pragma once

#include <QString>

namespace bb::desktop {

// Installs the filter on the application once; later calls do nothing.
void install_plain_tool_tips();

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
