/*
 * Leaving the state calls the game's manager if one is found, and deactivates the animated object
 * regardless.
 */
#include "gameplay/Sc_HazardBehave.h"

#include "gameplay/Sc_Gameplay.h"

void Sc_HazardBehave::OnStateExit(pe::GameObject& animated) {
  if (pe::GameObject* g = animated.world()->Find("Gameplay"))
    if (auto* game = g->Get<Sc_Gameplay>()) game->H2Manager();
  animated.SetActive(false);
}
