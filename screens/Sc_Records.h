#pragma once
#include "platform/engine/World.h"

// The records screen of the scene "Records": the best score of each mode, read from the
// game manager when the screen opens. Its rankings and back buttons are Sc_MainBotones'.
class Sc_Records : public pe::BehaviourOf<Sc_Records> {
 public:
  static constexpr const char* kTypeName = "Sc_Records";
  static void Reflect(pe::Reflector<Sc_Records>& r);

  // The screen's title and subtitle.
  pe::Ref<pe::Text> titulo;
  pe::Ref<pe::Text> subtitulo;
  // Captions of the two modes and their best scores.
  pe::Ref<pe::Text> normalLabel;
  pe::Ref<pe::Text> crazyLabel;
  pe::Ref<pe::Text> bestC;
  pe::Ref<pe::Text> bestE;
  // Set on the first frame on a Spanish system.
  bool spanish = false;

  // Opening: the language's texts, then both records.
  void Start() override;

  // Writes the Spanish texts; the English ones are the layout's.
  void Traducir();
  // Shows the manager's two records.
  void Actualizar();
};
