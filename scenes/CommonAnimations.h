#pragma once
#include "platform/engine/Animation.h"

// Animation controllers shared by the menu scenes.
namespace scenes::anim {

// A message panel: "Mostrar" shows it (pop in), holds it ~2 s, then fades it out.
pe::ControllerPtr MessagePanel();
// A full-screen veil that fades away on "FadeIn".
pe::ControllerPtr FadePanel();

}  // namespace scenes::anim
