#pragma once
#include "app/Game.h"

namespace app {

// Opens the window and plays until the player quits; returns the process's exit code.
int PlayInWindow(Game& game);

}  // namespace app
