// The set of commit ids a monitor has observed. Ids are kept in binary (20 bytes for SHA-1,
// 32 for SHA-256) because a long-watched branch remembers hundreds of thousands of them; they are
// handed out as lower-case hexadecimal text in ascending byte order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bb {

class SeenCommits {
 public:
  SeenCommits() = default;
  SeenCommits(std::initializer_list<std::string_view> ids);

  // Adds ids in any order; call normalize() once after a batch of add() calls, before the set
  // is read. Text that is not a commit id is kept aside so that validation can reject it.
  void add(std::string_view id);
  // Sorts and removes duplicates after add().
  void normalize();
  // Union with `ids`, each a commit id; leaves the set normalized.
  void insert(const std::vector<std::string>& ids);

  bool contains(std::string_view id) const;
  size_t size() const { return sha1_.size() + sha256_.size() + malformed_.size(); }
  bool empty() const { return size() == 0; }
  // True when every entry is a commit id.
  bool all_commit_ids() const { return malformed_.empty(); }

  // Calls `visit` with each id as text, ascending by bytes; malformed entries come last.
  void for_each(const std::function<void(std::string_view)>& visit) const;
  std::vector<std::string> to_strings() const;

  bool operator==(const SeenCommits&) const = default;

 private:
  using Sha1 = std::array<uint8_t, 20>;
  using Sha256 = std::array<uint8_t, 32>;
  std::vector<Sha1> sha1_;
  std::vector<Sha256> sha256_;
  std::vector<std::string> malformed_;
};

}  // namespace bb
