#pragma once

struct SDL_Window;

namespace psdl {

// Whether a window manager looks after `window`'s display. Only a plain X server can be
// without one (answered from the root window's EWMH check); anywhere else this is true.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace psdl
