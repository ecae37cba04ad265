#include "frontend/services/sound_cache.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>

#include "frontend/desktop/core_link.h"
#include "frontend/services/sound_file.h"

namespace bb::services {
namespace {

constexpr int kDecodingNiceness = 10;

// What tells a changed file from the one decoded: a replacement has another inode, a rewrite in
// place another change time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileIdentity& other) const {
    auto key = [](const FileIdentity& id) {
      return std::tuple(id.device, id.inode, id.size, id.modified.tv_sec, id.modified.tv_nsec, id.changed.tv_sec,
                        id.changed.tv_nsec);
    };
    return key(*this) == key(other);
  }
};

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

struct Request {
  std::optional<std::string> path;  // none: forget the kept sound
  std::function<void(LoadedSound)> done;
};

struct KeptSound {
  std::string path;
  FileIdentity identity;
  std::shared_ptr<const DecodedSound> sound;
};

// `requests_` and `worker_started_` are shared under the mutex; `kept_` belongs to the worker.
class SoundCache {
 public:
  void add(Request request) {
    std::unique_lock lock(mutex_);
    if (!worker_started_) {
      try {
        // Detached: it waits for requests for the rest of the process's life.
        std::thread([this] { serve(); }).detach();
        worker_started_ = true;
      } catch (const std::system_error&) {
        // No thread from the system now; the next request tries again.
        lock.unlock();
        if (request.done) answer(std::move(request.done), std::unexpected(SoundVerdict::unusable));
        return;
      }
    }
    requests_.push_back(std::move(request));
    ready_.notify_one();
  }

 private:
  static void answer(std::function<void(LoadedSound)> done, LoadedSound loaded) {
    bb::desktop::post_to_main([done = std::move(done), loaded = std::move(loaded)] { done(loaded); });
  }

  [[noreturn]] void serve() {
    // Decoding is never urgent next to the main thread, which draws the panel and feeds the sound
    // server: on a busy machine this thread yields to it. (Linux sets the nice value per thread.)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kDecodingNiceness);
    for (;;) {
      Request request;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !requests_.empty(); });
        request = std::move(requests_.front());
        requests_.pop_front();
      }
      if (!request.path) {
        kept_.reset();
        continue;
      }
      LoadedSound loaded = std::unexpected(SoundVerdict::unusable);
      try {
        loaded = load(*request.path);
      } catch (const std::bad_alloc&) {
        kept_.reset();  // a sound too big for the memory left is one that cannot be played
      }
      answer(std::move(request.done), std::move(loaded));
    }
  }

  LoadedSound load(const std::string& path) {
    std::optional<FileIdentity> identity = identity_of(path);
    if (kept_ && identity && kept_->path == path && kept_->identity == *identity) return kept_->sound;
    // The old copy goes before the new one is decoded, so at most one is held here.
    kept_.reset();
    if (!identity) return std::unexpected(SoundVerdict::unusable);
    std::expected<DecodedSound, SoundVerdict> decoded = decode_sound_file(path);
    if (!decoded) return std::unexpected(decoded.error());
    auto sound = std::make_shared<const DecodedSound>(std::move(*decoded));
    kept_ = KeptSound{path, *identity, sound};
    return sound;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Request> requests_;
  bool worker_started_ = false;
  std::optional<KeptSound> kept_;
};

// Never destroyed: the worker waits on it for the rest of the process's life.
SoundCache& cache() {
  static auto* instance = new SoundCache;
  return *instance;
}

}  // namespace

void load_custom_sound(const QString& path, std::function<void(LoadedSound)> done) {
  cache().add({QFile::encodeName(path).toStdString(), std::move(done)});
}

void forget_custom_sound() { cache().add({std::nullopt, nullptr}); }

}  // namespace bb::services
