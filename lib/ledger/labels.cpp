#include "lib/ledger/labels.h"

#include "lib/ledger_model/text.h"

namespace tw {

namespace {

bool isTurkic(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("-_"));
  return language == "tr" || language == "az";
}

}  // namespace

std::string uniqueLabelKey(std::string_view title, std::string_view locale) {
  const std::string_view trimmed = ledger::trimJs(title);
  if (!isTurkic(locale)) return ledger::toLowerJs(trimmed);
  // The dotted and dotless i are two letters there: map the capitals before the general rule,
  // which would give "i" and "i" with a combining dot.
  std::string mapped;
  mapped.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::size_t start = i;
    const std::uint32_t cp = ledger::decodeUtf8(trimmed, i);
    if (cp == 'I') {
      ledger::appendUtf8(mapped, 0x131);
    } else if (cp == 0x130) {
      mapped += 'i';
    } else {
      mapped.append(trimmed.substr(start, i - start));
    }
  }
  return ledger::toLowerJs(mapped);
}

bool isDuplicateCategoryError(const Error& error) { return error.message == kErrDuplicateCategory; }
bool isDuplicateTagError(const Error& error) { return error.message == kErrDuplicateTag; }

std::string_view pickCategoryColor(long long existing) {
  const auto n = static_cast<long long>(kPresetAccountColors.size());
  return kPresetAccountColors[static_cast<std::size_t>(((existing % n) + n) % n)];
}

}  // namespace tw
