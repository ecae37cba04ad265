/*
 * Runs a program as a child process and lets a test talk to it through its standard streams. A
 * reader thread drains output and errors, splits the output at newlines and files each line as
 * parsed or malformed under mutex_, waking waiters through arrived_. next and its wrappers walk
 * the parsed lines once, in order, while lines and lines_since look at them without consuming any.
 * The free functions at the end build on this to add monitors and to pick values out of a rendered
 * view.
 */
#include "tests/support/console_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/state/json_reader.h"
#include "core/state/json_writer.h"
#include "tests/support/build_paths.h"
#include "tests/support/spawn_arguments.h"

extern char** environ;

namespace bb::testing {
namespace {

// Whole names are compared, so "LANG" does not also remove a variable such as "LANGUAGE_X".
bool removed_from_environment(std::string_view entry) {
  std::string_view name = entry.substr(0, entry.find('='));
  for (std::string_view removed : {"BBL_DATA_DIR", "BBL_DIAGNOSTICS", "LANGUAGE", "LC_ALL",
                                   "LC_MESSAGES", "LANG", "TZ"}) {
    if (name == removed) return true;
  }
  return false;
}

std::vector<std::string> program_environment(const ProgramOptions& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!removed_from_environment(*entry)) environment.emplace_back(*entry);
  }
  environment.push_back("BBL_DATA_DIR=" + options.data_directory.string());
  environment.push_back("TZ=UTC");
  // Each addition first drops entries of the same name, so a test can override even the TZ=UTC set
  // above, and the last of two equal names wins.
  for (const std::string& addition : options.environment) {
    std::string_view name = std::string_view(addition).substr(0, addition.find('='));
    std::erase_if(environment, [&](const std::string& entry) {
      return std::string_view(entry).substr(0, entry.find('=')) == name;
    });
    environment.push_back(addition);
  }
  return environment;
}

// A line is well formed when it is a JSON object whose first member is "event", a string.
std::optional<OutputLine> parse_line(std::string text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::nullopt;
  const JsonObject* object = parsed->as_object();
  // The empty check must come before front(), which needs at least one member.
  if (object == nullptr || object->empty() || object->front().first != "event") return std::nullopt;
  const std::string* event = object->front().second.as_string();
  if (event == nullptr) return std::nullopt;
  // Compact: writing it back gives the same bytes.
  if (to_json(*parsed) != text) return std::nullopt;
  OutputLine line{std::move(text), std::move(*parsed), *event};
  return line;
}

// The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps either end from becoming
// the test's controlling terminal.
void open_terminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("cannot open the pseudo-terminal");
}

}  // namespace

std::filesystem::path program_path() {
  return binary_dir() / "brookbell";
}

std::string OutputLine::string_member(std::string_view key) const {
  const JsonValue* value = json.find(key);
  const std::string* found = value != nullptr ? value->as_string() : nullptr;
  return found != nullptr ? *found : std::string();
}

