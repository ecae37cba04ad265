// One piece of front-end work that must run just before the engine ends the process: a front end
// that writes from a thread of its own lets its queued output reach the reader first.
#pragma once

namespace bb {

// Replaces the hook; nullptr removes it. The hook runs on the engine thread and must bound its
// own waiting, since the process ends right after it.
void set_before_exit(void (*hook)());
void run_before_exit();

}  // namespace bb
