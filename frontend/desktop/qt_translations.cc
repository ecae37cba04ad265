/*
 * Swaps the translator for Qt's own texts when the UI language changes, keeping at most one
 * installed by this code. Calls without an application or from another thread return before
 * touching the static state.
 */
#include "frontend/desktop/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>

#include <memory>

namespace bb::desktop {

QString qt_catalog_name(const QString& language) {
  // Qt has one Chinese and one Portuguese catalog each, for China and for Brazil.
  if (language == QLatin1String("zh")) return QStringLiteral("qtbase_zh_CN");
  if (language == QLatin1String("pt")) return QStringLiteral("qtbase_pt_BR");
  return QStringLiteral("qtbase_") + language;
}

void use_qt_translations(const QString& language) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread()) return;
  static QString current;
  static QTranslator* installed = nullptr;
  // A language whose catalog failed to load leaves installed null, so asking for it again retries
  // the load.
  if (installed != nullptr && language == current) return;
  current = language;
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  // The unique_ptr deletes the translator if loading fails; release leaves an installed one alive.
  auto translator = std::make_unique<QTranslator>(application);
  if (translator->load(qt_catalog_name(language), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
  }
}

}  // namespace bb::desktop
