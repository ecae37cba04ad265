// The catalogs against the code: every text the front end passes to BBLL as a literal must have a
// translation in every language, with the same placeholders. The sources are read as they are, so
// a new label without translations fails here at once.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/catalog_data.h"
#include "core/state/message_keys.h"
#include "frontend/desktop/catalog.h"
#include "tests/support/build_paths.h"

namespace bb::desktop {
namespace {

struct SourceText {
  std::string text;
  int line = 0;
};

struct Token {
  enum Kind { kWord, kString, kPunct } kind;
  std::string text;  // a word, a string literal's value, or one punctuation character
  int line;
};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Words, string literals (decoded, with their u8/u/L prefixes dropped) and single punctuation
// characters of C++ source; comments and character literals are skipped.
std::vector<Token> tokenize(std::string_view code) {
  std::vector<Token> tokens;
  int line = 1;
  std::size_t i = 0;
  auto skip_quoted = [&](char quote, std::string* value) {
    for (++i; i < code.size() && code[i] != quote; ++i) {
      char c = code[i];
      if (c == '\n') ++line;
      if (c == '\\' && i + 1 < code.size()) {
        c = code[++i];
        switch (c) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case '0':
            c = '\0';
            break;
          default:
            break;
        }
      }
      if (value != nullptr) value->push_back(c);
    }
    ++i;
  };
  while (i < code.size()) {
    const char c = code[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (code.substr(i, 2) == "//") {
      i = code.find('\n', i);
      if (i == std::string_view::npos) i = code.size();
    } else if (code.substr(i, 2) == "/*") {
      const std::size_t end = code.find("*/", i + 2);
      const std::size_t stop = end == std::string_view::npos ? code.size() : end + 2;
      for (; i < stop; ++i) line += code[i] == '\n' ? 1 : 0;
    } else if (c == '"') {
      // Adjacent literals are one text, as the compiler joins them.
      const bool joined = !tokens.empty() && tokens.back().kind == Token::kString;
      if (!joined) tokens.push_back({Token::kString, {}, line});
      skip_quoted('"', &tokens.back().text);
    } else if (c == '\'') {
      skip_quoted('\'', nullptr);
    } else if (word_char(c)) {
      const std::size_t start = i;
      while (i < code.size() && word_char(code[i])) ++i;
      const std::string_view word = code.substr(start, i - start);
      // An encoding prefix belongs to the literal that follows it.
      if (i < code.size() && code[i] == '"' && (word == "u8" || word == "u" || word == "L"))
        continue;
      tokens.push_back({Token::kWord, std::string(word), line});
    } else {
      tokens.push_back({Token::kPunct, std::string(1, c), line});
      ++i;
    }
  }
  return tokens;
}

bool has_chinese(const std::string& text) {
  const QString decoded = QString::fromStdString(text);
  return std::any_of(decoded.begin(), decoded.end(), [](QChar c) {
    return (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ||
           (c.unicode() >= 0x3000 && c.unicode() <= 0x303F) ||
           (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
  });
}

// The texts of the code that are shown through BBLL: the string literals at the top level of a
// BBLL argument (both branches of a conditional), looking through the wrappers that only make a
// QString of a literal, and every literal written in Chinese anywhere else, since labels also
// come from tables that reach BBLL through a variable. Literals inside other calls within a BBLL
// argument are arguments of those calls (JSON keys and the like).
std::vector<SourceText> bbll_texts(std::string_view code) {
  static const std::vector<std::string> kWrappers = {"QStringLiteral", "QString", "fromUtf8",
                                                     "QLatin1String", "tr"};
  const std::vector<Token> tokens = tokenize(code);
  std::vector<SourceText> texts;
  std::vector<bool> taken(tokens.size(), false);
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != Token::kWord || tokens[i].text != "BBLL" || tokens[i + 1].text != "(") {
      continue;
    }
    std::vector<bool> transparent;  // one entry per open parenthesis inside the argument
    int opaque_depth = 0;
    for (std::size_t j = i + 2; j < tokens.size(); ++j) {
      const Token& token = tokens[j];
      if (token.kind == Token::kPunct && token.text == "(") {
        const Token& before = tokens[j - 1];
        const bool wrapper =
            j > i + 2 && before.kind == Token::kWord &&
            std::find(kWrappers.begin(), kWrappers.end(), before.text) != kWrappers.end();
        transparent.push_back(wrapper);
        opaque_depth += wrapper ? 0 : 1;
      } else if (token.kind == Token::kPunct && token.text == ")") {
        if (transparent.empty()) break;
        opaque_depth -= transparent.back() ? 0 : 1;
        transparent.pop_back();
      }
      if (token.kind == Token::kString && opaque_depth == 0 && !taken[j]) {
        texts.push_back({token.text, token.line});
        taken[j] = true;
      }
    }
  }
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Token::kString && !taken[i] && has_chinese(tokens[i].text)) {
      texts.push_back({tokens[i].text, tokens[i].line});
    }
  }
  return texts;
}

