#pragma once
#include <string>

#include "platform/engine/World.h"

// A "watch" button: plays a kept replay back (the last game on the end card, a mode's best
// game on the records screen). It shows itself only where there is a replay to watch and
// a window that can show it; its caption follows the system language.
class Sc_VerRepeticion : public pe::BehaviourOf<Sc_VerRepeticion> {
 public:
  static constexpr const char* kTypeName = "Sc_VerRepeticion";
  static void Reflect(pe::Reflector<Sc_VerRepeticion>& r);

  // The replay's file in the data folder's "replays" ("last.rpl", "best-classic.rpl").
  std::string archivo;
  // The caption's label and its Spanish text (the English one is the layout's).
  pe::Ref<pe::Text> texto;
  std::string textoEs;

  // Each time the button appears: hidden when there is nothing to watch.
  void OnEnable() override;
  // Plays the replay back once this frame is over.
  void Ver();
  // The replay's path for this world.
  std::string Ruta() const;
  bool Disponible() const;
};
