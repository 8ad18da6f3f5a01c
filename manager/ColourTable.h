#pragma once
// The game's seven colours and what is named after them, shared by the game, the scene
// layouts and the generated pictures. Colour index 0 beige (black in an expert game), 1
// yellow, 2 orange, 3 red, 4 purple, 5 blue, 6 green.
#include <array>
#include <string>

#include "platform/engine/Math.h"

namespace colours {

inline constexpr int kCount = 7;

// True for a colour index 0..6.
constexpr bool Valid(int c) { return c >= 0 && c < kCount; }

// The colour table as a classic game and the menus wear it.
inline const std::array<pe::Color, kCount> kTable{
    pe::Color(0.9255f, 0.8745f, 0.7804f, 1), pe::Color(0.9412f, 0.8039f, 0.3608f, 1),
    pe::Color(0.9568f, 0.5804f, 0.2882f, 1), pe::Color(0.9294f, 0.3568f, 0.3568f, 1),
    pe::Color(0.6627f, 0.3765f, 0.647f, 1),  pe::Color(0.3686f, 0.6549f, 0.8392f, 1),
    pe::Color(0.3725f, 0.851f, 0.5686f, 1)};

// Entry 0 of an expert game: the mix of all three primaries.
inline const pe::Color kExpertZero{0, 0, 0, 1};

// The colour buttons' scene names; the last character is the index.
inline constexpr std::array<const char*, kCount> kButtons{"Beige0", "Amarillo1", "Naranja2", "Rojo3",
                                                          "Morado4", "Azul5", "Verde6"};

// The button name of colour `c`, or "" outside 0..6.
constexpr const char* ButtonName(int c) { return Valid(c) ? kButtons[static_cast<size_t>(c)] : ""; }

// The primaries as bits, and the colours mixed from them: every colour is the set of
// primaries an expert player lights (index 0, black, is all three).
inline constexpr int kYellowBit = 1, kRedBit = 2, kBlueBit = 4;
inline constexpr std::array<int, 3> kPrimaries{1, 3, 5};  // yellow, red, blue

// The primaries of colour `c` as bits, 0 outside 0..6.
constexpr int PrimaryBits(int c) {
  constexpr std::array<int, kCount> bits{kYellowBit | kRedBit | kBlueBit, kYellowBit, kYellowBit | kRedBit, kRedBit,
                                         kRedBit | kBlueBit,              kBlueBit,   kYellowBit | kBlueBit};
  return Valid(c) ? bits[static_cast<size_t>(c)] : 0;
}

// The sprite resource that pictures colour `c` for the colour-vision aid: "glyph/3", and
// for an expert game "glyph/e3" (its index 0 carries all three primaries' marks).
inline std::string GlyphSprite(int c, bool expert) { return (expert ? "glyph/e" : "glyph/") + std::to_string(c); }

}  // namespace colours
