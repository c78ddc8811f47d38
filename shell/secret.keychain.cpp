// The refresh token as a Secret Service item through libsecret: a generic secret identified by
// the attributes service and account, found whatever schema name an outside tool stored it
// under. All calls are asynchronous so the main loop never waits on the session bus.
//
// libsecret's one-call password functions are not used for reading: a lookup skips items in a
// locked collection and answers "no item", which the page would take for a signed-out user. Every
// command therefore searches all collections, unlocks what it found (the desktop's unlock prompt
// may show), and then acts on the copies as planKeychain says.
#include <libsecret/secret.h>

#include <vector>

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

// A GList of borrowed pointers, freed with the list alone.
struct BorrowedList {
  GList* list = nullptr;
  BorrowedList() = default;
  BorrowedList(const BorrowedList&) = delete;
  BorrowedList& operator=(const BorrowedList&) = delete;
  ~BorrowedList() { g_list_free(list); }
  void add(gpointer p) { list = g_list_append(list, p); }
};

using ReadDone = std::function<void(Result<std::optional<std::string>>)>;
using WriteDone = std::function<void(Result<void>)>;

// One command from search to answer. It owns itself while a call is under way and deletes itself
// when it answers; the cancellable ends it early when the store goes away.
class Operation {
 public:
  Operation(KeychainAction action, GCancellable* cancellable, std::optional<std::string> bytes, ReadDone readDone,
            WriteDone writeDone)
      : action_(action),
        cancellable_(GObjectPtr<GCancellable>::share(cancellable)),
        bytes_(std::move(bytes)),
        readDone_(std::move(readDone)),
        writeDone_(std::move(writeDone)) {}

  void start() { secret_service_get(SECRET_SERVICE_NONE, cancellable_.get(), &Operation::onService, this); }

 private:
  static Operation* self(gpointer data) { return static_cast<Operation*>(data); }

  void fail(std::string message) {
    if (readDone_)
      readDone_(Error{std::move(message)});
    else
      writeDone_(Error{std::move(message)});
    delete this;
  }
  void succeedWrite() {
    writeDone_(Ok{});
    delete this;
  }

  static void onService(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    SecretService* service = secret_service_get_finish(result, &raw);
    GErrorPtr error(raw);
    if (!service) return op->fail(describe(error, "the Secret Service is not available"));
    op->service_ = GObjectPtr<SecretService>::adopt(service);
    secret_service_search(op->service_.get(), tokenSchema(), tokenAttributes().get(), SECRET_SEARCH_ALL,
                          op->cancellable_.get(), &Operation::onSearched, op);
  }

  static void onSearched(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    GList* found = secret_service_search_finish(op->service_.get(), result, &raw);
    GErrorPtr error(raw);
    if (error) {
      g_list_free_full(found, g_object_unref);
      return op->fail(describe(error, "the keyring could not be searched"));
    }
    BorrowedList locked;
    for (GList* l = found; l; l = l->next) {
      auto item = GObjectPtr<SecretItem>::adopt(SECRET_ITEM(l->data));
      const bool isLocked = secret_item_get_locked(item.get()) != FALSE;
      if (isLocked) locked.add(item.get());
      op->items_.push_back(std::move(item));
      op->locked_.push_back(isLocked);
    }
    g_list_free(found);
    if (!locked.list) return op->act();
    secret_service_unlock(op->service_.get(), locked.list, op->cancellable_.get(), &Operation::onUnlocked, op);
  }

