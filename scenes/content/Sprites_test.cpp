#include "scenes/content/Sprites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace content {
namespace {

int Alpha(const pe::Image& im, int x, int y) { return im.at(x, y)[3]; }

// Mean difference of two pictures of one size as they would look over black (colour times
// alpha), in levels of 0..255: what a player would see differ.
double Difference(const pe::Image& a, const pe::Image& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c)
      sum += std::abs(a.rgba[i + c] * a.rgba[i + 3] - b.rgba[i + c] * b.rgba[i + 3]) / 255.0;
    sum += std::abs(a.rgba[i + 3] - b.rgba[i + 3]);
  }
  return sum / (a.rgba.size());
}

// Share of the picture covered, 0..1.
double Coverage(const pe::Image& im) {
  double sum = 0.0;
  for (size_t i = 3; i < im.rgba.size(); i += 4) sum += im.rgba[i];
  return sum / (255.0 * im.width * im.height);
}

bool IsGreyOnly(const pe::Image& im) {
  for (size_t i = 0; i < im.rgba.size(); i += 4)
    if (im.rgba[i + 3] > 0 && (im.rgba[i] != im.rgba[i + 1] || im.rgba[i] != im.rgba[i + 2])) return false;
  return true;
}

bool HasColour(const pe::Image& im) {
  for (size_t i = 0; i < im.rgba.size(); i += 4)
    if (im.rgba[i + 3] > 128 && std::abs(im.rgba[i] - im.rgba[i + 2]) > 40) return true;
  return false;
}

struct Generator {
  std::string name;
  std::function<pe::Image(int w, int h)> make;
  bool square;
};

std::vector<Generator> AllGenerators() {
  std::vector<Generator> g;
  for (int k = 0; k < kSkinCount; ++k)
    g.push_back({"skin" + std::to_string(k), [k](int s, int) { return SphereSkin(k, s); }, true});
  g.push_back({"eyes", [](int s, int) { return SphereEyes(s); }, true});
  for (int k : {6, 7, 9})
    g.push_back({"overlay" + std::to_string(k), [k](int s, int) { return SphereOverlay(k, s); }, true});
  g.push_back({"shadow", [](int s, int) { return SphereShadow(s); }, true});
  g.push_back({"rect", [](int w, int h) { return RoundedRect(w, h, 6); }, false});
  g.push_back({"rectShadow", [](int w, int h) { return RoundedRect(w, h, 6, true); }, false});
  g.push_back({"circle", [](int s, int) { return Circle(s); }, true});
  g.push_back({"ring", [](int s, int) { return Ring(s, 3); }, true});
  g.push_back({"softShadow", [](int w, int h) { return SoftShadow(w, h, 6); }, false});
  g.push_back({"button", [](int s, int) { return ColourButton(s); }, true});
  g.push_back({"counter", [](int w, int h) { return CounterMark(w, h); }, false});
  g.push_back({"selection", [](int s, int) { return SelectionMark(s); }, true});
  g.push_back({"gem", [](int s, int) { return Gem(s); }, true});
  for (int k = 0; k < 3; ++k)
    g.push_back({"booster" + std::to_string(k), [k](int s, int) { return BoosterIcon(k, s); }, true});
  g.push_back({"rainbow", [](int w, int h) { return RainbowOverlay(w, h); }, false});
  for (int k = 0; k < 3; ++k)
    g.push_back({"hazard" + std::to_string(k), [k](int w, int h) { return HazardOverlay(k, w, h); }, false});
  g.push_back({"edgeFlash", [](int w, int h) { return EdgeFlash(w, h); }, false});
  g.push_back({"burst", [](int s, int) { return HitBurst(s); }, true});
  g.push_back({"background", [](int w, int h) { return Background(w, h); }, false});
  for (std::string_view n : IconNames())
    g.push_back({"icon " + std::string(n), [n](int s, int) { return Icon(n, s); }, true});
  for (int k = 0; k < 7; ++k)
    g.push_back({"glyph" + std::to_string(k), [k](int s, int) { return ColourGlyph(k, false, s); }, true});
  return g;
}

TEST(Sprites, EveryPictureHasTheSizeAskedForAndNothingWhenEmpty) {
  for (const Generator& g : AllGenerators()) {
    SCOPED_TRACE(g.name);
    // odd sizes catch a mirrored half that misses the middle row or column
    const int w = g.square ? 33 : 41, h = g.square ? 33 : 27;
    const pe::Image im = g.make(w, h);
    EXPECT_EQ(im.width, w);
    EXPECT_EQ(im.height, h);
    EXPECT_EQ(im.rgba.size(), static_cast<size_t>(w) * h * 4);
    EXPECT_TRUE(g.make(0, 0).empty());
    EXPECT_TRUE(g.make(-5, -5).empty());
  }
}

