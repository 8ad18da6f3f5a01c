// Panels, world shapes, booster badges and the full-field effects declared in Sprites.h.
#include <cstdint>

#include "manager/ColourTable.h"
#include "scenes/content/Raster.h"
#include "scenes/content/Sprites.h"

namespace content {

using namespace raster;

namespace {

// The colour table's hues, used where a picture carries its own colours, so the screen
// keeps to the game's seven strong colours.
Rgba Hue(int c) {
  const pe::Color& k = colours::kTable[static_cast<size_t>(c)];
  return {k.r, k.g, k.b, k.a};
}
const Rgba kYellow = Hue(1), kOrange = Hue(2), kRed = Hue(3), kPurple = Hue(4), kBlue = Hue(5), kGreen = Hue(6);
constexpr Rgba kWhite{1.f, 1.f, 1.f, 1.f};
constexpr Rgba kInk{0.2f, 0.19f, 0.22f, 1.f};

Rgba Darker(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Rgba Blend(Rgba a, Rgba b, float t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

// Distance inwards from the edges of a w x h picture, with rounded corners of radius r so
// that edge effects sweep smoothly round the corners instead of meeting in a diagonal seam.
float InsideEdge(float x, float y, int w, int h, float r) {
  const V2 half{w * 0.5f, h * 0.5f};
  return -SdBox({x, y}, half, half, std::min(r, std::min(half.x, half.y)));
}

// Badge shared by the booster icons: a disc of the booster's colour on a darker lip.
Rgba Badge(V2 p, float aa, Rgba colour) {
  Rgba c = Paint({}, Darker(colour, 0.78f), Cover(SdCircle(p, {0.f, 0.05f}, 0.93f), aa));
  const Rgba face = Blend(colour, Darker(colour, 0.93f), Smooth(-0.9f, 0.9f, p.y));
  return Paint(c, face, Cover(SdCircle(p, {0.f, -0.02f}, 0.93f), aa));
}

Rgba Multiplier(V2 p, float aa) {
  Rgba c = Badge(p, aa, kOrange);
  const V2 q = p - V2{-0.06f, 0.f};
  const float w = 0.075f;
  float d = SdSegment(q, {-0.58f, -0.1f}, {-0.34f, 0.22f}, w * 0.85f);
  d = Union(d, SdSegment(q, {-0.58f, 0.22f}, {-0.34f, -0.1f}, w * 0.85f));
  d = Union(d, SdSegment(q, {-0.08f, -0.3f}, {-0.08f, 0.3f}, w));
  d = Union(d, SdSegment(q, {-0.08f, -0.3f}, {-0.2f, -0.2f}, w));
  d = Union(d, std::fabs(SdEllipse(q, {0.32f, 0.f}, 0.17f, 0.27f)) - w);
  return Paint(c, kWhite, Cover(d, aa));
}

Rgba Hourglass(V2 p, float aa) {
  Rgba c = Badge(p, aa, kBlue);
  const float glass = std::fabs(SdPolygon(p, {{-0.27f, -0.42f}, {0.27f, -0.42f}, {0.05f, 0.f},
                                              {0.27f, 0.42f}, {-0.27f, 0.42f}, {-0.05f, 0.f}})) - 0.04f;
  const float sand = Union(SdPolygon(p, {{-0.21f, 0.4f}, {0.21f, 0.4f}, {0.f, 0.18f}}),
                           SdPolygon(p, {{-0.12f, -0.2f}, {0.12f, -0.2f}, {0.f, -0.06f}}));
  const float stream = SdSegment(p, {0.f, -0.06f}, {0.f, 0.3f}, 0.014f);
  c = Paint(c, kYellow, Cover(Union(sand, stream), aa));
  c = Paint(c, kWhite, Cover(glass, aa));
  const float frame = Union(SdBox(p, {0.f, -0.48f}, {0.37f, 0.065f}, 0.05f),
                            SdBox(p, {0.f, 0.48f}, {0.37f, 0.065f}, 0.05f));
  return Paint(c, kWhite, Cover(frame, aa));
}

Rgba Rainbow(V2 p, float aa) {
  Rgba c = Badge(p, aa, kPurple);
  const V2 o{0.f, 0.2f};
  const Rgba bands[] = {kRed, kOrange, kYellow, kGreen, kBlue};
  const float outer = 0.64f, step = 0.085f;
  const float top = Cover(p.y - o.y, aa);  // upper half only
  for (int i = 0; i < 5; ++i) {
    const float r = outer - step * (i + 0.5f);
    c = Paint(c, bands[i], Cover(SdRing(p, o, r, step * 0.5f + 0.004f), aa) * top);
  }
  for (int s = -1; s <= 1; s += 2) {
    float d = SdCircle(p, {s * 0.43f, 0.2f}, 0.13f);
    d = SoftUnion(d, SdCircle(p, {s * 0.6f, 0.27f}, 0.1f), 0.05f);
    d = SoftUnion(d, SdCircle(p, {s * 0.28f, 0.28f}, 0.09f), 0.05f);
    d = SoftUnion(d, SdBox(p, {s * 0.44f, 0.32f}, {0.2f, 0.05f}, 0.05f), 0.04f);
    c = Paint(c, kWhite, Cover(d, aa));
  }
  return c;
}

// Rainbow stops from the field's edge inwards.
Rgba RainbowAt(float t) {
  const Rgba stops[] = {kRed, kOrange, kYellow, kGreen, kBlue, kPurple};
  const float s = Clamp01(t) * 5.f;
  const int i = std::min(static_cast<int>(s), 4);
  return Blend(stops[i], stops[i + 1], Smooth(0.f, 1.f, s - i));
}

// A cheap hash of a pixel, uniform in [-1, 1], for grain that does not repeat visibly.
float Grain(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xffff) / 32767.5f - 1.f;
}

// atan2 to within a few thousandths of a radian at a fraction of the library's cost; the
// swirl needs it for every pixel of the field.
float FastAtan2(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float mx = std::max(ax, ay), mn = std::min(ax, ay);
  if (mx <= 0.f) return 0.f;
  const float a = mn / mx, s = a * a;
  float r = ((-0.0464964749f * s + 0.15931422f) * s - 0.327622764f) * s * a + a;
  if (ay > ax) r = 1.57079637f - r;
  if (x < 0.f) r = kPi - r;
  return y < 0.f ? -r : r;
}

}  // namespace

Insets PanelShadowInsets(int radius) {
  const int m = std::max(2, (radius + 1) / 2);
  return {m, m / 2, m, m + m / 2};
}

pe::Image RoundedRect(int w, int h, int radius, bool shadow) {
  const Insets in = shadow ? PanelShadowInsets(radius) : Insets{};
  const float pw = static_cast<float>(w - in.left - in.right);
  const float ph = static_cast<float>(h - in.top - in.bottom);
  if (pw <= 0.f || ph <= 0.f) return Render(w, h, [](float, float) { return Rgba{}; });
  const V2 half{pw * 0.5f, ph * 0.5f};
  const V2 centre{in.left + half.x, in.top + half.y};
  const float r = std::clamp(static_cast<float>(radius), 0.f, std::min(half.x, half.y));
  const float blur = static_cast<float>(in.left);
  const V2 shadowCentre = centre + V2{0.f, static_cast<float>(in.left - in.top)};
  return Render(w, h, [&](float x, float y) {
    Rgba c{};
    if (shadow) {
      const float d = SdBox({x, y}, shadowCentre, half, r);
      c = {0.f, 0.f, 0.f, 0.24f * (1.f - Smooth(-blur, blur, d))};
    }
    return Paint(c, kWhite, Cover(SdBox({x, y}, centre, half, r), 1.f));
  });
}

pe::Image Circle(int size) {
  return RenderSquare(size, [](V2 p, float aa) { return Grey(1.f, Cover(SdCircle(p, {}, 1.f), aa)); });
}

pe::Image Ring(int size, int thickness) {
  const float t = std::clamp(2.f * thickness / std::max(size, 1), 0.f, 1.f);
  return RenderSquare(size, [t](V2 p, float aa) {
    return Grey(1.f, Cover(SdRing(p, {}, 1.f - t * 0.5f, t * 0.5f), aa));
  });
}

pe::Image SoftShadow(int w, int h, int radius) {
  const float blur = std::max(1.f, std::min(w, h) / 5.f);
  const V2 centre{w * 0.5f, h * 0.5f};
  const V2 half{std::max(0.f, w * 0.5f - blur), std::max(0.f, h * 0.5f - blur)};
  const float r = std::clamp(static_cast<float>(radius), 0.f, std::min(half.x, half.y));
  return Render(w, h, [&](float x, float y) {
    const float d = SdBox({x, y}, centre, half, r);
    return Rgba{0.f, 0.f, 0.f, 0.3f * (1.f - Smooth(-blur, blur, d))};
  });
}

pe::Image ColourButton(int size) {
  return RenderSquare(size, [](V2 p, float aa) {
    Rgba c = Grey(0.74f, Cover(SdCircle(p, {0.f, 0.05f}, 0.93f), aa));
    const V2 f{0.f, -0.03f};
    const float r = Len(p - f);
    float tone = Mix(1.f, 0.93f, Smooth(-0.9f, 0.9f, p.y));
    // bevel: a lit upper edge and a shaded lower edge just inside the rim
    const float rim = Smooth(0.72f, 0.93f, r);
    tone = Mix(tone, p.y < f.y ? 1.f : 0.86f, rim * Smooth(0.f, 0.8f, std::fabs(p.y - f.y)) * 0.8f);
    return Paint(c, Grey(tone), Cover(SdCircle(p, f, 0.93f), aa));
  });
}

pe::Image CounterMark(int w, int h) {
  const float r = std::min(w, h) * 0.5f;
  const V2 centre{w * 0.5f, h * 0.5f};
  return Render(w, h, [&](float x, float y) {
    const float d = SdBox({x, y}, centre, centre, r);
    // a faintly darker lower rim keeps the pill readable on light panels
    const float rim = 1.f - Cover(d + std::max(1.f, r * 0.3f), 1.f);
    const float lower = Smooth(0.f, 1.f, (y - centre.y) / std::max(centre.y, 1.f));
    const float tone = Mix(1.f, 0.86f, rim * lower);
    return Grey(tone, Cover(d, 1.f));
  });
}

pe::Image SelectionMark(int size) {
  return RenderSquare(size, [](V2 p, float aa) {
    float d = SdRing(p, {}, 0.74f, 0.07f);
    d = Union(d, SdPolygon(p, {{-0.15f, -0.96f}, {0.15f, -0.96f}, {0.f, -0.86f}}) - 0.025f);
    return Grey(1.f, Cover(d, aa));
  });
}

pe::Image Gem(int size) {
  const Rgba lightest{0.86f, 0.98f, 0.99f, 1.f}, light{0.6f, 0.92f, 0.95f, 1.f};
  const Rgba mid{0.34f, 0.8f, 0.88f, 1.f}, dark{0.2f, 0.6f, 0.76f, 1.f}, deep{0.15f, 0.46f, 0.66f, 1.f};
  return RenderSquare(size, [&](V2 p, float aa) {
    const V2 tl{-0.5f, -0.6f}, tr{0.5f, -0.6f};
    const V2 g0{-0.92f, -0.18f}, g1{-0.3f, -0.18f}, g2{0.3f, -0.18f}, g3{0.92f, -0.18f};
    const V2 tip{0.f, 0.86f};
    const V2 q = p - V2{0.f, 0.06f};
    Rgba c = Paint({}, mid, Cover(SdPolygon(q, {tl, tr, g3, tip, g0}), aa));
    c = Paint(c, mid, Cover(SdPolygon(q, {g0, tl, g1}), aa));
    c = Paint(c, light, Cover(SdPolygon(q, {tl, g2, g1}), aa));
    c = Paint(c, lightest, Cover(SdPolygon(q, {tl, tr, g2}), aa));
    c = Paint(c, dark, Cover(SdPolygon(q, {tr, g3, g2}), aa));
    c = Paint(c, dark, Cover(SdPolygon(q, {g0, g1, tip}), aa));
    c = Paint(c, light, Cover(SdPolygon(q, {g1, g2, tip}), aa));
    c = Paint(c, deep, Cover(SdPolygon(q, {g2, g3, tip}), aa));
    c = Paint(c, kWhite, Cover(SdSparkle(p, {0.6f, -0.68f}, 0.26f), aa));
    return c;
  });
}

pe::Image BoosterIcon(int booster, int size) {
  switch (booster) {
    case 0: return RenderSquare(size, Multiplier);
    case 1: return RenderSquare(size, Hourglass);
    case 2: return RenderSquare(size, Rainbow);
    default: return RenderSquare(size, [](V2, float) { return Rgba{}; });
  }
}

pe::Image RainbowOverlay(int w, int h) {
  const float band = 0.12f * std::min(w, h);
  return RenderMirrored(w, h, [&](float x, float y) {
    const float d = InsideEdge(x, y, w, h, band * 2.f);
    if (d >= band) return Rgba{};
    const float t = d / band;
    return WithAlpha(RainbowAt(t * 1.15f), 0.55f * (1.f - Smooth(0.7f, 1.f, t)));
  });
}

pe::Image HazardOverlay(int kind, int w, int h) {
  if (kind == 0) {
    const V2 c{w * 0.5f, h * 0.5f};
    return RenderMirrored(w, h, [&](float x, float y) {
      const V2 q{(x - c.x) / c.x, (y - c.y) / c.y};
      const float e = std::sqrt(q.x * q.x * 0.8f + q.y * q.y);
      return Rgba{0.12f, 0.1f, 0.16f, 0.22f + 0.6f * Smooth(0.25f, 1.3f, e)};
    });
  }
  if (kind == 1) {
    const float stripe = std::max(4.f, h * 1.1f);  // one yellow and one dark stripe
    const float edge = std::max(1.f, h * 0.07f);
    return Render(w, h, [&](float x, float y) {
      const float s = (x + y) / stripe;
      const float f = s - std::floor(s);
      // distance to the nearest stripe edge, in pixels across the stripe
      const float e = std::min(std::min(f, 1.f - f), std::fabs(f - 0.5f)) * stripe * 0.70710678f;
      const bool yellow = f < 0.5f;
      const float k = Cover(-e, 1.f);  // 0.5 on an edge
      Rgba c = yellow ? Blend(kYellow, kInk, k) : Blend(kInk, kYellow, k);
      // dark rims along the top and bottom of the band
      const float rim = std::min(y, h - y) - edge;
      c = Blend(kInk, c, Cover(-rim, 1.f));
      return WithAlpha(c, 0.94f);
    });
  }
  if (kind == 2) {
    const V2 c{w * 0.5f, h * 0.5f};
    const float unit = 2.f / std::max(1, std::min(w, h));
    return RenderHalfTurn(w, h, [&](float x, float y) {
      const V2 q{(x - c.x) * unit, (y - c.y) * unit};
      const float r2 = q.x * q.x + q.y * q.y;
      const float r = std::sqrt(r2);
      const float phase = FastAtan2(q.y, q.x) * (4.f / (2.f * kPi)) + r * 2.2f;
      const float f = phase - std::floor(phase);
      const float tri = std::fabs(2.f * f - 1.f);
      const float arm = tri * tri * (3.f - 2.f * tri);
      const float a = 0.28f * arm * Smooth(0.05f, 0.6f, r);
      return Rgba{0.33f, 0.22f, 0.42f, a};
    });
  }
  return Render(w, h, [](float, float) { return Rgba{}; });
}

pe::Image EdgeFlash(int w, int h) {
  const float band = 0.16f * std::min(w, h);
  return RenderMirrored(w, h, [&](float x, float y) {
    const float d = InsideEdge(x, y, w, h, band * 1.5f);
    const float t = 1.f - Smooth(0.f, band, d);
    return WithAlpha(kRed, 0.7f * t * t);
  });
}

pe::Image HitBurst(int size) {
  V2 rays[10];
  for (int i = 0; i < 10; ++i) rays[i] = Dir(i * (2.f * kPi / 10.f) - kPi / 2.f);
  return RenderSquare(size, [&](V2 p, float aa) {
    float d = SdRing(p, {}, 0.6f, 0.035f);
    if (Len(p) > 0.7f)
      for (const V2 dir : rays) d = Union(d, SdSegment(p, dir * 0.76f, dir * 0.93f, 0.035f));
    return Grey(1.f, Cover(d, aa));
  });
}

pe::Image Background(int w, int h) {
  const Rgba centre{0.985f, 0.972f, 0.946f, 1.f}, edge{0.95f, 0.926f, 0.888f, 1.f};
  const V2 o{w * 0.5f, h * 0.5f};
  const float kx = 1.f / std::max(1.f, w * 0.62f), ky = 1.f / std::max(1.f, h * 0.62f);
  return RenderMirrored(w, h, [&](float x, float y) {
    const float ex = (x - o.x) * kx, ey = (y - o.y) * ky;
    Rgba c = Blend(centre, edge, Smooth(0.f, 1.25f, ex * ex + ey * ey));
    // grain of about one level breaks up banding in the gradient
    const float g = Grain(static_cast<int>(x), static_cast<int>(y)) * (1.2f / 255.f);
    return Rgba{c.r + g, c.g + g, c.b + g, 1.f};
  });
}

}  // namespace content
