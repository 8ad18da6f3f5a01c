#pragma once
// Drawing kit shared by the picture generators: signed distances of simple shapes and
// their anti-aliased coverage. Every picture is a function of the pixel centre, so a
// generator is one pass over its pixels and costs nothing but arithmetic.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "platform/engine/Image.h"

namespace content::raster {

inline constexpr float kPi = 3.14159265358979f;

struct V2 {
  float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float Cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
inline float Len(V2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// Turns a point by `a` radians (clockwise on screen, where y points down).
inline V2 Rot(V2 p, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c * p.x - s * p.y, s * p.x + c * p.y};
}
// Unit vector at angle `a` (0 = +x, growing clockwise on screen).
inline V2 Dir(float a) { return {std::cos(a), std::sin(a)}; }
// Turns a point by the angle whose unit vector is `d`, for turns worked out once.
inline V2 Rot(V2 p, V2 d) { return {d.x * p.x - d.y * p.y, d.y * p.x + d.x * p.y}; }

inline float Clamp01(float x) { return x < 0.f ? 0.f : (x > 1.f ? 1.f : x); }
inline float Mix(float a, float b, float t) { return a + (b - a) * t; }
inline float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.f - 2.f * t);
}

// Share of a pixel covered by a shape whose signed distance (negative inside) is `d`,
// `aa` being one pixel in the same units. A linear ramp one pixel wide is what analytic
// box-filtered coverage of a straight edge gives.
inline float Cover(float d, float aa) { return Clamp01(0.5f - d / aa); }

// ---- signed distances (negative inside) ----

inline float SdCircle(V2 p, V2 c, float r) { return Len(p - c) - r; }

inline float SdEllipse(V2 p, V2 c, float rx, float ry) {
  // Scaled circle: exact enough for the flat shapes drawn here, and its error is zero on
  // the outline itself, where anti-aliasing is decided.
  const V2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
  const float k = Len(q);
  if (k < 1e-6f) return -std::min(rx, ry);
  const V2 g{q.x / (rx * k), q.y / (ry * k)};
  return (k - 1.f) / Len(g);
}

