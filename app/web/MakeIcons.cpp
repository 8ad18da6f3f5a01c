// Draws the web app's icons with the game's own sphere pictures and writes their pixels
// (RGBA, rows from the top) into the folder given: icon-192.rgba and icon-512.rgba, which
// platform/web/png.py turns into PNG files. Run at build time.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "manager/ColourTable.h"
#include "platform/engine/Image.h"
#include "scenes/UiKit.h"
#include "scenes/content/Sprites.h"

namespace {

std::array<float, 3> Rgb(const pe::Color& c) { return {c.r, c.g, c.b}; }

void Over(pe::Image& dst, const pe::Image& src, int x0, int y0, const std::array<float, 3>& tint) {
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint8_t* s = src.at(x, y);
      std::uint8_t* d = dst.at(x0 + x, y0 + y);
      const float a = s[3] / 255.f;
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(s[c] * tint[c] * a + d[c] * (1 - a) + 0.5f);
    }
}

pe::Image DrawIcon(int size) {
  // The page's background is the game's field; the sphere wears the colour table's red.
  const std::array<float, 3> background = Rgb(scenes::ui::palette::kField), sphere = Rgb(colours::kTable[3]);
  pe::Image icon(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = icon.at(x, y);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(background[c] * 255 + 0.5f);
      p[3] = 255;
    }
  // The sphere inside the middle 62%, where a launcher's round mask leaves it whole.
  const int ball = size * 62 / 100, at = (size - ball) / 2;
  const std::array<float, 3> plain{1, 1, 1};
  Over(icon, content::SphereShadow(ball), at, at + ball / 24, plain);
  Over(icon, content::SphereSkin(6, ball), at, at, sphere);
  Over(icon, content::SphereOverlay(6, ball), at, at, plain);
  Over(icon, content::SphereEyes(ball), at, at, plain);
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pulsora_icons FOLDER\n");
    return 2;
  }
  for (int size : {192, 512}) {
    const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".rgba";
    const std::vector<std::uint8_t> png = DrawIcon(size).rgba;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "pulsora_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
