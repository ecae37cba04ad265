// What a subcommand prints: its texts through the catalog in the instance's language, one line
// each, results on standard output and refusals on standard error. Texts from outside (paths,
// commit messages, author names) are made harmless for a terminal first.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/state/catalog.h"

namespace bb::control {

// `text` with invalid UTF-8 replaced and every control character shown as U+FFFD, so that no
// escape sequence from a commit or a file name reaches the terminal.
std::string printable(std::string_view text);

class Printer {
 public:
  Printer(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  void set_language(std::string language) { language_ = std::move(language); }
  const std::string& language() const { return language_; }

  // The message `key` translated and filled; pair values are inserted as given.
  std::string text(std::string_view key, const MessagePairs& pairs = {}) const;

  void line(std::string_view text);
  void message(std::string_view key, const MessagePairs& pairs = {}) { line(text(key, pairs)); }
  void refusal(std::string_view key, const MessagePairs& pairs = {});

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::string language_ = "en";
};

}  // namespace bb::control
