#include "tools/ledger/local_month.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tw::ledgertool {
namespace {

constexpr double kMaxDateMs = 8.64e15;

// Local midnight starting the first day of a month (months past December roll into the next
// year), in milliseconds.
double monthStartMs(int year, int month0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month0;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm)) * 1000.0;
}

}  // namespace

LocalMonths::LocalMonths() { tzset(); }

std::optional<int> LocalMonths::monthOf(double atMs) {
  if (atMs >= startMs_ && atMs < endMs_) return month_;
  if (!std::isfinite(atMs) || std::fabs(atMs) > kMaxDateMs) return std::nullopt;
  const auto seconds = static_cast<std::time_t>(std::floor(atMs / 1000.0));
  std::tm tm{};
  if (localtime_r(&seconds, &tm) == nullptr) return std::nullopt;
  const int year = tm.tm_year + 1900;
  const int month = year * 12 + tm.tm_mon;
  const double start = monthStartMs(year, tm.tm_mon);
  const double end = monthStartMs(year, tm.tm_mon + 1);
  // Where midnight on the first is skipped or repeated by a clock change the bounds may be off
  // by that hour; they are kept only when they hold the instant they were made for.
  if (atMs >= start && atMs < end) {
    startMs_ = start;
    endMs_ = end;
    month_ = month;
  }
  return month;
}

std::string formatMonth(int month) {
  const int year = month >= 0 ? month / 12 : (month - 11) / 12;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", year, month - year * 12 + 1);
  return text;
}

std::optional<int> parseMonth(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  int year = 0;
  int month = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    if (i == 4) continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    (i < 4 ? year : month) = (i < 4 ? year : month) * 10 + (text[i] - '0');
  }
  if (month < 1 || month > 12) return std::nullopt;
  return year * 12 + month - 1;
}

}  // namespace tw::ledgertool
