/*
 * Claims the data directory with a flock on an open file; the acquired InstanceLock owns the
 * descriptor and must be kept, since closing it gives up the lock.
 */
#include "core/engine/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace bb {

InstanceLock InstanceLock::acquire(const std::filesystem::path& data_directory) {
  std::filesystem::path path = data_directory / "instance.lock";
  UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!file.valid()) return InstanceLock(Outcome::cannot_open, UniqueFd());
  int result;
  do {
    // LOCK_NB makes a second instance fail with EWOULDBLOCK instead of waiting; only a signal
    // interruption is retried.
    result = ::flock(file.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return InstanceLock(errno == EWOULDBLOCK ? Outcome::held_elsewhere : Outcome::cannot_open, UniqueFd());
  }
  return InstanceLock(Outcome::acquired, std::move(file));
}

}  // namespace bb
