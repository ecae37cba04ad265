/*
 * Shows whether access to the SSH folder is granted and lets the user choose or revoke it. Both
 * actions report through show_selection_message_ instead of changing the card directly.
 * update_values then asks the service for the current state, stacks the wrapped texts and buttons,
 * and returns the resulting height so that the page can place what follows.
 */
#include "frontend/desktop/settings_ssh_card.h"

#include <QFontMetrics>
#include <QPushButton>
#include <array>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/settings_controls.h"
#include "frontend/services/desktop_services.h"

namespace bb::desktop {

namespace {

constexpr std::size_t ssh_buffer_size = 4096;

// Code 1 means granted and 0 means not yet granted; any other code reads as a grant that no longer
// works.
QString ssh_state_text(std::int32_t code) {
  if (code == 1) return BBLL("SSH 配置已授权");
  if (code == 0) return BBLL("尚未授权 SSH 配置");
  return BBLL("SSH 配置授权失效，请重新选择。");
}

}  // namespace

SshSettingsCard::SshSettingsCard(std::function<void(std::optional<QString>)> show_selection_message,
                                 QWidget* parent)
    : CardView(parent), show_selection_message_(std::move(show_selection_message)) {
  setObjectName(QStringLiteral("ssh_settings_card"));
  explanation_ = make_label(this,
                            BBLL("选择已有的 SSH 配置文件夹（通常为 .ssh）以访问私有 SSH "
                                 "仓库。使用现有配置和 known_hosts，"
                                 "不复制私钥；目录外的配置、密钥或代理程序可能仍不可用。"),
                            QRect(14, 12, 360, 18), 11, Tone::secondary);
  state_ = make_label(this, QString(), QRect(14, 34, 360, 18), 11, Tone::secondary);
  state_->setObjectName(QStringLiteral("ssh_state"));
  path_ = make_label(this, QString(), QRect(14, 60, 360, 18), 10, Tone::secondary);
  path_->setObjectName(QStringLiteral("ssh_path"));
  // The path stays on one line, since update_values shortens it to the label's width.
  path_->setWordWrap(false);

  choose_button_ = make_tinted_button(BBLL("选择…"), Tone::blue, 13, this);
  choose_button_->setObjectName(QStringLiteral("choose_ssh_directory"));
  connect(choose_button_, &QPushButton::clicked, this, &SshSettingsCard::choose_directory);
  revoke_button_ =
      make_tinted_button(BBLL("撤销授权"), Tone::label, 13, this);
  revoke_button_->setObjectName(QStringLiteral("revoke_ssh_directory"));
  connect(revoke_button_, &QPushButton::clicked, this,
          [this] { show_selection_message_(bb::services::revoke_ssh_directory()); });
}

void SshSettingsCard::choose_directory() {
  // The page may be rebuilt while the dialog is open, so the answer goes to the page, not to
  // this card.
  bb::services::choose_ssh_directory(
      window(), [show = show_selection_message_](const QString& message) {
        // An empty answer becomes nullopt, so the card goes back to the regular state text. An
        // optional holding an empty string would count as a message and leave the state line
        // blank.
        show(message.isEmpty() ? std::nullopt : std::optional<QString>(message));
      });
}

int SshSettingsCard::update_values(const std::optional<QString>& selection_message) {
  std::array<char, ssh_buffer_size> buffer{};
  const std::int32_t code = bb::services::ssh_directory(buffer.data(), buffer.size());
  // The buffer is read as a path only for code 1; otherwise the path line and its tooltip are
  // empty.
  const QString folder = code == 1 ? QString::fromUtf8(buffer.data()) : QString();

  // a and b are the measured heights of the explanation and the state, and all that follows is
  // offset by them. With a = 48 and b = 18, the state is at 70, the path at 92, the buttons at
  // 112, and the card is 152 high.
  const int a = text_height(explanation_->text(), 360, 11);
  explanation_->setGeometry(14, 12, 360, a);
  const QString state = selection_message ? BBLL(*selection_message) : ssh_state_text(code);
  const int b = text_height(state, 360, 11);
  state_->setText(state);
  state_->setGeometry(14, a + 22, 360, b);
  set_tone(state_, selection_message || code > 1 ? Tone::red : Tone::secondary);

  // Shortening in the middle keeps both the start and the folder's own name visible; the tooltip
  // has the full path.
  path_->setText(QFontMetrics(path_->font()).elidedText(folder, Qt::ElideMiddle, 360));
  path_->setToolTip(folder);
  path_->setGeometry(14, a + b + 26, 360, 18);
  choose_button_->setGeometry(10, a + b + 46, 180, 28);
  revoke_button_->setGeometry(198, a + b + 46, 180, 28);
  // Stays enabled for a grant that no longer works, so that it can be revoked as well.
  revoke_button_->setEnabled(code != 0);
  resize(388, a + b + 86);
  return height();
}

}  // namespace bb::desktop
