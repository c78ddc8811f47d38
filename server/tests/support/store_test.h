#pragma once
// Test-only: a GoogleTest fixture that runs each test against SQLite and against PostgreSQL.

#include <gtest/gtest.h>

#include <memory>

#include "server/tests/support/test_server.h"

namespace tw::server::testing {

using nlohmann::json;

class StoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { start(); }

  // (Re)starts the server on a fresh database, with the given configuration changes.
  void start(std::function<void(api::AppConfig&)> configure = {}, mail::SmtpSettings smtp = {}) {
    server_.reset();
    TestServerOptions options;
    options.store = GetParam();
    options.configure = std::move(configure);
    options.smtp = std::move(smtp);
    server_ = std::make_unique<TestServer>(options);
  }

  // (Re)starts the server on a fresh database with these options (the store is the test's).
  void startWith(TestServerOptions options) {
    server_.reset();
    options.store = GetParam();
    server_ = std::make_unique<TestServer>(std::move(options));
  }

  TestServer& server() { return *server_; }
  HttpClient client() { return server_->client(); }

 private:
  std::unique_ptr<TestServer> server_;
};

inline std::string storeParamName(const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); }

#define TW_STORE_TEST_SUITE(Suite)                                                                             \
  INSTANTIATE_TEST_SUITE_P(                                                                                    \
      Stores, Suite,                                                                                           \
      ::testing::Values(::tw::server::testing::StoreKind::Sqlite, ::tw::server::testing::StoreKind::Postgres), \
      ::tw::server::testing::storeParamName)

}  // namespace tw::server::testing
