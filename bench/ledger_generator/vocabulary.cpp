/*
 * Holds the fixed word tables a synthetic ledger is made from and hands each one out as a
 * read-only span. The payee lists are declared first because kCategories points into them, and a
 * constexpr table can only refer to arrays defined above it. The other tables stand alone. All of
 * them are fixed at compile time, so changing the order or contents of any table changes what a
 * pick by index returns for the same seed.
 */
#include "bench/ledger_generator/vocabulary.h"

#include <array>

namespace tw::ledgergen {
namespace {

using Words = std::string_view;

// Fields are code, hundredthsPerEuro and wholeUnits. EUR's 100 is the one-to-one entry the others
// are read against, so GBP's 86 means 0.86 pounds per euro's worth. JPY is the only entry with
// wholeUnits set. EUR must stay at index 0, because currencyInfo falls back to that element.
constexpr std::array<CurrencyInfo, 6> kCurrencies{{
    {"EUR", 100, false},
    {"USD", 110, false},
    {"RUB", 9000, false},
    {"GBP", 86, false},
    {"JPY", 16000, true},
    {"CHF", 96, false},
}};

// Fields in order: title, bankName, productType, iconId, color, currency, everyday. Every currency
// code here appears in kCurrencies; a code that did not would be read as EUR by currencyInfo. Nine
// templates are everyday accounts, and the five savings, deposit and brokerage ones are not. An
// empty bankName marks the three cash accounts.
constexpr std::array<AccountTemplate, 14> kAccounts{{
    {"Wallet", "", "cash", "wallet", "#43A047", "EUR", true},
    {"Girokonto", "Deutsche Bank", "debit_card", "card", "#1E88E5", "EUR", true},
    {"Visa Gold", "Commerzbank", "credit_card", "card", "#FDD835", "EUR", true},
    {"Savings", "Chase", "savings", "piggy", "#8E24AA", "USD", false},
    {"Вклад «Накопительный»", "Сбербанк", "deposit", "bank", "#2E7D32", "RUB", false},
    {"Portfolio", "Interactive Brokers", "brokerage", "chart", "#6D4C41", "USD", false},
    {"財布", "", "cash", "cash", "#F4511E", "JPY", true},
    {"Monzo", "Monzo", "debit_card", "card", "#FF7043", "GBP", true},
    {"Тинькофф Black", "Тинькофф", "debit_card", "card", "#212121", "RUB", true},
    {"Tagesgeld", "ING", "deposit", "bank", "#FB8C00", "EUR", false},
    {"ETF depot", "Trade Republic", "brokerage", "chart", "#00897B", "EUR", false},
    {"Amex", "American Express", "credit_card", "card", "#3949AB", "USD", true},
    {"Compte courant", "Crédit Agricole", "debit_card", "card", "#C62828", "CHF", true},
    {"Наличные", "", "cash", "cash", "#7CB342", "RUB", true},
}};

// Shared by food and food.groceries. The latter has the highest weight of all, 30, and spans 500
// to 12000 euro cents, which is 5 to 120 euros. A std::array's declared size must match its
// initializer count here: a larger size pads with empty string_views that a pick could return.
constexpr std::array<Words, 10> kGroceries{
    "Lidl",   "REWE",        "Пятёрочка",       "Tesco Express", "Carrefour Market", "Ашан", "セブン-イレブン",
    "Migros", "Whole Foods", "Edeka \"Center\""};
constexpr std::array<Words, 6> kBakery{"Bäckerei Müller", "Boulangerie Paul", "Хлебница", "Le Pain Quotidien", "Kamps",
                                       "Bakery"};
// Only eating_out.cafes uses this list, at 250 to 2500 cents, with weight 16, second only to
// groceries.
constexpr std::array<Words, 8> kCafes{"Starbucks",   "Café Einstein", "Кофемания",   "Pret A Manger",
                                      "Blue Bottle", "Costa",         "Шоколадница", "Tim Hortons"};
// Shared by the eating_out parent and eating_out.restaurants; some entries hold guillemets, an
// apostrophe or kanji inside one title.
constexpr std::array<Words, 8> kRestaurants{"Vapiano",           "Пиццерия «Марио»", "Wagamama",           "Nando's",
                                            "Ресторан «Пушкин»", "Sushi Bar 寿司",   "Trattoria da Luigi", "Five Guys"};
constexpr std::array<Words, 6> kFuel{"Shell", "Aral", "Лукойл", "BP", "Esso", "Газпромнефть"};
// Used by transport and transport.public; it mixes a Latin-and-katakana title with Cyrillic and
// plain Latin ones.
constexpr std::array<Words, 6> kPublicTransport{"BVG Monatskarte", "Метро", "Oyster top-up",
                                                "Deutsche Bahn",   "SNCF",  "Suica チャージ"};
constexpr std::array<Words, 5> kTaxi{"Uber", "Яндекс Go", "Bolt", "FreeNow", "Lyft"};
// Used only by housing.rent, whose range of 70000 to 140000 cents is 700 to 1400 euros, with
// weight 1.
constexpr std::array<Words, 4> kRent{"Rent", "Miete", "Аренда квартиры", "Loyer"};
constexpr std::array<Words, 6> kUtilities{"Vattenfall", "Мосэнергосбыт", "Thames Water",
                                          "Stadtwerke", "ЖКУ",           "Internet, phone"};
constexpr std::array<Words, 7> kClothes{"H&M", "Zara", "Uniqlo", "Zalando", "Спортмастер", "Decathlon", "Primark"};
// Only shopping.electronics draws from this list, over the widest range of any expense category,
// 2000 to 150000 cents.
constexpr std::array<Words, 6> kElectronics{"MediaMarkt", "Apple Store", "М.Видео",
                                            "Saturn",     "Amazon",      "ヨドバシカメラ"};
constexpr std::array<Words, 5> kPharmacy{"Apotheke", "Аптека 36,6", "Boots", "dm-drogerie markt", "Rossmann"};
constexpr std::array<Words, 4> kDoctor{"Dr. med. Schmidt", "Клиника «Медси»", "Dentist", "Physiotherapie"};
// Only leisure.subscriptions uses these, at 499 to 1799 cents, which is 4.99 to 17.99 euros.
constexpr std::array<Words, 6> kSubscriptions{"Netflix", "Spotify",   "YouTube Premium",
                                              "iCloud+", "Кинопоиск", "Disney+"};
constexpr std::array<Words, 5> kCinema{"CinemaxX", "Киномакс", "Odeon", "Yorck Kino", "Cineworld"};
constexpr std::array<Words, 5> kFlights{"Lufthansa", "Аэрофлот", "easyJet", "Ryanair", "ANA 全日空"};
constexpr std::array<Words, 5> kHotels{"Booking.com", "Airbnb", "Marriott", "Отель «Космос»", "ホテル東京"};
constexpr std::array<Words, 4> kCourses{"Coursera", "Udemy", "Goethe-Institut", "Skyeng"};
constexpr std::array<Words, 4> kGifts{"Birthday present", "Подарок маме", "Wedding gift", "Geschenk"};
constexpr std::array<Words, 3> kCharity{"UNICEF", "Red Cross", "Фонд «Подари жизнь»"};
// Used only by salary: 250000 to 600000 cents, which is 2500 to 6000 euros, with weight 10, the
// highest among the income categories.
constexpr std::array<Words, 3> kSalary{"Salary", "Зарплата", "Gehalt"};
// Freelance payees; "Invoice #" ends in a bare number sign, and one Russian title holds a comma.
constexpr std::array<Words, 4> kFreelance{"Invoice #", "Upwork", "Фриланс, проект", "Consulting"};
constexpr std::array<Words, 3> kInterest{"Interest", "Проценты по вкладу", "Zinsen"};
constexpr std::array<Words, 3> kDividends{"Dividend", "Дивиденды", "Ausschüttung"};
constexpr std::array<Words, 3> kGiftsReceived{"Gift from grandma", "Подарок", "Cashback"};

// Amounts are in euro cents and scaled to the account's currency.
constexpr std::array<CategoryTemplate, 33> kCategories{{
    {"food", "Food", "expense", "", "#43A047", 300, 9000, 2, kGroceries},
    {"food.groceries", "Groceries", "", "food", "#66BB6A", 500, 12000, 30, kGroceries},
    {"food.bakery", "Bakery", "", "food", "#9CCC65", 150, 1500, 8, kBakery},
    {"eating_out", "Eating out", "expense", "", "#FB8C00", 300, 8000, 3, kRestaurants},
    {"eating_out.cafes", "Cafés, bars", "", "eating_out", "#FFA726", 250, 2500, 16, kCafes},
    {"eating_out.restaurants", "Restaurants", "", "eating_out", "#FFB74D", 1500, 15000, 6, kRestaurants},
    {"transport", "Transport", "expense", "", "#1E88E5", 200, 6000, 2, kPublicTransport},
    {"transport.fuel", "Fuel", "", "transport", "#42A5F5", 3000, 9000, 5, kFuel},
    {"transport.public", "Public transport", "", "transport", "#64B5F6", 200, 8600, 10, kPublicTransport},
    {"transport.taxi", "Taxi", "", "transport", "#90CAF9", 700, 4500, 4, kTaxi},
    {"housing", "Housing", "expense", "", "#6D4C41", 3000, 30000, 1, kUtilities},
    {"housing.rent", "Rent", "", "housing", "#8D6E63", 70000, 140000, 1, kRent},
    {"housing.utilities", "Utilities", "", "housing", "#A1887F", 2000, 20000, 2, kUtilities},
    {"shopping", "Shopping", "expense", "", "#8E24AA", 1000, 20000, 2, kClothes},
    {"shopping.clothes", "Clothes & shoes", "", "shopping", "#AB47BC", 1500, 15000, 4, kClothes},
    {"shopping.electronics", "Electronics", "", "shopping", "#BA68C8", 2000, 150000, 1, kElectronics},
    {"health", "Health", "expense", "", "#E53935", 500, 15000, 1, kPharmacy},
    {"health.pharmacy", "Pharmacy", "", "health", "#EF5350", 300, 6000, 3, kPharmacy},
    {"health.doctor", "Doctor", "", "health", "#E57373", 3000, 25000, 1, kDoctor},
    {"leisure", "Leisure \"fun\"", "expense", "", "#00ACC1", 500, 8000, 2, kCinema},
    {"leisure.subscriptions", "Subscriptions", "", "leisure", "#26C6DA", 499, 1799, 3, kSubscriptions},
    {"leisure.cinema", "Cinema", "", "leisure", "#4DD0E1", 800, 3000, 2, kCinema},
    {"travel", "Путешествия", "expense", "", "#3949AB", 5000, 90000, 1, kHotels},
    {"travel.flights", "Авиабилеты", "", "travel", "#5C6BC0", 6000, 120000, 1, kFlights},
    {"travel.hotels", "Отели", "", "travel", "#7986CB", 8000, 90000, 1, kHotels},
    {"education", "Education", "expense", "", "#00897B", 2000, 50000, 1, kCourses},
    {"gifts", "Gifts & charity", "expense", "", "#D81B60", 1000, 10000, 2, kGifts},
    {"gifts.charity", "Charity", "", "gifts", "#EC407A", 500, 10000, 1, kCharity},
    {"salary", "Salary", "income", "", "#2E7D32", 250000, 600000, 10, kSalary},
    {"freelance", "Freelance", "income", "", "#558B2F", 20000, 250000, 3, kFreelance},
    {"investments", "Investment income", "income", "", "#827717", 500, 30000, 2, kDividends},
    {"investments.interest", "Interest", "", "investments", "#9E9D24", 100, 5000, 3, kInterest},
    {"gifts_received", "Gifts received", "income", "", "#F9A825", 2000, 30000, 1, kGiftsReceived},
}};

// Five group titles; the last two are Cyrillic and Japanese.
constexpr std::array<Words, 5> kGroupTitles{"Everyday", "Savings & investments", "Travel", "Семья", "家族"};
// Fourteen distinct tag titles across English, Russian, Japanese and transliterated words.
constexpr std::array<Words, 14> kTagTitles{"Vacation", "Work",    "Kids",        "Отпуск",        "Business trip",
                                           "Dacha",    "Wedding", "Health",      "Reimbursable",  "Подарки",
                                           "Car",      "ペット",  "Home office", "Tax-deductible"};
// Notes aimed at text handling: an embedded newline, three leading spaces, an emoji, German-style
// quotes, a section sign, a dash and a comma-decimal amount. Each is kept exactly as typed in the
// literal.
constexpr std::array<Words, 24> kNotes{
    "Weekly shopping for the family, mostly vegetables and things for the kids' lunch boxes",
    "Split with Anna, she owes me half; reminded her on Friday",
    "Für das Büro, Rechnung liegt im Ordner „Steuer 2023“ im Schrank",
    "на дачу: рассада, удобрения, перчатки и новая лейка",
    "Paid by card, receipt lost — amount taken from the bank statement",
    "Birthday dinner 🎂 with the whole team, my share including the tip",
    "Line one of the note\nline two: the details that did not fit on the first line",
    "Refund expected within 14 days, ticket number 58213 with customer service",
    "Продукты на неделю, список в заметках на телефоне",
    "お土産 for colleagues in the Berlin office",
    "Quarterly payment, see contract §4 for the notice period",
    "Took the \"express\" option this time, normally it is the cheaper one",
    "Cash from the ATM at the station, the machine charged a fee",
    "Geteilt mit Jonas, er zahlt nächstes Mal",
    "Reimbursed by employer next month, submitted in the expense tool",
    "Школа: канцтовары и форма для младшего",
    "Annual plan, cheaper than monthly; cancel before renewal if unused",
    "Gift card used, remainder 12,50 still on the card",
    "Trip to Lisbon — day 3, dinner near the river",
    "Repair of the bike's back wheel and a new chain",
    "Ремонт, часть 2: плитка и затирка",
    "   indented note kept as typed",
    "Parking at the airport for the long weekend",
    "Deposit for the flat viewing, refundable",
};
// Six transfer titles in English, Russian and German.
constexpr std::array<Words, 6> kTransferTitles{"Transfer",  "Перевод",    "Top-up",
                                               "Umbuchung", "To savings", "Credit card payment"};
// Fields are latitudeE4 and longitudeE4. Negative values occur on both axes, one latitude and
// three longitudes, so signed coordinates are exercised on each.
constexpr std::array<Place, 8> kPlaces{{
    {525200, 134050},
    {557558, 376173},
    {356762, 1396503},
    {515074, -1278},
    {407128, -740060},
    {487000, 23522},
    {385223, -91393},
    {-338688, 1512093},
}};
// Symbols stay lower case, including the all-digit one, as the field's comment requires.
// priceCents is an integer, so 17250 reads as 172.50 and 265 as 2.65.
constexpr std::array<Holding, 6> kHoldings{{
    {"aapl", "Apple Inc.", 17250},
    {"msft", "Microsoft", 33120},
    {"vwce", "Vanguard FTSE All-World", 10345},
    {"sber", "Сбербанк ао", 265},
    {"7203", "トヨタ自動車", 1980},
    {"iwda", "iShares Core MSCI World", 8411},
}};
// Attachment names with spaces, a comma, a Cyrillic name and several extensions, so names that
// carry separators are present.
constexpr std::array<Words, 6> kAttachmentNames{"receipt.jpg",         "Rechnung 2023-04.pdf", "чек.png",
                                                "invoice, signed.pdf", "photo.heic",           "warranty card.pdf"};
constexpr std::array<Words, 6> kGoalTitles{
    "Vacation in Japan", "Emergency fund", "Новый ноутбук", "Wedding", "Car", "Umzug"};
constexpr std::array<Words, 6> kUserCategoryTitles{"Pets",   "Hobbies, crafts", "Кошка",
                                                   "Garden", "Books & comics",  "Sport"};
// Every suffix starts with a space so it can follow a payee name directly, as in Lidl Berlin
// Mitte; one suffix carries a comma.
constexpr std::array<Words, 10> kTitleSuffixes{
    " Berlin Mitte",    " — Москва", " Tokyo 渋谷", " London Bridge",      " Hamburg Hbf",
    " Санкт-Петербург", " München",  " Paris 11e",  " online, order 4711", " Zürich HB"};
// These use the same #RRGGBB form as the colors in the account and category tables.
constexpr std::array<Words, 8> kColors{"#E53935", "#1E88E5", "#43A047", "#FDD835",
                                       "#8E24AA", "#00ACC1", "#6D4C41", "#546E7A"};

}  // namespace

// The span views a namespace-scope constexpr array with static storage, so it stays valid for the
// whole program.
std::span<const CurrencyInfo> currencies() { return kCurrencies; }

// Linear search over six entries. An unknown or empty code returns the first entry, EUR, rather
// than failing, so a caller cannot tell a miss from a real EUR.
const CurrencyInfo& currencyInfo(std::string_view code) {
  for (const auto& info : kCurrencies)
    if (info.code == code) return info;
  return kCurrencies[0];
}

// Like currencies(), each accessor below returns a span of const elements over its table: nothing
// is copied, and callers cannot alter the tables.
std::span<const AccountTemplate> accountTemplates() { return kAccounts; }
std::span<const CategoryTemplate> categoryTemplates() { return kCategories; }
std::span<const std::string_view> groupTitles() { return kGroupTitles; }
std::span<const std::string_view> tagTitles() { return kTagTitles; }
std::span<const std::string_view> notes() { return kNotes; }
std::span<const std::string_view> transferTitles() { return kTransferTitles; }
std::span<const Place> places() { return kPlaces; }
std::span<const Holding> holdings() { return kHoldings; }
std::span<const std::string_view> attachmentNames() { return kAttachmentNames; }
std::span<const std::string_view> goalTitles() { return kGoalTitles; }
std::span<const std::string_view> userCategoryTitles() { return kUserCategoryTitles; }
std::span<const std::string_view> titleSuffixes() { return kTitleSuffixes; }
std::span<const std::string_view> colors() { return kColors; }

}  // namespace tw::ledgergen
