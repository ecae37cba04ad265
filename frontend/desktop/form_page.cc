/*
 * Runs the page where a user picks a repository folder, ticks remote branches to watch, chooses
 * authors to ignore and saves the result through the core. open() resets the state and builds the
 * widgets; load_branches sends a request that branches_result answers, and save sends one that
 * form_result answers. A fresh token ties each answer to its request, so late answers fall away.
 * saving_ locks the controls during a save, and validate decides whether the save button works.
 * Clone mode, for a folder holding several repositories, reuses the branch area and hands its
 * saves to a FolderBatch.
 */
#include "frontend/desktop/form_page.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/text_helpers.h"
#include "frontend/desktop/list_helpers.h"
#include "frontend/desktop/panel_context.h"
#include "frontend/desktop/repository_groups.h"
#include "frontend/services/desktop_services.h"
#include "frontend/services/sandbox_access.h"

namespace bb::desktop {
namespace {

// The designed page is 697 high: the header, the fields from y 49 to 614, and the footer with the
// error line and the buttons.
constexpr int kHeaderHeight = 49;
// The fields take 565 and the footer 83, so 49 + 565 + 83 gives the full 697.
constexpr int kFieldsHeight = 614 - kHeaderHeight;
constexpr int kFooterHeight = 697 - 614;
// The repository row and the branch list stay in sight on the shortest screens.
constexpr int kMinimumFieldsHeight = 240;
constexpr int kMaximumChoices = 200;
// What the core accepts per repository: at most this many ignored authors, each name and e-mail
// at most this many bytes of UTF-8.
constexpr qsizetype kMaximumIgnoredAuthors = 100;
constexpr qsizetype kAuthorFieldBytes = 320;

QString new_token() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Only the variable's presence counts; an empty value turns the output on too.
bool diagnostics_enabled() { return std::getenv("BBL_DIAGNOSTICS") != nullptr; }

// FNV-1a over the UTF-8 path: stable across runs, unlike qHash.
unsigned long path_hash(const QString& path) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char byte : path.toUtf8()) {
    // The cast keeps a byte of 0x80 or more from being sign-extended, which would flip the upper
    // bits of the hash as well.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  return static_cast<unsigned long>(hash);
}

QLabel* secondary_label(QWidget* page, const QString& text, const QRect& frame, int pixels) {
  return make_label(page, text, frame, pixels, Tone::secondary);
}

// `text` shortened in the middle to fit `width` at the widget's font.
QString elide_middle(const QWidget& widget, const QString& text, int width) {
  return QFontMetrics(widget.font()).elidedText(text, Qt::ElideMiddle, width);
}

bool has_control_character(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    // Covers the control codes below the space, the delete character at 0x7F and the second
    // control block up to 0x9F.
    return c.unicode() <= 0x1F || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
  });
}

// Whether the core can save `author` as an ignore rule, checked here so that a choice the save
// would refuse is refused where it is made.
bool is_valid_ignore_rule(const QJsonObject& author) {
  const QString name = string_or_empty(author, QStringLiteral("name")).trimmed();
  const QString email = string_or_empty(author, QStringLiteral("email")).trimmed().toLower();
  // Sizes are counted in bytes after trimming: a name of 106 Chinese characters at three bytes
  // each takes 318 and fits, while 107 take 321 and are refused.
  return name.toUtf8().size() <= kAuthorFieldBytes && email.toUtf8().size() <= kAuthorFieldBytes &&
         !has_control_character(name) && !has_control_character(email);
}

// Puts `content` into `area`. The old content goes later, not at once: it may hold the button
// whose click is being handled.
void replace_scroll_content(QScrollArea* area, QWidget* content) {
  // takeWidget gives the old content to the caller. Without it, setWidget below would delete that
  // content at once.
  if (QWidget* old = area->takeWidget()) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  area->setWidget(content);
}

QString display_name(const QJsonObject& author) {
  const QString name = string_or_empty(author, QStringLiteral("name"));
  return name.isEmpty() ? string_or_empty(author, QStringLiteral("email")) : name;
}

// The branch checklist's content: as tall as its rows, and at least as tall as the area, so the
// area's scroll bar shows only when there are rows out of view.
int checklist_height(const QScrollArea* area, int rows_height) {
  // A message passes 0 and gets the viewport's height. Four branches need 30 * 4 + 12 = 132, more
  // than the 115 of the branch area, so they scroll.
  return std::max(rows_height, area->maximumViewportSize().height());
}

}  // namespace

// Gives the identity by which authors are compared. With an e-mail, its trimmed lower-case form
// decides and the name plays no part, so two spellings of a name under one e-mail are one author.
// Without one, the name counts exactly as written, case included. The prefixes keep a bare name
// from matching an e-mail with the same text.
QString author_key(const QJsonObject& author) {
  const QString email = string_or_empty(author, QStringLiteral("email")).trimmed();
  if (!email.isEmpty()) return QStringLiteral("email:") + email.toLower();
  return QStringLiteral("name:") + string_or_empty(author, QStringLiteral("name"));
}

