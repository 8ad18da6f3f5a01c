#include "scenes/content/Sprites.h"

#include <array>
#include <iterator>

#include "scenes/content/Raster.h"

namespace content {

using namespace raster;

namespace {

// The ball's radius in the [-1, 1] square: the rest is room for ears and the crown.
constexpr float kR = 0.9f;

// Soft shading of a ball lit from the upper left, in greys from about 0.78 to 1. It
// stays close to white over most of the ball so the tint keeps the colour table's hue.
float BallTone(V2 p) {
  const float x = p.x / kR, y = p.y / kR;
  const float r2 = std::min(x * x + y * y, 1.f);
  const float nz = std::sqrt(1.f - r2);
  const float ndl = -0.52f * x - 0.6f * y + 0.61f * nz;
  float tone = 0.8f + 0.2f * Smooth(-0.55f, 0.75f, ndl);
  tone -= 0.05f * Smooth(0.82f, 1.f, std::sqrt(r2));  // soft rim
  return tone;
}

// The gentle highlight spot of the upper left, blended into `tone`.
float Highlight(V2 p, float tone, float strength = 0.85f) {
  const float d = Len(p - V2{-0.34f * kR, -0.4f * kR});
  return Mix(tone, 1.f, strength * (1.f - Smooth(0.06f, 0.3f * kR, d)));
}

float BallCover(V2 p, float aa) { return Cover(SdCircle(p, {}, kR), aa); }

Rgba Soft(V2 p, float aa) { return Grey(Highlight(p, BallTone(p)), BallCover(p, aa)); }

// A shaded torus around a small centre ball, with a dark groove between them.
Rgba Torus(V2 p, float aa) {
  const float r = Len(p);
  const float mid = 0.68f * kR, half = 0.22f * kR, core = 0.3f * kR;
  Rgba c = Grey(0.6f + 0.1f * Smooth(-1.f, 1.f, -(p.x + p.y)), BallCover(p, aa));
  // across the tube the surface turns from the light (upper left) into shade
  const float across = std::clamp((r - mid) / half, -1.f, 1.f);
  const float side = r > 1e-4f ? -(p.x + p.y) / (r * 1.41421f) : 0.f;  // 1 towards the light
  const float tube = std::sqrt(1.f - across * across);
  const float lit = 0.55f * tube + 0.45f * side * across + 0.2f * side;
  const float tone = 0.8f + 0.2f * Smooth(-0.5f, 0.8f, lit);
  c = Paint(c, Grey(tone), Cover(SdRing(p, {}, mid, half), aa));
  float ct = BallTone(p * (kR / core));
  ct = Mix(ct, 1.f, 0.8f * (1.f - Smooth(0.f, 0.12f, Len(p - V2{-0.1f, -0.11f}))));
  return Paint(c, Grey(ct), Cover(SdCircle(p, {}, core), aa));
}

// A deep glossy ball: darker body, a broad reflection on top and bounce light below.
Rgba Glossy(V2 p, float aa) {
  float tone = Mix(0.93f, 0.74f, Smooth(-kR, kR, p.y));
  tone -= 0.06f * Smooth(0.7f * kR, kR, Len(p));
  // bounce light along the lower rim
  const float bounce = Cover(SdCircle(p, {0.f, -0.1f * kR}, 0.9f * kR), aa * 6.f);
  tone = Mix(tone, 0.9f, (1.f - bounce) * Smooth(0.f, 0.6f, p.y));
  Rgba c = Grey(tone, BallCover(p, aa));
  // the broad reflection fades out downwards
  const float gd = SdEllipse(p, {0.f, -0.46f * kR}, 0.66f * kR, 0.4f * kR);
  const float fade = 1.f - Smooth(-0.8f * kR, -0.15f * kR, p.y);
  c = Paint(c, Grey(1.f), Cover(gd, aa) * (0.35f + 0.6f * fade));
  c = Paint(c, Grey(1.f), Cover(SdEllipse(p, {-0.42f * kR, 0.02f}, 0.09f, 0.06f), aa));
  return c;
}

// Soft ball sprinkled with little dark stars.
Rgba Stars(V2 p, float aa) {
  struct Star { V2 at; float r; V2 turn; };
  static const auto kStars = [] {
    struct S { float x, y, r, a; };
    constexpr S place[] = {
        {0.18f, -0.52f, 0.17f, 0.2f},  {-0.5f, 0.02f, 0.13f, -0.3f}, {0.42f, 0.22f, 0.2f, 0.1f},
        {-0.12f, 0.5f, 0.15f, 0.4f},   {0.0f, 0.0f, 0.09f, 0.0f},    {-0.46f, -0.46f, 0.08f, 0.5f},
        {0.62f, -0.2f, 0.08f, -0.2f},  {0.28f, 0.62f, 0.09f, 0.3f},  {-0.62f, 0.42f, 0.07f, 0.f},
    };
    std::array<Star, std::size(place)> out{};
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = {{place[i].x * kR, place[i].y * kR}, place[i].r * kR * 1.2f, Dir(place[i].a)};
    return out;
  }();
  Rgba c = Soft(p, aa);
  float d = 1e9f;
  for (const Star& s : kStars) {
    const V2 q = p - s.at;
    if (Dot(q, q) > (s.r + aa) * (s.r + aa)) continue;  // far from this star
    d = std::min(d, SdStar5(Rot(q, s.turn), {}, s.r, 0.45f) - 0.015f);
  }
  if (d > aa) return c;
  return Paint(c, Grey(BallTone(p) * 0.64f), Cover(d, aa) * BallCover(p, aa));
}

// Latitude stripes that bend with the ball, like a beach ball.
Rgba Striped(V2 p, float aa) {
  const float half = std::sqrt(std::max(kR * kR - p.x * p.x, 1e-4f));
  const float t = p.y / half;                     // -1 top .. 1 bottom along a meridian
  const float bands = 2.5f;
  const float phase = t * bands + 0.5f;           // band edges where phase is whole
  const float f = phase - std::floor(phase);
  const int band = static_cast<int>(std::floor(phase));
  const float edge = std::min(f, 1.f - f) / bands * half;  // distance to an edge
  const float soft = Cover(-edge, aa);            // 0.5 on the edge, 0 inside a band
  const bool dark = (band & 1) != 0;
  const float base = BallTone(p);
  const float mine = dark ? base * 0.74f : Highlight(p, base, 0.6f);
  const float other = dark ? Highlight(p, base, 0.6f) : base * 0.74f;
  return Grey(Mix(mine, other, soft), BallCover(p, aa));
}

// A cut gem: eight facets around a flat table, each facet lit by its angle.
Rgba Gemstone(V2 p, float aa) {
  const float outer = kR * 1.02f, table = 0.52f * kR;
  auto oct = [](V2 q, float r) {
    // regular octagon with flat sides on the axes
    V2 a{std::fabs(q.x), std::fabs(q.y)};
    if (a.y > a.x) std::swap(a.x, a.y);
    return std::max(a.x - r, (a.x + a.y) * 0.70710678f - r);
  };
  const float dOut = oct(p, outer * 0.924f);
  const float dTab = oct(p, table);
  const float ang = std::atan2(p.y, p.x);
  const float sector = std::floor((ang + kPi / 8.f) / (kPi / 4.f));
  const float mid = sector * (kPi / 4.f);
  // facets facing the upper left light are bright, the lower right ones dim
  const float lit = std::cos(mid - (-2.4f));
  float tone = 0.74f + 0.22f * (0.5f + 0.5f * lit);
  // lines where facets meet: rays through the octagon's corners
  const float corner = mid + kPi / 8.f;
  const float toCorner = std::fabs(Cross(V2{std::cos(corner), std::sin(corner)}, p));
  const float corner2 = mid - kPi / 8.f;
  const float toCorner2 = std::fabs(Cross(V2{std::cos(corner2), std::sin(corner2)}, p));
  const float line = std::min(toCorner, toCorner2) - 0.012f;
  tone = Mix(tone, tone * 0.82f, Cover(line, aa));
  Rgba c = Grey(tone, Cover(dOut, aa));
  // the table, with a diagonal sheen
  const float sheen = std::fabs(p.x + p.y + 0.15f) - 0.09f;
  c = Paint(c, Grey(0.78f), Cover(dTab - 0.025f, aa));
  return Paint(c, Grey(Mix(0.95f, 1.f, Cover(sheen, aa) * 0.9f)), Cover(dTab, aa));
}

// White hide with dark patches: the cow, with eyes and snout laid over by the game.
Rgba Cow(V2 p, float aa) {
  float tone = Mix(BallTone(p), 1.f, 0.35f);
  Rgba c = Grey(tone, BallCover(p, aa));
  float d = SoftUnion(SdCircle(p, {-0.72f, -0.38f}, 0.34f), SdCircle(p, {-0.48f, -0.7f}, 0.22f), 0.12f);
  d = SoftUnion(d, SdCircle(p, {-0.85f, 0.02f}, 0.16f), 0.1f);
  float d2 = SoftUnion(SdCircle(p, {0.62f, 0.45f}, 0.3f), SdCircle(p, {0.36f, 0.74f}, 0.2f), 0.12f);
  d2 = SoftUnion(d2, SdCircle(p, {0.86f, 0.12f}, 0.15f), 0.1f);
  const float d3 = SoftUnion(SdCircle(p, {0.42f, -0.6f}, 0.12f), SdCircle(p, {0.55f, -0.5f}, 0.08f), 0.06f);
  const float d4 = SdCircle(p, {-0.4f, 0.56f}, 0.09f);
  const float spots = std::min(std::min(d, d2), std::min(d3, d4));
  return Paint(c, Grey(BallTone(p) * 0.4f), Cover(spots, aa) * BallCover(p, aa));
}

// The royal ball: a quilted cushion of diamonds with a button at every crossing; the
// crown comes as the overlay.
Rgba Royal(V2 p, float aa) {
  const float base = Highlight(p, BallTone(p), 0.6f);
  constexpr float kCell = 0.42f;  // spacing of the seams, along the diagonals
  // distance to the nearest seam of each diagonal family, and to the nearest crossing
  auto seam = [](float u) {
    const float f = u / kCell - std::floor(u / kCell + 0.5f);
    return std::fabs(f) * kCell;
  };
  const float u = (p.x + p.y) * 0.70710678f, v = (p.x - p.y) * 0.70710678f;
  const float du = seam(u), dv = seam(v);
  // the puffed cushion between seams is lit, the seams sink into shade
  const float puff = Smooth(0.f, kCell * 0.5f, std::min(du, dv));
  float tone = base * Mix(0.8f, 1.f, puff);
  tone = Mix(tone, base * 0.7f, Cover(std::min(du, dv) - 0.012f, aa));
  const float button = Len(V2{du, dv}) - 0.045f;
  tone = Mix(tone, 1.f, Cover(button, aa));
  return Grey(tone, BallCover(p, aa));
}

// Six round petals around a seeded heart.
Rgba Flower(V2 p, float aa) {
  constexpr float pr = 0.36f * kR, pd = 0.58f * kR, heart = 0.34f * kR;
  static const auto kPetals = [] {
    std::array<V2, 6> at{};
    for (int i = 0; i < 6; ++i) at[i] = Dir(-kPi / 2.f + i * (kPi / 3.f)) * pd;
    return at;
  }();
  // seeds on a sunflower spiral
  static const auto kSeeds = [] {
    std::array<V2, 13> at{};
    for (int i = 1; i <= 13; ++i) at[i - 1] = Dir(i * 2.39996f) * (heart * 0.8f * std::sqrt(i / 14.f));
    return at;
  }();
  Rgba c{};
  // petals drawn one over the other with a thin shade where they overlap
  for (const V2 q : kPetals) {
    const float d = SdCircle(p, q, pr);
    if (d > aa) continue;
    const float lit = Mix(0.86f, 1.f, Smooth(0.f, 1.f, -d / pr));
    c = Paint(c, Grey(0.7f), Cover(d, aa));
    c = Paint(c, Grey(lit), Cover(d + 0.03f, aa));
  }
  const float dh = SdCircle(p, {}, heart);
  if (dh > 0.03f + aa) return c;
  c = Paint(c, Grey(0.62f), Cover(dh - 0.03f, aa));
  const float ht = Mix(0.74f, 0.84f, 1.f - Smooth(0.f, heart, Len(p - V2{-0.07f, -0.08f})));
  c = Paint(c, Grey(ht), Cover(dh, aa));
  for (const V2 q : kSeeds) c = Paint(c, Grey(0.6f), Cover(SdCircle(p, q, 0.028f), aa));
  return c;
}

// The sunglasses ball: a two-tone face, darker on the chin.
Rgba Cool(V2 p, float aa) {
  float tone = Highlight(p, BallTone(p), 0.7f);
  const float chin = p.y - (0.34f + 0.1f * std::cos(p.x * 3.f));
  tone = Mix(tone, tone * 0.84f, Cover(-chin, aa));
  Rgba c = Grey(tone, BallCover(p, aa));
  // a rim light on the right side
  const float rim = SdRing(p, {}, 0.8f * kR, 0.045f);
  const float side = Smooth(0.1f, 0.7f, (p.x - p.y * 0.3f) / kR);
  c = Paint(c, Grey(1.f), Cover(rim, aa) * side * 0.9f);
  return c;
}

// Lollipop: three spiral arms turning in towards the centre.
Rgba Swirl(V2 p, float aa) {
  const float r = Len(p);
  const float arms = 3.f, twist = 5.f;
  const float ang = std::atan2(p.y, p.x);
  const float phase = ang / (2.f * kPi) * arms + r * twist / (2.f * kPi) * 2.f;
  const float f = phase - std::floor(phase);
  // distance to the nearest arm edge, in phase units then in the picture's units
  const float grad = std::sqrt(std::pow(arms / (2.f * kPi * std::max(r, 1e-3f)), 2.f) +
                               std::pow(twist / kPi, 2.f));
  const float e1 = std::fabs(f - 0.25f), e2 = std::fabs(f - 0.75f);
  const bool dark = f > 0.25f && f < 0.75f;
  const float edge = std::min(e1, e2) / grad;
  const float blend = Cover(-edge, aa);  // 0.5 on the edge
  const float base = BallTone(p);
  const float light = Highlight(p, base, 0.55f), deep = base * 0.74f;
  float tone = dark ? Mix(deep, light, blend) : Mix(light, deep, blend);
  // the centre is smooth where the arms become too thin to read
  tone = Mix(Highlight(p, base, 0.55f), tone, Smooth(0.05f, 0.14f, r));
  return Grey(tone, BallCover(p, aa));
}

// A banded planet inside a tilted ring that passes behind it on top and in front below.
Rgba Planet(V2 p, float aa) {
  const float pr = 0.6f;
  const float tilt = -0.35f;
  const V2 q = Rot(p, -tilt);
  const float ro = SdEllipse(q, {}, 0.98f, 0.3f);
  const float ri = SdEllipse(q, {}, 0.74f, 0.19f);
  const float ring = std::max(ro, -ri);
  const float ringTone = Mix(0.82f, 0.96f, Smooth(-0.2f, 0.2f, -q.y)) -
                         0.14f * Cover(SdEllipse(q, {}, 0.86f, 0.245f), aa) *
                             (1.f - Cover(SdEllipse(q, {}, 0.83f, 0.225f), aa));
  Rgba c{};
  if (q.y < 0.f) c = Paint(c, Grey(ringTone), Cover(ring, aa));
  // the planet, with bands that follow the ring's tilt
  const V2 s = p * (kR / pr);
  float tone = BallTone(s);
  const float lat = q.y / pr;
  const float band = std::fabs(lat - 0.28f) - 0.11f;
  const float band2 = std::fabs(lat + 0.36f) - 0.06f;
  tone = Mix(tone, tone * 0.8f, Cover(std::min(band, band2) * pr, aa));
  tone = Highlight(s, tone, 0.7f);
  c = Paint(c, Grey(tone), Cover(SdCircle(p, {}, pr), aa));
  // the front half of the ring
  if (q.y >= 0.f) c = Paint(c, Grey(ringTone), Cover(ring, aa));
  return c;
}

using SkinFn = Rgba (*)(V2, float);
constexpr SkinFn kSkins[kSkinCount] = {Soft, Torus, Glossy, Stars,  Striped, Gemstone,
                                       Cow,  Royal, Flower, Cool,   Swirl,   Planet};

// ---- the overlays, in their own colours ----

constexpr Rgba kWhite{1.f, 1.f, 1.f, 1.f};
constexpr Rgba kInk{0.16f, 0.14f, 0.17f, 1.f};

Rgba CowOverlay(V2 p, float aa) {
  static const V2 kEarTurn = Dir(0.55f);
  Rgba c{};
  if (p.y < -0.25f && std::fabs(p.x) > 0.45f) {
    // ears, tilted out at the top sides
    const float s = p.x < 0.f ? -1.f : 1.f;
    const V2 e = Rot(p - V2{s * 0.78f, -0.6f}, V2{kEarTurn.x, s * kEarTurn.y});
    c = Paint(c, {0.93f, 0.9f, 0.86f, 1.f}, Cover(SdEllipse(e, {}, 0.2f, 0.11f), aa));
    c = Paint(c, {0.96f, 0.68f, 0.7f, 1.f}, Cover(SdEllipse(e, {0.03f * s, 0.f}, 0.12f, 0.055f), aa));
  }
  if (p.y < -0.45f && std::fabs(p.x) < 0.6f) {
    // small curved horns
    const float s = p.x < 0.f ? -1.f : 1.f;
    const float d = SdArc(p, {s * 0.26f, -0.62f}, 0.26f, 0.045f, s > 0 ? -0.9f : -kPi + 0.9f, 0.55f);
    c = Paint(c, {0.98f, 0.93f, 0.78f, 1.f}, Cover(d, aa));
  }
  if (p.y > 0.12f) {
    // the snout
    const V2 m{0.f, 0.44f};
    c = Paint(c, {0.89f, 0.56f, 0.6f, 1.f}, Cover(SdEllipse(p, m + V2{0.f, 0.02f}, 0.4f, 0.25f), aa));
    c = Paint(c, {0.98f, 0.72f, 0.74f, 1.f}, Cover(SdEllipse(p, m, 0.38f, 0.22f), aa));
    for (int s = -1; s <= 1; s += 2)
      c = Paint(c, {0.55f, 0.27f, 0.32f, 1.f}, Cover(SdEllipse(p, m + V2{s * 0.14f, 0.02f}, 0.055f, 0.075f), aa));
  }
  return c;
}

Rgba CrownOverlay(V2 p, float aa) {
  aa /= 1.3f;  // distances below are in the crown's own, smaller units
  // set at a jaunty angle, a size bigger than the polygon below
  const V2 q = Rot(p - V2{0.16f, -0.62f}, -0.24f) * (1.f / 1.3f);
  const float body = SdPolygon(q, {{-0.38f, 0.16f}, {-0.44f, -0.24f}, {-0.2f, -0.04f}, {0.f, -0.3f},
                                   {0.2f, -0.04f}, {0.44f, -0.24f}, {0.38f, 0.16f}}) - 0.02f;
  const Rgba gold{0.99f, 0.79f, 0.28f, 1.f}, deep{0.9f, 0.6f, 0.16f, 1.f};
  Rgba c{};
  c = Paint(c, deep, Cover(body - 0.02f, aa));
  c = Paint(c, gold, Cover(body, aa));
  c = Paint(c, deep, Cover(SdBox(q, {0.f, 0.1f}, {0.39f, 0.05f}, 0.03f), aa));
  // pearls on the points and a jewel in front
  for (V2 t : {V2{-0.44f, -0.25f}, V2{0.f, -0.32f}, V2{0.44f, -0.25f}})
    c = Paint(c, {1.f, 0.98f, 0.92f, 1.f}, Cover(SdCircle(q, t, 0.055f), aa));
  c = Paint(c, {0.85f, 0.22f, 0.35f, 1.f}, Cover(SdCircle(q, {0.f, 0.1f}, 0.045f), aa));
  return c;
}

Rgba SunglassesOverlay(V2 p, float aa) {
  Rgba c{};
  const float y = -0.14f;
  float frame = SdSegment(p, {-0.86f, y - 0.06f}, {0.86f, y - 0.06f}, 0.035f);
  for (int s = -1; s <= 1; s += 2)
    frame = std::min(frame, SdBox(p, {s * 0.33f, y + 0.04f}, {0.27f, 0.18f}, 0.14f) - 0.03f);
  c = Paint(c, kInk, Cover(frame, aa));
  for (int s = -1; s <= 1; s += 2) {
    const float lens = SdBox(p, {s * 0.33f, y + 0.04f}, {0.25f, 0.16f}, 0.13f);
    c = Paint(c, {0.1f, 0.12f, 0.2f, 1.f}, Cover(lens, aa));
    // a glint across each lens
    const float glint = std::max(std::fabs((p.x - s * 0.33f) + (p.y - y) * 0.8f + 0.08f) - 0.04f, lens + 0.03f);
    c = Paint(c, WithAlpha(kWhite, 0.55f), Cover(glint, aa));
  }
  // a relaxed smile
  const float smile = SdArc(p, {0.06f, 0.2f}, 0.32f, 0.035f, kPi / 2.f - 0.15f, 0.62f);
  c = Paint(c, kInk, Cover(smile, aa));
  return c;
}

}  // namespace

pe::Image SphereSkin(int index, int size) {
  const SkinFn fn = kSkins[(index >= 0 && index < kSkinCount) ? index : 0];
  // every skin lies within the inscribed circle: the corners need no shading
  return RenderSquare(size, [fn](V2 p, float aa) {
    return Dot(p, p) > (1.f + aa) * (1.f + aa) ? Rgba{} : fn(p, aa);
  });
}

pe::Image SphereEyes(int size) {
  return RenderSquare(size, [](V2 p, float aa) {
    Rgba c{};
    for (int s = -1; s <= 1; s += 2) {
      const V2 e{s * 0.27f, -0.2f};
      c = Paint(c, kInk, Cover(SdEllipse(p, e, 0.19f, 0.23f), aa));
      c = Paint(c, kWhite, Cover(SdEllipse(p, e, 0.155f, 0.195f), aa));
      const V2 pupil = e + V2{0.05f, 0.04f};
      c = Paint(c, kInk, Cover(SdCircle(p, pupil, 0.095f), aa));
      c = Paint(c, kWhite, Cover(SdCircle(p, pupil + V2{-0.035f, -0.04f}, 0.03f), aa));
    }
    return c;
  });
}

pe::Image SphereOverlay(int skin, int size) {
  switch (skin) {
    case 6: return RenderSquare(size, CowOverlay);
    case 7: return RenderSquare(size, CrownOverlay);
    case 9: return RenderSquare(size, SunglassesOverlay);
    default: return RenderSquare(size, [](V2, float) { return Rgba{}; });
  }
}

pe::Image SphereShadow(int size) {
  return RenderSquare(size, [](V2 p, float) {
    const float r = Len(p);
    const float a = 0.3f * (1.f - Smooth(0.45f, 1.f, r));
    return Rgba{0.f, 0.f, 0.f, a};
  });
}

}  // namespace content
