#pragma once
#include "platform/engine/Behaviour.h"

// Sits on the animation of the palette-shuffle hazard: when its state is left, the game on
// "Gameplay" shuffles the colour bar or puts it back (whichever the running hazard asks
// for), and the animated object switches itself off.
class Sc_HazardBehave : public pe::StateHook {
 public:
  const char* Name() const override { return "Sc_HazardBehave"; }
  void OnStateExit(pe::GameObject& animated) override;
};
