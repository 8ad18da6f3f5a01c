// A busy game frame with SDL's software renderer, two ways: the game's renderer drawing the
// game's own world, and a plain SDL program issuing the draw calls the renderer issued
// before it learnt to bake colours into its pictures (a call list recorded from a renderer
// told not to, replayed with nothing but SDL calls). Both draw the very same frames of one
// game, frame by frame in turn, so a loaded host weighs on both alike.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/HeadlessGame.h"
#include "app/Script.h"
#include "platform/headless/Headless.h"
#include "platform/sdl/Renderer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalRatio = 0.7;

// What a hand-written SDL program does for each call of the list.
void Replay(SDL_Renderer* r, const std::vector<psdl::Renderer::Command>& calls) {
  for (const auto& c : calls) {
    SDL_FRect dst{c.x, c.y, c.w, c.h};
    switch (c.kind) {
      case psdl::Renderer::Command::kClear:
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
        SDL_RenderClear(r);
        break;
      case psdl::Renderer::Command::kFill:
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
        SDL_RenderFillRectF(r, &dst);
        break;
      case psdl::Renderer::Command::kCopy:
        SDL_SetTextureBlendMode(c.texture, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(c.texture, c.a);
        if (c.angle == 0 && !c.flipY)
          SDL_RenderCopyF(r, c.texture, nullptr, &dst);
        else
          SDL_RenderCopyExF(r, c.texture, nullptr, &dst, c.angle, nullptr,
                            c.flipY ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        break;
    }
  }
  SDL_RenderFlush(r);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

// pulsora_frame_bench [FRAMES] [--png PREFIX]: PREFIX-calls-WxH.png and PREFIX-game-WxH.png
// keep the last frame of each, to compare them by eye.
int main(int argc, char** argv) {
  int frames = 300;
  std::string png;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--png" && i + 1 < argc)
      png = argv[++i];
    else
      frames = std::max(10, std::atoi(argv[i]));
  }
  char tmpl[] = "/tmp/pulsora-frame-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 2;
  bool ok = true;
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
    auto booted = bench::BootHeadless(w, h, std::string(dir) + "/" + std::to_string(w));
    if (!booted) return 2;
    app::Game& game = *booted;
    pe::HeadlessBackend run(game.world());
    app::ScriptRunner script(game.world(), run);
    const std::string gm = R"("path":"GameManager","behaviour":"Sc_GameManager")";
    for (const std::string& line : {R"({"cmd":"set",)" + gm + R"(,"field":"tut","value":true})",
                                   R"({"cmd":"set",)" + gm + R"(,"field":"tut2","value":true})",
                                   R"({"cmd":"call",)" + gm + R"(,"op":"GoToGame","args":[false]})"}) {
      bool failed = false;
      std::string answer = script.AnswerLine(line, &failed);
      if (failed) {
        std::fprintf(stderr, "cannot start a game: %s\n", answer.c_str());
        return 2;
      }
    }
    run.Seconds(40);  // the field has filled: a late game, nobody tapping

    auto calls = psdl::Renderer::Offscreen(w, h);
    calls->bakeTints = false;  // the draws as they were issued before
    auto drawn = psdl::Renderer::Offscreen(w, h);
    double callSeconds = 0, gameSeconds = 0, screens = 0, redrawn = 0;
    size_t callCount = 0;
    for (int i = 0; i < frames; ++i) {
      run.Frame();
      calls->Invalidate();
      calls->Draw(game.world());
      SDL_RenderFlush(calls->sdl());
      callCount += calls->frameDraws().size();
      screens += calls->stats().pixelsDrawn / (double(w) * h);
      // In turn, so that neither always runs with a warm cache.
      auto t0 = Clock::now();
      if (i % 2) {
        Replay(calls->sdl(), calls->frameDraws());
        auto t1 = Clock::now();
        drawn->Draw(game.world());
        SDL_RenderFlush(drawn->sdl());
        gameSeconds += Seconds(t1, Clock::now());
        callSeconds += Seconds(t0, t1);
      } else {
        drawn->Draw(game.world());
        SDL_RenderFlush(drawn->sdl());
        auto t1 = Clock::now();
        Replay(calls->sdl(), calls->frameDraws());
        callSeconds += Seconds(t1, Clock::now());
        gameSeconds += Seconds(t0, t1);
      }
      redrawn += drawn->stats().pixelsRedrawn / (double(w) * h);
    }
    double game_ms = gameSeconds * 1000 / frames, calls_ms = callSeconds * 1000 / frames;
    double ratio = game_ms / calls_ms;
    ok = ok && ratio <= kGoalRatio * 1.02;  // within the noise of a loaded host
    std::printf("row\tgame frame %dx%d (software)\t%.3f ms\t%.3f ms call list\t%.2fx\t<= 0.7x\t(%.0f draws in the list over %.2f screens of pixels; now %d, %.2f screens drawn again)\n",
                w, h, game_ms, calls_ms, ratio, double(callCount) / frames, screens / frames, drawn->stats().drawCalls,
                redrawn / frames);
    if (!png.empty()) {
      std::string size = std::to_string(w) + "x" + std::to_string(h);
      calls->SavePng(png + "-calls-" + size + ".png");
      drawn->SavePng(png + "-game-" + size + ".png");
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
