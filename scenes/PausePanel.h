#pragma once
#include "platform/engine/World.h"

namespace scenes {

// Adds the game's pause controls to `canvas` (the game scene's top canvas, so the panel
// covers the field and its controls): the pause button "Pausa" at the header's left (with
// its key hint "Tecla"), the pause panel "PausePanel" with "Continue", "Retry" and "Menu"
// (each with a child "Text") and the settings button "BotonAjustes", the countdown
// "CuentaAtras" of a resumed game, the settings (see BuildSettingsPanel), and the object
// "Botones" whose Sc_MainBotones and Sc_PlayKeys the controls are bound to.
void BuildPausePanel(pe::World& w, pe::GameObject& canvas);

}  // namespace scenes
