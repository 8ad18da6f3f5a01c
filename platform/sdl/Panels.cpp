#include "platform/sdl/Panels.h"

#include <algorithm>
#include <cmath>

namespace psdl {

namespace {

// Signed distance from (px, py) to a rounded box centred at (cx, cy): negative inside.
float RoundedBoxDistance(float px, float py, float cx, float cy, float halfW, float halfH, float r) {
  float qx = std::fabs(px - cx) - (halfW - r);
  float qy = std::fabs(py - cy) - (halfH - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

pe::Image PanelImage(const PanelLook& look) {
  if (look.width <= 0 || look.height <= 0) return {};
  const int m = look.margin();
  pe::Image img(look.width + 2 * m, look.height + 2 * m);
  const float halfW = look.width * 0.5f, halfH = look.height * 0.5f;
  const float r = std::clamp(static_cast<float>(look.radius), 0.0f, std::min(halfW, halfH));
  const float cx = m + halfW, cy = m + halfH;
  // A Gaussian edge: the blur radius is about 2.5 standard deviations.
  const float sigma = std::max(0.5f, look.shadowBlur / 2.5f);
  const float kShadowAlpha = 0.22f;
  // Inside this box every pixel is plain body; only the rim needs the distances.
  const float inset = r + 1;
  const float innerL = cx - halfW + inset, innerR = cx + halfW - inset;
  const float innerT = cy - halfH + 1, innerB = cy + halfH - 1;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      if (px > innerL && px < innerR && py > innerT && py < innerB) {
        std::uint8_t* p = img.at(x, y);
        p[0] = p[1] = p[2] = p[3] = 255;
        continue;
      }
      float body = std::clamp(0.5f - RoundedBoxDistance(px, py, cx, cy, halfW, halfH, r), 0.0f, 1.0f);
      float shadow = 0;
      if (look.shadowBlur > 0 && body < 1) {
        float d = RoundedBoxDistance(px, py, cx, cy + look.shadowOffset, halfW, halfH, r);
        shadow = kShadowAlpha * 0.5f * std::erfc(d / (sigma * 1.41421356f));
      }
      // White body over a black shadow, straight alpha.
      float a = body + shadow * (1 - body);
      std::uint8_t* p = img.at(x, y);
      std::uint8_t grey = a > 0 ? static_cast<std::uint8_t>(std::lround(255 * body / a)) : 255;
      p[0] = p[1] = p[2] = grey;
      p[3] = static_cast<std::uint8_t>(std::lround(255 * a));
    }
  }
  return img;
}

}  // namespace psdl
