// The form with a folder that holds clones instead of being one: the clones are listed with the
// branch each would watch, and the ticked ones are added together.
#include <QCoreApplication>
#include <QMultiHash>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/form_page.h"
#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/list_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/repository_groups.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

// A row: the tick with the name and branch, and a line under it for what became of the clone.
constexpr int kRowHeight = 44;
constexpr int kRowWidth = 334;

// "remote/branch" of every monitor, by repository.
QMultiHash<QString, QString> watched_branches(const QJsonObject& state) {
  QMultiHash<QString, QString> watched;
  for (const QJsonValue& value : state.value(QStringLiteral("monitors")).toArray()) {
    const QJsonObject monitor = value.toObject();
    watched.insert(repository_key(string_or_empty(monitor, QStringLiteral("path"))),
                   string_or_empty(monitor, QStringLiteral("branch")));
  }
  return watched;
}

}  // namespace

void FormPage::look_for_clones(const QString& folder) {
  leave_clone_list();
  branch_retry_->stop();
  form_path_ = folder;
  show_path();
  branch_token_.clear();
  branches_ = QJsonArray();
  show_branch_message(BBLL("正在查找仓库…"));
  set_error(QString());
  validate(false);
  // Searching and reading each clone's refs takes a moment: not on the main thread. A search
  // overtaken by another choice is of no use when it ends.
  const int search = clone_search_;
  QPointer<FormPage> self(this);
  QThreadPool::globalInstance()->start([self, folder, search] {
    QList<FoundClone> found = find_folder_clones(folder);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, folder, search, found] {
          if (!self || !self->open_ || self->saving_ || search != self->clone_search_) return;
          if (found.isEmpty()) {
            self->use_repository(folder);  // the listing says what is wrong with the folder
          } else {
            self->show_clones(found);
          }
        },
        Qt::QueuedConnection);
  });
}

void FormPage::leave_clone_list() {
  ++clone_search_;
  if (!clone_mode_) return;
  clone_mode_ = false;
  clones_.clear();
  clone_checks_.clear();
  clone_statuses_.clear();
  branch_label_->setText(BBLL("远端分支"));
  branch_scroll_->setGeometry(branch_area_);
  for (QWidget* widget : author_section_) widget->show();
}

void FormPage::show_clones(const QList<FoundClone>& clones) {
  clone_mode_ = true;
  clones_ = clones;
  branches_loaded_ = false;
  branch_checks_.clear();
  ignored_authors_ = QJsonArray();
  available_authors_ = QJsonArray();
  draw_author_picker();
  // Ignore rules belong to one repository: the list takes their room down to the interval hint,
  // but no more than the form shows at once, so that it scrolls itself and keeps its rows in
  // sight on a short screen.
  for (QWidget* widget : author_section_) widget->hide();
  branch_label_->setText(BBLL("文件夹中的仓库"));
  const int room = interval_hint_->y() - 10 - branch_area_.y();
  const int visible = form_scroll_->viewport()->height() - branch_area_.y() - 8;
  branch_scroll_->setGeometry(branch_area_.x(), branch_area_.y(), branch_area_.width(),
                              std::max(branch_area_.height(), std::min(room, visible)));

  const QMultiHash<QString, QString> watched = watched_branches(context_.state());
  auto* view = new QWidget;
  view->setFont(font());
  view->resize(350, std::max(kRowHeight * static_cast<int>(clones.size()) + 8, branch_scroll_->height() - 4));
  clone_checks_.clear();
  clone_statuses_.clear();
  for (qsizetype i = 0; i < clones.size(); ++i) {
    const FoundClone& clone = clones.at(i);
    const int y = kRowHeight * static_cast<int>(i);
    const bool has_branch = !clone.branch.isEmpty();
    const bool already = has_branch && watched.contains(repository_key(clone.path), clone.branch);
    const QString title = has_branch ? clone.name + QStringLiteral(" · ") + clone.branch : clone.name;
    auto* check = new QCheckBox(view);
    check->setFont(system_font(13));
    check->setGeometry(8, y + 4, kRowWidth, 22);
    check->setText(escape_mnemonic(QFontMetrics(check->font()).elidedText(title, Qt::ElideMiddle, kRowWidth - 28)));
    check->setToolTip(clone.path);
    check->setAccessibleName(title);
    check->setAccessibleDescription(clone.path);
    check->setObjectName(QStringLiteral("clone_%1").arg(i));
    check->setEnabled(has_branch && !already);
    check->setChecked(has_branch && !already);
    connect(check, &QCheckBox::toggled, this, [this] {
      set_error(QString());
      validate(false);
    });
    clone_checks_.append(check);
    SingleLineLabel* status = single_line_label(view, QString(), QRect(28, y + 25, kRowWidth - 24, 16), 11);
    status->setObjectName(QStringLiteral("clone_status_%1").arg(i));
    clone_statuses_.append(status);
    if (already) {
      clones_[i].branch.clear();  // nothing to add
      show_clone_status(i, BBLL("已在监控"), false);
    } else if (!has_branch) {
      show_clone_status(i, BBLL("没有可监控的分支"), false);
    }
  }
  view->setObjectName(QStringLiteral("clone_list"));
  if (QWidget* old = branch_scroll_->takeWidget()) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  branch_scroll_->setWidget(view);
  thread_tab_order();
  set_error(QString());
  validate(false);
}

