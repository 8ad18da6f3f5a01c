/*
 * Ties the two sounds to the world: a button press calls Clic, a scene load calls Actualizar, and
 * Start calls Actualizar once for the scene already up. The active scene's name alone decides
 * where each sound is allowed. OnEnable and OnDisable work as a pair, with token_ meaningful only
 * while suscrito_ is true.
 */
#include "screens/Sc_SonidosMenu.h"

using namespace pe;

void Sc_SonidosMenu::Reflect(Reflector<Sc_SonidosMenu>& r) {
  r.Field("clic", &Sc_SonidosMenu::clic).Field("musica", &Sc_SonidosMenu::musica);
  r.Op("Clic", &Sc_SonidosMenu::Clic).Op("Actualizar", &Sc_SonidosMenu::Actualizar);
}

void Sc_SonidosMenu::OnEnable() {
  Ref<Sc_SonidosMenu> self(this);
  world().onButtonClick = [self](GameObject&) {
    if (self) self->Clic();
  };
  // Enabling twice in a row keeps the first subscription, so one token is enough to undo it.
  if (!suscrito_) token_ = world().SubscribeSceneLoaded([self](const std::string&) {
    if (self) self->Actualizar();
  });
  suscrito_ = true;
}

void Sc_SonidosMenu::OnDisable() {
  world().onButtonClick = nullptr;
  if (suscrito_) world().UnsubscribeSceneLoaded(token_);
  suscrito_ = false;
}

void Sc_SonidosMenu::Start() { Actualizar(); }

bool Sc_SonidosMenu::InRecorder() const { return world().activeScene() == "Customs"; }

bool Sc_SonidosMenu::InMenus() const { return !InRecorder() && world().activeScene() != "ClassicGame"; }

void Sc_SonidosMenu::Clic() {
  if (clic && !InRecorder()) clic->Play();
}

void Sc_SonidosMenu::Actualizar() {
  if (!musica) return;
  if (!InMenus()) {
    musica->Stop();
    return;
  }
  // Leaving a paused game leaves its muffled mix behind; the menus sound clear.
  if (mezcla && world().mixer.target() && world().mixer.target() != mezcla) world().mixer.TransitionTo(mezcla, 0.5f);
  // Going from menu to menu must not restart a loop that is already playing.
  if (!musica->isPlaying()) musica->Play();
}
