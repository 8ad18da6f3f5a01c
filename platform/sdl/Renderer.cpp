#include "platform/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/sdl/Panels.h"

namespace psdl {

namespace {

// Panels are keyed by their look, not by a source object.
const char kPanelSource = 0;

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

pe::Color Desaturate(pe::Color c) {
  float lum = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  const float k = 0.8f;
  return {pe::Lerp(c.r, lum, k), pe::Lerp(c.g, lum, k), pe::Lerp(c.b, lum, k), c.a};
}

// Rounds a draw scale up to a quarter octave, so an animated label is rendered at a few
// sizes and scaled down a little between them, instead of once per frame.
float ScaleBucket(float s) {
  s = std::clamp(s, 0.125f, 8.0f);
  return std::exp2(std::ceil(std::log2(s) * 4.0f - 1e-3f) / 4.0f);
}

float TotalRotation(const pe::GameObject& o) {
  float deg = 0;
  for (const pe::GameObject* p = &o; p; p = p->parent()) deg += p->localRotation;
  return deg;
}

}  // namespace

int SizeBucket(float px) {
  int n = static_cast<int>(std::ceil(px - 1e-3f));
  return std::max(8, (n + 7) / 8 * 8);
}

Renderer::Target::~Target() {
  if (renderer) SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
}

Renderer::Renderer(SDL_Renderer* renderer) : renderer_(renderer), textures_(renderer), text_(renderer) {
  // Software blits scale with nearest pixels, which frays soft edges and costs time; there
  // pictures are made at the exact size they are drawn at and copied one to one.
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    exactSizes_ = info.flags & SDL_RENDERER_SOFTWARE;
    maxTexture_ = {info.max_texture_width, info.max_texture_height};
  }
  SetBatching(!exactSizes_);
}

void Renderer::SetBatching(bool on) {
  if (on == batching()) return;
  textures_.SetAtlas(nullptr);
  text_.SetAtlas(nullptr);
  atlas_ = on ? std::make_unique<Atlas>(renderer_) : nullptr;
  textures_.SetAtlas(atlas_.get());
  text_.SetAtlas(atlas_.get());
  invalid_ = true;
  last_.clear();
}

bool Renderer::FitPicture(int& tw, int& th) const {
  // Never larger than the screen it is drawn on, nor than the renderer takes; a bigger
  // sprite is drawn from a smaller picture, scaled.
  int maxW = static_cast<int>(std::ceil(screen_.x * pixelScale_)), maxH = static_cast<int>(std::ceil(screen_.y * pixelScale_));
  if (maxTexture_.first > 0) maxW = std::min(maxW, maxTexture_.first);
  if (maxTexture_.second > 0) maxH = std::min(maxH, maxTexture_.second);
  if (tw <= maxW && th <= maxH) return false;
  double k = std::min(static_cast<double>(maxW) / tw, static_cast<double>(maxH) / th);
  tw = std::max(1, static_cast<int>(tw * k));
  th = std::max(1, static_cast<int>(th * k));
  return true;
}

int Renderer::PictureSize(float px) const {
  return exactSizes_ ? std::max(1, static_cast<int>(std::lround(px))) : SizeBucket(px);
}

void Renderer::Snap(float& x, float& y, float& w, float& h, int tw, int th) const {
  if (!exactSizes_) return;
  float cx = x + w * 0.5f, cy = y + h * 0.5f;
  // A hair over the whole pixel, so that SDL's truncation back to pixels lands on it.
  const float hair = 0.01f;
  w = (tw + hair) / pixelScale_;
  h = (th + hair) / pixelScale_;
  auto whole = [&](float v) {
    float px = std::round(v * pixelScale_);
    return (px >= 0 ? px + hair : px - hair) / pixelScale_;  // truncation goes towards zero
  };
  x = whole(cx - w * 0.5f);
  y = whole(cy - h * 0.5f);
}

Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Offscreen(int width, int height, std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "offscreen picture of no size";
    return nullptr;
  }
  // The same pixel layout as the textures, so that blits need no conversion.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
  if (!r) {
    if (error) *error = SDL_GetError();
    if (s) SDL_FreeSurface(s);
    return nullptr;
  }
  std::unique_ptr<Renderer> out(new Renderer(r));
  out->owned_.renderer = r;
  out->owned_.surface = s;
  return out;
}

