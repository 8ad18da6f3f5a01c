#pragma once
#include "platform/engine/World.h"

// Gives the scene's nine sound players "s1" to "s9" the player's recorded sounds and starts
// them, on its first frame, when the player has chosen the recorded sounds.
class Sc_FXPlayer : public pe::BehaviourOf<Sc_FXPlayer> {
 public:
  static constexpr const char* kTypeName = "Sc_FXPlayer";
  static void Reflect(pe::Reflector<Sc_FXPlayer>& r);

  void Start() override;
};
