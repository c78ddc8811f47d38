/*
 * Serves the application's asset scheme inside WebKit. registerAssetScheme installs serveRequest
 * with a heap copy of the AssetServer, which the web context deletes when it drops the handler,
 * and marks the scheme secure and CORS-enabled. Each request is checked against the asset host,
 * then its still-encoded path goes to AssetServer::serve. Server errors and missing files are
 * logged, and the result is sent back with its status, media type and, when present, a
 * Content-Security-Policy header.
 */
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <string>

#include "shell/g_object_ptr.h"
#include "shell/log.h"
#include "shell/scheme.h"
#include "shell/shell_config.h"

namespace tw::shell {
namespace {

constexpr std::string_view kLogScope = "shell.assets";

using GBytesPtr = CHandle<GBytes, g_bytes_unref>;
using GUriPtr = CHandle<GUri, g_uri_unref>;

// Every failure reaches the page as G_IO_ERROR_NOT_FOUND, whatever its cause.
void finishWithError(WebKitURISchemeRequest* request, const std::string& message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serveRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<const AssetServer*>(data);

  // Only the application origin is answered: another host under the same scheme would be a
  // different origin with the same content, outside the policy's 'self'.
  GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  if (!host || std::string_view(host) != kAssetHost) {
    const std::string message = std::string("no such origin: ") + webkit_uri_scheme_request_get_uri(request);
    logFailure(kLogScope, message);
    finishWithError(request, message);
    return;
  }

  // The encoded path: query and fragment are already gone, decoding is the resolver's job.
  const char* path = g_uri_get_path(uri.get());
  AssetResponse response = server.serve(path ? path : "");
  // For statuses of 500 and above the body holds the reason, so it is logged; a missing file is
  // logged but still answered.
  if (response.status >= 500) {
    logFailure(kLogScope, std::string("cannot serve ") + (path ? path : "") + ": " +
                              std::string(response.body.begin(), response.body.end()));
  } else if (response.missingFile) {
    logFailure(kLogScope, std::string("no asset ") + path + "; answered with the entry page");
  }

  // The body is moved to the heap and freed by the GBytes free function, so it lives as long as
  // the stream reads from it, without a copy.
  auto* body = new Bytes(std::move(response.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, body));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response.mediaType.c_str());
  // fetch() sees only these headers: without Content-Type here, WebAssembly.instantiateStreaming
  // rejects the module although the response's MIME type is right.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", response.mediaType.c_str());
  if (response.contentSecurityPolicy) {
    soup_message_headers_replace(headers, "Content-Security-Policy", response.contentSecurityPolicy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const AssetServer& server) {
  const std::string scheme(kAssetScheme);
  // The destroy notify deletes the heap copy when the context drops the handler.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serveRequest, new AssetServer(server),
                                         [](gpointer p) { delete static_cast<AssetServer*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure makes pages under the scheme secure contexts; CORS-enabled lets them fetch from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tw::shell
