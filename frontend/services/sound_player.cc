#include "frontend/services/sound_player.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QJsonObject>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/preset_tones.h"
#include "frontend/services/sound_file.h"

namespace bb::services {
namespace {

using bb::desktop::post_platform_event;

constexpr qint64 kSinkBufferUs = 100'000;
constexpr int kFeedIntervalMs = 20;

const char* const kCannotStart = "声音文件不可读、已损坏或格式不支持，已改用默认提示音";
const char* const kTooLong = "声音文件超过 15 秒，已改用默认提示音";
const char* const kStoppedEarly = "声音文件播放失败，已改用默认提示音";
const char* const kPresetMissing = "系统提示音不可用，已改用默认提示音";
const char* const kDefaultFailed = "默认提示音暂时无法播放，请检查系统音频输出";

// A compiled-in tone: decoded from memory, so it costs the main thread no disk access.
std::shared_ptr<const DecodedSound> load_tone(const QString& resource) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  std::expected<DecodedSound, SoundVerdict> decoded =
      decode_sound_bytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return decoded ? std::make_shared<const DecodedSound>(std::move(*decoded)) : nullptr;
}

void post_sound_error(const char* message) {
  post_platform_event({{"type", "sound_error"}, {"message", QString::fromUtf8(message)}});
}

std::function<void()> sound_dialog_closed;

// A wrapped line above everything else in Qt's file dialog (a grid of rows), as the design's
// import panel has its message at the top.
void add_message_above(QFileDialog* dialog, const QString& message) {
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  if (grid == nullptr) return;
  struct Placed {
    QLayoutItem* item;
    int row, column, rows, columns;
  };
  std::vector<Placed> placed;
  while (grid->count() > 0) {
    Placed p{};
    grid->getItemPosition(0, &p.row, &p.column, &p.rows, &p.columns);
    p.item = grid->takeAt(0);
    placed.push_back(p);
  }
  auto* label = new QLabel(message, dialog);
  label->setObjectName(QStringLiteral("choose_sound_message"));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  grid->addWidget(label, 0, 0, 1, -1);
  for (const Placed& p : placed) grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
}

struct ActivePlaybacks {
  std::set<SoundPlayback*> playbacks;
};
std::unique_ptr<ActivePlaybacks> active;

}  // namespace

SoundPlayback::SoundPlayback(bool preview, QObject* parent)
    : QObject(parent), preview_(preview), feed_timer_(new QTimer(this)) {
  feed_timer_->setInterval(kFeedIntervalMs);
  connect(feed_timer_, &QTimer::timeout, this, &SoundPlayback::feed);
}

SoundPlayback::~SoundPlayback() { release_sink(); }

void SoundPlayback::play(const QString& sound) {
  if (sound.isEmpty()) {
    start_default();
    return;
  }
  custom_ = true;
  QString preset = preset_tone_resource(sound);
  if (!preset.isEmpty()) {
    sound_ = load_tone(preset);
    if (!sound_) {
      post_sound_error(kPresetMissing);
      start_default();
      return;
    }
  } else if (!sound.startsWith(QLatin1String("preset:"))) {
    QPointer<SoundPlayback> self(this);
    load_custom_sound(sound, [self](const LoadedSound& loaded) {
      if (self) self->custom_sound_loaded(loaded);
    });
    return;
  }
  start();
}

void SoundPlayback::custom_sound_loaded(const LoadedSound& loaded) {
  // Shut down while the file was being decoded.
  if (!bb::desktop::services_active()) return;
  if (!loaded && loaded.error() == SoundVerdict::too_long) {
    post_sound_error(kTooLong);
    start_default();
    return;
  }
  sound_ = loaded.value_or(nullptr);
  start();
}

void SoundPlayback::start_default() {
  custom_ = false;
  sound_ = load_tone(default_tone_resource());
  start();
}

void SoundPlayback::start() {
  release_sink();
  if (sound_) {
    QAudioFormat format;
    format.setSampleRate(sound_->sample_rate);
    format.setChannelCount(sound_->channels);
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull() && device.isFormatSupported(format)) {
      sink_ = std::make_unique<QAudioSink>(device, format);
      sink_->setBufferSize(static_cast<qsizetype>(format.bytesForDuration(kSinkBufferUs)));
      connect(sink_.get(), &QAudioSink::stateChanged, this, &SoundPlayback::state_changed);
      // Pushed rather than pulled: the first buffer goes to the server at once, so the sound
      // starts without waiting for the sink's own polling to fill it.
      written_ = 0;
      sink_input_ = sink_->start();
      if (sink_input_ != nullptr && sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState) {
        feed();
        feed_timer_->start();
        post_platform_event({{"type", "sound_started"}, {"preview", preview_}, {"default", custom_ ? 0 : 1}});
        return;
      }
      release_sink();
    }
  }
  if (custom_) {
    post_sound_error(kCannotStart);
    start_default();
    return;
  }
  post_sound_error(kDefaultFailed);
  emit ended(this);
}

