/*
 * Ties the button to a file under the data folder's "replays" and applies one test, Disponible,
 * both when the button appears and when it is pressed.
 */
#include "screens/Sc_VerRepeticion.h"

#include "platform/io/Files.h"
#include "screens/ScreenKit.h"

using namespace pe;

void Sc_VerRepeticion::Reflect(Reflector<Sc_VerRepeticion>& r) {
  r.Field("archivo", &Sc_VerRepeticion::archivo).Field("texto", &Sc_VerRepeticion::texto).Field("textoEs", &Sc_VerRepeticion::textoEs);
  r.Op("Ver", &Sc_VerRepeticion::Ver);
}

std::string Sc_VerRepeticion::Ruta() const { return world().dataPath + "/replays/" + archivo; }

bool Sc_VerRepeticion::Disponible() const {
  return world().watchReplay && !archivo.empty() && pio::Exists(Ruta());
}

void Sc_VerRepeticion::OnEnable() {
  if (!Disponible()) {
    gameObject().SetActive(false);
    return;
  }
  if (screens::IsSpanish(world()) && !textoEs.empty()) screens::SetLabel(texto.get(), textoEs);
}

void Sc_VerRepeticion::Ver() {
  // Tested again because the file may have gone since OnEnable; 0 plays from the start.
  if (Disponible()) world().watchReplay(Ruta(), 0);
}
