/*
 * Drives SecureJsonStorage against a FakeHost that plays store, cipher, scheduler and log at once,
 * running the host's loop until each task settles. The cases cover round trips read back by a
 * second instance, plain and absent items, a salt per write, the passphrase made once, containers
 * altered in each part, a store that refuses writes, large items encoded over several turns,
 * per-key ordering under a cipher that answers out of order, and exchange of items with the
 * openssl command line.
 */
#include "lib/storage/secure_json_storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/core/base64.h"
#include "lib/platform/fake_host.h"
#include "lib/protocol/json.h"
#include "lib/storage/storage_keys.h"

namespace tw {
namespace {

using protocol::Json;

// Written into the store before a write so that items and the openssl fixtures below share one
// passphrase; its 64 hexadecimal characters match the form the storage makes itself.
constexpr const char* kPassphrase = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";

class SecureJsonStorageTest : public ::testing::Test {
 protected:
  template <class T>
  T settle(const Task<T>& task) {
    host.runUntilIdle();
    EXPECT_TRUE(task.done());
    return task.result();
  }
  Result<void> write(const std::string& key, const Json& value) {
    return settle(secure.setEncryptedJsonItem(key, value));
  }
  Result<std::optional<Json>> read(const std::string& key) { return settle(secure.getEncryptedJsonItem(key)); }
  // The raw stored text, prefix and Base64 included, as another reader of the store would see it.
  std::string stored(const std::string& key) { return host.storage()[key]; }
  // Counts the log lines about the passphrase, so that tests can check for one line per outage
  // rather than one per failed item.
  std::size_t keyLogLines() const {
    std::size_t n = 0;
    for (const auto& line : host.logs()) n += line.text.find("secureJsonStorage.webKey") != std::string::npos;
    return n;
  }

