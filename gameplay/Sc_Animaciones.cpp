#include "gameplay/Sc_Animaciones.h"

#include "gameplay/Sc_Gameplay.h"

void Sc_Animaciones::OnStateExit(pe::GameObject& animated) {
  pe::World& w = *animated.world();
  if (pe::GameObject* g = w.Find("Gameplay"))
    if (auto* game = g->Get<Sc_Gameplay>()) game->Terminar();
  w.Destroy(&animated);
}