ConsoleProgram::ConsoleProgram(ProgramOptions options) {
  // Writing to a program that has ended must fail, not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  int input[2];
  int output[2];
  int errors[2];
  // Close-on-exec keeps these descriptors out of every program started. The child's streams still
  // work, because dup2 clears the flag on the copies 0, 1 and 2.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.error_on_terminal) {
    open_terminal(errors[0], errors[1]);
  } else if (pipe2(errors, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An ignored signal stays ignored across exec, so without this reset the child would inherit the
  // SIG_IGN set above. The empty mask likewise keeps signals blocked in the calling thread from
  // staying blocked in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> arguments = {(options.program.empty() ? program_path() : options.program).string()};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  if (options.address_space_kib) {
    // The shell sets the limit on itself and becomes the program, which keeps its process id.
    arguments.insert(arguments.begin(), {"/bin/sh", "-c",
                                         "ulimit -v " + std::to_string(*options.address_space_kib) +
                                             " && exec \"$0\" \"$@\""});
  }
  std::vector<std::string> environment = program_environment(options);
  // Made only once both lists are final, since growing a vector can move its strings.
  std::vector<char*> argument_pointers = pointers_to(arguments);
  std::vector<char*> environment_pointers = pointers_to(environment);
  int status = posix_spawn(&pid_, arguments[0].c_str(), &actions, &attributes,
                           argument_pointers.data(), environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child holds its own copies of these ends. If the test kept the write ends open, the reader
  // would never see the end of the output.
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  input_ = input[1];
  output_ = output[0];
  errors_ = errors[0];
  // posix_spawn returns the error number itself. The destructor does not run when a constructor
  // throws, so the descriptors are closed here.
  if (status != 0) {
    close(input_);
    close(output_);
    close(errors_);
    throw std::runtime_error("cannot start the program: " + std::string(std::strerror(status)));
  }
  // Started last, because the thread uses the descriptors at once.
  reader_ = std::thread([this] { read_output(); });
}

// The child is killed and reaped first, then the reader is told to stop and joined. Only after the
// join may the descriptors be closed, as the reader polls them until then.
ConsoleProgram::~ConsoleProgram() {
  if (running()) {
    kill(pid_, SIGKILL);
    wait_for_exit(10s);
  }
  {
    std::lock_guard lock(mutex_);
    stop_reading_ = true;
  }
  reader_.join();
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  close(errors_);
}

// While paused, output stays in the pipe; once that is full, the program blocks in its next write.
// Standard error is still read.
void ConsoleProgram::pause_output(bool paused) {
  std::lock_guard lock(mutex_);
  output_paused_ = paused;
}

// Only asks for the close and waits: the reader thread does it, so the descriptor never vanishes
// while being polled. Returns at once if the output has already ended.
void ConsoleProgram::close_output() {
  std::unique_lock lock(mutex_);
  output_gone_ = true;
  arrived_.wait(lock, [&] { return output_closed_; });
}

// Runs on the reader thread until both streams have ended or a stop is asked for. Text after the
// last newline stays in pending and is never filed as a line.
void ConsoleProgram::read_output() {
  std::string pending;
  bool output_open = true;
  bool errors_open = true;
  while (output_open || errors_open) {
    bool paused = false;
    {
      std::lock_guard lock(mutex_);
      if (stop_reading_) break;
      if (output_open && output_gone_) {
        // The reading end goes away as a reader that stops listening would.
        close(output_);
        output_ = -1;
        output_open = false;
        output_closed_ = true;
        arrived_.notify_all();
      }
      paused = output_paused_;
    }
    // poll skips an entry whose descriptor is -1 and reports no events for it, which is how a
    // paused or ended stream is left out.
    pollfd fds[2] = {{output_open && !paused ? output_ : -1, POLLIN, 0},
                     {errors_open ? errors_ : -1, POLLIN, 0}};
    // The 50 ms limit bounds how long a pause, close or stop request goes unnoticed when nothing
    // arrives.
    if (poll(fds, 2, 50) <= 0) continue;
    char chunk[65536];
    if (fds[1].revents != 0) {
      ssize_t got = read(errors_, chunk, sizeof chunk);
      std::lock_guard lock(mutex_);
      if (got > 0) {
        error_text_.append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        errors_open = false;  // a pseudo-terminal reports EIO once its last user is gone
      }
    }
    // Errors are handled before this point, so a quiet output does not hold them back.
    if (fds[0].revents == 0) continue;
    ssize_t got = read(output_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // Waking the waiters here lets next fail at once instead of running into its timeout.
    if (got <= 0) {
      output_open = false;
      std::lock_guard lock(mutex_);
      output_closed_ = true;
      arrived_.notify_all();
      continue;
    }
    pending.append(chunk, static_cast<size_t>(got));
    size_t end;
    // A chunk can hold several lines or a part of one: "ab\ncd" files "ab" and leaves "cd" for the
    // next read.
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string text = pending.substr(0, end);
      pending.erase(0, end + 1);
      // parse_line gets a copy, so the text is still at hand for the malformed list.
      std::optional<OutputLine> line = parse_line(text);
      std::lock_guard lock(mutex_);
      if (line) {
        lines_.push_back(std::move(*line));
      } else {
        malformed_.push_back(std::move(text));
      }
      arrived_.notify_all();
    }
  }
}

void ConsoleProgram::send(std::string_view line) { send_bytes(std::string(line) + "\n"); }

// A pipe may accept fewer bytes than offered, so the rest is offered again. This blocks while the
// pipe is full, and throws once the reading end is gone.
void ConsoleProgram::send_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(input_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("the program no longer reads its input");
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

// The program sees the end of its input. The -1 keeps the destructor from closing the descriptor
// again.
void ConsoleProgram::close_input() {
  close(input_);
  input_ = -1;
}

// The caller must hold mutex_. At most the last eight lines are shown: with 20 lines, it starts at
// index 12.
std::string ConsoleProgram::describe_recent() const {
  std::string text;
  size_t first = lines_.size() > 8 ? lines_.size() - 8 : 0;
  for (size_t i = first; i < lines_.size(); ++i) {
    text += "\n  " + lines_[i].text.substr(0, 600);
  }
  if (!error_text_.empty()) text += "\nstandard error:\n" + error_text_.substr(0, 2000);
  return text;
}

// Lines that do not match are consumed too, so a later call cannot find them. match runs with
// mutex_ held and must not call members that lock it.
OutputLine ConsoleProgram::next(const std::function<bool(const OutputLine&)>& match,
                                std::chrono::milliseconds timeout, std::string_view what) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    // One malformed line anywhere in the output fails every later wait, whatever it waits for.
    if (!malformed_.empty()) {
      throw std::runtime_error("malformed output line: " + malformed_.front());
    }
    while (taken_ < lines_.size()) {
      const OutputLine& line = lines_[taken_++];
      if (match(line)) return line;
    }
    // Checked after the stored lines, so a match among the program's last lines still counts.
    if (output_closed_) {
      throw std::runtime_error("output ended while waiting for " + std::string(what) +
                               "; last lines:" + describe_recent());
    }
    // A line that arrives just as the time runs out leaves taken_ behind the count and gets one
    // more look.
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && taken_ == lines_.size()) {
      throw std::runtime_error("timed out waiting for " + std::string(what) + "; last lines:" +
                               describe_recent());
    }
  }
}

