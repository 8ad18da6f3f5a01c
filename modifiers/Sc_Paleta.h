#pragma once
#include "platform/engine/World.h"

// The bar of colour buttons on the scene object "Paleta". It can move the buttons into one
// of a few fixed shuffled orders and back home; each button's counter mark and selection
// mark travel with it, and a button keeps its name, so touching it still selects its own
// colour wherever it stands.
class Sc_Paleta : public pe::BehaviourOf<Sc_Paleta> {
 public:
  static constexpr const char* kTypeName = "Sc_Paleta";
  static void Reflect(pe::Reflector<Sc_Paleta>& r);

  // Moves the bar into a shuffled order drawn at random, never the home one. `expert` picks
  // the three-primary bar; in a classic game the selection mark goes onto the button of
  // `color` (left where it is when `color` is no colour index).
  void RandomC(bool expert, int color);
  // Moves the bar back into its home order, the classic selection mark onto `color`'s slot.
  void Reset(bool expert, int color);

  // Local x of classic slot `slot` (0 leftmost), and of expert slot `slot` (0..2).
  static float SlotClasico(int slot);
  static float SlotExperto(int slot);

 private:
  void Place(const char* child, float x, float y, float z);
  void PlaceClassic(const int (&orden)[7], int color, bool marcaSinRango);
  void PlaceExpert(const int (&orden)[3]);
};
