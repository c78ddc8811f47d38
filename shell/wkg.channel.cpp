// The message channel on the web view: a script message handler with replies. The page posts
// {op, args}; the answer resolves or rejects the promise postMessage returned.
#include <webkit/webkit.h>

#include "shell/channel.h"
#include "shell/g_object_ptr.h"
#include "shell/log.h"
#include "shell/shell_config.h"

namespace tw::shell {
namespace {

// The same name appears in the signal detail "::tallywise" below; the two must match.
constexpr const char* kHandlerName = "tallywise";

// Holds its own references on the reply and the JavaScript context, so an answer can be given
// after the signal handler has returned; the reply reference is released on destruction.
class WebKitReplySink final : public ReplySink {
 public:
  WebKitReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>::share(context)) {}
  ~WebKitReplySink() override { webkit_script_message_reply_unref(reply_); }
  WebKitReplySink(const WebKitReplySink&) = delete;
  WebKitReplySink& operator=(const WebKitReplySink&) = delete;

  void resolve(std::string json) override {
    // The answer is parsed as JSON in the page's context; text that does not parse gives no value
    // and becomes a rejection instead.
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context_.get(), json.c_str()));
    if (!value) return reject("the shell could not encode its answer");
    webkit_script_message_reply_return_value(reply_, value.get());
  }
  void reject(std::string message) override {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// Compares the view's current URI with the "<scheme>://<host>/" prefix; a view with no URI is
// refused.
bool fromApplicationOrigin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string origin = std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/";
  return uri && std::string_view(uri).starts_with(origin);
}

// A request's body comes as a typed array in args.body: its bytes are taken out as they are, and
// the member becomes null, since JSON would write every byte as a member of its own.
std::string takePayload(JSCValue* message) {
  // Each missing piece (message not an object, no object args, body not a typed array) yields an
  // empty payload and leaves the message as it is.
  if (!jsc_value_is_object(message)) return {};
  auto args = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
  if (!args || !jsc_value_is_object(args.get())) return {};
  auto body = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(args.get(), "body"));
  if (!body || !jsc_value_is_typed_array(body.get())) return {};
  gsize length = 0;
  const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(body.get(), &length));
  // The byte count comes from jsc_value_typed_array_get_size, not from the length returned by
  // get_data.
  std::string payload(data ? data : "", data ? jsc_value_typed_array_get_size(body.get()) : 0);
  auto null = GObjectPtr<JSCValue>::adopt(jsc_value_new_null(jsc_value_get_context(args.get())));
  // With the body set to null, the JSON made from the message afterwards leaves the bytes out;
  // this is why takePayload must run before jsc_value_to_json.
  jsc_value_object_set_property(args.get(), "body", null.get());
  return payload;
}

}  // namespace

struct WebViewChannel::State {
  WebKitWebView* view;
  GObjectPtr<WebKitUserContentManager> content;
  Channel channel;
  std::function<void()> onPageReplaced;
  SignalConnection message;
  SignalConnection loadChanged;

  void receive(JSCValue* value, WebKitScriptMessageReply* webkitReply) {
    // The Reply is made first, so each early return below still settles the page's promise.
    Reply reply(std::make_unique<WebKitReplySink>(webkitReply, jsc_value_get_context(value)));
    // Whatever page the view shows, only the application's own may reach the services.
    if (!fromApplicationOrigin(view)) return reply.reject("the message channel serves only the application's page");
    std::string payload = takePayload(value);
    // An indent of 0 gives compact JSON.
    GCharPtr json(jsc_value_to_json(value, 0));
    if (!json) return reply.reject("malformed message: it cannot be read as JSON");
    channel.receive(json.get(), std::move(payload), std::move(reply));
  }
};

// State lives on the heap so that the pointer given to both signal handlers stays valid for the
// channel's lifetime.
WebViewChannel::WebViewChannel(WebKitWebView* view, std::string windowLabel, NativeServices& services,
                               std::function<void()> onPageReplaced)
    : state_(std::make_unique<State>(
          State{view,
                GObjectPtr<WebKitUserContentManager>::share(webkit_web_view_get_user_content_manager(view)),
                Channel(std::move(windowLabel), services),
                std::move(onPageReplaced),
                {},
                {}})) {
  State* s = state_.get();
  // A failed registration is only logged; the channel is still built and its signal is still
  // connected.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(s->content.get(), kHandlerName,
                                                                              nullptr)) {
    logFailure("shell.channel", std::string("the message channel ") + kHandlerName +
                                    " was registered already; the page cannot reach the native services");
  }
  s->message = SignalConnection(s->content.get(), "script-message-with-reply-received::tallywise",
                                G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                               WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                                  static_cast<State*>(data)->receive(value, reply);
                                  // TRUE tells WebKit that this handler answers the message
                                  // through `reply`.
                                  return TRUE;
                                }),
                                s);
  s->loadChanged =
      SignalConnection(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* self = static_cast<State*>(data);
                         // A committed load means a new page has replaced the old one; the
                         // callback is optional.
                         if (event == WEBKIT_LOAD_COMMITTED && self->onPageReplaced) self->onPageReplaced();
                       }),
                       s);
}

WebViewChannel::~WebViewChannel() {
  // The handlers are disconnected before State is destroyed, so no message or load event can reach
  // it while it is being torn down.
  state_->message.disconnect();
  state_->loadChanged.disconnect();
  webkit_user_content_manager_unregister_script_message_handler(state_->content.get(), kHandlerName, nullptr);
}

}  // namespace tw::shell
