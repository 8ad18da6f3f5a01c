// Draws one busy game frame (63 spheres, the header and footer bars, 7 colour buttons and
// the score) with SDL's software renderer twice: once the plain way a hand-written SDL
// program would (blended textures for the spheres, plain fills for the bars), once as a
// pe::World through psdl::Renderer, and prints the cost of each and their ratio.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "manager/ColourTable.h"
#include "platform/engine/World.h"
#include "platform/sdl/Renderer.h"
#include "scenes/UiKit.h"

namespace {

constexpr int kSpheres = 63;
constexpr int kButtons = 7;
constexpr float kOrtho = 5;  // camera half height in world units
constexpr float kGoalRatio = 1.0f;

const auto& kColours = colours::kTable;
const pe::Color kBar{0.30f, 0.31f, 0.35f, 1};
const pe::Color& kField = scenes::ui::palette::kField;

// A white anti-aliased disc for tinting.
pe::Image WhiteCircle(int w, int h) {
  pe::Image img(w, h);
  float cx = w * 0.5f, cy = h * 0.5f, r = std::min(w, h) * 0.5f - 0.5f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      std::uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<std::uint8_t>(std::clamp(r - d + 0.5f, 0.0f, 1.0f) * 255);
    }
  return img;
}

// A white opaque block for tinting.
pe::Image WhiteBlock(int w, int h) {
  pe::Image img(w, h);
  std::fill(img.rgba.begin(), img.rgba.end(), 255);
  return img;
}

// Where everything is in frame `f`, in world units; both runs draw exactly this.
struct FrameLayout {
  struct Disc {
    float x, y, d;
    int colour;
  };
  std::vector<Disc> spheres, buttons;
  float halfWidth;
  int score;

  FrameLayout(float aspect, long f) : halfWidth(kOrtho * aspect) {
    float breath = 1 + 0.04f * std::sin(static_cast<float>(f) * 0.052f);
    float fieldW = 2 * halfWidth - 0.8f, fieldH = 7.2f;
    for (int i = 0; i < kSpheres; ++i) {
      float fx = std::fmod(0.37f * i + 0.004f * f * (1 + i % 3), 1.0f);
      float fy = std::fmod(0.61f * i + 0.003f * f * (1 + i % 2), 1.0f);
      spheres.push_back({-fieldW / 2 + fx * fieldW, -3.2f + fy * fieldH, 0.8f * breath, i % 7});
    }
    for (int i = 0; i < kButtons; ++i) buttons.push_back({-halfWidth + (i + 0.5f) * (2 * halfWidth / kButtons), -4.35f, 0.62f, i});
    score = 1000 + static_cast<int>(f / 30) * 7;  // changes every 30 frames
  }
  static constexpr float kHeaderY = 4.55f, kHeaderH = 0.9f, kFooterY = -4.35f, kFooterH = 1.3f;
};

SDL_FRect ToScreen(float x, float y, float w, float h, int sw, int sh) {
  float ppu = sh / (2 * kOrtho);
  return {sw * 0.5f + (x - w / 2) * ppu, sh * 0.5f - (y + h / 2) * ppu, w * ppu, h * ppu};
}

