#pragma once
// The overlay a screen shows while its ledger write runs: it dims the whole window, takes every
// pointer event, and shows either a pulsing activity indicator or, when the screen knows how far
// it got, a message above a progress bar.
#include <optional>
#include <string>

#include "lib/view/element.h"

namespace tw {

struct ServerSyncOverlayProps {
  bool visible = false;
  std::optional<double> progress;      // percent; clamped to 0..100
  std::optional<std::string> message;  // shown with the progress bar, at most two lines
  bool operator==(const ServerSyncOverlayProps&) const = default;
};

// The percentage the bar shows: within 0..100, whole, and 0 for a value that is not a number.
int clampedProgress(double percent);

view::Element ServerSyncOverlay(const ServerSyncOverlayProps& props);

}  // namespace tw
