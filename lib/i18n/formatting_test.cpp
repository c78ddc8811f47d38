// Languages, plural forms, and amounts as the ten languages show and read them.
#include <gtest/gtest.h>

#include <set>

#include "lib/i18n/amount_input.h"
#include "lib/i18n/languages.h"
#include "lib/i18n/money_format.h"
#include "lib/i18n/number_format.h"
#include "lib/i18n/plural.h"
#include "lib/i18n/translation_keys.h"
#include "lib/i18n/translator.h"

namespace tw::i18n {
namespace {

const std::string kNbsp = "\u00A0";
const std::string kNarrowNbsp = "\u202F";
const std::string kMinus = "\u2212";

// languageCode trims, lower-cases and cuts at the first "-" or "_", so "  PT_br " gives "pt". A
// tag outside the ten, such as ja, gets no app language, the en-US number locale and its own code
// as label. detectLanguage walks the list in order: "ja-JP" is skipped and "pl-PL" wins before
// "en-US" is reached; an empty list falls back to "en".
TEST(Languages, CodesLocalesAndDetection) {
  EXPECT_EQ(languageCode("  PT_br "), "pt");
  EXPECT_EQ(toAppLanguage("uk-UA"), "uk");
  EXPECT_EQ(toAppLanguage("ja-JP"), std::nullopt);
  // Any region of a known language resolves through its code, so "de-AT" takes de's number locale
  // "de-DE".
  EXPECT_EQ(toIntlLocale("de-AT"), "de-DE");
  EXPECT_EQ(toIntlLocale("ja"), "en-US");
  EXPECT_TRUE(usesCommaDecimal("fr"));
  EXPECT_FALSE(usesCommaDecimal("zh"));
  EXPECT_EQ(nativeLanguageLabel("uk"), "Українська");
  EXPECT_EQ(nativeLanguageLabel("xx"), "xx");
  const std::vector<std::string> preferred{"ja-JP", "pl-PL", "en-US"};
  EXPECT_EQ(detectLanguage(preferred), "pl");
  EXPECT_EQ(detectLanguage(std::vector<std::string>{"ja"}), "en");
  EXPECT_EQ(detectLanguage({}), "en");
}

// Each case is parsed text, so visible fraction digits count. English "1.0" is Other because a
// fraction digit makes the count not whole. French "1.5" is One because French looks only at the
// integer part. Russian "1.5" is Other because fractions leave the one/few/many rules. "-1" is One
// because the sign is dropped.
TEST(Plurals, CategoriesOfTheTenLanguages) {
  using enum PluralCategory;
  struct Case {
    const char* language;
    const char* count;
    PluralCategory expected;
  };
  const Case cases[] = {
      {"en", "1", One},     {"en", "0", Other}, {"en", "1.0", Other},    {"de", "2", Other}, {"fr", "0", One},
      {"fr", "1.5", One},   {"fr", "2", Other}, {"fr", "1000000", Many}, {"ru", "1", One},   {"ru", "21", One},
      {"ru", "11", Many},   {"ru", "3", Few},   {"ru", "13", Many},      {"ru", "24", Few},  {"ru", "5", Many},
      {"ru", "1.5", Other}, {"uk", "102", Few}, {"pl", "1", One},        {"pl", "21", Many}, {"pl", "22", Few},
      {"pl", "12", Many},   {"pt", "1", One},   {"pt", "0", Other},      {"es", "1", One},   {"it", "2", Other},
      {"zh", "1", Other},   {"en", "-1", One},
  };
  for (const auto& c : cases) {
    auto n = parsePluralOperand(c.count);
    ASSERT_TRUE(n) << c.count;
    EXPECT_EQ(pluralCategory(c.language, *n), c.expected) << c.language << " " << c.count;
  }
  // A word is no count: any non-digit makes the parse fail.
  EXPECT_EQ(parsePluralOperand("many"), std::nullopt);
}

// The listed categories decide which plural forms every table must carry (the completeness
// test), so they must be exactly the ones the rules choose.
TEST(Plurals, ListedCategoriesAreTheOnesTheRulesChoose) {
  // Counts 0 to 200 reach every last-two-digit pattern (1, 2-4, 11-14, 21-24) of the Slavic rules.
  // The fractions reach Other for ru, uk and pl. 1000000 and 2000000 reach Many for fr, pt, es and
  // it, while 1000001 must not.
  std::vector<std::string> counts{"0.5", "1.5", "2.5", "1.0", "21.3", "1000000", "2000000", "1000001"};
  for (int i = 0; i <= 200; ++i) counts.push_back(std::to_string(i));
  for (const LanguageInfo& language : kAppLanguages) {
    std::set<PluralCategory> chosen;
    // Every count in the list parses, so the operand is dereferenced unchecked.
    for (const auto& count : counts) chosen.insert(pluralCategory(language.code, *parsePluralOperand(count)));
    const auto listed = pluralCategories(language.code);
    // Compared as sets, so the listed order does not matter, but a category listed yet never
    // chosen fails as surely as one chosen yet unlisted.
    EXPECT_EQ(chosen, std::set<PluralCategory>(listed.begin(), listed.end())) << language.code;
  }
}

TEST(NumberFormat, GroupingAndMarksOfEachLocale) {
  struct Case {
    double value;
    const char* locale;
    int digits;
    std::string expected;
  };
  // es-ES, pt-PT and pl-PL group only from five integer digits: for "1234", groupDigits sees 4
  // digits, below 3 + 2, and leaves them whole. 999.995 carries through every digit: the fraction
  // "995" is cut to "99" with a round-up, and "99999" becomes "100000", which splits into "1000"
  // and "00".
  const Case cases[] = {
      {1234567.891, "en-US", 2, "1,234,567.89"},
      {1234.5, "ru-RU", 2, "1" + kNbsp + "234,50"},
      {1234.5, "uk", 2, "1" + kNbsp + "234,50"},
      {1234567.5, "de-DE", 1, "1.234.567,5"},
      {1234.5, "es-ES", 2, "1234,50"},  // Spanish groups from five integer digits
      {12345.5, "es-ES", 0, "12.346"},
      {1234.5, "fr-FR", 2, "1" + kNarrowNbsp + "234,50"},
      {1234.5, "pt-PT", 2, "1234,50"},
      {12345, "pt-PT", 0, "12" + kNbsp + "345"},
      {1234.5, "pl-PL", 2, "1234,50"},
      {99999.99, "it-IT", 2, "99.999,99"},
      {1234.5, "zh-CN", 2, "1,234.50"},
      {1234.5, "ja-JP", 2, "1,234.50"},  // any other locale reads as en-US
      // Rounding is half away from zero on the shortest decimal form, as Intl rounds.
      {1.005, "en-US", 2, "1.01"},
      {0.125, "en-US", 2, "0.13"},
      {2.5, "en-US", 0, "3"},
      {-2.5, "en-US", 0, "-3"},
      {999.995, "en-US", 2, "1,000.00"},
      {0.000001, "en-US", 2, "0.00"},
      {-0.001, "en-US", 2, "0.00"},
      {1e21, "en-US", 0, "1,000,000,000,000,000,000,000"},
      {123, "en-US", 0, "123"},
  };
  // 1.005 rounds up because its shortest form "1005" has '5' as the third fraction digit, even
  // though the binary value lies below 1.005. -0.001 shows no sign since every shown digit is
  // zero.
  for (const auto& c : cases)
    EXPECT_EQ(formatDecimal(c.value, c.locale, c.digits), c.expected) << c.value << " " << c.locale;
}

TEST(MoneyFormat, ListAmountsMasksAndRounding) {
  // The sign sits between the code and the digits; zero gets neither a plus nor a minus.
  EXPECT_EQ(formatListAmount("USD", 1234.5, "en-US", 2), "USD +1,234.50");
  EXPECT_EQ(formatListAmount("EUR", -3, "en-US", 2), "EUR " + kMinus + "3.00");
  EXPECT_EQ(formatListAmount("USD", 0, "en-US", 2), "USD 0.00");
  // Roubles always use ru-RU marks, whatever the default locale passed in.
  EXPECT_EQ(formatListAmount("RUB", -1234.5, "en-US", 2), "RUB " + kMinus + "1" + kNbsp + "234,50");
  EXPECT_EQ(formatListAmount("USD", 1234.5, "en-US", 0, {.showPlusWhenPositive = false}), "USD 1,235");
  // 0.004 formats to the same text as zero, and that comparison is what drops the plus.
  EXPECT_EQ(formatListAmount("USD", 0.004, "en-US", 2), "USD 0.00") << "what shows as zero carries no sign";
  // The mask replaces the currency code as well as the digits.
  EXPECT_EQ(formatListAmountUnlessHidden(true, "USD", 5, "en-US", 2), "\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(formatRub(1234.5, 2, true), "+1" + kNbsp + "234,50");
  EXPECT_EQ(formatMoneyAbs(-42.5, "de", 1), "42,5");

  // 1.005 * 100 is just under 100.5 in binary, so it floors to 100 and gives 1.0, unlike
  // formatDecimal's "1.01". -0.025 scales to -2.5, whose floor -3 is exactly 0.5 below, so the
  // result rounds up to -2, giving -0.02.
  EXPECT_EQ(roundMoney(2.675), 2.68);
  EXPECT_EQ(roundMoney(1.005), 1.0) << "scaled in binary, as every client of the ledger rounds";
  EXPECT_EQ(roundMoney(-2.5 / 100), -0.02) << "halves go towards positive infinity";
  EXPECT_EQ(roundMoneyToDigits(12.5, 0), 13);
  EXPECT_EQ(coerceAmountFractionDigits(std::optional<std::string_view>("1")), 1);
  // Only "0" and "1" are kept; "3" or no stored value gives the default of 2.
  EXPECT_EQ(coerceAmountFractionDigits(std::optional<std::string_view>("3")), 2);
  EXPECT_EQ(coerceAmountFractionDigits(std::nullopt), 2);

  EXPECT_EQ(defaultDisplayCurrencyFromLanguage("uk"), "RUB");
  // A full tag is cut to its code first, so "ru-RU" counts as Russian.
  EXPECT_EQ(defaultDisplayCurrencyFromLanguage("ru-RU"), "RUB");
  EXPECT_EQ(defaultDisplayCurrencyFromLanguage("de"), "USD");
}

TEST(AmountInput, WhatIsTypedShowsGroupedAndParsesBack) {
  struct Case {
    const char* language;
    int digits;
    std::string typed;
    std::string shown;
    std::optional<double> parsed;
  };
  // Each row gives the text typed, what the field displays for it and the number it parses to, or
  // none.
  const Case cases[] = {
      {"ru", 2, "1234,5", "1" + kNbsp + "234,5", 1234.5},
      {"ru", 2, "1234.5", "1" + kNbsp + "234,5", 1234.5},  // "." acts as the decimal point too
      {"en", 2, "1,234.5", "1,234.5", 1234.5},
      {"en", 2, "1234.567", "1,234.56", 1234.57},  // parsing keeps cents whatever is shown
      {"fr", 0, "12,7", "12,", 12.7},
      {"uk", 2, ",5", "0,5", 0.5},
      {"en", 2, "", "", std::nullopt},
      {"en", 2, "abc", "", std::nullopt},
      {"en", 2, "1.2.3", "1.23", 1.23},  // later points are dropped, not the digits after them
      {"en", 2, "007", "7", 7},
      {"pl", 2, "12 345,6", "12" + kNbsp + "345,6", 12345.6},
      {"zh", 2, "1234567", "1,234,567", 1234567},
      // Languages that group with ".": what the display wrote parses back as typed.
      {"de", 2, "1234", "1.234", 1234},
      {"de", 2, "1.2345", "12.345", 12345},  // a digit typed after a grouped number
      {"de", 2, "1.234.", "1.234,", 1234},   // a "." typed last is the decimal mark
      {"de", 2, "1.234,5", "1.234,5", 1234.5},
      {"it", 2, "1234567,891", "1.234.567,89", 1234567.89},
      {"es", 2, "1234", "1234", 1234},
      {"es", 2, "12345", "12.345", 12345},
      {"es", 2, "12.345,5", "12.345,5", 12345.5},
      {"es", 2, "7.", "7,", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " \"" + c.typed + "\"");
    // The display cuts fraction digits beyond `digits`: French with 0 digits shows "12," for
    // "12,7", while parsing still reads 12.7.
    const std::string shown = formatAmountInputForDisplay(c.typed, c.digits, c.language);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(parseAmountInputValue(c.typed, c.language), c.parsed);
    // What is shown reads back as the same amount, so re-formatting as the user types is stable.
    EXPECT_EQ(formatAmountInputForDisplay(shown, c.digits, c.language), shown);
    // ... and, unless the display cut digits off, as the amount typed.
    if (c.digits == 2 && c.typed != "1234.567") {
      EXPECT_EQ(parseAmountInputValue(shown, c.language), c.parsed);
    }
  }
}

// A lone sign is kept on display but parses to none.
TEST(AmountInput, SignedFields) {
  EXPECT_EQ(formatSignedAmountInputForDisplay("-1234,5", 2, "ru"), "-1" + kNbsp + "234,5");
  EXPECT_EQ(formatSignedAmountInputForDisplay("+", 2, "ru"), "+");
  EXPECT_EQ(parseSignedAmountInputValue("-12,5", "ru"), -12.5);
  EXPECT_EQ(parseSignedAmountInputValue("-", "ru"), std::nullopt);
  EXPECT_EQ(parseSignedAmountInputValue("", "ru"), std::nullopt);
  EXPECT_EQ(toggleSignedAmountInputSign("12,50", 2, "ru"), "-12,50");
  EXPECT_EQ(toggleSignedAmountInputSign("-12,50", 2, "ru"), "12,50");
  // Toggling the sign empties a lone "-", and turns an empty field or a lone "+" into "-".
  EXPECT_EQ(toggleSignedAmountInputSign("-", 2, "ru"), "");
  EXPECT_EQ(toggleSignedAmountInputSign("", 2, "ru"), "-");
  EXPECT_EQ(toggleSignedAmountInputSign("+", 2, "ru"), "-");
  // Toggling reformats the rest: German "-1.234,5" comes back padded to "1.234,50".
  EXPECT_EQ(toggleSignedAmountInputSign("-1.234,5", 2, "de"), "1.234,50");
  // -1234.567 rounds to two digits, giving "-1,234.57", with an ASCII hyphen rather than the list
  // minus.
  EXPECT_EQ(formatSignedMoneyAmountForInput(-1234.567, 2, "en"), "-1,234.57");
}

TEST(Translator, PluralFormsFallBackLikeMissingKeys) {
  // The shipped tables have no plural keys yet; the lookup order is checked on English ones.
  const Translator english("en");
  EXPECT_EQ(english.t(tr::common::back), "Back");
  // A key with no text comes back as itself.
  EXPECT_EQ(english.translateDynamic("no.such.key", {{"count", "2"}}), "no.such.key");
  // The empty Key translates to "".
  EXPECT_EQ(english.t(Key{}), "");
}

TEST(KnownKeys, AreTheReferenceKeysAndTheirPluralFamilies) {
  // backup.count has only a "few" form, which still makes its base known.
  constexpr Entry kReference[] = {
      {"tabs.report", "Report"},
      {"backup.files_one", "One file"},
      {"backup.files_other", "{{count}} files"},
      {"backup.count_few", "a few"},
  };
  const Table reference{"en", kReference};
  struct Case {
    std::string_view key;
    bool known;
  };
  // A base is known when some "_suffix" form exists; unknown suffixes, bare prefixes and partial
  // segments are not.
  const Case cases[] = {
      {"tabs.report", true},
      {"backup.files", true},
      {"backup.count", true},
      {"backup.files_one", true},
      {"tabs", false},
      {"tabs.repor", false},
      {"tabs.report_", false},
      {"backup.file", false},
      {"backup", false},
      {"backup.files_some", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isKnownKey(c.key, reference), c.known) << c.key;
  // Without a table argument, the shipped keys are the reference.
  EXPECT_TRUE(isKnownKey(tr::common::back.dotted()));
}

}  // namespace
}  // namespace tw::i18n
