#include "gameplay/FormatNumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FormatNumber, ShortestGeneralFormWithUpToSevenDigits) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0f, "0"},
      {10, "10"},
      {65, "65"},
      {1234, "1234"},
      {12.5f, "12.5"},
      {0.1f, "0.1"},  // not 0.100000001
      {1.0f / 3, "0.3333333"},
      {9999999, "9999999"},
      {1234567.5f, "1234568"},  // seven digits, rounded
      {12345678, "1.234568E+07"},
      {0.00001f, "1E-05"},
      {-42.25f, "-42.25"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << "for " << c.value;
}

}  // namespace
