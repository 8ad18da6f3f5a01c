#include "platform/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/support/TempDir.h"

using namespace pe;
using psdl::Renderer;

namespace {

const Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1};

// A sprite painted by `paint(u, v)` over its picture (u, v in 0..1, v down); counts how
// often it is generated.
SpritePtr Painted(std::function<Color(float, float)> paint, int* calls = nullptr) {
  auto s = std::make_shared<Sprite>();
  s->name = "painted";
  s->generate = [paint, calls](int w, int h) {
    if (calls) ++*calls;
    Image img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Color c = paint((x + 0.5f) / w, (y + 0.5f) / h);
        std::uint8_t* p = img.at(x, y);
        p[0] = static_cast<std::uint8_t>(c.r * 255);
        p[1] = static_cast<std::uint8_t>(c.g * 255);
        p[2] = static_cast<std::uint8_t>(c.b * 255);
        p[3] = static_cast<std::uint8_t>(c.a * 255);
      }
    return img;
  };
  return s;
}
SpritePtr Solid(int* calls = nullptr) {
  return Painted([](float, float) { return kWhite; }, calls);
}

struct Rgb {
  int r, g, b;
};

class RenderTest : public ::testing::Test {
 protected:
  // Builds `scene` as a loaded scene (so its objects are live) on a w x h screen.
  void Build(std::function<void(World&)> scene, int w = 120, int h = 200) {
    renderer.reset();
    owned.reset();
    owned = std::make_unique<World>();
    World& world = *owned;
    world.SetScreenSize({static_cast<float>(w), static_cast<float>(h)});
    world.RegisterScene("T", std::move(scene));
    ASSERT_TRUE(world.LoadSceneNow("T"));
    std::string err;
    renderer = Renderer::Offscreen(w, h, &err);
    ASSERT_TRUE(renderer) << err;
    renderer->clearColor = kBlack;
  }
  void Draw() { renderer->Draw(*owned); }
  // The pixel at (x, y) counted from the top left.
  Rgb At(int x, int y) {
    SDL_Surface* s = renderer->surface();
    Uint32 px = static_cast<Uint32*>(s->pixels)[static_cast<size_t>(y) * (s->pitch / 4) + x];
    return {static_cast<int>((px >> 16) & 255), static_cast<int>((px >> 8) & 255), static_cast<int>(px & 255)};
  }
  // Pixels in the rectangle [x0, x1) x [y0, y1) (top-down) that differ from `bg`.
  int Ink(int x0, int y0, int x1, int y1, Rgb bg = {0, 0, 0}) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb p = At(x, y);
        if (std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 30) ++n;
      }
    return n;
  }
  // A world object at (x, y, z) showing `sprite` tinted `color`.
  static GameObject& Put(World& w, SpritePtr sprite, Color color, Vec3 at, GameObject* parent = nullptr) {
    auto& o = w.Create("S", parent);
    o.localPosition = at;
    auto& sr = o.Add<SpriteRenderer>();
    sr.sprite = std::move(sprite);
    sr.color = color;
    return o;
  }
  // A full-screen canvas.
  static GameObject& Canvas(World& w) {
    auto& c = w.Create("Canvas");
    c.Add<pe::Canvas>();
    auto& rt = c.Add<RectTransform>();
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.sizeDelta = {0, 0};
    return c;
  }
  static GameObject& Box(World& w, GameObject& parent, Vec2 pos, Vec2 size) {
    auto& o = w.Create("Box", &parent);
    auto& rt = o.Add<RectTransform>();
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return o;
  }

  World& world() { return *owned; }

  std::unique_ptr<World> owned;
  std::unique_ptr<Renderer> renderer;
};

void ExpectColour(Rgb got, Color want, const std::string& where) {
  EXPECT_NEAR(got.r, want.r * 255, 6) << where;
  EXPECT_NEAR(got.g, want.g * 255, 6) << where;
  EXPECT_NEAR(got.b, want.b * 255, 6) << where;
}

