/*
 * Streams a snapshot as JSON. Each record callback appends to buffer_ through next(), whose call
 * to openThrough closes every list before the record's kind and opens the record's own list, so
 * the lists come out in wire order with empty ones written in between. The buffer goes to out_
 * once it passes kFlushBytes, tag definitions wait in tags_ until their list closes, and finish()
 * closes the rest. Records must arrive in the wire order of their kinds, since list_ only grows.
 */
#include "tools/ledger/snapshot_writer.h"

#include <cerrno>
#include <cstring>

namespace tw::ledgertool {
namespace {

// The buffer is written out once it reaches this size, so it can hold one record more than this
// before a write.
constexpr std::size_t kFlushBytes = 256 * 1024;
constexpr auto kTagList = static_cast<std::size_t>(ledger::RecordKind::TagDefinition);

}  // namespace

// Trace from a fresh writer (list_ 0, nothing open) for a kind of index 2: it opens list 0 and
// closes it, opens list 1 and closes it, then opens list 2, leaving
// {"<key0>":[],"<key1>":[],"<key2>":[ in the buffer.
void SnapshotWriter::openThrough(ledger::RecordKind kind) {
  const auto target = static_cast<std::size_t>(kind);
  while (list_ < target || !listOpen_) {
    if (listOpen_) {
      // The tag list is written when it closes: all its records are known by then.
      if (list_ == kTagList) {
        for (const auto& tag : tags_) {
          if (!firstInList_) buffer_ += ',';
          firstInList_ = false;
          ledger::appendTagDefinition(buffer_, tag);
        }
        // Emptied so that the tags are written only once.
        tags_.clear();
      }
      buffer_ += ']';
      ++list_;
      listOpen_ = false;
      continue;
    }
    // A comma separates the lists; the first one follows the opening brace directly.
    if (list_ != 0) buffer_ += ',';
    buffer_ += '"';
    buffer_ += ledger::listKey(static_cast<ledger::RecordKind>(list_));
    buffer_ += "\":[";
    listOpen_ = true;
    firstInList_ = true;
  }
}

std::string& SnapshotWriter::next(ledger::RecordKind kind) {
  openThrough(kind);
  if (!firstInList_) buffer_ += ',';
  firstInList_ = false;
  return buffer_;
}

void SnapshotWriter::flushIfFull() {
  if (buffer_.size() < kFlushBytes) return;
  // Once a write has failed, failed_ stays set and the short circuit skips later writes. The
  // buffer is emptied either way, so its size stays near kFlushBytes.
  failed_ = failed_ || std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size();
  buffer_.clear();
}

void SnapshotWriter::account(ledger::Account&& record) {
  ledger::appendAccount(next(ledger::RecordKind::Account), record);
  flushIfFull();
}
void SnapshotWriter::accountGroup(ledger::AccountGroup&& record) {
  ledger::appendAccountGroup(next(ledger::RecordKind::AccountGroup), record);
}
// Only kept here: the tags go out when openThrough closes the tag list.
void SnapshotWriter::tagDefinition(ledger::TagDefinition&& record) { tags_.push_back(std::move(record)); }
void SnapshotWriter::transaction(ledger::Transaction&& record) {
  ledger::appendTransaction(next(ledger::RecordKind::Transaction), record, context_);
  flushIfFull();
}
void SnapshotWriter::category(ledger::Category&& record) {
  ledger::appendCategory(next(ledger::RecordKind::Category), record);
}
void SnapshotWriter::recurringRule(ledger::RecurringRule&& record) {
  ledger::appendRecurringRule(next(ledger::RecordKind::RecurringRule), record);
  flushIfFull();
}
void SnapshotWriter::financeCategorizationRule(ledger::FinanceCategorizationRule&& record) {
  ledger::appendFinanceRule(next(ledger::RecordKind::FinanceCategorizationRule), record);
}
void SnapshotWriter::savingsGoal(ledger::SavingsGoal&& record) {
  ledger::appendSavingsGoal(next(ledger::RecordKind::SavingsGoal), record);
}
void SnapshotWriter::debtPlan(ledger::DebtPlan&& record) {
  ledger::appendDebtPlan(next(ledger::RecordKind::DebtPlan), record);
}

Result<void> SnapshotWriter::finish() {
  // DebtPlan is taken as the last list. Opening through it writes every list still missing as an
  // empty one, so the output has all of them.
  openThrough(ledger::RecordKind::DebtPlan);
  buffer_ += "]}";
  failed_ = failed_ || std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size();
  buffer_.clear();
  if (failed_ || std::fflush(out_) != 0)
    return Error(std::string(ledger::kErrorIo), std::string("cannot write the output: ") + std::strerror(errno));
  return Ok{};
}

}  // namespace tw::ledgertool
