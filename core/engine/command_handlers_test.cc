// The user's commands: repository-wide pause, pin and removal, settings with save-then-adopt, and
// the import of alert sounds.
#include "core/engine/command_handlers.h"

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "core/engine/engine_harness_test.h"
#include "core/engine/sound_import.h"

namespace bb::testing {
namespace {

// The branch equals the id, so monitors that share a path still differ in what they watch.
Monitor monitor(const std::string& id, const std::string& path, bool paused = false) {
  Monitor m;
  m.id = id;
  m.name = "repo";
  m.path = path;
  m.remote = "origin";
  m.branch = id;
  m.paused = paused;
  return m;
}

// The common starting point: /a holds m1 (running) and m3 (paused), /b holds only m2. The pin, the
// ignored author and the latest update give removal something to clean up, and the update belongs
// to m3 so that removing by m1 must reach it through the shared path.
HarnessOptions two_repositories() {
  HarnessOptions options;
  options.config.monitors = {monitor("m1", "/a"), monitor("m2", "/b"), monitor("m3", "/a", true)};
  options.config.next_id = 4;
  options.config.pinned_repositories = {"/b", "/a"};
  options.config.ignored_authors["/a"] = {{"Bot", ""}};
  options.config.latest_update = LatestUpdate{"m3", "repo", "origin/m3", "Ann", "", "d"};
  return options;
}

// The harness gets its configuration through its options, so the file's existence shows that a
// command has saved.
bool saved(EngineHarness& harness) { return std::filesystem::exists(harness.data_directory() / "state.json"); }

TEST(Commands, PauseActsOnTheWholeRepository) {
  EngineHarness harness(two_repositories());
  // m1 is running and m3 is not, so the toggle finds a running monitor and pauses both; m2 in /b
  // stays as it was.
  harness.send(command::TogglePause{"m1"});
  harness.drain();
  EXPECT_TRUE(harness.state().config.monitors[0].paused);
  EXPECT_TRUE(harness.state().config.monitors[2].paused);
  EXPECT_FALSE(harness.state().config.monitors[1].paused);
  // Now nothing in /a runs, so the same command, sent through the other monitor, resumes both.
  harness.send(command::TogglePause{"m3"});
  harness.drain();
  EXPECT_FALSE(harness.state().config.monitors[0].paused);
  EXPECT_FALSE(harness.state().config.monitors[2].paused);
  // Two adopted toggles reset m1's schedule twice, from token 0 to 2, while m2 was not rescheduled
  // at all.
  EXPECT_EQ(harness.state().schedule.at("m1").token, 2u);
  EXPECT_EQ(harness.state().schedule.at("m2").token, 0u);
  EXPECT_TRUE(saved(harness));
}

TEST(Commands, RemovalTakesTheRepositoryWithItsPinRulesAndUpdate) {
  EngineHarness harness(two_repositories());
  // Sent first so that the render count is still zero: the handler returns before it reaches
  // render_view.
  harness.send(command::RemoveMonitor{"unknown"});
  harness.drain();
  EXPECT_EQ(harness.count("bbl_render"), 0u) << "an unknown id is ignored";

  harness.send(command::RemoveMonitor{"m1"});
  harness.drain();
  const Config& config = harness.state().config;
  ASSERT_EQ(config.monitors.size(), 1u);
  EXPECT_EQ(config.monitors[0].id, "m2");
  EXPECT_EQ(config.pinned_repositories, (std::vector<std::string>{"/b"}));
  EXPECT_FALSE(config.ignored_authors.contains("/a"));
  // The update named m3, although the command named m1.
  EXPECT_FALSE(config.latest_update.has_value());
  EXPECT_FALSE(harness.state().runtime.contains("m3"));
  EXPECT_FALSE(harness.state().schedule.contains("m1"));
  // Only the successful removal rendered; the unknown id added nothing.
  EXPECT_EQ(harness.count("bbl_render"), 1u);
}

TEST(Commands, PinningPutsTheRepositoryFirstAndUnpinningRemovesIt) {
  HarnessOptions options = two_repositories();
  // Starts with /a unpinned, unlike the shared fixture, so that the first toggle adds it.
  options.config.pinned_repositories = {"/b"};
  EngineHarness harness(std::move(options));
  // m3 stands for its repository /a, which goes in front of /b.
  harness.send(command::TogglePin{"m3"});
  harness.drain();
  EXPECT_EQ(harness.state().config.pinned_repositories, (std::vector<std::string>{"/a", "/b"}));
  // m2 stands for /b, which is already pinned and therefore drops out, leaving /a.
  harness.send(command::TogglePin{"m2"});
  harness.drain();
  EXPECT_EQ(harness.state().config.pinned_repositories, (std::vector<std::string>{"/a"}));
}

TEST(Commands, RejectedSettingsShowTheirMessageAndSaveNothing) {
  struct Case {
    Command command;
    std::string message;
  };
  // The intervals lie just outside 1 to 60 and the history limit just below 5. "Glass" differs
  // from the preset "glass" only in case, so preset names are compared exactly.
  const Case cases[] = {
      {command::SetCheckInterval{0}, "检查间隔须为 1–60 的整数分钟"},
      {command::SetCheckInterval{61}, "检查间隔须为 1–60 的整数分钟"},
      {command::SetHistoryLimit{4}, "历史显示条数须为 5–20 的整数"},
      {command::SetLanguage{"klingon"}, "语言选项无效，仍使用原语言。"},
      {command::SetSoundPreset{"Glass"}, "提示音选项无效，仍使用原提示音。"},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case keeps messages, saved files and render counts from carrying
    // over.
    EngineHarness harness(two_repositories());
    Config before = harness.state().config;
    harness.send(c.command);
    harness.drain();
    EXPECT_EQ(harness.state().status_message, c.message);
    // Compares the whole configuration, so a rejected value must not leak into another field
    // either.
    EXPECT_EQ(harness.state().config, before);
    EXPECT_FALSE(saved(harness));
    // The rejection is rendered once, which is how its message reaches the user.
    EXPECT_EQ(harness.count("bbl_render"), 1u);
  }
}

TEST(Commands, AcceptedSettingsAreSavedAndClearTheMessage) {
  EngineHarness harness(two_repositories());
  // A leftover message, to show that a successful save clears it when there is no startup notice.
  harness.state().status_message = "old trouble";
  harness.send(command::SetLanguage{"de"});
  // 20 and the interval 60 below are the upper ends of their ranges, which must still be accepted.
  harness.send(command::SetHistoryLimit{20});
  harness.send(command::SetSoundEnabled{false});
  harness.send(command::SetShowLatestCommit{true});
  harness.send(command::SetMenuBarFields{MenuBarFields{false, true, false, true, false}});
  harness.send(command::SetCheckInterval{60});
  harness.drain();
  const Config& config = harness.state().config;
  EXPECT_EQ(config.language, "de");
  EXPECT_EQ(config.history_limit, 20u);
  EXPECT_FALSE(config.sound_enabled);
  EXPECT_TRUE(config.show_latest_commit);
  EXPECT_EQ(config.menu_bar_fields, (MenuBarFields{false, true, false, true, false}));
  EXPECT_EQ(config.check_interval, 60u);
  // Saving the interval is not enough: the engine's working value must follow it.
  EXPECT_EQ(harness.state().effective_interval, 60u);
  EXPECT_EQ(harness.state().status_message, "");
  // Six commands, one render each.
  EXPECT_EQ(harness.count("bbl_render"), 6u);
}

TEST(Commands, WithoutAStoreEverySaveFails) {
  HarnessOptions options = two_repositories();
  // Saves fail from the start, so each change must stop before it is adopted.
  options.can_save = false;
  EngineHarness harness(std::move(options));
  Config before = harness.state().config;
  harness.send(command::TogglePause{"m1"});
  // 5 is a valid interval, so this command gets past the range check and fails only at the save.
  harness.send(command::SetCheckInterval{5});
  harness.drain();
  EXPECT_EQ(harness.state().status_message, kConfigSaveFailed);
  EXPECT_EQ(harness.state().config, before);
  // The token is still 0 because the schedule is reset only after a successful save.
  EXPECT_EQ(harness.state().schedule.at("m1").token, 0u);
  EXPECT_EQ(harness.state().schedule.at("m1").next_due, harness.now());
}

TEST(Commands, PlatformRequestsGoStraightToTheFrontEnd) {
  EngineHarness harness;
  harness.send(command::SetLoginEnabled{true});
  harness.send(command::RefreshSettings{});
  harness.drain();
  // The full list of calls also shows that neither command renders. RefreshSettings asks for the
  // notification settings first, then the login settings.
  EXPECT_EQ(harness.bridge().calls(), (std::vector<BridgeCall>{{"bbl_set_login_enabled", {"1"}},
                                                                {"bbl_refresh_notification_settings", {}},
                                                                {"bbl_refresh_login_settings", {}}}));
}

TEST(SoundImport, NamesTheCopyAfterTheClockAndAPlainExtension) {
  struct Case {
    const char* source;
    const char* name;
  };
  // Only the part after the last dot counts, with its case kept: "a.b.wav" gives "wav". Eleven
  // letters are kept but twelve are not, and a hyphen, a non-ASCII character, an empty extension
  // or a name that is only ".mp3" falls back to "audio".
  const Case cases[] = {
      {"tone.MP3", "custom-42.MP3"},      {"tone", "custom-42.audio"},
      {".mp3", "custom-42.audio"},        {"a.b.wav", "custom-42.wav"},
      {"x.abcdefghijk", "custom-42.abcdefghijk"}, {"x.abcdefghijkl", "custom-42.audio"},
      {"tone.mp-3", "custom-42.audio"},   {"tone.", "custom-42.audio"},
      {"tone.\xC3\xA9", "custom-42.audio"},
  };
  for (const Case& c : cases) EXPECT_EQ(imported_sound_name(c.source, 42), c.name) << c.source;
}

TEST(SoundImport, ImportsReplacesAndResets) {
  TempDir sources;
  write_file(sources / "tone.MP3", "first");
  write_file(sources / "tone", "second");
  EngineHarness harness;
  const std::filesystem::path folder = harness.data_directory() / "Sounds";

  harness.send(command::SetSound{(sources / "tone.MP3").string()});
  harness.drain();
  // Stops the test here if the import failed, since the next line dereferences the path.
  ASSERT_TRUE(harness.state().config.sound_path.has_value()) << harness.state().status_message;
  std::filesystem::path first = *harness.state().config.sound_path;
  EXPECT_EQ(first.parent_path(), folder);
  // The number comes from the harness clock, so the pattern accepts any digits.
  EXPECT_TRUE(std::regex_match(first.filename().string(), std::regex("custom-[0-9]+\\.MP3")));
  EXPECT_EQ(read_file(first), "first");
  EXPECT_EQ(harness.bridge().calls_to("bbl_play_sound"),
            (std::vector<BridgeCall>{{"bbl_play_sound", {first.string(), "1"}}}));
  EXPECT_EQ(harness.bridge().calls_to("bbl_validate_sound").size(), 2u) << "the source, then the copy";

  // A source without an extension, so the second copy must get the fallback one.
  harness.send(command::SetSound{(sources / "tone").string()});
  harness.drain();
  std::filesystem::path second = *harness.state().config.sound_path;
  EXPECT_TRUE(second.filename().string().ends_with(".audio"));
  EXPECT_FALSE(std::filesystem::exists(first)) << "the earlier import is deleted";
  EXPECT_TRUE(std::filesystem::exists(second));

  // Choosing a preset drops the custom path and deletes the imported copy.
  harness.send(command::SetSoundPreset{"system_hero"});
  harness.drain();
  EXPECT_FALSE(harness.state().config.sound_path.has_value());
  EXPECT_EQ(harness.state().config.sound_preset, "system_hero");
  EXPECT_FALSE(std::filesystem::exists(second));
  harness.send(command::ResetSound{});
  harness.drain();
  EXPECT_EQ(harness.state().config.sound_preset, "glass");
  // The two plays come from the two imports; neither the preset nor the reset adds one.
  EXPECT_EQ(harness.count("bbl_play_sound"), 2u) << "choosing a preset plays nothing";
}

TEST(SoundImport, RefusesWhatCannotBeUsedAndKeepsTheOldSound) {
  TempDir sources;
  write_file(sources / "tone.wav", "x");
  struct Case {
    const char* name;
    std::filesystem::path path;
    int32_t validation;
    std::string_view message;
  };
  // The first two cases report a valid sound, so their refusal must come from the file itself. The
  // last two use a readable file, so theirs must come from the validation result.
  const Case cases[] = {
      {"missing file", sources / "missing.wav", 0, kSoundFileUnreadable},
      {"a folder", sources.path(), 0, kSoundFileUnreadable},
      {"too long", sources / "tone.wav", 2, kSoundTooLong},
      {"undecodable", sources / "tone.wav", 1, kSoundUndecodable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarnessOptions options;
    // An earlier sound outside the data folder, which must survive each refusal.
    options.config.sound_path = "/elsewhere/old.wav";
    EngineHarness harness(std::move(options));
    harness.bridge().set_sound_validation(c.validation);
    harness.send(command::SetSound{c.path.string()});
    harness.drain();
    EXPECT_EQ(harness.state().status_message, c.message);
    EXPECT_EQ(harness.state().config.sound_path, "/elsewhere/old.wav");
    // The Sounds folder may be absent or empty; what must not remain is a copy of the refused
    // file.
    EXPECT_FALSE(std::filesystem::exists(harness.data_directory() / "Sounds") &&
                 !std::filesystem::is_empty(harness.data_directory() / "Sounds"));
    EXPECT_EQ(harness.count("bbl_play_sound"), 0u);
  }
}

TEST(SoundImport, AFailedSaveRemovesTheCopy) {
  TempDir sources;
  write_file(sources / "tone.wav", "x");
  HarnessOptions options;
  // The source is valid, so the import gets as far as copying it and fails only when the
  // configuration is saved.
  options.can_save = false;
  EngineHarness harness(std::move(options));
  harness.send(command::SetSound{(sources / "tone.wav").string()});
  harness.drain();
  EXPECT_EQ(harness.state().status_message, kConfigSaveFailed);
  // is_empty throws for a missing path, so this also requires that the folder was created.
  EXPECT_TRUE(std::filesystem::is_empty(harness.data_directory() / "Sounds"));
  EXPECT_FALSE(harness.state().config.sound_path.has_value());
}

}  // namespace
}  // namespace bb::testing