// Sets up only the retry timer and the batch, which last as long as the page. The widgets come
// with build_page, each time the form is opened.
FormPage::FormPage(PanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context), branch_retry_(new QTimer(this)) {
  // A failed listing says it will be retried: it is, once per check interval, while it fails
  // and the form stays open on that folder.
  branch_retry_->setObjectName(QStringLiteral("branch_retry"));
  branch_retry_->setSingleShot(true);
  connect(branch_retry_, &QTimer::timeout, this, [this] {
    // The state is checked when the timer fires, because the form may have been closed, begun
    // saving or switched to clones since it was started.
    if (open_ && !saving_ && !clone_mode_ && !branches_loaded_ && !form_path_.isEmpty()) load_branches();
  });
  batch_ = new FolderBatch([this](const QJsonObject& message) { context_.send_to_core(message); }, this);
  connect(batch_, &FolderBatch::progress, this, [this](int done, int total) {
    // `done` counts from zero: with three clones the first signal carries 0 and 3, and the line
    // shows 1/3.
    set_error(fill(BBLL("正在添加 %lu/%lu…"), {QString::number(done + 1), QString::number(total)}));
  });
  connect(batch_, &FolderBatch::finished, this, &FormPage::clones_saved);
}

// Reads the interval from the view's settings. A missing value, one that is not a whole number or
// one outside 1 to 60 counts as 1, so the retry timer gets a positive delay.
int FormPage::check_interval_minutes() const {
  const QJsonValue interval =
      context_.state().value(QStringLiteral("settings")).toObject().value(QStringLiteral("check_interval"));
  const int minutes = interval.isDouble() ? interval.toInt() : 0;
  return minutes < 1 || minutes > 60 ? 1 : minutes;
}

// Starts the form afresh. A monitor object without an id means adding, one with an id means
// editing, and a path in it starts a listing at once. State left from the last use is cleared
// first, because build_page and the drawing methods read it.
void FormPage::open(const QJsonObject& monitor) {
  open_ = true;
  saving_ = false;
  edit_id_ = string_or_empty(monitor, QStringLiteral("id"));
  form_path_ = string_or_empty(monitor, QStringLiteral("path"));
  ignored_authors_ = monitor.value(QStringLiteral("ignored_authors")).toArray();
  available_authors_ = monitor.value(QStringLiteral("authors")).toArray();
  branches_ = QJsonArray();
  // The check boxes belong to the old content, which build_page deletes, so the pointers to them
  // are dropped beforehand.
  branch_checks_.clear();
  branches_loaded_ = false;
  branch_token_.clear();
  save_token_.clear();
  branch_retry_->stop();
  clone_mode_ = false;
  // A clone search still running from an earlier use compares this number when it ends, and gives
  // up if it has changed.
  ++clone_search_;
  clones_.clear();
  clone_checks_.clear();
  clone_statuses_.clear();
  build_page();
  resize(420, page_height_);
  context_.page_height_changed(page_height_);
  draw_author_picker();
  // The keyboard starts in the form, on its first control, not on the button that opened it.
  choose_button_->setFocus(Qt::OtherFocusReason);
  if (!form_path_.isEmpty()) load_branches();
}

