#pragma once
#include <string>

#include "platform/engine/World.h"

// The menus' sounds, on an object that outlives every scene: a short click for every
// button a touch presses, and the calm loop while a menu is shown. The click goes through
// the effects volume, the loop through the music volume, and the mute silences both. A
// game has its own music and the recorder listens to the microphone: there the loop
// stops, and the recorder's buttons make no click that a recording could catch.
class Sc_SonidosMenu : public pe::BehaviourOf<Sc_SonidosMenu> {
 public:
  static constexpr const char* kTypeName = "Sc_SonidosMenu";
  static void Reflect(pe::Reflector<Sc_SonidosMenu>& r);

  pe::Ref<pe::AudioSource> clic;    // set by the layout
  pe::Ref<pe::AudioSource> musica;  // looping, on the music group
  pe::SnapshotPtr mezcla;           // the mix of the menus: nothing muffled

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  // Plays the click, except where the microphone may be listening.
  void Clic();
  // Starts or stops the loop for the scene being shown.
  void Actualizar();

 private:
  bool InMenus() const;
  bool InRecorder() const;
  int token_ = 0;
  bool suscrito_ = false;
};
