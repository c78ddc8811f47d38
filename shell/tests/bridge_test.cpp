// The bridge's request life cycle on a fake transport: what the page is answered, when, and
// what the transport is told.
#include <gtest/gtest.h>

#include "lib/core/base64.h"
#include "shell/bridge.h"
#include "shell/tests/native_channel_fakes.h"

namespace tw::shell {
namespace {

using testing::Answer;
using testing::FakeLoop;
using testing::FakeTransport;
using testing::invoke;
using testing::record;

constexpr const char* kBase = "http://127.0.0.1:8787/api";

// One HttpBridge on a FakeTransport and the poster of a FakeLoop. Anything the bridge posts
// reaches the page only when a test calls loop.run().
class BridgeTest : public ::testing::Test {
 protected:
  // value() assumes the single pattern parses. loop and transport are declared before bridge, so
  // both are already built when the bridge receives them.
  BridgeTest() : bridge(HttpScope::fromPatterns({std::string(kBase) + "/*"}).value(), transport, loop.poster()) {}

  // Returns a copy of the answer as it stands when invoke returns. An operation that waits, such
  // as a send before its head or a read without data, comes back with answered still false.
  Answer call(std::string_view op, Json args) {
    auto answer = std::make_shared<Answer>();
    invoke(bridge, op, args, record(answer));
    return *answer;
  }
  // extra is merged with Json::update, so {"method", "POST"} replaces GET and new keys are added.
  // After a failed start the EXPECT records the error and 0 is returned, so the test can go on.
  std::uint32_t start(Json extra = Json::object()) {
    Json args = {{"method", "GET"},
                 {"url", std::string(kBase) + "/health"},
                 {"headers", Json::array()},
                 {"body", nullptr},
                 {"maxRedirections", 0}};
    args.update(extra);
    auto answer = call("http.start", args);
    EXPECT_TRUE(answer.ok) << answer.text;
    return answer.ok ? answer.json().at("rid").get<std::uint32_t>() : 0;
  }
  // begun only gains an entry at http.send, so calling this after start alone throws from at().
  Transfer& transfer(std::uint32_t id) { return *transport.begun.at(id).transfer; }
  // The status text is always "OK", even for head(204). The test only uses the status number.
  static ResponseHead head(int status) {
    return ResponseHead{status, "OK", std::string(kBase) + "/health", {{"Content-Type", "application/json"}}};
  }
  // send, deliver a head, run the loop: the page has its head.
  std::uint32_t sent(int status = 200) {
    const auto id = start();
    // A stack Answer is enough here because the loop runs before the function returns.
    Answer answer;
    invoke(bridge, "http.send", {{"rid", id}}, record(answer));
    transfer(id).deliverHead(head(status));
    loop.run();
    EXPECT_TRUE(answer.ok) << answer.text;
    return id;
  }

