// The least a program of ours does before its first frame: SDL and SDL_ttf up, a font
// open, one frame drawn offscreen with a label, one line written. The start-up benchmark
// compares the game's exec-to-first-frame with this one's.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>

#include "platform/sdl/TextPainter.h"

int main() {
  if (SDL_Init(0) != 0 || TTF_Init() != 0) return 1;
  psdl::FontFiles fonts = psdl::FindFonts();
  TTF_Font* font = TTF_OpenFont(fonts.bold.c_str(), 48);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  SDL_SetRenderDrawColor(r, 249, 245, 238, 255);
  SDL_RenderClear(r);
  if (font) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, "Pulsora", SDL_Color{40, 40, 50, 255});
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_Rect d{(540 - s->w) / 2, 200, s->w, s->h};
    SDL_RenderCopy(r, t, nullptr, &d);
    SDL_DestroyTexture(t);
    SDL_FreeSurface(s);
  }
  SDL_RenderPresent(r);
  std::printf("{\"ok\":true,\"scene\":\"Bare\"}\n");
  std::fflush(stdout);
  if (font) TTF_CloseFont(font);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
