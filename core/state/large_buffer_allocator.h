// An allocator for the few buffers that grow to tens of megabytes (a large state file and the
// commit ids it remembers). Big blocks are mapped directly and marked for transparent huge
// pages, which saves thousands of page faults when a large state is loaded or saved.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace bb {

template <class T>
class LargeBufferAllocator {
 public:
  using value_type = T;

  LargeBufferAllocator() = default;
  template <class U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) {}

  T* allocate(size_t count) {
    size_t bytes = count * sizeof(T);
    if (bytes < kThreshold) return std::allocator<T>().allocate(count);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(block);
  }

  void deallocate(T* pointer, size_t count) {
    size_t bytes = count * sizeof(T);
    if (bytes < kThreshold) return std::allocator<T>().deallocate(pointer, count);
    munmap(pointer, bytes);
  }

  template <class U>
  bool operator==(const LargeBufferAllocator<U>&) const {
    return true;
  }

 private:
  static constexpr size_t kThreshold = size_t{4} << 20;
};

}  // namespace bb
