// The ledger endpoints over real HTTP: the snapshot stored as the ledger writer's text, the
// revision that guards every write, the empty-wipe guard, import and clearing, the body limit
// and gzip both ways.

#include <future>
#include <set>
#include <string>

#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"
#include "lib/protocol/ledger.h"
#include "server/src/http/content_coding.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

using Ledger = StoreTest;
TW_STORE_TEST_SUITE(Ledger);

// An account, a transaction, a category, a tag, a group and a recurring rule. Two fields need
// the reader's repair: the transaction's title is padded and the category's colour is a name.
const std::string kFilled = R"({
  "accounts": [{"id": "acc1", "title": "Wallet", "iconId": "wallet", "color": "#43A047", "currency": "EUR",
                "productType": "cash", "initialBalance": 10, "showBalance": true, "groupIds": ["g1", "all"]}],
  "groupDefinitions": [{"id": "g1", "title": "Daily"}],
  "transactions": [{"id": "tx1", "kind": "expense", "amount": 4.5, "accountId": "acc1", "title": "  Coffee  ",
                    "categoryId": "cat1", "at": 1765000000000, "tagIds": ["tg1"]}],
  "categories": [{"id": "cat1", "title": "Food", "color": "red", "kind": "expense"}],
  "recurringRules": [{"id": "rr1", "kind": "expense", "amount": 9, "accountId": "acc1", "title": "Music",
                      "frequency": "monthly", "nextOccurrenceAt": 1766000000000, "enabled": true}],
  "tagDefinitions": [{"id": "tg1", "title": "Morning"}],
  "savingsGoals": [{"id": "goal1", "title": "Bike", "targetAmount": 500, "savedAmount": 20, "currency": "EUR",
                    "enabled": true, "createdAtMs": 1765000000000}]
})";

// Categories only: neither accounts nor transactions.
const std::string kCategoriesOnly = R"({"categories":[{"id":"c","title":"Rent","color":"#112233"}]})";

// Caller headers come first and the bearer token and JSON content type are appended after them, so
// a test can pass Content-Encoding or Accept-Encoding through. `more` is taken by value, so the
// caller's list is left unchanged.
Headers withJson(const SignedIn& user, Headers more = {}) {
  more.emplace_back("Authorization", "Bearer " + user.access);
  more.emplace_back("Content-Type", "application/json");
  return more;
}

HttpResult putLedger(HttpClient& c, const SignedIn& user, const std::string& snapshot,
                     std::optional<double> expectedRevision) {
  // An empty expectedRevision encodes a request without a revision. The conflict test shows that
  // PUT counts a missing revision as 0, so it only succeeds on a ledger that was never written.
  return c.request("PUT", "/api/ledger", protocol::PutLedgerRequest{snapshot, expectedRevision}.encode(),
                   withJson(user));
}

HttpResult importLedger(HttpClient& c, const SignedIn& user, const std::string& snapshot,
                        std::optional<double> expectedRevision, const std::string& mode = "replace") {
  // Mode defaults to "replace". The import test shows that "merge" is refused with 400, and that a
  // missing revision makes the import unconditional.
  return c.request("POST", "/api/ledger/import",
                   protocol::ImportLedgerRequest{mode, snapshot, expectedRevision}.encode(), withJson(user));
}

HttpResult clearLedger(HttpClient& c, const SignedIn& user, std::optional<double> expectedRevision) {
  // The clear request goes through the free protocol::encode rather than a member encode like the
  // other two requests.
  return c.request("POST", "/api/ledger/clear-accounts-transactions",
                   protocol::encode(protocol::ClearLedgerRequest{expectedRevision}), withJson(user));
}

protocol::LedgerAnswer getLedger(HttpClient& c, const SignedIn& user) {
  // Only bearer headers are sent, with no Accept-Encoding, so the answer body is plain JSON. A
  // non-200 status or an undecodable body is a non-fatal failure, and the test then goes on with a
  // default LedgerAnswer.
  auto r = c.get("/api/ledger", user.bearer());
  EXPECT_EQ(r.status, 200) << r.body;
  auto answer = protocol::LedgerAnswer::decode(r.body);
  EXPECT_TRUE(answer) << r.body;
  return answer ? *answer : protocol::LedgerAnswer{};
}