TEST(Sprites, RoundShapesAreClearInTheCornersAndAntiAliased) {
  std::vector<std::pair<std::string, pe::Image>> round;
  for (int k = 0; k < kSkinCount; ++k) round.push_back({"skin" + std::to_string(k), SphereSkin(k, 64)});
  round.push_back({"shadow", SphereShadow(64)});
  round.push_back({"circle", Circle(64)});
  round.push_back({"ring", Ring(64, 6)});
  round.push_back({"button", ColourButton(64)});
  round.push_back({"selection", SelectionMark(64)});
  round.push_back({"burst", HitBurst(64)});
  for (int k = 0; k < 3; ++k) round.push_back({"booster" + std::to_string(k), BoosterIcon(k, 64)});
  for (const auto& [name, im] : round) {
    SCOPED_TRACE(name);
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {4, 4}, {59, 59}})
      EXPECT_EQ(Alpha(im, x, y), 0) << "at " << x << "," << y;
    if (name == "shadow") continue;  // soft everywhere by design
    int partial = 0;
    for (size_t i = 3; i < im.rgba.size(); i += 4) partial += im.rgba[i] > 0 && im.rgba[i] < 255;
    EXPECT_GT(partial, 40) << "hard, aliased edges";
  }
  const pe::Image disc = Circle(64);
  EXPECT_EQ(Alpha(disc, 32, 32), 255);
  EXPECT_EQ(Alpha(disc, 32, 1), 255);  // the disc reaches the edges
  EXPECT_EQ(Alpha(Ring(64, 6), 32, 32), 0);
}

TEST(Sprites, TintedPicturesAreGreyAndOwnColouredOnesAreNot) {
  std::vector<std::pair<std::string, pe::Image>> grey;
  for (int k = 0; k < kSkinCount; ++k) grey.push_back({"skin" + std::to_string(k), SphereSkin(k, 48)});
  grey.push_back({"rect", RoundedRect(50, 30, 8, true)});
  grey.push_back({"circle", Circle(48)});
  grey.push_back({"ring", Ring(48, 4)});
  grey.push_back({"button", ColourButton(48)});
  grey.push_back({"counter", CounterMark(12, 30)});
  grey.push_back({"selection", SelectionMark(48)});
  grey.push_back({"burst", HitBurst(48)});
  for (std::string_view n : IconNames()) grey.push_back({"icon " + std::string(n), Icon(n, 48)});
  for (const auto& [name, im] : grey) EXPECT_TRUE(IsGreyOnly(im)) << name << " would not take a tint cleanly";

  EXPECT_TRUE(HasColour(Gem(48)));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(HasColour(BoosterIcon(k, 48))) << k;
  for (int k : {6, 7, 9}) EXPECT_FALSE(IsGreyOnly(SphereOverlay(k, 48))) << k;
}

TEST(Sprites, SkinsAndOverlaysAreDistinctAtPlaySize) {
  std::vector<pe::Image> skins;
  for (int k = 0; k < kSkinCount; ++k) skins.push_back(SphereSkin(k, 60));
  for (int i = 0; i < kSkinCount; ++i)
    for (int j = i + 1; j < kSkinCount; ++j)
      EXPECT_GT(Difference(skins[i], skins[j]), 4.0) << "skins " << i << " and " << j;
  EXPECT_EQ(Difference(SphereSkin(kSkinCount, 60), skins[0]), 0.0) << "out of range falls back to skin 0";

  const pe::Image cow = SphereOverlay(6, 60), crown = SphereOverlay(7, 60), glasses = SphereOverlay(9, 60);
  for (const pe::Image* o : {&cow, &crown, &glasses}) EXPECT_GT(Coverage(*o), 0.03);
  EXPECT_GT(Difference(cow, crown), 4.0);
  EXPECT_GT(Difference(cow, glasses), 4.0);
  EXPECT_GT(Difference(crown, glasses), 4.0);
  for (int k : {0, 5, 8, 11}) EXPECT_EQ(Coverage(SphereOverlay(k, 60)), 0.0) << k;
  EXPECT_GT(Coverage(SphereEyes(60)), 0.05);
}

TEST(Sprites, ColourGlyphsTellApartAtTwentyPixels) {
  std::vector<std::pair<std::string, pe::Image>> glyphs;
  for (int k = 0; k < 7; ++k) glyphs.push_back({"classic " + std::to_string(k), ColourGlyph(k, false, 20)});
  glyphs.push_back({"expert 0", ColourGlyph(0, true, 20)});
  for (size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_GT(Coverage(glyphs[i].second), 0.1) << glyphs[i].first;
    for (size_t j = i + 1; j < glyphs.size(); ++j)
      EXPECT_GT(Difference(glyphs[i].second, glyphs[j].second), 8.0)
          << glyphs[i].first << " and " << glyphs[j].first;
  }
  // only index 0 changes with the mode
  for (int k = 1; k < 7; ++k) EXPECT_EQ(Difference(ColourGlyph(k, true, 20), ColourGlyph(k, false, 20)), 0.0) << k;
  EXPECT_EQ(Coverage(ColourGlyph(7, false, 20)), 0.0);
  EXPECT_EQ(Coverage(ColourGlyph(-1, true, 20)), 0.0);
}

