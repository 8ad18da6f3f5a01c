#pragma once
#include "platform/engine/World.h"

// Fits the main screen's frame to the device's screen: the four border bars on the screen
// edges, the header and footer bars across its width and the colour bar scaled with it.
// It sits on the scene's camera object and makes sure the menus run at normal speed.
class Sc_MainMenu : public pe::BehaviourOf<Sc_MainMenu> {
 public:
  static constexpr const char* kTypeName = "Sc_MainMenu";
  static void Reflect(pe::Reflector<Sc_MainMenu>& r);

  // The screen size in pixels of this visit, read on the first frame.
  float h = 0;
  float w = 0;

  // Normal game speed, even after leaving a paused game.
  void Awake() override;
  // The layout of the frame.
  void Start() override;

  // Loads the active scene again.
  void Retry();
};
