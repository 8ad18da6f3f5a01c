#pragma once
#include "platform/engine/World.h"

namespace scenes {

// Adds the game's pause controls to `canvas` (the game scene's top canvas, so the panel
// covers the field and its controls): the pause button "Pausa" at the header's left, the
// pause panel "PausePanel" with "Continue", "Retry" and "Menu" (each with a child "Text"),
// and the object "Botones" whose Sc_MainBotones they are bound to.
void BuildPausePanel(pe::World& w, pe::GameObject& canvas);

}  // namespace scenes
