#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/World.h"

// Writes the Spanish wording of a scene's own labels on a Spanish system, on its first
// frame; on any other system the labels keep the layout's English.
class Sc_Traduccion : public pe::BehaviourOf<Sc_Traduccion> {
 public:
  static constexpr const char* kTypeName = "Sc_Traduccion";
  static void Reflect(pe::Reflector<Sc_Traduccion>& r);

  // Each label with its Spanish text, set by the layout.
  std::vector<std::pair<pe::Ref<pe::Text>, std::string>> textos;

  void Start() override;
};