  static void onUnlocked(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    GList* unlocked = nullptr;
    secret_service_unlock_finish(op->service_.get(), result, &unlocked, &raw);
    // The answer names what was unlocked; the items' own property may not have caught up yet.
    for (GList* l = unlocked; l; l = l->next) {
      const gchar* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(l->data));
      for (std::size_t i = 0; i < op->items_.size(); ++i) {
        if (g_strcmp0(path, g_dbus_proxy_get_object_path(G_DBUS_PROXY(op->items_[i].get()))) == 0) {
          op->locked_[i] = false;
        }
      }
    }
    g_list_free_full(unlocked, g_object_unref);
    GErrorPtr error(raw);
    // The prompt's own failure says more than "still locked".
    if (error) return op->fail(describe(error, "the keyring could not be unlocked"));
    op->act();
  }

  void act() {
    auto plan = planKeychain(action_, locked_);
    if (!plan) return fail(plan.error().message);
    plan_ = std::move(plan).value();
    if (action_ == KeychainAction::Read) {
      if (!plan_.use) {
        readDone_(std::optional<std::string>());
        delete this;
        return;
      }
      secret_item_load_secret(items_[*plan_.use].get(), cancellable_.get(), &Operation::onLoaded, this);
    } else if (plan_.create) {
      secret_collection_for_alias(service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable_.get(),
                                  &Operation::onDefaultCollection, this);
    } else if (plan_.use) {
      SecretValuePtr value = newValue();
      secret_item_set_secret(items_[*plan_.use].get(), value.get(), cancellable_.get(), &Operation::onUpdated, this);
    } else {
      removeNext();
    }
  }

  SecretValuePtr newValue() const {
    // Stored byte for byte: no trimming, no encoding.
    return SecretValuePtr(secret_value_new(bytes_->data(), static_cast<gssize>(bytes_->size()), "text/plain"));
  }

  static void onLoaded(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    const gboolean loaded = secret_item_load_secret_finish(SECRET_ITEM(op->items_[*op->plan_.use].get()), result, &raw);
    GErrorPtr error(raw);
    if (!loaded || error) return op->fail(describe(error, "the keyring could not be read"));
    SecretValuePtr value(secret_item_get_secret(op->items_[*op->plan_.use].get()));
    if (!value) return op->fail(std::string(kKeychainLocked));
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    op->readDone_(std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? length : 0)));
    delete op;
  }

  // A new item goes to the default collection, which is unlocked first if it must be: storing
  // into a locked collection is refused, and the prompt is the user's chance to allow it.
  static void onDefaultCollection(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    auto collection = GObjectPtr<SecretCollection>::adopt(secret_collection_for_alias_finish(result, &raw));
    GErrorPtr error(raw);
    if (error) return op->fail(describe(error, "the keyring's default collection could not be found"));
    if (collection && secret_collection_get_locked(collection.get())) {
      op->collection_ = collection;
      BorrowedList one;
      one.add(collection.get());
      secret_service_unlock(op->service_.get(), one.list, op->cancellable_.get(), &Operation::onDefaultUnlocked, op);
      return;
    }
    op->store();
  }

  static void onDefaultUnlocked(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    const gint unlocked = secret_service_unlock_finish(op->service_.get(), result, nullptr, &raw);
    GErrorPtr error(raw);
    if (error) return op->fail(describe(error, "the keyring could not be unlocked"));
    if (unlocked == 0) return op->fail(std::string(kKeychainLocked));
    op->store();
  }

  void store() {
    SecretValuePtr value = newValue();
    secret_password_storev_binary(tokenSchema(), tokenAttributes().get(), SECRET_COLLECTION_DEFAULT,
                                  "Tallywise refresh token", value.get(), cancellable_.get(), &Operation::onStored,
                                  this);
  }

  static void onStored(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    const gboolean stored = secret_password_store_finish(result, &raw);
    GErrorPtr error(raw);
    if (!stored || error) return op->fail(describe(error, "the keyring refused to store the token"));
    op->succeedWrite();
  }

  static void onUpdated(GObject*, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    const gboolean set = secret_item_set_secret_finish(op->items_[*op->plan_.use].get(), result, &raw);
    GErrorPtr error(raw);
    if (!set || error) return op->fail(describe(error, "the keyring refused to store the token"));
    op->removeNext();
  }

  void removeNext() {
    if (nextRemoval_ == plan_.remove.size()) return succeedWrite();
    SecretItem* item = items_[plan_.remove[nextRemoval_++]].get();
    secret_item_delete(item, cancellable_.get(), &Operation::onRemoved, this);
  }

  static void onRemoved(GObject* source, GAsyncResult* result, gpointer data) {
    Operation* op = self(data);
    GError* raw = nullptr;
    const gboolean removed = secret_item_delete_finish(SECRET_ITEM(source), result, &raw);
    GErrorPtr error(raw);
    if (!removed || error) return op->fail(describe(error, "the keyring could not delete the token"));
    op->removeNext();
  }

  KeychainAction action_;
  GObjectPtr<GCancellable> cancellable_;
  std::optional<std::string> bytes_;
  ReadDone readDone_;
  WriteDone writeDone_;
  GObjectPtr<SecretService> service_;
  GObjectPtr<SecretCollection> collection_;
  std::vector<GObjectPtr<SecretItem>> items_;
  std::vector<bool> locked_;  // per item, as it stands after the unlock
  KeychainPlan plan_;
  std::size_t nextRemoval_ = 0;
};

class SecretKeychainStore final : public KeychainStore {
 public:
  SecretKeychainStore() : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  // Calls still under way finish as cancelled; their operations own everything they touch.
  ~SecretKeychainStore() override { g_cancellable_cancel(cancellable_.get()); }

  void read(ReadDone done) override {
    (new Operation(KeychainAction::Read, cancellable_.get(), std::nullopt, std::move(done), {}))->start();
  }
  void write(std::string bytes, WriteDone done) override {
    (new Operation(KeychainAction::Write, cancellable_.get(), std::move(bytes), {}, std::move(done)))->start();
  }
  void remove(WriteDone done) override {
    (new Operation(KeychainAction::Remove, cancellable_.get(), std::nullopt, {}, std::move(done)))->start();
  }

 private:
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace

std::unique_ptr<KeychainStore> makeSecretKeychainStore() { return std::make_unique<SecretKeychainStore>(); }

}  // namespace tw::shell