// The wire form the ledger's writer gives `text` after its reader.
std::string wireForm(const std::string& text) {
  ledger::ReadContext context;
  // Expected values come from the same reader and writer, so tests compare stored text with the
  // writer's output rather than with a fixed string. .value() throws on text the reader refuses,
  // so only fixtures it accepts may be passed.
  return ledger::ledgerSnapshotToPlain(ledger::parseLedgerSnapshot(text, context).value(), ledger::WriteContext{});
}

// Level 6 is used both for gzip request bodies and for the gzip bomb below.
std::string gzipped(std::string_view text) { return http::gzip(text, 6); }

TEST_P(Ledger, ANewUserReadsTheEmptyLedgerAtRevisionZero) {
  SignedIn user = registerVerified(server(), "new@example.com");
  auto c = client();
  auto answer = getLedger(c, user);
  // A user who never wrote sits at revision 0, which is the revision their first PUT must name.
  EXPECT_EQ(answer.revision, 0);
  EXPECT_EQ(answer.snapshot, wireForm("{}"));
  // The writer emits every list even when it is empty. That makes nine keys from "{}", two more
  // than the seven lists kFilled names.
  EXPECT_EQ(json::parse(answer.snapshot).size(), 9u) << "all nine lists, empty";
}

TEST_P(Ledger, APutIsStoredAsTheWritersWireFormAndBumpsTheRevision) {
  SignedIn laptop = registerVerified(server(), "roundtrip@example.com");
  // A second sign-in of the same account plays the other device. Both sessions read and write one
  // ledger under one revision.
  SignedIn phone = loginAs(server(), laptop.email, laptop.password);
  auto c = client();
  auto first = putLedger(c, laptop, kFilled, 0);
  ASSERT_EQ(first.status, 200) << first.body;
  // A PUT answer holds only the new revision and whether the empty-wipe guard held the write back.
  EXPECT_EQ(first.json(), (json{{"revision", 1}, {"blockedEmptyWipe", false}}));

  auto seen = getLedger(c, phone);
  EXPECT_EQ(seen.revision, 1);
  // What is stored is the writer's form, not the bytes sent: the padded title is trimmed and the
  // named colour is replaced.
  EXPECT_EQ(seen.snapshot, wireForm(kFilled));
  json snapshot = json::parse(seen.snapshot);
  EXPECT_EQ(snapshot["transactions"][0]["title"], "Coffee") << "repaired by the reader";
  EXPECT_EQ(snapshot["categories"][0]["color"], "#78909C") << "repaired by the reader";
  // The request's expectedRevision is part of the envelope and does not end up in the stored
  // snapshot.
  EXPECT_FALSE(snapshot.contains("expectedRevision"));

  // Writing back exactly what was read, with the revision that was read, is accepted and moves
  // both sessions to revision 2.
  auto second = putLedger(c, phone, seen.snapshot, 1);
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.json()["revision"], 2);
  EXPECT_EQ(getLedger(c, laptop).revision, 2);
}

