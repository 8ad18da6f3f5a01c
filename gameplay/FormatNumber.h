#pragma once
#include <string>

// Scores and records as the player reads them: the shortest general form with up to seven
// significant digits, without a decimal point when the value is whole ("0", "12.5",
// "1234"); from ten million on, or below 0.0001, in exponent form ("1.234568E+07").
std::string FormatNumber(float value);
