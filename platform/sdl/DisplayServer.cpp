// Kept apart: the X11 headers SDL_syswm.h brings define words (None, Bool, Window) that
// would clash with the rest of the window code.
#include "platform/sdl/DisplayServer.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <dlfcn.h>
#endif

namespace psdl {

bool WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // Xlib is already loaded by SDL's X11 driver; the game is not linked with it.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using RootWindow = Window (*)(Display*);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  auto root = reinterpret_cast<RootWindow>(dlsym(x11, "XDefaultRootWindow"));
  auto get = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  bool runs = true;
  if (intern && root && get && xfree) {
    Display* d = info.info.x11.display;
    // A window manager that follows EWMH names its check window on the root window.
    Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", True);
    runs = false;
    if (check != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, left = 0;
      unsigned char* data = nullptr;
      if (get(d, root(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data) == Success && data)
        runs = items == 1;
      if (data) xfree(data);
    }
  }
  dlclose(x11);
  return runs;
#else
  (void)window;
  return true;
#endif
}

}  // namespace psdl