TEST(Sprites, EveryMenuIconIsDrawnAndDistinct) {
  const char* names[] = {"play", "pause", "retry", "home", "shop", "skins", "sounds", "records", "rankings",
                         "tutorial", "back", "mic", "speaker", "settings", "lock", "check", "close", "ad", "daily", "share"};
  std::vector<pe::Image> icons;
  for (const char* n : names) {
    icons.push_back(Icon(n, 48));
    const double c = Coverage(icons.back());
    EXPECT_GT(c, 0.08) << n;
    EXPECT_LT(c, 0.7) << n;
  }
  for (size_t i = 0; i < icons.size(); ++i)
    for (size_t j = i + 1; j < icons.size(); ++j)
      EXPECT_GT(Difference(icons[i], icons[j]), 10.0) << names[i] << " and " << names[j];
  EXPECT_EQ(Coverage(Icon("nonsense", 48)), 0.0);
}

TEST(Sprites, PanelsKeepTheirShadowInsideThePicture) {
  const int w = 120, h = 80, r = 16;
  const Insets in = PanelShadowInsets(r);
  const pe::Image panel = RoundedRect(w, h, r, true);
  for (int x = 0; x < w; ++x) {
    EXPECT_LE(Alpha(panel, x, 0), 2);
    EXPECT_LE(Alpha(panel, x, h - 1), 2);
  }
  const std::uint8_t* mid = panel.at(w / 2, h / 2);
  EXPECT_EQ(mid[0], 255);
  EXPECT_EQ(mid[3], 255);
  EXPECT_EQ(Alpha(panel, in.left + 1, h / 2), 255) << "the panel reaches its inset";
  const std::uint8_t* below = panel.at(w / 2, h - in.bottom + 1);
  EXPECT_GT(below[3], 20) << "a shadow under the panel";
  EXPECT_LT(below[0], 40) << "the shadow is dark";

  const pe::Image plain = RoundedRect(w, h, r);
  EXPECT_EQ(Alpha(plain, 0, h / 2), 255);
  EXPECT_EQ(Alpha(plain, w / 2, 0), 255);
  EXPECT_EQ(Alpha(plain, 0, 0), 0);
  EXPECT_GE(Alpha(RoundedRect(w, h, 1000), 0, h / 2), 250) << "an oversized radius gives a pill, not a hole";

  const pe::Image soft = SoftShadow(w, h, r);
  EXPECT_EQ(Alpha(soft, 0, 0), 0);
  EXPECT_GT(Alpha(soft, w / 2, h / 2), 50);
}

TEST(Sprites, FieldEffectsFrameTheFieldAndCoverEveryPixel) {
  const int w = 101, h = 181;  // odd: the middle row and column are drawn too
  const pe::Image flash = EdgeFlash(w, h), rainbow = RainbowOverlay(w, h);
  for (const pe::Image* im : {&flash, &rainbow}) {
    EXPECT_EQ(Alpha(*im, w / 2, h / 2), 0);
    EXPECT_GT(Alpha(*im, 0, h / 2), 60);
    EXPECT_GT(Alpha(*im, w / 2, h - 1), 60);
  }
  EXPECT_GT(flash.at(0, h / 2)[0], 200) << "the flash is red";

  const pe::Image dark = HazardOverlay(0, w, h);
  EXPECT_GT(Alpha(dark, 0, 0), Alpha(dark, w / 2, h / 2));
  const pe::Image band = HazardOverlay(1, w, 20), swirl = HazardOverlay(2, w, h), field = Background(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_GT(Alpha(dark, x, y), 0) << x << "," << y;
      ASSERT_EQ(Alpha(field, x, y), 255) << x << "," << y;
      ASSERT_GT(field.at(x, y)[0], field.at(x, y)[2]) << "warm, not grey";
      if (y < 20) {
        ASSERT_GT(Alpha(band, x, y), 200) << x << "," << y;
      }
    }
  EXPECT_GT(Coverage(swirl), 0.03);
  EXPECT_LT(Coverage(swirl), 0.3) << "the field stays visible";
  EXPECT_EQ(Coverage(HazardOverlay(3, w, h)), 0.0);
}

}  // namespace
}  // namespace content
