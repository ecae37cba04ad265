// Requests of the control socket inside a real engine: they go through the panel's handlers, the
// form exchanges answer the asking client alone, and what the panel may not ask is refused.
#include "core/engine/control_requests.h"

#include <gtest/gtest.h>

#include "core/engine/control_answer.h"
#include "core/engine/engine_harness_test.h"
#include "core/engine/view_model.h"
#include "core/state/json_reader.h"
#include "core/state/json_writer.h"
#include "core/state/value_rules.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

// Sends a request and runs the engine until it is answered.
ControlAnswer ask(EngineHarness& engine, std::string request) {
  // Shared with the reply, which the engine may still hold after a failed wait here has returned;
  // a plain local would then be written after its end.
  auto answer = std::make_shared<std::optional<std::string>>();
  // Goes in through the inbox, the way a request from another thread arrives, and not by calling
  // the handler directly.
  engine.state().inbox->send(ControlRequest{std::move(request), [answer](std::string text) { *answer = text; }});
  EXPECT_TRUE(engine.pump_until([&] { return answer->has_value(); }));
  // An absent or unreadable answer is reported here and becomes a default ControlAnswer, so a test
  // has to assert `result` before it dereferences it.
  std::optional<ControlAnswer> parsed = parse_control_answer(answer->value_or(""));
  EXPECT_TRUE(parsed) << answer->value_or("");
  return parsed.value_or(ControlAnswer{});
}

// Gives "" for a missing member and for one that is not text, so comparing with "" also passes
// when the member is absent.
std::string text(const JsonValue& value, std::string_view key) {
  const JsonValue* member = value.find(key);
  return member != nullptr && member->as_string() != nullptr ? *member->as_string() : "";
}

// Follows one client through listing and saving while the panel's form has a listing of its own,
// and counts the bridge calls to show which side received each answer.
TEST(ControlRequests, AddAMonitorThroughTheFormsExchangesWithoutTheFrontEndSeeingThem) {
  WatchedRepository repository;
  repository.push("feature");
  EngineHarness engine;
  // Names the repository by a detour through .git, so the expectations below hold only if the
  // engine reduces the path to the repository's root key.
  const std::string folder = (repository.user() / ".git" / "..").string();

  // The panel's form has a listing open; a client lists and saves meanwhile.
  engine.send(command::ListBranches{repository.user().string(), "form-token"});
  // The form's listing has to arrive first: the count of 1 is the baseline that must still stand
  // after the client's exchanges.
  ASSERT_TRUE(engine.pump_until([&] { return engine.count("bbl_branches_result") == 1; }));
  ControlAnswer listing = ask(engine, R"({"type":"list_branches","path":")" + folder + R"(","token":"mine"})");
  ASSERT_TRUE(listing.result) << listing.error.value_or("");
  // This token, and not the "mine" that was sent, is what the save must hand back as branch_token.
  const std::string token = text(*listing.result, "token");
  EXPECT_TRUE(token.starts_with("control-")) << "the engine picks the token, not the client";
  EXPECT_EQ(text(*listing.result, "repository_path"), repository_root_key(repository.user().string()).value());
  EXPECT_EQ(to_json(*listing.result->find("branches")),
            R"([{"remote":"origin","branch":"feature"},{"remote":"origin","branch":"main"}])");

  // Two tokens travel here: branch_token points to the earlier listing, while "token" names this
  // save and is replaced by the engine like the listing's was.
  ControlAnswer saved = ask(engine, R"({"type":"save_monitor","path":")" + folder +
                                        R"(","branches":[{"remote":"origin","branch":"main"}],"branch_token":")" +
                                        token + R"(","token":"t"})");
  ASSERT_TRUE(saved.result);
  EXPECT_EQ(text(*saved.result, "error"), "");
  ASSERT_EQ(engine.state().config.monitors.size(), 1u);
  EXPECT_EQ(engine.state().config.monitors[0].path, repository_root_key(folder).value());
  EXPECT_EQ(engine.count("bbl_branches_result"), 1u) << "only the form's own listing reached the front end";
  EXPECT_EQ(engine.count("bbl_form_result"), 0u);
  // Both replies were taken out of the map when delivered, so no finished exchange leaves an entry
  // behind.
  EXPECT_TRUE(engine.state().control_replies.empty());

  // The client's listing replaced the form's, as a second listing of the form would.
  engine.send(command::SaveMonitor{std::nullopt, repository.user().string(), {Branch{"origin", "feature"}},
                                   std::nullopt, "form-token", "form-save"});
  // This save carries "form-token", which is not a parked control token, so its result goes to the
  // front end and raises the count to 1.
  ASSERT_TRUE(engine.pump_until([&] { return engine.count("bbl_form_result") == 1; }));
  EXPECT_NE(engine.bridge().calls_to("bbl_form_result")[0].arguments[0].find(kReloadBranchesFirst),
            std::string::npos);
}

