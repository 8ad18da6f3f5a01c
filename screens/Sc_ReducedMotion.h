#pragma once
#include <map>

#include "platform/engine/World.h"

// Reduced motion for one scene, following the setting in the world's SettingsModel: while
// it is on, every animation of the scene (the spheres' pulse included)
// keeps its states, timing and hooks but holds what would move - scale, position,
// rotation - where it comes to rest, and the game's screen-edge flash does not show. What
// the animations' hooks do, and so the game itself, stays exactly the same.
class Sc_ReducedMotion : public pe::BehaviourOf<Sc_ReducedMotion> {
 public:
  static constexpr const char* kTypeName = "Sc_ReducedMotion";
  static void Reflect(pe::Reflector<Sc_ReducedMotion>& r);

  // The scene's animations are calmed now.
  bool activo = false;

  // Takes the setting over once every behaviour has been created (the game has put its
  // pulse on the sphere template by then).
  void Start() override;
  // Follows a change of the setting.
  void Update() override;

  // Calms the scene's animations (true) or gives them their own motion back (false). The
  // objects that survive scene loads are left alone.
  void Aplicar(bool calmar);

  // A copy of `c` with the same states, lengths, transitions and hooks whose scale,
  // position and rotation tracks hold the value they end on; `withoutFlash` also holds
  // every fade at its first value, so a flash never shows.
  static pe::ControllerPtr Calmado(const pe::ControllerPtr& c, bool withoutFlash);

 private:
  void Calm(pe::Animator& a, bool withoutFlash);
  void Restore(pe::Animator& a);
  // calm copy -> original, and (original, flash) -> calm copy
  std::map<const pe::AnimatorController*, pe::ControllerPtr> originales_;
  std::map<std::pair<const pe::AnimatorController*, bool>, pe::ControllerPtr> calmados_;
};
