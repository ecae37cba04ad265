/*
 * Drives the animation by hand, with no real timer: update() supplies the models, step() stands
 * for a tick, and the tests read frame and interval after each. They cover the pulse, the checking
 * loop and reduced motion.
 */
#include "frontend/desktop/icon_animation.h"

#include <vector>

#include <gtest/gtest.h>

namespace bb::desktop {
namespace {

// Steps as an owner's timer would, for as long as an interval is set. The limit of 20 ends the run
// for a checking loop, which does not stop by itself.
std::vector<int> frames_until_stopped(IconAnimation& animation, bool reduce_motion = false) {
  std::vector<int> frames;
  for (int i = 0; i < 20 && animation.interval_ms() != 0; ++i) {
    EXPECT_TRUE(animation.step(reduce_motion));
    frames.push_back(animation.frame().frame);
  }
  return frames;
}

// With no earlier count to compare, 5 unread commits are not news.
TEST(IconAnimation, FirstModelNeverPulses) {
  IconAnimation animation;
  EXPECT_TRUE(animation.update("unread", 5, false));
  EXPECT_EQ(animation.interval_ms(), 0);
  EXPECT_EQ(animation.frame().frame, 0);
  EXPECT_EQ(animation.frame().state, "unread");
}

TEST(IconAnimation, OneMoreUnreadPulsesEightFramesThenStaysStill) {
  IconAnimation animation;
  animation.update("unread", 2, false);
  EXPECT_TRUE(animation.update("unread", 3, false));
  EXPECT_EQ(animation.interval_ms(), 100);
  EXPECT_EQ(animation.frame().frame, 1);
  // The pulse starts at frame 1 in update(), so seven ticks show 2 to 8 and the eighth stops it at
  // the still frame 0.
  EXPECT_EQ(frames_until_stopped(animation), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 0}));
  // The same count again is no pulse and no redraw.
  EXPECT_FALSE(animation.update("unread", 3, false));
  EXPECT_EQ(animation.interval_ms(), 0);
  // Fewer unread commits do not pulse either.
  EXPECT_FALSE(animation.update("unread", 1, false));
}

TEST(IconAnimation, CheckingLoopsUntilTheStateChanges) {
  IconAnimation animation;
  animation.update("idle", 0, false);
  EXPECT_TRUE(animation.update("checking", 0, false));
  EXPECT_EQ(animation.interval_ms(), 300);
  std::vector<int> frames;
  for (int i = 0; i < 10; ++i) {
    animation.step(false);
    frames.push_back(animation.frame().frame);
  }
  // Ten ticks go past the wrap from 7 to 0.
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
  EXPECT_FALSE(animation.update("checking", 0, false));
  EXPECT_TRUE(animation.update("idle", 0, false));
  EXPECT_EQ(animation.interval_ms(), 0);
  EXPECT_EQ(animation.frame().frame, 0);
}

TEST(IconAnimation, ReduceMotionShowsStillPictures) {
  IconAnimation animation;
  animation.update("unread", 1, true);
  // The count rises, yet the redraw shows a still picture.
  EXPECT_TRUE(animation.update("unread", 2, true));
  EXPECT_EQ(animation.interval_ms(), 0);
  EXPECT_EQ(animation.frame().frame, 0);
  EXPECT_TRUE(animation.update("checking", 2, true));
  EXPECT_EQ(animation.interval_ms(), 0);

  // Turned on while the loop runs: the next update stops it.
  IconAnimation looping;
  looping.update("checking", 0, false);
  looping.step(false);
  EXPECT_TRUE(looping.update("checking", 0, true));
  EXPECT_EQ(looping.interval_ms(), 0);
  EXPECT_EQ(looping.frame().frame, 0);
  // A tick that arrives anyway stops too.
  IconAnimation ticking;
  ticking.update("checking", 0, false);
  // One tick is enough: it resets the frame and clears the interval.
  EXPECT_EQ(frames_until_stopped(ticking, true), std::vector<int>{0});
}

}  // namespace
}  // namespace bb::desktop
