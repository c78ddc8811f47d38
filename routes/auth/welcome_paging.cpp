/*
 * clampSlide bounds an index to the slides that exist. slideAfterScroll walks the slides from the
 * first and returns the first one whose overlap with the track reaches kVisibleShare of its width.
 */
#include "routes/auth/welcome_paging.h"

#include <algorithm>

namespace tw::routes {

namespace {
constexpr double kVisibleShare = 0.6;
}  // namespace

int clampSlide(int index, int count) { return std::clamp(index, 0, std::max(0, count - 1)); }

int slideAfterScroll(const view::DomRect& track, const view::DomRect& firstSlide, int count, int current) {
  const double width = firstSlide.width;
  if (width <= 0 || count <= 0) return clampSlide(current, count);
  for (int i = 0; i < count; ++i) {
    const double left = firstSlide.x + width * i;
    // The overlap is negative when the slide lies wholly outside the track.
    const double overlap = std::min(left + width, track.x + track.width) - std::max(left, track.x);
    if (overlap >= width * kVisibleShare) return i;
  }
  return clampSlide(current, count);
}

}  // namespace tw::routes
