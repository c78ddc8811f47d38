#pragma once
// What the reading rules tell the read report about one record. Every call is a no-op when no
// report was asked for, so the rules can say what they did without costing a plain read.
#include <optional>
#include <string_view>
#include <vector>

#include "lib/ledger_model/read.h"

namespace tw::ledger {

class Notes {
 public:
  explicit Notes(ReadReport::Counts* counts = nullptr) : counts_(counts) {}

  bool on() const { return counts_ != nullptr; }
  bool repaired() const { return repaired_; }
  // Carries a repair already counted under its reason (the categories' second look).
  void markRepaired() { repaired_ = true; }
  // Something about this record was coerced, defaulted or dropped.
  void repair(std::string_view reason) {
    if (!counts_) return;
    repaired_ = true;
    count(counts_->repairReasons, reason);
  }
  void repairIf(bool changed, std::string_view reason) {
    if (changed) repair(reason);
  }
  // The record is dropped, for this reason.
  std::nullopt_t drop(std::string_view reason) {
    if (counts_) {
      ++counts_->dropped;
      count(counts_->dropReasons, reason);
    }
    return std::nullopt;
  }
  // A repair found after kept() (tags settled at the end): counts the record as repaired unless
  // it already was.
  void settleLate(bool wasRepaired) {
    if (counts_ && repaired_ && !wasRepaired) ++counts_->repaired;
  }
  void kept() {
    if (!counts_) return;
    ++counts_->kept;
    if (repaired_) ++counts_->repaired;
  }

 private:
  static void count(std::vector<ReadReport::Reason>& reasons, std::string_view reason) {
    for (auto& known : reasons)
      if (known.text == reason) {
        ++known.count;
        return;
      }
    reasons.push_back({reason, 1});
  }

  ReadReport::Counts* counts_;
  bool repaired_ = false;
};

}  // namespace tw::ledger
