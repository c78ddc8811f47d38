// Everything the shell is configured with, fixed at build time: identity, the window table, the
// content security policy and the embedded front end. There is no run-time configuration.
#pragma once

#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "shell/asset_server.h"
#include "shell/asset_table.h"
#include "shell/http_scope.h"

namespace tw::shell {

struct Identity {
  std::string_view productName = "Tallywise";
  // Also the GApplication id and, later, the keychain service name.
  std::string_view applicationId = "com.corvane.ledger.macos";
  std::string_view version = TALLYWISE_APP_VERSION;
};

// The application's one window. Position is left to the window system; it never starts
// maximized or full screen, and the page follows the system's light or dark appearance.
struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Tallywise";
  int width = 1200;
  int height = 800;
  int minWidth = 640;
  int minHeight = 480;
};

// The application origin the assets are served from; its path is the front end's route path.
inline constexpr std::string_view kAssetScheme = "tallywise";
inline constexpr std::string_view kAssetHost = "app";
inline constexpr std::string_view kStartUri = "tallywise://app/";

struct ShellConfig {
  Identity identity;
  WindowConfig window;
  std::string contentSecurityPolicy;
  AssetTable assets;
  // What the HTTP bridge may reach: the build's API bases (api_scope.h).
  HttpScope bridgeScope;

  [[nodiscard]] AssetServer assetServer() const { return AssetServer(assets, contentSecurityPolicy); }
};

// Builds the configuration around `assets`; fails when the entry page is missing or unreadable,
// since a shell that cannot show its front end must not open a window, and when the build's API
// bases do not make a valid scope.
[[nodiscard]] Result<ShellConfig> buildShellConfig(AssetTable assets);

}  // namespace tw::shell
