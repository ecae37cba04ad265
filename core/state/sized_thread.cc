#include "core/state/sized_thread.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace bb {
namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  // The last line of defence: a body that lets an exception out would end the whole process.
  // Bodies handle their own failures; this only keeps one that did not from taking everything
  // down with it.
  try {
    (*body)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "brookbell: a thread stopped on an unexpected error: %s\n", error.what());
  } catch (...) {
    std::fputs("brookbell: a thread stopped on an unexpected error\n", stderr);
  }
  return nullptr;
}

bool start_thread(pthread_t& thread, std::function<void()>& body, bool detached) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  std::unique_ptr<std::function<void()>> owned;
  try {
    owned = std::make_unique<std::function<void()>>(std::move(body));
  } catch (const std::bad_alloc&) {
    pthread_attr_destroy(&attributes);
    return false;
  }
  const bool started =
      pthread_attr_setstacksize(&attributes, kThreadStackSize) == 0 &&
      (!detached || pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0) &&
      pthread_create(&thread, &attributes, &run_body, owned.get()) == 0;
  if (started) owned.release();  // the thread owns it now
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

SizedThread::SizedThread(std::function<void()> body) { started_ = start_thread(thread_, body, false); }

SizedThread::~SizedThread() { join(); }

void SizedThread::join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

bool start_detached_thread(std::function<void()> body) {
  pthread_t thread;
  return start_thread(thread, body, true);
}

}  // namespace bb