TEST_P(Ledger, AWriteAgainstAnotherRevisionIsAConflictAndChangesNothing) {
  SignedIn user = registerVerified(server(), "stale@example.com");
  auto c = client();
  ASSERT_EQ(putLedger(c, user, kFilled, 0).status, 200);
  ASSERT_EQ(putLedger(c, user, kFilled, 1).status, 200);
  const std::string stored = getLedger(c, user).snapshot;
  struct Case {
    const char* name;
    std::optional<double> revision;
  };
  // With the ledger at revision 2, only 2 would match. So 1 is stale, a missing revision is taken
  // as 0, 3 is ahead, and 2.5 is not whole; each case gets 409.
  const Case cases[] = {
      {"an old one", 1}, {"missing, which counts as 0", std::nullopt}, {"a future one", 3}, {"not whole", 2.5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = putLedger(c, user, kCategoriesOnly, k.revision);
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_EQ(r.code(), "CONFLICT");
    EXPECT_EQ(r.json()["message"], "The ledger changed on another device.");
  }
  // None of the refused writes changed the revision or the stored text.
  auto after = getLedger(c, user);
  EXPECT_EQ(after.revision, 2);
  EXPECT_EQ(after.snapshot, stored);
}

TEST_P(Ledger, AnEmptyLedgerNeverReplacesOneWithAccountsOrTransactions) {
  SignedIn user = registerVerified(server(), "wipe@example.com");
  auto c = client();
  // Over a ledger that holds neither, an empty one is an ordinary write.
  ASSERT_EQ(putLedger(c, user, kCategoriesOnly, 0).json()["revision"], 1);
  // Over a categories-only ledger, "{}" is an ordinary write from revision 1 to 2.
  auto emptied = putLedger(c, user, "{}", 1);
  EXPECT_EQ(emptied.json(), (json{{"revision", 2}, {"blockedEmptyWipe", false}}));

  const std::string accountOnly = R"({"accounts":[{"id":"a","title":"Cash"}]})";
  ASSERT_EQ(putLedger(c, user, accountOnly, 2).status, 200);
  // Once the ledger holds an account, both an empty ledger and a categories-only one are held
  // back. The status is still 200 and the revision stays at 3, while blockedEmptyWipe tells the
  // client its write was not applied.
  for (const std::string& empty : {std::string("{}"), kCategoriesOnly}) {
    auto blocked = putLedger(c, user, empty, 3);
    ASSERT_EQ(blocked.status, 200) << blocked.body;
    EXPECT_EQ(blocked.json(), (json{{"revision", 3}, {"blockedEmptyWipe", true}})) << empty;
  }
  EXPECT_EQ(getLedger(c, user).snapshot, wireForm(accountOnly));
  // Replacing the account by a transaction is no wipe.
  auto replaced =
      putLedger(c, user, R"({"transactions":[{"id":"t","kind":"income","amount":1,"accountId":"a","at":1}]})", 3);
  // The new ledger holds a transaction, so it is not empty, and the guard lets it through to
  // revision 4.
  EXPECT_EQ(replaced.json(), (json{{"revision", 4}, {"blockedEmptyWipe", false}}));
}

TEST_P(Ledger, ImportReplacesWholeWithOrWithoutARevision) {
  SignedIn user = registerVerified(server(), "import@example.com");
  auto c = client();
  auto unconditional = importLedger(c, user, kFilled, std::nullopt);
  ASSERT_EQ(unconditional.status, 200) << unconditional.body;
  // Import answers carry only the revision, with no blockedEmptyWipe field, because import
  // replaces the ledger even with an empty one.
  EXPECT_EQ(unconditional.json(), (json{{"revision", 1}}));
  EXPECT_EQ(getLedger(c, user).snapshot, wireForm(kFilled));

  // After the unconditional import the ledger is at 1, so naming 0 is stale and nothing is
  // replaced.
  auto stale = importLedger(c, user, kCategoriesOnly, 0);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.code(), "CONFLICT");

  // The user's explicit choice: an empty ledger replaces a filled one.
  auto emptied = importLedger(c, user, kCategoriesOnly, 1);
  EXPECT_EQ(emptied.json(), (json{{"revision", 2}}));
  EXPECT_EQ(getLedger(c, user).snapshot, wireForm(kCategoriesOnly));
  // With no revision, even an import of "{}" over a ledger is taken, moving it to 3.
  EXPECT_EQ(importLedger(c, user, "{}", std::nullopt).json()["revision"], 3);

  // The request is refused for mode "merge", for a missing snapshot, and for a snapshot that is an
  // array instead of text. Each gets 400, and the revision stays at 3.
  for (const std::string& body : {protocol::ImportLedgerRequest{"merge", "{}", 3}.encode(),
                                  std::string(R"({"mode":"replace","expectedRevision":3})"),
                                  std::string(R"({"mode":"replace","snapshot":[]})")}) {
    auto r = c.request("POST", "/api/ledger/import", body, withJson(user));
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.code(), "BAD_REQUEST");
  }
  EXPECT_EQ(getLedger(c, user).revision, 3);
}

