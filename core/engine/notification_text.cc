/*
 * Builds the text of the new-commits notification: a title chosen by whether there is one commit
 * or more, then the newest commit's author, date and shortened message.
 */
#include "core/engine/notification_text.h"

#include "core/state/catalog.h"
#include "core/state/message_keys.h"

namespace bb {

std::string first_scalar_values(std::string_view text, size_t limit) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // Every byte that is not a continuation byte starts a new scalar value.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      // Cuts before the first byte of value limit + 1, so no character's bytes are split: the
      // bytes C3 A9 21 with limit 1 give C3 A9.
      if (count == limit) return std::string(text.substr(0, at));
      ++count;
    }
  }
  return std::string(text);
}

NotificationText new_commits_notification(std::string_view language, const Monitor& monitor,
                                          const std::vector<CommitRecord>& kept) {
  const size_t count = kept.size();
  MessagePairs pairs{{"repository", monitor.name},
                     {"branch", monitor.remote + "/" + monitor.branch},
                     {"count", std::to_string(count)}};
  NotificationText text;
  text.title = format_message(language, count == 1 ? kNewCommitTitle : kNewCommitsTitle, pairs);

  const CommitRecord& newest = kept.front();
  text.body = newest.author_name + " \u00B7 " + newest.date + "\n" +
              first_scalar_values(newest.message, kNotificationMessageLimit);
  if (count > 1) {
    text.body += "\n";
    // The newest commit is already shown, so three commits announce two more.
    text.body += format_message(language, kMoreCommitsBody, {{"count", std::to_string(count - 1)}});
  }
  return text;
}

}  // namespace bb