  FakeHost host;
  // Built through the Platform constructor, so the host serves as all four of its collaborators.
  SecureJsonStorage secure{host};
};

// Empty on success, so comparing it with an error message fails whenever the read succeeded.
std::string errorMessage(const Result<std::optional<Json>>& result) { return result ? "" : result.error().message; }

TEST_F(SecureJsonStorageTest, ValuesComeBackAsWrittenAndAreNotStoredInTheClear) {
  const Json values[] = {
      Json{{"revision", 12}, {"accounts", Json::array({Json{{"id", "a1"}, {"name", "Кошелёк €"}}})}},
      Json::array({1, 2.5, "three", nullptr, true}), Json::object(),
      Json(std::string(16, 'x')),  // JSON text of 18 bytes, just over one block
  };
  for (const auto& value : values) {
    // The same key on every pass, so each write replaces the value of the one before.
    const std::string key = keys::cachedSnapshotKey("u1");
    ASSERT_TRUE(write(key, value));
    const std::string text = stored(key);
    EXPECT_TRUE(text.starts_with("enc:v1:U2FsdGVkX1")) << text;  // Base64 of "Salted__"
    // Only the array value holds "three"; finding it in the stored text would mean the JSON was
    // stored in the clear.
    EXPECT_EQ(text.find("three"), std::string::npos);
    EXPECT_EQ(read(key).value(), value);
    // Another instance on the same store (the next launch) reads it too.
    SecureJsonStorage nextLaunch(host);
    EXPECT_EQ(settle(nextLaunch.getEncryptedJsonItem(key)).value(), value);
  }
}

TEST_F(SecureJsonStorageTest, PlainAndAbsentItemsAreReadWithoutTheKey) {
  host.storage()["legacy"] = R"({"version":1,"snapshot":{"accounts":[]}})";
  // An empty value counts as absent, not as JSON that fails to parse.
  host.storage()["empty"] = "";
  // No prefix, so it is parsed as legacy plain JSON and fails with the not-JSON code rather than
  // the decryption one.
  host.storage()["garbled"] = "{version:1";
  EXPECT_EQ(read("legacy").value(), (Json{{"version", 1}, {"snapshot", {{"accounts", Json::array()}}}}));
  EXPECT_EQ(read("empty").value(), std::nullopt);
  EXPECT_EQ(read("absent").value(), std::nullopt);
  const auto garbled = read("garbled");
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error().code, kLocalDataNotJson);
  EXPECT_FALSE(host.storage().contains(keys::kLocalDataKey)) << "no passphrase is made for plain items";
}

// The value and passphrase are the same for all three writes, so the stored texts can differ only
// through their salts.
TEST_F(SecureJsonStorageTest, EveryWriteHasItsOwnSalt) {
  const Json value{{"accounts", Json::array()}};
  ASSERT_TRUE(write("a", value));
  ASSERT_TRUE(write("b", value));
  ASSERT_TRUE(write("c", value));
  EXPECT_NE(stored("a"), stored("b"));
  EXPECT_NE(stored("b"), stored("c"));
  for (const char* key : {"a", "b", "c"}) EXPECT_EQ(read(key).value(), value);
}

TEST_F(SecureJsonStorageTest, ThePassphraseIsMadeOnceAndKept) {
  ASSERT_TRUE(write("first", Json{1}));
  const std::string passphrase = stored(keys::kLocalDataKey);
  EXPECT_EQ(passphrase.size(), 64u);
  EXPECT_EQ(passphrase.find_first_not_of("0123456789abcdef"), std::string::npos) << passphrase;
  ASSERT_TRUE(write("second", Json{2}));
  // The second write finds the stored passphrase and uses it instead of making another.
  EXPECT_EQ(stored(keys::kLocalDataKey), passphrase);
  EXPECT_EQ(read("first").value(), Json{1});
}

TEST_F(SecureJsonStorageTest, AltersOrAWrongPassphraseCannotBeDecrypted) {
  host.storage()[keys::kLocalDataKey] = kPassphrase;
  ASSERT_TRUE(write("item", Json{{"accounts", Json::array({"a1", "a2", "a3"})}}));
  const std::string good = stored("item");
  // Dropping the 7 characters of "enc:v1:" leaves the container: 8 bytes of "Salted__", 8 of salt
  // (offsets 8 to 15), then the ciphertext from offset 16.
  const std::string container = *base64Decode(good.substr(7));
  auto item = [](const std::string& bytes) { return "enc:v1:" + base64Encode(bytes); };
  std::string flipped = container;
  // Changing the last ciphertext byte changes how the final block decrypts, and that block carries
  // the padding.
  flipped.back() = static_cast<char>(flipped.back() ^ 0x5a);
  std::string otherSalt = container;
  // Offset 9 lies inside the salt, so a key and IV are derived that do not match the ones the
  // ciphertext was made with.
  otherSalt[9] = static_cast<char>(otherSalt[9] ^ 1);
  // Well padded under the right passphrase, but Latin-1: no text this store ever wrote.
  ASSERT_TRUE(settle(secure.setEncryptedJsonText("latin1", std::string("[\"caf\xe9\"]"))));
  const std::string notUtf8 = stored("latin1");

  struct Case {
    const char* what;
    std::string text;
    std::string passphrase = kPassphrase;
  };
  // Each case changes one thing about a good item; for example, keeping 18 bytes leaves 2 bytes of
  // ciphertext after the 16 of header and salt, which is not a whole 16-byte block.
  const Case cases[] = {
      {"another passphrase", good, std::string(64, 'e')},
      {"a changed last block", item(flipped)},
      {"a changed salt", item(otherSalt)},
      {"cut inside a block", item(container.substr(0, container.size() - 5))},
      {"no ciphertext", item(container.substr(0, 16))},
      {"two ciphertext bytes", item(container.substr(0, 18))},
      // The head (header and two ciphertext bytes) is decoded apart from the rest: padding that
      // ends it early is no more Base64 than anywhere else before the end.
      {"padding inside the head",
       "enc:v1:" + base64Encode(container.substr(0, 17)) + base64Encode(container.substr(17))},
      {"no salted header", item("Peppered" + container.substr(8))},
      {"not Base64", "enc:v1:U2FsdGVk*X1"},
      {"nothing after the prefix", "enc:v1:"},
      {"bytes that are not UTF-8", notUtf8},
  };
  for (const auto& c : cases) {
    // Written again on every pass because the first case replaces the passphrase.
    host.storage()[keys::kLocalDataKey] = c.passphrase;
    host.storage()["item"] = c.text;
    const auto result = read("item");
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().code, kLocalDataUndecryptable) << c.what;
    EXPECT_EQ(result.error().message, "local encrypted data cannot be decrypted") << c.what;
    // Nor does the text form, which the ledger's copies read, take it as data.
    const auto text = settle(secure.getEncryptedJsonText("item"));
    ASSERT_FALSE(text) << c.what;
    EXPECT_EQ(text.error().code, kLocalDataUndecryptable) << c.what;
  }
}

