// The window's entry points for a build without SDL (PULSORA_WINDOW=OFF): the headless game
// alone, for a machine that only checks replays or another architecture's test run. What
// needs the window says so and fails; nothing here pretends to have drawn or seen a key.
#include <cstdio>

#include "app/WindowLoop.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/Window.h"

namespace {
int NoWindow() {
  std::fprintf(stderr, "pulsora: this build has no window (it was built headless only)\n");
  return 2;
}
}  // namespace

namespace app {
int PlayInWindow(Game&) { return NoWindow(); }
int PlayReplayInWindow(const Options&, const Replay&) { return NoWindow(); }
}  // namespace app

namespace psdl {
// Key names are the window's keyboard's; without it no key can go down.
bool IsKeyName(const std::string&) { return false; }

// Screenshots are drawn by the window's renderer: none here, and a script's screenshot says
// this build cannot draw.
std::function<bool(const std::string& path, std::string* error)> MakeCapture(const pe::World&) { return {}; }
}  // namespace psdl
