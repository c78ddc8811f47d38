/*
 * Turns a user-agent string into a short "browser · system" label by substring tests, capped at
 * kDeviceLabelMax bytes.
 */
#include "lib/api/device_info.h"

namespace tw::api {

std::string deviceLabel(std::string_view ua) {
  if (ua.empty()) return "Web";
  auto has = [&](std::string_view s) { return ua.find(s) != std::string_view::npos; };
  // Order matters: an Edge agent also carries Chrome/, so Edg/ is tested first; Safari counts only
  // when no earlier name matched.
  std::string browser = has("Edg/")                           ? "Edge"
                        : has("Chrome/")                      ? "Chrome"
                        : has("Firefox/")                     ? "Firefox"
                        : (has("Safari/") && !has("Chrome/")) ? "Safari"
                                                              : "Browser";
  // iPhone and iPad are tested before Mac OS X, so an agent containing both iPhone and Mac OS X
  // gives iOS.
  std::string system = (has("iPhone") || has("iPad")) ? "iOS"
                       : has("Mac OS X")              ? "macOS"
                       : has("Windows")               ? "Windows"
                       : has("Android")               ? "Android"
                       : has("Linux")                 ? "Linux"
                                                      : "Web";
  std::string label = browser + " \xC2\xB7 " + system;
  if (label.size() > kDeviceLabelMax) label.resize(kDeviceLabelMax);
  return label;
}

}  // namespace tw::api
