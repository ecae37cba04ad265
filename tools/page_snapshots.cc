// Pictures of the panel's pages from a recorded view model, for the README and for looking at
// layout changes: the list with one card expanded and the form with its branch list, each in the
// light and the dark palette; with CLONES_DIR, also the form listing the clones of that folder.
// Runs offscreen (QT_QPA_PLATFORM may add options, a screen's size for one).
//
//   page_snapshots VIEW.json BRANCHES.json EXPANDED_ID OUTPUT_DIR [CLONES_DIR]
//
// VIEW.json is a view model (a render of the console front end); BRANCHES.json the answer to a
// branch listing of the expanded monitor's folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>

#include <cstdio>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/color_scheme.h"
#include "frontend/desktop/page_test_host.h"

namespace {

QJsonObject read_object(const char* path) {
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

bool save(QWidget& page, int height, const QString& path) {
  page.resize(420, height);
  QCoreApplication::processEvents();
  return page.grab(QRect(0, 0, 420, height)).save(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: page_snapshots VIEW.json BRANCHES.json EXPANDED_ID OUTPUT_DIR [CLONES_DIR]\n");
    return 2;
  }
  if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QJsonObject view = read_object(argv[1]);
  QJsonObject branches = read_object(argv[2]);
  const QString expanded = QString::fromLocal8Bit(argv[3]);
  const QDir output(QString::fromLocal8Bit(argv[4]));
  const QPalette light = QApplication::palette();
  bool saved = true;
  for (const bool dark : {false, true}) {
    QApplication::setPalette(dark ? bb::desktop::dark_palette() : light);
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    bb::desktop::testing::PageHost host;
    host.window.setPalette(QApplication::palette());
    // As the controller does: the view's language setting ("system" follows the environment),
    // so labels and relative dates are in one language.
    bb::desktop::set_language(
        view.value("settings").toObject().value("language").toString().toUtf8().constData());
    host.render(view);
    host.list.show_monitor(expanded);
    host.list.draw();
    saved = save(host.window, host.page_height, output.filePath("list-expanded-" + suffix + ".png")) && saved;

    host.open_form(host.monitor(expanded));
    branches.insert("token", host.form.branch_token());
    branches.insert("path", host.form.form_path());
    host.form.branches_result(branches);
    saved = save(host.window, host.page_height, output.filePath("form-" + suffix + ".png")) && saved;

    if (argc == 6) {
      host.close_form();
      host.open_form(QJsonObject());
      host.form.directory_chosen(QString::fromLocal8Bit(argv[5]));
      // The clones are searched for on a thread of their own.
      QElapsedTimer waited;
      waited.start();
      while (host.form.findChild<QWidget*>(QStringLiteral("clone_list")) == nullptr && waited.elapsed() < 20'000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
      }
      saved = save(host.window, host.page_height, output.filePath("form-clones-" + suffix + ".png")) && saved;
    }
  }
  return saved ? 0 : 1;
}
