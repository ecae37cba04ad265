#include "core/state/seen_commits.h"

#include <algorithm>
#include <cstring>

#include "core/state/json_writer.h"
#include "core/state/value_rules.h"

namespace bb {
namespace {

// Digit values for '0'-'9', 'a'-'f' and 'A'-'F'; 0xFF for every other byte.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) values['a' + i] = values['A' + i] = static_cast<uint8_t>(10 + i);
  return values;
}();

uint8_t hex_value(char digit) { return kHexValues[static_cast<uint8_t>(digit)]; }

// Decodes 2N hex digits; false when one of them is not a hex digit.
template <size_t N>
bool decode(std::string_view hex, std::array<uint8_t, N>& bytes) {
  uint8_t invalid = 0;
  for (size_t i = 0; i < N; ++i) {
    uint8_t high = hex_value(hex[2 * i]);
    uint8_t low = hex_value(hex[2 * i + 1]);
    invalid |= (high | low) & 0xF0;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return invalid == 0;
}

template <size_t N>
std::array<uint8_t, N> decode(std::string_view hex) {
  std::array<uint8_t, N> bytes;
  decode(hex, bytes);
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

// Ids arrive in batches appended behind an already sorted set: only the unsorted tail is sorted,
// then merged in, which keeps adding a few ids to a million a linear pass.
template <class Vector>
void sort_unique(Vector& items) {
  auto sorted_end = std::is_sorted_until(items.begin(), items.end());
  if (sorted_end != items.end()) {
    std::sort(sorted_end, items.end());
    std::inplace_merge(items.begin(), sorted_end, items.end());
  }
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

}  // namespace

const SeenCommits::Ids& SeenCommits::ids() const {
  static const Ids kNone;
  return ids_ ? *ids_ : kNone;
}

SeenCommits::Ids& SeenCommits::own(size_t more_sha1, size_t more_sha256) {
  if (!ids_) {
    ids_ = std::make_shared<Ids>();
  } else if (ids_.use_count() > 1) {
    // The copy gets its final size at once: growing a shared million-id set by doubling would
    // hold three copies for a moment.
    auto copy = std::make_shared<Ids>();
    copy->sha1.reserve(ids_->sha1.size() + more_sha1);
    copy->sha1.assign(ids_->sha1.begin(), ids_->sha1.end());
    copy->sha256.reserve(ids_->sha256.size() + more_sha256);
    copy->sha256.assign(ids_->sha256.begin(), ids_->sha256.end());
    copy->malformed = ids_->malformed;
    ids_ = std::move(copy);
    return *ids_;
  }
  ids_->sha1.reserve(ids_->sha1.size() + more_sha1);
  ids_->sha256.reserve(ids_->sha256.size() + more_sha256);
  return *ids_;
}

bool SeenCommits::operator==(const SeenCommits& other) const {
  if (ids_ == other.ids_) return true;
  const Ids& a = ids();
  const Ids& b = other.ids();
  return a.sha1 == b.sha1 && a.sha256 == b.sha256 && a.malformed == b.malformed;
}

SeenCommits::SeenCommits(std::initializer_list<std::string_view> ids) {
  for (std::string_view id : ids) add(id);
  normalize();
}

void SeenCommits::add(std::string_view id) {
  Ids& mine = own();
  if (id.size() == 40) {
    Sha1 bytes;
    if (decode(id, bytes)) return mine.sha1.push_back(bytes);
  } else if (id.size() == 64) {
    Sha256 bytes;
    if (decode(id, bytes)) return mine.sha256.push_back(bytes);
  }
  mine.malformed.emplace_back(id);
}

void SeenCommits::reserve(size_t count, size_t id_length) {
  if (id_length == 64) {
    own(0, count);
  } else {
    own(count, 0);
  }
}

void SeenCommits::normalize() {
  if (!ids_) return;
  Ids& mine = own();
  sort_unique(mine.sha1);
  sort_unique(mine.sha256);
  sort_unique(mine.malformed);
}

void SeenCommits::insert(const std::vector<std::string>& ids) {
  reserve(ids.size(), ids.empty() ? 40 : ids.front().size());
  for (const std::string& id : ids) add(id);
  normalize();
}

bool SeenCommits::contains(std::string_view id) const {
  const Ids& mine = ids();
  if (!is_commit_id(id)) return std::binary_search(mine.malformed.begin(), mine.malformed.end(), id);
  if (id.size() == 40) return std::binary_search(mine.sha1.begin(), mine.sha1.end(), decode<20>(id));
  return std::binary_search(mine.sha256.begin(), mine.sha256.end(), decode<32>(id));
}

template <class Visit>
void visit_in_order(const std::vector<std::array<uint8_t, 20>, LargeBufferAllocator<std::array<uint8_t, 20>>>& sha1s,
                    const std::vector<std::array<uint8_t, 32>, LargeBufferAllocator<std::array<uint8_t, 32>>>& sha256s,
                    const std::vector<std::string>& malformed, Visit visit) {
  // Lower-case hex compares like the bytes it encodes; a 40-digit id that is a prefix of a
  // 64-digit one sorts first.
  char short_text[40];
  char long_text[64];
  auto sha1 = sha1s.begin();
  auto sha256 = sha256s.begin();
  while (sha1 != sha1s.end() || sha256 != sha256s.end()) {
    bool take_sha1 = sha256 == sha256s.end() ||
                     (sha1 != sha1s.end() && std::memcmp(sha1->data(), sha256->data(), 20) <= 0);
    if (take_sha1) {
      visit(encode(*sha1++, short_text));
    } else {
      visit(encode(*sha256++, long_text));
    }
  }
  for (const std::string& entry : malformed) visit(std::string_view(entry));
}

void SeenCommits::append_json_elements(std::string& out, const std::function<void(std::string&)>& spill) const {
  constexpr size_t kSpillEvery = 16384;
  const Ids& mine = ids();
  if (!spill) out.reserve(out.size() + mine.sha1.size() * 43 + mine.sha256.size() * 67);
  bool first = true;
  size_t count = 0;
  visit_in_order(mine.sha1, mine.sha256, {}, [&](std::string_view id) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(id);
    out.push_back('"');
    if (spill && ++count % kSpillEvery == 0) spill(out);
  });
  for (const std::string& entry : mine.malformed) {
    // Not commit ids: these never reach a saved file (validation refuses them), but stay
    // correct JSON all the same.
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, entry);
  }
}

void SeenCommits::for_each(const std::function<void(std::string_view)>& visit) const {
  visit_in_order(ids().sha1, ids().sha256, ids().malformed, visit);
}

std::vector<std::string> SeenCommits::to_strings() const {
  std::vector<std::string> ids;
  ids.reserve(size());
  for_each([&](std::string_view id) { ids.emplace_back(id); });
  return ids;
}

}  // namespace bb