// Deletes the old content with all its child widgets and builds the page again, renewing the
// member pointers to them. It depends on edit_id_ for the title and the save button's text, on
// form_path_ for the path field and on the room the panel offers for the height.
void FormPage::build_page() {
  // Keeps thread_tab_order from running during the build: show_branch_message calls it below,
  // before the author widgets have been made anew.
  built_ = false;
  delete content_;
  content_ = new QWidget(this);
  // Header, fields and footer as designed for a 697-high page; on a screen too short for it the
  // fields scroll between the header and the footer, which keeps the error line and the buttons
  // in reach.
  const int fields_height = height_that_fits(kFieldsHeight, kHeaderHeight + kFooterHeight,
                                             kMinimumFieldsHeight, context_.page_room());
  page_height_ = kHeaderHeight + fields_height + kFooterHeight;
  content_->setGeometry(0, 0, 420, page_height_);

  add_header(content_, edit_id_.isEmpty() ? BBLL("添加监控") : BBLL("编辑监控"));
  form_scroll_ = make_page_scroll_area(content_, QRect(0, kHeaderHeight, 420, fields_height),
                                       QStringLiteral("form_scroll"));
  auto* page = new QWidget;
  // The inner page keeps its full height whatever the visible part is; the difference is what
  // scrolls.
  page->resize(420, kFieldsHeight);
  // Positions below are the page's, as if nothing scrolled: the fields start under the header.
  const auto at = [](int x, int page_y, int width, int height) {
    // A label designed for y 62 lands at 62 - 49 = 13 inside the scrolled page.
    return QRect(x, page_y - kHeaderHeight, width, height);
  };

  secondary_label(page, BBLL("仓库目录"), at(23, 62, 374, 20), 13);

  path_field_ = new QLineEdit(page);
  path_field_->setObjectName(QStringLiteral("repository_path"));
  path_field_->setGeometry(at(23, 86, 260, 28));
  path_field_->setReadOnly(true);
  path_field_->setPlaceholderText(BBLL("尚未选择"));
  path_field_->setAccessibleName(BBLL("仓库目录"));
  path_field_->setFont(system_font(13));
  show_path();

  choose_button_ = make_button(page, BBLL("选择…"), at(289, 85, 111, 30), nullptr);
  choose_button_->setObjectName(QStringLiteral("choose_folder"));
  connect(choose_button_, &QPushButton::clicked, this, &FormPage::choose_directory);

  branch_label_ = secondary_label(page, BBLL("远端分支"), at(23, 134, 374, 20), 13);
  branch_area_ = at(23, 158, 374, 115);
  branch_scroll_ = make_scroll_area(page, branch_area_, true);
  branch_scroll_->setObjectName(QStringLiteral("branch_checklist"));
  branch_scroll_->setAccessibleName(BBLL("远端分支"));
  // Needs branch_scroll_, made just above, as the message becomes its content.
  show_branch_message(BBLL("请先选择仓库目录"));

  QLabel* authors_label = make_label(page, BBLL("忽略提交人"), at(23, 285, 290, 22), 13);
  clear_authors_button_ = make_flat_button(page, BBLL("清空"), at(333, 281, 64, 26));
  clear_authors_button_->setObjectName(QStringLiteral("clear_authors"));
  set_tone(clear_authors_button_, Tone::blue);
  connect(clear_authors_button_, &QPushButton::clicked, this, &FormPage::clear_authors);
  QLabel* authors_scope = secondary_label(page, BBLL("仅当前仓库生效，可选 0 个或多个人"), at(23, 311, 374, 22), 11);

  author_tokens_scroll_ = make_scroll_area(page, at(23, 339, 374, 36), false);
  author_tokens_scroll_->setObjectName(QStringLiteral("ignored_authors"));

  author_search_ = new QLineEdit(page);
  author_search_->setObjectName(QStringLiteral("author_search"));
  // The search gives the add button 12 px more than 80, which "Hinzufügen" needs.
  author_search_->setGeometry(at(23, 383, 276, 26));
  author_search_->setPlaceholderText(BBLL("搜索提交人或邮箱"));
  author_search_->setAccessibleName(BBLL("搜索提交人或邮箱"));
  author_search_->setClearButtonEnabled(true);
  author_search_->setFont(system_font(13));
  connect(author_search_, &QLineEdit::textChanged, this, [this] { draw_author_choices(); });

  add_author_button_ = make_button(page, BBLL("添加"), at(305, 381, 92, 28), nullptr);
  add_author_button_->setObjectName(QStringLiteral("add_author"));
  connect(add_author_button_, &QPushButton::clicked, this, &FormPage::add_ignored_author);

  author_scroll_ = make_scroll_area(page, at(23, 419, 374, 116), true);
  author_scroll_->setObjectName(QStringLiteral("ignored_author_choices"));
  author_scroll_->setAccessibleName(BBLL("忽略提交人"));

  QLabel* authors_effect = secondary_label(
      page, BBLL("被忽略的提交不显示、不计未读，也不通知或响铃。留空则不过滤。"), at(23, 545, 374, 36), 11);
  // Clone mode hides these widgets together and shows them again when it ends, so a widget added
  // to the author part belongs in this list.
  author_section_ = {authors_label,      clear_authors_button_, authors_scope,  author_tokens_scroll_,
                     author_search_,     add_author_button_,    author_scroll_, authors_effect};
  interval_hint_ = secondary_label(page, QString(), at(23, 586, 374, 28), 10);
  interval_hint_->setObjectName(QStringLiteral("interval_hint"));
  interval_hint_->setToolTip(BBLL("可在设置中调整检查间隔"));
  update_interval_hint();

  form_scroll_->setWidget(page);
  // This has to follow setWidget, which turns the automatic background on.
  page->setAutoFillBackground(false);

  auto* footer = new QWidget(content_);
  footer->setGeometry(0, kHeaderHeight + fields_height, 420, kFooterHeight);
  // A line marks where the fields scroll away under the footer.
  if (fields_height < kFieldsHeight) add_separator(footer, 0, 420);
  // 36 high rather than 30: two lines of a CJK font at 11 px need 32.
  form_error_ = make_label(footer, QString(), QRect(23, 4, 374, 36), 11, Tone::red);
  form_error_->setObjectName(QStringLiteral("form_error"));

  cancel_button_ = make_button(footer, BBLL("取消"), QRect(208, 43, 92, 30), nullptr);
  cancel_button_->setObjectName(QStringLiteral("cancel_form"));
  connect(cancel_button_, &QPushButton::clicked, this, &FormPage::cancel);
  save_button_ = make_button(footer, edit_id_.isEmpty() ? BBLL("开启") : BBLL("保存"),
                             QRect(306, 43, 94, 30), nullptr);
  save_button_->setObjectName(QStringLiteral("save_form"));
  // Off until validate finds a folder with a loaded listing and at least one ticked branch.
  save_button_->setEnabled(false);
  connect(save_button_, &QPushButton::clicked, this, &FormPage::save);

  content_->show();
  built_ = true;
}

void FormPage::update_interval_hint() {
  if (interval_hint_ == nullptr) return;
  interval_hint_->setText(
      fill(BBLL("所有仓库共用，每 %ld 分钟检查一次"), {QString::number(check_interval_minutes())}));
}

// Opens the folder chooser without blocking. The choice arrives later through fileSelected, and
// the dialog deletes itself when it closes.
void FormPage::choose_directory() {
  auto* dialog = new QFileDialog(window());
  dialog->setObjectName(QStringLiteral("folder_chooser"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setLabelText(QFileDialog::Accept, BBLL("选择仓库"));
  dialog->setWindowTitle(BBLL("选择已有 Git 仓库目录"));
  if (!form_path_.isEmpty()) dialog->setDirectory(form_path_);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
    // The form may have been closed while the dialog was up, so it is checked again here.
    if (open_ && !path.isEmpty()) directory_chosen(path);
  });
  dialog->open();
}

