// Plays alert sounds through the desktop's sound server (PulseAudio or PipeWire) with Qt
// Multimedia. A preset or custom sound that cannot play falls back to the default tone, and the
// core hears why through sound_error; sound_started and sound_finished report each playback.
// Custom files are decoded off the main thread and kept decoded (sound_cache.h); the compiled-in
// tones are decoded from memory.
#pragma once

#include <QAudio>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "frontend/services/sound_cache.h"

class QAudioSink;
class QTimer;

namespace bb::services {

// One request to play: the sound asked for, and the default tone if that fails. Lives in the
// player's active set from its start until it finishes or fails for good.
class SoundPlayback : public QObject {
  Q_OBJECT

 public:
  explicit SoundPlayback(bool preview, QObject* parent = nullptr);
  ~SoundPlayback() override;

  // The sound text of bbl_play_sound: empty for the default tone, a "preset:" key, or a path.
  void play(const QString& sound);
  // Stops without reporting anything.
  void halt();

 signals:
  void ended(bb::services::SoundPlayback* playback);

 private:
  void start();
  void start_default();
  void custom_sound_loaded(const LoadedSound& loaded);
  // Hands the sound server as many frames as it has room for.
  void feed();
  qsizetype sound_bytes() const;
  qsizetype stream_bytes() const;
  void state_changed(QAudio::State state);
  void finish(bool success);
  void release_sink();

  bool preview_;
  bool custom_ = false;
  std::shared_ptr<const DecodedSound> sound_;
  qsizetype written_ = 0;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* sink_input_ = nullptr;  // owned by sink_
  QTimer* feed_timer_;
};

// The active set, created at service set-up and emptied at shutdown. Main thread only.
void start_sound_player();
void stop_sound_player();
void play_sound(const QString& sound, bool preview);
// The import panel; posts set_sound with the chosen file.
void choose_sound();
// Called whenever the import panel closes, chosen or not (the panel shows the outcome).
void on_sound_dialog_closed(std::function<void()> handler);

}  // namespace bb::services