QStringList placeholders(const QString& text) {
  static const QRegularExpression kPlaceholder(QStringLiteral("%(@|lu|ld|d)"));
  QStringList found;
  for (auto match = kPlaceholder.globalMatch(text); match.hasNext();)
    found << match.next().captured();
  return found;
}

TEST(CatalogCoverage, FindsTheTextsPassedToBBLL) {
  const char* code = R"cc(
    label->setText(BBLL("设置"));  // BBLL("注释")
    /* BBLL("块注释") */
    auto a = BBLL(
        u8"一"
        "二"
        "三");
    auto b = BBLL(QStringLiteral("四"));
    auto c = BBLL(paused ? "恢复" : "暂停");
    auto d = BBLL(string_or_empty(model, "error"));
    auto e = bb::desktop::fill(BBLL("%lu 条未读提交"), {QString::number(n)});
    auto f = BBLL("带\"引号\"\n");
    char q = '"';
    auto g = BBLL(QString::fromUtf8("五"));
    auto h = BBLL("Glass");
    const Row kRows[] = {{"repository", "仓库名称"}};
  )cc";
  std::vector<std::string> found;
  for (const SourceText& text : bbll_texts(code)) found.push_back(text.text);
  const std::vector<std::string> expected = {"设置",  "一二三",         "四",           "恢复",
                                             "暂停",  "%lu 条未读提交", "带\"引号\"\n", "五",
                                             "Glass", "仓库名称"};
  EXPECT_EQ(found, expected);
}

// The files under frontend/desktop and frontend/services that make up the program.
std::vector<std::filesystem::path> front_end_sources() {
  std::vector<std::filesystem::path> sources;
  for (const char* folder : {"frontend/desktop", "frontend/services"}) {
    const std::filesystem::path dir = bb::testing::source_dir() / folder;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      const bool source = name.ends_with(".cc") || name.ends_with(".h");
      if (source && !name.ends_with("_test.cc")) sources.push_back(entry.path());
    }
  }
  return sources;
}

TEST(CatalogCoverage, EveryTextInTheCodeIsTranslated) {
  // Chinese texts the code compares with and never shows: a monitor status containing "改写" is
  // a rewritten history.
  const QStringList kNeverShown = {QStringLiteral("改写")};
  const Catalog& catalog = compiled_catalog();
  for (const std::filesystem::path& path : front_end_sources()) {
    std::ifstream file(path);
    std::stringstream code;
    code << file.rdbuf();
    for (const SourceText& source : bbll_texts(code.str())) {
      const QString key = QString::fromStdString(source.text);
      if (kNeverShown.contains(key)) continue;
      for (std::size_t i = 1; i < kUiLanguages.size(); ++i) {
        const char* language = kUiLanguages[i];
        const auto& table = catalog.table(QLatin1String(language));
        const auto entry = table.constFind(key);
        if (entry == table.constEnd()) {
          ADD_FAILURE() << path.filename() << ":" << source.line << " \"" << source.text
                        << "\" has no " << language << " translation";
        } else if (placeholders(*entry) != placeholders(key)) {
          ADD_FAILURE() << path.filename() << ":" << source.line << " \"" << source.text
                        << "\": the " << language << " translation \"" << entry->toStdString()
                        << "\" changes its placeholders";
        }
      }
    }
  }
}

