// The one native channel: the messages as the shell and the browser glue read and write them,
// the typed calls over a host that answers badly, and the test host's checks of what it is sent.
#include <gtest/gtest.h>

#include <set>

#include "lib/platform/fake_platform.h"
#include "lib/platform/native_channel.h"
#include "lib/protocol/json.h"

namespace tw {
namespace {

using protocol::Json;

// Each message as the shell (shell/bridge.cpp, keychain.cpp, message_dialog.cpp) and web/native.js
// write it; the page must read exactly these and write its own side the same way.
template <class T>
void expectWireForm(const T& value, const char* text) {
  // The trace names the expected text when a check fails.
  SCOPED_TRACE(text);
  // Both texts are compared as parsed JSON values, so the spaces and line breaks in the expected
  // text do not count.
  EXPECT_EQ(value.toJson(), Json::parse(text));
  // The check also runs the other way: the same text must read back equal to the value.
  auto read = T::fromJson(Json::parse(text));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value(), value);
}

TEST(NativeChannel, MessagesHaveTheWireFormsOfTheShellAndTheBrowserGlue) {
  protocol::HttpRequest post;
  post.method = "POST";
  post.url = "https://ledger.example/api/auth/login";
  post.headers = {{"Content-Type", "application/json"}, {"X-Client", "native"}};
  expectWireForm(post,
                 R"({"method":"POST","url":"https://ledger.example/api/auth/login",
                     "headers":[["Content-Type","application/json"],["X-Client","native"]],
                     "maxRedirections":0})");
  // The expected JSON shows the last field, true, as compressBody.
  protocol::HttpRequest upload{"PUT", "https://ledger.example/api/ledger", {}, "", 0, true};
  expectWireForm(upload, R"({"method":"PUT","url":"https://ledger.example/api/ledger","headers":[],
                             "maxRedirections":0,"compressBody":true})");
  // A body is the call's payload, never part of the JSON; one sent inline as base64 (the older
  // form) is still read.
  upload.body = "{}";
  // Even with a body set, the JSON has no "body" key.
  EXPECT_EQ(upload.toJson().count("body"), 0u);
  // This older inline form also leaves out maxRedirections. It still reads back equal to `upload`,
  // so a missing maxRedirections reads as 0 and the base64 body as "{}".
  auto inline64 = protocol::HttpRequest::fromJson(Json::parse(
      R"({"method":"PUT","url":"https://ledger.example/api/ledger","headers":[],"body":"e30=","compressBody":true})"));
  ASSERT_TRUE(inline64);
  EXPECT_EQ(inline64.value(), upload);
  expectWireForm(protocol::HttpRequestRef{7}, R"({"rid":7})");
  expectWireForm(protocol::HttpResponseHead{7, 404, "Not Found", "https://ledger.example/x", {{"a", "1"}, {"a", "2"}}},
                 R"({"rid":7,"status":404,"statusText":"Not Found","url":"https://ledger.example/x",
                     "headers":[["a","1"],["a","2"]]})");
  // The explicit length 4 keeps the NUL and the 0xff byte in the string, and the chunk carries
  // them as base64.
  expectWireForm(protocol::HttpBodyChunk{std::string("hi\0\xff", 4)}, R"({"chunk":"aGkA/w=="})");
  // An empty chunk is the end of the body and is written as {"done":true}.
  expectWireForm(protocol::HttpBodyChunk{}, R"({"done":true})");
  expectWireForm(protocol::MessageDialog{std::nullopt, "Delete?", {"Delete", "Cancel"}},
                 R"({"title":null,"message":"Delete?","buttons":["Delete","Cancel"]})");
  expectWireForm(protocol::PressedButton{"Cancel"}, R"({"pressed":"Cancel"})");
  // A stored token is a bare JSON string, and the absent token is a bare null.
  expectWireForm(protocol::StoredToken{"rt-1"}, R"("rt-1")");
  expectWireForm(protocol::StoredToken{}, "null");
  expectWireForm(protocol::TokenUpdate{"rt-2"}, R"({"token":"rt-2"})");
  // An update with no token writes an explicit null.
  expectWireForm(protocol::TokenUpdate{}, R"({"token":null})");
}

// Each entry's name must be unique. Looking the name up must give back the same operation.
// describe must return the table's own entry, which is why the addresses are compared.
TEST(NativeChannel, OperationTableNamesEachOperationOnce) {
  std::set<std::string_view> names;
  for (const auto& info : protocol::kNativeOperations) {
    EXPECT_TRUE(names.insert(info.op).second) << info.op;
    EXPECT_EQ(protocol::findNativeOperation(info.op), info.operation);
    EXPECT_EQ(&protocol::describe(info.operation), &info);
  }
  // A name that is not in the table gives nullopt.
  EXPECT_EQ(protocol::findNativeOperation("http.fetch"), std::nullopt);
}

// A host that records what it is asked and answers with fixed text.
struct ScriptedChannel : NativeChannel {
  // Records the call and answers with an already finished task. Typed calls over this channel
  // therefore finish without a loop, and the tests assert done() right away.
  Task<Result<std::string>> callNative(NativeOperation operation, std::string arguments,
                                       std::string_view payload) override {
    calls.emplace_back(operation, std::move(arguments));
    payloads.emplace_back(payload);
    return resolved(answer);
  }
  // By default the answer is the JSON text null.
  Result<std::string> answer = std::string("null");
  std::vector<std::pair<NativeOperation, std::string>> calls;
  std::vector<std::string> payloads;
};