// The screen is 120 x 200 pixels and 10 world units high: 20 pixels per unit, origin at
// pixel (60, 100) counted from the top.
TEST_F(RenderTest, SpritesLandWhereTheCameraMapsThemMirroredAndTurned) {
  auto leftRight = Painted([](float u, float) { return u < 0.5f ? kRed : kBlue; });
  auto topBottom = Painted([](float, float v) { return v < 0.5f ? kRed : kBlue; });
  struct Probe {
    int x, y;
    Color want;
  };
  struct Case {
    const char* name;
    SpritePtr sprite;
    Color tint;
    Vec3 at;
    float scaleX;
    bool flipX;
    float rotation;
    std::vector<Probe> probes;
  };
  std::vector<Case> cases = {
      {"placed", Solid(), kRed, {2, 3, 0}, 1, false, 0, {{100, 40, kRed}, {92, 33, kRed}, {87, 40, kBlack}, {100, 53, kBlack}, {60, 100, kBlack}}},
      {"as drawn", leftRight, kWhite, {0, 0, 0}, 1, false, 0, {{55, 100, kRed}, {65, 100, kBlue}}},
      {"negative scale mirrors", leftRight, kWhite, {0, 0, 0}, -1, false, 0, {{55, 100, kBlue}, {65, 100, kRed}}},
      {"flipX mirrors", leftRight, kWhite, {0, 0, 0}, 1, true, 0, {{55, 100, kBlue}, {65, 100, kRed}}},
      {"both cancel", leftRight, kWhite, {0, 0, 0}, -1, true, 0, {{55, 100, kRed}, {65, 100, kBlue}}},
      {"quarter turn left", topBottom, kWhite, {0, 0, 0}, 1, false, 90, {{55, 100, kRed}, {65, 100, kBlue}}},
  };
  for (const Case& c : cases) {
    Build([&](World& w) {
      auto& o = Put(w, c.sprite, c.tint, c.at);
      o.localScale = {c.scaleX, 1, 1};
      o.localRotation = c.rotation;
      o.Get<SpriteRenderer>()->flipX = c.flipX;
    });
    Draw();
    for (const Probe& p : c.probes) ExpectColour(At(p.x, p.y), p.want, std::string(c.name) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
}

TEST_F(RenderTest, LowerZIsInFrontAndOrderBreaksTies) {
  struct Case {
    float zRed;
    int orderRed;
    float zBlue;
    int orderBlue;
    bool redFirst;  // creation order must not decide
    Color front;
  };
  const Case cases[] = {
      {1, 0, 0, 0, true, kBlue},  {1, 0, 0, 0, false, kBlue}, {0, 0, 1, 0, false, kRed},
      {0, 2, 0, 1, false, kRed},  {0, 1, 0, 2, true, kBlue},  {-1, 0, 0, 5, true, kRed},
  };
  for (const Case& c : cases) {
    Build([&](World& w) {
      auto add = [&](Color col, float z, int order) { Put(w, Solid(), col, {0, 0, z}).Get<SpriteRenderer>()->order = order; };
      if (c.redFirst) add(kRed, c.zRed, c.orderRed);
      add(kBlue, c.zBlue, c.orderBlue);
      if (!c.redFirst) add(kRed, c.zRed, c.orderRed);
    });
    Draw();
    ExpectColour(At(60, 100), c.front, "red z " + std::to_string(c.zRed) + " order " + std::to_string(c.orderRed));
  }
}

TEST_F(RenderTest, HiddenOrSwitchedOffSpritesAreNotDrawn) {
  enum How { Inactive, InactiveParent, RendererOff, Transparent, NoSprite };
  for (How how : {Inactive, InactiveParent, RendererOff, Transparent, NoSprite}) {
    Build([&](World& w) {
      auto& parent = w.Create("Parent");
      auto& o = Put(w, Solid(), kRed, {0, 0, 0}, &parent);
      auto* sr = o.Get<SpriteRenderer>();
      if (how == Inactive) o.SetActive(false);
      if (how == InactiveParent) parent.SetActive(false);
      if (how == RendererOff) sr->enabled = false;
      if (how == Transparent) sr->color.a = 0;
      if (how == NoSprite) sr->sprite = nullptr;
    });
    Draw();
    ExpectColour(At(60, 100), kBlack, "case " + std::to_string(how));
  }
}

TEST_F(RenderTest, PanelFillsItsScreenRectWithRoundedCornersAndAShadowBelow) {
  GameObject* panel = nullptr;
  const Color blue{0.2f, 0.6f, 1.0f, 1};
  Build(
      [&](World& w) {
        auto& canvas = Canvas(w);
        panel = &Box(w, canvas, {-100, 300}, {800, 500});
        auto& img = panel->Add<UiImage>();
        img.color = blue;
        img.cornerRadius = 150;
        img.shadow = true;
      },
      240, 400);
  renderer->clearColor = kWhite;
  Draw();
  Rect r = ScreenRect(*panel);  // y up
  int left = static_cast<int>(std::lround(r.x)), right = static_cast<int>(std::lround(r.x + r.w));
  int top = static_cast<int>(std::lround(400 - (r.y + r.h))), bottom = static_cast<int>(std::lround(400 - r.y));
  int midX = (left + right) / 2, midY = (top + bottom) / 2;
  ExpectColour(At(midX, midY), blue, "centre");
  ExpectColour(At(left + 2, midY), blue, "inside the left edge");
  ExpectColour(At(right - 3, midY), blue, "inside the right edge");
  ExpectColour(At(midX, top + 2), blue, "inside the top edge");
  ExpectColour(At(left - 6, midY - 10), kWhite, "left of it");
  ExpectColour(At(midX, top - 8), kWhite, "above it");
  Rgb corner = At(left + 1, top + 1);
  EXPECT_GT(corner.r, 200) << "the corner is rounded off";
  Rgb below = At(midX, bottom + 2);
  EXPECT_LT(below.r, 250) << "a shadow falls below";
  EXPECT_GT(below.r, 150) << "the shadow is soft";
}

TEST_F(RenderTest, ButtonsLookPressedBrieflyAndDisabledWhenNotInteractable) {
  const Color blue{0.2f, 0.6f, 1.0f, 1};
  Button* button = nullptr;
  Build([&](World& w) {
    auto& canvas = Canvas(w);
    auto& b = Box(w, canvas, {0, 0}, {1000, 600});
    b.Add<UiImage>().color = blue;
    button = &b.Add<Button>();
  });
  renderer->clearColor = kWhite;
  world().time.unscaledTime = 10;
  Draw();
  Rgb normal = At(60, 100);
  ExpectColour(normal, blue, "idle");

  button->pressedAt = 10 - 0.05f;
  Draw();
  Rgb pressed = At(60, 100);
  EXPECT_LT(pressed.b, normal.b - 20) << "darker just after the press";
  int idleLeft = 0, pressedLeft = 0;
  button->pressedAt = -1;
  Draw();
  while (At(idleLeft, 100).r > 200) ++idleLeft;
  button->pressedAt = 10 - 0.05f;
  Draw();
  while (At(pressedLeft, 100).r > 200) ++pressedLeft;
  EXPECT_GT(pressedLeft, idleLeft) << "and a little smaller";

  button->pressedAt = 10 - 0.3f;
  Draw();
  ExpectColour(At(60, 100), blue, "back to normal after the press");

  button->interactable = false;
  Draw();
  Rgb off = At(60, 100);
  EXPECT_LT(std::abs(off.b - off.r), std::abs(normal.b - normal.r) / 2) << "greyed";
  EXPECT_GT(off.r, normal.r) << "faded towards the background";
}

TEST_F(RenderTest, TextDrawsSpanishMarksInsideItsRectAndBoldTagsAddWeight) {
  Text* label = nullptr;
  GameObject* box = nullptr;
  Build(
      [&](World& w) {
        auto& canvas = Canvas(w);
        box = &Box(w, canvas, {0, 0}, {1400, 400});
        label = &box->Add<Text>();
        label->text = "¿Cómo?";
        label->size = 200;
        label->color = kWhite;
      },
      240, 400);
  Draw();
  Rect r = ScreenRect(*box);
  int left = static_cast<int>(r.x), right = static_cast<int>(r.x + r.w);
  int top = static_cast<int>(400 - (r.y + r.h)), bottom = static_cast<int>(400 - r.y);
  int regular = Ink(left, top, right, bottom);
  EXPECT_GT(regular, 200);
  EXPECT_EQ(Ink(0, 0, 240, 400), regular) << "nothing outside the label's rectangle";

  label->text = "<b>¿Cómo?</b>";
  Draw();
  EXPECT_GT(Ink(left, top, right, bottom), regular * 1.15) << "the bold face is heavier";
}

// A label in see-through black drawn over a grey copy of itself: the copy goes beneath, so
// the glyphs come out as the black over the grey, darker than either alone.
TEST_F(RenderTest, ALabelsUnderColourIsDrawnBeneathIt) {
  Text* label = nullptr;
  Build(
      [&](World& w) {
        auto& canvas = Canvas(w);
        label = &Box(w, canvas, {0, 0}, {1400, 400}).Add<Text>();
        label->text = "<b>Mis</b>";
        label->size = 300;
        label->color = Color{0, 0, 0, 0.3f};
      },
      240, 400);
  renderer->clearColor = kWhite;
  auto darkest = [&] {
    int least = 255;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 240; ++x) least = std::min(least, At(x, y).g);
    return least;
  };
  Draw();
  EXPECT_NEAR(darkest(), 255 * 0.7, 3) << "black at 30 % on white";
  label->under = Color{0.6f, 0.6f, 0.6f, 1};
  Draw();
  EXPECT_NEAR(darkest(), 255 * 0.6 * 0.7, 3) << "the black over the grey";
}

TEST_F(RenderTest, WorldTextIsDrawnAtItsObjectsPosition) {
  Build([&](World& w) {
    auto& o = w.Create("Points");
    o.localPosition = {-1.5f, 2, 0};  // pixel (30, 60) from the top left
    auto& t = o.Add<Text>();
    t.text = "+10";
    t.size = 1;  // one world unit high: 20 pixels
    t.color = kWhite;
  });
  Draw();
  int near = Ink(10, 48, 50, 72);
  EXPECT_GT(near, 20);
  EXPECT_EQ(Ink(0, 0, 120, 200), near);
}

// A name wider than its column is cut at a whole character and ends in "…", on one line,
// within the column; one that fits is left alone.
TEST(TextLayout, EllipsisKeepsALongTextOnOneLineWithinItsWidth) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
  {
    psdl::TextPainter painter(sdl);
    const int skip = painter.LineSkip(20);
    const std::string dots = "\u2026";
    const char* names[] = {"Maximiliano_Ruiz", "\u0412\u043b\u0430\u0434\u0438\u043c\u0438\u0440_\u041f\u0435\u0442\u0440\u043e\u0432",
                           "Jean-Baptiste_Lo", "WWWWWWWWWWWWWWWW", "dos palabras largas aqui"};
    for (const char* name : names) {
      for (int width : {60, 120}) {
        const std::string cut = painter.Ellipsized(name, false, 20, width);
        ASSERT_GT(cut.size(), dots.size()) << name;
        EXPECT_EQ(cut.substr(cut.size() - dots.size()), dots) << name << " at " << width;
        const std::string kept = cut.substr(0, cut.size() - dots.size());
        EXPECT_EQ(std::string(name).rfind(kept, 0), 0u) << "a prefix of " << name;
        EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << "cut inside a character of " << name;
        SDL_Surface* s = painter.Render(name, false, 20, width, TextAlign::Left, true);
        ASSERT_TRUE(s) << name;
        EXPECT_LE(s->w, width) << name;
        EXPECT_EQ(s->h, skip) << name << " took more than one line";
        SDL_FreeSurface(s);
      }
      EXPECT_EQ(painter.Ellipsized(name, false, 20, 2000), name) << "it fits";
    }
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(target);
}

TEST(TextLayout, FontsCoverSpanishAndLinesWrapAtWordsAndBreaks) {
  psdl::FontFiles fonts = psdl::FindFonts();
  ASSERT_FALSE(fonts.regular.empty());
  ASSERT_FALSE(fonts.bold.empty());
  ASSERT_EQ(TTF_Init(), 0);
  for (const std::string& file : {fonts.regular, fonts.bold}) {
    TTF_Font* f = TTF_OpenFont(file.c_str(), 20);
    ASSERT_TRUE(f) << file;
    for (Uint32 ch : {0xBFu, 0xA1u, 0xF3u, 0xE9u, 0xF1u, 0xC1u}) EXPECT_TRUE(TTF_GlyphIsProvided32(f, ch)) << file << " " << ch;
    TTF_CloseFont(f);
  }
  TTF_Quit();

  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
  {
    psdl::TextPainter painter(sdl);
    int skip = painter.LineSkip(20);
    struct Case {
      std::string text;
      int wrap;
      int lines;
    };
    const Case cases[] = {{"uno dos tres", 0, 1}, {"uno dos tres", 1, 3},      {"a\nb", 0, 2},
                          {"a\n\nb", 0, 3},        {"<b>uno</b> dos", 1, 2},     {"<b>uno</b>dos", 1, 1},
                          {"¿Qué tal?", 0, 1}};
    for (const Case& c : cases) {
      SDL_Surface* s = painter.Render(c.text, false, 20, c.wrap, TextAlign::Center);
      ASSERT_TRUE(s) << c.text;
      EXPECT_EQ(s->h, c.lines * skip) << c.text << " wrapped at " << c.wrap;
      SDL_FreeSurface(s);
    }
    EXPECT_EQ(painter.Render("   ", false, 20, 0, TextAlign::Center), nullptr);
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(target);
}

// Names in scripts the family lacks are drawn with the fallback face, on the same line:
// without it two different ideographs come out as the same missing-glyph box.
TEST(TextLayout, CharactersTheFamilyLacksComeFromTheFallbackFace) {
  const psdl::FontFiles fonts = psdl::FindFonts();
  ASSERT_FALSE(fonts.fallback.empty()) << "no CJK face (scripts/setup.sh installs one)";
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
  auto alpha = [](SDL_Surface* s) {
    std::vector<Uint8> a;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x)
        a.push_back(static_cast<Uint8>(reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] >> 24));
    SDL_FreeSurface(s);
    return a;
  };
  {
    psdl::TextPainter painter(sdl);
    for (const char* pair : {"名前", "하나", "かな"}) {
      const std::string text(pair);
      const size_t half = text.size() / 2;
      EXPECT_NE(alpha(painter.Render(text.substr(0, half), false, 24, 0, TextAlign::Center)),
                alpha(painter.Render(text.substr(half), false, 24, 0, TextAlign::Center)))
          << pair;
    }
    // Mixed with the family's letters it stays one line of the family's height.
    SDL_Surface* mixed = painter.Render("Zoë 名前-7", true, 24, 0, TextAlign::Left);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->h, painter.LineSkip(24));
    SDL_FreeSurface(mixed);

    psdl::FontFiles without = fonts;
    without.fallback.clear();
    painter.SetFonts(without);
    EXPECT_EQ(alpha(painter.Render("名", false, 24, 0, TextAlign::Center)),
              alpha(painter.Render("前", false, 24, 0, TextAlign::Center)))
        << "the family alone draws both as its missing-glyph box";
    // What no face has is a box per letter; a vowel sign or mark on a letter adds none.
    const auto boxes = alpha(painter.Render("\u25A1\u25A1\u25A1", false, 24, 0, TextAlign::Center));
    for (const char* name : {"अमर", "कमिल", "名前名"})
      EXPECT_EQ(alpha(painter.Render(name, false, 24, 0, TextAlign::Center)), boxes) << name;
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(target);
}

