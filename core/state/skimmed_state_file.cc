#include "core/state/skimmed_state_file.h"

#include <unistd.h>

#include <simdjson.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "core/state/json_reader.h"
#include "core/state/seen_tally.h"
#include "core/state/state_file_text.h"

namespace bb {
namespace {

// Pieces small enough to stay in the processor's cache while they are scanned: the file is
// never held whole.
constexpr size_t kPieceSize = size_t{256} << 10;
// The longest element of a plain list, with its quotes: a 64-digit id.
constexpr size_t kLongestElement = 66;
// The keys that lead to a seen list are shorter; a longer string is remembered only this far.
constexpr size_t kRememberedKeyLength = 9;

class PieceReader {
 public:
  explicit PieceReader(int fd) : fd_(fd), buffer_(new char[kCapacity]) {}

  // Makes `count` bytes available at data() unless the file ends first, and tells how many are.
  size_t want(size_t count) {
    if (end_ - at_ < count && !ended_) read_more(count);
    return end_ - at_;
  }
  const char* data() const { return buffer_.get() + at_; }
  void advance(size_t count) { at_ += count; }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kCapacity = kPieceSize + kLongestElement;

  void read_more(size_t count) {
    std::memmove(buffer_.get(), buffer_.get() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    while (end_ < count && !ended_) {
      ssize_t got = read(fd_, buffer_.get() + end_, kCapacity - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
      } else {
        end_ += static_cast<size_t>(got);
      }
    }
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// Follows the document's nesting just far enough to know where the monitors' seen lists are
// (strings and their escapes, brackets, the key before each colon), copies everything else and
// counts the lists. It validates nothing else: the parser that reads the copy does.
class Skimmer {
 public:
  explicit Skimmer(int fd) : reader_(fd) {}

  std::expected<SkimmedStateFile, SkimFailure> run();

 private:
  bool skim_list();
  // False when the file ends first.
  bool skip_whitespace() {
    while (reader_.want(1) > 0) {
      if (!is_json_whitespace(*reader_.data())) return true;
      reader_.advance(1);
    }
    return false;
  }

  PieceReader reader_;
  SkimmedStateFile skimmed_;
};

std::expected<SkimmedStateFile, SkimFailure> Skimmer::run() {
  std::string& kept = skimmed_.padded_text;
  int depth = 0;
  std::array<char, 4> opened{};           // the bracket that opened depth 1, 2 and 3
  std::array<std::string, 4> member_key;  // the key of the member being read at depth 1 and 3
  bool in_monitors = false;               // the array at depth 2 is the root's "monitors"
  char previous = 0;                      // the last byte outside strings that is not whitespace
  bool in_string = false;
  bool escaped = false;
  std::string string_text;
  while (reader_.want(1) > 0) {
    const char c = *reader_.data();
    reader_.advance(1);
    kept.push_back(c);
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
        previous = c;
        continue;
      }
      if (string_text.size() < kRememberedKeyLength) string_text.push_back(c);
      continue;
    }
    if (is_json_whitespace(c)) continue;
    switch (c) {
      case '"':
        in_string = true;
        string_text.clear();
        break;
      case ':':
        if (depth == 1 || depth == 3) member_key[depth] = previous == '"' ? string_text : std::string();
        break;
      case '{':
      case '[':
        ++depth;
        if (depth >= 1 && depth <= 3) opened[depth] = c;
        if (depth == 2) in_monitors = c == '[' && previous == ':' && opened[1] == '{' && member_key[1] == "monitors";
        if (depth == 4 && c == '[' && previous == ':' && in_monitors && opened[3] == '{' && member_key[3] == "seen") {
          if (!skim_list()) return std::unexpected(reader_.failed() ? SkimFailure::unreadable : SkimFailure::irregular);
          kept.push_back(']');
          --depth;
          previous = ']';
          continue;
        }
        break;
      case '}':
      case ']':
        --depth;
        break;
    }
    previous = c;
  }
  if (reader_.failed()) return std::unexpected(SkimFailure::unreadable);
  skimmed_.size = kept.size();
  kept.append(simdjson::SIMDJSON_PADDING, '\0');
  return std::move(skimmed_);
}

// Counts the elements of a list whose '[' was just read, up to and with its ']'. False, with
// the list partly read, when it is not a plain list of commit ids.
bool Skimmer::skim_list() {
  SeenTally tally;
  if (!skip_whitespace()) return false;
  if (*reader_.data() == ']') {
    reader_.advance(1);
    return true;
  }
  while (true) {
    // A quoted 40-digit id, or a 64-digit one; nothing else needs no decoding and is an id.
    const size_t available = reader_.want(kLongestElement);
    const char* element = reader_.data();
    if (available < 42 || element[0] != '"') return false;
    if (element[41] == '"' && tally.add(std::string_view(element + 1, 40))) {
      reader_.advance(42);
    } else if (available >= 66 && element[65] == '"' && tally.add(std::string_view(element + 1, 64))) {
      reader_.advance(66);
    } else {
      return false;
    }
    if (!skip_whitespace()) return false;
    const char separator = *reader_.data();
    reader_.advance(1);
    if (separator == ']') break;
    if (separator != ',' || !skip_whitespace()) return false;
  }
  skimmed_.ids += tally.count();
  skimmed_.ascending = skimmed_.ascending && tally.ascending();
  return true;
}

}  // namespace

std::expected<SkimmedStateFile, SkimFailure> skim_state_file(const std::string& path) {
  size_t size = 0;
  UniqueFd file = open_state_file(path, size);
  if (!file.valid()) return std::unexpected(SkimFailure::unreadable);
  // The parser takes no larger document; the whole file is read to fail as it fails there.
  if (size > simdjson::SIMDJSON_MAXSIZE_BYTES) return std::unexpected(SkimFailure::irregular);
  return Skimmer(file.get()).run();
}

}  // namespace bb
