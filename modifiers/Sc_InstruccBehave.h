#pragma once
#include "platform/engine/Behaviour.h"

// Sits on the animation of the game's message banner: when its state is left, the banner
// switches itself off until the next message shows it again.
class Sc_InstruccBehave : public pe::StateHook {
 public:
  const char* Name() const override { return "Sc_InstruccBehave"; }
  void OnStateExit(pe::GameObject& animated) override;
};
