/*
 * Converts the messages between page and host to and from Json, reading strictly where a wrong
 * value would change a request and leniently where the page can do without a value. Most readers
 * hand each field to an ObjectReader along with a size or count bound: refuse records a failure,
 * ok reports whether one happened, and finish turns the value into the Decoded result. Request
 * headers pass through RequestHeader and are refused when malformed; answer headers pass through
 * headersFromJson and are dropped instead. An inline request body is base64 text, checked for size
 * both before and after decoding.
 */
#include "lib/protocol/native.h"

#include <limits>

#include "lib/core/base64.h"
#include "lib/protocol/json_fields.h"

namespace tw::protocol {
namespace {

// The host checks sizes itself (the shell's bridge refuses bodies above its own limit); these
// bounds only keep a confused host from handing the page unbounded text.
constexpr std::size_t kMaxUrlBytes = 64u << 10;
// Bounds the base64 text of one response chunk, read in HttpBodyChunk::fromJson.
constexpr std::size_t kMaxBodyTextBytes = 64u << 20;
constexpr std::size_t kMaxTextBytes = kMaxNativeTextBytes;
constexpr std::size_t kMaxButtons = 8;
constexpr std::size_t kMaxRequestHeaders = 256;

// Each header becomes a two-string [name, value] array, in the order HttpHeaders yields them,
// which is the shape both readers below expect.
Json headersToJson(const HttpHeaders& headers) {
  Json list = Json::array();
  for (const auto& [name, value] : headers) list.push_back({name, value});
  return list;
}

// Fields that are not a pair of strings are skipped: a header the page cannot read is one it
// does not need.
HttpHeaders headersFromJson(const Json& json, std::string_view key) {
  HttpHeaders out;
  const auto list = json.find(key);
  // A missing or non-array member gives no headers rather than a refusal.
  if (list == json.end() || !list->is_array()) return out;
  for (const auto& pair : *list) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
      out.add(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

// A request's header as the host reads it: unlike the headers of an answer, one that does not
// read is refused, since sending the request without it would be sending another request.
struct RequestHeader {
  std::string name;
  std::string value;

  static Decoded<RequestHeader> fromJson(const Json& json) {
    if (!json.is_array() || json.size() != 2 || !json[0].is_string() || !json[1].is_string())
      return Unexpected{DecodeError{ErrorCode::BadRequest, "a header must be a [name, value] pair of strings."}};
    RequestHeader out{json[0].get<std::string>(), json[1].get<std::string>()};
    // Shape errors are BadRequest and oversize ones PayloadTooLarge, so a host can tell a
    // malformed header from a long one.
    if (out.name.size() > kMaxTextBytes || out.value.size() > kMaxTextBytes) {
      return Unexpected{DecodeError{ErrorCode::PayloadTooLarge, "a header's name or value is longer than " +
                                                                    std::to_string(kMaxTextBytes) + " bytes."}};
    }
    return out;
  }
};

// The size is passed as text so a caller can report an estimate, such as "about N".
std::string tooLargeBody(std::string_view size) {
  return "\"body\" of " + std::string(size) + " bytes is refused: a request carries at most " +
         std::to_string(kMaxRequestBodyBytes) + " bytes.";
}

// The text's length is checked first: no need to decode 170 MB only to throw them away.
void readInlineBody(ObjectReader& r, std::string_view text, std::string& body) {
  // Base64 gives 3 bytes for every 4 characters, so text.size() / 4 * 3 overshoots the decoded
  // size by at most 2 padding bytes. For example, "AAAAAA==" estimates 6 bytes but decodes to 4.
  // The slack of 3 keeps a body right at the limit from being refused here; the exact check
  // follows decoding.
  if (text.size() / 4 * 3 > kMaxRequestBodyBytes + 3)
    return r.refuse(tooLargeBody("about " + std::to_string(text.size() / 4 * 3)), ErrorCode::PayloadTooLarge);
  // Decoded bytes are appended into body; text that does not decode refuses the field.
  if (!appendBase64Decoded(body, text)) return r.refuse("\"body\" is not base64.");
  if (body.size() > kMaxRequestBodyBytes) {
    r.refuse(tooLargeBody(std::to_string(body.size())), ErrorCode::PayloadTooLarge);
    // The oversized bytes are dropped so a refused request does not keep holding them.
    body.clear();
  }
}

std::uint32_t requestId(ObjectReader& r, std::string_view key) {
  // A value such as -1 or 4294967296 is refused and 0 returned, rather than cast into another
  // request's identity.
  const std::int64_t id = r.integer(key);
  if (id < 0 || id > std::numeric_limits<std::uint32_t>::max()) {
    r.refuse("\"" + std::string(key) + "\" must be a whole number from 0 to " +
             std::to_string(std::numeric_limits<std::uint32_t>::max()) + ".");
    return 0;
  }
  return static_cast<std::uint32_t>(id);
}

// An absent text is written as JSON null rather than left out.
Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Decoded<HttpRequest> HttpRequest::fromJson(const Json& json) {
  ObjectReader r(json, "An HTTP request");
  HttpRequest out;
  out.method = r.string("method", kMaxTextBytes);
  out.url = r.string("url", kMaxUrlBytes);
  // Headers are optional and capped at 256; one malformed pair refuses the whole request.
  for (auto& header : r.optionalList<RequestHeader>("headers", kMaxRequestHeaders))
    out.headers.add(std::move(header.name), std::move(header.value));
  // Inline base64 is how the body reaches the desktop shell, whose channel takes JSON-like values
  // only (web/native.js writes it so), and how a page of the older form sent it.
  if (auto body = r.optionalStringView("body", std::numeric_limits<std::size_t>::max()))
    readInlineBody(r, *body, out.body);
  // A missing maxRedirections or compressBody reads as 0 or false, the struct's defaults.
  out.maxRedirections = static_cast<int>(r.optionalInteger("maxRedirections").value_or(0));
  out.compressBody = r.optionalBoolean("compressBody").value_or(false);
  return r.finish(std::move(out));
}

// body is never written here: it leaves beside the JSON as the payload that payloadOf returns.
Json HttpRequest::toJson() const {
  Json json = {
      {"method", method}, {"url", url}, {"headers", headersToJson(headers)}, {"maxRedirections", maxRedirections}};
  if (compressBody) json["compressBody"] = true;
  return json;
}

Decoded<HttpRequestRef> HttpRequestRef::fromJson(const Json& json) {
  ObjectReader r(json, "A request reference");
  HttpRequestRef out{requestId(r, "rid")};
  return r.finish(out);
}

Json HttpRequestRef::toJson() const { return {{"rid", rid}}; }

Decoded<HttpResponseHead> HttpResponseHead::fromJson(const Json& json) {
  ObjectReader r(json, "A response head");
  HttpResponseHead out;
  out.bodyId = requestId(r, "rid");
  out.status = static_cast<int>(r.integer("status"));
  out.statusText = r.optionalString("statusText", kMaxTextBytes).value_or("");
  out.url = r.optionalString("url", kMaxUrlBytes).value_or("");
  // Headers are read only when the required fields passed, and leniently, so a bad pair is
  // skipped.
  if (r.ok()) out.headers = headersFromJson(json, "headers");
  return r.finish(std::move(out));
}

Json HttpResponseHead::toJson() const {
  return {{"rid", bodyId},
          {"status", status},
          {"statusText", statusText},
          {"url", url},
          {"headers", headersToJson(headers)}};
}

Decoded<HttpBodyChunk> HttpBodyChunk::fromJson(const Json& json) {
  ObjectReader r(json, "A body chunk");
  // done marks the end of the body and returns a chunk without bytes, whatever else the object
  // holds.
  if (r.optionalBoolean("done").value_or(false)) return r.finish(HttpBodyChunk{});
  const std::string text = r.string("chunk", kMaxBodyTextBytes);
  if (!r.ok()) return r.finish(HttpBodyChunk{});
  auto bytes = base64Decode(text);
  if (!bytes) return Unexpected{DecodeError{ErrorCode::BadRequest, "\"chunk\" is not base64."}};
  return HttpBodyChunk{std::move(*bytes)};
}

Json HttpBodyChunk::toJson() const {
  // Mirrors the reader: a chunk without bytes is the end marker {"done":true}.
  if (!bytes) return {{"done", true}};
  return {{"chunk", base64Encode(*bytes)}};
}

Decoded<MessageDialog> MessageDialog::fromJson(const Json& json) {
  ObjectReader r(json, "A message dialog");
  MessageDialog out;
  out.title = r.optionalString("title", kMaxTextBytes);
  out.message = r.string("message", kMaxTextBytes);
  // Label gives r.list a fromJson to call on each element, so a button that is not text is refused
  // with its own message.
  struct Label {
    std::string text;
    static Decoded<Label> fromJson(const Json& json) {
      if (!json.is_string()) return Unexpected{DecodeError{ErrorCode::BadRequest, "a button label must be text."}};
      return Label{json.get<std::string>()};
    }
  };
  // buttons is required, not optional, and capped at kMaxButtons.
  for (auto& label : r.list<Label>("buttons", kMaxButtons)) out.buttons.push_back(std::move(label.text));
  return r.finish(std::move(out));
}

Json MessageDialog::toJson() const { return {{"title", nullable(title)}, {"message", message}, {"buttons", buttons}}; }

Decoded<PressedButton> PressedButton::fromJson(const Json& json) { return readFields<PressedButton>(json); }
Json PressedButton::toJson() const { return writeFields(*this); }

Decoded<StoredToken> StoredToken::fromJson(const Json& json) {
  // The token arrives as a bare value rather than an object, so it is checked by hand; null reads
  // as no token.
  if (json.is_null()) return StoredToken{};
  if (!json.is_string() || json.get_ref<const std::string&>().size() > kMaxTextBytes)
    return Unexpected{DecodeError{ErrorCode::BadRequest, "A stored token must be text or null."}};
  return StoredToken{json.get<std::string>()};
}

Json StoredToken::toJson() const { return nullable(token); }

Decoded<TokenUpdate> TokenUpdate::fromJson(const Json& json) {
  ObjectReader r(json, "A token update");
  TokenUpdate out{r.nullableString("token", kMaxTextBytes)};
  return r.finish(std::move(out));
}

Json TokenUpdate::toJson() const { return writeFields(*this); }

// Both ignore what they are given. NoAnswer is written as null, and NoArguments as an empty
// object.
Decoded<NoArguments> NoArguments::fromJson(const Json&) { return NoArguments{}; }
Json NoArguments::toJson() const { return Json::object(); }

Decoded<NoAnswer> NoAnswer::fromJson(const Json&) { return NoAnswer{}; }
Json NoAnswer::toJson() const { return nullptr; }

}  // namespace tw::protocol
