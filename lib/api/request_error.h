#pragma once
// How a server call can fail, as a value: an HTTP answer that is not 2xx (an API error with the
// server's code), a transport failure (every failure of the HTTP bridge, cancellations and
// time-outs included), a body that is not JSON, a missing configuration, a keychain that could
// not be read (the stored token is there but out of reach: not the same as having none), or a
// call the device refused before sending anything (no user signed in, a sign-in service
// switched off in this build).
#include <string>

namespace tw::api {

struct RequestError {
  enum class Kind { Api, Transport, Parse, Config, Timeout, Keychain, Refused };
  Kind kind = Kind::Transport;
  int status = 0;    // Api: the HTTP status
  std::string code;  // Api: the server's machine code, "UNKNOWN" when absent
  std::string message;

  // The error's name as the rest of the front end distinguishes errors.
  std::string name() const;
  bool operator==(const RequestError&) const = default;
};

RequestError apiError(int status, std::string code, std::string message);
RequestError transportError(std::string message);
// A 2xx answer that is not what the call promises.
RequestError unexpectedAnswer(const std::string& message);

// Worth trying the next API base.
bool isRetryableApiTransportError(const RequestError& error);
// Worth an offline message rather than an error message.
bool isLikelyNetworkError(const RequestError& error);

}  // namespace tw::api