TEST(TextLayout, BoldTagsSplitTheTextIntoRuns) {
  using psdl::TextRun;
  struct Case {
    std::string text;
    bool bold;
    std::vector<std::pair<std::string, bool>> runs;
  };
  const Case cases[] = {
      {"a<b>b</b>c", false, {{"a", false}, {"b", true}, {"c", false}}},
      {"x<b>y</b>", true, {{"x", true}, {"y", true}}},
      {"<b>a<b>b</b>c</b>d", false, {{"a", true}, {"b", true}, {"c", true}, {"d", false}}},
      {"a</b>b<i>", false, {{"a", false}, {"b<i>", false}}},
      {"¡Sí!", false, {{"¡Sí!", false}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, bool>> got;
    for (const TextRun& r : psdl::ParseBoldTags(c.text, c.bold)) got.push_back({r.text, r.bold});
    EXPECT_EQ(got, c.runs) << c.text;
  }
}

TEST_F(RenderTest, PicturesAndLabelsAreMadeOncePerSizeNotPerFrame) {
  int calls = 0;
  GameObject* sphere = nullptr;
  Text* label = nullptr;
  Build([&](World& w) {
    sphere = &Put(w, Solid(&calls), kWhite, {0, 0, 0});
    auto& canvas = Canvas(w);
    label = &Box(w, canvas, {0, 0}, {1000, 300}).Add<Text>();
    label->text = "12";
  });
  for (int i = 0; i < 3; ++i) Draw();
  EXPECT_EQ(calls, 1);
  long labels = renderer->stats().labelsRendered;
  EXPECT_EQ(labels, 1);

  sphere->localPosition = {1, 1, 0};
  sphere->localScale = {1.02f, 1.02f, 1};  // 20.4 pixels: still the 20 pixel picture
  label->color = kBlue;
  Draw();
  EXPECT_EQ(calls, 1) << "moving, a small breath and a new colour reuse the picture";
  EXPECT_EQ(renderer->stats().labelsRendered, labels);

  sphere->localScale = {2, 2, 1};
  label->text = "13";
  Draw();
  sphere->localScale = {1, 1, 1};
  Draw();
  EXPECT_EQ(calls, 2) << "a new size makes one more picture, the old one is still there";
  EXPECT_EQ(renderer->stats().labelsRendered, labels + 1);

  // A colour that changes every frame is a tinted copy; one that holds is made into a
  // picture of its own once.
  for (int i = 0; i < 10; ++i) {
    sphere->Get<SpriteRenderer>()->color = Color{1, 0, 0, 1 - i * 0.05f};
    Draw();
  }
  EXPECT_EQ(calls, 2) << "a fade makes no pictures";
  for (int i = 0; i < 5; ++i) Draw();
  EXPECT_EQ(calls, 3) << "the colour it rests at, once";
}

// A one-colour picture is filled in its tinted colour, a soft one blended over it, and a
// frame drawn exactly like the last one is left on the target as it is.
TEST_F(RenderTest, SolidPicturesAreFilledAndAnUnchangedFrameIsNotDrawnAgain) {
  GameObject* disc = nullptr;
  Build([&](World& w) {
    Put(w, Solid(), Color{0.5f, 1, 1, 1}, {0, 0, 1}).localScale = {10, 10, 1};  // the whole screen
    disc = &Put(w, Painted([](float u, float v) {
                  float d = std::hypot(u - 0.5f, v - 0.5f);
                  return Color{1, 1, 1, d < 0.4f ? 1.0f : 0.0f};
                }),
                kRed, {0, 0, 0});
  });
  ASSERT_TRUE(renderer->Draw(world()));
  EXPECT_EQ(At(2, 2).r, 128);  // white tinted by 0.5, as a copy would give
  EXPECT_EQ(At(2, 2).g, 255);
  Rgb centre = At(60, 100);
  EXPECT_EQ(centre.r, 255);
  EXPECT_EQ(centre.g, 0);

  renderer->Draw(world());  // the steady colours are made into their pictures
  EXPECT_FALSE(renderer->Draw(world()));
  EXPECT_EQ(renderer->stats().framesSkipped, 1);
  EXPECT_EQ(At(60, 100).r, 255);
  EXPECT_EQ(At(2, 2).r, 128);

  disc->localPosition = {2, 0, 0};
  ASSERT_TRUE(renderer->Draw(world()));
  EXPECT_EQ(At(60, 100).r, 128);  // the field shows where the disc was
  renderer->Invalidate();
  EXPECT_TRUE(renderer->Draw(world()));
}

// A label is placed at fractions of a pixel: steps under a quarter of a pixel leave the
// frame on the target as it is until, added up, they are more than that.
TEST_F(RenderTest, SmallStepsAreDrawnOnceTheyAddUpToAQuarterPixel) {
  GameObject* label = nullptr;
  Build([&](World& w) {
    label = &w.Create("Points");
    auto& t = label->Add<Text>();
    t.text = "+10";
    t.size = 1;
    t.color = kWhite;
  });
  ASSERT_TRUE(renderer->Draw(world()));
  const float step = 0.1f / 20;  // a tenth of a pixel, at 20 pixels per unit
  struct Case {
    float dx;
    bool drawn;
  } cases[] = {{step, false}, {step, false}, {step, true}, {step, false}, {-step, false}, {-3 * step, true}};
  int i = 0;
  for (const Case& c : cases) {
    label->localPosition.x += c.dx;
    EXPECT_EQ(renderer->Draw(world()), c.drawn) << "step " << i++;
  }
  label->Get<Text>()->color = kRed;
  EXPECT_TRUE(renderer->Draw(world())) << "a new colour is drawn at once";
}

// A frame that differs from the last in a few places is drawn again only there, with all
// that overlaps them; it must come out as the same frame drawn whole.
TEST_F(RenderTest, AFrameDrawnInPartEqualsTheFrameDrawnWhole) {
  GameObject *mover = nullptr, *turner = nullptr, *label = nullptr;
  auto disc = Painted([](float u, float v) {
    float d = std::hypot(u - 0.5f, v - 0.5f);
    return Color{1, 1, 1, std::clamp((0.45f - d) * 20, 0.0f, 1.0f)};
  });
  Build([&](World& w) {
    Put(w, Solid(), Color{0.2f, 0.3f, 0.4f, 1}, {0, 0, 2}).localScale = {3, 3, 1};  // a field under all
    Put(w, disc, kBlue, {0.5f, 0.5f, 1}).localScale = {2, 2, 1};                   // stays where it is
    mover = &Put(w, disc, Color{1, 0.5f, 0, 0.8f}, {-2, 2, 0});
    turner = &Put(w, Solid(), kRed, {2, -3, 0});
    turner->localScale = {1.5f, 0.5f, 1};
    label = &w.Create("Points");
    label->localPosition = {0, -1, -1};
    auto& t = label->Add<Text>();
    t.text = "+10";
    t.size = 1;
    t.color = kWhite;
  });
  ASSERT_TRUE(renderer->Draw(world()));
  renderer->Draw(world());
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"moved onto the still disc", [&] { mover->localPosition = {0, 0.8f, 0}; }},
      {"moved on a little", [&] { mover->localPosition.x += 0.37f; }},
      {"tinted anew", [&] { mover->Get<SpriteRenderer>()->color = kWhite; }},
      {"turned", [&] { turner->localRotation = 30; }},
      {"turned further", [&] { turner->localRotation = 75; }},
      {"a label's new text", [&] { label->Get<Text>()->text = "+250"; }},
      {"two apart at once", [&] {
         mover->localPosition = {-1.5f, 3, 0};
         label->localPosition.y -= 0.6f;
       }},
  };
  const double screen = 120.0 * 200;
  for (const Case& c : cases) {
    c.change();
    ASSERT_TRUE(renderer->Draw(world())) << c.what;
    EXPECT_GT(renderer->stats().pixelsRedrawn, 0) << c.what;
    EXPECT_LT(renderer->stats().pixelsRedrawn, screen / 2) << c.what << ": drawn whole";
    // Once more, for a new colour to be made into its picture, as a second whole frame has.
    renderer->Draw(world());
    auto whole = Renderer::Offscreen(120, 200);
    whole->clearColor = kBlack;
    whole->Draw(world());
    whole->Invalidate();
    whole->Draw(world());
    SDL_Surface* a = renderer->surface();
    SDL_Surface* b = whole->surface();
    int differ = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 120; ++x)
        differ += static_cast<Uint32*>(a->pixels)[y * (a->pitch / 4) + x] !=
                  static_cast<Uint32*>(b->pixels)[y * (b->pitch / 4) + x];
    EXPECT_EQ(differ, 0) << c.what;
  }
}