TEST_P(Ledger, ClearingRemovesAccountsTransactionsAndRulesAndKeepsTheRest) {
  SignedIn user = registerVerified(server(), "clear@example.com");
  auto c = client();
  ASSERT_EQ(putLedger(c, user, kFilled, 0).status, 200);
  // The PUT moved the ledger to 1, so a clear that names 0 is a conflict like any other write.
  EXPECT_EQ(clearLedger(c, user, 0).status, 409);

  auto cleared = clearLedger(c, user, 1);
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  // The clear answer carries the resulting snapshot, and it is checked to match what a later GET
  // returns.
  auto answer = protocol::ClearLedgerAnswer::decode(cleared.body);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->revision, 2);
  json kept = json::parse(answer->snapshot);
  json before = json::parse(wireForm(kFilled));
  // These three lists are emptied, the recurring rules among them.
  for (const char* list : {"accounts", "transactions", "recurringRules"}) EXPECT_EQ(kept[list], json::array()) << list;
  // The remaining lists must equal the writer's form of kFilled and must not be empty. Two empty
  // lists would otherwise pass the equality trivially.
  for (const char* list : {"groupDefinitions", "categories", "tagDefinitions", "savingsGoals"}) {
    EXPECT_EQ(kept[list], before[list]) << list;
    EXPECT_FALSE(kept[list].empty()) << list;
  }
  auto stored = getLedger(c, user);
  EXPECT_EQ(stored.snapshot, answer->snapshot);
  EXPECT_EQ(stored.revision, 2);

  // Without a revision it is unconditional, and a user without a ledger gets the empty one.
  EXPECT_EQ(protocol::ClearLedgerAnswer::decode(clearLedger(c, user, std::nullopt).body)->revision, 3);
  SignedIn fresh = registerVerified(server(), "clear-fresh@example.com");
  auto empty = protocol::ClearLedgerAnswer::decode(clearLedger(c, fresh, std::nullopt).body);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->snapshot, wireForm("{}"));
  // Clearing a ledger that was never written gives revision 1 and the writer's empty form.
  EXPECT_EQ(empty->revision, 1);
}

TEST_P(Ledger, EveryEndpointWantsASignedInUser) {
  auto c = client();
  struct Case {
    const char* method;
    const char* path;
  };
  const Case cases[] = {{"GET", "/api/ledger"},
                        {"PUT", "/api/ledger"},
                        {"POST", "/api/ledger/import"},
                        {"POST", "/api/ledger/clear-accounts-transactions"}};
  for (const auto& k : cases) {
    // Each route is tried with no Authorization header and with a bearer token that is no token.
    // The body is "{}" with a JSON content type, so only the missing session can cause the 401.
    for (const Headers& headers : {Headers{}, Headers{{"Authorization", "Bearer not-a-token"}}}) {
      Headers all = headers;
      all.emplace_back("Content-Type", "application/json");
      auto r = c.request(k.method, k.path, "{}", all);
      EXPECT_EQ(r.status, 401) << k.method << " " << k.path;
      EXPECT_EQ(r.code(), "UNAUTHORIZED");
    }
  }
}

TEST_P(Ledger, BodiesThatAreNotAnObjectAreRefused) {
  SignedIn user = registerVerified(server(), "shapes@example.com");
  auto c = client();
  // An empty body, an array, null, truncated JSON, and a revision sent as a string are each
  // refused with 400. None of them moves the revision off 0.
  for (const std::string body : {"", "[]", "null", "{\"accounts\":[", "{\"expectedRevision\":\"0\"}"}) {
    auto r = c.request("PUT", "/api/ledger", body, withJson(user));
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.code(), "BAD_REQUEST") << body;
  }
  EXPECT_EQ(getLedger(c, user).revision, 0);
}

