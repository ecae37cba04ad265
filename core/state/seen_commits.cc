#include "core/state/seen_commits.h"

#include <algorithm>
#include <cstring>

#include "core/state/value_rules.h"

namespace bb {
namespace {

uint8_t hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
  if (digit >= 'a' && digit <= 'f') return static_cast<uint8_t>(digit - 'a' + 10);
  return static_cast<uint8_t>(digit - 'A' + 10);
}

template <size_t N>
std::array<uint8_t, N> decode(std::string_view hex) {
  std::array<uint8_t, N> bytes;
  for (size_t i = 0; i < N; ++i) {
    bytes[i] = static_cast<uint8_t>(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
  }
  return bytes;
}

template <size_t N>
std::string_view encode(const std::array<uint8_t, N>& bytes, char (&buffer)[2 * N]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < N; ++i) {
    buffer[2 * i] = kDigits[bytes[i] >> 4];
    buffer[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return std::string_view(buffer, 2 * N);
}

template <class T>
void sort_unique(std::vector<T>& items) {
  if (!std::is_sorted(items.begin(), items.end())) std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

}  // namespace

SeenCommits::SeenCommits(std::initializer_list<std::string_view> ids) {
  for (std::string_view id : ids) add(id);
  normalize();
}

void SeenCommits::add(std::string_view id) {
  if (!is_commit_id(id)) {
    malformed_.emplace_back(id);
  } else if (id.size() == 40) {
    sha1_.push_back(decode<20>(id));
  } else {
    sha256_.push_back(decode<32>(id));
  }
}

void SeenCommits::normalize() {
  sort_unique(sha1_);
  sort_unique(sha256_);
  sort_unique(malformed_);
}

void SeenCommits::insert(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) add(id);
  normalize();
}

bool SeenCommits::contains(std::string_view id) const {
  if (!is_commit_id(id)) return std::binary_search(malformed_.begin(), malformed_.end(), id);
  if (id.size() == 40) return std::binary_search(sha1_.begin(), sha1_.end(), decode<20>(id));
  return std::binary_search(sha256_.begin(), sha256_.end(), decode<32>(id));
}

void SeenCommits::for_each(const std::function<void(std::string_view)>& visit) const {
  // Lower-case hex compares like the bytes it encodes; a 40-digit id that is a prefix of a
  // 64-digit one sorts first.
  char short_text[40];
  char long_text[64];
  auto sha1 = sha1_.begin();
  auto sha256 = sha256_.begin();
  while (sha1 != sha1_.end() || sha256 != sha256_.end()) {
    bool take_sha1 = sha256 == sha256_.end() ||
                     (sha1 != sha1_.end() && std::memcmp(sha1->data(), sha256->data(), 20) <= 0);
    if (take_sha1) {
      visit(encode(*sha1++, short_text));
    } else {
      visit(encode(*sha256++, long_text));
    }
  }
  for (const std::string& entry : malformed_) visit(entry);
}

std::vector<std::string> SeenCommits::to_strings() const {
  std::vector<std::string> ids;
  ids.reserve(size());
  for_each([&](std::string_view id) { ids.emplace_back(id); });
  return ids;
}

}  // namespace bb
