#pragma once
// The ledger endpoints (paths /ledger, /ledger/import, /ledger/clear-accounts-transactions).
//
// The snapshot travels as its wire text, written and read by the ledger model (lib/ledger_model),
// never as a protocol value: a ledger of 100,000 transactions is tens of megabytes, which a JSON
// tree would multiply several times over. So the types that carry a snapshot hold its text and
// are read and written as text (encode/decode below); only the small members beside it are
// looked at here. The snapshot text itself is checked by whoever reads it with the ledger model.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "lib/protocol/errors.h"
#include "lib/protocol/fields.h"

namespace tw::protocol {

// The largest ledger body the server takes unless configured otherwise: far above a ledger of
// 100,000 transactions, which is about 30 MB.
inline constexpr std::size_t kDefaultMaxLedgerBytes = std::size_t{256} << 20;

inline constexpr std::string_view kLedgerImportModeReplace = "replace";

// GET answer: {"snapshot": <snapshot>, "revision": n}. Read leniently, as the client must: a
// revision that is not a number reads as 0, a missing or null snapshot as the empty object.
struct LedgerAnswer {
  std::string snapshot = "{}";  // JSON text of the snapshot object
  double revision = 0;

  static Decoded<LedgerAnswer> decode(std::string_view body);
  std::string encode() const;
  bool operator==(const LedgerAnswer&) const = default;
};

// PUT body: the snapshot's own members at the top level, plus "expectedRevision".
struct PutLedgerRequest {
  // The whole body as it came (decode), or the snapshot object to send (encode): the ledger
  // reader ignores the one extra member, so the body needs no second copy without it.
  std::string snapshot = "{}";
  std::optional<double> expectedRevision;

  // Takes the body by value: it is kept as `snapshot` without a copy.
  static Decoded<PutLedgerRequest> decode(std::string body);
  std::string encode() const;
};
// The same body, written from the snapshot's text where it lies (a client's ledger is tens of
// megabytes, not copied into a request first).
std::string encodePutLedgerRequest(std::string_view snapshot, std::optional<double> expectedRevision);

// PUT answer, read leniently (a revision that is no number is none). `blockedEmptyWipe`: the server kept its ledger,
// which holds accounts or transactions, instead of replacing it by one that holds neither; `revision` is then the kept
// one.
struct PutLedgerAnswer {
  std::optional<double> revision;
  bool blockedEmptyWipe = false;

  static constexpr auto kFields = std::tuple{field("revision", &PutLedgerAnswer::revision),
                                             field("blockedEmptyWipe", &PutLedgerAnswer::blockedEmptyWipe)};
  static Decoded<PutLedgerAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PutLedgerAnswer&) const = default;
};

// POST /ledger/import: {"mode": "replace", "snapshot": <snapshot>, "expectedRevision": n}; the
// revision is left out when the caller has none.
struct ImportLedgerRequest {
  std::string mode{kLedgerImportModeReplace};
  std::string snapshot = "{}";
  std::optional<double> expectedRevision;

  static Decoded<ImportLedgerRequest> decode(std::string_view body);
  std::string encode() const;
};

// POST /ledger/import answer, read leniently.
struct ImportLedgerAnswer {
  std::optional<double> revision;

  static constexpr auto kFields = std::tuple{field("revision", &ImportLedgerAnswer::revision)};
  static Decoded<ImportLedgerAnswer> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ImportLedgerAnswer&) const = default;
};

// POST /ledger/clear-accounts-transactions.
struct ClearLedgerRequest {
  std::optional<double> expectedRevision;

  static constexpr auto kFields = std::tuple{field("expectedRevision", &ClearLedgerRequest::expectedRevision)};
  static Decoded<ClearLedgerRequest> fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const ClearLedgerRequest&) const = default;
};

// Its answer: the ledger as the server left it, with its new revision.
struct ClearLedgerAnswer {
  std::string snapshot = "{}";
  std::optional<double> revision;

  static Decoded<ClearLedgerAnswer> decode(std::string_view body);
  std::string encode() const;
  bool operator==(const ClearLedgerAnswer&) const = default;
};

}  // namespace tw::protocol
