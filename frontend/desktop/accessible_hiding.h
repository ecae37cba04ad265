// Texts that screen readers are not to read on their own: a card's labels repeat what its toggle
// button already says in one sentence, so they are left out of what assistive technology sees.
#pragma once

#include <QWidget>

namespace bb::desktop {

// Leaves `widget` out of the accessible children of its parent, which from then on lists only
// the children that are not left out. The parent must not have been shown to assistive
// technology before (call this while building it).
void hide_from_accessibility(QWidget* widget);

}  // namespace bb::desktop