// Decides what a chosen folder is: one refused by the sandbox, a folder to search for clones, or a
// repository to list. Ignored during a save, whose request already holds the earlier path.
void FormPage::directory_chosen(const QString& path) {
  if (!open_ || saving_) return;
  QString chosen = path;
  if (services::sandboxed_build()) {
    // A sandboxed build may read only folders the user granted; the grant gives the canonical path.
    std::optional<QString> granted = services::grant_repository_folder(path);
    if (!granted) {
      branch_retry_->stop();
      // With the token gone, the answer to a listing still under way cannot fill the checklist
      // again behind this error.
      branch_token_.clear();
      branches_ = QJsonArray();
      save_button_->setEnabled(false);
      show_branch_message(BBLL("请选择 Git 仓库目录"));
      set_error(BBLL("无法授权仓库，请重新选择包含 .git 目录的仓库根目录；暂不支持独立工作树。"));
      return;
    }
    chosen = *granted;
  }
  // A folder of clones adds monitors, so it is taken only when adding, not when editing one; the
  // sandbox grants one repository at a time, so only other builds take it.
  if (edit_id_.isEmpty() && !services::sandboxed_build() && QFileInfo(chosen).isDir() &&
      !inside_repository(chosen)) {
    // If the search finds no clone, it calls use_repository with this same folder, so the user
    // still gets an answer about it.
    look_for_clones(chosen);
    return;
  }
  use_repository(chosen);
}

// Makes `chosen` the form's repository and starts its listing. Ignored authors picked for the
// previous folder are dropped; if the repository is already watched, the stored ones take their
// place, so that saving does not wipe them.
void FormPage::use_repository(const QString& chosen) {
  // Comes first, so that the branch area and the author widgets are back before they are filled,
  // and a running search no longer counts.
  leave_clone_list();
  form_path_ = chosen;
  ignored_authors_ = QJsonArray();
  available_authors_ = QJsonArray();
  // A subfolder of a watched repository stands for that repository: its monitors and its ignored
  // authors are stored under the repository's root.
  const QString key = repository_root(form_path_);
  for (const QJsonValue& value : context_.state().value(QStringLiteral("monitors")).toArray()) {
    const QJsonObject monitor = value.toObject();
    if (repository_key(string_or_empty(monitor, QStringLiteral("path"))) == key) {
      ignored_authors_ = monitor.value(QStringLiteral("ignored_authors")).toArray();
      available_authors_ = monitor.value(QStringLiteral("authors")).toArray();
      break;
    }
  }
  draw_author_picker();
  show_path();
  load_branches();
}

void FormPage::show_path() {
  // The field is read-only, so it can show the path shortened in the middle, which keeps both the
  // start and the folder's own name in sight; the whole path is in the tooltip.
  const int room = path_field_->width() - 12;
  path_field_->setText(QFontMetrics(path_field_->font()).elidedText(form_path_, Qt::ElideMiddle, room));
  path_field_->setToolTip(form_path_);
  path_field_->setAccessibleDescription(form_path_);
  // Setting the text leaves the cursor at its end; moving it to the start keeps the beginning of
  // the path in view.
  path_field_->setCursorPosition(0);
}

// Asks the core for the branches of form_path_ and returns; branches_result takes the answer. The
// list is emptied and the save button turned off meanwhile, so nothing can be saved from the
// previous listing.
void FormPage::load_branches() {
  branch_retry_->stop();
  branch_token_ = new_token();
  branches_ = QJsonArray();
  show_branch_message(BBLL("正在读取远端分支…"));
  set_error(QString());
  validate(false);

  // A result of 0 is taken as no access. No request goes out then and the retry timer stays
  // stopped: the user has to choose again.
  if (services::repository_access(form_path_.toUtf8().constData()) == 0) {
    show_branch_message(BBLL("请选择 Git 仓库目录"));
    set_error(BBLL("无法读取仓库目录，请重新选择"));
    choose_button_->setText(BBLL("重选…"));
    return;
  }
  if (diagnostics_enabled()) {
    std::fprintf(stderr, "BBL branches request token=%s path_hash=%lu\n",
                 branch_token_.toUtf8().constData(), path_hash(form_path_));
    std::fflush(stderr);
  }
  context_.send_to_core(
      {{"type", "list_branches"}, {"path", form_path_}, {"token", branch_token_}});
}

// Replaces the checklist with one line of text. The listing counts as not loaded afterwards, which
// keeps validate from passing, and the pointers to the old check boxes are dropped before their
// widgets go.
void FormPage::show_branch_message(const QString& text) {
  branches_loaded_ = false;
  branch_checks_.clear();
  auto* view = new QWidget;
  view->setFont(font());
  view->resize(350, checklist_height(branch_scroll_, 0));
  make_label(view, text, QRect(10, 10, 330, 40), 12, Tone::secondary)
      ->setObjectName(QStringLiteral("branch_message"));
  replace_scroll_content(branch_scroll_, view);
  thread_tab_order();
}

