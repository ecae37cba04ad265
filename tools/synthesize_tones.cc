// Writes the preset alert tones as 16-bit mono WAV files into the folder given as the only
// argument. Run by the build; the files are compiled into the program as Qt resources. Every tone
// is made from a few partials with their own envelopes, so each has a character of its own while
// staying short and free of clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Samples = std::vector<double>;

Samples silence(double seconds) { return Samples(static_cast<size_t>(seconds * kSampleRate), 0.0); }

// Adds a sine partial starting at `start` seconds whose frequency glides from `from` to `to` Hz,
// with a short attack and an exponential decay of time constant `decay` seconds.
void add_partial(Samples& out, double start, double length, double from, double to, double level,
                 double decay, double attack = 0.004) {
  size_t first = static_cast<size_t>(start * kSampleRate);
  size_t count = static_cast<size_t>(length * kSampleRate);
  if (out.size() < first + count) out.resize(first + count, 0.0);
  double phase = 0.0;
  for (size_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double frequency = from + (to - from) * (t / length);
    phase += kTwoPi * frequency / kSampleRate;
    double envelope = std::min(1.0, t / attack) * std::exp(-t / decay);
    // The last 10 ms fade out so that a partial never ends on a step.
    double tail = std::min(1.0, (length - t) / 0.010);
    out[first + i] += level * envelope * tail * std::sin(phase);
  }
}

// Adds filtered noise (a one-pole low pass over a fixed pseudo-random sequence) with a swell.
void add_breath(Samples& out, double start, double length, double level, double smoothing) {
  size_t first = static_cast<size_t>(start * kSampleRate);
  size_t count = static_cast<size_t>(length * kSampleRate);
  if (out.size() < first + count) out.resize(first + count, 0.0);
  uint32_t state = 0x2545F491u;
  double filtered = 0.0;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    double white = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    filtered += smoothing * (white - filtered);
    double t = static_cast<double>(i) / static_cast<double>(count);
    out[first + i] += level * filtered * std::sin(std::numbers::pi * t);
  }
}

// Multiplies the samples from `start` on with a tremolo of `rate` Hz and `depth` 0..1.
void tremolo(Samples& out, double rate, double depth) {
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    out[i] *= 1.0 - depth * 0.5 * (1.0 + std::sin(kTwoPi * rate * t));
  }
}

Samples glass() {  // the default: a bright bell with inharmonic partials
  Samples s = silence(0.9);
  add_partial(s, 0, 0.9, 1318.5, 1318.5, 0.5, 0.25);
  add_partial(s, 0, 0.9, 3277.0, 3277.0, 0.2, 0.12);
  add_partial(s, 0, 0.9, 5020.0, 5020.0, 0.1, 0.06);
  return s;
}

Samples basso() {  // a low, dull thud
  Samples s = silence(0.6);
  add_partial(s, 0, 0.6, 110.0, 98.0, 0.7, 0.18, 0.002);
  add_partial(s, 0, 0.6, 220.0, 196.0, 0.25, 0.10, 0.002);
  return s;
}

Samples blow() {  // a breathy swell over a soft hollow tone
  Samples s = silence(0.7);
  add_breath(s, 0, 0.7, 0.9, 0.08);
  add_partial(s, 0.1, 0.55, 523.0, 523.0, 0.15, 0.4, 0.15);
  return s;
}

Samples bottle() {  // a hollow resonant pop that rises a little
  Samples s = silence(0.45);
  add_partial(s, 0, 0.45, 330.0, 400.0, 0.6, 0.12, 0.008);
  add_partial(s, 0, 0.45, 990.0, 1200.0, 0.1, 0.05, 0.008);
  return s;
}

Samples frog() {  // two low croaks with a rough tremolo
  Samples s = silence(0.55);
  add_partial(s, 0, 0.22, 180.0, 150.0, 0.6, 0.2, 0.01);
  add_partial(s, 0.28, 0.25, 190.0, 140.0, 0.6, 0.2, 0.01);
  add_partial(s, 0, 0.22, 540.0, 450.0, 0.2, 0.15, 0.01);
  add_partial(s, 0.28, 0.25, 570.0, 420.0, 0.2, 0.15, 0.01);
  tremolo(s, 38.0, 0.8);
  return s;
}

Samples funk() {  // a bass slide up a fifth
  Samples s = silence(0.55);
  add_partial(s, 0, 0.2, 146.8, 146.8, 0.55, 0.3, 0.005);
  add_partial(s, 0.2, 0.35, 146.8, 220.0, 0.55, 0.2, 0.005);
  add_partial(s, 0, 0.55, 440.0, 660.0, 0.12, 0.2, 0.005);
  return s;
}

