// The captions of the game's buttons must be readable on their faces: 4.5:1 for normal text,
// 3:1 for large bold captions (WCAG). The strong faces are the colour table's and stay as
// they are; a caption on them darkens instead.
#include <gtest/gtest.h>

#include "scenes/UiKit.h"

namespace {

using namespace scenes::ui;

TEST(UiContrast, TheRatioIsWcags) {
  EXPECT_NEAR(Contrast({1, 1, 1, 1}, {0, 0, 0, 1}), 21.0f, 0.01f);
  EXPECT_NEAR(Contrast({0, 0, 0, 1}, {1, 1, 1, 1}), 21.0f, 0.01f) << "order does not matter";
  EXPECT_NEAR(Contrast(palette::kAccent, palette::kAccent), 1.0f, 1e-4f);
  // A mid grey of sRGB 0.5 has a luminance of 0.214: 3.98:1 against white.
  EXPECT_NEAR(Contrast({0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}), 3.98f, 0.02f);
}

TEST(UiContrast, ButtonCaptionsReadOnTheirFaces) {
  struct Case {
    const char* what;
    pe::Color face, caption;
    float least;  // 4.5 for normal text, 3 for large bold captions only
  };
  const Case cases[] = {
      {"accept, MAX (green)", palette::kGood, palette::kPanel, 4.5f},
      {"play, OK, save, prices (blue)", palette::kAccent, palette::kPanel, 4.5f},
      {"a red mode's big caption", palette::kWarn, palette::kPanel, 3.0f},
      {"free gems' big caption (purple)", palette::kGem, palette::kPanel, 3.0f},
      {"the name field (soft ink)", palette::kInkSoft, palette::kPanel, 4.5f},
      {"close (ink)", palette::kInk, palette::kPanel, 4.5f},
      {"a white button", palette::kPanel, palette::kInk, 4.5f},
      {"a white button's soft caption", palette::kPanel, palette::kInkSoft, 4.5f},
      {"soft text on the screens' ground", palette::kField, palette::kInkSoft, 4.5f},
  };
  for (const Case& c : cases) {
    const pe::Color shown = ReadableOn(c.face, c.caption);
    EXPECT_GE(Contrast(c.face, shown), c.least) << c.what;
  }
  // An icon needs 3:1: the blue Play's white triangle does not have it and darkens.
  EXPECT_GE(Contrast(palette::kAccent, ReadableOn(palette::kAccent, palette::kPanel, 3.0f)), 3.0f);
  // Black at 30 % and at 70 % over the grey beneath a see-through caption, on the ground.
  for (float a : {0.3f, 0.7f}) {
    const pe::Color& u = palette::kUnderSeeThrough;
    EXPECT_GE(Contrast(palette::kField, {u.r * (1 - a), u.g * (1 - a), u.b * (1 - a), 1}), 4.5f) << a;
  }
  // A caption that already reads keeps its colour.
  const pe::Color white = palette::kPanel;
  const pe::Color kept = ReadableOn(palette::kInk, white);
  EXPECT_EQ(kept.r, white.r);
  EXPECT_EQ(kept.g, white.g);
}

}  // namespace
