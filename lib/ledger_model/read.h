#pragma once
// Reading a ledger snapshot from JSON text, straight into clean records: no document tree is
// built. Every record passes its reading rules (rules.h); what cannot be repaired is dropped and
// the rest survives. Only text that is not JSON at all, or whose value is null, fails.
//
// The text is read as the browser's JSON.parse reads it, so that a ledger the web client could
// open opens here too: the last of repeated keys wins, numbers beyond the double range are
// infinite (and then fail the rules that want finite numbers), and NaN, Infinity, comments and
// trailing text are errors. Text is kept as UTF-8: invalid bytes and lone UTF-16 surrogates
// (which JSON escapes can carry) become U+FFFD, as the browser's decoder does with the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/ledger_model/ids.h"
#include "lib/ledger_model/records.h"

namespace tw::ledger {

// What a read did to each list, when asked for (ReadContext::report): cheap to leave off.
struct ReadReport {
  struct Reason {
    std::string_view text;  // a fixed phrase, e.g. "amount is not a positive number"
    std::size_t count = 0;
  };
  struct Counts {
    std::size_t kept = 0;      // as stored, or repaired
    std::size_t repaired = 0;  // kept, with some field coerced, defaulted or dropped
    std::size_t dropped = 0;
    std::vector<Reason> dropReasons;    // in order of first occurrence
    std::vector<Reason> repairReasons;  // one per repaired field kind; a record may count in several
  };
  std::array<Counts, kRecordKindCount> lists;
  std::size_t tagsCreatedFromTitles = 0;  // tag definitions made from legacy tag titles

  Counts& operator[](RecordKind kind) { return lists[static_cast<std::size_t>(kind)]; }
  const Counts& operator[](RecordKind kind) const { return lists[static_cast<std::size_t>(kind)]; }
};

struct ReadContext {
  double nowMs = 0;   // the current time at the moment of reading (missing times become it)
  RandomUnit random;  // for the ids of tags made from legacy titles; none: a fixed sequence
  ReadReport* report = nullptr;
  // The entry time of a brokerage holding without one; none: local midnight of 1 January 2000
  // in the process's time zone.
  std::optional<double> holdingEntryFallbackMs;
};

// How much of the text a sink needs. Each saving is the sink's promise that it does not look at
// what it gives up; which records are kept or dropped never changes.
struct SinkNeeds {
  // The lists in the order the text has them, read in a single pass, each announced by
  // SnapshotSink::listStarts (a list repeated in the text arrives again, and the last one is
  // the snapshot's). Transactions then come without tags (none resolved, none made from legacy
  // titles), because their tag definitions may come later in the text.
  bool textOrder = false;
  // Transactions with only the fields a total needs (kind, amount, accountId, toAccountId,
  // categoryId, at); the id, title, note, place, recurrence, pinned flag, attachments and tags
  // are skipped in the text without being copied, and keep their defaults. With a read report,
  // the repairs of the skipped fields are not counted.
  bool transactionTotalsOnly = false;
};

// Receives each clean record as soon as it is final, in this order: accounts, account groups,
// tag definitions, transactions (a tag made from a transaction's legacy titles arrives just
// before that transaction), categories, recurring rules, categorisation rules, savings goals,
// debt plans. Whatever order the keys had in the text, the result is the one of reading the tag
// definitions before the transactions. A sink may ask for less (needs()).
class SnapshotSink {
 public:
  virtual ~SnapshotSink() = default;
  virtual SinkNeeds needs() const { return {}; }
  // With SinkNeeds::textOrder, before the records of each list in the text (even an empty one);
  // records of an earlier list of that kind are to be forgotten.
  virtual void listStarts(RecordKind kind) {}
  virtual void account(Account&& record) {}
  virtual void accountGroup(AccountGroup&& record) {}
  virtual void tagDefinition(TagDefinition&& record) {}
  virtual void transaction(Transaction&& record) {}
  virtual void category(Category&& record) {}
  virtual void recurringRule(RecurringRule&& record) {}
  virtual void financeCategorizationRule(FinanceCategorizationRule&& record) {}
  virtual void savingsGoal(SavingsGoal&& record) {}
  virtual void debtPlan(DebtPlan&& record) {}
};

// Bytes read in chunks, so that a file of any size is read through a small buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`; 0 at the end.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
  // Back (or forward) to byte `offset` from the start; false where the source cannot (a pipe).
  virtual bool seek(std::uint64_t offset) = 0;
  // The whole text, where it is in memory already (a string, a mapped file): then it is read in
  // place, with no copy into a buffer.
  virtual std::optional<std::string_view> inMemory() const { return std::nullopt; }
};

// A string read as a file is, chunk by chunk (for the chunked way through the reader).
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override;
  bool seek(std::uint64_t offset) override;

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// Text that stays in memory while it is read (a mapped file): the reader goes through it in
// place.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view text) : text_(text), chunks_(text) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override { return chunks_.read(buffer, size); }
  bool seek(std::uint64_t offset) override { return chunks_.seek(offset); }
  std::optional<std::string_view> inMemory() const override { return text_; }

 private:
  std::string_view text_;
  StringSource chunks_;  // for a caller that reads it in chunks all the same (the snapshot locator)
};

// Reads an open file from where it stands; the caller keeps ownership of the FILE.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file);
  Result<std::size_t> read(char* buffer, std::size_t size) override;
  bool seek(std::uint64_t offset) override;

 private:
  std::FILE* file_;
  std::int64_t start_ = -1;  // where the snapshot begins in the file; -1: not seekable
};

// Error codes of a failed read.
inline constexpr std::string_view kErrorNoSnapshot = "ledger.no_snapshot";  // null or no value at all
inline constexpr std::string_view kErrorSyntax = "ledger.syntax";           // not JSON
inline constexpr std::string_view kErrorIo = "ledger.io";                   // the source failed

// Streams the records to `sink`. The snapshot is read in passes over the source (its lists in
// the order above), so memory stays at one record whatever the size; a sink that takes the text's
// order gets a single pass. A source that cannot seek is read into memory first, unless one pass
// is all it needs.
Result<void> readLedgerSnapshot(ByteSource& source, SnapshotSink& sink, const ReadContext& context);

// The whole snapshot. A value that is not an object reads as the empty snapshot.
Result<LedgerSnapshot> parseLedgerSnapshot(std::string_view text, const ReadContext& context);
Result<LedgerSnapshot> parseLedgerSnapshot(ByteSource& source, const ReadContext& context);

}  // namespace tw::ledger
