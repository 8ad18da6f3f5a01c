#include "platform/sdl/Atlas.h"

#include <SDL.h>

#include <algorithm>

namespace psdl {

namespace {
constexpr int kBorder = 1;
constexpr int kWhiteSide = 4;
}  // namespace

Atlas::Atlas(SDL_Renderer* renderer, int pageSize) : renderer_(renderer), size_(pageSize) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    if (info.max_texture_width > 0) size_ = std::min(size_, info.max_texture_width);
    if (info.max_texture_height > 0) size_ = std::min(size_, info.max_texture_height);
  }
}

Atlas::~Atlas() {
  for (Page& p : pages_) SDL_DestroyTexture(p.texture);
}

void Atlas::Reset(Page& p) {
  p.shelves.clear();
  p.free.clear();
  p.live = 0;
  // The white block stays at the corner of every page, on a shelf of its own.
  p.top = kWhiteSide + 2 * kBorder;
}

bool Atlas::AddPage() {
  if (pages() >= kMaxPages || size_ < 64) return false;
  Page p;
  p.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size_, size_);
  if (!p.texture) return false;
  SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
  const int side = kWhiteSide + 2 * kBorder;
  std::vector<std::uint32_t> white(static_cast<size_t>(side) * side, 0xffffffffu);
  SDL_Rect r{0, 0, side, side};
  SDL_UpdateTexture(p.texture, &r, white.data(), side * 4);
  Reset(p);
  pages_.push_back(std::move(p));
  return true;
}

bool Atlas::Room(Page& p, int cw, int ch, PixelRect* cell) {
  // A cell given back of about this size first: pictures come and go at a few sizes.
  for (size_t i = 0; i < p.free.size(); ++i) {
    const PixelRect& f = p.free[i];
    if (f.w >= cw && f.h >= ch && f.w <= cw + cw / 4 + 8 && f.h <= ch + ch / 4 + 8) {
      *cell = f;
      p.free.erase(p.free.begin() + static_cast<long>(i));
      return true;
    }
  }
  // Then the end of a shelf not much taller than the picture.
  for (Shelf& s : p.shelves) {
    if (s.h >= ch && s.h <= ch + ch / 4 + 8 && s.x + cw <= size_) {
      *cell = {s.x, s.y, cw, s.h};
      s.x += cw;
      return true;
    }
  }
  // Then a new shelf.
  if (p.top + ch > size_ || cw > size_) return false;
  p.shelves.push_back({p.top, ch, cw});
  *cell = {0, p.top, cw, ch};
  p.top += ch;
  return true;
}

bool Atlas::Place(const std::uint32_t* pixels, int w, int h, int pitch, Slot* out) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  const int cw = w + 2 * kBorder, ch = h + 2 * kBorder;
  PixelRect cell;
  Page* page = nullptr;
  for (Page& p : pages_)
    if (Room(p, cw, ch, &cell)) {
      page = &p;
      break;
    }
  if (!page) {
    if (!AddPage() || !Room(pages_.back(), cw, ch, &cell)) return false;
    page = &pages_.back();
  }
  // The picture with its edge pixels repeated once around it.
  std::vector<std::uint32_t> px(static_cast<size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y) {
    const std::uint32_t* row = pixels + static_cast<size_t>(std::clamp(y - kBorder, 0, h - 1)) * pitch;
    for (int x = 0; x < cw; ++x) px[static_cast<size_t>(y) * cw + x] = row[std::clamp(x - kBorder, 0, w - 1)];
  }
  SDL_Rect r{cell.x, cell.y, cw, ch};
  if (SDL_UpdateTexture(page->texture, &r, px.data(), cw * 4) != 0) {
    page->free.push_back(cell);
    return false;
  }
  ++page->live;
  *out = {page->texture, {cell.x + kBorder, cell.y + kBorder, w, h}, cell};
  return true;
}

void Atlas::Release(const Slot& slot) {
  for (Page& p : pages_) {
    if (p.texture != slot.texture) continue;
    if (--p.live <= 0)
      Reset(p);  // empty: its shelves start again
    else
      p.free.push_back(slot.cell);
    return;
  }
}

Atlas::Slot Atlas::White() {
  if (pages_.empty() && !AddPage()) return {};
  // The middle of the block: a filtered copy of it reads nothing but white.
  return {pages_.front().texture, {kBorder + 1, kBorder + 1, kWhiteSide - 2, kWhiteSide - 2}, {}};
}

}  // namespace psdl
