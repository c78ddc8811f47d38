/*
 * Tests KeyValueStore over a FakeHost. A refused write keeps the old value, removal by prefix
 * takes only the matching keys, and JSON either reads back equal or reads as missing.
 */
#include "lib/storage/key_value_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lib/platform/fake_host.h"
#include "lib/protocol/json.h"
#include "lib/storage/storage_keys.h"

namespace tw {
namespace {

using protocol::Json;

class KeyValueStoreTest : public ::testing::Test {
 protected:
  std::vector<std::string> sortedKeys() {
    auto all = store.keys();
    std::sort(all.begin(), all.end());
    return all;
  }

  FakeHost host;
  KeyValueStore store{host};
};

TEST_F(KeyValueStoreTest, ARefusedWriteFailsAndKeepsTheOldValue) {
  EXPECT_EQ(store.get(keys::kSyncUid), std::nullopt);
  ASSERT_TRUE(store.set(keys::kSyncUid, "u1"));
  // From here every write is refused with the STORAGE_FULL code, and the earlier "u1" must
  // survive.
  host.failStorageWrites(true);
  const auto refused = store.set(keys::kSyncUid, "u2");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "STORAGE_FULL");
  EXPECT_EQ(store.get(keys::kSyncUid), "u1");
  store.remove(keys::kSyncUid);
  EXPECT_EQ(store.get(keys::kSyncUid), std::nullopt);
}

TEST_F(KeyValueStoreTest, RemovingByPrefixTakesOnlyThatPrefix) {
  // Three seed stamps, one of them for a demo uid, are stored beside two keys with other prefixes
  // that must survive.
  for (const char* uid : {"u1", "u2", "demo-1"}) ASSERT_TRUE(store.set(keys::demoSeedVersionKey(uid), "us-3"));
  ASSERT_TRUE(store.set(keys::monthPlanKey("u1", 2026, 0), "{}"));
  ASSERT_TRUE(store.set(keys::kAppLanguage, "de"));

  EXPECT_EQ(store.keysStartingWith(keys::kDemoSeedVersionPrefix).size(), 3u);
  EXPECT_EQ(store.removeKeysStartingWith(keys::kDemoSeedVersionPrefix), 3u);
  EXPECT_EQ(sortedKeys(), (std::vector<std::string>{"app_language", "ledger_month_plan_v1_u1_2026_0"}));

  // A key that was never stored is passed as well; removing it leaves the rest untouched.
  const std::vector<std::string> named{keys::kAppLanguage, "never_stored"};
  store.removeKeys(named);
  EXPECT_EQ(sortedKeys(), std::vector<std::string>{"ledger_month_plan_v1_u1_2026_0"});
}

TEST_F(KeyValueStoreTest, JsonThatDoesNotParseReadsAsMissing) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::optional<Json> expected;
  };
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"not JSON", "{accounts: []}", std::nullopt},
      {"cut short", R"({"current":3,"lastDayKey":"2026-)", std::nullopt},
      {"an object", R"({"current":3,"lastDayKey":null})", Json{{"current", 3}, {"lastDayKey", nullptr}}},
      {"a list", R"(["cash","cards"])", Json{"cash", "cards"}},
      {"JSON null is a value", "null", Json(nullptr)},
  };
  for (const auto& c : cases) {
    // The key is erased first, so each case starts from absent and the "absent" case really is
    // absent.
    host.storage().erase("k");
    if (c.stored) host.storage()["k"] = *c.stored;
    EXPECT_EQ(store.getJson("k"), c.expected) << c.what;
  }
}

TEST_F(KeyValueStoreTest, JsonIsStoredAsTextThatReadsBack) {
  const Json settings{{"enabled", true}, {"hour", 20}, {"label", "Запись расходов €"}};
  ASSERT_TRUE(store.setJson(keys::kDailyEntryReminder, settings));
  // The JSON is written compact, with the non-ASCII label kept as its raw characters rather than
  // escaped.
  EXPECT_EQ(store.get(keys::kDailyEntryReminder), R"({"enabled":true,"hour":20,"label":"Запись расходов €"})");
  EXPECT_EQ(store.getJson(keys::kDailyEntryReminder), settings);
}

}  // namespace
}  // namespace tw