TEST_P(Ledger, ALedgerOverTheLimitIsRefusedNamingTheLimit) {
  // 64 × 1024 = 65536 bytes, the number the refusal message must name.
  start([](api::AppConfig& config) { config.maxLedgerBody = 64 * 1024; });
  SignedIn user = registerVerified(server(), "limit@example.com");
  auto c = client();
  // A 70 KiB title alone is 71680 bytes, already past 65536, so both the PUT route and the import
  // route refuse it.
  const std::string big = R"({"categories":[{"id":"c","title":")" + std::string(70 * 1024, 'x') + "\"}]}";
  for (const char* path : {"/api/ledger", "/api/ledger/import"}) {
    auto r = c.request(std::string(path) == "/api/ledger" ? "PUT" : "POST", path, big, withJson(user));
    EXPECT_EQ(r.status, 413) << path;
    EXPECT_EQ(r.code(), "PAYLOAD_TOO_LARGE");
    EXPECT_NE(r.json()["message"].get<std::string>().find("65536"), std::string::npos) << r.body;
  }
  // Within the limit as sent, but not as stored: every byte that is not UTF-8 becomes U+FFFD,
  // three bytes, and a ledger stored larger than the limit could never be sent back.
  const std::string invalid = R"({"categories":[{"id":"c","title":")" + std::string(30 * 1024, '\xff') + "\"}]}";
  const std::pair<const char*, std::string> writes[] = {
      {"PUT", invalid}, {"POST", protocol::ImportLedgerRequest{"replace", invalid, std::nullopt}.encode()}};
  for (const auto& [method, body] : writes) {
    auto r =
        c.request(method, std::string(method) == "PUT" ? "/api/ledger" : "/api/ledger/import", body, withJson(user));
    EXPECT_EQ(r.status, 413) << method << " " << r.body;
    EXPECT_EQ(r.code(), "PAYLOAD_TOO_LARGE");
  }
  // No oversized write, sent or stored, moved the revision.
  EXPECT_EQ(getLedger(c, user).revision, 0);
  // Below it, the same route takes the ledger.
  auto c2 = client();
  // A 60 KiB title is 61440 bytes, and it stays under 65536 with the request envelope around it,
  // so the same route accepts it.
  EXPECT_EQ(
      putLedger(c2, user, R"({"categories":[{"id":"c","title":")" + std::string(60 * 1024, 'x') + "\"}]}", 0).status,
      200);
}

TEST_P(Ledger, GzipBodiesAreInflatedWithinTheLimit) {
  start([](api::AppConfig& config) { config.maxLedgerBody = 256 * 1024; });
  SignedIn user = registerVerified(server(), "gzip@example.com");
  auto c = client();
  // A gzip-encoded PUT is inflated and then handled like a plain one, storing the writer's form of
  // kFilled.
  auto put = c.request("PUT", "/api/ledger", gzipped(protocol::PutLedgerRequest{kFilled, 0}.encode()),
                       withJson(user, {{"Content-Encoding", "gzip"}}));
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(getLedger(c, user).snapshot, wireForm(kFilled));

  // A few kilobytes that inflate far past the limit.
  const std::string bomb =
      gzipped(R"({"categories":[{"id":"c","title":")" + std::string(64 * 1024 * 1024, ' ') + "\"}]}");
  ASSERT_LT(bomb.size(), 256 * 1024u);
  struct Case {
    const char* name;
    std::string body;
    std::string encoding;
    int status;
    const char* code;
  };
  // A bomb is refused for size. Plain JSON labelled gzip and a stream cut at 40 bytes are
  // malformed. A br body and a doubly applied gzip are codings the server does not take.
  const Case cases[] = {
      {"a bomb", bomb, "gzip", 413, "PAYLOAD_TOO_LARGE"},
      {"not gzip", "{\"a\":1}", "gzip", 400, "BAD_REQUEST"},
      {"cut short", gzipped(kFilled).substr(0, 40), "gzip", 400, "BAD_REQUEST"},
      {"brotli", "\x0b\x02\x80{}\x03", "br", 415, "UNSUPPORTED_MEDIA_TYPE"},
      {"gzip twice", gzipped(gzipped("{}")), "gzip, gzip", 415, "UNSUPPORTED_MEDIA_TYPE"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = c.request("PUT", "/api/ledger", k.body, withJson(user, {{"Content-Encoding", k.encoding}}));
    EXPECT_EQ(r.status, k.status) << r.body;
    EXPECT_EQ(r.code(), k.code);
  }
  // None of the refused bodies changed the ledger, which stays at revision 1.
  EXPECT_EQ(getLedger(c, user).revision, 1);
  // Without a session the body is refused before it is inflated: no bomb reaches the inflater.
  auto anonymous =
      c.request("PUT", "/api/ledger", bomb, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}});
  EXPECT_EQ(anonymous.status, 401) << anonymous.body;
  // Any route takes a gzip body.
  auto prefs = c.request("PUT", "/api/me/preferences", gzipped(R"({"patch":{"theme":"dark"}})"),
                         withJson(user, {{"Content-Encoding", "gzip"}}));
  EXPECT_EQ(prefs.status, 200) << prefs.body;
}