qsizetype SoundPlayback::sound_bytes() const {
  return static_cast<qsizetype>(sound_->samples.size() * sizeof(int16_t));
}

// The sound, then one buffer of silence. A stream that ran dry part-way (a busy main thread)
// waits for a full buffer before it plays again; without the silence the last frames would
// never reach that level, never play, and the sound would never end. With it, the write of the
// last frames fills the buffer, and the stream running dry after them is the end.
qsizetype SoundPlayback::stream_bytes() const {
  const qsizetype frame_bytes = static_cast<qsizetype>(sizeof(int16_t)) * sound_->channels;
  const auto buffer = static_cast<qsizetype>(sink_->bufferSize());
  return sound_bytes() + buffer - buffer % frame_bytes;
}

void SoundPlayback::feed() {
  if (!sink_ || !sound_) return;
  const qsizetype frame_bytes = static_cast<qsizetype>(sizeof(int16_t)) * sound_->channels;
  for (;;) {
    const bool in_sound = written_ < sound_bytes();
    qsizetype room = std::min<qsizetype>(sink_->bytesFree(), (in_sound ? sound_bytes() : stream_bytes()) - written_);
    room -= room % frame_bytes;  // whole frames only
    if (room <= 0) return;
    qint64 accepted = 0;
    if (in_sound) {
      accepted = sink_input_->write(reinterpret_cast<const char*>(sound_->samples.data()) + written_, room);
    } else {
      const QByteArray silence(room, '\0');
      accepted = sink_input_->write(silence.constData(), room);
    }
    if (accepted <= 0) return;
    written_ += accepted;
  }
}

void SoundPlayback::state_changed(QAudio::State state) {
  if (!sink_ || !sound_) return;
  // After the last frame of the sound the server runs dry: that is its end.
  if (state == QAudio::IdleState && written_ >= sound_bytes()) {
    finish(true);
    return;
  }
  if (state == QAudio::StoppedState ||
      (sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError)) {
    finish(false);
  }
}

void SoundPlayback::finish(bool success) {
  release_sink();
  if (!success && custom_) {
    post_sound_error(kStoppedEarly);
    start_default();
    return;
  }
  post_platform_event({{"type", "sound_finished"},
                       {"preview", preview_},
                       {"default", custom_ ? 0 : 1},
                       {"success", success}});
  emit ended(this);
}

void SoundPlayback::halt() { release_sink(); }

void SoundPlayback::release_sink() {
  feed_timer_->stop();
  sink_input_ = nullptr;
  if (!sink_) return;
  // Detached first so that stopping does not report a state change.
  sink_->disconnect(this);
  sink_->stop();
  sink_.reset();
}

void start_sound_player() {
  if (!active) active = std::make_unique<ActivePlaybacks>();
}

void stop_sound_player() {
  if (!active) return;
  for (SoundPlayback* playback : active->playbacks) {
    playback->disconnect();
    playback->halt();
    playback->deleteLater();
  }
  active.reset();
}

void play_sound(const QString& sound, bool preview) {
  if (!bb::desktop::services_active() || !active) return;
  // The alert sound is no longer a file: its decoded copy is not needed any more.
  if (sound.isEmpty() || sound.startsWith(QLatin1String("preset:"))) forget_custom_sound();
  auto* playback = new SoundPlayback(preview);
  active->playbacks.insert(playback);
  QObject::connect(playback, &SoundPlayback::ended, playback, [](SoundPlayback* ended_playback) {
    if (active) active->playbacks.erase(ended_playback);
    ended_playback->deleteLater();
  });
  playback->play(sound);
}

void on_sound_dialog_closed(std::function<void()> handler) { sound_dialog_closed = std::move(handler); }

void choose_sound() {
  if (!bb::desktop::services_active()) return;
  // Qt's own dialog, which has room for the message above the files.
  auto* dialog = new QFileDialog(nullptr, BBLL("导入自定义声音"));
  dialog->setObjectName(QStringLiteral("choose_sound_dialog"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(QStringLiteral("MP3, WAV, AIFF (*.mp3 *.wav *.aiff *.aif *.MP3 *.WAV *.AIFF *.AIF)"));
  add_message_above(dialog, BBLL("支持 MP3、WAV、AIFF，不超过 15 秒。声音将复制到应用数据目录，所有监控共用。"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, [](const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isAbsolute()) {
      post_platform_event({{"type", "set_sound"}, {"path", path}});
    }
  });
  // The panel hid when the dialog took the focus; the answer to the import is shown there.
  QObject::connect(dialog, &QDialog::finished, [] {
    if (bb::desktop::services_active() && sound_dialog_closed) sound_dialog_closed();
  });
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace bb::services
