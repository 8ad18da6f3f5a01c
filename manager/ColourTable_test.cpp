// The colour table that the game, the layouts and the pictures share.
#include "manager/ColourTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The buttons' names are the layout's own: scripts and the bar's touch handling find them
// by these exact names, and the last character is the index.
TEST(ColourTable, ButtonNamesEndInTheirIndex) {
  const char* expected[] = {"Beige0", "Amarillo1", "Naranja2", "Rojo3", "Morado4", "Azul5", "Verde6"};
  for (int c = 0; c < colours::kCount; ++c) {
    EXPECT_STREQ(colours::ButtonName(c), expected[c]);
    EXPECT_EQ(std::string(colours::ButtonName(c)).back(), '0' + c);
  }
  EXPECT_STREQ(colours::ButtonName(-1), "");
  EXPECT_STREQ(colours::ButtonName(7), "");
}

// An expert player mixes every colour from the three primaries: each colour is a different
// non-empty set of them, the primaries stand alone, and the mixes are the painter's ones.
TEST(ColourTable, EveryColourIsOneMixOfThePrimaries) {
  using namespace colours;
  std::set<int> seen;
  for (int c = 0; c < kCount; ++c) {
    EXPECT_NE(PrimaryBits(c), 0) << c;
    EXPECT_TRUE(seen.insert(PrimaryBits(c)).second) << c;
  }
  EXPECT_EQ(PrimaryBits(kPrimaries[0]), kYellowBit);
  EXPECT_EQ(PrimaryBits(kPrimaries[1]), kRedBit);
  EXPECT_EQ(PrimaryBits(kPrimaries[2]), kBlueBit);
  EXPECT_EQ(PrimaryBits(2), kYellowBit | kRedBit);   // orange
  EXPECT_EQ(PrimaryBits(4), kRedBit | kBlueBit);     // purple
  EXPECT_EQ(PrimaryBits(6), kYellowBit | kBlueBit);  // green
  EXPECT_EQ(PrimaryBits(0), kYellowBit | kRedBit | kBlueBit);
  EXPECT_EQ(PrimaryBits(7), 0);
}

TEST(ColourTable, GlyphSpritesNameEachColourPerMode) {
  std::set<std::string> names;
  for (int c = 0; c < colours::kCount; ++c)
    for (bool expert : {false, true}) names.insert(colours::GlyphSprite(c, expert));
  EXPECT_EQ(names.size(), 14u);
  EXPECT_EQ(colours::GlyphSprite(3, false), "glyph/3");
  EXPECT_EQ(colours::GlyphSprite(0, true), "glyph/e0");
}
