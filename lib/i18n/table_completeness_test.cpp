// Every language's table against the English one: every key, every {{placeholder}} and every
// plural form that the language's rules choose, and nothing English lacks. A gap would show the
// English text (or the bare key) in the middle of a translated screen.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/i18n/languages.h"
#include "lib/i18n/plural.h"
#include "lib/i18n/table.h"
#include "lib/i18n/translator.h"

namespace tw::i18n {
namespace {

struct PluralKey {
  std::string_view base;
  PluralCategory category;
};

// "backup.summaryAccounts_one" -> {"backup.summaryAccounts", One}, i18next's suffixes.
std::optional<PluralKey> splitPluralKey(std::string_view key) {
  using enum PluralCategory;
  const auto underscore = key.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0) return std::nullopt;
  const std::string_view suffix = key.substr(underscore + 1);
  for (const PluralCategory category : {Zero, One, Two, Few, Many, Other}) {
    if (suffix == pluralSuffix(category)) return PluralKey{key.substr(0, underscore), category};
  }
  return std::nullopt;
}

std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> names;
  for (auto open = text.find("{{"); open != std::string_view::npos; open = text.find("{{", open + 2)) {
    const auto close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    names.emplace(text.substr(open + 2, close - open - 2));
  }
  return names;
}

bool rulesChoose(std::string_view language, PluralCategory category) {
  for (const PluralCategory c : pluralCategories(language)) {
    if (c == category) return true;
  }
  return false;
}

// What `table` lacks or adds against `english`, one line per fault naming language and key.
// Plural forms follow the table's own language: Russian needs key_few where English has none,
// Chinese needs only key_other. A "one" form may leave out {{count}}, as "One account" does.
std::vector<std::string> compareWithEnglish(const Table& english, const Table& table) {
  const std::string code(table.code);
  std::map<std::string_view, std::string_view> texts;
  for (const Entry& e : table.entries) texts.emplace(e.key, e.text);
  std::map<std::string_view, std::string_view> englishTexts;
  std::map<std::string_view, std::map<PluralCategory, std::string_view>> englishPlurals;
  for (const Entry& e : english.entries) {
    englishTexts.emplace(e.key, e.text);
    if (auto plural = splitPluralKey(e.key)) englishPlurals[plural->base][plural->category] = e.text;
  }

  std::vector<std::string> problems;
  const auto comparePlaceholders = [&](std::string_view key, std::string_view text, std::string_view englishText,
                                       bool countOptional) {
    auto own = placeholders(text);
    auto wanted = placeholders(englishText);
    if (countOptional) {
      own.erase("count");
      wanted.erase("count");
    }
    for (const auto& name : wanted) {
      if (!own.contains(name)) {
        problems.push_back(code + ": key '" + std::string(key) + "' lacks the placeholder {{" + name +
                           "}} that English has");
      }
    }
    for (const auto& name : own) {
      if (!wanted.contains(name)) {
        problems.push_back(code + ": key '" + std::string(key) + "' has the placeholder {{" + name +
                           "}} that English lacks");
      }
    }
  };

  for (const Entry& e : english.entries) {
    if (splitPluralKey(e.key)) continue;  // below, by the table's own plural rules
    const auto found = texts.find(e.key);
    if (found == texts.end()) {
      problems.push_back(code + ": key '" + std::string(e.key) + "' is missing");
    } else {
      comparePlaceholders(e.key, found->second, e.text, false);
    }
  }
  for (const auto& [base, forms] : englishPlurals) {
    for (const PluralCategory category : pluralCategories(table.code)) {
      const std::string key = std::string(base) + "_" + std::string(pluralSuffix(category));
      const auto found = texts.find(key);
      if (found == texts.end()) {
        problems.push_back(code + ": key '" + key + "' is missing: " + code + "'s plural rules need the '" +
                           std::string(pluralSuffix(category)) + "' form");
        continue;
      }
      // Compared with English's form of the same category, else with its general one.
      const auto same = forms.find(category);
      const auto general = forms.find(PluralCategory::Other);
      const std::string_view englishText =
          same != forms.end() ? same->second : (general != forms.end() ? general->second : forms.begin()->second);
      comparePlaceholders(key, found->second, englishText, category == PluralCategory::One);
    }
  }
  for (const Entry& e : table.entries) {
    const auto plural = splitPluralKey(e.key);
    if (plural && englishPlurals.contains(plural->base)) {
      if (!rulesChoose(table.code, plural->category)) {
        problems.push_back(code + ": key '" + std::string(e.key) + "' is a plural form that " + code +
                           "'s rules never choose");
      }
    } else if (!englishTexts.contains(e.key)) {
      problems.push_back(code + ": key '" + std::string(e.key) + "' is not in English");
    }
  }
  return problems;
}