  // bridge is declared last, so it is destroyed before the loop and transport it holds references
  // to.
  FakeLoop loop;
  FakeTransport transport;
  HttpBridge bridge;
};

TEST_F(BridgeTest, StartChecksButSendsNothing) {
  const auto id = start({{"method", "POST"},
                         {"body", tw::base64Encode("{\"a\":1}")},
                         {"compressBody", true},
                         {"headers", Json::array({Json::array({"X-Client", "native"})})}});
  // start only validates and registers the request; the transport begins nothing until http.send.
  EXPECT_TRUE(transport.begun.empty());
  auto head = std::make_shared<Answer>();  // still unanswered when the test ends
  invoke(bridge, "http.send", {{"rid", id}}, record(head));
  ASSERT_EQ(transport.begun.count(id), 1u);
  const BridgeRequest& request = transport.begun.at(id).request;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, std::string(kBase) + "/health");
  // The body arrives base64-encoded in the arguments and reaches the transport decoded.
  EXPECT_EQ(request.body, std::optional<std::string>("{\"a\":1}"));
  EXPECT_EQ(request.headers, (HttpHeaders{{"X-Client", "native"}}));
  EXPECT_TRUE(request.compressBody);  // the transport compresses, off the main loop
  EXPECT_FALSE(head->answered);       // until the head arrives
}

TEST_F(BridgeTest, OutsideTheScopeIsRefusedBeforeAnything) {
  auto answer = call("http.start", {{"method", "GET"}, {"url", "http://localhost:9999/api/x"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "url not allowed on the configured scope: http://localhost:9999/api/x");
  // A refused start leaves no request open and uses no slot.
  EXPECT_EQ(bridge.openRequests(), 0u);
  EXPECT_TRUE(transport.begun.empty());
}

TEST_F(BridgeTest, TheHeadAnswersSendOnTheMainLoop) {
  const auto id = start();
  Answer answer;
  invoke(bridge, "http.send", {{"rid", id}}, record(answer));
  transfer(id).deliverHead(head(201));
  EXPECT_FALSE(answer.answered);  // only the loop answers the page
  loop.run();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.json(), (Json{{"rid", id},
                                 {"status", 201},
                                 {"statusText", "OK"},
                                 {"url", std::string(kBase) + "/health"},
                                 {"headers", Json::array({Json::array({"Content-Type", "application/json"})})}}));
  // The head answers send once; a second send of the same rid fails at once.
  EXPECT_FALSE(call("http.send", {{"rid", id}}).ok);  // once
}

TEST_F(BridgeTest, AFailureBeforeTheHeadRejectsSendAndEndsTheRequest) {
  const auto id = start();
  Answer answer;
  invoke(bridge, "http.send", {{"rid", id}}, record(answer));
  // finish with a non-empty text is a failure. The text reaches the page unchanged, and the
  // request is closed.
  transfer(id).finish("Failed to connect to 127.0.0.1 port 8787: Connection refused");
  loop.run();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Failed to connect to 127.0.0.1 port 8787: Connection refused");
  EXPECT_EQ(bridge.openRequests(), 0u);
}

TEST_F(BridgeTest, TheBodyIsReadInChunksUntilItsEnd) {
  const auto id = sent();
  // Ten bytes past one chunk, so at least two reads carry data before the done answer.
  const std::string body(kBodyChunkBytes + 10, 'x');
  ASSERT_TRUE(transfer(id).accept(body));
  // An empty text marks a successful end, unlike the failures that pass a message.
  transfer(id).finish("");
  loop.run();
  std::string got;
  // Five reads bound the loop, so a bridge that never reports done fails the test instead of
  // hanging; a done answer ends it sooner.
  for (int reads = 0; reads < 5; ++reads) {
    auto chunk = call("http.read", {{"rid", id}});
    ASSERT_TRUE(chunk.ok) << chunk.text;
    if (chunk.json().value("done", false)) break;
    got += tw::base64Decode(chunk.json().at("chunk").get<std::string>()).value();
  }
  EXPECT_EQ(got, body);
  EXPECT_EQ(bridge.openRequests(), 0u);  // an ended body has nothing left to release
  // Releasing a request that has already ended still succeeds.
  EXPECT_TRUE(call("http.release", {{"rid", id}}).ok);
}

TEST_F(BridgeTest, AReadWaitsForData) {
  const auto id = sent();
  Answer read;
  invoke(bridge, "http.read", {{"rid", id}}, record(read));
  EXPECT_FALSE(read.answered);
  ASSERT_TRUE(transfer(id).accept("abc"));
  loop.run();
  ASSERT_TRUE(read.ok);
  // A data answer carries only "chunk", with no "done" key.
  EXPECT_EQ(read.json(), (Json{{"chunk", tw::base64Encode("abc")}}));
  auto next = std::make_shared<Answer>();
  invoke(bridge, "http.read", {{"rid", id}}, record(next));
  // Request 1, because sent() made the fixture's first request. The second waiting read is refused
  // at once, and the first stays pending.
  EXPECT_EQ(call("http.read", {{"rid", id}}).text, "http.read: a read of request 1 is waiting already");
  EXPECT_FALSE(next->answered);
}

TEST_F(BridgeTest, AFullBufferPausesTheTransferUntilTheBodyIsRead) {
  const auto id = sent();
  const std::string piece(64 << 10, 'p');
  std::size_t accepted = 0;
  while (transfer(id).accept(piece)) accepted += piece.size();
  EXPECT_GE(accepted, kBodyBufferBytes);
  // The buffer may overshoot by at most one piece: with 64 KiB pieces, accepted lies between
  // kBodyBufferBytes and kBodyBufferBytes + 65536.
  EXPECT_LT(accepted, kBodyBufferBytes + piece.size() + 1);
  // Filling the buffer alone never resumes the transfer; only reading can.
  EXPECT_TRUE(transport.resumed.empty());
  loop.run();
  std::size_t read = 0;
  // Reads drain the buffer until the bridge asks the transport to resume. Each read must carry a
  // chunk and can never return more bytes than were accepted.
  while (transport.resumed.empty()) {
    auto chunk = call("http.read", {{"rid", id}});
    ASSERT_TRUE(chunk.ok) << chunk.text;
    ASSERT_TRUE(chunk.json().contains("chunk"));
    read += tw::base64Decode(chunk.json().at("chunk").get<std::string>())->size();
    ASSERT_LE(read, accepted);
  }
  EXPECT_EQ(transport.resumed, std::vector<std::uint32_t>{id});
  EXPECT_TRUE(transfer(id).accept(piece));  // room again
}

TEST_F(BridgeTest, AFailedBodyRejectsTheRead) {
  const auto id = sent();
  Answer read;
  invoke(bridge, "http.read", {{"rid", id}}, record(read));
  // A failure after the head rejects the pending read with the transport's text.
  transfer(id).finish("transfer closed with 100 bytes remaining to read");
  loop.run();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.text, "transfer closed with 100 bytes remaining to read");
}

TEST_F(BridgeTest, CancelEndsPendingCallsOfThatRequestOnly) {
  const auto first = sent();
  const auto second = start();
  Answer read, otherSend;
  invoke(bridge, "http.read", {{"rid", first}}, record(read));
  invoke(bridge, "http.send", {{"rid", second}}, record(otherSend));
  // Cancel answers first's pending read at once, without loop.run(), and aborts only first's
  // transfer.
  EXPECT_TRUE(call("http.cancel", {{"rid", first}}).ok);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.text, "request cancelled");
  EXPECT_EQ(transport.aborted, std::vector<std::uint32_t>{first});
  EXPECT_FALSE(otherSend.answered);
  transfer(second).deliverHead(head(204));
  loop.run();
  EXPECT_TRUE(otherSend.ok);
  // The cancelled body is released once; a second release and a late cancel are harmless.
  EXPECT_TRUE(call("http.release", {{"rid", first}}).ok);
  EXPECT_TRUE(call("http.release", {{"rid", first}}).ok);
  EXPECT_TRUE(call("http.cancel", {{"rid", first}}).ok);
  // After a cancel, a read gets the closed-request message rather than "unknown request".
  EXPECT_EQ(call("http.read", {{"rid", first}}).text, "request 1 was cancelled, failed, ended or released");
  // The late cancel did not abort the transfer a second time.
  EXPECT_EQ(transport.aborted, std::vector<std::uint32_t>{first});
}

