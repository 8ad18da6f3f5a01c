#pragma once
#include "platform/engine/World.h"

// The how-to-play screen of the scene "Tutorial": the rules in the player's language and a
// button that plays the step-by-step tutorial again in a classic game.
class Sc_Tutorial : public pe::BehaviourOf<Sc_Tutorial> {
 public:
  static constexpr const char* kTypeName = "Sc_Tutorial";
  static void Reflect(pe::Reflector<Sc_Tutorial>& r);

  // The screen's title.
  pe::Ref<pe::Text> titulo;
  // The rules in each language; only one is shown.
  pe::ObjRef ingles;
  pe::ObjRef espanol;
  // Caption of the button that plays the tutorial.
  pe::Ref<pe::Text> jugarLabel;
  // Set on the first frame on a Spanish system.
  bool spanish = false;

  // Opening: shows the rules in the player's language.
  void Start() override;

  // Shows the Spanish rules and texts; the English ones are the layout's.
  void Traducir();
  // Starts a classic game that runs the tutorial first; the player's tutorial flags stay
  // as they are.
  void JugarTutorial();
};
