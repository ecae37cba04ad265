/*
 * Turns each state and unread count into a still picture, a checking loop or one pulse. update()
 * starts or ends a sequence, step() advances it, and both share the frame and the interval, where
 * 0 means still.
 */
#include "frontend/desktop/icon_animation.h"

namespace bb::desktop {

bool IconAnimation::update(const QString& state, std::uint64_t unread_count, bool reduce_motion) {
  const bool pulse = drawn_state_.has_value() && unread_count > drawn_unread_count_ &&
                     state == "unread";
  const bool timer_running = interval_ms_ != 0;
  bool redraw = true;
  // An unchanged state leaves a running pulse or loop undisturbed.
  if (drawn_state_ == state && !pulse) {
    // Same state: only a timer that should no longer run, or a checking loop that is not
    // running yet, needs attention.
    redraw = reduce_motion ? timer_running : (state == "checking" && !timer_running);
  }
  if (redraw) {
    drawn_state_ = state;
    interval_ms_ = 0;
    frame_ = 0;
    if (!reduce_motion) {
      if (pulse) frame_ = 1;
      if (state == "checking") interval_ms_ = 300;
      if (pulse) interval_ms_ = 100;
    }
  }
  // Kept even without a redraw: after 3, 1, a count of 2 pulses again.
  drawn_unread_count_ = unread_count;
  return redraw;
}

bool IconAnimation::step(bool reduce_motion) {
  const QString state = drawn_state_.value_or(QString());
  if (reduce_motion || (state != "checking" && state != "unread")) {
    stop();
  } else if (state == "checking") {
    frame_ = (frame_ + 1) % 8;
  } else if (++frame_ >= 9) {
    stop();
  }
  return true;
}

void IconAnimation::stop() {
  interval_ms_ = 0;
  frame_ = 0;
}

}  // namespace bb::desktop