void FormPage::show_clone_status(qsizetype index, const QString& status, bool error) {
  QLabel* label = clone_statuses_.at(index);
  label->setText(status);
  label->setToolTip(status);
  set_tone(label, error ? Tone::red : Tone::secondary);
  QCheckBox* check = clone_checks_.at(index);
  check->setAccessibleDescription(status.isEmpty() ? clones_.at(index).path
                                                   : status + QStringLiteral("\n") + clones_.at(index).path);
}

void FormPage::save_clones() {
  if (!open_ || saving_ || !validate(false)) return;
  QList<FoundClone> selected;
  for (qsizetype i = 0; i < clone_checks_.size(); ++i) {
    if (clone_checks_.at(i)->isEnabled() && clone_checks_.at(i)->isChecked()) {
      selected.append(clones_.at(i));
      show_clone_status(i, QString(), false);
    }
  }
  saving_ = true;
  save_button_->setEnabled(false);
  choose_button_->setEnabled(false);
  cancel_button_->setEnabled(false);
  for (QCheckBox* check : clone_checks_) check->setEnabled(false);
  batch_->start(selected, context_.state().value(QStringLiteral("monitors")).toArray());
}

void FormPage::clones_saved(const QList<FolderBatch::Outcome>& outcomes) {
  saving_ = false;
  QStringList failures;
  for (const FolderBatch::Outcome& outcome : outcomes) {
    for (qsizetype i = 0; i < clones_.size(); ++i) {
      if (clones_.at(i).path != outcome.path) continue;
      if (outcome.error.isEmpty()) {
        // Added: it stays in the list, done.
        clone_checks_.at(i)->setChecked(false);
        clones_[i].branch.clear();
        show_clone_status(i, BBLL("已添加"), false);
      } else {
        show_clone_status(i, BBLL(outcome.error), true);
        failures << BBLL(outcome.error);
      }
    }
  }
  if (failures.isEmpty()) {
    close_form();
    return;
  }
  // The ones that failed stay ticked, to be tried again; the keyboard goes to the first of them
  // (while saving, the disabled rows lost it).
  for (qsizetype i = 0; i < clone_checks_.size(); ++i) clone_checks_.at(i)->setEnabled(!clones_.at(i).branch.isEmpty());
  choose_button_->setEnabled(true);
  cancel_button_->setEnabled(true);
  for (qsizetype i = 0; i < clone_checks_.size(); ++i) {
    if (clone_checks_.at(i)->isEnabled()) {
      clone_checks_.at(i)->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  set_error(fill(BBLL("%lu 个仓库未能添加：%@"), {QString::number(failures.size()), failures.first()}));
  validate(false);
}

}  // namespace bb::desktop
