/*
 * Switches the alert sound to an imported file or a built-in preset and keeps the stored config
 * and the sound files in step. An import validates the source, copies it under a new name,
 * validates and flushes the copy, saves a config that points to it, and then deletes the earlier
 * import. That order matters: until the save succeeds, the old config and its file stay in place.
 * Failures end in a status message and a render.
 */
#include "core/engine/sound_import.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/engine/alert_sound.h"
#include "core/engine/config_update.h"
#include "core/engine/view_model.h"
#include "core/state/unique_fd.h"
#include "core/state/message_keys.h"
#include "core/state/utf8.h"
#include "core/state/vocabularies.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

// The comparison is strict, so the longest extension kept has 11 characters.
constexpr size_t kExtensionLimit = 12;
constexpr int32_t kSoundTooLongAnswer = 2;

std::filesystem::path sounds_folder(const EngineState& state) { return state.data_directory / "Sounds"; }

// stat follows symbolic links, so a link to a regular file passes; a missing path or a folder does
// not.
bool is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An empty result means the sound was accepted. Nonzero answers other than the too-long one are
// reported as undecodable.
std::optional<MessageKey> sound_rejection(const std::string& path) {
  int32_t answer = bbl_validate_sound(path.c_str());
  if (answer == 0) return std::nullopt;
  return MessageKey(answer == kSoundTooLongAnswer ? kSoundTooLong : kSoundUndecodable);
}

bool flush_file(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return false;
  // A signal can interrupt fsync, which is no failure of the file, so the call is repeated; other
  // errors count as failed.
  while (::fsync(file.get()) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Deletes an earlier imported sound, but only one that lives directly in our own folder.
void delete_previous_import(const EngineState& state, const std::optional<std::string>& previous) {
  if (!previous) return;
  std::filesystem::path file(*previous);
  // Normalizing first keeps a path such as "Sounds/../x.wav" from passing as a file in the folder.
  if (file.parent_path().lexically_normal() != sounds_folder(state).lexically_normal()) return;
  // A failed removal leaves an unused file behind but does not undo the choice already saved.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

void fail(EngineState& state, std::string_view message) {
  state.status_message = message;
  render_view(state);
}

int64_t wall_clock_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Step 6 of an import: checks and stores the copy; any failure removes the copy again.
std::optional<MessageKey> adopt_copy(EngineState& state, const std::filesystem::path& copy) {
  std::string copy_path = copy.string();
  // The source path was checked before, but the copy's path also contains the data directory,
  // which may not be valid UTF-8.
  if (!is_valid_utf8(copy_path)) return MessageKey(kInvalidSoundPath);
  if (std::optional<MessageKey> rejected = sound_rejection(copy_path)) return rejected;
  // The flush comes before the save, so a stored config does not name a sound whose contents are
  // not yet on disk.
  if (!flush_file(copy)) return MessageKey(kSoundSaveFailed);
  // The change is made on a copy and adopted after the save succeeds, so memory and disk agree
  // when saving fails.
  Config next = state.config;
  next.sound_path = copy_path;
  if (Status saved = save_config(*state.store, next); !saved) return saved.error();
  state.config = std::move(next);
  return std::nullopt;
}

}  // namespace

std::string imported_sound_name(std::string_view source_file_name, int64_t wall_clock_nanoseconds) {
  std::string extension = "audio";
  size_t dot = source_file_name.rfind('.');
  // A leading dot does not start an extension: ".wav" gives "audio", as does "song.", while
  // "a.b.WAV" gives "WAV" with its case kept.
  if (dot != std::string_view::npos && dot > 0) {
    std::string_view candidate = source_file_name.substr(dot + 1);
    bool usable = !candidate.empty() && candidate.size() < kExtensionLimit &&
                  std::ranges::all_of(candidate, [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                  });
    if (usable) extension = candidate;
  }
  return "custom-" + std::to_string(wall_clock_nanoseconds) + "." + extension;
}

void import_sound(EngineState& state, const std::string& path) {
  if (!is_regular_file(path)) return fail(state, kSoundFileUnreadable);
  if (!is_valid_utf8(path)) return fail(state, kInvalidSoundPath);
  if (std::optional<MessageKey> rejected = sound_rejection(path)) return fail(state, *rejected);

  std::error_code error;
  std::filesystem::create_directories(sounds_folder(state), error);
  if (error) return fail(state, kSoundStoreFailed);

  std::string source_name = std::filesystem::path(path).filename().string();
  std::filesystem::path copy = sounds_folder(state) / imported_sound_name(source_name, wall_clock_nanoseconds());
  // copy_file refuses to overwrite by default, so a name collision fails the import instead of
  // replacing an existing sound.
  if (!std::filesystem::copy_file(path, copy, error) || error) return fail(state, kSoundCopyFailed);

  // Read before adopt_copy replaces the config, or the old path would be lost and its file never
  // deleted.
  std::optional<std::string> previous = state.config.sound_path;
  if (std::optional<MessageKey> failure = adopt_copy(state, copy)) {
    std::filesystem::remove(copy, error);
    return fail(state, *failure);
  }
  delete_previous_import(state, previous);
  clear_status_message(state);
  play_alert_sound(state, true);
  render_view(state);
}

void choose_sound_preset(EngineState& state, const std::string& preset) {
  bool known = std::ranges::any_of(sound_presets(), [&](const SoundPreset& item) { return item.id == preset; });
  if (!known) return fail(state, kInvalidSoundPreset);
  std::optional<std::string> previous = state.config.sound_path;
  Config next = state.config;
  next.sound_preset = preset;
  next.sound_path.reset();
  // The imported file is deleted once the config without it is stored; if saving fails, the
  // current config still needs that file.
  if (save_and_adopt(state, std::move(next))) delete_previous_import(state, previous);
  render_view(state);
}

}  // namespace bb