// Each shipped file, language by language: every key translated in all seven languages, every
// translation non-empty and keeping its key's placeholders in count and order. The Chinese table
// rewords some source texts only: each of its keys is one of the file's texts.
TEST(CatalogCoverage, CatalogFilesAreCompleteAndKeepPlaceholders) {
  for (const char* name : {"Interface", "Messages", "System"}) {
    QFile file(QStringLiteral(":/catalogs/%1.json").arg(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_TRUE(document.isObject()) << name << ": " << error.errorString().toStdString();
    const QJsonObject languages = document.object();
    QStringList keys;
    for (std::size_t i = 1; i < kUiLanguages.size(); ++i) {
      const QJsonObject table = languages.value(QLatin1String(kUiLanguages[i])).toObject();
      for (auto it = table.begin(); it != table.end(); ++it) {
        if (!keys.contains(it.key())) keys << it.key();
      }
    }
    EXPECT_GT(keys.size(), 10) << name;
    EXPECT_EQ(languages.size(), static_cast<qsizetype>(kUiLanguages.size())) << name;
    const QJsonObject reworded = languages.value(QStringLiteral("zh")).toObject();
    for (auto it = reworded.begin(); it != reworded.end(); ++it) {
      EXPECT_TRUE(keys.contains(it.key())) << name << " zh rewords an unknown text \"" << it.key().toStdString() << "\"";
      EXPECT_EQ(placeholders(it.value().toString()), placeholders(it.key())) << name << " zh " << it.key().toStdString();
    }
    for (std::size_t i = 1; i < kUiLanguages.size(); ++i) {
      const char* language = kUiLanguages[i];
      const QJsonObject table = languages.value(QLatin1String(language)).toObject();
      for (const QString& key : keys) {
        const QString value = table.value(key).toString();
        EXPECT_FALSE(value.isEmpty())
            << name << " " << language << " lacks \"" << key.toStdString() << "\"";
        if (value.isEmpty()) continue;
        EXPECT_EQ(placeholders(value), placeholders(key))
            << name << " " << language << " \"" << value.toStdString() << "\"";
      }
    }
  }
}

// Chinese is the source language and was written for macOS: every text the front end shows in
// Chinese (its own and the core's messages) must read as this platform's, not name macOS things.
TEST(CatalogCoverage, ChineseTextsNameNoMacOSThings) {
  const QStringList kMacOSTerms = {QStringLiteral("Xcode"),  QStringLiteral(".app"),  QStringLiteral("签名"),
                                   QStringLiteral("打包"),   QStringLiteral("应用包"), QStringLiteral("菜单栏"),
                                   QStringLiteral("登录项"), QStringLiteral("横幅"),  QStringLiteral("系统设置")};
  QStringList shown;
  for (const std::filesystem::path& path : front_end_sources()) {
    std::ifstream file(path);
    std::stringstream code;
    code << file.rdbuf();
    for (const SourceText& source : bbll_texts(code.str())) shown << QString::fromStdString(source.text);
  }
  const QJsonObject core =
      QJsonDocument::fromJson(QByteArray::fromStdString(std::string(catalog_document()))).object();
  shown << core.value(QStringLiteral("en")).toObject().keys();
  for (const QString& source : shown) {
    const QString text = compiled_catalog().translate(QStringLiteral("zh"), source);
    for (const QString& term : kMacOSTerms) {
      EXPECT_FALSE(text.contains(term)) << "\"" << text.toStdString() << "\" names " << term.toStdString();
    }
  }
}

// The core passes its messages untranslated in the view model, the branch listing and the save
// answer; the front end shows them through BBLL, so every core message needs the front end's
// translations too. Only the texts the core fills in and hands to the notifications itself, and
// the fallback repository name (shown as a name), are left out.
TEST(CatalogCoverage, EveryCoreMessageIsTranslated) {
  const QJsonObject core =
      QJsonDocument::fromJson(QByteArray::fromStdString(std::string(catalog_document()))).object();
  const QStringList own_texts = {QStringLiteral("通知与独立提示音能力检查。未监控真实仓库。"),
                                 QStringLiteral("Git 仓库")};
  const QStringList keys = core.value(QStringLiteral("en")).toObject().keys();
  ASSERT_FALSE(keys.isEmpty());
  for (const QString& key : keys) {
    if (key.contains(u'{') || own_texts.contains(key)) continue;
    const std::string text = key.toStdString();
    if (std::ranges::find(kCommandLineMessageKeys, text) != kCommandLineMessageKeys.end()) continue;
    for (std::size_t i = 1; i < kUiLanguages.size(); ++i) {
      EXPECT_TRUE(compiled_catalog().table(QLatin1String(kUiLanguages[i])).contains(key))
          << "\"" << key.toStdString() << "\" has no " << kUiLanguages[i] << " translation";
    }
  }
}

}  // namespace
}  // namespace bb::desktop
