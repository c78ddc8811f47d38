#pragma once
// Colour values as the colour pickers exchange them: "#" and six upper-case hexadecimal digits,
// with conversions to 0–255 channels and to hue (degrees), saturation and value (0 to 1).
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Hsv {
  double h = 0;  // 0 to under 360
  double s = 0;  // 0 to 1
  double v = 0;  // 0 to 1
};

// Six hexadecimal digits, with or without "#", around which spaces are ignored -> "#A1B2C3".
std::optional<std::string> normalizeHexColor(std::string_view text);
std::optional<Rgb> hexToRgb(std::string_view text);
// Channels rounded and clamped to 0–255.
std::string rgbToHex(double r, double g, double b);
Hsv rgbToHsv(const Rgb& rgb);
// Hues outside 0–360 wrap (-30 is 330); saturation and value are clamped to 0–1.
Rgb hsvToRgb(const Hsv& hsv);
std::optional<Hsv> hexToHsv(std::string_view text);
std::string hsvToHex(const Hsv& hsv);

}  // namespace tw
