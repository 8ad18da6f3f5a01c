// Menu pictograms and the colour-vision glyphs declared in Sprites.h.
#include <array>

#include "manager/ColourTable.h"
#include "scenes/content/Raster.h"
#include "scenes/content/Sprites.h"

namespace content {

using namespace raster;

namespace {

// Stroke half width shared by the pictograms, so they read as one family.
constexpr float kW = 0.12f;

float Play(V2 p) { return SdPolygon(p, {{-0.36f, -0.58f}, {0.62f, 0.f}, {-0.36f, 0.58f}}) - 0.08f; }

float Pause(V2 p) {
  return Union(SdBox(p, {-0.3f, 0.f}, {0.15f, 0.62f}, 0.08f), SdBox(p, {0.3f, 0.f}, {0.15f, 0.62f}, 0.08f));
}

float Retry(V2 p) {
  const float arc = SdArc(p, {0.f, 0.06f}, 0.56f, kW, 0.75f * kPi, 2.45f);
  const float head = SdPolygon(p, {{0.02f, -0.8f}, {0.36f, -0.5f}, {0.02f, -0.2f}}) - 0.03f;
  return Union(arc, head);
}

float Home(V2 p) {
  float d = SdPolygon(p, {{-0.84f, -0.02f}, {0.f, -0.8f}, {0.84f, -0.02f}}) - 0.04f;
  d = Union(d, SdBox(p, {0.f, 0.32f}, {0.56f, 0.42f}, 0.06f));
  d = Union(d, SdBox(p, {0.45f, -0.5f}, {0.09f, 0.2f}, 0.03f));
  return Cut(d, SdBox(p, {0.f, 0.54f}, {0.16f, 0.24f}, 0.06f));
}

float Shop(V2 p) {
  const float body = SdBox(p, {0.f, 0.24f}, {0.64f, 0.5f}, 0.12f);
  const float handle = SdArc(p, {0.f, -0.26f}, 0.3f, 0.085f, -kPi / 2.f, kPi / 2.f);
  return Cut(Union(body, handle), SdBox(p, {0.f, 0.08f}, {0.36f, 0.05f}, 0.05f));
}

float Skins(V2 p) {
  const V2 c{-0.12f, 0.12f};
  float d = SdCircle(p, c, 0.62f);
  d = Cut(d, SdArc(p, c, 0.4f, 0.075f, -0.75f * kPi, 0.5f));
  return Union(d, SdSparkle(p, {0.56f, -0.56f}, 0.36f));
}

// Three spheres in a heap, each with a small shine: the skins of the spheres.
float Spheres(V2 p) {
  const V2 centros[3] = {{-0.4f, 0.3f}, {0.4f, 0.3f}, {0.f, -0.38f}};
  float d = 1e9f;
  for (V2 c : centros) d = Union(d, SdCircle(p, c, 0.36f));
  for (V2 c : centros) d = Cut(d, SdArc(p, c, 0.22f, 0.055f, -0.75f * kPi, 0.4f));
  return d;
}

float Sounds(V2 p) {
  float d = SdEllipse(Rot(p - V2{-0.4f, 0.5f}, 0.4f), {}, 0.22f, 0.15f);
  d = Union(d, SdEllipse(Rot(p - V2{0.42f, 0.34f}, 0.4f), {}, 0.22f, 0.15f));
  d = Union(d, SdSegment(p, {-0.22f, 0.46f}, {-0.22f, -0.5f}, 0.065f));
  d = Union(d, SdSegment(p, {0.6f, 0.3f}, {0.6f, -0.66f}, 0.065f));
  return Union(d, SdPolygon(p, {{-0.285f, -0.66f}, {0.665f, -0.82f}, {0.665f, -0.56f}, {-0.285f, -0.4f}}));
}

float Records(V2 p) {
  float d = std::max(SdCircle(p, {0.f, -0.4f}, 0.5f), -(p.y + 0.72f));
  d = Union(d, SdRing(p, {-0.48f, -0.44f}, 0.2f, 0.07f));
  d = Union(d, SdRing(p, {0.48f, -0.44f}, 0.2f, 0.07f));
  d = Union(d, SdBox(p, {0.f, 0.26f}, {0.09f, 0.22f}, 0.f));
  return Union(d, SdBox(p, {0.f, 0.62f}, {0.42f, 0.12f}, 0.05f));
}

float Rankings(V2 p) {
  float d = SdBox(p, {-0.53f, 0.42f}, {0.24f, 0.3f}, 0.05f);
  d = Union(d, SdBox(p, {0.f, 0.24f}, {0.24f, 0.48f}, 0.05f));
  d = Union(d, SdBox(p, {0.53f, 0.52f}, {0.24f, 0.2f}, 0.05f));
  return Union(d, SdStar5(p, {0.f, -0.56f}, 0.28f, 0.45f) - 0.02f);
}

float Tutorial(V2 p) {
  const V2 c{0.f, -0.34f};
  float d = SdArc(p, c, 0.34f, kW, -0.375f * kPi, 0.625f * kPi);
  const V2 end = c + V2{0.7071f * 0.34f, 0.7071f * 0.34f};
  d = Union(d, SdSegment(p, end, {0.f, 0.12f}, kW));
  d = Union(d, SdSegment(p, {0.f, 0.12f}, {0.f, 0.24f}, kW));
  return Union(d, SdCircle(p, {0.f, 0.6f}, 0.13f));
}

float Back(V2 p) {
  float d = SdSegment(p, {-0.6f, 0.f}, {0.64f, 0.f}, kW);
  d = Union(d, SdSegment(p, {-0.6f, 0.f}, {-0.14f, -0.46f}, kW));
  return Union(d, SdSegment(p, {-0.6f, 0.f}, {-0.14f, 0.46f}, kW));
}

float Mic(V2 p) {
  float d = SdSegment(p, {0.f, -0.5f}, {0.f, -0.08f}, 0.26f);
  d = Union(d, SdArc(p, {0.f, -0.18f}, 0.44f, 0.08f, kPi / 2.f, kPi / 2.f));
  d = Union(d, SdSegment(p, {0.f, 0.26f}, {0.f, 0.6f}, 0.08f));
  return Union(d, SdSegment(p, {-0.3f, 0.64f}, {0.3f, 0.64f}, 0.08f));
}

float Speaker(V2 p) {
  float d = SdBox(p, {-0.56f, 0.f}, {0.16f, 0.22f}, 0.05f);
  d = Union(d, SdPolygon(p, {{-0.46f, -0.22f}, {-0.06f, -0.58f}, {-0.06f, 0.58f}, {-0.46f, 0.22f}}) - 0.03f);
  d = Union(d, SdArc(p, {-0.06f, 0.f}, 0.36f, 0.075f, 0.f, 0.75f));
  return Union(d, SdArc(p, {-0.06f, 0.f}, 0.64f, 0.075f, 0.f, 0.8f));
}

float Settings(V2 p) {
  float d = SdCircle(p, {}, 0.56f);
  for (int i = 0; i < 8; ++i) d = Union(d, SdBox(Rot(p, -i * kPi / 4.f), {0.66f, 0.f}, {0.17f, 0.13f}, 0.04f));
  return Cut(d, SdCircle(p, {}, 0.22f));
}

float Lock(V2 p) {
  float d = SdArc(p, {0.f, -0.3f}, 0.32f, 0.1f, -kPi / 2.f, kPi / 2.f);
  d = Union(d, SdSegment(p, {-0.32f, -0.3f}, {-0.32f, 0.f}, 0.1f));
  d = Union(d, SdSegment(p, {0.32f, -0.3f}, {0.32f, 0.f}, 0.1f));
  d = Union(d, SdBox(p, {0.f, 0.32f}, {0.58f, 0.42f}, 0.1f));
  const float hole = Union(SdCircle(p, {0.f, 0.24f}, 0.12f), SdBox(p, {0.f, 0.42f}, {0.05f, 0.16f}, 0.03f));
  return Cut(d, hole);
}

float Check(V2 p) {
  return Union(SdSegment(p, {-0.6f, 0.04f}, {-0.18f, 0.46f}, 0.13f),
               SdSegment(p, {-0.18f, 0.46f}, {0.64f, -0.44f}, 0.13f));
}

float Close(V2 p) {
  return Union(SdSegment(p, {-0.52f, -0.52f}, {0.52f, 0.52f}, 0.13f),
               SdSegment(p, {-0.52f, 0.52f}, {0.52f, -0.52f}, 0.13f));
}

float Ad(V2 p) {
  const float screen = SdBox(p, {}, {0.8f, 0.58f}, 0.16f);
  return Cut(screen, SdPolygon(p, {{-0.16f, -0.28f}, {0.32f, 0.f}, {-0.16f, 0.28f}}) - 0.03f);
}

// A calendar page: binding rings over a solid header, and one day marked.
float Daily(V2 p) {
  float d = Cut(SdBox(p, {0.f, 0.08f}, {0.66f, 0.6f}, 0.12f), SdBox(p, {0.f, 0.22f}, {0.52f, 0.32f}, 0.04f));
  d = Union(d, SdBox(p, {0.2f, 0.3f}, {0.16f, 0.13f}, 0.04f));
  d = Cut(d, SdBox(p, {-0.32f, -0.52f}, {0.14f, 0.14f}, 0.f));
  d = Cut(d, SdBox(p, {0.32f, -0.52f}, {0.14f, 0.14f}, 0.f));
  d = Union(d, SdSegment(p, {-0.32f, -0.74f}, {-0.32f, -0.38f}, 0.07f));
  return Union(d, SdSegment(p, {0.32f, -0.74f}, {0.32f, -0.38f}, 0.07f));
}

// Three dots joined from the left one to the two at the right: handing something on.
float Share(V2 p) {
  const V2 from{-0.44f, 0.f}, up{0.44f, -0.5f}, down{0.44f, 0.5f};
  float d = Union(SdSegment(p, from, up, 0.07f), SdSegment(p, from, down, 0.07f));
  for (V2 c : {from, up, down}) d = Union(d, SdCircle(p, c, 0.22f));
  return d;
}

struct Pictogram {
  std::string_view name;
  float (*sd)(V2);
};
constexpr std::array<Pictogram, 21> kIcons{{
    {"play", Play},         {"pause", Pause},     {"retry", Retry},     {"home", Home},
    {"shop", Shop},         {"skins", Skins},     {"sounds", Sounds},   {"records", Records},
    {"rankings", Rankings}, {"tutorial", Tutorial}, {"back", Back},     {"mic", Mic},
    {"speaker", Speaker},   {"settings", Settings}, {"lock", Lock},     {"check", Check},
    {"close", Close},       {"ad", Ad},           {"spheres", Spheres}, {"daily", Daily},
    {"share", Share},
}};
constexpr std::array<std::string_view, kIcons.size()> kIconNames = [] {
  std::array<std::string_view, kIcons.size()> n{};
  for (size_t i = 0; i < kIcons.size(); ++i) n[i] = kIcons[i].name;
  return n;
}();

// ---- glyph marks: s scales a mark from its full single size ----

float Dot(V2 p, V2 c, float s) { return SdCircle(p, c, 0.55f * s); }
float Triangle(V2 p, V2 c, float s) {
  const float r = 0.66f * s;
  return SdPolygon(p, {{c.x, c.y - r}, {c.x + 0.866f * r, c.y + 0.5f * r}, {c.x - 0.866f * r, c.y + 0.5f * r}}) - 0.06f * s;
}
float Square(V2 p, V2 c, float s) { return SdBox(p, c, {0.5f * s, 0.5f * s}, 0.1f * s); }

// The marks of colour `colour`; index 0 stands for all three primaries only in expert.
float GlyphShape(V2 p, int colour, bool expert) {
  const int bits = colour == 0 && !expert ? 0 : colours::PrimaryBits(colour);
  const bool y = bits & colours::kYellowBit, r = bits & colours::kRedBit, b = bits & colours::kBlueBit;
  const int n = y + r + b;
  if (n == 0) return SdRing(p, {}, 0.5f, 0.15f);  // classic beige
  if (n == 1) {
    if (y) return Dot(p, {}, 1.f);
    if (r) return Triangle(p, {0.f, 0.1f}, 1.f);
    return Square(p, {}, 1.f);
  }
  if (n == 2) {
    // left to right in the primaries' order: yellow, red, blue
    const V2 left{-0.44f, 0.f}, right{0.44f, 0.f};
    const float s = 0.6f;
    if (!b) return Union(Dot(p, left, s), Triangle(p, right + V2{0.f, 0.06f}, s));
    if (!y) return Union(Triangle(p, left + V2{0.f, 0.06f}, s), Square(p, right, s));
    return Union(Dot(p, left, s), Square(p, right, s));
  }
  const float s = 0.52f;
  return Union(Union(Dot(p, {-0.46f, 0.32f}, s), Triangle(p, {0.f, -0.34f}, s)), Square(p, {0.46f, 0.32f}, s));
}

}  // namespace

std::span<const std::string_view> IconNames() { return kIconNames; }

pe::Image Icon(std::string_view name, int size) {
  for (const Pictogram& icon : kIcons)
    if (icon.name == name)
      return RenderSquare(size, [&](V2 p, float aa) { return Grey(1.f, Cover(icon.sd(p), aa)); });
  return RenderSquare(size, [](V2, float) { return Rgba{}; });
}

pe::Image ColourGlyph(int colour, bool expert, int size) {
  if (colour < 0 || colour > 6) return RenderSquare(size, [](V2, float) { return Rgba{}; });
  return RenderSquare(size, [&](V2 p, float aa) {
    const float d = GlyphShape(p, colour, expert);
    // a dark outline about a pixel wide keeps white marks readable on light colours
    const float outline = std::max(aa, 0.07f);
    Rgba c = Paint({}, {0.13f, 0.12f, 0.14f, 0.85f}, Cover(d - outline, aa));
    return Paint(c, {1.f, 1.f, 1.f, 1.f}, Cover(d, aa));
  });
}

}  // namespace content
