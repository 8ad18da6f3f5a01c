#pragma once
#include <functional>

#include "app/Game.h"
#include "platform/engine/World.h"

class Sc_Settings;

namespace app {

// Keeps the window's borderless full screen and the player's full-screen setting in step:
// the setting read at start is applied on the first frame, a change on the settings
// screen toggles the window, and a toggle from the keyboard (F11, Alt+Enter) is saved as
// the new setting. Scenes without a settings behaviour get the file updated directly.
class FullscreenSetting {
 public:
  explicit FullscreenSetting(pe::World& world);
  ~FullscreenSetting();
  FullscreenSetting(const FullscreenSetting&) = delete;
  FullscreenSetting& operator=(const FullscreenSetting&) = delete;

  // Called once a frame with the window's state now. `toggle` switches the window and
  // gives its new state (unchanged when the system refused).
  void Sync(bool windowFullscreen, const std::function<bool()>& toggle);

 private:
  Sc_Settings* Ajustes();
  pe::World& world_;
  pe::Ref<Sc_Settings> ajustes_;
  bool buscar_ = true;  // a scene was loaded: look for its settings again
  int token_ = 0;
  bool first_ = true;
  bool last_ = false;
};

// Opens the window and plays until the player quits; returns the process's exit code.
int PlayInWindow(Game& game);

}  // namespace app
