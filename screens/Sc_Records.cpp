#include "screens/Sc_Records.h"

#include "gameplay/FormatNumber.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "screens/ScreenKit.h"

using namespace pe;

void Sc_Records::Reflect(Reflector<Sc_Records>& r) {
  r.Field("titulo", &Sc_Records::titulo)
      .Field("subtitulo", &Sc_Records::subtitulo)
      .Field("normalLabel", &Sc_Records::normalLabel)
      .Field("crazyLabel", &Sc_Records::crazyLabel)
      .Field("bestC", &Sc_Records::bestC)
      .Field("bestE", &Sc_Records::bestE)
      .Field("spanish", &Sc_Records::spanish);
  r.Op("Traducir", &Sc_Records::Traducir).Op("Actualizar", &Sc_Records::Actualizar);
}

void Sc_Records::Start() {
  if (screens::IsSpanish(world())) {
    spanish = true;
    Traducir();
  }
  Actualizar();
}

void Sc_Records::Traducir() {
  using texts::Es, texts::Key;
  screens::SetLabel(titulo.get(), Es(Key::RecordsTitle));
  screens::SetLabel(subtitulo.get(), Es(Key::RecordsSubtitle));
  screens::SetLabel(normalLabel.get(), Es(Key::NormalMode));
  screens::SetLabel(crazyLabel.get(), Es(Key::CrazyMode));
}

void Sc_Records::Actualizar() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  screens::SetLabel(bestC.get(), FormatNumber(m->recordC));
  screens::SetLabel(bestE.get(), FormatNumber(m->recordE));
}
