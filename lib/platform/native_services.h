#pragma once
// What the desktop shell does for the page (or the page itself, in an ordinary browser): the
// HTTP bridge, the keychain and native dialogs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/core/http_headers.h"
#include "lib/core/result.h"
#include "lib/core/task.h"

namespace tw {

// One request for the shell's HTTP bridge. Redirects are never followed by the front end.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;  // raw bytes
  int maxRedirections = 0;
};

struct HttpResponseHead {
  std::uint32_t bodyId = 0;  // identity of the response body, for reads and the release
  int status = 0;
  std::string statusText;
  std::string url;
  HttpHeaders headers;
};

// A native message dialog: one or two buttons, the first being the confirming (default) one and
// the second the cancelling one; the answer is the label of the pressed button.
struct MessageDialog {
  std::optional<std::string> title;
  std::string message;
  std::vector<std::string> buttons;
};

class NativeServices {
 public:
  virtual ~NativeServices() = default;

  // The shell's HTTP bridge, step by step: start (answers the request's identity), send
  // (answers the head), read the body chunk by chunk (an empty optional is its end), cancel,
  // and release the body (at most once). Every failure is an Error carrying the bridge's text.
  virtual Task<Result<std::uint32_t>> httpStart(const HttpRequest& request) = 0;
  virtual Task<Result<HttpResponseHead>> httpSend(std::uint32_t requestId) = 0;
  virtual Task<Result<std::optional<std::string>>> httpReadChunk(std::uint32_t bodyId) = 0;
  virtual void httpCancel(std::uint32_t requestId) = 0;
  virtual void httpReleaseBody(std::uint32_t bodyId) = 0;

  // The refresh token in the system keychain. Absent is not an error; writing nothing deletes.
  virtual Task<Result<std::optional<std::string>>> readRefreshToken() = 0;
  virtual Task<Result<void>> writeRefreshToken(std::optional<std::string> token) = 0;

  // A modal native dialog; answers the label of the pressed button.
  virtual Task<Result<std::string>> showMessageDialog(const MessageDialog& dialog) = 0;
};

}  // namespace tw