// Box centred on `c` with half sizes `h` and rounded corners of radius `r`.
inline float SdBox(V2 p, V2 c, V2 h, float r) {
  const float qx = std::fabs(p.x - c.x) - h.x + r;
  const float qy = std::fabs(p.y - c.y) - h.y + r;
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

// A stroke from a to b with round caps, `w` being half its width.
inline float SdSegment(V2 p, V2 a, V2 b, float w) {
  const V2 pa = p - a, ba = b - a;
  const float h = Clamp01(Dot(pa, ba) / Dot(ba, ba));
  return Len(pa - ba * h) - w;
}

// A ring of radius r (to the middle of the band) and half width w.
inline float SdRing(V2 p, V2 c, float r, float w) { return std::fabs(Len(p - c) - r) - w; }

// Arc of a ring: the part of the ring within `half` radians either side of the
// direction `dir` (radians, 0 = +x, growing clockwise on screen), with round ends.
inline float SdArc(V2 p, V2 c, float r, float w, float dir, float half) {
  V2 q = Rot(p - c, -dir);  // arc now centred on +x
  q.y = std::fabs(q.y);
  const V2 end = Dir(half);
  if (Cross(q, end) >= 0.f) return std::fabs(Len(q) - r) - w;  // within the aperture
  return Len(q - end * r) - w;
}

// Closed polygon through the points, in either winding.
inline float SdPolygon(V2 p, std::initializer_list<V2> pts) {
  const V2* v = pts.begin();
  const int n = static_cast<int>(pts.size());
  float d = Dot(p - v[0], p - v[0]);
  float s = 1.f;
  for (int i = 0, j = n - 1; i < n; j = i, ++i) {
    const V2 e = v[j] - v[i];
    const V2 w = p - v[i];
    const V2 b = w - e * Clamp01(Dot(w, e) / Dot(e, e));
    d = std::min(d, Dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// Five-pointed star with outer radius r, point up; `inner` is the depth of the notches
// (0.4 is a classic star).
inline float SdStar5(V2 p, V2 c, float r, float inner) {
  V2 q = p - c;
  q.y = -q.y;  // the construction below has its point on +y
  const V2 k1{0.809016994f, -0.587785252f};
  const V2 k2{-k1.x, k1.y};
  q.x = std::fabs(q.x);
  q = q - k1 * (2.f * std::max(Dot(k1, q), 0.f));
  q = q - k2 * (2.f * std::max(Dot(k2, q), 0.f));
  q.x = std::fabs(q.x);
  q.y -= r;
  const V2 ba = V2{-k1.y, k1.x} * inner - V2{0.f, 1.f};
  const float h = std::clamp(Dot(q, ba) / Dot(ba, ba), 0.f, r);
  const float sg = (q.y * ba.x - q.x * ba.y) < 0.f ? -1.f : 1.f;
  return Len(q - ba * h) * sg;
}

// Four-pointed sparkle with points on the axes at distance r.
inline float SdSparkle(V2 p, V2 c, float r) {
  const float i = r * 0.22f;
  return SdPolygon(p - c, {{0, -r}, {i, -i}, {r, 0}, {i, i}, {0, r}, {-i, i}, {-r, 0}, {-i, -i}});
}

inline float Union(float a, float b) { return std::min(a, b); }
inline float Cut(float a, float b) { return std::max(a, -b); }
// Union with a soft fillet of size k, for blobby organic shapes.
inline float SoftUnion(float a, float b, float k) {
  const float h = Clamp01(0.5f + 0.5f * (b - a) / k);
  return Mix(b, a, h) - k * h * (1.f - h);
}

// ---- colour and compositing ----

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};
inline Rgba Grey(float v, float a = 1.f) { return {v, v, v, a}; }
inline Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, c.a * a}; }

// Puts `top` over `base`, both with straight alpha.
inline Rgba Over(Rgba base, Rgba top) {
  const float a = top.a + base.a * (1.f - top.a);
  if (a <= 0.f) return {};
  const float kb = base.a * (1.f - top.a);
  return {(top.r * top.a + base.r * kb) / a, (top.g * top.a + base.g * kb) / a,
          (top.b * top.a + base.b * kb) / a, a};
}
// Paints colour `c` over `base` where a shape covers `cover` of the pixel.
inline Rgba Paint(Rgba base, Rgba c, float cover) {
  return cover <= 0.f ? base : Over(base, WithAlpha(c, cover));
}

inline std::uint8_t ToByte(float v) {
  return static_cast<std::uint8_t>(Clamp01(v) * 255.f + 0.5f);
}

inline void Store(std::uint8_t* out, Rgba c) {
  out[0] = ToByte(c.r);
  out[1] = ToByte(c.g);
  out[2] = ToByte(c.b);
  out[3] = ToByte(c.a);
}

// Fills a w x h image from `shade(x, y)`, called with pixel-centre coordinates in pixels.
template <class F>
pe::Image Render(int w, int h, F&& shade) {
  if (w <= 0 || h <= 0) return {};
  pe::Image img(w, h);
  std::uint8_t* out = img.rgba.data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, out += 4) {
      Store(out, shade(x + 0.5f, y + 0.5f));
    }
  }
  return img;
}

// Render for pictures symmetric about both centre lines: shades one quarter and mirrors
// it, which is what keeps full-screen effects cheap.
template <class F>
pe::Image RenderMirrored(int w, int h, F&& shade) {
  if (w <= 0 || h <= 0) return {};
  pe::Image img(w, h);
  for (int y = 0; y < (h + 1) / 2; ++y) {
    for (int x = 0; x < (w + 1) / 2; ++x) {
      const Rgba c = shade(x + 0.5f, y + 0.5f);
      Store(img.at(x, y), c);
      Store(img.at(w - 1 - x, y), c);
      Store(img.at(x, h - 1 - y), c);
      Store(img.at(w - 1 - x, h - 1 - y), c);
    }
  }
  return img;
}

// Render for pictures that look the same turned half round: shades the top half.
template <class F>
pe::Image RenderHalfTurn(int w, int h, F&& shade) {
  if (w <= 0 || h <= 0) return {};
  pe::Image img(w, h);
  for (int y = 0; y < (h + 1) / 2; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = shade(x + 0.5f, y + 0.5f);
      Store(img.at(x, y), c);
      Store(img.at(w - 1 - x, h - 1 - y), c);
    }
  }
  return img;
}

// Fills a size x size image from `shade(p, aa)`, where p runs over [-1, 1] on both axes
// (y down, as on screen) and aa is one pixel in those units.
template <class F>
pe::Image RenderSquare(int size, F&& shade) {
  const float k = 2.f / static_cast<float>(std::max(size, 1));
  return Render(size, size, [&](float x, float y) { return shade(V2{x * k - 1.f, y * k - 1.f}, k); });
}

}  // namespace content::raster
