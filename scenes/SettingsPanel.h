#pragma once
#include "platform/engine/World.h"

class Sc_Settings;

namespace scenes {

// Adds the player's settings to a scene: the object "Ajustes" with its Sc_Settings and
// Sc_ReducedMotion, and on `canvas` the hidden settings panel "PanelAjustes" (music and
// effects volumes, mute, full screen, the colour symbols, reduced motion, the keys) that
// Sc_Settings::Abrir shows. Build it after the canvas's other panels so that it lies on top.
// With `traspaso` (the main screen, whose "Canvas/Traspaso" carries the progress), a row
// of two more buttons: this device's transfer code, and the redeeming of another's.
Sc_Settings& BuildSettingsPanel(pe::World& w, pe::GameObject& canvas, bool traspaso = false);

}  // namespace scenes
