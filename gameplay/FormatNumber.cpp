#include "gameplay/FormatNumber.h"

#include <cmath>
#include <cstdio>

std::string FormatNumber(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";  // no "-0" on screen
  char buf[32];
  // %G drops trailing zeros and switches to exponent form at the same points as the
  // seven-digit general form the records have always been shown in.
  std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(value));
  return buf;
}
