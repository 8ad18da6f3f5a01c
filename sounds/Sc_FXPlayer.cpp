#include "sounds/Sc_FXPlayer.h"

#include "manager/Sc_GameManager.h"

using namespace pe;

void Sc_FXPlayer::Reflect(Reflector<Sc_FXPlayer>& r) {
  // A game played straight from a test has no manager.
  r.MayUse("GameManager");
  for (int k = 1; k <= 9; ++k) r.Needs("s" + std::to_string(k));
}

void Sc_FXPlayer::Start() {
  GameObject* o = Bind("GameManager");
  Sc_GameManager* manager = o ? o->Get<Sc_GameManager>() : nullptr;
  if (!manager || !manager->customFX) return;
  for (int k = 1; k <= 9; ++k) {
    GameObject* player = Bind("s" + std::to_string(k));
    AudioSource* source = player ? player->Get<AudioSource>() : nullptr;
    if (!source) continue;  // this scene has no player for that sound
    source->clip = manager->sonidos[static_cast<size_t>(k - 1)];
    source->Play();
  }
}
