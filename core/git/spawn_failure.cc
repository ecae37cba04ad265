/*
 * Maps an errno value to a class name and formats the one-line report for a git that could not be
 * started. The two functions do not call each other, so name and number agree only if the caller
 * takes both from the same errno.
 */
#include "core/git/spawn_failure.h"

#include <cerrno>
#include <utility>

namespace bb {
namespace {

// Two codes may share a name, as EPERM and EACCES do. Lookup stops at the first match, so a code
// listed twice would keep its earlier name.
constexpr std::pair<int, std::string_view> kKinds[] = {
    {EPERM, "PermissionDenied"},
    {EACCES, "PermissionDenied"},
    {ENOENT, "NotFound"},
    {EINTR, "Interrupted"},
    {E2BIG, "ArgumentListTooLong"},
    {EDEADLK, "Deadlock"},
    {ENOMEM, "OutOfMemory"},
    {EBUSY, "ResourceBusy"},
    {EEXIST, "AlreadyExists"},
    {EXDEV, "CrossesDevices"},
    {ENOTDIR, "NotADirectory"},
    {EISDIR, "IsADirectory"},
    {EINVAL, "InvalidInput"},
    {ETXTBSY, "ExecutableFileBusy"},
    {EFBIG, "FileTooLarge"},
    {ENOSPC, "StorageFull"},
    {ESPIPE, "NotSeekable"},
    {EROFS, "ReadOnlyFilesystem"},
    {EMLINK, "TooManyLinks"},
    {EPIPE, "BrokenPipe"},
    {EAGAIN, "WouldBlock"},
    {EINPROGRESS, "InProgress"},
    {EADDRINUSE, "AddrInUse"},
    {EADDRNOTAVAIL, "AddrNotAvailable"},
    {ENETDOWN, "NetworkDown"},
    {ENETUNREACH, "NetworkUnreachable"},
    {ECONNABORTED, "ConnectionAborted"},
    {ECONNRESET, "ConnectionReset"},
    {ENOTCONN, "NotConnected"},
    {ETIMEDOUT, "TimedOut"},
    {ECONNREFUSED, "ConnectionRefused"},
    {ELOOP, "FilesystemLoop"},
    {ENAMETOOLONG, "InvalidFilename"},
    {EHOSTUNREACH, "HostUnreachable"},
    {ENOTEMPTY, "DirectoryNotEmpty"},
    {EDQUOT, "QuotaExceeded"},
    {ESTALE, "StaleNetworkFileHandle"},
    {ENOSYS, "Unsupported"},
    {EOPNOTSUPP, "Unsupported"},
};

}  // namespace

// The result views a string literal, so it stays valid for the whole run.
std::string_view spawn_error_kind(int error_number) {
  for (const auto& [code, kind] : kKinds) {
    if (code == error_number) return kind;
  }
  return "Uncategorized";
}

std::string spawn_failure_line(std::string_view kind, std::optional<int> error_number) {
  std::string line = "BBL git spawn failed: kind=";
  line += kind;
  line += " os_code=";
  // The test is for presence, not value: 2 gives "Some(2)", and a present 0 still gives "Some(0)".
  line += error_number ? "Some(" + std::to_string(*error_number) + ")" : std::string("None");
  line += '\n';
  return line;
}

}  // namespace bb
