/*
 * An in-memory ledger server. answer() reads the path and any expectedRevision, logs the request
 * in seen, then dispatches by path and method to get, put, import or clear. The ledger is kept
 * only as storedText plus a numeric revision, and each accepted write raises the revision by one.
 * The failure knobs act at fixed points: unreachable before anything is applied; forcedConflicts
 * and beforeNextPut before a PUT is decided; loseAnswers after a write is applied.
 */
#include "lib/ledger/fake_ledger_server.h"

#include <algorithm>
#include <utility>

#include "lib/ledger_model/merge.h"
#include "lib/protocol/endpoints.h"
#include "lib/protocol/ledger.h"

namespace tw::testing {

namespace {

// Text that does not parse reads as an empty ledger, so snapshot() always returns a ledger.
ledger::LedgerSnapshot read(std::string_view text) {
  auto snapshot = ledger::parseLedgerSnapshot(text, ledger::ReadContext{});
  return snapshot ? std::move(snapshot).value() : ledger::emptyLedgerSnapshot();
}

std::string write(const ledger::LedgerSnapshot& snapshot) {
  return ledger::ledgerSnapshotToPlain(snapshot, ledger::WriteContext{});
}

std::string pathOf(const std::string& url) {
  const auto api = url.find("/api/");
  std::string path = api == std::string::npos ? url : url.substr(api + 4);
  return path.substr(0, path.find('?'));
}

bool serves(const protocol::EndpointInfo& endpoint, const std::string& path, const HttpRequest& request) {
  return path == endpoint.path && request.method == endpoint.method;
}

FakeHost::FakeAnswer conflict() {
  return FakeHost::json(409, R"({"code":"CONFLICT","message":"The ledger changed on another device."})");
}

std::string revisionJson(double revision) { return R"({"revision":)" + ledger::jsNumber(revision) + "}"; }

}  // namespace

void FakeLedgerServer::serve(FakeHost& host) {
  host.setNetwork([this](const HttpRequest& request) { return answer(request); });
}

ledger::LedgerSnapshot FakeLedgerServer::snapshot() const { return read(storedText); }

// The revision bump makes a client still holding the previous revision get 409 on its next PUT.
void FakeLedgerServer::setSnapshot(const ledger::LedgerSnapshot& snapshot) {
  storedText = write(snapshot);
  revision += 1;
}

std::size_t FakeLedgerServer::count(const std::string& method) const {
  return static_cast<std::size_t>(
      std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.method == method; }));
}

FakeHost::FakeAnswer FakeLedgerServer::answer(const HttpRequest& request) {
  const std::string path = pathOf(request.url);
  std::optional<double> expected;
  if (!request.body.empty()) {
    // Parsed without throwing, so a malformed body or a non-numeric expectedRevision leaves
    // expected empty.
    const auto json = protocol::Json::parse(request.body, nullptr, false);
    if (json.is_object() && json.contains("expectedRevision") && json["expectedRevision"].is_number())
      expected = json["expectedRevision"].get<double>();
  }
  std::optional<std::string> ifNoneMatch;
  if (auto value = request.headers.get("if-none-match")) ifNoneMatch = std::string(*value);
  // Logged before the unreachable check, so count() also counts requests that failed in transport.
  seen.push_back({request.method, path, expected, ifNoneMatch});
  if (unreachable) return FakeHost::unreachable();

  FakeHost::FakeAnswer out = FakeHost::json(404, R"({"code":"NOT_FOUND","message":"Not found."})");
  if (serves(protocol::endpoints::getLedger, path, request)) {
    // The validator names the text as well as the revision: tests may set the text directly.
    const std::string etag =
        "\"" + ledger::jsNumber(revision) + "-" + std::to_string(std::hash<std::string>{}(storedText)) + "\"";
    if (ifNoneMatch == etag) {
      seen.back().notModified = true;
      out = FakeHost::json(304, "");
      out.statusText = "Not Modified";
    } else {
      out = FakeHost::json(200, protocol::LedgerAnswer{storedText, revision}.encode());
    }
    out.headers.set("ETag", etag);
  } else if (serves(protocol::endpoints::putLedger, path, request)) {
    // exchange empties the hook before calling it, so it runs once even if it sets the snapshot
    // itself.
    if (auto slipIn = std::exchange(beforeNextPut, nullptr)) slipIn();
    if (forcedConflicts > 0) {
      --forcedConflicts;
      // The bump means a retry with the same revision conflicts again unless the client reloads.
      revision += 1;
      return conflict();
    }
    // A PUT with no expectedRevision counts as 0, so it succeeds only on a server still at
    // revision 0.
    if (expected.value_or(0) != revision) return conflict();
    const auto incoming = read(request.body);
    const auto stored = snapshot();
    // Writing a ledger with no accounts or transactions over one that has some is answered 200
    // with blockedEmptyWipe, leaving the text and revision unchanged.
    if (ledger::snapshotHasAccountsOrTransactions(stored) && !ledger::snapshotHasAccountsOrTransactions(incoming)) {
      out = FakeHost::json(200, R"({"revision":)" + ledger::jsNumber(revision) + R"(,"blockedEmptyWipe":true})");
    } else {
      storedText = write(incoming);
      revision += 1;
      out = FakeHost::json(200, R"({"revision":)" + ledger::jsNumber(revision) + R"(,"blockedEmptyWipe":false})");
    }
  } else if (serves(protocol::endpoints::importLedger, path, request)) {
    auto body = protocol::ImportLedgerRequest::decode(request.body);
    if (!body) return FakeHost::json(400, R"({"code":"BAD_REQUEST","message":"Bad body."})");
    // Import and clear check the revision only when one is sent; PUT always checks it.
    if (expected && *expected != revision) return conflict();
    storedText = write(read(body->snapshot));
    revision += 1;
    out = FakeHost::json(200, revisionJson(revision));
  } else if (serves(protocol::endpoints::clearLedgerAccountsTransactions, path, request)) {
    if (expected && *expected != revision) return conflict();
    auto cleared = snapshot();
    // Clearing keeps every other part of the stored ledger.
    cleared.accounts.clear();
    cleared.transactions.clear();
    cleared.recurringRules.clear();
    storedText = write(cleared);
    revision += 1;
    out = FakeHost::json(200, protocol::ClearLedgerAnswer{storedText, revision}.encode());
  }
  // The early returns above, such as conflicts and a bad body, skip this, so only answers that
  // reach here are lost.
  if (loseAnswers) return FakeHost::unreachable("The connection was reset");
  return out;
}

}  // namespace tw::testing
