#pragma once
// Calendar months in the local time zone (the TZ variable honoured, as everywhere in the C
// library), for instants in milliseconds since the epoch. Months are numbered year * 12 +
// (month - 1), so that they sort and count like numbers.
#include <optional>
#include <string>
#include <string_view>

namespace tw::ledgertool {

class LocalMonths {
 public:
  LocalMonths();

  // The local month of an instant; none for an instant that no calendar shows (beyond the
  // browser's date range of 8.64e15 ms either side of the epoch). The bounds of the last month
  // found are kept, so a run of instants in one month costs two comparisons, not a time-zone
  // conversion each.
  std::optional<int> monthOf(double atMs);

 private:
  double startMs_ = 0;
  double endMs_ = 0;  // empty range: nothing cached yet
  int month_ = 0;
};

// "YYYY-MM".
std::string formatMonth(int month);
// "YYYY-MM" with a four-digit year and a month from 01 to 12; none for anything else.
std::optional<int> parseMonth(std::string_view text);

}  // namespace tw::ledgertool
