// The message channel with the real services behind it (on fake platform parts): whatever the
// page posts gets a clear answer, and only well-formed calls reach a service.
#include <gtest/gtest.h>

#include "shell/channel.h"
#include "shell/keychain.h"
#include "shell/message_dialog.h"
#include "shell/tests/native_channel_fakes.h"

namespace tw::shell {
namespace {

using testing::Answer;
using testing::record;

// A Channel named "main" over three real services (the HTTP bridge, dialogs and the keychain),
// each on a fake. The fakes record their calls, so a test can check that nothing reached them.
class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() {
    services.push_back(std::make_unique<HttpBridge>(HttpScope::fromPatterns({"http://127.0.0.1:8787/api/*"}).value(),
                                                    transport, loop.poster()));
    services.push_back(std::make_unique<DialogService>(presenter));
    services.push_back(std::make_unique<KeychainCommands>(keychain));
  }

  // A malformed message is answered before receive returns, so the returned copy already holds the
  // refusal.
  Answer postText(std::string_view message) {
    auto answer = std::make_shared<Answer>();
    channel.receive(message, record(answer));
    return *answer;
  }
  // The message is dumped to text so that it takes the same parsing path as a page's post.
  Answer post(const Json& message) { return postText(message.dump()); }

  testing::FakeLoop loop;
  testing::FakeTransport transport;
  testing::FakePresenter presenter;
  testing::FakeKeychain keychain;
  NativeServices services;
  // channel is declared after services because it is built over them.
  Channel channel{"main", services};
};

TEST_F(ChannelTest, MalformedMessagesAreRejectedWithAReason) {
  struct Case {
    std::string message;
    const char* error;
  };
  // One case for each stage of the check, in order: not JSON, a top-level value that is not an
  // object, an op that is not a string, an unknown op, and args that are not an object.
  // "__proto__" is only an unknown name.
  const Case cases[] = {
      {"", "malformed message: not JSON"},
      {"{\"op\": ", "malformed message: not JSON"},
      {"\"hello\"", "malformed message: expected {op, args}, got a string"},
      {"[\"keychain.read\", {}]", "malformed message: expected {op, args}, got an array"},
      {"null", "malformed message: expected {op, args}, got null"},
      {"{}", "malformed message: op must be a string"},
      {"{\"op\": 7}", "malformed message: op must be a string"},
      {"{\"op\": \"keychain.delete_all\"}", "command keychain.delete_all not found"},
      {"{\"op\": \"__proto__\"}", "command __proto__ not found"},
      {"{\"op\": \"keychain.read\", \"args\": [1]}", "keychain.read: arguments must be an object, not an array"},
      {"{\"op\": \"http.start\", \"args\": \"GET /\"}", "http.start: arguments must be an object, not a string"},
  };
  // Every message gets an answer before receive returns, and each answer is a failure with its
  // exact reason.
  for (const auto& c : cases) {
    auto answer = postText(c.message);
    EXPECT_TRUE(answer.answered) << c.message;
    EXPECT_FALSE(answer.ok) << c.message;
    EXPECT_EQ(answer.text, c.error) << c.message;
  }
  // A malformed message never reaches a service.
  EXPECT_TRUE(keychain.calls.empty());
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(ChannelTest, ArgumentsOfEveryOperationAreChecked) {
  struct Case {
    const char* op;
    Json args;
    std::string error;
  };
  const std::string url = "http://127.0.0.1:8787/api/x";
  const Json pairList = Json::array({Json::array({"Accept", "application/json"})});
  Json manyHeaders = Json::array();
  // Indices 0 to 256 give 257 headers, one over the limit of 256.
  for (int i = 0; i <= 256; ++i) manyHeaders.push_back(Json::array({"X-" + std::to_string(i), "1"}));
  // Texts from type checks end with a period, and texts from content checks (method token, header
  // rules, button count) do not. A rid must be a whole number within uint32: -1 and 4294967296.0
  // fail on range, while 1.5, "1" and null fail on type. maxRedirections accepts only 0. Headers
  // that the bridge sets itself are refused whatever their case.
  const Case cases[] = {
      {"http.start", {{"url", url}}, "http.start: \"method\" is missing."},
      {"http.start", {{"method", 1}, {"url", url}}, "http.start: \"method\" must be a string."},
      {"http.start", {{"method", "GE T"}, {"url", url}}, "http.start: method \"GE T\" is not an HTTP method"},
      {"http.start", {{"method", ""}, {"url", url}}, "http.start: method \"\" is not an HTTP method"},
      {"http.start", {{"method", "GET"}}, "http.start: \"url\" is missing."},
      {"http.start", {{"method", "GET"}, {"url", Json::object()}}, "http.start: \"url\" must be a string."},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", "Accept: */*"}},
       "http.start: \"headers\" must be a list."},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", Json::array({"Accept"})}},
       "http.start: \"headers\": a header must be a [name, value] pair of strings."},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", Json::array({Json::array({"Accept", 1})})}},
       "http.start: \"headers\": a header must be a [name, value] pair of strings."},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", manyHeaders}},
       "http.start: \"headers\" holds more than 256 items."},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", Json::array({Json::array({"X A", "1"})})}},
       "http.start: header name \"X A\" is not an HTTP token"},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", Json::array({Json::array({"X-A", "1\nX-B: 2"})})}},
       "http.start: the value of header X-A has a line break or NUL"},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", Json::array({Json::array({"content-length", "9"})})}},
       "http.start: header content-length is set by the bridge itself"},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"headers", Json::array({Json::array({"Host", "evil.com"})})}},
       "http.start: header Host is set by the bridge itself"},
      {"http.start",
       {{"method", "POST"}, {"url", url}, {"headers", pairList}, {"body", 12}},
       "http.start: \"body\" must be a string."},
      {"http.start",
       {{"method", "POST"}, {"url", url}, {"body", "not base64!"}},
       "http.start: \"body\" is not base64."},
      {"http.start",
       {{"method", "PUT"}, {"url", url}, {"body", "e30="}, {"compressBody", "yes"}},
       "http.start: \"compressBody\" must be true or false."},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"maxRedirections", 5}},
       "http.start: maxRedirections must be 0: the bridge never follows redirects"},
      {"http.start",
       {{"method", "GET"}, {"url", url}, {"maxRedirections", "0"}},
       "http.start: \"maxRedirections\" must be a whole number."},
      {"http.send", Json::object(), "http.send: \"rid\" is missing."},
      {"http.send", {{"rid", "1"}}, "http.send: \"rid\" must be a whole number."},
      {"http.read", {{"rid", -1}}, "http.read: \"rid\" must be a whole number from 0 to 4294967295."},
      {"http.read", {{"rid", 1.5}}, "http.read: \"rid\" must be a whole number."},
      {"http.cancel", {{"rid", nullptr}}, "http.cancel: \"rid\" must be a whole number."},
      {"http.release", {{"rid", 4294967296.0}}, "http.release: \"rid\" must be a whole number from 0 to 4294967295."},
      {"keychain.write", Json::object(), "keychain.write: \"token\" is missing."},
      {"keychain.write", {{"token", 42}}, "keychain.write: \"token\" must be a string or null."},
      {"keychain.write", {{"token", Json::array()}}, "keychain.write: \"token\" must be a string or null."},
      {"dialog.message", {{"buttons", {"OK"}}}, "dialog.message: \"message\" is missing."},
      {"dialog.message",
       {{"title", 3}, {"message", "m"}, {"buttons", {"OK"}}},
       "dialog.message: \"title\" must be a string."},
      {"dialog.message", {{"message", "m"}}, "dialog.message: \"buttons\" is missing."},
      {"dialog.message",
       {{"message", "m"}, {"buttons", Json::array()}},
       "dialog.message: buttons must be a list of one or two labels"},
      {"dialog.message",
       {{"message", "m"}, {"buttons", {"A", "B", "C"}}},
       "dialog.message: buttons must be a list of one or two labels"},
      {"dialog.message",
       {{"message", "m"}, {"buttons", {"OK", ""}}},
       "dialog.message: a button label must not be empty"},
      {"dialog.message",
       {{"message", "m"}, {"buttons", {"OK", 2}}},
       "dialog.message: \"buttons\": a button label must be text."},
  };
  for (const auto& c : cases) {
    auto answer = post(Json{{"op", c.op}, {"args", c.args}});
    EXPECT_FALSE(answer.ok) << c.op << " " << c.args.dump();
    EXPECT_EQ(answer.text, c.error) << c.op << " " << c.args.dump();
  }
  // No refused call began a transfer, touched the keychain or showed a dialog.
  EXPECT_TRUE(transport.begun.empty());
  EXPECT_TRUE(keychain.calls.empty());
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(ChannelTest, DeeplyNestedValuesAreRefusedWithoutExhaustingTheStack) {
  // Two hundred thousand levels of nested arrays. The test expects the refusal to come back
  // without running out of stack.
  const std::size_t depth = 200000;
  std::string nested = std::string(depth, '[') + std::string(depth, ']');
  auto header =
      postText(R"({"op": "http.start", "args": {"method": "GET", "url": "http://127.0.0.1:8787/api/x", "headers": [)" +
               nested + "]}}");
  // The outer element is an array that is not a [name, value] pair of strings, so the ordinary
  // shape error is reported.
  EXPECT_EQ(header.text, "http.start: \"headers\": a header must be a [name, value] pair of strings.");
  auto label = postText(R"({"op": "dialog.message", "args": {"message": "m", "buttons": [)" + nested + "]}}");
  // The first label is an array rather than text.
  EXPECT_EQ(label.text, "dialog.message: \"buttons\": a button label must be text.");
}

TEST_F(ChannelTest, WellFormedCallsReachTheirService) {
  auto started = post(Json{{"op", "http.start"},
                           {"args", {{"method", "DELETE"}, {"url", "http://127.0.0.1:8787/api/x"}, {"rid", 3.0}}}});
  EXPECT_TRUE(started.ok) << started.text;
  // Missing args read as {}; an identity written as 1.0 is the identity 1.
  EXPECT_TRUE(post(Json{{"op", "http.cancel"}, {"args", {{"rid", 1.0}}}}).ok);
  // A message with no args reaches the keychain. The fake records the call even before complete()
  // runs.
  post(Json{{"op", "keychain.read"}});
  EXPECT_EQ(keychain.calls, std::vector<std::string>{"read"});
}

// The table routes dialog.message to the service "dialog"; one that does not answer it says so
// rather than leaving the page waiting.
TEST(Channel, AServiceWithoutTheOperationsHandlerRefusesIt) {
  // Mute overrides only name(), so the service "dialog" has no handler for dialog.message.
  struct Mute final : NativeService {
    std::string_view name() const override { return "dialog"; }
  };
  NativeServices services;
  services.push_back(std::make_unique<Mute>());
  Channel channel("main", services);
  Answer answer;
  channel.receive(Json{{"op", "dialog.message"}, {"args", {{"message", "m"}, {"buttons", {"OK"}}}}}.dump(),
                  record(answer));
  EXPECT_TRUE(answer.answered);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "command dialog.message has no handler in the service dialog");
}

TEST_F(ChannelTest, AWindowOtherThanMainIsRefused) {
  // The same services under the window name "preferences". The refusal names the permission the
  // keychain command needs.
  Channel other("preferences", services);
  Answer answer;
  other.receive(Json{{"op", "keychain.read"}, {"args", Json::object()}}.dump(), record(answer));
  EXPECT_EQ(answer.text, "command keychain.read not allowed on window preferences (it needs allow-session-keychain)");
  EXPECT_TRUE(keychain.calls.empty());
}

TEST_F(ChannelTest, OversizedMessagesAreRefusedUnread) {
  // One byte over kMaxMessageBytes. Spaces alone would read as "not JSON", so a text containing
  // "refused" shows that the size check came first.
  const std::string huge(kMaxMessageBytes + 1, ' ');
  auto answer = postText(huge);
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("refused"), std::string::npos) << answer.text;
}

TEST(Reply, AnUnansweredReplyRejectsWhenDropped) {
  Answer answer;
  { Reply dropped = record(answer); }
  EXPECT_TRUE(answer.answered);
  EXPECT_FALSE(answer.ok);
  Answer once;
  Reply reply = record(once);
  reply.resolve(Json("first"));
  reply.reject("second");
  // The first answer wins, and the later reject is ignored.
  EXPECT_TRUE(once.ok);
  // A resolved answer's text is the JSON dump, with its quotes.
  EXPECT_EQ(once.text, "\"first\"");
}

// ---- keychain commands ----

TEST_F(ChannelTest, KeychainCommandsKeepTheirOrderAndMapOutcomes) {
  const Json writeA = {{"op", "keychain.write"}, {"args", {{"token", "a"}}}};
  const Json read = {{"op", "keychain.read"}};
  const Json remove = {{"op", "keychain.write"}, {"args", {{"token", nullptr}}}};
  Answer w, r1, d, r2, e, r3;
  channel.receive(writeA.dump(), record(w));
  channel.receive(read.dump(), record(r1));
  channel.receive(remove.dump(), record(d));
  channel.receive(read.dump(), record(r2));
  // An empty token is a write (recorded as "write "), not a remove; only null removes.
  channel.receive(Json{{"op", "keychain.write"}, {"args", {{"token", ""}}}}.dump(), record(e));
  channel.receive(read.dump(), record(r3));
  // One at a time: the store sees the next command only when the last one finished.
  EXPECT_EQ(keychain.calls, std::vector<std::string>{"write a"});
  // One complete() here is enough for all six commands to reach the store in the order they were
  // posted.
  keychain.complete();
  EXPECT_EQ(keychain.calls, (std::vector<std::string>{"write a", "read", "remove", "read", "write ", "read"}));
  // Writes and removes answer null, and so does a read after a remove.
  EXPECT_EQ(w.text, "null");
  EXPECT_EQ(r1.text, "\"a\"");
  EXPECT_EQ(d.text, "null");
  EXPECT_EQ(r2.text, "null");
  EXPECT_EQ(e.text, "null");
  // The empty token written before comes back as "", not null.
  EXPECT_EQ(r3.text, "\"\"");
}

TEST_F(ChannelTest, KeychainFailuresCarryTheSystemsDescription) {
  keychain.failure = "Cannot create an item in a locked collection";
  Answer w, r;
  channel.receive(Json{{"op", "keychain.write"}, {"args", {{"token", "t"}}}}.dump(), record(w));
  channel.receive(Json{{"op", "keychain.read"}}.dump(), record(r));
  // Both the write and the read fail with the store's own text.
  keychain.complete();
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.text, "Cannot create an item in a locked collection");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Cannot create an item in a locked collection");
}

TEST(KeychainToken, StoredBytesMustBeUtf8) {
  // No stored value means no token (nullopt), while an empty string is a token.
  EXPECT_EQ(tokenFromStored(std::nullopt).value(), std::nullopt);
  EXPECT_EQ(tokenFromStored(std::string("rt ✓")).value(), std::optional<std::string>("rt ✓"));
  EXPECT_EQ(tokenFromStored(std::string()).value(), std::optional<std::string>(""));
  auto invalid =
      tokenFromStored(std::string("tok\xFF"
                                  "en"));
  ASSERT_FALSE(invalid);
  // The offset counts from zero: 't', 'o' and 'k' are bytes 0 to 2, so \xFF is byte 3.
  EXPECT_EQ(invalid.error().message,
            "the stored refresh token is not valid UTF-8: invalid UTF-8 sequence ff at byte 3");
}

// The copies a search of every collection found (true: still locked after the unlock attempt).
TEST(KeychainPlan, CopiesAreReadUpdatedAndRemovedSoThatAtMostOneRemains) {
  using A = KeychainAction;
  // locked gives one flag per copy found. use and remove are indices into that list, and create
  // means a new item.
  struct Case {
    const char* what;
    A action;
    std::vector<bool> locked;
    bool fails;
    std::optional<std::size_t> use;
    std::vector<std::size_t> remove;
    bool create;
  };
  // A read uses the first unlocked copy and fails only when every copy is locked. A write or
  // remove fails if any copy is still locked. A write updates copy 0 and removes the rest, and
  // creates an item when there is no copy.
  const Case cases[] = {
      {"read, no copy: null", A::Read, {}, false, std::nullopt, {}, false},
      {"read, one unlocked copy", A::Read, {false}, false, 0, {}, false},
      {"read, locked copy: a failure, never null", A::Read, {true}, true, std::nullopt, {}, false},
      {"read, every copy locked", A::Read, {true, true}, true, std::nullopt, {}, false},
      {"read, a locked copy beside a readable one", A::Read, {true, false}, false, 1, {}, false},
      {"write, no copy: created in the default collection", A::Write, {}, false, std::nullopt, {}, true},
      {"write, one copy elsewhere: updated, not duplicated", A::Write, {false}, false, 0, {}, false},
      {"write, three copies: one updated, the rest removed", A::Write, {false, false, false}, false, 0, {1, 2}, false},
      {"write, a copy still locked: nothing changes", A::Write, {false, true}, true, std::nullopt, {}, false},
      {"remove, no copy: success", A::Remove, {}, false, std::nullopt, {}, false},
      {"remove, every copy", A::Remove, {false, false}, false, std::nullopt, {0, 1}, false},
      {"remove, a copy still locked: nothing changes", A::Remove, {true, false}, true, std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = planKeychain(c.action, c.locked);
    // An error plan tests false, so !plan must equal fails.
    ASSERT_EQ(!plan, c.fails);
    if (c.fails) {
      EXPECT_EQ(plan.error().message, kKeychainLocked);
      continue;
    }
    EXPECT_EQ(plan.value().use, c.use);
    EXPECT_EQ(plan.value().remove, c.remove);
    EXPECT_EQ(plan.value().create, c.create);
  }
}

TEST_F(ChannelTest, ANonUtf8TokenIsRefusedOnRead) {
  // 0xC3 opens a two-byte UTF-8 sequence, and '(' is not a continuation byte, so the error is at
  // byte 0.
  keychain.stored = std::string("\xC3(");
  Answer r;
  channel.receive(Json{{"op", "keychain.read"}}.dump(), record(r));
  keychain.complete();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "the stored refresh token is not valid UTF-8: invalid UTF-8 sequence c3 at byte 0");
}

// ---- dialogs ----

TEST_F(ChannelTest, ADialogAnswersThePressedLabel) {
  Answer confirm, message;
  channel.receive(
      Json{{"op", "dialog.message"},
           {"args", {{"title", "Delete?"}, {"message", "Gone for good."}, {"buttons", {"Delete", "Cancel"}}}}}
          .dump(),
      record(confirm));
  channel.receive(
      Json{{"op", "dialog.message"}, {"args", {{"title", nullptr}, {"message", "Saved"}, {"buttons", {"OK"}}}}}.dump(),
      record(message));
  // Both dialogs are shown at once; dialogs are not queued the way keychain commands are.
  ASSERT_EQ(presenter.shown.size(), 2u);
  const DialogRequest& two = presenter.shown[0].request;
  EXPECT_EQ(two.title, std::optional<std::string>("Delete?"));
  // With two buttons, the first is the confirm label and the second the cancel label.
  EXPECT_EQ(two.confirmLabel(), "Delete");
  EXPECT_EQ(two.cancelLabel(), "Cancel");
  const DialogRequest& one = presenter.shown[1].request;
  // A null title means no title at all.
  EXPECT_EQ(one.title, std::nullopt);
  // With one button, closing the dialog answers that button.
  EXPECT_EQ(one.cancelLabel(), "OK");
  // The answer waits for the user; done() delivers it.
  EXPECT_FALSE(confirm.answered);
  presenter.shown[0].done("Cancel");
  presenter.shown[1].done("OK");
  // The answer is an object holding the label that was pressed.
  EXPECT_EQ(confirm.text, "{\"pressed\":\"Cancel\"}");
  EXPECT_EQ(message.text, "{\"pressed\":\"OK\"}");
}

}  // namespace
}  // namespace tw::shell
