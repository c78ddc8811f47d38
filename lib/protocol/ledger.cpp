#include "lib/protocol/ledger.h"

#include <utility>

#include "lib/protocol/json_fields.h"

namespace tw::protocol {
namespace {

bool isObjectText(std::string_view value) { return !value.empty() && value.front() == '{'; }

// A snapshot member of an answer, read as the client must: missing, null or anything but an
// object is the empty object.
std::string snapshotOrEmpty(const std::vector<JsonMemberSpan>& members) {
  const JsonMemberSpan* found = findMemberSpan(members, "snapshot");
  return found && isObjectText(found->value) ? std::string(found->value) : std::string("{}");
}

// A revision of an answer: a number, else none.
std::optional<double> lenientRevision(const std::vector<JsonMemberSpan>& members) {
  const JsonMemberSpan* found = findMemberSpan(members, "revision");
  return found ? jsonNumber(found->value) : std::nullopt;
}

// The expected revision of a request: a number, absent or null; anything else is refused.
Decoded<std::optional<double>> requestRevision(const std::vector<JsonMemberSpan>& members) {
  const JsonMemberSpan* found = findMemberSpan(members, "expectedRevision");
  if (!found || found->value == "null") return std::optional<double>();
  auto number = jsonNumber(found->value);
  if (!number) return DecodeError{ErrorCode::BadRequest, "\"expectedRevision\" must be a number."};
  return std::optional<double>(number);
}

// The answer's object with the snapshot's text in it as it stands.
std::string snapshotAnswer(std::string_view snapshot, std::optional<double> revision) {
  std::string out;
  out.reserve(snapshot.size() + 48);
  out += "{\"snapshot\":";
  out += isObjectText(snapshot) ? snapshot : std::string_view("{}");
  if (revision) {
    out += ",\"revision\":";
    out += jsonNumberText(*revision);
  }
  out += '}';
  return out;
}

}  // namespace

Decoded<LedgerAnswer> LedgerAnswer::decode(std::string_view body) {
  auto members = scanJsonObject(body);
  if (!members) return Unexpected{std::move(members).error()};
  return LedgerAnswer{snapshotOrEmpty(*members), lenientRevision(*members).value_or(0)};
}

std::string LedgerAnswer::encode() const { return snapshotAnswer(snapshot, revision); }

Decoded<PutLedgerRequest> PutLedgerRequest::decode(std::string body) {
  auto members = scanJsonObject(body);
  if (!members) return Unexpected{std::move(members).error()};
  auto revision = requestRevision(*members);
  if (!revision) return Unexpected{std::move(revision).error()};
  // The spans point into `body`, which is moved only after the last look at them.
  std::optional<double> expected = *revision;
  return PutLedgerRequest{std::move(body), expected};
}

std::string PutLedgerRequest::encode() const { return encodePutLedgerRequest(snapshot, expectedRevision); }

std::string encodePutLedgerRequest(std::string_view snapshot, std::optional<double> expectedRevision) {
  std::string_view text = snapshot;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  while (!text.empty() &&
         (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  // Text that is not an object holds no members to send.
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') text = "{}";
  if (!expectedRevision) return std::string(text);
  std::string_view inner = text.substr(1, text.size() - 2);
  bool empty = inner.find_first_not_of(" \n\r\t") == std::string_view::npos;
  // Appended last: of repeated keys the last one counts, so a stray member of the same name in
  // the snapshot's text cannot override it.
  std::string out;
  out.reserve(text.size() + 40);
  if (empty) {
    out += '{';
  } else {
    out.append(text.substr(0, text.size() - 1));
    out += ',';
  }
  out += "\"expectedRevision\":";
  out += jsonNumberText(*expectedRevision);
  out += '}';
  return out;
}

Decoded<PutLedgerAnswer> PutLedgerAnswer::fromJson(const Json& json) {
  return readFieldsLeniently<PutLedgerAnswer>(json);
}
Json PutLedgerAnswer::toJson() const { return writeFields(*this); }

Decoded<ImportLedgerRequest> ImportLedgerRequest::decode(std::string_view body) {
  auto members = scanJsonObject(body);
  if (!members) return Unexpected{std::move(members).error()};
  const JsonMemberSpan* mode = findMemberSpan(*members, "mode");
  if (!mode) return DecodeError{ErrorCode::BadRequest, "\"mode\" is missing."};
  Json modeText = Json::parse(mode->value, nullptr, /*allow_exceptions=*/false);
  if (!modeText.is_string()) return DecodeError{ErrorCode::BadRequest, "\"mode\" must be a string."};
  const JsonMemberSpan* snapshot = findMemberSpan(*members, "snapshot");
  if (!snapshot) return DecodeError{ErrorCode::BadRequest, "\"snapshot\" is missing."};
  if (!isObjectText(snapshot->value)) return DecodeError{ErrorCode::BadRequest, "\"snapshot\" must be an object."};
  auto revision = requestRevision(*members);
  if (!revision) return Unexpected{std::move(revision).error()};
  return ImportLedgerRequest{modeText.get<std::string>(), std::string(snapshot->value), *revision};
}

std::string ImportLedgerRequest::encode() const {
  std::string out;
  out.reserve(snapshot.size() + mode.size() + 64);
  out += "{\"mode\":";
  out += dumpJson(Json(mode));
  out += ",\"snapshot\":";
  out += isObjectText(snapshot) ? std::string_view(snapshot) : std::string_view("{}");
  if (expectedRevision) {
    out += ",\"expectedRevision\":";
    out += jsonNumberText(*expectedRevision);
  }
  out += '}';
  return out;
}

Decoded<ImportLedgerAnswer> ImportLedgerAnswer::fromJson(const Json& json) {
  return readFieldsLeniently<ImportLedgerAnswer>(json);
}
Json ImportLedgerAnswer::toJson() const { return writeFields(*this); }

Decoded<ClearLedgerRequest> ClearLedgerRequest::fromJson(const Json& json) {
  return readFields<ClearLedgerRequest>(json);
}
Json ClearLedgerRequest::toJson() const { return writeFields(*this); }

Decoded<ClearLedgerAnswer> ClearLedgerAnswer::decode(std::string_view body) {
  auto members = scanJsonObject(body);
  if (!members) return Unexpected{std::move(members).error()};
  return ClearLedgerAnswer{snapshotOrEmpty(*members), lenientRevision(*members)};
}

std::string ClearLedgerAnswer::encode() const { return snapshotAnswer(snapshot, revision); }

}  // namespace tw::protocol
