#include "core/state/sized_thread.h"

#include <memory>

namespace bb {

SizedThread::SizedThread(std::function<void()> body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  if (pthread_attr_setstacksize(&attributes, kStackSize) == 0 &&
      pthread_create(&thread_, &attributes, &SizedThread::trampoline, owned.get()) == 0) {
    owned.release();  // the thread owns it now
    started_ = true;
  }
  pthread_attr_destroy(&attributes);
}

SizedThread::~SizedThread() { join(); }

void SizedThread::join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

void* SizedThread::trampoline(void* body) {
  std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return nullptr;
}

}  // namespace bb