TEST_F(RenderTest, CaptureSavesThePresentWorldAsAPngOfTheScreensSize) {
  Build([&](World& w) { Put(w, Solid(), kRed, {0, 0, 0}); });
  testsupport::TempDir dir;
  std::string path = (dir.path() / "screenshots" / "shot.png").string();
  world().captureScreen = psdl::MakeCapture(world());
  std::string err;
  ASSERT_TRUE(world().captureScreen(path, &err)) << err;
  SDL_Surface* img = IMG_Load(path.c_str());
  ASSERT_TRUE(img) << IMG_GetError();
  EXPECT_EQ(img->w, 120);
  EXPECT_EQ(img->h, 200);
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
  Uint32 centre = static_cast<Uint32*>(rgb->pixels)[100 * (rgb->pitch / 4) + 60];
  Uint32 corner = static_cast<Uint32*>(rgb->pixels)[0];
  EXPECT_EQ(centre, 0xFFFF0000u);
  EXPECT_NE(corner, 0xFFFF0000u);
  SDL_FreeSurface(rgb);
  SDL_FreeSurface(img);

  std::string blocked = (dir.path() / "file").string();
  FILE* f = std::fopen(blocked.c_str(), "w");
  std::fclose(f);
  EXPECT_FALSE(world().captureScreen(blocked + "/below.png", &err)) << "a file stands where the folder would be";
  EXPECT_FALSE(err.empty());
}

}  // namespace

