/*
 * Checks how interface texts are translated, composed and filled in, and how the interface
 * language is chosen. The translation rules run against small JSON tables written to a temporary
 * folder, while the other lookups go to the compiled-in catalog, directly or through BBLL. The
 * current language is shared by the whole process, so the tests that call set_language put "en"
 * back at their end. Tests that depend on the locale variables pin them with ScopedVariable first,
 * which makes the results independent of the machine.
 */
#include "frontend/desktop/catalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Failures show the texts, not their bytes.
static void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace bb::desktop {
namespace {

// These three must match the keys in the sample table character for character, including the
// full-width punctuation that ends the first and starts the last.
const char* const kSavePrefix = "无法保存监控进度，暂未提醒。";
const char* const kRewritten = "远端分支历史已改写，已重新建立监控基线";
const char* const kShallow = "；浅仓库历史不完整，无法验证原有祖先关系";

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Catalog files in a temporary folder, read in the order given.
class CatalogFiles {
 public:
  // The file is flushed and closed when it goes out of scope on return, so the content is on disk
  // before the path is used.
  QString write(const QString& name, const QByteArray& content) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  QString missing() const { return folder_.filePath(QStringLiteral("missing.json")); }

 private:
  // Deletes the folder with everything in it on destruction, so the catalog has to be read while
  // this object still exists.
  QTemporaryDir folder_;
};

Catalog sample_catalog() {
  CatalogFiles files;
  // Besides ordinary entries, this table holds the bad ones: an empty text, a number, and a string
  // where the "ko" table should be. The English save message ends in a space and the
  // shallow-repository text starts with one, because the parts are joined without a separator.
  const QString first = files.write(QStringLiteral("first.json"), R"({
    "en": {
      "设置": "Settings",
      "空": "Empty",
      "空白": "",
      "数字": 7,
      "无法开启登录时启动（%@）。": "Could not turn on start at login (%@).",
      "系统未提供错误详情": "no details from the system",
      "无法保存监控进度，暂未提醒。": "Could not save monitoring progress; no alert was sent. ",
      "保存失败": "Saving failed.",
      "远端分支历史已改写，已重新建立监控基线": "History rewritten.",
      "；浅仓库历史不完整，无法验证原有祖先关系": " Shallow repository."
    },
    "ko": "not a table",
    "de": {"设置": "Einstellungen", "保存失败": "Speichern fehlgeschlagen."},
    "zh": {"菜单栏": "系统托盘"}
  })");
  // Overrides one text of the first file and offers an empty one for another: "Preferences" must
  // win, yet "Empty" must survive.
  const QString second =
      files.write(QStringLiteral("second.json"), R"({"en": {"设置": "Preferences", "空": ""}})");
  // Valid JSON with the wrong root, then JSON cut off before its closing braces. Both come last,
  // so if either were read, its "X" or "Y" would replace "Preferences" and show up in the test.
  const QString array = files.write(QStringLiteral("array.json"), R"([{"en": {"设置": "X"}}])");
  const QString broken = files.write(QStringLiteral("broken.json"), R"({"en": {"设置": "Y")");
  // The absent file stands between the two good ones, so a reader that stopped there would miss
  // "Preferences".
  return Catalog::from_files({first, files.missing(), second, array, broken});
}

TEST(Catalog, TranslationRules) {
  const Catalog catalog = sample_catalog();
  const std::string save = kSavePrefix;
  struct Case {
    const char* language;
    std::string source;
    std::string expected;
  };
  // Composed messages are matched by their exact frame. The login text needs its closing bracket
  // and full stop, and the save prefix counts only at the very start. In German the prefix has no
  // entry, so it stays Chinese while the "保存失败" behind it still becomes "Speichern
  // fehlgeschlagen."
  const Case cases[] = {
      // Chinese is the source: only the texts its table words differently change.
      {"zh", "设置", "设置"},
      {"zh", "菜单栏", "系统托盘"},
      // A later file overrides an earlier one; missing and malformed files change nothing.
      {"en", "设置", "Preferences"},
      {"de", "设置", "Einstellungen"},
      // No French table, a table that is not an object, an unknown language: the source text.
      {"fr", "设置", "设置"},
      {"ko", "设置", "设置"},
      {"it", "设置", "设置"},
      {"en", "未知", "未知"},
      // Empty or non-text values never replace a text.
      {"en", "空", "Empty"},
      {"en", "空白", "空白"},
      {"en", "数字", "数字"},
      // A login failure keeps its detail; a detail the catalog knows is translated too.
      {"en", "无法开启登录时启动（NSOSStatusErrorDomain/-60005）。",
       "Could not turn on start at login (NSOSStatusErrorDomain/-60005)."},
      {"en", "无法开启登录时启动（系统未提供错误详情）。",
       "Could not turn on start at login (no details from the system)."},
      {"en", "无法开启登录时启动（）。", "Could not turn on start at login ()."},
      {"en", "无法开启登录时启动（%@/1）。", "Could not turn on start at login (%@/1)."},
      {"en", "无法开启登录时启动（x）", "无法开启登录时启动（x）"},
      {"en", "无法关闭登录时启动（x）。", "无法关闭登录时启动（x）。"},
      {"de", "无法开启登录时启动（x）。", "无法开启登录时启动（x）。"},
      // A failed save in front of another message: both parts, each falling back to itself.
      {"en", save + "保存失败",
       "Could not save monitoring progress; no alert was sent. Saving failed."},
      {"en", save + "未知", "Could not save monitoring progress; no alert was sent. 未知"},
      {"en", save, "Could not save monitoring progress; no alert was sent. "},
      {"en", save + "无法开启登录时启动（domain/2）。",
       "Could not save monitoring progress; no alert was sent. Could not turn on start at login "
       "(domain/2)."},
      {"de", save + "保存失败", save + "Speichern fehlgeschlagen."},
      {"en", "前缀" + save, "前缀" + save},
      // A rewritten history in a shallow repository: exactly the two parts joined.
      {"en", std::string(kRewritten) + kShallow, "History rewritten. Shallow repository."},
      {"de", std::string(kRewritten) + kShallow, std::string(kRewritten) + kShallow},
      {"en", std::string(kRewritten) + kShallow + "。", std::string(kRewritten) + kShallow + "。"},
      {"en", save + kRewritten + kShallow,
       "Could not save monitoring progress; no alert was sent. History rewritten. Shallow "
       "repository."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog.translate(QLatin1String(c.language), QString::fromStdString(c.source)),
              QString::fromStdString(c.expected))
        << c.language << " " << c.source;
  }
}

TEST(Catalog, CompiledInFilesAreRead) {
  const Catalog& catalog = compiled_catalog();
  // One text from each of the three files, and a composed core message.
  EXPECT_EQ(catalog.translate(QStringLiteral("en"), text("设置")), QStringLiteral("Settings"));
  EXPECT_EQ(catalog.translate(QStringLiteral("de"), text("未找到远端分支，请检查仓库远端。")),
            text("Keine Remote-Branches gefunden. Prüfen Sie die Remotes des Repositorys."));
  EXPECT_EQ(catalog.translate(QStringLiteral("fr"), text("好")), QStringLiteral("OK"));
  // Compares the whole with its separately translated parts, so the wording in the tables can
  // change without breaking this check.
  EXPECT_EQ(catalog.translate(QStringLiteral("en"),
                              text(kSavePrefix) + text("监控数据无法编码，未保存本次变化")),
            catalog.translate(QStringLiteral("en"), text(kSavePrefix)) +
                catalog.translate(QStringLiteral("en"), text("监控数据无法编码，未保存本次变化")));
  // The second part is appended directly, so without this space the two sentences would run
  // together.
  EXPECT_TRUE(catalog.translate(QStringLiteral("en"), text(kSavePrefix)).endsWith(u' '));
}

// Sets an environment variable for one scope.
class ScopedVariable {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object, as a literal does.
  // A null value removes the variable for the scope.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied, because the text getenv points to may not survive the setenv or unsetenv below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly after someone else had changed it.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  // Empty when the variable was not set at all, which is different from being set to an empty
  // text.
  std::optional<std::string> old_;
};

TEST(Catalog, SetLanguage) {
  ScopedVariable language("LANGUAGE", nullptr);
  ScopedVariable all("LC_ALL", nullptr);
  ScopedVariable messages("LC_MESSAGES", nullptr);
  // Portuguese differs from the English fallback, so the "system" case shows that the environment
  // was really consulted.
  ScopedVariable lang("LANG", "pt_BR.UTF-8");
  struct Case {
    const char* code;
    const char* expected;
  };
  // Codes are matched by exact case: "FR" falls back to "en" just as "it", an empty code and null
  // do.
  const Case cases[] = {{"fr", "fr"},    {"zh", "zh"}, {"it", "en"},     {"", "en"},
                        {nullptr, "en"}, {"FR", "en"}, {"system", "pt"}, {"de", "de"}};
  for (const Case& c : cases) {
    set_language(c.code);
    EXPECT_EQ(current_language(), QLatin1String(c.expected)) << (c.code ? c.code : "NULL");
  }
  set_language("fr");
  EXPECT_EQ(BBLL("设置"), text("Paramètres"));
  EXPECT_EQ(BBLL(text("设置")), text("Paramètres"));
  EXPECT_EQ(BBLL(static_cast<const char*>(nullptr)), QString());
  EXPECT_EQ(BBLL(QString()), QString());
  set_language("zh");
  EXPECT_EQ(BBLL("设置"), text("设置"));
  set_language("en");
}

TEST(Catalog, SystemLanguageFollowsTheEnvironment) {
  ScopedVariable all("LC_ALL", nullptr);
  ScopedVariable messages("LC_MESSAGES", nullptr);
  struct Case {
    const char* language;
    const char* lang;
    const char* expected;
  };
  // In "ja:de" the first entry of the list wins, even over a French LANG. Italian is a valid
  // locale without a table here, hence "en".
  const Case cases[] = {{nullptr, "zh_CN.UTF-8", "zh"},
                        {nullptr, "it_IT.UTF-8", "en"},
                        {nullptr, nullptr, "en"},
                        {"ja:de", "fr_FR.UTF-8", "ja"},
                        {nullptr, "pt_BR", "pt"}};
  for (const Case& c : cases) {
    ScopedVariable language("LANGUAGE", c.language);
    ScopedVariable lang("LANG", c.lang);
    const char* code = system_language();
    EXPECT_STREQ(code, c.expected);
    // The text is one of the static codes, valid for the life of the process.
    bool is_static = false;
    // Compares addresses, not letters: a copy of the same code would fail.
    for (const char* known : kUiLanguages) is_static = is_static || known == code;
    EXPECT_TRUE(is_static);
  }
}

TEST(Catalog, LookupFromManyThreads) {
  const QString english = QStringLiteral("Settings");
  const QString german = QStringLiteral("Einstellungen");
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is never resized, so the counters need
  // no lock.
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Only the first thread switches: English at 0, German at 10, English at 20, and so on.
        // The others keep reading meanwhile, and either language is a right answer for them.
        if (t == 0 && i % 10 == 0) set_language(i % 20 == 0 ? "en" : "de");
        const QString shown = BBLL("设置");
        if (shown != english && shown != german) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : wrong) EXPECT_EQ(count, 0);
  set_language("en");
}

TEST(Catalog, Fill) {
  struct Case {
    const char* format;
    std::vector<QString> values;
    const char* expected;
  };
  const Case cases[] = {
      {"%@，%@", {"a", "b"}, "a，b"},
      {"Unread commits: %lu", {"1"}, "Unread commits: 1"},
      {"Last %ld commits in %@", {"10", "x"}, "Last 10 commits in x"},
      // Values are not scanned again; placeholders without a value stay.
      {"%@ and %@", {"%@"}, "%@ and %@"},
      {"%d%%", {"5"}, "5%%"},
      {"none", {"x"}, "none"},
  };
  for (const Case& c : cases) {
    QString filled;
    // The values are passed as a braced list, so each length needs its own call. A case of another
    // length fails the test instead of being skipped.
    switch (c.values.size()) {
      case 1:
        filled = fill(text(c.format), {c.values[0]});
        break;
      case 2:
        filled = fill(text(c.format), {c.values[0], c.values[1]});
        break;
      default:
        FAIL();
    }
    EXPECT_EQ(filled, text(c.expected)) << c.format;
  }
}

}  // namespace
}  // namespace bb::desktop
