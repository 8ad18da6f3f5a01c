#include "modifiers/Sc_Paleta.h"

#include "manager/ColourTable.h"

using namespace pe;

namespace {

const char* const kMarcas[7] = {"I0", "I1", "I2", "I3", "I4", "I5", "I6"};

// The colour index standing in each slot, left to right.
constexpr int kCasaClasica[7] = {0, 1, 2, 3, 4, 5, 6};
constexpr int kMezclasClasicas[3][7] = {
    {6, 5, 4, 3, 2, 1, 0},  // the home order reversed
    {3, 1, 5, 2, 0, 6, 4},
    {1, 3, 6, 5, 0, 4, 2},
};
// Expert bars name the primaries by colour index; their selection marks are, in order,
// those of yellow, red and blue.
constexpr int kCasaExperta[3] = {1, 3, 5};
constexpr int kMezclasExpertas[2][3] = {{3, 5, 1}, {5, 1, 3}};  // the two rotations

const char* MarcaDePrimario(int color) {
  switch (color) {
    case 1: return "Indicador1";
    case 3: return "Indicador2";
    case 5: return "Indicador3";
    default: return nullptr;
  }
}

}  // namespace

void Sc_Paleta::Reflect(Reflector<Sc_Paleta>& r) {
  r.Op("RandomC", &Sc_Paleta::RandomC).Op("Reset", &Sc_Paleta::Reset);
  for (int k = 0; k < 7; ++k)
    r.Needs(std::string("./") + colours::kButtons[static_cast<size_t>(k)]).Needs(std::string("./") + kMarcas[k]);
  // The second and third marks are an expert game's; a classic game removes them.
  r.Needs("./Indicador1").MayUse("./Indicador2").MayUse("./Indicador3");
}

float Sc_Paleta::SlotClasico(int slot) { return -3.3f + 1.1f * static_cast<float>(slot); }

float Sc_Paleta::SlotExperto(int slot) { return -2.2f + 2.2f * static_cast<float>(slot); }

void Sc_Paleta::Place(const char* child, float x, float y, float z) {
  // Each mode has only its own children; the others were removed when the game began.
  if (!child) return;
  if (GameObject* o = Bind(&gameObject(), child)) o->localPosition = {x, y, z};
}

void Sc_Paleta::PlaceClassic(const int (&orden)[7], int color, bool marcaSinRango) {
  float xDe[7] = {};
  for (int slot = 0; slot < 7; ++slot) xDe[orden[slot]] = SlotClasico(slot);
  for (int k = 0; k < 7; ++k) {
    Place(colours::kButtons[static_cast<size_t>(k)], xDe[k], 0, 1);
    Place(kMarcas[k], xDe[k], -0.5f, 0);
  }
  if (color >= 0 && color < 7) {
    Place("Indicador1", xDe[color], 0, 1);
  } else if (marcaSinRango) {
    Place("Indicador1", SlotClasico(color), 0, 1);
  }
}

void Sc_Paleta::PlaceExpert(const int (&orden)[3]) {
  for (int slot = 0; slot < 3; ++slot) {
    const int c = orden[slot];
    const float x = SlotExperto(slot);
    Place(colours::kButtons[static_cast<size_t>(c)], x, 0, 1);
    Place(MarcaDePrimario(c), x, 0, 1);
  }
}

void Sc_Paleta::RandomC(bool expert, int color) {
  Random& rnd = world().random;
  if (expert) {
    PlaceExpert(kMezclasExpertas[rnd.Range(1, 3) - 1]);
  } else {
    PlaceClassic(kMezclasClasicas[rnd.Range(1, 4) - 1], color, false);
  }
}

void Sc_Paleta::Reset(bool expert, int color) {
  if (expert) {
    PlaceExpert(kCasaExperta);
  } else {
    // Home puts the mark on the slot of `color` unchecked: home slots are colour indices.
    PlaceClassic(kCasaClasica, color, true);
  }
}