TEST_P(Ledger, AnUnchangedLedgerIsAnswered304AndACompressedAnswerIsKeptPerRevision) {
  SignedIn user = registerVerified(server(), "etag@example.com");
  auto c = client();
  json noted = json::parse(kFilled);
  // A 4000-character note makes the answer large enough to be sent gzipped.
  noted["transactions"][0]["note"] = std::string(4000, 'n');
  ASSERT_EQ(putLedger(c, user, noted.dump(), 0).status, 200);
  Headers gzip = user.bearer();
  gzip.emplace_back("Accept-Encoding", "gzip");
  auto first = c.get("/api/ledger", gzip);
  ASSERT_EQ(first.status, 200);
  const std::string etag = first.header("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_EQ(first.header("Content-Encoding"), "gzip");
  auto again = c.get("/api/ledger", gzip);
  // A second gzip request gets byte-identical compressed output, which is the copy kept for this
  // revision.
  EXPECT_EQ(again.body, first.body) << "the kept answer";
  EXPECT_EQ(again.header("ETag"), etag);
  auto plain = c.get("/api/ledger", user.bearer());
  // One validator covers the ledger state whatever the encoding, so plain and gzip answers share
  // the ETag.
  EXPECT_EQ(plain.header("ETag"), etag);
  std::string inflated;
  ASSERT_TRUE(http::gunzip(first.body, 1 << 20, inflated));
  EXPECT_EQ(inflated, plain.body);

  struct Case {
    std::string ifNoneMatch;
    int status;
  };
  // The exact tag, its weak W/ form, the tag inside a list, and "*" all match and get 304. A tag
  // that is not this one gets the full answer.
  const Case cases[] = {{etag, 304}, {"W/" + etag, 304}, {"\"x\", " + etag, 304}, {"*", 304}, {"\"1-0\"", 200}};
  for (const auto& k : cases) {
    Headers h = gzip;
    h.emplace_back("If-None-Match", k.ifNoneMatch);
    auto r = c.get("/api/ledger", h);
    EXPECT_EQ(r.status, k.status) << k.ifNoneMatch;
    EXPECT_EQ(r.header("ETag"), etag) << k.ifNoneMatch;
    if (k.status == 304) {
      // A 304 has no body but still carries the ETag.
      EXPECT_EQ(r.body, "");
    }
  }
  // A write makes the copy the client holds stale: the old validator gets the new ledger.
  noted["transactions"][0]["note"] = std::string(4000, 'm');
  // Changing the note and writing at revision 1 moves the ledger to 2. The old validator then no
  // longer matches, so the client receives the new ledger with a new ETag.
  ASSERT_EQ(putLedger(c, user, noted.dump(), 1).status, 200);
  Headers stale = gzip;
  stale.emplace_back("If-None-Match", etag);
  auto changed = c.get("/api/ledger", stale);
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.header("ETag"), etag);
  std::string next;
  ASSERT_TRUE(http::gunzip(changed.body, 1 << 20, next));
  auto answer = protocol::LedgerAnswer::decode(next);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->revision, 2);
}

