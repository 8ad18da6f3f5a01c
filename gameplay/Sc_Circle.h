#pragma once
#include <array>

#include "platform/engine/World.h"

// A sphere on the play field. It drifts by physics from the push it got when it was made
// and, every frame, wraps round the inner field: leaving over one edge puts it on the
// opposite edge, still moving as before.
class Sc_Circle : public pe::BehaviourOf<Sc_Circle> {
 public:
  static constexpr const char* kTypeName = "Sc_Circle";
  static void Reflect(pe::Reflector<Sc_Circle>& r);

  // How far past an edge of the inner field a sphere may drift before it wraps.
  static constexpr float kWrapMargin = 0.5f;

  // The colour the game made the sphere with (0 to 6, -1 before it is made one): what a
  // touch on it is told by. Its object's name is that index's digit, for the script.
  int colour = -1;
  // Colour index drawn by Revive.
  int colorN = 0;
  // The renderer that Revive recolours.
  pe::Ref<pe::SpriteRenderer> sR;
  // (left, right, bottom, top) of the area the sphere wraps in, from its first frame on.
  pe::Vec4 limites;
  // The position being built in the current frame.
  pe::Vec3 tempPosition;
  // Colours for Revive; nothing fills them, so Revive paints transparent black.
  std::array<pe::Color, 7> colores{pe::Color(0, 0, 0, 0), pe::Color(0, 0, 0, 0), pe::Color(0, 0, 0, 0),
                                   pe::Color(0, 0, 0, 0), pe::Color(0, 0, 0, 0), pe::Color(0, 0, 0, 0),
                                   pe::Color(0, 0, 0, 0)};

  // Makes the sphere recolour its own ball (a copy still points at the template's).
  void Awake() override;
  // The game that makes the sphere gives it its colour and the area it wraps in.
  void Place(int colour, pe::Vec4 wrapArea);
  // First frame: takes on its wrap area and joins the shared pulse.
  void Start() override;
  // Every frame: wraps the sphere round the inner field.
  void Update() override;

  // Draws a random colour index and paints `sR` with that entry of `colores`.
  void Revive();

 private:
  void JoinTheBeat();
  pe::Vec4 wrapArea_;
};
