/*
 * Hosts an engine inside this process for as long as the channel lives. open() takes the instance
 * lock before it loads or cleans up anything in the data folder, and the object then owns both the
 * lock and the engine. request() puts a message in the engine's inbox and runs turns until the
 * reply callback has filled the answer, so the engine's turns run only inside request().
 */
#include "frontend/control/local_instance.h"

#include "core/engine/control_answer.h"
#include "core/engine/engine_loop.h"
#include "core/engine/engine_startup.h"
#include "core/git/git_discovery.h"
#include "core/state/catalog.h"
#include "core/state/durable_save.h"
#include "core/state/message_keys.h"

namespace bb::control {
namespace {

// Long enough for a branch listing of several slow remotes; a local request is never refused for
// taking long, only given up on.
constexpr std::chrono::minutes kAnswerTime{11};

}  // namespace

std::expected<std::unique_ptr<LocalInstance>, LocalInstance::OpenError> LocalInstance::open(
    const std::filesystem::path& data_directory, std::string language) {
  std::error_code error;
  std::filesystem::create_directories(data_directory, error);
  if (error) return std::unexpected(OpenError{Refusal::failed, std::string(kDataDirectoryCreateFailed)});
  InstanceLock lock = InstanceLock::acquire(data_directory);
  // Kept apart from the other lock failures because reach_instance tries again on lock_held alone
  // and gives up on failed.
  if (lock.outcome() == InstanceLock::Outcome::held_elsewhere) {
    return std::unexpected(OpenError{Refusal::lock_held, std::string(kInstanceLockFailed)});
  }
  if (lock.outcome() != InstanceLock::Outcome::acquired) {
    return std::unexpected(OpenError{Refusal::failed, std::string(kInstanceLockFailed)});
  }
  // As at the program's start: with the lock held nobody else can be saving.
  remove_stale_temporary_files(data_directory);
  StartupInputs inputs;
  inputs.data_directory = data_directory;
  inputs.loaded = load_state_at_startup(data_directory);
  inputs.git = discover_git();
  inputs.inbox = std::make_shared<Inbox>();
  auto state = std::make_unique<EngineState>(build_engine_state(std::move(inputs)));
  // The caller's language ends here: the loaded configuration's choice replaces it.
  language = resolve_language(state->config.language);
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<LocalInstance>(new LocalInstance(std::move(lock), std::move(state), std::move(language)));
}

LocalInstance::LocalInstance(InstanceLock lock, std::unique_ptr<EngineState> state, std::string language)
    : InstanceChannel(std::move(language)), lock_(std::move(lock)), state_(std::move(state)) {}

// Members are destroyed after this body in reverse order, state_ before lock_, so the lock
// outlasts the engine.
LocalInstance::~LocalInstance() {
  if (state_->git) stop_all_git(*state_->git);
}

Result<JsonValue> LocalInstance::request(const std::string& message) {
  // Shared with the reply, which the engine keeps when the answer comes late.
  auto answer = std::make_shared<std::optional<std::string>>();
  state_->inbox->send(ControlRequest{message, [answer](std::string text) { *answer = std::move(text); }});
  // The deadline is looked at between turns only, so a long turn can run past it.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  while (!answer->has_value() && std::chrono::steady_clock::now() < deadline) run_engine_turn(*state_);
  if (!answer->has_value()) return fail(std::string(kControlNoAnswer));
  std::optional<ControlAnswer> parsed = parse_control_answer(**answer);
  if (!parsed) return fail(std::string(kControlNoAnswer));
  // Taken before the error is looked at, so that a refusal can be printed in the language that
  // came with it.
  if (!parsed->language.empty()) language_ = parsed->language;
  if (parsed->error) return fail(*parsed->error);
  return std::move(*parsed->result);
}

}  // namespace bb::control
