#pragma once
#include "platform/engine/World.h"

// Marks the panel of a menu screen that lists items; it has no fields and no operations,
// so an object that carries it behaves as if it had none.
class Sc_ItemScreen : public pe::BehaviourOf<Sc_ItemScreen> {
 public:
  static constexpr const char* kTypeName = "Sc_ItemScreen";
  static void Reflect(pe::Reflector<Sc_ItemScreen>& r);
};
