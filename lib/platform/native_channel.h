#pragma once
// What the desktop shell does for the page (or the page itself, in an ordinary browser): the
// HTTP bridge, the keychain and native dialogs. Every operation goes through one channel as JSON
// text; the typed calls below are generated from the operation table, so the page, the shell
// and the test host cannot disagree on an operation's name or the shape of its messages.
#include <string>

#include "lib/core/result.h"
#include "lib/core/task.h"
#include "lib/protocol/native.h"

namespace tw {

using protocol::HttpRequest;
using protocol::HttpResponseHead;
using protocol::MessageDialog;
using protocol::NativeOperation;

class NativeChannel {
 public:
  virtual ~NativeChannel() = default;

  // One call: the operation's arguments as JSON text in, with their binary payload (a request's
  // body, see protocol::payloadOf) beside them, and its answer as JSON text out, or the host's
  // refusal as an Error carrying the host's text. The payload is read before this returns (a
  // host that needs it later takes a copy), so that a ledger's body is not copied on its way.
  virtual Task<Result<std::string>> callNative(NativeOperation operation, std::string arguments,
                                               std::string_view payload) = 0;
};

namespace native {

// The typed calls, one per operation: for example httpSend(channel, {requestId}) answers the
// response head. An answer that does not read as the operation's answer type is an Error.
#define TW_NATIVE_OPERATION(call, wire, service, permission, Arguments, Answer, what) \
  Task<Result<protocol::Answer>> call(NativeChannel& channel, const protocol::Arguments& arguments);
#include "lib/protocol/native_operations.def"
#undef TW_NATIVE_OPERATION

// A request whose body lies elsewhere (`request.body` is left empty): the caller keeps `body`
// alive until the call is answered.
Task<Result<protocol::HttpRequestRef>> httpStart(NativeChannel& channel, const protocol::HttpRequest& request,
                                                 std::string_view body);

// For operations whose outcome nobody waits for (a cancel, a release): the request fails or the
// body goes either way.
template <class T>
void forget(Task<T> task) {
  (void)task;
}

}  // namespace native
}  // namespace tw
