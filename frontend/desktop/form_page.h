// The panel's monitor form: folder, remote branches and ignored authors of one repository; or,
// given a folder that holds clones, those clones with the branch each would watch, to be added
// together (form_clone_list.cc).
#pragma once

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include "frontend/desktop/folder_batch.h"

namespace bb::desktop {

class PanelContext;

class FormPage : public QWidget {
  Q_OBJECT
 public:
  explicit FormPage(PanelContext& context, QWidget* parent = nullptr);

  // Builds the form for `monitor` (an empty object adds a new one) and, when editing, asks for
  // the branch list at once.
  void open(const QJsonObject& monitor);
  // Answers of the core; ignored unless their token matches the pending request.
  void branches_result(const QJsonObject& answer);
  void form_result(const QJsonObject& answer);
  // A render while the form shows replaces only the interval hint.
  void update_interval_hint();
  bool saving() const { return saving_; }
  // Closing without a save (cancel, or a notification opened): drops the pending tokens.
  void discard();

  // Opens the window-modal folder chooser; its answer arrives later.
  void choose_directory();
  // Uses `path` as the chosen folder (what the chooser does when it ends with a folder).
  void directory_chosen(const QString& path);

  bool is_open() const { return open_; }
  QString form_path() const { return form_path_; }
  QString branch_token() const { return branch_token_; }
  QJsonArray ignored_authors() const { return ignored_authors_; }
  QJsonArray available_authors() const { return available_authors_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build_page();
  void show_path();
  void load_branches();
  void show_branch_message(const QString& text);
  void branch_changed();
  bool validate(bool with_error);
  void draw_author_picker();
  // Whether `author` may join the ignored authors (a rule the core accepts, within the number a
  // repository may have); shows the reason in the error line when not.
  bool may_ignore(const QJsonObject& author);
  void draw_chosen_authors();
  void draw_author_choices();
  void update_author_controls();
  QList<QPushButton*> author_tokens() const;
  void thread_tab_order();
  void toggle_ignored_author(int index);
  void remove_ignored_author(const QString& key);
  void clear_authors();
  void add_ignored_author();
  bool author_selected(const QJsonObject& author) const;
  QString search_text() const;
  void save();
  void cancel();
  void close_form();
  void set_error(const QString& text);
  // The shared check interval of the view model, 1 when it is out of range.
  int check_interval_minutes() const;
  // A folder that holds clones instead of being one: they are listed to be added together.
  void look_for_clones(const QString& folder);
  void use_repository(const QString& folder);
  void leave_clone_list();
  void show_clones(const QList<FoundClone>& clones);
  // Shows `status` under the clone's row (red for an error).
  void show_clone_status(qsizetype index, const QString& status, bool error);
  void save_clones();
  void clones_saved(const QList<FolderBatch::Outcome>& outcomes);

  PanelContext& context_;
  bool open_ = false;
  bool saving_ = false;
  QString edit_id_;
  QString form_path_;
  QString branch_token_;
  QString save_token_;
  QJsonArray branches_;
  QList<QCheckBox*> branch_checks_;
  bool branches_loaded_ = false;
  QJsonArray ignored_authors_;
  QJsonArray available_authors_;
  // Asks for the branches again after a failed listing.
  QTimer* branch_retry_ = nullptr;
  // The clones of a chosen folder, while the form lists them instead of branches.
  bool clone_mode_ = false;
  int clone_search_ = 0;
  QList<FoundClone> clones_;
  QList<QCheckBox*> clone_checks_;
  QList<QLabel*> clone_statuses_;
  FolderBatch* batch_ = nullptr;

  int page_height_ = 0;
  // The page's controls exist and sit in the panel (Tab can be threaded through them).
  bool built_ = false;
  QWidget* content_ = nullptr;
  QScrollArea* form_scroll_ = nullptr;
  QLineEdit* path_field_ = nullptr;
  QPushButton* choose_button_ = nullptr;
  QLabel* branch_label_ = nullptr;
  QScrollArea* branch_scroll_ = nullptr;
  // The branch list's place; the list of clones also takes the room of the ignored authors.
  QRect branch_area_;
  // The ignored authors' controls and texts, hidden while clones are listed.
  QList<QWidget*> author_section_;
  QPushButton* clear_authors_button_ = nullptr;
  QScrollArea* author_tokens_scroll_ = nullptr;
  QLineEdit* author_search_ = nullptr;
  QPushButton* add_author_button_ = nullptr;
  QScrollArea* author_scroll_ = nullptr;
  QLabel* interval_hint_ = nullptr;
  QLabel* form_error_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QPushButton* save_button_ = nullptr;
};

// The identity of an author record: "email:" and the lower-cased trimmed e-mail, or "name:" and
// the name when there is no e-mail.
QString author_key(const QJsonObject& author);

}  // namespace bb::desktop