TEST_P(Ledger, AnswersAreCompressedOnlyForClientsThatAskAndOnlyWhenLarge) {
  SignedIn user = registerVerified(server(), "answers@example.com");
  auto c = client();
  json noted = json::parse(kFilled);
  // A 1000-character note puts the plain answer above kMinGzipAnswerBytes, so only the client's
  // header decides whether it is compressed.
  noted["transactions"][0]["note"] = std::string(1000, 'n');
  ASSERT_EQ(putLedger(c, user, noted.dump(), 0).status, 200);
  auto plain = c.get("/api/ledger", user.bearer());
  ASSERT_GT(plain.body.size(), http::kMinGzipAnswerBytes);
  EXPECT_EQ(plain.header("Content-Encoding"), "");
  // Vary is sent even on uncompressed answers, so HTTP caches keep the plain and gzip forms apart.
  EXPECT_EQ(plain.header("Vary"), "Accept-Encoding");

  struct Case {
    const char* acceptEncoding;
    bool compressed;
  };
  // Gzip is chosen when named, when ranked below another coding, through "*", and in any letter
  // case. It is not chosen at q=0 written in any form, when only br or identity is offered, or
  // when "*" is offered but gzip is excluded.
  const Case cases[] = {
      {"gzip", true},      {"br, gzip;q=0.5", true}, {"*", true},
      {"GZIP", true},      {"gzip;q=0", false},      {"br", false},
      {"identity", false}, {"*, gzip;q=0", false},   {"gzip; q=0.000", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.acceptEncoding);
    Headers headers = user.bearer();
    headers.emplace_back("Accept-Encoding", k.acceptEncoding);
    auto r = c.get("/api/ledger", headers);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Encoding"), k.compressed ? "gzip" : "");
    EXPECT_EQ(r.header("Vary"), "Accept-Encoding");
    if (!k.compressed) {
      // An uncompressed answer is byte for byte the plain answer.
      EXPECT_EQ(r.body, plain.body);
      continue;
    }
    std::string inflated;
    ASSERT_TRUE(http::gunzip(r.body, 1 << 20, inflated));
    EXPECT_EQ(inflated, plain.body);
  }
  // A small answer goes as it is.
  auto small = c.request("PUT", "/api/ledger", protocol::PutLedgerRequest{kFilled, 1}.encode(),
                         withJson(user, {{"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.header("Content-Encoding"), "");
  EXPECT_NO_THROW(json::parse(small.body));
}

}  // namespace
}  // namespace tw::server::testing

namespace tw::server::testing {
namespace {

// Ledger writes waiting for a row the test holds locked fill the user's share of ledger requests:
// the next ledger request of that user is answered at once with 429, another user's is served.
TEST(LedgerRequests, OneUserHasAFewLedgerRequestsRunningAtOnce) {
  TestServerOptions options;
  // The test holds a Postgres row lock through its own session, so it needs the Postgres store.
  options.store = StoreKind::Postgres;
  // Each user may have two ledger requests in flight. The two blocked writes fill that share.
  options.configure = [](api::AppConfig& c) { c.maxLedgerRequestsPerUser = 2; };
  TestServer server(options);
  SignedIn user = registerVerified(server, "busy@example.com");
  SignedIn other = registerVerified(server, "calm@example.com");
  auto first = server.client();
  ASSERT_EQ(putLedger(first, user, kFilled, 0).status, 200);

  PgSession holder(server.storage());
  holder.exec("BEGIN");
  // Locking the user's ledger row inside an open transaction makes both writes below wait on it.
  holder.exec("SELECT user_id FROM user_ledgers WHERE user_id = '" + user.uid + "' FOR UPDATE");
  auto write = [&] {
    auto c = server.client();
    return putLedger(c, user, kFilled, 1).status;
  };
  auto a = std::async(std::launch::async, write);
  auto b = std::async(std::launch::async, write);
  // Waiting until two sessions queue on the lock ensures both of the user's slots are taken before
  // the third request is sent.
  ASSERT_TRUE(holder.awaitLockWaiters(2));
  auto c = server.client();
  // Even a read is refused once the user's share is full, while the other user's read is served.
  auto refused = c.get("/api/ledger", user.bearer());
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.code(), "RATE_LIMIT");
  EXPECT_EQ(c.get("/api/ledger", other.bearer()).status, 200);
  holder.exec("COMMIT");
  std::multiset<int> statuses{a.get(), b.get()};
  // Both writes named revision 1. Once the lock is released, the first moves the ledger to 2, and
  // the second then finds 2 and gets 409.
  EXPECT_EQ(statuses, (std::multiset<int>{200, 409}));
  EXPECT_EQ(c.get("/api/ledger", user.bearer()).status, 200) << "the turns end with their requests";
}

}  // namespace
}  // namespace tw::server::testing