TEST(TranslationTables, EveryLanguageHasEveryEnglishKeyPlaceholderAndPluralForm) {
  for (const LanguageInfo& language : kAppLanguages) {
    const Table& table = tableFor(language.code);
    ASSERT_EQ(table.code, language.code) << "no table of its own";
    for (const std::string& problem : compareWithEnglish(kEn, table)) ADD_FAILURE() << problem;
  }
}

// The check itself, on small tables with one fault of each kind.
constexpr Entry kEnglish[] = {
    {"tabs.report", "Report"},
    {"backup.line", "{{count}} accounts, {{amount}}"},
    {"txn.count_one", "One transaction"},
    {"txn.count_other", "{{count}} transactions"},
};

TEST(TranslationTableCheck, NamesLanguageKeyAndWhatIsWrong) {
  constexpr Entry kRussian[] = {
      {"backup.line", "{{count}} счетов, {{sum}}"},
      {"txn.count_one", "{{count}} операция"},
      {"txn.count_few", "{{count}} операции"},
      {"txn.count_other", "операции"},
      {"tabs.extra", "Лишнее"},
  };
  const std::vector<std::string> expected{
      "ru: key 'tabs.report' is missing",
      "ru: key 'backup.line' lacks the placeholder {{amount}} that English has",
      "ru: key 'backup.line' has the placeholder {{sum}} that English lacks",
      "ru: key 'txn.count_many' is missing: ru's plural rules need the 'many' form",
      "ru: key 'txn.count_other' lacks the placeholder {{count}} that English has",
      "ru: key 'tabs.extra' is not in English",
  };
  EXPECT_EQ(compareWithEnglish({"en", kEnglish}, {"ru", kRussian}), expected);
}

TEST(TranslationTableCheck, PluralFormsFollowTheLanguagesOwnRules) {
  // German: English's two forms, the "one" form without the number.
  constexpr Entry kGerman[] = {
      {"tabs.report", "Bericht"},
      {"backup.line", "{{amount}}: {{count}} Konten"},
      {"txn.count_one", "Eine Buchung"},
      {"txn.count_other", "{{count}} Buchungen"},
  };
  EXPECT_EQ(compareWithEnglish({"en", kEnglish}, {"de", kGerman}), std::vector<std::string>{});

  // Chinese: only the general form, and a "one" form it would never use is flagged.
  constexpr Entry kChinese[] = {
      {"tabs.report", "报表"},
      {"backup.line", "{{count}} 个账户，{{amount}}"},
      {"txn.count_one", "一笔交易"},
      {"txn.count_other", "{{count}} 笔交易"},
  };
  EXPECT_EQ(compareWithEnglish({"en", kEnglish}, {"zh", kChinese}),
            std::vector<std::string>{"zh: key 'txn.count_one' is a plural form that zh's rules never choose"});

  // English itself must carry both of its forms.
  constexpr Entry kEnglishWithoutOther[] = {{"txn.count_one", "One transaction"}};
  EXPECT_EQ(compareWithEnglish({"en", kEnglishWithoutOther}, {"en", kEnglishWithoutOther}),
            std::vector<std::string>{"en: key 'txn.count_other' is missing: en's plural rules need the 'other' form"});
}

}  // namespace
}  // namespace tw::i18n
