#include "lib/ledger/title_order.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "lib/ledger/labels.h"
#include "lib/ledger_model/text.h"

namespace tw {

namespace {

// Each unit of a key carries its class in the top bits, so that one comparison of units also
// orders the classes as collation does: blanks and punctuation, then numbers, then letters.
constexpr std::uint32_t kPunctuation = 1U << 28;
constexpr std::uint32_t kNumber = 2U << 28;
constexpr std::uint32_t kLetter = 3U << 28;

// The base letter of each code point from U+00C0 to U+017F after lower-casing, "*" for the
// ligatures spelt as two letters, "." for those kept as they are.
constexpr std::string_view kLatinBase =
    "aaaaaa*ceeeeiiiidnooooo.ouuuuy**aaaaaa*ceeeeiiiidnooooo.ouuuuy*y"  // U+00C0..U+00FF
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiii"                  // U+0100..U+012F
    "i.**jjkkkllllllllllnnnnnnnnnoooooo**rrrrrrssssss"                  // U+0130..U+015F
    "ssttttttuuuuuuuuuuuuwwyyyzzzzzzs";                                 // U+0160..U+017F
static_assert(kLatinBase.size() == 0x180 - 0xC0);

std::string_view ligature(std::uint32_t cp) {
  switch (cp) {
    case 0xC6:
    case 0xE6:
      return "ae";
    case 0xDE:
    case 0xFE:
      return "th";
    case 0xDF:
      return "ss";
    case 0x132:
    case 0x133:
      return "ij";
    case 0x152:
    case 0x153:
      return "oe";
    default:
      return {};
  }
}

// Greek vowels lose their tonos and dialytika; the final sigma is a sigma.
std::uint32_t greekBase(std::uint32_t cp) {
  switch (cp) {
    case 0x3AC:
      return 0x3B1;
    case 0x3AD:
      return 0x3B5;
    case 0x3AE:
      return 0x3B7;
    case 0x3AF:
    case 0x3CA:
    case 0x390:
      return 0x3B9;
    case 0x3CC:
      return 0x3BF;
    case 0x3CD:
    case 0x3CB:
    case 0x3B0:
      return 0x3C5;
    case 0x3CE:
      return 0x3C9;
    case 0x3C2:
      return 0x3C3;
    default:
      return cp;
  }
}

// A letter is weighed as four times its code point, so that a letter of its own can sit just
// after the one it is ordered behind.
constexpr std::uint32_t letter(std::uint32_t cp, std::uint32_t after = 0) { return kLetter + cp * 4 + after; }

// The Cyrillic letters that code point order misplaces, and ё, which Russian orders as е.
std::uint32_t cyrillicWeight(std::uint32_t cp) {
  switch (cp) {
    case 0x450:
    case 0x451:
      return letter(0x435);
    case 0x45D:
      return letter(0x438);
    case 0x491:
      return letter(0x433, 1);  // ґ after г
    case 0x454:
      return letter(0x435, 1);  // є after е
    case 0x456:
      return letter(0x438, 1);  // і after и
    case 0x457:
      return letter(0x438, 2);  // ї after і, before й
    default:
      return letter(cp);
  }
}

enum class Tailoring { None, Polish, Spanish };

Tailoring tailoringOf(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("-_"));
  if (language == "pl") return Tailoring::Polish;
  if (language == "es") return Tailoring::Spanish;
  return Tailoring::None;
}

// Letters that the language keeps apart from their base letter, as the step after it.
std::uint32_t ownLetter(std::uint32_t cp, Tailoring tailoring) {
  if (tailoring == Tailoring::Spanish) return cp == 0xF1 ? letter('n', 1) : 0;
  if (tailoring != Tailoring::Polish) return 0;
  switch (cp) {
    case 0x105:
      return letter('a', 1);
    case 0x107:
      return letter('c', 1);
    case 0x119:
      return letter('e', 1);
    case 0x142:
      return letter('l', 1);
    case 0x144:
      return letter('n', 1);
    case 0xF3:
      return letter('o', 1);
    case 0x15B:
      return letter('s', 1);
    case 0x17A:
      return letter('z', 1);
    case 0x17C:
      return letter('z', 2);
    default:
      return 0;
  }
}

bool isPunctuation(std::uint32_t cp) {
  if (cp < 0x80) return !((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'));
  if (cp >= 0xA0 && cp <= 0xBF) return cp != 0xAA && cp != 0xB5 && cp != 0xBA;
  return cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x206F) || cp == 0x3000;
}

void appendLetter(TitleKey& key, std::uint32_t cp, Tailoring tailoring) {
  if (const std::uint32_t own = ownLetter(cp, tailoring)) {
    key.push_back(own);
  } else if (cp >= 0xC0 && cp <= 0x17F) {
    const char base = kLatinBase[cp - 0xC0];
    if (base == '*') {
      for (const char c : ligature(cp)) key.push_back(letter(static_cast<unsigned char>(c)));
    } else {
      key.push_back(letter(base == '.' ? cp : static_cast<unsigned char>(base)));
    }
  } else if (cp >= 0x370 && cp <= 0x3FF) {
    key.push_back(letter(greekBase(cp)));
  } else if (cp >= 0x400 && cp <= 0x4FF) {
    key.push_back(cyrillicWeight(cp));
  } else {
    key.push_back(letter(cp));
  }
}

}  // namespace

TitleKey titleKey(std::string_view title, std::string_view locale) {
  const std::string lower = uniqueLabelKey(title, locale);
  const Tailoring tailoring = tailoringOf(locale);
  TitleKey key;
  key.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    if (lower[i] >= '0' && lower[i] <= '9') {
      // A number: its length without leading zeros, then its digits, so that a shorter number
      // comes first and numbers of one length compare digit by digit.
      std::size_t end = i;
      while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') ++end;
      while (i + 1 < end && lower[i] == '0') ++i;
      if (lower[i] == '0') ++i;  // all zeros: the number 0, no digits
      key.push_back(kNumber + static_cast<std::uint32_t>(end - i));
      for (; i < end; ++i) key.push_back(kNumber + static_cast<std::uint32_t>(lower[i] - '0'));
      continue;
    }
    const std::uint32_t cp = ledger::decodeUtf8(lower, i);
    if (cp >= 0x300 && cp <= 0x36F) continue;  // combining accents of decomposed text
    if (isPunctuation(cp)) {
      key.push_back(kPunctuation + cp);
    } else {
      appendLetter(key, cp, tailoring);
    }
  }
  return key;
}

int compareTitles(std::string_view a, std::string_view b, std::string_view locale) {
  const TitleKey ka = titleKey(a, locale);
  const TitleKey kb = titleKey(b, locale);
  // clang 14's libc++ has no <=> for vectors.
  if (ka < kb) return -1;
  return kb < ka ? 1 : 0;
}

std::vector<ledger::Account> sortAccountsByTitle(std::vector<ledger::Account> accounts, std::string_view locale) {
  std::vector<TitleKey> keys;
  keys.reserve(accounts.size());
  for (const ledger::Account& account : accounts) keys.push_back(titleKey(account.title, locale));
  std::vector<std::size_t> order(accounts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
  std::vector<ledger::Account> sorted;
  sorted.reserve(accounts.size());
  for (const std::size_t index : order) sorted.push_back(std::move(accounts[index]));
  return sorted;
}

}  // namespace tw
