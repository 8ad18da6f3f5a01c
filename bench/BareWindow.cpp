// An empty window: cleared and presented 60 times a second, as the game's window loop
// paces itself. The idle-menu benchmark compares the game's CPU time with this one's; it
// writes one line once its first frame is on screen, for the start-up benchmark.
#include <SDL.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960, 0);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!r) return 1;
  const Uint64 freq = SDL_GetPerformanceFrequency();
  Uint64 next = SDL_GetPerformanceCounter();
  for (long frame = 0;; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) return 0;
    SDL_SetRenderDrawColor(r, 249, 245, 238, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    if (frame == 0) {
      std::printf("first frame\n");
      std::fflush(stdout);
    }
    next += freq / 60;
    Uint64 now = SDL_GetPerformanceCounter();
    if (now < next) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / freq));
  }
}
