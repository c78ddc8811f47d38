#include "tools/ledger/snapshot_locator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "lib/ledger_model/json_reader.h"
#include "lib/ledger_model/records.h"

namespace tw::ledgertool {
namespace {

// Members under which an export may keep its snapshot, in order of precedence: an export that
// has several takes the first of them that holds a snapshot.
constexpr std::array<std::string_view, 3> kWrapperKeys{"snapshot", "ledger", "data"};
// Deep enough for an export wrapped once more by a backup tool, shallow enough to stay cheap.
constexpr int kMaxWrapperDepth = 3;

bool isListKey(std::string_view key) {
  for (std::size_t kind = 0; kind < ledger::kRecordKindCount; ++kind)
    if (ledger::listKey(static_cast<ledger::RecordKind>(kind)) == key) return true;
  return false;
}

std::optional<std::size_t> wrapperIndex(std::string_view key) {
  const auto found = std::find(kWrapperKeys.begin(), kWrapperKeys.end(), key);
  if (found == kWrapperKeys.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kWrapperKeys.begin());
}

// At an object's opening brace: the snapshot it is or holds, judged as JSON.parse would see the
// object, so that where a member name repeats only its last value counts. An object with any of
// the lists is a snapshot itself, whatever wrappers it also has. Reads through to the object's
// closing brace, except for a snapshot at the top: the reader reads all of that text anyway, and
// judges what follows it. On a syntax error `json` has failed and the answer means nothing.
std::optional<SnapshotLocation> scanObject(ledger::JsonReader& json, int depth) {
  const std::uint64_t begin = json.offset();
  json.enter();
  bool isSnapshot = false;
  // Per wrapper key, the snapshot that its latest value holds.
  std::array<std::optional<SnapshotLocation>, kWrapperKeys.size()> wrapped;
  std::string_view key;
  while (json.nextMember(key)) {
    // The key lives only until the reader moves on.
    const bool isList = isListKey(key);
    const std::optional<std::size_t> wrapper = wrapperIndex(key);
    if (isList) {
      if (depth == 0) return SnapshotLocation{begin, std::nullopt};
      isSnapshot = true;
    }
    if (wrapper && !isSnapshot && depth < kMaxWrapperDepth && json.peek() == ledger::JsonType::Object) {
      wrapped[*wrapper] = scanObject(json, depth + 1);
    } else {
      // A later value that holds no snapshot (null, a list, ...) still replaces an earlier one.
      if (wrapper) wrapped[*wrapper].reset();
      json.skipValue();
    }
  }
  if (isSnapshot) return SnapshotLocation{begin, json.offset()};
  for (const auto& location : wrapped)
    if (location) return location;
  return std::nullopt;
}

Result<SnapshotLocation> locate(ledger::JsonReader& json) {
  const ledger::JsonType type = json.peek();
  if (json.failed()) return json.error();
  if (type == ledger::JsonType::Absent)
    return Error(std::string(ledger::kErrorSyntax), "empty input at byte " + std::to_string(json.offset()));
  std::optional<SnapshotLocation> location;
  if (type == ledger::JsonType::Object)
    location = scanObject(json, 0);
  else
    json.skipValue();
  if (json.failed()) return json.error();
  // A snapshot at the top is read to the end by the ledger reader, which refuses anything after
  // it. An export's snapshot is read on its own, so here is the only place that sees the export
  // cut off or followed by something else.
  if (location && !location->end) return *location;
  json.expectEnd();
  if (json.failed()) return json.error();
  if (type != ledger::JsonType::Object)
    return Error(std::string(kErrorNotLedger), "the file holds JSON, but not an object with ledger lists");
  if (!location)
    return Error(std::string(kErrorNotLedger),
                 "the file holds no ledger lists (\"accounts\", \"transactions\", ...), neither at the top nor under "
                 "\"snapshot\", \"ledger\" or \"data\"");
  return *location;
}

}  // namespace

Result<SnapshotLocation> locateSnapshot(ledger::ByteSource& source) {
  if (!source.seek(0)) return Error(std::string(ledger::kErrorIo), "cannot go back to the start of the input");
  // Text in memory already (a mapped file) is read in place, with no copy through a buffer.
  if (const auto text = source.inMemory()) {
    ledger::JsonReader json(*text);
    return locate(json);
  }
  ledger::JsonReader json(source);
  return locate(json);
}

RangeSource::RangeSource(ledger::ByteSource& inner, std::uint64_t begin, std::optional<std::uint64_t> end)
    : inner_(inner), begin_(begin), end_(end.value_or(std::numeric_limits<std::uint64_t>::max())) {}

Result<std::size_t> RangeSource::read(char* buffer, std::size_t size) {
  if (!positioned_ && !seek(0)) return Error(std::string(ledger::kErrorIo), "cannot seek in the input");
  const std::uint64_t left = end_ - begin_ - position_;
  if (left == 0) return std::size_t{0};
  TW_TRY(const std::size_t got, inner_.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left))));
  position_ += got;
  return got;
}

bool RangeSource::seek(std::uint64_t offset) {
  if (offset > end_ - begin_ || !inner_.seek(begin_ + offset)) return false;
  position_ = offset;
  positioned_ = true;
  return true;
}

}  // namespace tw::ledgertool
