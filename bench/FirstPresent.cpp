// Loaded before SDL (LD_PRELOAD) into a program that opens a window: writes one line to
// standard output when the program first presents a frame, for the windowed start-up
// benchmark, which times exec to that line with pulsora_measure. Nothing else changes.
#include <dlfcn.h>
#include <unistd.h>

struct SDL_Renderer;

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Present = void (*)(SDL_Renderer*);
  static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  static bool first = true;
  if (real) real(renderer);
  if (first) {
    first = false;
    const char line[] = "first frame presented\n";
    ssize_t ignored = write(1, line, sizeof line - 1);
    (void)ignored;
  }
}
