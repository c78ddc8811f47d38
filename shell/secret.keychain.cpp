// The refresh token as a Secret Service item through libsecret: a generic secret identified by
// the attributes service and account, found whatever schema name an outside tool stored it
// under. All calls are asynchronous so the main loop never waits on the session bus.
#include <libsecret/secret.h>

#include "shell/g_object_ptr.h"
#include "shell/keychain.h"

namespace tw::shell {
namespace {

const SecretSchema* tokenSchema() {
  static const SecretSchema kSchema = [] {
    SecretSchema s{};
    s.name = "com.corvane.ledger.macos.RefreshToken";
    // Match on the attributes alone: `secret-tool` and other keyring tools store no schema name.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &kSchema;
}

using HashTable = CHandle<GHashTable, g_hash_table_unref>;
inline void unrefSecretValue(SecretValue* value) { secret_value_unref(value); }
using SecretValuePtr = CHandle<SecretValue, unrefSecretValue>;

HashTable tokenAttributes() {
  HashTable table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(kKeychainService.data()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(kKeychainAccount.data()));
  return table;
}

std::string describe(const GErrorPtr& error, const char* fallback) {
  return error && error->message ? error->message : fallback;
}

template <class Done>
gpointer hold(Done done) {
  return new Done(std::move(done));
}
template <class Done>
std::unique_ptr<Done> take(gpointer data) {
  return std::unique_ptr<Done>(static_cast<Done*>(data));
}

class SecretKeychainStore final : public KeychainStore {
 public:
  SecretKeychainStore() : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  // Calls still under way finish as cancelled; their callbacks own everything they touch.
  ~SecretKeychainStore() override { g_cancellable_cancel(cancellable_.get()); }

  using ReadDone = std::function<void(Result<std::optional<std::string>>)>;
  using WriteDone = std::function<void(Result<void>)>;

  void read(ReadDone done) override {
    secret_password_lookupv(
        tokenSchema(), tokenAttributes().get(), cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto done = take<ReadDone>(data);
          GError* raw = nullptr;
          SecretValuePtr value(secret_password_lookup_binary_finish(result, &raw));
          GErrorPtr error(raw);
          if (error) return (*done)(Error{describe(error, "the keyring could not be read")});
          if (!value) return (*done)(std::optional<std::string>());
          gsize length = 0;
          const gchar* bytes = secret_value_get(value.get(), &length);
          (*done)(std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? length : 0)));
        },
        hold(std::move(done)));
  }

  void write(std::string bytes, WriteDone done) override {
    // Stored byte for byte: no trimming, no encoding.
    SecretValuePtr value(secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain"));
    secret_password_storev_binary(
        tokenSchema(), tokenAttributes().get(), SECRET_COLLECTION_DEFAULT, "Tallywise refresh token", value.get(),
        cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto done = take<WriteDone>(data);
          GError* raw = nullptr;
          const gboolean stored = secret_password_store_finish(result, &raw);
          GErrorPtr error(raw);
          if (!stored || error) return (*done)(Error{describe(error, "the keyring refused to store the token")});
          (*done)(Ok{});
        },
        hold(std::move(done)));
  }

  void remove(WriteDone done) override {
    secret_password_clearv(
        tokenSchema(), tokenAttributes().get(), cancellable_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto done = take<WriteDone>(data);
          GError* raw = nullptr;
          // FALSE without an error: there was nothing to delete, which is success too.
          secret_password_clear_finish(result, &raw);
          GErrorPtr error(raw);
          if (error) return (*done)(Error{describe(error, "the keyring could not delete the token")});
          (*done)(Ok{});
        },
        hold(std::move(done)));
  }

 private:
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace

std::unique_ptr<KeychainStore> makeSecretKeychainStore() { return std::make_unique<SecretKeychainStore>(); }

}  // namespace tw::shell
