#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Image.h"
#include "platform/sdl/Atlas.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace psdl {

// Identifies one generated picture: what it shows (`source`), at which pixel size, in
// which variant (mirrored, grey, a panel's radius ...).
struct TextureKey {
  const void* source = nullptr;
  int width = 0;
  int height = 0;
  std::uint32_t variant = 0;
  std::uint32_t extra = 0;
  // A colour multiplied into the picture when it is made, as ARGB (white: none).
  std::uint32_t tint = 0xffffffffu;
  bool operator==(const TextureKey&) const = default;
};

// Hashes a key for the cache's table.
struct TextureKeyHash {
  size_t operator()(const TextureKey& k) const;
};

// Variant bits understood by the cache itself.
enum TextureVariant : std::uint32_t {
  kMirrorX = 1u << 30,  // the picture flipped left to right when it is made
  kGrey = 1u << 29,     // the picture turned to greys when it is made (disabled controls)
};

// A texture with what the renderer needs to know to copy it the cheapest way.
struct Picture {
  SDL_Texture* texture = nullptr;
  PixelRect src;  // the picture in `texture`; empty: all of it
  int width = 0, height = 0;
  bool opaque = false;     // every pixel fully opaque: copies need no blending
  bool solid = false;      // opaque and of one colour: a copy is a fill
  std::uint32_t argb = 0;  // that colour
};

// Owns the textures the renderer draws with. A picture is made once per key and kept
// while it is drawn; one that has not been drawn for a while is let go.
class TextureCache {
 public:
  explicit TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture for `key`, made with `make()` the first time it is asked for. `keepAlive`
  // holds the picture's source while its texture lives, so its address cannot be reused
  // by another source. Null when the picture is empty.
  template <class Make>
  const Picture& Get(const TextureKey& key, Make&& make, std::shared_ptr<const void> keepAlive = {}) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      Entry e;
      e.picture = Upload(make(), key.variant, key.tint, &e.slot);
      e.keepAlive = std::move(keepAlive);
      ++made_;
      if (e.picture.texture) fresh_.push_back(e.picture.texture);
      it = entries_.emplace(key, std::move(e)).first;
    }
    it->second.lastUsed = frame_;
    return it->second.picture;
  }

  // Marks the end of a drawn frame; textures unused for `kKeepFrames` frames are freed.
  void EndFrame();
  // Frees every texture.
  void Clear();
  // Packs the pictures that fit into `atlas` from now on (null: a texture each). Frees
  // every texture.
  void SetAtlas(Atlas* atlas);

  // Number of pictures made so far (a picture is never made twice while it is in use).
  long made() const { return made_; }
  size_t size() const { return entries_.size(); }
  // Whether `texture` was made since the last EndFrame: a freed texture's address may come
  // back for a new picture, so the same pointer does not always mean the same picture.
  bool Fresh(const SDL_Texture* texture) const;

  // Frames a texture survives without being drawn.
  // Longer than a slow breathing cycle, so its largest sizes are not made again each time.
  static constexpr long kKeepFrames = 600;

 private:
  struct Entry {
    Picture picture;
    Atlas::Slot slot;  // where it is in the atlas, if it is there
    std::shared_ptr<const void> keepAlive;
    long lastUsed = 0;
  };
  Picture Upload(const pe::Image& image, std::uint32_t variant, std::uint32_t tint, Atlas::Slot* slot);
  void Free(Entry& e);

  SDL_Renderer* renderer_;
  Atlas* atlas_ = nullptr;
  std::unordered_map<TextureKey, Entry, TextureKeyHash> entries_;
  long frame_ = 0;
  long made_ = 0;
  std::vector<SDL_Texture*> fresh_;
};

// Converts a straight-alpha RGBA picture to 32-bit ARGB words (the renderer's own pixel
// layout, so blits need no conversion). Fully transparent pixels take the colour of an
// opaque neighbour, so scaled drawing does not fringe the edges with black.
void ToArgb(const pe::Image& image, bool mirrorX, bool grey, std::uint32_t* out);

}  // namespace psdl
