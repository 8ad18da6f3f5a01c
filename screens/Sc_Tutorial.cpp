#include "screens/Sc_Tutorial.h"

#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "screens/ScreenKit.h"

using namespace pe;

void Sc_Tutorial::Reflect(Reflector<Sc_Tutorial>& r) {
  r.Field("titulo", &Sc_Tutorial::titulo)
      .Field("ingles", &Sc_Tutorial::ingles)
      .Field("espanol", &Sc_Tutorial::espanol)
      .Field("jugarLabel", &Sc_Tutorial::jugarLabel)
      .Field("spanish", &Sc_Tutorial::spanish);
  r.Op("Traducir", &Sc_Tutorial::Traducir).Op("JugarTutorial", &Sc_Tutorial::JugarTutorial);
}

void Sc_Tutorial::Start() {
  if (screens::IsSpanish(world())) {
    spanish = true;
    Traducir();
  }
}

void Sc_Tutorial::Traducir() {
  screens::SetLabel(titulo.get(), texts::Es(texts::Key::HowToPlayTitle));
  screens::SetLabel(jugarLabel.get(), texts::Es(texts::Key::PlayTheTutorial));
  if (espanol) espanol->SetActive(true);
  if (ingles) ingles->SetActive(false);
}

void Sc_Tutorial::JugarTutorial() {
  Sc_GameManager* m = Sc_GameManager::Of(world());
  if (!m) return;
  // Asked for, not owed: `tut` stays as it is, so a tutorial left halfway leaves no game
  // waiting for a tutorial that will never come.
  m->repetirTut = true;
  m->PlayGame(false);
}