// Takes a listing from the core. The batch is asked first, since its answers come the same way. An
// answer is used only if the form is open and both token and path match the last request. The
// checklist then joins listed and watched branches, and the author choices are merged from three
// sources.
void FormPage::branches_result(const QJsonObject& answer) {
  if (batch_->take_branches_result(answer)) return;
  const QString token = string_or_empty(answer, QStringLiteral("token"));
  const QString path = string_or_empty(answer, QStringLiteral("path"));
  const QJsonValue answer_branches = answer.value(QStringLiteral("branches"));
  if (diagnostics_enabled()) {
    std::fprintf(stderr,
                 "BBL branches result open=%d token_match=%d path_match=%d count=%lu error=%d\n",
                 open_ ? 1 : 0, token == branch_token_ ? 1 : 0, path == form_path_ ? 1 : 0,
                 static_cast<unsigned long>(answer_branches.toArray().size()),
                 string_or_empty(answer, QStringLiteral("error")).isEmpty() ? 0 : 1);
    std::fflush(stderr);
  }
  // The path is compared before it may be replaced by the repository's own path further down.
  if (!open_ || branch_token_.isEmpty() || token != branch_token_ || path != form_path_) return;

  branches_ = answer_branches.isArray() ? answer_branches.toArray() : QJsonArray();
  const QString error = BBLL(string_or_empty(answer, QStringLiteral("error")));
  // A listing without an error but also without branches is handled as a failure, with a message
  // of its own.
  if (!error.isEmpty() || branches_.isEmpty()) {
    show_branch_message(BBLL("暂无可选分支"));
    set_error(error.isEmpty() ? BBLL("未找到远端分支，请检查仓库远端。") : error);
    choose_button_->setText(BBLL("重选…"));
    validate(false);
    // The timer takes milliseconds: 5 minutes give 300,000, and the upper limit of 60 gives
    // 3,600,000, well inside an int.
    branch_retry_->start(check_interval_minutes() * 60 * 1000);
    return;
  }

  const QString repository_path = string_or_empty(answer, QStringLiteral("repository_path"));
  if (!repository_path.isEmpty()) {
    form_path_ = repository_path;
    show_path();
  }

  // Branches already watched stay listed and checked, even when the remote no longer has them.
  QJsonArray existing;
  // Worked out after form_path_ took the answer's path, so a chosen subfolder is compared as its
  // repository.
  const QString key = repository_key(form_path_);
  for (const QJsonValue& value : context_.state().value(QStringLiteral("monitors")).toArray()) {
    const QJsonObject monitor = value.toObject();
    if (repository_key(string_or_empty(monitor, QStringLiteral("path"))) != key) continue;
    const QJsonObject pair{{"remote", string_or_empty(monitor, QStringLiteral("remote"))},
                           {"branch", string_or_empty(monitor, QStringLiteral("branch_name"))}};
    existing.append(pair);
    // If the remote lists main and dev while main and old are watched, the rows are main, dev and
    // old, with main and old ticked.
    if (!branches_.contains(pair)) branches_.append(pair);
  }

  QJsonArray authors;
  QStringList keys;
  const auto add_authors = [&](const QJsonArray& list) {
    for (const QJsonValue& value : list) {
      const QJsonObject author = value.toObject();
      const QString author_identity = author_key(author);
      // The first entry for an identity wins, so the order of the three calls below decides which
      // spelling is shown.
      if (keys.contains(author_identity)) continue;
      keys.append(author_identity);
      authors.append(author);
    }
  };
  // The listing's authors come newest first, each in its newest spelling, so they lead: the
  // 200 choices shown are the most recent authors. Authors only the view knows (from other
  // branches) and those typed in follow.
  add_authors(answer.value(QStringLiteral("authors")).toArray());
  add_authors(available_authors_);
  add_authors(ignored_authors_);
  available_authors_ = authors;
  draw_author_picker();

  auto* view = new QWidget;
  view->setFont(font());
  view->resize(350, checklist_height(branch_scroll_, 30 * static_cast<int>(branches_.size()) + 12));
  branch_checks_.clear();
  for (qsizetype i = 0; i < branches_.size(); ++i) {
    const QJsonObject branch = branches_.at(i).toObject();
    const QString title = fill(QStringLiteral("%@ / %@"),
                                      {string_or_empty(branch, QStringLiteral("remote")),
                                       string_or_empty(branch, QStringLiteral("branch"))});
    auto* check = new QCheckBox(view);
    check->setFont(system_font(13));
    check->setGeometry(8, 6 + 30 * static_cast<int>(i), 334, 28);
    check->setText(escape_mnemonic(elide_middle(*check, title, 334 - 28)));
    check->setToolTip(title);
    check->setAccessibleName(title);
    check->setObjectName(QStringLiteral("branch_%1").arg(i));
    // Ticked before the signal is connected, so filling the list does not count as a change by the
    // user.
    check->setChecked(existing.contains(branch));
    connect(check, &QCheckBox::toggled, this, &FormPage::branch_changed);
    branch_checks_.append(check);
  }
  replace_scroll_content(branch_scroll_, view);
  branches_loaded_ = true;
  thread_tab_order();
  set_error(QString());
  // Without an error text: a new listing with nothing ticked is no mistake yet, it only leaves the
  // save button off.
  validate(false);
}

void FormPage::branch_changed() {
  set_error(QString());
  validate(true);
}

