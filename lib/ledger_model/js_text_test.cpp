// The wire form's numbers and strings must be the bytes the browser's JSON.stringify writes (the
// expected texts below were taken from it), and amounts round as Math.round(x * 100) / 100 does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lib/ledger_model/rules.h"
#include "lib/ledger_model/write.h"

namespace tw::ledger {
namespace {

// The cases sit on both sides of each switch between the plain and exponent forms. 1e20 (n = 21)
// stays plain, but 1e21 (n = 22) gives "1e+21". 0.000001 (n = -5) stays plain, but 1e-7 (n = -6)
// gives "1e-7". Whole numbers below 2^53 take the integer path. NaN and the infinities give
// "null", and -0 gives "0".
TEST(JsNumber, WritesTheBrowsersShortestText) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e20, "100000000000000000000"},
      {999999999999999900000.0, "999999999999999900000"},
      {295147905179352830000.0, "295147905179352830000"},
      {5e-324, "5e-324"},
      {3 * 5e-324, "1.5e-323"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {0.000001, "0.000001"},
      {0.000001234, "0.000001234"},
      {1e-6 * 0.9999999999999999, "9.999999999999997e-7"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-7, "5e-7"},
      {5.551115123125783e-17, "5.551115123125783e-17"},
      {123e-20, "1.23e-18"},
      {0.000123, "0.000123"},
      {1.2345e-5, "0.000012345"},
      {-0.0, "0"},
      {0.0, "0"},
      {1234.5, "1234.5"},
      {-1234.56, "-1234.56"},
      {100, "100"},
      {0.01, "0.01"},
      {4.35, "4.35"},
      {1.0 / 3, "0.3333333333333333"},
      {2.0 / 3, "0.6666666666666666"},
      {1e16, "10000000000000000"},
      {9007199254740992.0, "9007199254740992"},
      {9007199254740994.0, "9007199254740994"},
      {1.7e12, "1700000000000"},
      {1e23, "1e+23"},
      {8.41e21, "8.41e+21"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  // The expected text is streamed as the failure message, so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(jsNumber(c.value), c.expected) << c.expected;
}

TEST(JsNumber, EveryTextReadsBackAsTheSameDouble) {
  // A spread of magnitudes and digit counts, through the writer and back through strtod.
  double value = 1.0 / 7;
  for (int i = 0; i < 2000; ++i) {
    // Multiplying by -3.3 flips the sign and grows the magnitude at each step, and the added i % 7
    // thousandths vary the digit count.
    value = value * -3.3 + (i % 7) * 1e-3;
    // An overflowed value, or one past 1e300, restarts at 1 / (i + 3), so the magnitudes sweep up
    // again from below one.
    if (!std::isfinite(value) || std::fabs(value) > 1e300) value = 1.0 / (i + 3);
    const std::string text = jsNumber(value);
    // strtod must give back exactly the same double, so the shortest digits and their exponent
    // form lose nothing.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(JsonString, EscapesAsJsonStringifyDoes) {
  struct Case {
    std::string input;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\x1f\x7f", "\"\\u001f\x7f\""},  // DEL stays as it is
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\"\\/", R"("\"\\/")"},
      {"\u2028\u00e9\U0001F4B0", "\"\u2028\u00e9\U0001F4B0\""},  // line separator and beyond ASCII: raw
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},            // never bytes that are not UTF-8
  };
  for (const auto& c : cases) {
    std::string out;
    appendJsonString(out, c.input);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(RoundMoney, RoundsAsMathRoundOfTheScaledDouble) {
  struct Case {
    double value;
    double expected;
  };
  // Halves of the scaled double round towards +infinity, so -0.005 gives 0 and -0.025 gives -0.02.
  // 1.005 and 1.255 round down because the double scaled by 100 falls below the half.
  const Case cases[] = {
      {1.005, 1},  // 1.005 * 100 is 100.49999999999999
      {0.005, 0.01},        {0.004, 0},    {-0.005, 0},   {-1.005, -1},
      {2.675, 2.68},        {1.255, 1.25}, {0.615, 0.62}, {-0.025, -0.02},  // halves go towards +infinity
      {1234.5678, 1234.57}, {0.125, 0.13}, {0.135, 0.14}, {1e15 + 0.5, 1e15 + 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundMoney(c.value), c.expected) << c.value;
    // EXPECT_EQ alone cannot catch a -0 result, because -0 == 0 is true; signbit checks for it.
    EXPECT_FALSE(std::signbit(roundMoney(c.value)) && c.expected == 0) << "no -0 for " << c.value;
  }
}

}  // namespace
}  // namespace tw::ledger