SDL_Surface* Renderer::surface() {
  if (owned_.surface) SDL_RenderFlush(renderer_);  // draws are queued until asked for
  return owned_.surface;
}

void Renderer::ClearCaches() {
  invalid_ = true;
  last_.clear();
  textures_.Clear();
  FontFiles files = text_.fonts();
  text_.SetFonts(files);
}

void Renderer::EnsureLogicalSize(pe::Vec2 screen) {
  int wantW = static_cast<int>(std::lround(screen.x)), wantH = static_cast<int>(std::lround(screen.y));
  int outW = 0, outH = 0, logW = 0, logH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  SDL_RenderGetLogicalSize(renderer_, &logW, &logH);
  if (logW == 0 && outW == wantW && outH == wantH) return;  // already one to one
  if (logW != wantW || logH != wantH) SDL_RenderSetLogicalSize(renderer_, wantW, wantH);
}

bool Renderer::Draw(const pe::World& world) {
  world_ = &world;
  screen_ = world.camera.screen;
  now_ = world.time.unscaledTime;
  stats_.drawCalls = 0;
  stats_.pixelsDrawn = 0;
  stats_.pixelsBlended = 0;
  stats_.offscreenCopies = 0;
  stats_.pixelsRedrawn = 0;
  stats_.batches = 0;
  if (screen_.x < 1 || screen_.y < 1) return false;
  EnsureLogicalSize(screen_);
  const long picturesBefore = textures_.made(), labelsBefore = text_.rendered();
  commands_.clear();
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer_, &sx, &sy);
  pixelScale_ = sy > 0 ? sy : 1;

  // The clear waits for the first draw: one that covers the screen opaquely makes it moot,
  // unless the target has bars beside the screen (a turned phone), which take the clear's
  // colour instead of staying black.
  clearPending_ = true;
  barsShown_ = HasBars();

  // The world, back to front: higher z first, then by order, then in tree order.
  items_.clear();
  for (const auto& root : world.roots())
    if (root->live() && root->activeSelf() && !root->Get<pe::Canvas>()) CollectWorld(*root);
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    if (a.z != b.z) return a.z > b.z;
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  });
  for (const Item& it : items_) {
    if (it.sprite)
      DrawSprite(*it.obj, *it.sprite);
    else if (const auto* t = it.obj->Get<pe::Text>())
      DrawWorldText(*it.obj, *t);
  }

  // Then the canvases over it, lowest order first.
  std::vector<const pe::GameObject*> canvases;
  for (const auto& root : world.roots())
    if (root->live() && root->activeSelf() && root->Get<pe::Canvas>()) canvases.push_back(root.get());
  std::stable_sort(canvases.begin(), canvases.end(), [](const pe::GameObject* a, const pe::GameObject* b) {
    return a->Get<pe::Canvas>()->order < b->Get<pe::Canvas>()->order;
  });
  for (const pe::GameObject* c : canvases) DrawUiNode(*c, UiState{});
  Clear(false);

  // A frame like the one on the target, made of the same pictures, is not drawn again.
  // "Like" allows a quarter of an output pixel: a slow swell moves its edges by a tenth
  // of a pixel a frame, which no eye tells from the frame before. The comparison is with
  // what is on the target, so such steps add up until they show, and then it is drawn.
  const float tolerance = 0.25f / pixelScale_;
  bool same = !invalid_ && commands_.size() == last_.size() && textures_.made() == picturesBefore &&
              text_.rendered() == labelsBefore;
  for (size_t i = 0; same && i < commands_.size(); ++i) same = commands_[i].Near(last_[i], tolerance);
  if (!same && !DrawChanges(tolerance)) {
    Submit(commands_);
    std::swap(commands_, last_);
    stats_.pixelsRedrawn = static_cast<double>(screen_.x) * screen_.y * pixelScale_ * pixelScale_;
  }
  if (same) stats_.pixelsRedrawn = 0;
  invalid_ = false;

  textures_.EndFrame();
  text_.EndFrame();
  std::swap(tintsNow_, tintsLast_);
  tintsNow_.clear();
  stats_.frames++;
  stats_.picturesMade = textures_.made();
  stats_.labelsRendered = text_.rendered();
  if (same) stats_.framesSkipped++;
  return !same;
}

