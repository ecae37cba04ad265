#include "core/git/web_link.h"

#include <vector>

#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

namespace {

struct SplitUrl {
  std::string_view authority;
  std::string_view path;
  std::string_view allowed_port;
  bool https = false;
};

std::optional<SplitUrl> split_url(std::string_view url) {
  auto split_at = [](std::string_view rest, char separator, std::string_view port,
                     bool https) -> std::optional<SplitUrl> {
    size_t at = rest.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    // A URL's authority ends at the first "?" or "#" as well; one that holds either names
    // another host than the one a reader of the text would see.
    if (rest.substr(0, at).find_first_of("?#") != std::string_view::npos) return std::nullopt;
    return SplitUrl{rest.substr(0, at), rest.substr(at + 1), port, https};
  };
  if (url.starts_with("https://")) return split_at(url.substr(8), '/', "443", true);
  if (url.starts_with("ssh://")) return split_at(url.substr(6), '/', "22", false);
  if (url.find("://") != std::string_view::npos) return std::nullopt;
  return split_at(url, ':', "22", false);
}

std::optional<std::string> host_of(std::string_view authority, std::string_view allowed_port) {
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (host.substr(colon + 1) != allowed_port) return std::nullopt;
    host = host.substr(0, colon);
  }
  std::string lowered(host);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string_view trim_path(std::string_view path) {
  size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.ends_with(".git")) path.remove_suffix(4);
  return path;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view segment) {
  std::string bytes;
  for (size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      bytes.push_back(segment[i]);
      continue;
    }
    if (i + 2 >= segment.size()) return std::nullopt;
    int high = hex_value(segment[i + 1]);
    int low = hex_value(segment[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

bool is_acceptable_segment(std::string_view decoded) {
  if (decoded == "." || decoded == "..") return false;
  if (!is_valid_utf8(decoded) || has_control_character(decoded)) return false;
  return decoded.find_first_of("/\\") == std::string_view::npos;
}

std::string percent_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

// Decoded, checked and re-encoded path segments; none when any segment is unusable.
std::optional<std::vector<std::string>> path_segments(std::string_view path) {
  std::vector<std::string> segments;
  while (true) {
    size_t slash = path.find('/');
    std::optional<std::string> decoded = percent_decode(path.substr(0, slash));
    if (!decoded || !is_acceptable_segment(*decoded)) return std::nullopt;
    segments.push_back(percent_encode(*decoded));
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return segments;
}

std::string join(const std::vector<std::string>& segments) {
  std::string joined;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined.push_back('/');
    joined += segments[i];
  }
  return joined;
}

// The label when `host` is one DNS label, ".", and `domain`.
std::optional<std::string_view> label_under(std::string_view host, std::string_view domain) {
  if (host.size() <= domain.size() + 1 || !host.ends_with(domain)) return std::nullopt;
  std::string_view label = host.substr(0, host.size() - domain.size());
  if (label.back() != '.') return std::nullopt;
  label.remove_suffix(1);
  if (!is_dns_label(label)) return std::nullopt;
  return label;
}

std::string coding_base(std::string_view team, std::string_view project, std::string_view repository) {
  return "https://" + std::string(team) + "." + std::string(kCodingDomain) + "/p/" +
         std::string(project) + "/d/" + std::string(repository) + "/git/commit/";
}

}  // namespace

bool is_dns_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::string> derive_web_base(std::string_view remote_url) {
  std::optional<SplitUrl> url = split_url(remote_url);
  if (!url) return std::nullopt;
  std::optional<std::string> host = host_of(url->authority, url->allowed_port);
  if (!host) return std::nullopt;
  std::optional<std::vector<std::string>> found = path_segments(trim_path(url->path));
  if (!found) return std::nullopt;
  const std::vector<std::string>& segments = *found;
  const size_t count = segments.size();
  const std::string prefix = "https://" + *host + "/" + join(segments);

  if ((*host == kGitHubHost || *host == kGiteeHost) && count == 2) return prefix + "/commit/";
  if (*host == kGitLabHost && count >= 2) return prefix + "/-/commit/";
  if (*host == kBitbucketHost && count == 2) return prefix + "/commits/";
  if (*host == kCodingSharedHost && count == 3) {
    if (!is_dns_label(segments[0])) return std::nullopt;
    return coding_base(segments[0], segments[1], segments[2]);
  }
  if (*host == kAzureDevOpsWebHost &&
      ((count == 4 && segments[2] == "_git") || (count == 3 && segments[1] == "_git"))) {
    return "https://" + std::string(kAzureDevOpsWebHost) + "/" + join(segments) + "/commit/";
  }
  if ((*host == kAzureDevOpsSshHost || *host == kVisualStudioSshHost) && !url->https && count == 4 &&
      segments[0] == "v3") {
    return "https://" + std::string(kAzureDevOpsWebHost) + "/" + segments[1] + "/" + segments[2] +
           "/_git/" + segments[3] + "/commit/";
  }

  if (std::optional<std::string_view> team = label_under(*host, kCodingDomain)) {
    if (count == 5 && segments[0] == "p" && segments[2] == "d" && segments[4] == "git") {
      return coding_base(*team, segments[1], segments[3]);
    }
    return std::nullopt;
  }
  if (label_under(*host, kVisualStudioDomain)) {
    if ((count == 3 && segments[1] == "_git") || (count == 2 && segments[0] == "_git")) {
      return prefix + "/commit/";
    }
  }
  return std::nullopt;
}

std::optional<std::string> commit_web_url(const std::optional<std::string>& web_base,
                                          std::string_view commit_id) {
  if (!web_base || !is_commit_id(commit_id)) return std::nullopt;
  return *web_base + std::string(commit_id);
}

}  // namespace bb
