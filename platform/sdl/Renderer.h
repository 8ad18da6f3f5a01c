#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/engine/World.h"
#include "platform/sdl/TextPainter.h"
#include "platform/sdl/TextureCache.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Vertex;

namespace psdl {

// What the renderer has done so far, for tests and the benchmark.
struct RenderStats {
  long frames = 0;
  long picturesMade = 0;    // sprite and panel textures generated
  long labelsRendered = 0;  // text textures rendered
  int drawCalls = 0;        // copies and fills issued in the last frame
  double pixelsDrawn = 0;   // screen pixels those covered, counted once per copy
  double pixelsBlended = 0; // of them, those blended over what was there
  int offscreenCopies = 0;  // of them, how many fell wholly outside the screen
  long framesSkipped = 0;   // frames left as they were: no different from the one drawn
  double pixelsRedrawn = 0; // output pixels the last frame drew again (0: none, the screen: all)
  int batches = 0;          // draws handed to SDL for the last frame's copies and fills
};

// Draws a world through an SDL renderer: the world's sprites and texts back to front,
// then the UI canvases in their order. Every size follows the screen height; pictures are
// made at the pixel size they are drawn at and kept while they are in use.
//
// A sprite is drawn `size.x` world units wide and `size.y / aspect` high at scale 1,
// centred on its object; a negative scale mirrors it.
class Renderer {
 public:
  // Draws with `renderer`, which stays the caller's (a window's renderer).
  explicit Renderer(SDL_Renderer* renderer);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // A renderer that draws into a picture of its own, `width` x `height` pixels, with no
  // window and no display (SDL's software renderer). Null with `error` when it cannot.
  static std::unique_ptr<Renderer> Offscreen(int width, int height, std::string* error = nullptr);

  // Clears the target and draws the world as it is now. Does not present. A frame that
  // would be drawn as the one on the target, with the same pictures and every box within a
  // quarter of an output pixel, is left as it is: false then, and there is nothing new to
  // present.
  bool Draw(const pe::World& world);
  // The target lost what was drawn (a window uncovered or resized): the next Draw draws.
  void Invalidate() { invalid_ = true; }

  // Saves what the last Draw produced as a PNG file, making the folders it needs. Only an
  // offscreen renderer keeps its picture; a window's renderer answers false.
  bool SavePng(const std::string& path, std::string* error = nullptr);

  // The picture of an offscreen renderer with every queued draw done (null for a window's).
  SDL_Surface* surface();
  // The SDL renderer drawn with (present it, or read it back).
  SDL_Renderer* sdl() const { return renderer_; }

  // Pictures drawn in one steady colour are made in that colour, so that copies need no
  // colour modulation (the software blitters' slow path). Off, every copy is tinted.
  bool bakeTints = true;
  // Packs the pictures and labels into a few atlas textures and hands a frame's copies to
  // SDL as batches of triangles, one per run of copies from the same texture: a GPU pays
  // for each draw, not for each sprite. On by default on a GPU; the software renderer
  // draws copies one by one faster than it draws triangles, and redraws in part.
  void SetBatching(bool on);
  bool batching() const { return atlas_ != nullptr; }
  // The colour the target is cleared with before each frame.
  pe::Color clearColor{0.976f, 0.960f, 0.933f, 1};
  // Uses these font files instead of the ones fontconfig finds.
  void SetFonts(const FontFiles& files) { text_.SetFonts(files); }
  // Counts of the work done so far.
  const RenderStats& stats() const { return stats_; }
  // Frees every texture; they are made again as they are drawn.
  void ClearCaches();

  // How long a button looks pressed after it was pressed, in unscaled seconds.
  static constexpr float kPressedSeconds = 0.15f;

  // One draw of a frame, kept to compare the frame with the next one: a clear, an opaque
  // fill or a copy of a texture tinted by r, g, b, a, in screen pixels.
  struct Command {
    enum Kind : unsigned char { kClear, kFill, kCopy } kind;
    SDL_Texture* texture;
    float x, y, w, h;
    unsigned char r, g, b, a;
    bool blend;
    double angle;
    bool flipY;
    PixelRect src = {};  // the part of `texture` copied; empty: all of it
    // The same draw, its box and turn within `tolerance` screen pixels of `o`'s.
    bool Near(const Command& o, float tolerance) const;
  };
  // The draws of the frame on the target, in order; their textures live while they are
  // drawn.
  const std::vector<Command>& frameDraws() const { return last_; }

