#include "tools/i18n_compiler/catalog.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace tw::translations {

namespace {

enum class Kind { Text, Object };

// Walks the parser's events with the path of names that leads to each one. nlohmann's own
// reader keeps the last of two equal keys without a word, so a translator's duplicate would
// silently win or lose; the events show every key as it is written.
class CatalogReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit CatalogReader(std::string_view sourceName) : sourceName_(sourceName) {}

  std::vector<CatalogEntry> takeEntries() { return std::move(entries_); }
  const std::optional<std::string>& failure() const { return failure_; }

  bool null() override { return notText("null"); }
  bool boolean(bool) override { return notText("a true or false"); }
  bool number_integer(number_integer_t) override { return notText("a number"); }
  bool number_unsigned(number_unsigned_t) override { return notText("a number"); }
  bool number_float(number_float_t, const string_t&) override { return notText("a number"); }
  bool binary(binary_t&) override { return notText("binary data"); }
  bool start_array(std::size_t) override { return notText("a list"); }
  bool end_array() override { return true; }

  bool string(string_t& value) override {
    if (objects_.empty()) return fail("the top level is a text, not an object of keys");
    if (!place(Kind::Text)) return false;
    entries_.push_back({path(pendingName_), std::move(value)});
    return true;
  }

  bool start_object(std::size_t) override {
    if (!objects_.empty()) {
      if (!place(Kind::Object)) return false;
      prefix_ = path(pendingName_);
    }
    objects_.push_back({});
    return true;
  }

  bool end_object() override {
    objects_.pop_back();
    if (objects_.size() > 1) {
      prefix_.resize(prefix_.rfind('.'));
    } else {
      prefix_.clear();
    }
    return true;
  }

  bool key(string_t& name) override {
    pendingName_ = name;
    if (name.empty())
      return fail(prefix_.empty() ? "an empty key at the top level" : "an empty key in '" + prefix_ + "'");
    if (name.find('.') != std::string::npos) {
      return fail("key '" + path(name) + "': the name '" + name + "' holds a '.'; write it as nested objects");
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the tag.
    std::string_view what = error.what();
    if (const auto tagEnd = what.find("] "); what.starts_with("[json.") && tagEnd != std::string_view::npos) {
      what.remove_prefix(tagEnd + 2);
    }
    return fail("not valid JSON: " + std::string(what));
  }

 private:
  std::string path(std::string_view name) const {
    return prefix_.empty() ? std::string(name) : prefix_ + "." + std::string(name);
  }

  // Records the pending name in the current object; false when it was written there before.
  bool place(Kind kind) {
    auto [at, fresh] = objects_.back().try_emplace(pendingName_, kind);
    if (fresh) return true;
    if (at->second != kind) return fail("key '" + path(pendingName_) + "' is both a text and an object");
    return fail("key '" + path(pendingName_) + "' is written twice");
  }

  bool notText(std::string_view what) {
    if (objects_.empty()) return fail("the top level is " + std::string(what) + ", not an object of keys");
    return fail("key '" + path(pendingName_) + "' holds " + std::string(what) + ", not a text");
  }

  bool fail(std::string message) {
    if (!failure_) failure_ = std::string(sourceName_) + ": " + std::move(message);
    return false;
  }

  std::string_view sourceName_;
  // The names seen so far in each object still open, outermost first.
  std::vector<std::map<std::string, Kind, std::less<>>> objects_;
  std::string prefix_;  // the dotted path of the innermost open object
  std::string pendingName_;
  std::vector<CatalogEntry> entries_;
  std::optional<std::string> failure_;
};

}  // namespace

Result<std::vector<CatalogEntry>> readCatalog(std::string_view json, std::string_view sourceName) {
  CatalogReader reader(sourceName);
  const bool read = nlohmann::json::sax_parse(json, &reader);
  if (reader.failure()) return Error(*reader.failure());
  if (!read) return Error(std::string(sourceName) + ": not valid JSON");
  return reader.takeEntries();
}

}  // namespace tw::translations
