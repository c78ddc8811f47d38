// Logging: how failures are worded, and how the client-log queue batches them to the server.
#include "lib/logging/client_log_queue.h"

#include <gtest/gtest.h>

#include "app/application.h"
#include "lib/logging/log.h"
#include "lib/platform/fake_platform.h"

namespace tw {
namespace {

// Each form a failure can take becomes a message and an optional stack. Exception text is used, or
// the type name when the text is empty. A code and message are joined by ": ". A JSON object's
// stack is kept only when it is a string, and any other JSON is dumped as text.
TEST(FormatUnknownError, EveryFormAFailureComesIn) {
  struct Unnamed : std::exception {
    const char* what() const noexcept override { return ""; }
  };
  struct Case {
    const char* name;
    FormattedError formatted;
    FormattedError expected;
  };
  const Case cases[] = {
      {"exception", formatUnknownError(std::make_exception_ptr(std::runtime_error("disk full"))), {"disk full", {}}},
      {"exception without text", formatUnknownError(std::make_exception_ptr(Unnamed{})), {typeid(Unnamed).name(), {}}},
      {"error value with a code", formatUnknownError(Error{"NETWORK", "offline"}), {"NETWORK: offline", {}}},
      {"error value without a code", formatUnknownError(Error{"offline"}), {"offline", {}}},
      {"object with code, message and stack",
       formatUnknownError(nlohmann::json{{"code", "E1"}, {"message", "bad"}, {"stack", "at f"}}),
       {"E1: bad", "at f"}},
      {"object with a null code",
       formatUnknownError(nlohmann::json{{"code", nullptr}, {"message", "bad"}}),
       {"bad", {}}},
      {"object with a stack that is not text",
       formatUnknownError(nlohmann::json{{"message", "bad"}, {"stack", 3}}),
       {"bad", {}}},
      {"any other value",
       formatUnknownError(nlohmann::json{{"why", "nobody knows"}}),
       {R"({"why":"nobody knows"})", {}}},
      {"a bare string", formatUnknownError(nlohmann::json("plain")), {R"("plain")", {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.formatted, c.expected) << c.name;
}

// A queue whose uploads the test answers by hand.
struct QueueFixture {
  FakePlatform platform;
  std::vector<protocol::ClientLogsRequest> sent;
  std::vector<Deferred<void>> pending;
  // Each upload is recorded and given a Deferred that stays unsettled until the test resolves it,
  // so the test decides when an upload ends.
  ClientLogQueue queue{platform, "1.1.0", [this](protocol::ClientLogsRequest batch) {
                         sent.push_back(std::move(batch));
                         pending.emplace_back();
                         return pending.back().task();
                       }};
  // Routes the platform's log calls into the queue. The destructor detaches the queue before the
  // members are destroyed, the last-declared queue first.
  QueueFixture() { platform.setLogSink(&queue); }
  ~QueueFixture() { platform.setLogSink(nullptr); }
};

TEST(ClientLogQueue, ABurstKeepsTheNewestFortyAndSendsThemTwentyAtATime) {
  QueueFixture f;
  // 45 errors go into a queue of 40, so failures 1–5 are pushed out.
  for (int i = 1; i <= 45; ++i) logError(f.platform, "ledgerCache.load", "failure " + std::to_string(i));
  ASSERT_EQ(f.queue.queued().size(), 40u);
  EXPECT_EQ(f.queue.queued().front().message, "failure 6");

  f.platform.advance(kClientLogFlushDelayMs - 1);
  EXPECT_TRUE(f.sent.empty()) << "nothing goes before the delay";
  // 2,500 ms after the first entry the timer fires and takes the oldest 20 (failures 6–25),
  // leaving 26–45.
  f.platform.advance(1);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].entries.size(), 20u);
  EXPECT_EQ(f.sent[0].entries.front().message, "failure 6");
  EXPECT_EQ(f.queue.queued().size(), 20u);

  // One upload at a time: neither the timer nor a flush starts a second while one is on its way.
  logError(f.platform, "x", "while uploading");
  // The timer armed by the new entry fires, finds an upload in flight and does nothing, and
  // flush() likewise does nothing.
  f.platform.advance(10 * kClientLogFlushDelayMs);
  f.queue.flush();
  EXPECT_EQ(f.sent.size(), 1u);

  // The upload fails (its batch is lost); the rest follows after another delay.
  f.pending[0].resolve();
  // Settling the first upload re-arms the timer, and after one delay the next 20 (failures 26–45)
  // go.
  f.platform.advance(kClientLogFlushDelayMs);
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[1].entries.size(), 20u);
  f.pending[1].resolve();
  f.platform.advance(kClientLogFlushDelayMs);
  ASSERT_EQ(f.sent.size(), 3u);
  EXPECT_EQ(f.sent[2].entries.size(), 1u);
  EXPECT_EQ(f.sent[2].entries[0].message, "while uploading");
  f.pending[2].resolve();
  f.platform.advance(10 * kClientLogFlushDelayMs);
  EXPECT_EQ(f.sent.size(), 3u) << "an empty queue sends nothing";
}

TEST(ClientLogQueue, EntriesAreCutToTheirLimitsAndCarryTheirOrigin) {
  QueueFixture f;
  // The limits asserted below cut the scope to 96 characters, the message to 2000 and the stack to
  // 8000. The error's code prefixes its message.
  logError(f.platform, std::string(100, 's'), Error{"CONFLICT", std::string(2100, 'm')});
  logWarn(f.platform, "preferences.push", "slow", std::string(9000, 'd'));
  f.platform.log(LogLevel::Info, "a plain console line is not sent");
  // Flushing by hand sends at once, without the delay; the Info line was never queued.
  f.queue.flush();
  ASSERT_EQ(f.sent.size(), 1u);
  const auto& entries = f.sent[0].entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].level, "error");
  EXPECT_EQ(entries[0].scope, std::string(96, 's'));
  EXPECT_EQ(entries[0].message.size(), 2000u);
  EXPECT_EQ(entries[0].message.substr(0, 10), "CONFLICT: ");
  EXPECT_FALSE(entries[0].stack);
  EXPECT_EQ(entries[0].platform, "web");
  EXPECT_EQ(entries[0].appVersion, "1.1.0");
  // No time has passed, so the timestamp is the fake clock's start.
  EXPECT_EQ(entries[0].ts, static_cast<std::int64_t>(FakeHost::kDefaultStartMs));
  EXPECT_EQ(entries[1].level, "warn");
  EXPECT_EQ(entries[1].stack->size(), 8000u) << "a warning's detail travels as its stack";
  EXPECT_TRUE(f.platform.logged("[Tallywise:preferences.push] slow ddd"));
}

