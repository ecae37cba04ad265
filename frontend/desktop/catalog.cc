#include "frontend/desktop/catalog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>
#include <mutex>
#include <string>

#include "frontend/console/system_language.h"

namespace bb::desktop {
namespace {

// Login failures carry a platform detail or the autostart folder inside the sentence; the catalog
// holds the sentence once, with "%@" where the detail goes.
constexpr std::array<const char*, 4> kDetailPatterns = {
    "无法开启登录时启动（%@）。", "无法关闭登录时启动（%@）。",
    "无法写入自动启动文件夹（%@），登录时启动不可用。", "无法写入自动启动文件夹（%@），无法更改登录时启动。"};

// The engine puts this in front of the message of a failed save after a check.
constexpr const char* kSavePrefix = "无法保存监控进度，暂未提醒。";

// The engine joins these two when a rewritten history is found in a shallow repository.
constexpr const char* kRewrittenHistory = "远端分支历史已改写，已重新建立监控基线";
constexpr const char* kShallowSuffix = "；浅仓库历史不完整，无法验证原有祖先关系";

int table_index(const QString& language) {
  for (std::size_t i = 0; i < kUiLanguages.size(); ++i) {
    if (language == QLatin1String(kUiLanguages[i])) return static_cast<int>(i);
  }
  return -1;
}

const char* supported_code(const std::string& code) {
  for (const char* known : kUiLanguages) {
    if (code == known) return known;
  }
  return nullptr;
}

QString translate_in(const QHash<QString, QString>& table, const QString& text) {
  if (auto direct = table.constFind(text); direct != table.constEnd()) return *direct;

  for (const char* pattern_text : kDetailPatterns) {
    const QString pattern = QString::fromUtf8(pattern_text);
    const auto entry = table.constFind(pattern);
    if (entry == table.constEnd()) continue;
    const qsizetype at = pattern.indexOf(QLatin1String("%@"));
    const QString prefix = pattern.left(at);
    const QString suffix = pattern.mid(at + 2);
    if (text.size() >= prefix.size() + suffix.size() && text.startsWith(prefix) &&
        text.endsWith(suffix)) {
      // The detail is a platform code ("domain/code") or a sentence of our own that the catalog
      // may know; only an exact entry applies, so a code is never mistaken for a text.
      const QString detail = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
      return fill(*entry, {table.value(detail, detail)});
    }
  }

  const QString save_prefix = QString::fromUtf8(kSavePrefix);
  if (text.startsWith(save_prefix)) {
    return table.value(save_prefix, save_prefix) +
           translate_in(table, text.mid(save_prefix.size()));
  }

  const QString rewritten = QString::fromUtf8(kRewrittenHistory);
  const QString shallow = QString::fromUtf8(kShallowSuffix);
  if (text == rewritten + shallow) {
    return table.value(rewritten, rewritten) + table.value(shallow, shallow);
  }

  return text;
}

// The compiled-in catalog, the current language and the lock that guards it, made together on
// first use (a function-local static, so exactly once even when threads race).
struct SharedCatalog {
  Catalog catalog = Catalog::from_files({QStringLiteral(":/catalogs/Interface.json"),
                                         QStringLiteral(":/catalogs/Messages.json"),
                                         QStringLiteral(":/catalogs/System.json")});
  std::mutex lock;
  QString language = QStringLiteral("en");
};

SharedCatalog& shared() {
  static SharedCatalog instance;
  return instance;
}

}  // namespace

Catalog Catalog::from_files(const QStringList& paths) {
  Catalog catalog;
  for (const QString& path : paths) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) continue;
    const QJsonObject languages = document.object();
    for (std::size_t i = 0; i < kUiLanguages.size(); ++i) {
      const QJsonValue entries = languages.value(QLatin1String(kUiLanguages[i]));
      if (!entries.isObject()) continue;
      QHash<QString, QString>& table = catalog.tables_[i];
      const QJsonObject pairs = entries.toObject();
      for (auto pair = pairs.begin(); pair != pairs.end(); ++pair) {
        // An empty translation would blank out a label; the source text is the better fallback.
        if (pair.value().isString() && !pair.value().toString().isEmpty()) {
          table.insert(pair.key(), pair.value().toString());
        }
      }
    }
  }
  return catalog;
}

const QHash<QString, QString>& Catalog::table(const QString& language) const {
  static const QHash<QString, QString> kNone;
  const int index = table_index(language);
  return index < 0 ? kNone : tables_[static_cast<std::size_t>(index)];
}

QString Catalog::translate(const QString& language, const QString& text) const {
  return translate_in(table(language), text);
}

const Catalog& compiled_catalog() { return shared().catalog; }

QString current_language() {
  SharedCatalog& catalog = shared();
  std::lock_guard guard(catalog.lock);
  return catalog.language;
}

void set_language(const char* code) {
  const std::string requested = code != nullptr ? code : "";
  const char* chosen = requested == "system" ? system_language() : supported_code(requested);
  SharedCatalog& catalog = shared();
  std::lock_guard guard(catalog.lock);
  catalog.language = QLatin1String(chosen != nullptr ? chosen : "en");
}

const char* system_language() {
  const std::string code = console::language_from_environment(
      [](const char* name) -> const char* { return std::getenv(name); });
  const char* known = supported_code(code);
  return known != nullptr ? known : "en";
}

QString fill(const QString& format, std::initializer_list<QString> values) {
  static const QRegularExpression kPlaceholder(QStringLiteral("%(@|lu|ld|d)"));
  QString result;
  qsizetype copied = 0;
  auto value = values.begin();
  for (auto match = kPlaceholder.globalMatch(format); match.hasNext() && value != values.end();) {
    const QRegularExpressionMatch found = match.next();
    result += QStringView(format).mid(copied, found.capturedStart() - copied);
    result += *value++;
    copied = found.capturedEnd();
  }
  result += QStringView(format).mid(copied);
  return result;
}

}  // namespace bb::desktop

QString BBLL(const QString& source) {
  if (source.isNull()) return QString();
  return bb::desktop::compiled_catalog().translate(bb::desktop::current_language(), source);
}

QString BBLL(const char* source) {
  return source == nullptr ? QString() : BBLL(QString::fromUtf8(source));
}
