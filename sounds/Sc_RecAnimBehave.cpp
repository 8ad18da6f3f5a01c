#include "sounds/Sc_RecAnimBehave.h"

#include "platform/engine/World.h"
#include "sounds/Sc_Grabar.h"

void Sc_RecAnimBehave::OnStateExit(pe::GameObject& animated) {
  if (animated.name != "Beat") return;
  pe::GameObject* manager = animated.world()->Find("RecManager");
  if (auto* grabar = manager ? manager->Get<Sc_Grabar>() : nullptr) grabar->RecAnimTerminada();
}