SDL_Texture* Upload(SDL_Renderer* r, const pe::Image& img) {
  std::vector<Uint32> px(img.rgba.size() / 4);
  for (size_t i = 0; i < px.size(); ++i) {
    const std::uint8_t* p = &img.rgba[i * 4];
    px[i] = (Uint32(p[3]) << 24) | (Uint32(p[0]) << 16) | (Uint32(p[1]) << 8) | p[2];
  }
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, img.width, img.height);
  SDL_UpdateTexture(t, nullptr, px.data(), img.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

void Tint(SDL_Texture* t, pe::Color c) {
  SDL_SetTextureColorMod(t, Uint8(c.r * 255 + 0.5f), Uint8(c.g * 255 + 0.5f), Uint8(c.b * 255 + 0.5f));
  SDL_SetTextureAlphaMod(t, Uint8(c.a * 255 + 0.5f));
}

// The frame with nothing but SDL calls.
class BareFrame {
 public:
  BareFrame(int w, int h, const psdl::FontFiles& fonts) : w_(w), h_(h) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    r_ = SDL_CreateSoftwareRenderer(surface_);
    TTF_Init();
    font_ = TTF_OpenFont(fonts.bold.c_str(), static_cast<int>(std::lround(90.0f * h / 1920)));
  }
  ~BareFrame() {
    if (text_) SDL_DestroyTexture(text_);
    if (font_) TTF_CloseFont(font_);
    TTF_Quit();
    for (auto& [size, t] : pictures_) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r_);
    SDL_FreeSurface(surface_);
  }
  // Copies a white picture one to one at its whole-pixel size, made the first time that
  // size is needed: the cheapest a hand-written SDL frame can do.
  void Blit(float x, float y, float w, float h, pe::Color c) {
    SDL_FRect d = ToScreen(x, y, w, h, w_, h_);
    int pw = std::max(1, int(std::lround(d.w))), ph = std::max(1, int(std::lround(d.h)));
    SDL_Texture*& t = pictures_[{pw, ph}];
    if (!t) t = Upload(r_, WhiteCircle(pw, ph));
    Tint(t, c);
    SDL_FRect snapped{std::round(d.x + (d.w - pw) / 2), std::round(d.y + (d.h - ph) / 2), float(pw), float(ph)};
    SDL_RenderCopyF(r_, t, nullptr, &snapped);
  }
  // A bar: one opaque colour, filled.
  void Fill(float x, float y, float w, float h, pe::Color c) {
    SDL_FRect d = ToScreen(x, y, w, h, w_, h_);
    SDL_SetRenderDrawColor(r_, Uint8(c.r * 255 + 0.5f), Uint8(c.g * 255 + 0.5f), Uint8(c.b * 255 + 0.5f), 255);
    SDL_RenderFillRectF(r_, &d);
  }
  void Draw(long f) {
    FrameLayout L(static_cast<float>(w_) / h_, f);
    SDL_SetRenderDrawColor(r_, Uint8(kField.r * 255 + 0.5f), Uint8(kField.g * 255 + 0.5f), Uint8(kField.b * 255 + 0.5f), 255);
    SDL_RenderClear(r_);
    for (auto& s : L.spheres) Blit(s.x, s.y, s.d, s.d, kColours[s.colour]);
    Fill(0, FrameLayout::kHeaderY, 2 * L.halfWidth, FrameLayout::kHeaderH, kBar);
    Fill(0, FrameLayout::kFooterY, 2 * L.halfWidth, FrameLayout::kFooterH, kBar);
    for (auto& b : L.buttons) Blit(b.x, b.y, b.d, b.d, kColours[b.colour]);
    if (L.score != shown_ && font_) {
      shown_ = L.score;
      if (text_) SDL_DestroyTexture(text_);
      SDL_Surface* s = TTF_RenderUTF8_Blended(font_, std::to_string(L.score).c_str(), SDL_Color{255, 255, 255, 255});
      text_ = SDL_CreateTextureFromSurface(r_, s);
      textW_ = s->w;
      textH_ = s->h;
      SDL_FreeSurface(s);
    }
    if (text_) {
      SDL_FRect d{(w_ - textW_) * 0.5f, h_ * 0.045f - textH_ * 0.5f, float(textW_), float(textH_)};
      SDL_RenderCopyF(r_, text_, nullptr, &d);
    }
    SDL_RenderPresent(r_);
  }
  bool Save(const std::string& path) { return IMG_SavePNG(surface_, path.c_str()) == 0; }

 private:
  int w_, h_;
  SDL_Surface* surface_;
  SDL_Renderer* r_;
  std::map<std::pair<int, int>, SDL_Texture*> pictures_;
  SDL_Texture* text_ = nullptr;
  TTF_Font* font_ = nullptr;
  int shown_ = -1, textW_ = 0, textH_ = 0;
};

