#pragma once
#include "platform/engine/Behaviour.h"

// Sits on an animation state: when that state is left, the animated object switches
// itself off.
class Bh_AnimApagar : public pe::StateHook {
 public:
  const char* Name() const override { return "Bh_AnimApagar"; }
  void OnStateExit(pe::GameObject& animated) override;
};