bool Renderer::DrawChanges(float tolerance) {
  constexpr size_t kMaxBoxes = 64;
  // Only a target that keeps its pixels from one frame to the next (the software
  // renderer's surface) can be drawn over in part; a GPU's back buffer is lost at each
  // present. A frame of another shape is drawn whole.
  if (!exactSizes_ || invalid_ || commands_.size() != last_.size() || commands_.empty()) return false;
  // The boxes that change, in whole output pixels: where each changed draw was and is.
  struct Box {
    int x0, y0, x1, y1;
    long area() const { return static_cast<long>(x1 - x0) * (y1 - y0); }
  };
  std::vector<Box> boxes;
  const int outW = static_cast<int>(std::lround(screen_.x * pixelScale_)),
            outH = static_cast<int>(std::lround(screen_.y * pixelScale_));
  auto add = [&](const Command& c) {
    float reach = c.angle != 0 ? std::hypot(c.w, c.h) * 0.5f : 0;
    float cx = c.x + c.w * 0.5f, cy = c.y + c.h * 0.5f;
    float hw = std::max(c.w * 0.5f, reach), hh = std::max(c.h * 0.5f, reach);
    // A pixel more on every side: truncation and rotation round by up to one.
    Box b{std::max(0, static_cast<int>(std::floor((cx - hw) * pixelScale_)) - 1),
          std::max(0, static_cast<int>(std::floor((cy - hh) * pixelScale_)) - 1),
          std::min(outW, static_cast<int>(std::ceil((cx + hw) * pixelScale_)) + 1),
          std::min(outH, static_cast<int>(std::ceil((cy + hh) * pixelScale_)) + 1)};
    if (b.x1 > b.x0 && b.y1 > b.y0) boxes.push_back(b);
  };
  // What stays is drawn as it is on the target, not as it moved within the tolerance, so
  // that inside and outside the changed boxes it lies on the same pixels.
  std::vector<Command>& next = commands_;
  for (size_t i = 0; i < next.size(); ++i) {
    const Command& was = last_[i];
    Command& now = next[i];
    bool changed = !now.Near(was, tolerance) || (now.texture && (textures_.Fresh(now.texture) || text_.Fresh(now.texture)));
    if (!changed) {
      now = was;
      continue;
    }
    if (now.kind == Command::kClear || was.kind == Command::kClear) return false;
    add(was);
    add(now);
  }
  // Overlapping boxes become one (a sphere's shadow, ball and badge move together); very
  // many become their union.
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size();) {
      Box& a = boxes[i];
      const Box& b = boxes[j];
      if (a.x0 > b.x1 || b.x0 > a.x1 || a.y0 > b.y1 || b.y0 > a.y1) {
        ++j;
        continue;
      }
      a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
      boxes.erase(boxes.begin() + static_cast<long>(j));
      j = i + 1;  // the grown box may now touch one passed over
    }
  }
  if (boxes.size() > kMaxBoxes) {
    Box u = boxes.front();
    for (const Box& b : boxes) u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::max(u.x1, b.x1), std::max(u.y1, b.y1)};
    boxes = {u};
  }
  long area = 0;
  for (const Box& b : boxes) area += b.area();
  // Past about half the screen the skipped draws save less than the clipping costs.
  if (area > static_cast<long>(outW) * outH / 2) return false;

  for (const Box& b : boxes) {
    // The clip is in the renderer's logical pixels; rounded outwards it still holds the box.
    SDL_Rect clip{static_cast<int>(std::floor(b.x0 / pixelScale_)), static_cast<int>(std::floor(b.y0 / pixelScale_)), 0,
                  0};
    clip.w = static_cast<int>(std::ceil(b.x1 / pixelScale_)) - clip.x;
    clip.h = static_cast<int>(std::ceil(b.y1 / pixelScale_)) - clip.y;
    SDL_RenderSetClipRect(renderer_, &clip);
    const float x0 = static_cast<float>(clip.x), y0 = static_cast<float>(clip.y), x1 = x0 + clip.w, y1 = y0 + clip.h;
    for (const Command& c : next) {
      if (c.kind == Command::kClear) {
        // A clear ignores the clip: fill the box instead.
        Issue({Command::kFill, nullptr, x0, y0, x1 - x0, y1 - y0, c.r, c.g, c.b, 255, false, 0, false});
        continue;
      }
      float reach = c.angle != 0 ? std::hypot(c.w, c.h) * 0.5f : 0;
      float cx = c.x + c.w * 0.5f, cy = c.y + c.h * 0.5f;
      float hw = std::max(c.w * 0.5f, reach) + 1, hh = std::max(c.h * 0.5f, reach) + 1;
      if (cx + hw < x0 || cx - hw > x1 || cy + hh < y0 || cy - hh > y1) continue;
      Issue(c);
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  std::swap(commands_, last_);
  stats_.pixelsRedrawn = static_cast<double>(area);
  return true;
}

bool Renderer::Command::Near(const Command& o, float tolerance) const {
  if (kind != o.kind || texture != o.texture || src != o.src || r != o.r || g != o.g || b != o.b || a != o.a || blend != o.blend ||
      flipY != o.flipY)
    return false;
  auto close = [tolerance](float p, float q) { return std::fabs(p - q) <= tolerance; };
  if (!close(x, o.x) || !close(y, o.y) || !close(x + w, o.x + o.w) || !close(y + h, o.y + o.h)) return false;
  // A turn moves the corners furthest, by the angle times half the diagonal.
  const double turn = std::fabs(angle - o.angle) * (3.14159265358979 / 180.0) * std::hypot(w, h) * 0.5;
  return turn <= tolerance;
}

void Renderer::Submit(const std::vector<Command>& draws) {
  const Command* end = draws.data() + draws.size();
  for (const Command* c = draws.data(); c != end;) {
    if (!batching() || c->kind != Command::kCopy || c->src.w <= 0) {
      Issue(*c++);
      continue;
    }
    // A run of copies from one atlas page goes as one draw: blended, or copied where every
    // one of them is opaque (a GPU fills those faster than it blends them).
    const Command* run = c;
    while (c != end && c->kind == Command::kCopy && c->texture == run->texture && c->src.w > 0 && c->blend == run->blend)
      ++c;
    SDL_SetTextureBlendMode(run->texture, run->blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    IssueBatch(run, c);
  }
}

void Renderer::IssueBatch(const Command* from, const Command* to) {
  int tw = 0, th = 0;
  SDL_QueryTexture(from->texture, nullptr, nullptr, &tw, &th);
  if (tw <= 0 || th <= 0) return;
  vertices_.clear();
  indices_.clear();
  for (const Command* c = from; c != to; ++c) {
    const float u0 = static_cast<float>(c->src.x) / tw, u1 = static_cast<float>(c->src.x + c->src.w) / tw;
    float v0 = static_cast<float>(c->src.y) / th, v1 = static_cast<float>(c->src.y + c->src.h) / th;
    if (c->flipY) std::swap(v0, v1);
    // Turned clockwise about the box's centre by `angle` degrees, as SDL_RenderCopyEx turns.
    const double rad = c->angle * (3.14159265358979 / 180.0);
    const float cs = static_cast<float>(std::cos(rad)), sn = static_cast<float>(std::sin(rad));
    const float cx = c->x + c->w * 0.5f, cy = c->y + c->h * 0.5f, hw = c->w * 0.5f, hh = c->h * 0.5f;
    const SDL_Color col{c->r, c->g, c->b, c->a};
    const int base = static_cast<int>(vertices_.size());
    const float corners[4][4] = {{-hw, -hh, u0, v0}, {hw, -hh, u1, v0}, {hw, hh, u1, v1}, {-hw, hh, u0, v1}};
    for (const auto& k : corners)
      vertices_.push_back({{cx + k[0] * cs - k[1] * sn, cy + k[0] * sn + k[1] * cs}, col, {k[2], k[3]}});
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
  }
  SDL_RenderGeometry(renderer_, from->texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
  stats_.batches++;
}

void Renderer::Issue(const Command& c) {
  if (c.kind != Command::kClear) stats_.batches++;
  SDL_FRect dst{c.x, c.y, c.w, c.h};
  const SDL_Rect src{c.src.x, c.src.y, c.src.w, c.src.h};
  const SDL_Rect* part = c.src.w > 0 ? &src : nullptr;
  switch (c.kind) {
    case Command::kClear:
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
      SDL_RenderClear(renderer_);
      return;
    case Command::kFill:
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
      SDL_RenderFillRectF(renderer_, &dst);
      return;
    case Command::kCopy:
      // Software copies are one to one; the rare scaled one takes the fast nearest path.
      if (exactSizes_) SDL_SetTextureScaleMode(c.texture, SDL_ScaleModeNearest);
      SDL_SetTextureBlendMode(c.texture, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
      SDL_SetTextureAlphaMod(c.texture, c.a);
      if (c.angle == 0 && !c.flipY)
        SDL_RenderCopyF(renderer_, c.texture, part, &dst);
      else
        SDL_RenderCopyExF(renderer_, c.texture, part, &dst, c.angle, nullptr, c.flipY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
      return;
  }
}

bool Renderer::Hidden(const pe::GameObject& o) const {
  return world_ && world_->hiddenFromView && world_->hiddenFromView(o);
}

void Renderer::CollectWorld(const pe::GameObject& o) {
  if (!o.live() || !o.activeSelf() || o.rect() || Hidden(o)) return;
  float z = o.Position().z;
  if (const auto* sr = o.Get<pe::SpriteRenderer>(); sr && sr->enabled && sr->sprite && sr->color.a > 0)
    items_.push_back({z, sr->order, static_cast<int>(items_.size()), &o, sr});
  if (const auto* t = o.Get<pe::Text>(); t && t->enabled && !t->text.empty() && t->color.a > 0)
    items_.push_back({z, INT32_MAX, static_cast<int>(items_.size()), &o, nullptr});  // over sprites at its depth
  for (const auto& c : o.children()) CollectWorld(*c);
}

const Picture& Renderer::PictureFor(TextureKey key, const std::function<pe::Image()>& make,
                                 std::shared_ptr<const void> keepAlive, pe::Color& tint) {
  const std::uint32_t argb = static_cast<std::uint32_t>(Byte(tint.a)) << 24 |
                             static_cast<std::uint32_t>(Byte(tint.r)) << 16 |
                             static_cast<std::uint32_t>(Byte(tint.g)) << 8 | Byte(tint.b);
  // Only the software blitters pay for a tint, and a tint that changes from frame to frame
  // (a fade) would make a picture a frame: those stay tinted copies.
  if (bakeTints && exactSizes_ && argb != 0xffffffffu) {
    key.tint = argb;
    tintsNow_.insert(key);
    if (tintsLast_.count(key)) {
      tint = pe::Color::White();
      return textures_.Get(key, make, std::move(keepAlive));
    }
    key.tint = 0xffffffffu;
  }
  return textures_.Get(key, make, std::move(keepAlive));
}

void Renderer::Copy(const Picture& pic, float x, float y, float w, float h, pe::Color tint, double angle, bool flipY) {
  if (!pic.texture) return;
  const Uint8 a = Byte(tint.a);
  if (pic.solid && a == 255 && angle == 0) {
    // One opaque colour: a fill, tinted the way a copy would be.
    const Uint8 r = Byte(tint.r), g = Byte(tint.g), b = Byte(tint.b);
    auto mod = [](std::uint32_t c, Uint8 m) { return static_cast<Uint8>((c & 0xff) * m / 255); };
    Clear(Covers(x, y, w, h));
    if (batching()) {
      // A copy of the atlas's white in that colour, within the batch of the copies around it.
      const Atlas::Slot white = atlas_->White();
      if (white.texture) {
        commands_.push_back({Command::kCopy, white.texture, x, y, w, h, mod(pic.argb >> 16, r), mod(pic.argb >> 8, g),
                             mod(pic.argb, b), 255, false, 0, false, white.rect});
        Count(x, y, w, h);
        return;
      }
    }
    commands_.push_back({Command::kFill, nullptr, x, y, w, h, mod(pic.argb >> 16, r), mod(pic.argb >> 8, g),
                         mod(pic.argb, b), 255, false, 0, false});
    Count(x, y, w, h);
    return;
  }
  // Opaque pictures copy without blending unless the tint fades them.
  const bool opaque = pic.opaque && a == 255;
  Clear(opaque && angle == 0 && Covers(x, y, w, h));
  CopyTexture(pic.texture, pic.src, x, y, w, h, tint, angle, flipY, !opaque);
}

bool Renderer::Covers(float x, float y, float w, float h) const {
  // SDL truncates a float rectangle to whole output pixels.
  auto px = [this](float v) { return static_cast<long>(v * pixelScale_); };
  return px(x) <= 0 && px(y) <= 0 && px(x) + px(w) >= px(screen_.x) && px(y) + px(h) >= px(screen_.y);
}

bool Renderer::HasBars() const {
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) return false;
  SDL_Rect view{};
  SDL_RenderGetViewport(renderer_, &view);
  return std::lround(view.w * pixelScale_) < outW - 1 || std::lround(view.h * pixelScale_) < outH - 1;
}

void Renderer::Clear(bool covered) {
  if (!clearPending_) return;
  clearPending_ = false;
  if (covered && !barsShown_) return;
  commands_.push_back({Command::kClear, nullptr, 0, 0, 0, 0, Byte(clearColor.r), Byte(clearColor.g), Byte(clearColor.b),
                       255, false, 0, false});
}

void Renderer::Count(float x, float y, float w, float h, bool blended) {
  stats_.drawCalls++;
  float vw = std::min(x + w, screen_.x) - std::max(x, 0.0f), vh = std::min(y + h, screen_.y) - std::max(y, 0.0f);
  const double area = vw > 0 && vh > 0 ? static_cast<double>(vw) * vh * pixelScale_ * pixelScale_ : 0;
  stats_.pixelsDrawn += area;
  if (blended) stats_.pixelsBlended += area;
  if (vw <= 0 || vh <= 0) stats_.offscreenCopies++;
}

void Renderer::CopyTexture(SDL_Texture* tex, PixelRect src, float x, float y, float w, float h, pe::Color tint,
                           double angle, bool flipY, bool blend) {
  if (!tex) return;
  Clear(false);
  commands_.push_back({Command::kCopy, tex, x, y, w, h, Byte(tint.r), Byte(tint.g), Byte(tint.b), Byte(tint.a), blend,
                       angle, flipY, src});
  Count(x, y, w, h, blend);
}

void Renderer::DrawSprite(const pe::GameObject& o, const pe::SpriteRenderer& sr) {
  const pe::Camera& cam = world_->camera;
  pe::Vec3 s = o.LossyScale();
  float ppu = cam.PixelsPerUnit();
  float aspect = sr.sprite->aspect > 0 ? sr.sprite->aspect : 1;
  float w = std::fabs(s.x) * sr.size.x * ppu, h = std::fabs(s.y) * sr.size.y / aspect * ppu;
  if (w < 0.5f || h < 0.5f) return;
  pe::Vec2 c = cam.WorldToScreenPoint(o.Position());
  float x = c.x - w * 0.5f, y = (screen_.y - c.y) - h * 0.5f;
  float rot = TotalRotation(o);
  float reach = rot != 0 ? std::hypot(w, h) * 0.5f : 0;  // a turned sprite reaches further out
  if (x + w + reach < 0 || y + h + reach < 0 || x - reach > screen_.x || y - reach > screen_.y) return;

  // Mirroring left to right is baked into its own texture, so it stays a plain copy.
  bool mirror = (s.x < 0) != sr.flipX;
  int tw = PictureSize(w * pixelScale_), th = PictureSize(h * pixelScale_);
  if (!FitPicture(tw, th)) Snap(x, y, w, h, tw, th);
  const pe::Sprite* sprite = sr.sprite.get();
  pe::Color tint = sr.color;
  const psdl::Picture& tex =
      PictureFor({sprite, tw, th, mirror ? kMirrorX : 0u, 0},
              [&] { return sprite->generate ? sprite->generate(tw, th) : pe::Image(); }, sr.sprite, tint);
  Copy(tex, x, y, w, h, tint, -rot, s.y < 0);
}

void Renderer::DrawWorldText(const pe::GameObject& o, const pe::Text& t) {
  const pe::Camera& cam = world_->camera;
  float scale = std::fabs(o.LossyScale().y);
  if (scale <= 0) return;
  float lineHeight = t.size * cam.PixelsPerUnit() * pixelScale_;
  int designPx = static_cast<int>(std::lround(lineHeight / text_.LineSkipRatio()));
  pe::Vec2 c = cam.WorldToScreenPoint(o.Position());
  DrawLabel(&t, t, designPx, 0, scale, c.x, screen_.y - c.y, 0, 0, t.color);
}

void Renderer::DrawLabel(const void* owner, const pe::Text& t, int designPx, int wrapPx, float drawScale, float boxX,
                         float boxY, float boxW, float boxH, pe::Color tint) {
  if (designPx < 1 || drawScale <= 0 || !text_.ready()) return;
  float q = ScaleBucket(drawScale);
  int px = std::max(1, static_cast<int>(std::lround(designPx * q)));
  int wrap = wrapPx > 0 ? std::max(1, static_cast<int>(std::lround(wrapPx * q))) : 0;
  const TextPainter::Label& label = text_.Get(owner, t.text, t.bold, px, wrap, t.align, t.ellipsis);
  if (!label.texture) return;
  float k = drawScale / q / pixelScale_;
  float w = label.width * k, h = label.height * k;
  float x = t.align == pe::TextAlign::Left    ? boxX
            : t.align == pe::TextAlign::Right ? boxX + boxW - w
                                              : boxX + (boxW - w) * 0.5f;
  float y = boxY + (boxH - h) * 0.5f;
  CopyTexture(label.texture, label.src, x, y, w, h, tint, 0, false, true);
}

void Renderer::DrawUiNode(const pe::GameObject& o, const UiState& st) {
  if (!o.live() || !o.activeSelf() || !o.rect() || Hidden(o)) return;
  pe::Rect r = pe::ScreenRect(o);
  r = {st.a * r.x + st.bx, st.a * r.y + st.by, r.w * st.a, r.h * st.a};
  // The scale the object is drawn at: its own and its parents' below the canvas.
  float scale = st.a;
  for (const pe::GameObject* p = &o; p && p->rect() && !(p->Get<pe::Canvas>() && !p->parent()); p = p->parent())
    scale *= std::fabs(p->localScale.y);

  UiState cs = st;
  if (const auto* b = o.Get<pe::Button>()) {
    float since = now_ - b->pressedAt;
    if (!b->interactable) {
      cs.grey = true;
      cs.alpha *= 0.55f;
    } else if (b->pressedAt >= 0 && since >= 0 && since < kPressedSeconds) {
      // Pressed: a little smaller about its centre and darker, children with it.
      const float k = 0.94f;
      pe::Vec2 c = r.Center();
      cs.a = k * st.a;
      cs.bx = k * st.bx + c.x * (1 - k);
      cs.by = k * st.by + c.y * (1 - k);
      cs.shade *= 0.82f;
      r = {c.x + (r.x - c.x) * k, c.y + (r.y - c.y) * k, r.w * k, r.h * k};
      scale *= k;
    }
  }
  if (const auto* img = o.Get<pe::UiImage>()) DrawUiImage(*img, r, cs, scale);
  if (const auto* t = o.Get<pe::Text>(); t && t->enabled && !t->text.empty()) DrawUiText(*t, r, cs, scale);
  for (const auto& c : o.children()) DrawUiNode(*c, cs);
}

void Renderer::DrawUiImage(const pe::UiImage& img, const pe::Rect& r, const UiState& st, float scale) {
  pe::Color tint{img.color.r * st.shade, img.color.g * st.shade, img.color.b * st.shade, img.color.a * st.alpha};
  if (st.grey) tint = Desaturate(tint);
  if (tint.a <= 0 || r.w < 0.5f || r.h < 0.5f) return;
  float x = r.x, y = screen_.y - (r.y + r.h), w = r.w, h = r.h;
  if (x > screen_.x || y > screen_.y || x + w < -screen_.y * 0.05f || y + h < -screen_.y * 0.05f) return;

  if (img.sprite) {
    const pe::Sprite* sprite = img.sprite.get();
    if (img.preserveAspect && sprite->aspect > 0) {
      float fw = std::min(w, h * sprite->aspect), fh = fw / sprite->aspect;
      x += (w - fw) * 0.5f;
      y += (h - fh) * 0.5f;
      w = fw;
      h = fh;
    }
    int tw = PictureSize(w * pixelScale_), th = PictureSize(h * pixelScale_);
    if (!FitPicture(tw, th)) Snap(x, y, w, h, tw, th);
    const psdl::Picture& tex =
        PictureFor({sprite, tw, th, st.grey ? kGrey : 0u, 0},
                [&] { return sprite->generate ? sprite->generate(tw, th) : pe::Image(); }, img.sprite, tint);
    Copy(tex, x, y, w, h, tint);
    return;
  }

  // A plain rounded panel, its soft shadow baked around it.
  float unit = screen_.y / pe::Canvas::kReferenceHeight;
  PanelLook look;
  look.width = PictureSize(w * pixelScale_);
  look.height = PictureSize(h * pixelScale_);
  Snap(x, y, w, h, look.width, look.height);
  float radius = std::min(img.cornerRadius * unit * scale, std::min(w, h) * 0.5f) * pixelScale_;
  look.radius = std::max(0, static_cast<int>(std::lround(radius)));
  if (img.shadow) {
    look.shadowBlur = std::max(2, static_cast<int>(std::lround(screen_.y * 0.012f * scale * pixelScale_)));
    look.shadowOffset = static_cast<int>(std::lround(look.shadowBlur * 0.4f));
  }
  auto extra = static_cast<std::uint32_t>(look.shadowBlur) | (static_cast<std::uint32_t>(look.shadowOffset) << 16);
  const psdl::Picture& tex =
      PictureFor({&kPanelSource, look.width, look.height, static_cast<std::uint32_t>(look.radius), extra},
              [&] { return PanelImage(look); }, nullptr, tint);
  // The texture's body spans the rectangle; its margin scales with it.
  float m = look.margin() * (w / look.width);
  Copy(tex, x - m, y - m, w + 2 * m, h + 2 * m, tint);
}

void Renderer::DrawUiText(const pe::Text& t, const pe::Rect& r, const UiState& st, float scale) {
  pe::Color tint{t.color.r * st.shade, t.color.g * st.shade, t.color.b * st.shade, t.color.a * st.alpha};
  if (st.grey) tint = Desaturate(tint);
  if (tint.a <= 0 || scale <= 0) return;
  float unit = screen_.y / pe::Canvas::kReferenceHeight;
  int designPx = static_cast<int>(std::lround(t.size * unit * pixelScale_));
  // A rectangle with no width only places the label; it does not wrap it.
  float width = r.w / scale * pixelScale_;
  int wrapPx = width >= 1 ? static_cast<int>(std::lround(width)) : 0;
  if (t.under.a > 0) {
    pe::Color under{t.under.r * st.shade, t.under.g * st.shade, t.under.b * st.shade, t.under.a * st.alpha};
    if (st.grey) under = Desaturate(under);
    DrawLabel(&t, t, designPx, wrapPx, scale, r.x, screen_.y - (r.y + r.h), r.w, r.h, under);
  }
  DrawLabel(&t, t, designPx, wrapPx, scale, r.x, screen_.y - (r.y + r.h), r.w, r.h, tint);
}

bool Renderer::SavePng(const std::string& path, std::string* error) {
  if (!owned_.surface) {
    if (error) *error = "a window's picture is not kept; capture through an offscreen renderer";
    return false;
  }
  SDL_RenderFlush(renderer_);
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (IMG_SavePNG(owned_.surface, path.c_str()) != 0) {
    if (error) *error = std::string("cannot write ") + path + ": " + IMG_GetError();
    return false;
  }
  return true;
}

std::function<bool(const std::string&, std::string*)> MakeCapture(const pe::World& world) {
  auto holder = std::make_shared<std::unique_ptr<Renderer>>();
  return [holder, &world](const std::string& path, std::string* error) {
    int w = static_cast<int>(std::lround(world.screenSize().x)), h = static_cast<int>(std::lround(world.screenSize().y));
    auto& r = *holder;
    if (!r || r->surface()->w != w || r->surface()->h != h) r = Renderer::Offscreen(w, h, error);
    if (!r) return false;
    r->Invalidate();  // a screenshot is the frame exactly as it is now
    r->Draw(world);
    return r->SavePng(path, error);
  };
}

}  // namespace psdl