namespace batching {

// The same frame drawn with one copy per draw and drawn batched from the atlas.
TEST_F(RenderTest, BatchedFromTheAtlasTheFrameLooksTheSameInOneDraw) {
  auto topBottom = Painted([](float, float v) { return v < 0.5f ? kRed : kBlue; });
  auto disc = Painted([](float u, float v) {
    float d = std::hypot(u - 0.5f, v - 0.5f);
    return Color{1, 1, 1, std::clamp((0.45f - d) * 20, 0.0f, 1.0f)};
  });
  Build([&](World& w) {
    Put(w, Solid(), Color{0.2f, 0.3f, 0.4f, 1}, {0, 0, 3}).localScale = {7, 11, 1};  // the whole screen
    // Pictures taking turns, so that copies one by one change texture at every draw.
    for (int i = 0; i < 6; ++i) {
      Put(w, disc, Color{1, 0.5f, 0, 0.8f}, {-2.0f + 0.8f * i, 2, 1}).localScale = {1.2f, 1.2f, 1};
      Put(w, topBottom, kWhite, {-2.0f + 0.8f * i, 2.2f, 0.5f}).localScale = {0.5f, 0.5f, 1};
    }
    auto& turned = Put(w, topBottom, kWhite, {1, -2, 0});
    turned.localScale = {2, 1.5f, 1};
    turned.localRotation = 30;
    Put(w, topBottom, kWhite, {-1.5f, -2, 0}).localScale = {1.5f, -1.5f, 1};  // upside down
    Put(w, topBottom, kWhite, {-1.5f, -4, 0}).Get<SpriteRenderer>()->flipX = true;
    auto& label = w.Create("Points");
    label.localPosition = {0, 0, -1};
    auto& t = label.Add<Text>();
    t.text = "+10";
    t.size = 1;
    t.color = kWhite;
  });
  renderer->SetBatching(false);
  renderer->Draw(world());
  const auto& one = renderer->stats();
  EXPECT_EQ(one.batches, one.drawCalls);
  EXPECT_GT(one.batches, 15);

  auto batched = Renderer::Offscreen(120, 200);
  batched->clearColor = kBlack;
  batched->SetBatching(true);
  batched->Draw(world());
  EXPECT_EQ(batched->stats().drawCalls, one.drawCalls);
  // One batch per run of blended or opaque copies: the field, the discs, the opaque
  // pictures, the label.
  EXPECT_EQ(batched->stats().batches, 4);

  // Triangles and blits round edges a little differently; inside, the pixels agree.
  SDL_Surface* a = renderer->surface();
  SDL_Surface* b = batched->surface();
  int differ = 0;
  double total = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 120; ++x) {
      Uint32 p = static_cast<Uint32*>(a->pixels)[y * (a->pitch / 4) + x];
      Uint32 q = static_cast<Uint32*>(b->pixels)[y * (b->pitch / 4) + x];
      int d = 0;
      for (int s = 0; s < 24; s += 8) d += std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((q >> s) & 255));
      total += d;
      differ += d > 60;
    }
  EXPECT_LT(differ, 120 * 200 / 50) << "pixels that differ plainly";
  EXPECT_LT(total / (120 * 200), 4.0) << "mean difference";
}

