#pragma once
#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace psdl {

// A rectangle of pixels in a texture.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// Pictures packed into a few large textures, so that a frame's copies share a texture and
// go to the GPU in a few batches instead of one draw each. Every picture keeps a border of
// its own edge pixels around it: a filtered copy samples half a texel past its edge, and
// there finds what a texture of its own would give (its edge, clamped), not a neighbour.
class Atlas {
 public:
  explicit Atlas(SDL_Renderer* renderer, int pageSize = 2048);
  ~Atlas();
  Atlas(const Atlas&) = delete;
  Atlas& operator=(const Atlas&) = delete;

  struct Slot {
    SDL_Texture* texture = nullptr;
    PixelRect rect;  // the picture in `texture`
    PixelRect cell;  // what it holds of the page, its border included
  };
  // Copies `w` x `h` ARGB pixels (rows `pitch` pixels apart) into a page. False where the
  // picture is larger than `kMaxSide` or no page has room: it then needs a texture of its own.
  bool Place(const std::uint32_t* pixels, int w, int h, int pitch, Slot* out);
  // Gives a placed picture's room back.
  void Release(const Slot& slot);
  // A white block of the first page: a fill drawn as a copy of it joins the copies' batch.
  Slot White();

  int pages() const { return static_cast<int>(pages_.size()); }
  int pageSize() const { return size_; }
  // Pictures larger than this on a side are left out: a few of them would fill a page.
  static constexpr int kMaxSide = 512;
  static constexpr int kMaxPages = 4;

 private:
  struct Shelf {
    int y, h, x;
  };
  struct Page {
    SDL_Texture* texture = nullptr;
    std::vector<Shelf> shelves;
    std::vector<PixelRect> free;  // cells given back, for pictures of about their size
    int top = 0;                  // the height the shelves take
    int live = 0;                 // pictures placed and not given back
  };
  bool AddPage();
  void Reset(Page& p);
  bool Room(Page& p, int cw, int ch, PixelRect* cell);

  SDL_Renderer* renderer_;
  int size_;
  std::vector<Page> pages_;
};

}  // namespace psdl
