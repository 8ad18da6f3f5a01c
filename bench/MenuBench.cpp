// The idle main menu: the game's own scene, settled, stepped and drawn frame after frame
// with the software renderer, against a bare SDL program that only clears and presents a
// target of the same size (an empty window at the same rate). Prints the cost of each,
// their ratio, and how much the menu draws: copies, screen pixels covered (1.0 is the
// screen once) and copies that land off screen.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/HeadlessGame.h"
#include "platform/headless/Headless.h"
#include "platform/sdl/Renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b, int frames) {
  return std::chrono::duration<double, std::milli>(b - a).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  char tmpl[] = "/tmp/pulsora-menu-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 2;
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
    auto booted = bench::BootHeadless(w, h, std::string(dir) + "/" + std::to_string(w));
    if (!booted) return 2;
    app::Game& game = *booted;
    pe::HeadlessBackend run(game.world());
    run.Frames(240);  // the menu's entrance is over: it is idle
    auto renderer = psdl::Renderer::Offscreen(w, h);
    SDL_Surface* bareTarget = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* bare = SDL_CreateSoftwareRenderer(bareTarget);
    double redrawn = 0;
    long drawnFrames = 0;
    auto menuFrames = [&](int n) {
      auto t0 = Clock::now();
      for (int i = 0; i < n; ++i) {
        run.Frame();
        renderer->Draw(game.world());
        SDL_RenderPresent(renderer->sdl());
        redrawn += renderer->stats().pixelsRedrawn;
        ++drawnFrames;
      }
      return Ms(t0, Clock::now(), n);
    };
    auto bareFrames = [&](int n) {
      auto t0 = Clock::now();
      for (int i = 0; i < n; ++i) {
        SDL_SetRenderDrawColor(bare, 249, 245, 238, 255);
        SDL_RenderClear(bare);
        SDL_RenderPresent(bare);
      }
      return Ms(t0, Clock::now(), n);
    };
    menuFrames(30);
    bareFrames(30);
    double bestMenu = 1e9, bestBare = 1e9;
    for (int round = 0; round < 3; ++round) {
      bestMenu = std::min(bestMenu, menuFrames(frames));
      bestBare = std::min(bestBare, bareFrames(frames));
    }
    const auto& st = renderer->stats();
    std::printf("row\tidle menu %dx%d (software)\t%.3f ms\t%.3f ms bare clear\t%.2fx\t<= 1.1x\t(%d draws, %.2f screens of pixels, %d off screen, %.3f screens drawn again a frame)\n",
                w, h, bestMenu, bestBare, bestMenu / bestBare, st.drawCalls, st.pixelsDrawn / (double(w) * h),
                st.offscreenCopies, redrawn / drawnFrames / (double(w) * h));
    SDL_DestroyRenderer(bare);
    SDL_FreeSurface(bareTarget);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
