#pragma once
// The order in which lists of named things are shown: titles compared as a person reads them,
// ignoring case and accents, with runs of digits compared by their value ("Card 2" before
// "Card 10").
#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/ledger_model/records.h"

namespace tw {

// A title reduced to what the order looks at; equal keys are titles the order cannot tell apart
// ("Épargne" and "epargne"). Built once per title so that sorting does not fold it again on
// every comparison.
using TitleKey = std::vector<std::uint32_t>;

// The trimmed title lower-cased and stripped of accents, digit runs turned into their value.
// Most of the ten languages share one order; Polish and Spanish keep their own letters (ą after
// a, ñ after n), and the Ukrainian letters sit where its alphabet puts them in every locale.
// Han characters stay in code point order.
TitleKey titleKey(std::string_view title, std::string_view locale);
// Negative, zero or positive, as `a` comes before, with or after `b`.
int compareTitles(std::string_view a, std::string_view b, std::string_view locale);

// Accounts by title; accounts whose titles the order cannot tell apart keep their order.
std::vector<ledger::Account> sortAccountsByTitle(std::vector<ledger::Account> accounts, std::string_view locale);

}  // namespace tw
