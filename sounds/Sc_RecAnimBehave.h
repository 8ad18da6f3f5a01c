#pragma once
#include "platform/engine/Behaviour.h"

// Sits on the states of the recording animation: when the "Beat" object leaves one, the
// recorder screen on "RecManager" hears that the animation has ended.
class Sc_RecAnimBehave : public pe::StateHook {
 public:
  const char* Name() const override { return "Sc_RecAnimBehave"; }
  void OnStateExit(pe::GameObject& animated) override;
};