TEST_F(SecureJsonStorageTest, AStoreThatRefusesThePassphraseFailsEveryItemAndLogsOnce) {
  // Only the prefix and a "Salted__" header; the read below never gets as far as decrypting it,
  // because no passphrase can be had.
  host.storage()["cached"] = "enc:v1:U2FsdGVkX19d3GlKB3wBcPkr4mizut2wh86Tjt/kc1Q=";
  // The passphrase is made on first use and must be stored, so with writes refused there is no
  // key, for writing or for reading.
  host.failStorageWrites(true);
  // Three writes and three reads fail, yet only one log line is expected.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto written = write("item", Json{1});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, kLocalKeyUnavailable);
    EXPECT_EQ(written.error().message, "local encryption key unavailable");
    EXPECT_EQ(errorMessage(read("cached")), "local encryption key unavailable");
  }
  EXPECT_EQ(keyLogLines(), 1u);
  EXPECT_FALSE(host.storage().contains(keys::kLocalDataKey));
  EXPECT_FALSE(host.storage().contains("item"));

  // Once the store takes it, items work; a later outage is news again.
  host.failStorageWrites(false);
  ASSERT_TRUE(write("item", Json{1}));
  // Removing the passphrase makes the next write create and store a new one, which the refusing
  // store turns into a second outage, logged again because the success in between reset the flag.
  host.storage().erase(keys::kLocalDataKey);
  host.failStorageWrites(true);
  EXPECT_FALSE(write("item", Json{2}));
  EXPECT_EQ(keyLogLines(), 2u);
}

// The passphrase is already stored here, so the refusal falls on the item itself and the store's
// own code comes back, the old value survives, and nothing is logged about the key.
TEST_F(SecureJsonStorageTest, AnItemTheStoreRefusesFailsWithTheStoresError) {
  ASSERT_TRUE(write("item", Json{1}));
  host.failStorageWrites(true);
  const auto refused = write("item", Json{2});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "STORAGE_FULL");
  EXPECT_EQ(read("item").value(), Json{1});
  EXPECT_EQ(keyLogLines(), 0u);
}

// A cipher that, like one on a worker thread, answers a long text after a short one started
// later.
class SlowerForLongerTexts : public Cipher {
 public:
  explicit SlowerForLongerTexts(FakeHost& host) : host_(host) {}
  Task<Result<std::string>> aes256CbcEncrypt(std::string key, std::string iv, std::string text) override {
    const auto size = text.size();
    return later(size, host_.aes256CbcEncrypt(std::move(key), std::move(iv), std::move(text)));
  }
  Task<Result<std::string>> aes256CbcDecrypt(std::string key, std::string iv, std::string text) override {
    const auto size = text.size();
    return later(size, host_.aes256CbcDecrypt(std::move(key), std::move(iv), std::move(text)));
  }
  std::string md5(std::string_view bytes) override { return host_.md5(bytes); }

 private:
  // Waits for the real answer, then holds it a further size/100 on the host's clock; the
  // 200,002-byte JSON text of the test below waits about 2000, a small one almost nothing.
  Task<Result<std::string>> later(std::size_t size, Task<Result<std::string>> answer) {
    Deferred<Result<std::string>> out;
    // Captures the answered task so its result can still be read when the timer fires.
    answer.onDone([this, out, answer, size] {
      host_.setTimeout(static_cast<double>(size) / 100, [out, answer] { out.resolve(answer.result()); });
    });
    return out.task();
  }
  FakeHost& host_;
};

// A large item is encrypted and written as Base64 over several turns of the loop (a slice of a
// mebibyte each), not in one.
TEST_F(SecureJsonStorageTest, ALargeItemIsEncodedOverSeveralTurns) {
  // 5,000,002 bytes of JSON text, about 4.8 mebibytes, so at least four slices and as many turns.
  const std::string text = protocol::dumpJson(Json(std::string(5'000'000, 'q')));
  auto written = secure.setEncryptedJsonText("item", text);
  int turns = 0;
  while (!written.done() && host.runOneTurn()) ++turns;
  ASSERT_TRUE(written.done());
  ASSERT_TRUE(written.result());
  EXPECT_GE(turns, 4);
  EXPECT_EQ(settle(secure.getEncryptedJsonText("item")).value(), std::optional<std::string>(text));
}

TEST_F(SecureJsonStorageTest, CallsOnOneKeyTakeEffectInTheOrderTheyWereMade) {
  SlowerForLongerTexts cipher(host);
  SecureJsonStorage ordered(host, host, cipher, host);
  const std::string key = keys::cachedSnapshotKey("u1");
  const Json large(std::string(200000, 'L'));

  auto largeWrite = ordered.setEncryptedJsonItem(key, large);
  // Without per-key turns the slow encryption of the large write would finish after the removal
  // and store the item again.
  auto removal = ordered.removeEncryptedJsonItem(key);
  // Far beyond the roughly 2000 the large text is held, so every queued call has finished by then.
  host.advance(10000);
  ASSERT_TRUE(largeWrite.done() && removal.done());
  EXPECT_FALSE(host.storage().contains(key)) << "a removal is not undone by the write before it";

  auto first = ordered.setEncryptedJsonItem(key, large);
  auto second = ordered.setEncryptedJsonItem(key, Json("small"));
  auto readBack = ordered.getEncryptedJsonItem(key);
  // After one unit only the quick write on another key can have finished; the large write on the
  // shared key is still being held.
  auto otherKey = ordered.setEncryptedJsonItem("other", Json("quick"));
  host.advance(1);
  EXPECT_TRUE(otherKey.done()) << "other keys do not wait";
  EXPECT_FALSE(first.done());
  host.advance(10000);
  ASSERT_TRUE(first.done() && second.done() && readBack.done());
  // The read was queued after the small write, so it must see that write even though the large
  // write before both finished last.
  EXPECT_EQ(readBack.result().value(), Json("small"));
  EXPECT_EQ(read(key).value(), Json("small"));
}