// Says whether the form could be saved and sets the save button to match. The result ignores
// saving_, but the button stays off during a save. `with_error` is for the user's own actions;
// calls that follow a redraw pass false, so no complaint appears before anything was done.
bool FormPage::validate(bool with_error) {
  if (clone_mode_) {
    // Rows that are disabled do not count: those clones are watched already or have no branch to
    // watch.
    const bool any = std::any_of(clone_checks_.begin(), clone_checks_.end(),
                                 [](const QCheckBox* check) { return check->isEnabled() && check->isChecked(); });
    if (save_button_ != nullptr) save_button_->setEnabled(any && !saving_);
    return any;
  }
  const bool any_checked = std::any_of(branch_checks_.begin(), branch_checks_.end(),
                                       [](const QCheckBox* check) { return check->isChecked(); });
  const bool valid = !form_path_.isEmpty() && branches_loaded_ && any_checked;
  if (with_error && branches_loaded_ && !any_checked) set_error(BBLL("请选择已读取的远端分支。"));
  if (save_button_ != nullptr) save_button_->setEnabled(valid && !saving_);
  return valid;
}

QString FormPage::search_text() const {
  return author_search_ == nullptr ? QString() : author_search_->text().trimmed();
}

// Compares identities, not whole objects, so an author listed under another name with the same
// e-mail shows as ignored.
bool FormPage::author_selected(const QJsonObject& author) const {
  const QString key = author_key(author);
  return std::any_of(ignored_authors_.begin(), ignored_authors_.end(),
                     [&](const QJsonValue& value) { return author_key(value.toObject()) == key; });
}

void FormPage::draw_author_picker() {
  if (content_ == nullptr) return;
  draw_chosen_authors();
  draw_author_choices();
}

// Rebuilds the row of buttons, one per ignored author, that remove the author when clicked. It
// must run after each change of ignored_authors_; through update_author_controls it also brings
// the ticks in the choices into line.
void FormPage::draw_chosen_authors() {
  // The keyboard stays on the token at the same place (the next one after a removal).
  const QList<QPushButton*> before = author_tokens();
  const QWidget* focus = QApplication::focusWidget();
  // The result is -1 when the focus is elsewhere, since the cast then gives a null pointer that
  // the list does not hold; the focus is left alone in that case.
  const qsizetype focused = before.indexOf(qobject_cast<QPushButton*>(const_cast<QWidget*>(focus)));

  auto* chosen = new QWidget;
  chosen->setFont(font());
  int chosen_height = 36;
  if (ignored_authors_.isEmpty()) {
    make_label(chosen, BBLL("未忽略任何人"), QRect(3, 6, 340, 22), 11, Tone::secondary)
        ->setObjectName(QStringLiteral("no_ignored_authors"));
  } else {
    const QFontMetricsF metrics(system_font(11));
    int x = 0;
    int y = 0;
    for (const QJsonValue& value : ignored_authors_) {
      const QJsonObject author = value.toObject();
      const QString title = display_name(author) + QStringLiteral(" ×");
      // The text's width rounded up plus 20, kept between 60 and 172: a text of 37.2 gives 38 + 20
      // = 58 and so 60.
      const int width = std::clamp(static_cast<int>(std::ceil(metrics.horizontalAdvance(title))) + 20, 60, 172);
      // Two buttons of 172 fit: the second starts at 177 and ends at 349. A third would start at
      // 354 and goes to the next row.
      if (x > 0 && x + width > 350) {
        x = 0;
        y += 30;
      }
      auto* token = new QPushButton(chosen);
      token->setFont(system_font(11));
      token->setGeometry(x, y, width, 27);
      token->setText(escape_mnemonic(elide_middle(*token, title, width - 12)));
      token->setAccessibleName(title);
      const QString key = author_key(author);
      token->setObjectName(key);
      token->setToolTip(string_or_empty(author, QStringLiteral("email")));
      token->setAutoDefault(false);
      set_tone(token, Tone::blue);
      token->setEnabled(!saving_);
      // The identity is captured, not the position, because positions shift when an author is
      // removed.
      connect(token, &QPushButton::clicked, this, [this, key] { remove_ignored_author(key); });
      x += width + 5;
    }
    // One row keeps the minimum of 36; two rows, the second at y 30, need 60.
    chosen_height = std::max(y + 30, 36);
  }
  chosen->resize(350, chosen_height);
  replace_scroll_content(author_tokens_scroll_, chosen);

  if (focused >= 0) {
    const QList<QPushButton*> after = author_tokens();
    QWidget* next = after.isEmpty() ? static_cast<QWidget*>(author_search_)
                                    : after.at(std::min(focused, after.size() - 1));
    next->setFocus(Qt::OtherFocusReason);
    if (!after.isEmpty()) author_tokens_scroll_->ensureWidgetVisible(next, 0, 0);
  }
  update_author_controls();
}