// Lists and saves one branch of `folder` as `brookbell add` does.
void add_over_control(EngineHarness& engine, const std::string& folder, const std::string& branch) {
  // An ASSERT that fails in this helper leaves only the helper; the calling test goes on and fails
  // at its own expectations.
  ControlAnswer listing = ask(engine, R"({"type":"list_branches","path":")" + folder + R"(","token":"t"})");
  ASSERT_TRUE(listing.result) << listing.error.value_or("");
  ControlAnswer saved = ask(engine, R"({"type":"save_monitor","path":")" + folder +
                                        R"(","branches":[{"remote":"origin","branch":")" + branch +
                                        R"("}],"branch_token":")" + text(*listing.result, "token") +
                                        R"(","token":"t"})");
  ASSERT_TRUE(saved.result);
  EXPECT_EQ(text(*saved.result, "error"), "");
}

// Moves the engine's clock by hand: the first add comes at 0 ms, the second at 700 ms and the view
// at 1400 ms. Both first checks must still be held then, 700 ms after the last add, and must come
// due once the clock reaches 1800 ms.
TEST(ControlRequests, ABatchOfAddsIsCheckedOnceItsRequestsStop) {
  WatchedRepository first, second;
  EngineHarness engine;
  engine.send(event::SystemReady{});
  // Looks at whether the first check is still being waited for, while `checking` below looks at
  // whether a check is running right now; the repeated save at the end needs the second, because
  // its first check is long over.
  const auto checked = [&](const char* id) { return !engine.state().schedule[id].awaits_first_check; };
  const auto checking = [&](const char* id) { return engine.state().schedule[id].in_flight; };

  add_over_control(engine, first.user().string(), "main");
  engine.advance(std::chrono::milliseconds(700));
  add_over_control(engine, second.user().string(), "main");
  engine.advance(std::chrono::milliseconds(700));
  // A view asked meanwhile is no add: it does not hold the checks any longer.
  ASSERT_TRUE(ask(engine, R"({"type":"view"})").result);
  EXPECT_FALSE(checked("m1")) << "the batch is still coming in";
  EXPECT_FALSE(checked("m2"));

  // Brings the clock to 1100 ms after the last add. Had the view at 1400 ms renewed the hold, only
  // 400 ms of it would have passed and the checks would stay held.
  engine.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(engine.pump_until([&] { return checked("m1") && checked("m2"); }));
  ASSERT_TRUE(engine.settle());
  // Each tip is compared with its own repository, so this also shows that the two held checks were
  // not mixed up.
  EXPECT_EQ(engine.state().config.monitors[0].tip, first.initial().back());
  EXPECT_EQ(engine.state().config.monitors[1].tip, second.initial().back());

  // Only first checks wait: saving a repository again checks its monitors at once, as the panel's
  // save does.
  add_over_control(engine, first.user().string(), "main");
  // The clock is not advanced between the save and this wait, so a check that was held back like a
  // first one would not start here.
  ASSERT_TRUE(engine.pump_until([&] { return checking("m1"); }));
  ASSERT_TRUE(engine.settle());
}

