// The state file: reading, validating and writing a Config as one JSON document.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/state/config.h"
#include "core/state/repository_keys.h"
#include "core/state/result.h"
#include "core/state/state_file_text.h"

namespace bb {

// Reads, parses and validates a state file. Only a regular file can be one.
Result<Config> load_config_file(const std::string& path);

// What a valid state file holds, in numbers.
struct StateSummary {
  size_t monitors = 0;
  size_t remembered_commits = 0;
};

// Loads a state file as load_config_file does, with the same outcome, but counts the remembered
// commits instead of keeping them. A file as the program writes it is read in pieces and its
// ids are counted as they pass, so that neither the whole text nor the sets are held in memory.
Result<StateSummary> check_config_file(const std::string& path);

// Parses and validates a state file's text that was already read.
Result<Config> load_config_text(const StateFileText& text);

// Parses a state document (without validating it).
Result<Config> parse_config(std::string_view bytes);

// The checks every Config passes before it is used or stored; the first failure wins. `keys`
// gives the monitors' repository keys (see repository_keys.h).
Status validate_config(const Config& config);
Status validate_config(const Config& config, RepositoryKeys& keys);

// The compact document that save_config writes.
Result<std::string> serialize_config(const Config& config);

// Hands the same document to `write` in pieces of about a megabyte, so that a state remembering
// millions of commits is never held in memory as one text. A failure means the pieces written
// do not form a valid document.
Status stream_config(const Config& config, const std::function<void(std::string_view)>& write);

}  // namespace bb
