// Draws the web app's icons with the game's own sphere pictures and writes their pixels
// (RGBA, rows from the top) into the folder given: icon-N.rgba and icon-maskable-N.rgba for
// N 192 and 512, which platform/web/png.py turns into PNG files. Run at build time.
//
// The icon is the game at a glance: plain spheres in the six bright colours of the colour
// table, in a ring around a seventh in the blue of the play button, on the menus' warm field.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "manager/ColourTable.h"
#include "platform/engine/Image.h"
#include "scenes/UiKit.h"
#include "scenes/content/Sprites.h"

namespace {

// `src` laid over `dst` with its top left corner at (x0, y0), multiplied by `tint`.
void Over(pe::Image& dst, const pe::Image& src, int x0, int y0, pe::Color tint) {
  const float t[3] = {tint.r, tint.g, tint.b};
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      if (x0 + x < 0 || y0 + y < 0 || x0 + x >= dst.width || y0 + y >= dst.height) continue;
      const std::uint8_t* s = src.at(x, y);
      std::uint8_t* d = dst.at(x0 + x, y0 + y);
      const float a = s[3] / 255.f;
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(s[c] * t[c] * a + d[c] * (1 - a) + 0.5f);
    }
}

// Whether (x, y) of a `size` square lies inside its rounded square of corner radius `r`,
// as a coverage from 0 to 1 (a pixel on the edge counts in part).
float InsideRounded(int x, int y, int size, float r) {
  const float cx = std::clamp(x + 0.5f, r, size - r), cy = std::clamp(y + 0.5f, r, size - r);
  const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
  return std::clamp(r - d + 0.5f, 0.f, 1.f);
}

// A maskable icon fills its square with the field (the launcher cuts its own shape out of
// it); the plain one draws the field as a rounded square of its own, clear around it.
pe::Image DrawIcon(int size, bool maskable) {
  const pe::Color field = scenes::ui::palette::kField;
  pe::Image icon(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = icon.at(x, y);
      p[0] = static_cast<std::uint8_t>(field.r * 255 + 0.5f);
      p[1] = static_cast<std::uint8_t>(field.g * 255 + 0.5f);
      p[2] = static_cast<std::uint8_t>(field.b * 255 + 0.5f);
      p[3] = maskable ? 255 : static_cast<std::uint8_t>(255 * InsideRounded(x, y, size, size * 0.22f) + 0.5f);
    }
  // Seven spheres that touch, inside the middle 76%, where a launcher's round mask leaves
  // them whole. The skin's ball fills 90% of its picture.
  const float ball = size * 0.76f / 3;
  const int picture = static_cast<int>(std::lround(ball / 0.9f));
  const float ring = ball * 1.02f;  // centre to centre, a hair apart
  const pe::Image skin = content::SphereSkin(0, picture);
  const pe::Image shadow = content::SphereShadow(picture);
  const auto& table = colours::kTable;
  // Round the clock from the top: yellow, orange, red, purple, green and beige; the blue of
  // the play button in the middle.
  const int around[6] = {1, 2, 3, 4, 6, 0};
  struct Ball {
    float x, y;
    pe::Color colour;
  };
  std::vector<Ball> balls;
  for (int k = 0; k < 6; ++k) {
    const float angle = static_cast<float>(k) * 3.14159265f / 3;
    balls.push_back({size / 2.f + ring * std::sin(angle), size / 2.f - ring * std::cos(angle), table[around[k]]});
  }
  balls.push_back({size / 2.f, size / 2.f, table[5]});
  const pe::Color plain = pe::Color::White();
  for (const Ball& b : balls)
    Over(icon, shadow, static_cast<int>(std::lround(b.x - picture / 2.f)),
         static_cast<int>(std::lround(b.y - picture / 2.f + ball / 14)), plain);
  for (const Ball& b : balls)
    Over(icon, skin, static_cast<int>(std::lround(b.x - picture / 2.f)),
         static_cast<int>(std::lround(b.y - picture / 2.f)), b.colour);
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pulsora_icons FOLDER\n");
    return 2;
  }
  for (int size : {192, 512}) {
    for (bool maskable : {false, true}) {
      const std::string path =
          std::string(argv[1]) + (maskable ? "/icon-maskable-" : "/icon-") + std::to_string(size) + ".rgba";
      const std::vector<std::uint8_t> png = DrawIcon(size, maskable).rgba;
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "pulsora_icons: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
