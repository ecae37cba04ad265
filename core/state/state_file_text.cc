#include "core/state/state_file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/state/large_buffer_allocator.h"

namespace bb {
namespace {

// A file larger than the memory of the machine cannot be loaded; it is not even tried.
bool fits_in_memory(off_t size) {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return true;
  return static_cast<unsigned long long>(size) <= static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size);
}

std::unique_ptr<StateFileText> read_open_file(int fd, size_t size) {
  auto file = std::make_unique<StateFileText>(size + 1 + simdjson::SIMDJSON_PADDING);
  while (true) {
    if (file->capacity() - file->size <= simdjson::SIMDJSON_PADDING) {
      // The file grew while it was read: continue in a larger block.
      auto larger = std::make_unique<StateFileText>(file->capacity() * 2);
      std::memcpy(larger->data(), file->data(), file->size);
      larger->size = file->size;
      file = std::move(larger);
    }
    ssize_t got = read(fd, file->data() + file->size, file->capacity() - simdjson::SIMDJSON_PADDING - file->size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (got == 0) break;
    file->size += static_cast<size_t>(got);
  }
  std::memset(file->data() + file->size, 0, file->capacity() - file->size);
  return file;
}

}  // namespace

// The block is not cleared first: every byte up to the padding is read from the file.
StateFileText::StateFileText(size_t capacity)
    : capacity_(capacity), bytes_(LargeBufferAllocator<char>().allocate(capacity)) {}

StateFileText::~StateFileText() { LargeBufferAllocator<char>().deallocate(bytes_, capacity_); }

UniqueFd open_state_file(const std::string& path, size_t& size) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
  UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!file.valid() || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || !fits_in_memory(info.st_size)) {
    return UniqueFd();
  }
  size = static_cast<size_t>(info.st_size);
  return file;
}

std::unique_ptr<StateFileText> read_state_file_text(const std::string& path) {
  size_t size = 0;
  UniqueFd file = open_state_file(path, size);
  if (!file.valid()) return nullptr;
  try {
    return read_open_file(file.get(), size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace bb
