#pragma once
#include <string>

#include "platform/engine/World.h"

class SettingsModel;

// The colour-vision aid on a sphere or a colour button: while the aid is on, its child
// "Glifo" shows the glyph of the colour its object's name says (a sphere's name is its
// colour index, a button's name ends with it), so that colours can be told apart by shape.
// The glyph goes on the renderer of "Glifo/Marca" when there is one (a sphere's badge),
// else on "Glifo" itself. It follows the object's name, the game's mode (index 0 is black
// in an expert game) and the setting, and stays unmirrored on mirrored spheres.
class Sc_ColourAid : public pe::BehaviourOf<Sc_ColourAid> {
 public:
  static constexpr const char* kTypeName = "Sc_ColourAid";
  static void Reflect(pe::Reflector<Sc_ColourAid>& r);

  // The colour index whose glyph is shown, -1 for none.
  int colorN = -1;
  // The game is an expert one.
  bool expert = false;

  // Finds the settings and the mode, and where the glyph sits.
  void Start() override;
  // Follows the name, the setting and the object's mirroring.
  void Update() override;

  // The colour index an object's name gives: all digits for a sphere ("3"), the last
  // character for a button ("Rojo3"); -1 when there is none.
  static int ColorDeNombre(const std::string& name);
  // The sprite of colour `c`'s glyph: the classic set, or the expert one.
  static std::string SpriteDe(int c, bool expert);

 private:
  const SettingsModel* ajustes_ = nullptr;
  pe::ObjRef glifo_;
  pe::Ref<pe::SpriteRenderer> marca_;
  float baseX_ = 0;
  float baseEscalaX_ = 1;
};
