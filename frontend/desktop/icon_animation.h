// Which picture the tray icon shows and when it changes: the still states, the checking loop
// (8 frames, 0.3 s apart) and the unread pulse (frames 1 to 8, 0.1 s apart, once per new unread
// commit). Free of widgets and timers: the owner runs a timer at interval_ms() and calls step().
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "frontend/desktop/status_icon_engine.h"

namespace bb::desktop {

class IconAnimation {
 public:
  // A new view model's icon state and unread count. True when the picture must be redrawn.
  bool update(const QString& state, std::uint64_t unread_count, bool reduce_motion);
  // One timer tick. True when the picture must be redrawn.
  bool step(bool reduce_motion);

  // The timer's period in milliseconds; 0 when no timer should run.
  int interval_ms() const { return interval_ms_; }
  IconFrame frame() const { return {drawn_state_.value_or(QStringLiteral("idle")), frame_}; }
  bool drawn() const { return drawn_state_.has_value(); }

 private:
  void stop();

  std::optional<QString> drawn_state_;
  std::uint64_t drawn_unread_count_ = 0;
  int frame_ = 0;
  int interval_ms_ = 0;
};

}  // namespace bb::desktop