TEST(Atlas, RoomGivenBackIsUsedAgainAndLargePicturesStayOut) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  ASSERT_TRUE(r);
  {
    psdl::Atlas atlas(r, 1024);
    std::vector<std::uint32_t> px(static_cast<size_t>(psdl::Atlas::kMaxSide + 1) * (psdl::Atlas::kMaxSide + 1), 0xff00ff00u);
    psdl::Atlas::Slot slot;
    EXPECT_FALSE(atlas.Place(px.data(), psdl::Atlas::kMaxSide + 1, 8, psdl::Atlas::kMaxSide + 1, &slot));
    // Labels and pictures coming and going at changing sizes, a few dozen alive at once.
    std::vector<psdl::Atlas::Slot> alive;
    for (int i = 0; i < 3000; ++i) {
      const int w = 16 + (i * 37) % 120, h = 16 + (i * 53) % 100;
      ASSERT_TRUE(atlas.Place(px.data(), w, h, w, &slot)) << "picture " << i;
      EXPECT_EQ(slot.rect.w, w);
      EXPECT_EQ(slot.rect.h, h);
      for (const auto& other : alive) {
        const bool apart = slot.cell.x >= other.cell.x + other.cell.w || other.cell.x >= slot.cell.x + slot.cell.w ||
                           slot.cell.y >= other.cell.y + other.cell.h || other.cell.y >= slot.cell.y + slot.cell.h;
        ASSERT_TRUE(apart || slot.texture != other.texture) << "picture " << i << " overlaps one alive";
      }
      alive.push_back(slot);
      if (alive.size() > 40) {
        atlas.Release(alive[(i * 7) % alive.size()]);
        alive.erase(alive.begin() + (i * 7) % alive.size());
      }
    }
    EXPECT_LE(atlas.pages(), 2);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
}

}  // namespace batching