// A request's body goes beside the JSON as the call's payload, never inside it as base64: the
// host gets the same bytes, and the JSON stays small whatever the body's size.
TEST(NativeChannel, ARequestBodyTravelsAsThePayload) {
  ScriptedChannel channel;
  channel.answer = std::string(R"({"rid":1})");
  protocol::HttpRequest request;
  request.method = "PUT";
  request.url = "https://example.org/api/ledger";
  // 11 bytes, given explicitly so that the embedded NUL does not end the string.
  request.body = std::string("{\"a\":\"\0\xff\"}", 11);
  // The overload that takes only the request, so payloadOf sends request.body as the payload.
  auto started = native::httpStart(channel, request);
  ASSERT_TRUE(started.done());
  ASSERT_TRUE(started.result());
  ASSERT_EQ(channel.calls.size(), 1u);
  EXPECT_EQ(channel.payloads[0], request.body);
  // The argument text that was sent holds no "body" key at all.
  EXPECT_EQ(channel.calls[0].second.find("body"), std::string::npos) << channel.calls[0].second;

  // The test host puts it back, as the bridges do.
  FakePlatform host;
  std::optional<protocol::HttpRequest> received;
  // Captures the request the test host hands to its network, so the body can be checked after it
  // arrives.
  host.setNetwork([&](const protocol::HttpRequest& r) {
    received = r;
    return FakeHost::json(204, "");
  });
  // The test host answers on a later turn, so the loop is run before checking done().
  auto ref = native::httpStart(host, request);
  host.runUntilIdle();
  ASSERT_TRUE(ref.done());
  // The body is checked after the send, once the loop has run again.
  auto sent = native::httpSend(host, ref.result().value());
  host.runUntilIdle();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->body, request.body);
}

TEST(NativeChannel, TypedCallsSendTheirOperationAndReadTheAnswer) {
  struct Case {
    const char* name;
    Result<std::string> hostAnswer;
    const char* error;  // nullptr: the call succeeds
  };
  // A refusal keeps the host's code, BRIDGE. The other failures become NATIVE errors named by the
  // wire name http.send.
  const Case cases[] = {
      {"a head", std::string(R"({"rid":3,"status":200,"statusText":"OK","url":"","headers":[]})"), nullptr},
      {"a refusal keeps the host's code and text", Error{"BRIDGE", "request cancelled"}, "BRIDGE: request cancelled"},
      {"text that is not JSON", std::string("<html>"), "NATIVE: http.send: the host's answer is not JSON"},
      {"JSON of the wrong shape", std::string(R"({"rid":3})"),
       "NATIVE: http.send: unexpected answer from the host: \"status\" is missing."},
  };
  // Each case gets a fresh channel, so calls[0] is always that case's only call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChannel channel;
    channel.answer = c.hostAnswer;
    const protocol::HttpRequestRef sent{3};
    auto head = native::httpSend(channel, sent);
    ASSERT_TRUE(head.done());
    ASSERT_EQ(channel.calls.size(), 1u);
    EXPECT_EQ(channel.calls[0].first, NativeOperation::httpSend);
    // The arguments are written compactly, exactly {"rid":3}.
    EXPECT_EQ(channel.calls[0].second, R"({"rid":3})");
    auto result = head.result();
    if (!c.error) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result.value().status, 200);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code + ": " + result.error().message, c.error);
    }
  }
}

TEST(NativeChannel, TheTestHostReadsArgumentsAsTheShellWould) {
  FakePlatform host;
  struct Case {
    NativeOperation operation;
    const char* arguments;
    const char* error;
  };
  // The ids are limited to the uint32 range, so -1 and 4294967296 fall just outside it.
  const Case cases[] = {
      {NativeOperation::httpSend, "{", "NATIVE: http.send: the arguments are not JSON"},
      {NativeOperation::httpSend, R"({"rid":"3"})", "NATIVE: http.send: \"rid\" must be a whole number."},
      {NativeOperation::httpRead, R"({"rid":-1})",
       "NATIVE: http.read: \"rid\" must be a whole number from 0 to 4294967295."},
      {NativeOperation::httpRelease, R"({"rid":4294967296})",
       "NATIVE: http.release: \"rid\" must be a whole number from 0 to 4294967295."},
      {NativeOperation::httpStart, R"({"method":"GET","url":"x","body":"not base64!"})",
       "NATIVE: http.start: \"body\" is not base64."},
      {NativeOperation::httpStart, R"({"method":"GET","url":"x","headers":[["Accept"]]})",
       "NATIVE: http.start: \"headers\": a header must be a [name, value] pair of strings."},
      {NativeOperation::httpStart, R"({"method":"GET","url":"x","headers":"Accept: */*"})",
       "NATIVE: http.start: \"headers\" must be a list."},
      {NativeOperation::showMessageDialog, R"({"message":"Hi","buttons":[1]})",
       "NATIVE: dialog.message: \"buttons\": a button label must be text."},
      {NativeOperation::writeRefreshToken, "[]", "NATIVE: keychain.write: A token update must be a JSON object."},
      // A forgotten token is not a deletion.
      {NativeOperation::writeRefreshToken, "{}", "NATIVE: keychain.write: \"token\" is missing."},
      {NativeOperation::writeRefreshToken, R"({"token":7})",
       "NATIVE: keychain.write: \"token\" must be a string or null."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Argument errors are asserted done without running the loop, so they come back as already
    // finished tasks.
    auto answer = host.callNative(c.operation, c.arguments, {});
    ASSERT_TRUE(answer.done());
    auto result = answer.result();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code + ": " + result.error().message, c.error);
  }
  // The stored token comes back as a bare JSON string, again without running the loop.
  host.keychainToken = "rt-1";
  auto stored = host.callNative(NativeOperation::readRefreshToken, "{}", {});
  ASSERT_TRUE(stored.done());
  EXPECT_EQ(stored.result().value(), R"("rt-1")");
}

}  // namespace
}  // namespace tw
