#pragma once
// Which slide of the welcome carousel is current, as the arrows, the keys, the segments and the
// user's own scrolling move it.
#include "lib/view/element.h"

namespace tw::routes {

// Keeps an index among `count` slides.
int clampSlide(int index, int count);

// The slide that scrolling has brought into view: the one of which at least 60 percent shows
// inside the track, or `current` while none does (in the middle of a swipe). The slides are as
// wide as the first one and lie side by side from it.
int slideAfterScroll(const view::DomRect& track, const view::DomRect& firstSlide, int count, int current);

}  // namespace tw::routes