OutputLine ConsoleProgram::next_event(std::string_view event, std::chrono::milliseconds timeout) {
  return next([&](const OutputLine& line) { return line.event == event; }, timeout,
              "the event " + std::string(event));
}

OutputLine ConsoleProgram::next_render(const std::function<bool(const JsonValue&)>& match,
                                       std::chrono::milliseconds timeout, std::string_view what) {
  return next(
      [&](const OutputLine& line) {
        const JsonValue* view = line.member("view");
        return line.event == "render" && view != nullptr && match(*view);
      },
      timeout, what);
}

std::vector<OutputLine> ConsoleProgram::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Taken before an action, the count serves as the position for lines_since.
size_t ConsoleProgram::line_count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

// A position past the end is cut to the size and gives an empty list.
std::vector<OutputLine> ConsoleProgram::lines_since(size_t position) const {
  std::lock_guard lock(mutex_);
  return {lines_.begin() + static_cast<std::ptrdiff_t>(std::min(position, lines_.size())), lines_.end()};
}

// Sleeps the full time even if the event comes early. Lines stored before the call are not
// counted, and none are consumed for next.
std::vector<OutputLine> ConsoleProgram::events_during(std::string_view event,
                                                      std::chrono::milliseconds quiet) {
  size_t start = line_count();
  std::this_thread::sleep_for(quiet);
  std::vector<OutputLine> found;
  for (OutputLine& line : lines_since(start)) {
    if (line.event == event) found.push_back(std::move(line));
  }
  return found;
}

std::string ConsoleProgram::error_output() const {
  std::lock_guard lock(mutex_);
  return error_text_;
}

// The check comes first because a reaped child's process id may already belong to another process.
void ConsoleProgram::signal(int number) {
  if (running()) kill(pid_, number);
}

// waitpid reports an exit only once, so the result is kept. An exit code of 3 is stored as 3, and
// death by SIGKILL as -9.
bool ConsoleProgram::running() {
  if (exit_status_) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  if (done == pid_) {
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  } else {
    exit_status_ = -1000;  // not our child any more; cannot happen while this object lives
  }
  return false;
}

