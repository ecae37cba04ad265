// Custom sound files for the player, decoded on one background thread so that the main thread
// never waits on the disk or the decoder. The sound decoded last stays decoded, one copy shared
// by every playback, until another file is asked for, the file changes on disk, or the player
// lets it go: an alert with an unchanged sound costs no decoding.
#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <memory>

#include "frontend/services/decoded_sound.h"
#include "frontend/services/sound_verdict.h"

namespace bb::services {

using LoadedSound = std::expected<std::shared_ptr<const DecodedSound>, SoundVerdict>;

// Requests are handled one at a time, in the order they were made; `done` runs on the main
// thread. Without a background thread (the system gave none) the answer is that the file cannot
// be used.
void load_custom_sound(const QString& path, std::function<void(LoadedSound)> done);

// Drops the kept sound (the alert sound is no longer a file), after the requests made before.
void forget_custom_sound();

}  // namespace bb::services
