// The custom URI scheme that serves the embedded front end to the web view.
#pragma once

#include "shell/asset_server.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace tw::shell {

// Registers the asset scheme on `context` as secure (a secure context for the page's APIs) and
// CORS-enabled (so fetch() of the WebAssembly module works). The context keeps its own copy of
// `server` for as long as it lives.
void registerAssetScheme(WebKitWebContext* context, const AssetServer& server);

}  // namespace tw::shell