// Rebuilds the tick list from available_authors_ and the search text, which may match the name or
// the e-mail in any case. It runs when the search or the available authors change; a mere tick
// needs only update_author_controls.
void FormPage::draw_author_choices() {
  // Choices: the authors matching the search, at most 200.
  const QString search = search_text();
  auto* choices = new QWidget;
  choices->setFont(font());
  int shown = 0;
  // The limit counts rows shown, not authors looked at, so a search still finds someone far down
  // the list.
  for (qsizetype j = 0; j < available_authors_.size() && shown < kMaximumChoices; ++j) {
    const QJsonObject author = available_authors_.at(j).toObject();
    const QString name = string_or_empty(author, QStringLiteral("name"));
    const QString email = string_or_empty(author, QStringLiteral("email"));
    if (!search.isEmpty() && !name.contains(search, Qt::CaseInsensitive) &&
        !email.contains(search, Qt::CaseInsensitive)) {
      continue;
    }
    auto* check = new QCheckBox(choices);
    check->setFont(system_font(12));
    check->setGeometry(8, 43 * shown + 3, 334, 23);
    const QString title = display_name(author);
    check->setText(escape_mnemonic(QFontMetrics(check->font()).elidedText(title, Qt::ElideRight, 334 - 28)));
    // The index into available_authors_, which differs from the row number once the search leaves
    // authors out.
    check->setProperty("author_index", static_cast<int>(j));
    const QString described = fill(QStringLiteral("%@ <%@>"), {name, email});
    check->setToolTip(described);
    check->setAccessibleName(described);
    // `clicked` comes only from the user. update_author_controls sets the ticks itself, and with
    // `toggled` that would call back into the selection.
    connect(check, &QCheckBox::clicked, this,
            [this, index = static_cast<int>(j)] { toggle_ignored_author(index); });
    single_line_label(choices, email, QRect(28, 43 * shown + 25, 310, 16), 10, Tone::secondary);
    ++shown;
  }
  if (shown == 0) {
    make_label(choices, BBLL("未找到提交人，可输入姓名或邮箱后添加"), QRect(10, 12, 330, 40), 11,
               Tone::secondary)
        ->setObjectName(QStringLiteral("no_author_found"));
  }
  // Rows are 43 high: two take 86 and get the minimum of 110, three take 129 and get 135.
  choices->resize(350, 43 * shown < 105 ? 110 : 43 * shown + 6);
  replace_scroll_content(author_scroll_, choices);
  update_author_controls();
}