TEST_F(BridgeTest, CancelBeforeTheHeadRejectsSend) {
  const auto id = start();
  Answer answer;
  invoke(bridge, "http.send", {{"rid", id}}, record(answer));
  EXPECT_TRUE(call("http.cancel", {{"rid", id}}).ok);
  // Cancel rejects the pending send synchronously.
  EXPECT_EQ(answer.text, "request cancelled");
  // News from the transfer after the cancel finds nobody.
  transport.begun.at(id).transfer->deliverHead(head(200));
  loop.run();
  EXPECT_FALSE(answer.ok);
}

TEST_F(BridgeTest, ANoContentBodyIsReleasedWithoutARead) {
  // A 204 status, whose body is never read.
  const auto id = sent(204);
  EXPECT_TRUE(call("http.release", {{"rid", id}}).ok);
  // Releasing a body that was not read to its end aborts its transfer and closes the request.
  EXPECT_EQ(transport.aborted, std::vector<std::uint32_t>{id});
  EXPECT_EQ(bridge.openRequests(), 0u);
}

TEST_F(BridgeTest, IdentitiesThatNeverExistedAreUnknown) {
  // Identities start at 1, so 0 was never issued; the largest uint32 is accepted as a number but
  // is unknown as well.
  EXPECT_EQ(call("http.send", {{"rid", 0}}).text, "unknown request 0");
  EXPECT_EQ(call("http.read", {{"rid", 42}}).text, "unknown request 42");
  EXPECT_EQ(call("http.read", {{"rid", 4294967295u}}).text, "unknown request 4294967295");
  // A started but unsent request refuses a read rather than waiting on it.
  EXPECT_EQ(call("http.read", {{"rid", start()}}).text, "http.read: request 1 has no response head yet");
  // Releasing an unknown identity still succeeds.
  EXPECT_TRUE(call("http.release", {{"rid", 42}}).ok);
}

TEST_F(BridgeTest, ANewPageDropsTheOldPagesRequests) {
  const auto id = sent();
  Answer read;
  invoke(bridge, "http.read", {{"rid", id}}, record(read));
  start();
  // reset rejects the pending read and closes both the sent request and the merely started one.
  bridge.reset();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(bridge.openRequests(), 0u);
}

TEST_F(BridgeTest, OpenRequestsAreBounded) {
  // Fills every slot, with identities 1 to kMaxOpenRequests.
  for (std::size_t i = 0; i < kMaxOpenRequests; ++i) start();
  auto refused = call("http.start", {{"method", "GET"}, {"url", std::string(kBase) + "/x"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("requests are open already"), std::string::npos) << refused.text;
  // Releasing request 1, which was started but never sent, frees a slot, so the next start must
  // succeed.
  EXPECT_TRUE(call("http.release", {{"rid", 1}}).ok);
  start();
}

TEST_F(BridgeTest, ADestroyedBridgeIgnoresLateNews) {
  auto scope = HttpScope::fromPatterns({std::string(kBase) + "/*"}).value();
  Answer answer;
  std::shared_ptr<Transfer> late;
  {
    // A second bridge on the fixture's transport. The fixture's bridge has no requests, so this
    // bridge's first request is rid 1.
    HttpBridge shortLived(scope, transport, loop.poster());
    Answer started;
    invoke(shortLived, "http.start", {{"method", "GET"}, {"url", std::string(kBase) + "/x"}}, record(started));
    invoke(shortLived, "http.send", {{"rid", 1}}, record(answer));
    // late keeps the transfer alive after the bridge is gone.
    late = transport.begun.at(1).transfer;
  }
  // Destroying the bridge rejects its pending send.
  EXPECT_FALSE(answer.ok);  // rejected as the bridge went
  late->deliverHead(head(200));
  loop.run();  // must not touch the dead bridge
}

}  // namespace
}  // namespace tw::shell
