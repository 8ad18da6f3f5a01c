#include "platform/sdl/TextureCache.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace psdl {

size_t TextureKeyHash::operator()(const TextureKey& k) const {
  size_t h = std::hash<const void*>()(k.source);
  auto mix = [&h](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(static_cast<std::uint32_t>(k.width));
  mix(static_cast<std::uint32_t>(k.height));
  mix(k.variant);
  mix(k.extra);
  mix(k.tint);
  return h;
}

TextureCache::~TextureCache() { Clear(); }

void TextureCache::Free(Entry& e) {
  if (e.slot.texture)
    atlas_->Release(e.slot);
  else if (e.picture.texture)
    SDL_DestroyTexture(e.picture.texture);
}

void TextureCache::Clear() {
  fresh_.clear();
  for (auto& [key, e] : entries_) Free(e);
  entries_.clear();
}

void TextureCache::SetAtlas(Atlas* atlas) {
  Clear();
  atlas_ = atlas;
}

bool TextureCache::Fresh(const SDL_Texture* texture) const {
  return std::find(fresh_.begin(), fresh_.end(), texture) != fresh_.end();
}

void TextureCache::EndFrame() {
  fresh_.clear();
  ++frame_;
  if (frame_ % 30 != 0) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastUsed > kKeepFrames) {
      Free(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ToArgb(const pe::Image& img, bool mirrorX, bool grey, std::uint32_t* out) {
  const int w = img.width, h = img.height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = img.at(mirrorX ? w - 1 - x : x, y);
      std::uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
      if (grey) r = g = b = (r * 77 + g * 150 + b * 29) >> 8;
      out[static_cast<size_t>(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Bleed colour one pixel outwards into the transparent border. A pixel given colour
  // here stays transparent, so reading `out` as it fills gives what the source had.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t& px = out[static_cast<size_t>(y) * w + x];
      if (px >> 24) continue;
      static const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
      for (int i = 0; i < 4; ++i) {
        int nx = x + dx[i], ny = y + dy[i];
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        std::uint32_t n = out[static_cast<size_t>(ny) * w + nx];
        if (n >> 24) {
          px = n & 0x00ffffffu;
          break;
        }
      }
    }
  }
}

Picture TextureCache::Upload(const pe::Image& img, std::uint32_t variant, std::uint32_t tint, Atlas::Slot* slot) {
  Picture pic;
  if (img.empty() || img.rgba.size() < static_cast<size_t>(img.width) * img.height * 4) return pic;
  std::vector<std::uint32_t> px(static_cast<size_t>(img.width) * img.height);
  ToArgb(img, variant & kMirrorX, variant & kGrey, px.data());
  if (tint != 0xffffffffu) {
    // The same sums as SDL's modulated blits, so a baked copy lands on the same pixels.
    const std::uint32_t ta = tint >> 24, tr = (tint >> 16) & 255, tg = (tint >> 8) & 255, tb = tint & 255;
    for (std::uint32_t& p : px)
      p = ((p >> 24) * ta / 255) << 24 | (((p >> 16) & 255) * tr / 255) << 16 | (((p >> 8) & 255) * tg / 255) << 8 |
          (p & 255) * tb / 255;
  }
  if (atlas_ && atlas_->Place(px.data(), img.width, img.height, img.width, slot)) {
    pic.texture = slot->texture;
    pic.src = slot->rect;
  } else {
    pic.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, img.width, img.height);
    if (!pic.texture) {
      SDL_Log("pulsora: cannot make a %dx%d texture: %s", img.width, img.height, SDL_GetError());
      return pic;
    }
    SDL_UpdateTexture(pic.texture, nullptr, px.data(), img.width * 4);
  }
  pic.width = img.width;
  pic.height = img.height;
  pic.opaque = std::all_of(px.begin(), px.end(), [](std::uint32_t p) { return (p >> 24) == 0xff; });
  pic.solid = pic.opaque && std::all_of(px.begin(), px.end(), [&](std::uint32_t p) { return p == px.front(); });
  pic.argb = px.front();
  if (!slot->texture) SDL_SetTextureBlendMode(pic.texture, pic.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return pic;
}

}  // namespace psdl