QList<QPushButton*> FormPage::author_tokens() const {
  QWidget* chosen = author_tokens_scroll_ == nullptr ? nullptr : author_tokens_scroll_->widget();
  return chosen == nullptr ? QList<QPushButton*>()
                           : chosen->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

// Sets ticks and enabled states from ignored_authors_, the search text and saving_. Both drawing
// methods end here, and save and form_result call it after changing saving_, so the author widgets
// are locked and released in one place.
void FormPage::update_author_controls() {
  // Ticking a choice changes only what is checked: the boxes stay, and with them the focus and
  // the list's scroll position.
  if (QWidget* choices = author_scroll_->widget()) {
    for (QCheckBox* check : choices->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
      const int index = check->property("author_index").toInt();
      check->setChecked(index >= 0 && index < available_authors_.size() &&
                        author_selected(available_authors_.at(index).toObject()));
      check->setEnabled(!saving_);
    }
  }
  for (QPushButton* token : author_tokens()) token->setEnabled(!saving_);
  const QString search = search_text();
  author_search_->setEnabled(!saving_);
  add_author_button_->setEnabled(!search.isEmpty() && !saving_);
  clear_authors_button_->setEnabled(!ignored_authors_.isEmpty() && !saving_);
  thread_tab_order();
}

void FormPage::thread_tab_order() {
  if (!built_) return;
  // Tab follows the reading order, through the lists that are built again as they change.
  QList<QWidget*> order{path_field_, choose_button_};
  // At most one of these two lists has entries, as each mode clears the other's boxes.
  order.append(QList<QWidget*>(branch_checks_.begin(), branch_checks_.end()));
  order.append(QList<QWidget*>(clone_checks_.begin(), clone_checks_.end()));
  order.append(clear_authors_button_);
  for (QPushButton* token : author_tokens()) order.append(token);
  order.append({author_search_, add_author_button_});
  if (QWidget* choices = author_scroll_->widget()) {
    for (QCheckBox* check : choices->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
      order.append(check);
    }
  }
  order.append({cancel_button_, save_button_});
  // setTabOrder links two widgets at a time, so the chain is made from each neighbouring pair.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));
}

// Checks an author before it is added and keeps the error line up to date. An accepted author
// removes only this method's own message, so another error stays in sight.
bool FormPage::may_ignore(const QJsonObject& author) {
  // The count is taken before adding: with 99 ignored the hundredth is accepted, with 100 the next
  // is refused.
  const bool valid = is_valid_ignore_rule(author) && ignored_authors_.size() < kMaximumIgnoredAuthors;
  if (!valid) {
    set_error(BBLL("提交人配置无效"));
  } else if (form_error_ != nullptr && form_error_->text() == BBLL("提交人配置无效")) {
    set_error(QString());
  }
  return valid;
}

// Handles a click on a choice. The box has already changed its own tick, but ignored_authors_
// decides: an author in it is removed, any other is added if allowed, and the redraw sets the box
// to match.
void FormPage::toggle_ignored_author(int index) {
  if (saving_ || index < 0 || index >= available_authors_.size()) return;
  const QJsonObject author = available_authors_.at(index).toObject();
  if (author_selected(author)) {
    remove_ignored_author(author_key(author));
    return;
  }
  // A refused author's box is unticked again by the redraw.
  if (may_ignore(author)) ignored_authors_.append(author);
  draw_chosen_authors();
}

void FormPage::remove_ignored_author(const QString& key) {
  if (saving_) return;
  QJsonArray kept;
  for (const QJsonValue& value : ignored_authors_) {
    // Drops each entry with this identity, so duplicates in a stored list go together.
    if (author_key(value.toObject()) != key) kept.append(value);
  }
  ignored_authors_ = kept;
  draw_chosen_authors();
}

void FormPage::clear_authors() {
  if (saving_) return;
  ignored_authors_ = QJsonArray();
  // The clear button turns itself off; the keyboard goes on to the search.
  if (clear_authors_button_->hasFocus()) author_search_->setFocus(Qt::OtherFocusReason);
  draw_chosen_authors();
}

// Adds the typed text as an ignored author. Text with an @ serves as both name and e-mail, the
// e-mail in lower case; other text is a name only and is then compared exactly as typed. An author
// already ignored is not added to that list twice, yet the search is still cleared.
void FormPage::add_ignored_author() {
  if (saving_) return;
  const QString text = search_text();
  if (text.isEmpty()) return;
  const QJsonObject author{{"name", text},
                           {"email", text.contains(u'@') ? text.toLower() : QString()}};
  if (!author_selected(author)) {
    // The text stays in the field, to be shortened.
    if (!may_ignore(author)) return;
    ignored_authors_.append(author);
  }
  // Done before the search is cleared, so the redraw this sets off already works with the new
  // author.
  available_authors_.append(author);
  // The add button turns itself off with the search cleared; the keyboard goes back to the search.
  if (add_author_button_->hasFocus()) author_search_->setFocus(Qt::OtherFocusReason);
  // Clearing the search redraws the choices.
  author_search_->clear();
  draw_chosen_authors();
}

// Sends the ticked branches and the ignored authors to the core and locks the form until
// form_result brings the answer. The tokens, the path and the lists must stay as they are
// meanwhile, which is why the handlers that change them return early while saving_ is set.
void FormPage::save() {
  if (clone_mode_) return save_clones();
  if (!open_ || saving_ || !validate(true)) return;
  QJsonArray selected;
  // Boxes and branches_ are in the same order, since branches_result makes one box per entry, so
  // one index serves both.
  for (qsizetype i = 0; i < branch_checks_.size() && i < branches_.size(); ++i) {
    if (branch_checks_.at(i)->isChecked()) selected.append(branches_.at(i));
  }
  saving_ = true;
  save_token_ = new_token();
  save_button_->setEnabled(false);
  choose_button_->setEnabled(false);
  cancel_button_->setEnabled(false);
  for (QCheckBox* check : branch_checks_) check->setEnabled(false);
  set_error(BBLL("正在保存…"));
  update_author_controls();
  // A null id asks for a new monitor, as the batch's saves do. branch_token names the listing the
  // ticks were made from, and token is the one form_result waits for.
  context_.send_to_core({{"type", "save_monitor"},
                         {"id", edit_id_.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(edit_id_)},
                         {"path", form_path_},
                         {"branches", selected},
                         {"ignored_authors", ignored_authors_},
                         {"branch_token", branch_token_},
                         {"token", save_token_}});
}

// Ends a save of this form. Without an error the form closes; with one it is unlocked, ticks and
// authors kept, so the user can correct it and save again.
void FormPage::form_result(const QJsonObject& answer) {
  if (batch_->take_form_result(answer)) return;
  if (!open_ || save_token_.isEmpty() ||
      string_or_empty(answer, QStringLiteral("token")) != save_token_) {
    return;
  }
  // Cleared before close_form, because discard does nothing while a save is under way.
  saving_ = false;
  const QString error = BBLL(string_or_empty(answer, QStringLiteral("error")));
  if (error.isEmpty()) {
    close_form();
    return;
  }
  choose_button_->setEnabled(true);
  for (QCheckBox* check : branch_checks_) check->setEnabled(true);
  cancel_button_->setEnabled(true);
  set_error(error);
  // Runs after the boxes are enabled and turns the save button back on if the choice is still
  // valid, leaving the error text alone.
  validate(false);
  update_author_controls();
}

void FormPage::cancel() {
  if (saving_) return;
  close_form();
}

// Ends the use of the form without telling the panel. Stopping the timer and clearing both tokens
// makes sure that neither a retry nor a late answer acts on a closed form. During a save it does
// nothing, so the answer still finds the form open.
void FormPage::discard() {
  if (saving_) return;
  branch_retry_->stop();
  open_ = false;
  branch_token_.clear();
  save_token_.clear();
}

void FormPage::close_form() {
  discard();
  context_.close_form();
}

void FormPage::set_error(const QString& text) {
  // 374 is the width of the error label, so a word too long for a line is shortened to fit it.
  if (form_error_ != nullptr) form_error_->setText(elide_long_words(text, form_error_->font(), 374));
}

void FormPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (is_palette_change(*event)) restyle(*this);
}

// Escape cancels, which has no effect during a save. Return and Enter save when the save button is
// enabled; they are consumed otherwise too, so they do not go on to a parent widget. Other keys
// get the default handling.
void FormPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (save_button_ != nullptr && save_button_->isEnabled()) save();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace bb::desktop