// Starts from a monitor already in the configuration, so that each command's effect can be read
// both in the engine's state and in the answer.
TEST(ControlRequests, OtherCommandsAnswerTheViewTheyLeaveBehind) {
  WatchedRepository repository;
  HarnessOptions options;
  Monitor monitor;
  monitor.id = "m1";
  monitor.name = "user";
  monitor.path = repository.user().string();
  monitor.remote = "origin";
  monitor.branch = "main";
  options.config.monitors = {monitor};
  // The id "m1" is given out by hand above, so the counter has to start past it.
  options.config.next_id = 2;
  options.config.language = "de";
  EngineHarness engine(std::move(options));

  ControlAnswer view = ask(engine, R"({"type":"view"})");
  ASSERT_TRUE(view.result);
  EXPECT_EQ(view.language, "de");
  // The expected view is built after the answer came, so this passes only if asking for the view
  // left the state as it was.
  EXPECT_EQ(to_json(*view.result), build_view_model(engine.state()));

  ControlAnswer paused = ask(engine, R"({"type":"toggle_pause","id":"m1"})");
  ASSERT_TRUE(paused.result);
  EXPECT_TRUE(engine.state().config.monitors[0].paused);
  EXPECT_EQ(to_json(*paused.result), build_view_model(engine.state()));

  // Puts the next check an hour away, so that only the wake can have made it due by the time of
  // the comparison below.
  engine.state().schedule["m1"].next_due = engine.now() + std::chrono::hours(1);
  ControlAnswer woken = ask(engine, R"({"type":"wake"})");
  ASSERT_TRUE(woken.result);
  EXPECT_LE(engine.state().schedule["m1"].next_due, engine.now()) << "every monitor is due now";

  // The engine was set up with "de", so "ja" can only come from this command having run before the
  // answer was written.
  ControlAnswer language = ask(engine, R"({"type":"set_language","id":"ja"})");
  EXPECT_EQ(language.language, "ja") << "the answer speaks the language the command chose";
}

// Runs a table of requests that must all be refused with an exact key, then repeats the last one
// with a panel present.
TEST(ControlRequests, RefusesWhatThePanelWouldNotSendAndOpensOnlyARealPanel) {
  EngineHarness engine;
  struct Case {
    std::string request;
    std::string_view refusal;
  };
  // The three cases before the last are refused with a key that comes from the parser's
  // ProtocolError, since handle_control_request names neither of those keys itself. The last is
  // understood but refused because the harness starts without a panel.
  const std::vector<Case> cases = {
      {R"({"type":"quit"})", kControlInvalidRequest},
      {R"({"type":"notification_authorization","granted":true})", kControlInvalidRequest},
      {R"({"type":"something"})", kControlInvalidRequest},
      {R"([1,2])", kControlInvalidRequest},
      {R"({"type":"toggle_pause","id":7})", kInvalidInterfaceCommand},
      {"not json", kInvalidInterfaceCommand},
      {"\xff", kInvalidCommandEncoding},
      {R"({"type":"open"})", kControlNoPanel},
  };
  for (const Case& c : cases) {
    ControlAnswer answer = ask(engine, c.request);
    // The word "answered" stands for a missing error, so a request that was wrongly carried out
    // shows up plainly in the failure.
    EXPECT_EQ(answer.error.value_or("answered"), c.refusal) << c.request;
  }
  // Checked before the flag changes, to show that the refused "open" never reached the bridge.
  EXPECT_EQ(engine.count("bbl_show_panel"), 0u);

  // Only this flag differs from the refused case above, so it alone decides whether the panel
  // opens.
  engine.state().has_panel = true;
  ControlAnswer opened = ask(engine, R"({"type":"open"})");
  EXPECT_TRUE(opened.result);
  ASSERT_EQ(engine.count("bbl_show_panel"), 1u);
  EXPECT_EQ(engine.bridge().calls_to("bbl_show_panel")[0].arguments.at(0), "");
}

}  // namespace
}  // namespace bb::testing
