#include "core/state/catalog.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/state/catalog_data.h"
#include "core/state/json_reader.h"
#include "core/state/message_keys.h"
#include "core/state/utf8.h"
#include "core/state/vocabularies.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

struct Catalog {
  std::vector<std::pair<std::string, Table>> tables;

  const Table* table(std::string_view language) const {
    for (const auto& [code, table] : tables) {
      if (code == language) return &table;
    }
    return nullptr;
  }
};

Catalog parse_catalog() {
  Catalog catalog;
  const auto document = parse_json(catalog_document());
  const JsonObject* languages = document ? document->as_object() : nullptr;
  if (languages == nullptr) return catalog;  // cannot happen: the tests parse the same document
  for (const auto& [code, entries] : *languages) {
    const JsonObject* members = entries.as_object();
    if (members == nullptr) continue;
    Table table;
    for (const auto& [key, value] : *members) {
      if (const std::string* text = value.as_string()) table.emplace(key, *text);
    }
    catalog.tables.emplace_back(code, std::move(table));
  }
  return catalog;
}

// Parsed on first use; a function-local static makes concurrent first callers wait for it.
const Catalog& catalog() {
  static const Catalog parsed = parse_catalog();
  return parsed;
}

std::optional<std::string> lookup(std::string_view language, std::string_view text) {
  const Table* table = catalog().table(language);
  if (table == nullptr) return std::nullopt;
  const auto found = table->find(text);
  if (found == table->end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string resolve_language(std::string_view code) {
  static constexpr std::string_view kFallback = "en";
  if (find_language(code) == nullptr) return std::string(kFallback);
  if (code != kSystemLanguage) return std::string(code);

  const char* reported = bbl_system_language();
  if (reported == nullptr) return std::string(kFallback);
  const std::string_view system(reported);
  if (!is_valid_utf8(system)) return std::string(kFallback);
  if (find_language(system) == nullptr || system == kSystemLanguage) return std::string(kFallback);
  return std::string(system);
}

std::string translate(std::string_view language, std::string_view text) {
  if (catalog().table(language) == nullptr) return std::string(text);
  if (auto translated = lookup(language, text)) return *std::move(translated);

  // A progress-save failure after a check: the save failure's own message follows the prefix.
  if (text.size() > kProgressSaveFailed.size() && text.starts_with(kProgressSaveFailed)) {
    return translate(language, kProgressSaveFailed) +
           translate(language, text.substr(kProgressSaveFailed.size()));
  }
  // A rewritten history in a shallow repository.
  if (text.size() == kRemoteHistoryRewritten.size() + kShallowAncestryUnverifiable.size() &&
      text.starts_with(kRemoteHistoryRewritten) && text.ends_with(kShallowAncestryUnverifiable)) {
    return translate(language, kRemoteHistoryRewritten) +
           translate(language, kShallowAncestryUnverifiable);
  }
  return std::string(text);
}

std::string format_message(std::string_view language, std::string_view template_text,
                           const MessagePairs& pairs) {
  const std::string translated = translate(language, template_text);
  const std::string_view text = translated;
  std::string out;
  out.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    const size_t open = text.find('{', position);
    if (open == std::string_view::npos) break;
    const size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(position, open - position));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto pair = std::ranges::find(pairs, name, &MessagePairs::value_type::first);
    out.append(pair == pairs.end() ? text.substr(open, close - open + 1) : std::string_view(pair->second));
    position = close + 1;
  }
  out.append(text.substr(position));
  return out;
}

}  // namespace bb