Samples hero() {  // a rising major arpeggio
  Samples s = silence(0.9);
  const double notes[] = {523.3, 659.3, 784.0, 1046.5};
  for (int i = 0; i < 4; ++i) add_partial(s, i * 0.12, 0.9 - i * 0.12, notes[i], notes[i], 0.3, 0.3);
  return s;
}

Samples morse() {  // dit dit dah
  Samples s = silence(0.6);
  add_partial(s, 0.00, 0.07, 880.0, 880.0, 0.5, 10.0, 0.003);
  add_partial(s, 0.12, 0.07, 880.0, 880.0, 0.5, 10.0, 0.003);
  add_partial(s, 0.24, 0.22, 880.0, 880.0, 0.5, 10.0, 0.003);
  return s;
}

Samples ping() {  // one clear high sine that rings out
  Samples s = silence(0.8);
  add_partial(s, 0, 0.8, 1760.0, 1760.0, 0.55, 0.22, 0.002);
  return s;
}

Samples pop() {  // a very short falling blip
  Samples s = silence(0.15);
  add_partial(s, 0, 0.15, 900.0, 300.0, 0.7, 0.04, 0.001);
  return s;
}

Samples purr() {  // a low rolling hum
  Samples s = silence(0.8);
  add_partial(s, 0, 0.8, 160.0, 160.0, 0.5, 0.6, 0.05);
  add_partial(s, 0, 0.8, 320.0, 320.0, 0.2, 0.6, 0.05);
  tremolo(s, 24.0, 0.9);
  return s;
}

Samples sosumi() {  // a two-note chime, high then low
  Samples s = silence(0.8);
  add_partial(s, 0, 0.4, 1174.7, 1174.7, 0.4, 0.15);
  add_partial(s, 0.18, 0.62, 880.0, 880.0, 0.4, 0.2);
  add_partial(s, 0.18, 0.62, 2640.0, 2640.0, 0.08, 0.08);
  return s;
}

Samples submarine() {  // a sonar ping followed by a fainter echo
  Samples s = silence(1.0);
  add_partial(s, 0, 0.5, 1046.5, 1040.0, 0.5, 0.18, 0.01);
  add_partial(s, 0.45, 0.55, 1046.5, 1040.0, 0.18, 0.18, 0.01);
  return s;
}

Samples tink() {  // a tiny metallic tap
  Samples s = silence(0.2);
  add_partial(s, 0, 0.2, 3520.0, 3520.0, 0.35, 0.04, 0.0005);
  add_partial(s, 0, 0.2, 5280.0, 5280.0, 0.2, 0.025, 0.0005);
  return s;
}

void put16(std::FILE* file, uint16_t value) {
  std::fputc(value & 0xFF, file);
  std::fputc(value >> 8, file);
}

void put32(std::FILE* file, uint32_t value) {
  put16(file, static_cast<uint16_t>(value & 0xFFFF));
  put16(file, static_cast<uint16_t>(value >> 16));
}

bool write_wav(const std::string& path, const Samples& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  double peak = 1e-9;
  for (double sample : samples) peak = std::max(peak, std::abs(sample));
  double gain = 0.7 / peak;  // every tone peaks at the same level
  uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
  std::fputs("RIFF", file);
  put32(file, 36 + data_size);
  std::fputs("WAVEfmt ", file);
  put32(file, 16);
  put16(file, 1);  // PCM
  put16(file, 1);  // mono
  put32(file, kSampleRate);
  put32(file, kSampleRate * 2);
  put16(file, 2);
  put16(file, 16);
  std::fputs("data", file);
  put32(file, data_size);
  for (double sample : samples) {
    put16(file, static_cast<uint16_t>(static_cast<int16_t>(std::lround(sample * gain * 32767.0))));
  }
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::pair<const char*, std::function<Samples()>> tones[] = {
      {"glass", glass}, {"basso", basso},   {"blow", blow},     {"bottle", bottle},
      {"frog", frog},   {"funk", funk},     {"hero", hero},     {"morse", morse},
      {"ping", ping},   {"pop", pop},       {"purr", purr},     {"sosumi", sosumi},
      {"submarine", submarine},             {"tink", tink},
  };
  for (const auto& [name, make] : tones) {
    std::string path = std::string(argv[1]) + "/" + name + ".wav";
    if (!write_wav(path, make())) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