 private:
  // What a control's state does to the look of it and of its children: a pressed button
  // shrinks about its centre and darkens, a disabled one turns grey and pale.
  struct UiState {
    float a = 1, bx = 0, by = 0;  // p -> a * p + b, in screen pixels
    float shade = 1;              // multiplies the rgb of the tint
    float alpha = 1;
    bool grey = false;
  };
  struct Item {
    float z;
    int order;
    int seq;
    const pe::GameObject* obj;
    const pe::SpriteRenderer* sprite;  // null: a world text
  };

  void CollectWorld(const pe::GameObject& o);
  void DrawSprite(const pe::GameObject& o, const pe::SpriteRenderer& sr);
  void DrawWorldText(const pe::GameObject& o, const pe::Text& t);
  void DrawUiNode(const pe::GameObject& o, const UiState& st);
  void DrawUiImage(const pe::UiImage& img, const pe::Rect& r, const UiState& st, float scale);
  void DrawUiText(const pe::Text& t, const pe::Rect& r, const UiState& st, float scale);
  // Draws a label designed at `designPx` (output pixels at scale 1) at `drawScale` times
  // that size, aligned in `box` (SDL coordinates, y down).
  void DrawLabel(const void* owner, const pe::Text& t, int designPx, int wrapPx, float drawScale, float boxX,
                 float boxY, float boxW, float boxH, pe::Color tint);
  void Issue(const Command& c);
  // Issues a frame's draws, runs of atlas copies as one batch each where batching is on.
  void Submit(const std::vector<Command>& draws);
  // One batch of triangles for the atlas copies in [from, to), all from one texture.
  void IssueBatch(const Command* from, const Command* to);
  // Draws again only the boxes where this frame differs from the one on the target, with
  // every draw that touches them; false where the frame must be drawn whole.
  bool DrawChanges(float tolerance);
  // The picture for `key`, with the tint baked in where it is steady: `tint` is then left
  // white, for the copy.
  const psdl::Picture& PictureFor(TextureKey key, const std::function<pe::Image()>& make, std::shared_ptr<const void> keepAlive,
                         pe::Color& tint);
  void Copy(const Picture& pic, float x, float y, float w, float h, pe::Color tint, double angle = 0, bool flipY = false);
  void CopyTexture(SDL_Texture* tex, PixelRect src, float x, float y, float w, float h, pe::Color tint, double angle,
                   bool flipY, bool blend);
  void Count(float x, float y, float w, float h, bool blended = false);
  // Whether a copy at this box leaves no pixel of the screen uncovered.
  bool Covers(float x, float y, float w, float h) const;
  // Issues the frame's clear if it is still pending, unless the draw to come covers it.
  void Clear(bool covered);
  // Shrinks a picture size to what the screen and the renderer allow; true if it did.
  bool FitPicture(int& tw, int& th) const;
  void EnsureLogicalSize(pe::Vec2 screen);
  // The pixel size a picture drawn `px` output pixels wide is made at.
  int PictureSize(float px) const;
  // Where pictures are drawn one to one, moves the box to the picture's whole pixels.
  void Snap(float& x, float& y, float& w, float& h, int tw, int th) const;

  // What an offscreen renderer owns; declared first so that it goes last, after the
  // textures made with it.
  struct Target {
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr;
    ~Target();
  };
  Target owned_;
  SDL_Renderer* renderer_;
  std::unique_ptr<Atlas> atlas_;  // before the caches, which give their pictures back to it
  TextureCache textures_;
  TextPainter text_;
  RenderStats stats_;
  std::vector<Item> items_;
  // The world asks to leave this object (and its children) out of the picture.
  bool Hidden(const pe::GameObject& o) const;
  const pe::World* world_ = nullptr;
  pe::Vec2 screen_;
  float pixelScale_ = 1;  // output pixels per screen pixel
  float now_ = 0;
  bool exactSizes_ = false;
  bool HasBars() const;
  bool barsShown_ = false;  // the target is wider or taller than the screen drawn on it
  bool clearPending_ = false;
  bool invalid_ = true;
  std::vector<Command> commands_, last_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  // The pictures asked for in a tint this frame and the last one.
  std::unordered_set<TextureKey, TextureKeyHash> tintsNow_, tintsLast_;
  std::pair<int, int> maxTexture_{0, 0};  // the renderer's limit, 0 where it has none
};

// A function for `world.captureScreen`: it draws the world as it is at that moment into an
// offscreen picture of the screen's size and saves it as PNG. It needs no window, so it
// serves the headless runs and the window alike.
std::function<bool(const std::string& path, std::string* error)> MakeCapture(const pe::World& world);

// Rounds a pixel size up to the size step pictures are cached at where the renderer
// filters scaled copies (a GPU); the software renderer makes them at their exact size.
int SizeBucket(float px);

}  // namespace psdl
