#pragma once
// The two palettes, from the one token list that the style sheet's custom properties are also
// generated from (palette.def), so that the C++ side and the CSS never disagree on a colour.

namespace tw {

struct Palette {
#define TW_COLOR(member, cssName, light, dark) const char* member;
#include "lib/theme/palette.def"
#undef TW_COLOR
};

inline constexpr Palette kLightPalette{
#define TW_COLOR(member, cssName, light, dark) light,
#include "lib/theme/palette.def"
#undef TW_COLOR
};

inline constexpr Palette kDarkPalette{
#define TW_COLOR(member, cssName, light, dark) dark,
#include "lib/theme/palette.def"
#undef TW_COLOR
};

inline constexpr const Palette& palette(bool dark) { return dark ? kDarkPalette : kLightPalette; }

}  // namespace tw
