// The order of titles in lists, and the keys and colours of new categories and tags.
#include "lib/ledger/title_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/ledger/labels.h"

namespace tw {
namespace {

TEST(TitleOrder, ComparesIgnoringCaseAndAccentsWithNumbersByValue) {
  struct Case {
    const char* a;
    const char* b;
    const char* locale;
    int expected;
  };
  // Traces worth knowing: "Card 0" adds a number unit of length zero, so it sorts after "Card".
  // "Card 0" and "Card 00" both reduce to that same unit. "Card-2" follows "Card 2" because both
  // separators are punctuation units compared by code point.
  const Case cases[] = {
      {"Card 2", "Card 10", "en", -1},
      {"card 10", "Card 9", "en", 1},
      {"Card 007", "Card 7", "en", 0},
      {"Card 0", "Card 00", "en", 0},
      {"Card 0", "Card", "en", 1},
      {"  Wallet ", "wallet", "en", 0},
      {"Épargne", "epargne", "fr", 0},
      {"Église", "Eglise 2", "fr", -1},
      {"Über", "Uber", "de", 0},
      {"Straße", "strasse", "de", 0},
      {"Œuvre", "oeuvre", "fr", 0},
      {"Zürich", "Zug", "de", 1},
      {"Ärzte", "Bank", "de", -1},
      {"Ёлка", "елка", "ru", 0},
      {"Ёлка", "Жук", "ru", -1},
      {"Ключ", "ключ", "ru", 0},
      {"Ґанок", "Гуси", "uk", 1},  // ґ follows г
      {"Ґанок", "Дім", "uk", -1},
      {"Іграшки", "Йога", "uk", -1},  // и, і, ї, й
      {"Їжа", "Іграшки", "uk", 1},
      {"Їжа", "Йогурт", "uk", -1},
      {"Єнот", "Жаба", "uk", -1},
      {"Ά", "α", "el", 0},
      {"Άλφα", "Βήτα", "el", -1},
      {"Łódź", "Lodz", "en", 0},
      {"Łódź", "Lodz", "pl", 1},  // ł and ó are letters of their own in Polish
      {"Łódź", "Lz", "pl", 1},
      {"Żaba", "Źle", "pl", 1},
      {"Año", "Anzuelo", "es", 1},  // ñ follows n in Spanish
      {"Año", "Anzuelo", "en", -1},
      {"Cafe\u0301", "Café", "fr", 0},  // a decomposed accent
      {"Card-2", "Card 2", "en", 1},
      {"2 Cards", "Cards", "en", -1},  // numbers before letters
      {"Bank", "Банк", "en", -1},      // Latin before Cyrillic
      {"", "a", "en", -1},
  };
  for (const Case& c : cases) {
    // The reversed call must give the negated result, so every case also checks that the order is
    // antisymmetric.
    EXPECT_EQ(compareTitles(c.a, c.b, c.locale), c.expected) << c.a << " vs " << c.b << " in " << c.locale;
    EXPECT_EQ(compareTitles(c.b, c.a, c.locale), -c.expected) << c.b << " vs " << c.a << " in " << c.locale;
  }
}

TEST(TitleOrder, SortsAccountsStablyByTitle) {
  std::vector<ledger::Account> accounts;
  // Ids record input position. The ties "Card 2"/"card 2" and " Épargne"/"epargne" must come out
  // in input order, and "card 10" must follow both twos by value.
  for (const char* title : {"card 10", "Wallet", "Card 2", " Épargne", "card 2", "epargne", "Card 1"}) {
    ledger::Account a;
    a.id = std::to_string(accounts.size());
    a.title = title;
    accounts.push_back(a);
  }
  std::vector<std::string> order;
  for (const ledger::Account& a : sortAccountsByTitle(accounts, "fr")) order.push_back(a.title);
  EXPECT_EQ(order,
            (std::vector<std::string>{"Card 1", "Card 2", "card 2", "card 10", " Épargne", "epargne", "Wallet"}));
}

TEST(Labels, KeysAreTrimmedAndLowerCasedByLocale) {
  struct Case {
    const char* title;
    const char* locale;
    const char* key;
  };
  const Case cases[] = {
      {"  Food\u00A0", "en", "food"}, {"ПРОДУКТЫ", "ru", "продукты"},
      {"Café", "fr", "café"},  // accents stay: "Cafe" is another name
      {"ISTANBUL", "en", "istanbul"}, {"ISTANBUL", "tr", "ıstanbul"},
      {"İzmir", "tr-TR", "izmir"},
  };
  for (const Case& c : cases) EXPECT_EQ(uniqueLabelKey(c.title, c.locale), c.key) << c.title << " in " << c.locale;
}

TEST(Labels, CategoryColoursCycleThroughThePresets) {
  EXPECT_EQ(kPresetAccountColors.front(), "#E53935");
  EXPECT_EQ(kPresetAccountColors.back(), "#212121");
  EXPECT_EQ(pickCategoryColor(0), "#E53935");
  // Index 45 gives the last preset and 46 the first again, so these expectations pin a cycle of
  // 46. The -1 case wrapping to the last preset shows that negative indexes count back from the
  // end.
  EXPECT_EQ(pickCategoryColor(45), "#212121");
  EXPECT_EQ(pickCategoryColor(46), "#E53935");
  EXPECT_EQ(pickCategoryColor(47), "#FF1744");
  EXPECT_EQ(pickCategoryColor(-1), "#212121");
}

TEST(Labels, DuplicateErrorsAreKnownByTheirMessage) {
  EXPECT_TRUE(isDuplicateCategoryError(Error{"ERR_DUPLICATE_CATEGORY"}));
  EXPECT_FALSE(isDuplicateCategoryError(Error{"ERR_DUPLICATE_TAG"}));
  EXPECT_TRUE(isDuplicateTagError(Error{"SOME_CODE", "ERR_DUPLICATE_TAG"}));
  // A matching first field is not enough when a second one is given and differs, while the second
  // field alone can carry the match.
  EXPECT_FALSE(isDuplicateTagError(Error{"ERR_DUPLICATE_TAG", "tag exists"}));
}

}  // namespace
}  // namespace tw
