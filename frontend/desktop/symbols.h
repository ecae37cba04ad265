// The few pictograms the pages show (pin, globe, branch, gear), drawn as vector paths so they are
// sharp at any scale and do not depend on the desktop's icon theme.
#pragma once

#include <QColor>
#include <QIcon>

namespace bb::desktop {

enum class Symbol { pin, pin_fill, globe, branch, gear };

// The symbol in `color`, drawn into a square of `size` logical pixels.
QIcon symbol_icon(Symbol symbol, const QColor& color, int size);

}  // namespace bb::desktop