int ConsoleProgram::wait_for_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the program is still running");
    }
    std::this_thread::sleep_for(5ms);
  }
  // The pipe may still hold the last lines the program wrote; they count as its output, so wait
  // until the reader has seen the end of it.
  std::unique_lock lock(mutex_);
  // At least two seconds are allowed here, even if the exit was noticed right at the deadline. The
  // output must not be paused, or the reader cannot see its end.
  if (!arrived_.wait_until(lock, std::max(deadline, std::chrono::steady_clock::now() + 2s),
                           [&] { return output_closed_; })) {
    throw std::runtime_error("the program exited but its output stays open");
  }
  return *exit_status_;
}

// --- conversations ---------------------------------------------------------------------------

std::string add_monitors(ConsoleProgram& program, const std::filesystem::path& repository,
                         const std::vector<WatchedBranch>& branches,
                         const std::vector<IgnoredAuthor>& ignored) {
  // The counter gives each call its own tokens, "list-1" and "form-1" at first, so the wait below
  // passes over the answer to an earlier listing.
  static int counter = 0;
  std::string listing_token = "list-" + std::to_string(++counter);
  std::string form_token = "form-" + std::to_string(counter);

  std::string list;
  JsonWriter(list)
      .begin_object()
      .key("type").string("list_branches")
      .key("path").string(repository.string())
      .key("token").string(listing_token)
      .end_object();
  program.send(list);
  OutputLine listed = program.next(
      [&](const OutputLine& line) {
        const JsonValue* result = line.member("result");
        const JsonValue* token = result != nullptr ? result->find("token") : nullptr;
        return line.event == "branches_result" && token != nullptr && *token == JsonValue(listing_token);
      },
      15s, "the branch listing");
  // The match above accepts only a line with a result, so member cannot give null here.
  const JsonValue* error = listed.member("result")->find("error");
  if (error == nullptr || *error != JsonValue("")) throw std::runtime_error("listing failed: " + listed.text);

  std::string save;
  JsonWriter writer(save);
  writer.begin_object()
      .key("type").string("save_monitor")
      .key("path").string(repository.string())
      .key("branches").begin_array();
  for (const WatchedBranch& branch : branches) {
    writer.begin_object().key("remote").string(branch.remote).key("branch").string(branch.branch).end_object();
  }
  writer.end_array().key("ignored_authors").begin_array();
  for (const IgnoredAuthor& author : ignored) {
    writer.begin_object().key("name").string(author.name).key("email").string(author.email).end_object();
  }
  writer.end_array()
      .key("branch_token").string(listing_token)
      .key("token").string(form_token)
      .end_object();
  program.send(save);
  // The next form_result is taken as the answer without comparing tokens, so no other form should
  // be pending.
  const OutputLine answer = program.next_event("form_result");
  const JsonValue* result = answer.member("result");
  const JsonValue* form_error = result != nullptr ? result->find("error") : nullptr;
  if (form_error == nullptr || form_error->as_string() == nullptr) {
    throw std::runtime_error("form result without error text: " + answer.text);
  }
  // A refused save is returned as text, not thrown, so tests can check the refusal.
  return *form_error->as_string();
}

const JsonArray& monitors_of(const JsonValue& view) {
  // Static, so the reference returned for a view without monitors stays valid. Otherwise it points
  // into the view and lasts only as long.
  static const JsonArray none;
  const JsonValue* monitors = view.find("monitors");
  return monitors != nullptr && monitors->as_array() != nullptr ? *monitors->as_array() : none;
}

// The pointer leads into view, which must outlive it; null means no monitor has this id.
const JsonValue* monitor_of(const JsonValue& view, std::string_view id) {
  for (const JsonValue& monitor : monitors_of(view)) {
    const JsonValue* monitor_id = monitor.find("id");
    if (monitor_id != nullptr && *monitor_id == JsonValue(id)) return &monitor;
  }
  return nullptr;
}

// Empty when the monitor has no latest commit or its id is not a string.
std::string latest_commit_of(const JsonValue& monitor) {
  const JsonValue* latest = monitor.find("latest_commit");
  const JsonValue* id = latest != nullptr ? latest->find("id") : nullptr;
  return id != nullptr && id->as_string() != nullptr ? *id->as_string() : std::string();
}

}  // namespace bb::testing