// The same frame as game objects drawn by the game's renderer.
class GameFrame {
 public:
  GameFrame(int w, int h) : w_(w), h_(h) {
    renderer_ = psdl::Renderer::Offscreen(w, h);
    world_.SetScreenSize({float(w), float(h)});
    world_.camera.orthographicSize = kOrtho;
    auto circle = std::make_shared<pe::Sprite>(pe::Sprite{"circle", 1, WhiteCircle});
    float halfWidth = kOrtho * w / h;
    auto bar = std::make_shared<pe::Sprite>(pe::Sprite{"bar", 1, WhiteBlock});
    world_.RegisterScene("Bench", [&, circle, bar, halfWidth](pe::World& wd) {
      for (int i = 0; i < kSpheres; ++i) {
        auto& o = wd.Create("Sphere");
        auto& sr = o.Add<pe::SpriteRenderer>();
        sr.sprite = circle;
        sr.color = kColours[i % 7];
        spheres_.push_back(&o);
      }
      for (float y : {FrameLayout::kHeaderY, FrameLayout::kFooterY}) {
        auto& o = wd.Create("Bar");
        o.localPosition = {0, y, -1};  // over the spheres, as the plain frame draws them
        float hgt = y > 0 ? FrameLayout::kHeaderH : FrameLayout::kFooterH;
        auto& sr = o.Add<pe::SpriteRenderer>();
        sr.sprite = bar;
        sr.size = {2 * halfWidth, hgt};
        sr.color = kBar;
      }
      for (int i = 0; i < kButtons; ++i) {
        auto& o = wd.Create("Button");
        auto& sr = o.Add<pe::SpriteRenderer>();
        sr.sprite = circle;
        sr.color = kColours[i];
        buttons_.push_back(&o);
      }
      auto& canvas = wd.Create("Canvas");
      canvas.Add<pe::Canvas>();
      auto& crt = canvas.Add<pe::RectTransform>();
      crt.anchorMin = {0, 0};
      crt.anchorMax = {1, 1};
      crt.sizeDelta = {0, 0};
      auto& label = wd.Create("Score", &canvas);
      auto& rt = label.Add<pe::RectTransform>();
      rt.anchorMin = rt.anchorMax = {0.5f, 1};
      rt.anchoredPosition = {0, -86};
      rt.sizeDelta = {900, 160};
      score_ = &label.Add<pe::Text>();
      score_->size = 90;
      score_->bold = true;
      score_->color = pe::Color::White();
    });
    world_.LoadSceneNow("Bench");
  }
  void Draw(long f) {
    FrameLayout L(static_cast<float>(w_) / h_, f);
    for (int i = 0; i < kSpheres; ++i) {
      spheres_[i]->localPosition = {L.spheres[i].x, L.spheres[i].y, 0};
      spheres_[i]->localScale = {L.spheres[i].d, L.spheres[i].d, 1};
    }
    for (int i = 0; i < kButtons; ++i) {
      buttons_[i]->localPosition = {L.buttons[i].x, L.buttons[i].y, -2};  // on the footer
      buttons_[i]->localScale = {L.buttons[i].d, L.buttons[i].d, 1};
    }
    score_->text = std::to_string(L.score);
    renderer_->Draw(world_);
    SDL_RenderPresent(renderer_->sdl());
  }
  const psdl::RenderStats& stats() const { return renderer_->stats(); }
  bool Save(const std::string& path) { return renderer_->SavePng(path); }

 private:
  int w_, h_;
  pe::World world_;
  std::unique_ptr<psdl::Renderer> renderer_;
  std::vector<pe::GameObject*> spheres_, buttons_;
  pe::Text* score_ = nullptr;
};

template <class Frame>
double MsPerFrame(Frame& frame, long& f, int frames) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame.Draw(f++);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / frames;
}

}  // namespace

// pulsora_frame_bench [FRAMES] [--png PREFIX]: PREFIX-bare-WxH.png and PREFIX-game-WxH.png
// keep the last frame of each run, to compare them by eye.
int main(int argc, char** argv) {
  int frames = 300;
  std::string png;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--png" && i + 1 < argc)
      png = argv[++i];
    else
      frames = std::max(10, std::atoi(argv[i]));
  }
  psdl::FontFiles fonts = psdl::FindFonts();
  if (fonts.bold.empty()) {
    std::fprintf(stderr, "no bold sans-serif font found\n");
    return 2;
  }
  bool ok = true;
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
    BareFrame bare(w, h, fonts);
    GameFrame game(w, h);
    long fb = 0, fg = 0;
    MsPerFrame(bare, fb, 30);  // warm up: every picture and label made once
    MsPerFrame(game, fg, 30);
    // Alternate the two and keep the best round of each, so background load hits both alike.
    double bestBare = 1e9, bestGame = 1e9;
    for (int round = 0; round < 3; ++round) {
      bestBare = std::min(bestBare, MsPerFrame(bare, fb, frames));
      bestGame = std::min(bestGame, MsPerFrame(game, fg, frames));
    }
    double ratio = bestGame / bestBare;
    bool within = ratio <= kGoalRatio * 1.02;  // within the noise of a loaded host
    ok = ok && within;
    std::printf("row\tframe %dx%d (software)\t%.3f ms\t%.3f ms bare SDL\t%.2fx\t<= 1.0x\t(%d draws, %ld pictures, %ld labels)\n",
                w, h, bestGame, bestBare, ratio, game.stats().drawCalls, game.stats().picturesMade,
                game.stats().labelsRendered);
    if (!png.empty()) {
      std::string size = std::to_string(w) + "x" + std::to_string(h);
      bare.Draw(fg);  // the same frame for both
      game.Draw(fg);
      if (!bare.Save(png + "-bare-" + size + ".png") || !game.Save(png + "-game-" + size + ".png"))
        std::fprintf(stderr, "cannot save the frames under %s\n", png.c_str());
    }
  }
  return ok ? 0 : 1;
}
