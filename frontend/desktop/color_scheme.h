// The panel follows the desktop's light or dark appearance. Platform themes that know the
// desktop's palette already give Qt the right colours; where they do not (a bare X session, a
// desktop without a Qt theme), the appearance portal's colour scheme picks a light or dark palette.
#pragma once

#include <QObject>
#include <QPalette>

#include "frontend/desktop/portal_setting.h"

namespace bb::desktop {

// A dark palette with the same roles the panel draws with.
QPalette dark_palette();
bool palette_is_dark(const QPalette& palette);

class ColorSchemeFollower : public QObject {
  Q_OBJECT
 public:
  explicit ColorSchemeFollower(QObject* parent = nullptr);

 private:
  void apply(bool dark);

  PortalSetting color_scheme_;
  QPalette original_;
  bool replaced_ = false;
};

}  // namespace bb::desktop
