/*
 * Builds identifiers from a clock and a random source that the caller supplies. Each newXId
 * function passes a fixed prefix, a separator and a random length to one helper, which joins the
 * prefix, the time in base 36, the separator and the random base-36 text. presetCategoryId uses no
 * clock or random draw, so the same key always gives the same id.
 */
#include "lib/ledger_model/ids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw::ledger {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string prefixed(std::string_view prefix, double nowMs, char separator, const RandomUnit& random,
                     std::size_t length) {
  std::string id(prefix);
  id += toBase36(nowMs);
  id += separator;
  id += randomBase36(random, length);
  return id;
}

}  // namespace

std::string toBase36(double ms) {
  // Times below one millisecond, NaN and the infinities all give "0", so the time part is never
  // empty.
  if (!std::isfinite(ms) || ms < 1) return "0";
  // The cap of 9e15 keeps the conversion to an unsigned integer defined; 1700000000000.7 floors to
  // 1700000000000.
  auto value = static_cast<std::uint64_t>(std::min(std::floor(ms), 9.0e15));
  std::string out;
  while (value > 0) {
    // The remainder yields the lowest digit first, so each digit goes to the front: 71 gives 71 %
    // 36 = 35 ('z'), then 1, so "1z".
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  }
  return out;
}

std::string randomBase36(const RandomUnit& random, std::size_t length) {
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    // Without a source every draw is 0.5, which writes 'i' (18) and then '0' digits.
    double fraction = random ? random() : 0.5;
    // NaN and draws outside [0, 1) become 0, which writes '0' digits.
    if (!(fraction >= 0 && fraction < 1)) fraction = 0;
    // About ten base-36 digits of one draw carry its 53 bits; then draw again.
    for (int i = 0; i < 10 && out.size() < length; ++i) {
      fraction *= 36;
      const auto digit = static_cast<int>(fraction);
      // The clamp keeps the index within the 36 characters of kDigits.
      out += kDigits[digit < 36 ? digit : 35];
      fraction -= digit;
    }
  }
  return out;
}

std::string newAccountId(double nowMs, const RandomUnit& random) { return prefixed("", nowMs, '-', random, 8); }
std::string newAccountGroupId(double nowMs, const RandomUnit& random) { return prefixed("g_", nowMs, '_', random, 7); }
std::string newTransactionId(double nowMs, const RandomUnit& random) { return prefixed("tx_", nowMs, '_', random, 8); }
std::string newCategoryId(double nowMs, const RandomUnit& random) { return prefixed("cat_", nowMs, '_', random, 7); }
std::string newTagId(double nowMs, const RandomUnit& random) { return prefixed("tg_", nowMs, '_', random, 7); }
std::string newRecurringRuleId(double nowMs, const RandomUnit& random) {
  return prefixed("rr_", nowMs, '_', random, 8);
}
std::string newFinanceRuleId(double nowMs, const RandomUnit& random) { return prefixed("fr_", nowMs, '_', random, 6); }
std::string newSavingsGoalId(double nowMs, const RandomUnit& random) {
  return prefixed("goal_", nowMs, '_', random, 6);
}
std::string newDebtPlanId(double nowMs, const RandomUnit& random) { return prefixed("debt_", nowMs, '_', random, 6); }

std::string presetCategoryId(std::string_view presetKey) {
  std::string id = "cat_preset_";
  // "food.dining" becomes "cat_preset_food_dining".
  for (char c : presetKey) id += c == '.' ? '_' : c;
  return id;
}

}  // namespace tw::ledger