TEST(ClientLogQueue, TheApplicationSendsLogsAndEscapedErrorsToTheServer) {
  FakePlatform platform;
  std::vector<HttpRequest> uploads;
  platform.setNetwork([&](const HttpRequest& request) {
    if (request.url.ends_with("/client/logs")) uploads.push_back(request);
    return FakePlatform::json(204, "");
  });
  {
    Application app(platform);
    app.start();
    app.api().setAccessToken("access-1");
    // Uncaught errors and unhandled rejections reach the queue under the scopes window.error and
    // unhandledrejection, as the decoded body shows.
    platform.raiseGlobalError({GlobalError::Kind::Uncaught, "RuntimeError: unreachable", "at wasm-function[12]"});
    platform.raiseGlobalError({GlobalError::Kind::UnhandledRejection, "boom", ""});
    platform.advance(kClientLogFlushDelayMs);
    ASSERT_EQ(uploads.size(), 1u);
    const auto& upload = uploads[0];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.headers.get("Authorization"), "Bearer access-1");
    EXPECT_EQ(upload.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(upload.headers.get("X-Client"), "native");
    auto body = protocol::decode<protocol::ClientLogsRequest>(upload.body);
    ASSERT_TRUE(body) << upload.body;
    ASSERT_EQ(body->entries.size(), 2u);
    EXPECT_EQ(body->entries[0].scope, "window.error");
    EXPECT_EQ(body->entries[0].message, "RuntimeError: unreachable");
    EXPECT_EQ(body->entries[0].stack, "at wasm-function[12]");
    EXPECT_EQ(body->entries[1].scope, "unhandledrejection");
  }
  // Once the application is gone nothing is queued for it any more.
  logError(platform, "late", "after the end");
  // The sink is cleared along with the application, so the late error above reached no queue.
  EXPECT_EQ(platform.logSink(), nullptr);
}

}  // namespace
}  // namespace tw
