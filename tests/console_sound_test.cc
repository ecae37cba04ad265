// Importing a custom alert sound through the real program: the console front end's validation
// decides, and the core turns its answer into the message or the new sound.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/console_fixture.h"

namespace bb::testing {
namespace {

using ConsoleSound = ConsoleTest;

void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 16-bit mono PCM WAV at 8000 Hz whose header declares `declared_seconds` of sound and whose
// data holds `held_seconds`.
std::string wav(double declared_seconds, double held_seconds) {
  const uint32_t rate = 8000;
  uint32_t declared_bytes = static_cast<uint32_t>(std::lround(declared_seconds * rate)) * 2;
  std::string out = "RIFF";
  put_le(out, 36 + declared_bytes, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, rate, 4);
  put_le(out, rate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, declared_bytes, 4);
  auto frames = static_cast<long>(std::lround(held_seconds * rate));
  for (long i = 0; i < frames; ++i) {
    put_le(out, static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(0.2 * static_cast<double>(i)))), 2);
  }
  return out;
}

TEST_F(ConsoleSound, ImportIsValidatedByTheFrontEnd) {
  auto program = start();
  const std::string undecodable = "无法解码声音文件，请选择有效的 MP3、WAV 或 AIFF，仍使用原提示音。";
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> refused = {
      {"long.wav", wav(16.0, 16.0), "声音时长不能超过 15 秒，仍使用原提示音。"},
      {"cut.wav", wav(10.0, 5.0), undecodable},
      {"tone.ogg", wav(1.0, 1.0), undecodable},
  };
  std::filesystem::create_directories(dir_ / "sounds");
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    write_file(dir_ / "sounds" / c.name, c.bytes);
    program->send(message("set_sound", "path", (dir_ / "sounds" / c.name).string()));
    // Renders of the start may still come first.
    program->next_render([&](const JsonValue& view) { return text_of(view.find("error")) == c.error; });
  }

  write_file(dir_ / "sounds" / "tone.WAV", wav(15.0, 15.0));
  program->send(message("set_sound", "path", (dir_ / "sounds" / "tone.WAV").string()));
  OutputLine sound = program->next_event("play_sound");
  std::filesystem::path copy = sound.string_member("sound");
  EXPECT_EQ(copy.parent_path(), data() / "Sounds");
  EXPECT_TRUE(copy.filename().string().starts_with("custom-")) << copy;
  EXPECT_EQ(copy.extension(), ".WAV");
  EXPECT_EQ(*sound.member("preview"), JsonValue(true));
  EXPECT_EQ(read_file(copy), read_file(dir_ / "sounds" / "tone.WAV"));
  OutputLine render = program->next_event("render");
  EXPECT_EQ(*render.member("view")->find("settings")->find("custom_sound"), JsonValue(true));
  EXPECT_EQ(text_of(render.member("view")->find("error")), "");
}

}  // namespace
}  // namespace bb::testing
