#pragma once
#include "platform/engine/Behaviour.h"

// Sits on the state of the lost animation: when that state is left, the game on
// "Gameplay" ends (its end screen comes up) and the animated object is removed.
class Sc_Animaciones : public pe::StateHook {
 public:
  const char* Name() const override { return "Sc_Animaciones"; }
  void OnStateExit(pe::GameObject& animated) override;
};