// ---- interoperability with the OpenSSL command line ----

bool haveOpenssl() { return std::system("command -v openssl >/dev/null 2>&1") == 0; }

// Runs `command -in <file holding input>`; its standard output, or nothing when it fails.
std::optional<std::string> runOpenssl(const std::string& command, const std::string& input) {
  // The process id and a counter keep the temporary names apart between calls and between test
  // processes running at once.
  static int counter = 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("tallywise-openssl-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::ofstream(path, std::ios::binary) << input;
  // The command's errors are discarded; a failure shows up only in the exit status checked below.
  FILE* pipe = ::popen((command + " -in '" + path.string() + "' 2>/dev/null").c_str(), "r");
  std::string out;
  if (pipe) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  }
  const int status = pipe ? ::pclose(pipe) : -1;
  std::filesystem::remove(path);
  // A missing pipe counts as a failure too, since its status is set to -1.
  if (status != 0) return std::nullopt;
  return out;
}

// Every line, the last included, ends in a newline, as the command's own Base64 output does.
std::string inLinesOf64(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += 64) out.append(text.substr(at, 64)).append("\n");
  return out;
}

// The command writes its Base64 in wrapped lines, while the stored item is a single line.
std::string withoutNewlines(std::string text) {
  std::erase(text, '\n');
  return text;
}

// Holds non-ASCII names, so the UTF-8 check on decrypted text is run on real multibyte characters.
const Json kLedger{{"revision", 7}, {"accounts", Json::array({Json{{"id", "a1"}, {"name", "Кошелёк €"}}})}};

TEST_F(SecureJsonStorageTest, ReadsWhatTheOpensslCommandWrote) {
  host.storage()[keys::kLocalDataKey] = kPassphrase;
  // printf '%s' '<the ledger>' | openssl enc -aes-256-cbc -md md5 -a -salt -pass pass:<kPassphrase>
  host.storage()["fixture"] =
      "enc:v1:U2FsdGVkX19d3GlKB3wBcPkr4mizut2wh86Tjt/kc1SVNxeyCUr/Isuwc7zmeFX2"
      "wYhvO1Gg/xEfrFgxfpvhLfWkm0K0GH/c4oZuf4OgqaNMMpaBdY2A9W5YuY4H1T5c";
  // This part needs no openssl command: the fixture was produced once and is stored above.
  EXPECT_EQ(read("fixture").value(), kLedger);

  if (!haveOpenssl()) GTEST_SKIP() << "no openssl command on this machine";
  const Json large{{"transactions", std::vector<std::string>(500, "groceries and a coffee")}};
  for (const auto& value : {kLedger, large}) {
    const auto encrypted = runOpenssl(
        std::string("openssl enc -aes-256-cbc -md md5 -a -salt -pass pass:") + kPassphrase, protocol::dumpJson(value));
    ASSERT_TRUE(encrypted);
    host.storage()["fresh"] = "enc:v1:" + withoutNewlines(*encrypted);
    EXPECT_EQ(read("fresh").value(), value);
  }
}

TEST_F(SecureJsonStorageTest, TheOpensslCommandReadsWhatWeWrote) {
  if (!haveOpenssl()) GTEST_SKIP() << "no openssl command on this machine";
  const Json large{{"transactions", std::vector<std::string>(500, "groceries and a coffee")}};
  // About 2 MB: its Base64 is written in three slices.
  const Json sliced{{"transactions", std::vector<std::string>(64000, "rent, bills and a train ticket")}};
  // Json("x") is a 3-byte JSON text, shorter than one cipher block.
  for (const auto& value : {kLedger, large, sliced, Json("x")}) {
    ASSERT_TRUE(write("item", value));
    const std::string text = stored("item");
    ASSERT_TRUE(text.starts_with(kEncryptedItemPrefix));
    // The same Base64 text in the lines of 64 that the command writes: without -A it cannot
    // read a line longer than about a kilobyte.
    const auto decrypted =
        runOpenssl("openssl enc -d -aes-256-cbc -md md5 -a -pass pass:" + stored(keys::kLocalDataKey),
                   inLinesOf64(text.substr(kEncryptedItemPrefix.size())));
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(*decrypted, protocol::dumpJson(value));
  }
}

}  // namespace
}  // namespace tw
