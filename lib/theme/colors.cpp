/*
 * Parses colour text into one canonical spelling and converts between 0 to 255 channels and hue,
 * saturation and value. Hex to HSV goes through hexToRgb, HSV to hex through hsvToRgb, and every
 * channel passes through channel(), which rounds and clamps it.
 */
#include "lib/theme/colors.h"

#include <algorithm>
#include <cmath>

#include "lib/core/ascii.h"

namespace tw {

namespace {

// -1 marks a character that is not a hexadecimal digit; normalizeHexColor rejects any text that
// contains one.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rounds half away from zero and then clamps: 127.5 becomes 128, 300 becomes 255 and -4 becomes 0.
int channel(double value) { return static_cast<int>(std::clamp(std::round(value), 0.0, 255.0)); }

}  // namespace

std::optional<std::string> normalizeHexColor(std::string_view text) {
  text = trimAscii(text);
  // Removes only one "#", so "##A8A3F6" keeps 7 characters and is rejected.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::string out = "#";
  for (char c : text) {
    if (hexDigit(c) < 0) return std::nullopt;
    // Lower-case letters are raised to upper case; digits and upper-case letters are kept.
    out += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  return out;
}

std::optional<Rgb> hexToRgb(std::string_view text) {
  const auto hex = normalizeHexColor(text);
  if (!hex) return std::nullopt;
  // Offset 1 skips the "#"; "F8" gives 15 * 16 + 8 = 248.
  auto pair = [&](std::size_t at) { return hexDigit((*hex)[at]) * 16 + hexDigit((*hex)[at + 1]); };
  return Rgb{pair(1), pair(3), pair(5)};
}

std::string rgbToHex(double r, double g, double b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (int c : {channel(r), channel(g), channel(b)}) {
    out += kDigits[c / 16];
    out += kDigits[c % 16];
  }
  return out;
}

Hsv rgbToHsv(const Rgb& rgb) {
  const double r = rgb.r / 255.0, g = rgb.g / 255.0, b = rgb.b / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double delta = max - min;
  Hsv out;
  out.v = max;
  // Black has max 0 and gets saturation 0 rather than a division by zero.
  out.s = max == 0 ? 0 : delta / max;
  // Greys have no hue; it stays 0.
  if (delta == 0) return out;
  double h;
  if (max == r)
    h = std::fmod((g - b) / delta, 6.0);
  else if (max == g)
    h = (b - r) / delta + 2;
  else
    h = (r - g) / delta + 4;
  h *= 60;
  out.h = h < 0 ? h + 360 : h;
  return out;
}

Rgb hsvToRgb(const Hsv& hsv) {
  // fmod keeps the sign, so -30 first becomes -30 and then 330; 360 becomes 0.
  double h = std::fmod(hsv.h, 360.0);
  if (h < 0) h += 360;
  const double s = std::clamp(hsv.s, 0.0, 1.0), v = std::clamp(hsv.v, 0.0, 1.0);
  const double c = v * s;
  // The middle component, which rises or falls linearly across each 60-degree sector.
  const double x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
  const double m = v - c;
  double r = 0, g = 0, b = 0;
  // Sector 0 to 5 of the wrapped hue; the default serves sector 5.
  switch (static_cast<int>(h / 60)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  // Adding m raises all three components so that the largest equals the value.
  return {channel((r + m) * 255), channel((g + m) * 255), channel((b + m) * 255)};
}

std::optional<Hsv> hexToHsv(std::string_view text) {
  const auto rgb = hexToRgb(text);
  if (!rgb) return std::nullopt;
  return rgbToHsv(*rgb);
}

std::string hsvToHex(const Hsv& hsv) {
  const Rgb rgb = hsvToRgb(hsv);
  return rgbToHex(rgb.r, rgb.g, rgb.b);
}

}  // namespace tw
