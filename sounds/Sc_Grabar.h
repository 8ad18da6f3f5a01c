#pragma once
#include <array>
#include <string>

#include "platform/engine/World.h"

class Sc_GameManager;

// The sound recorder screen on "RecManager": nine slots whose sounds the player records
// with the microphone and plays back, and the choice between the recorded and the
// default sounds.
class Sc_Grabar : public pe::BehaviourOf<Sc_Grabar> {
 public:
  static constexpr const char* kTypeName = "Sc_Grabar";
  static void Reflect(pe::Reflector<Sc_Grabar>& r);

  pe::ClipPtr myAudioClip;
  bool grabando = false;
  int current = 0;
  pe::Ref<pe::AudioSource> auSource;
  pe::ClipPtr clip;
  std::array<pe::ObjRef, 10> botones{};
  pe::Ref<pe::Text> defaultLabel;
  pe::Ref<pe::Text> customLabel;
  pe::ObjRef customOBJ;
  std::array<pe::Color, 9> colores{};
  pe::Color grisOscuro{0, 0, 0, 0.7f};
  pe::Color grisClaro{0, 0, 0, 0.3f};
  pe::ObjRef recScreen;
  bool spanish = false;
  pe::Ref<pe::Text> titulo;
  pe::Ref<pe::Text> subtitulo;
  // The screen's message panel: says when there is no microphone or a save failed.
  pe::ObjRef display;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Selects slot `num` (1 to 9) and plays its recording, or deselects it when it is the
  // selected one. Ignored from the start of a recording until its file is written.
  void Reproducir(int num);
  // Records into the selected slot: 3 seconds for slots 1 to 7, 1 second for 8 and 9,
  // saved 4 seconds after the start. Ignored while a recording is under way or when no
  // slot is selected; without a microphone the screen says so and nothing is recorded.
  void Grabar();
  // Ends the recording, writes it as the file of the slot it was recorded for and plays
  // it back. Cancels every pending scheduled call of the screen first, so it saves once.
  void PararGrabacion();
  // Plays the player's current clip again from its start.
  void Play();
  // Games use the recorded sounds.
  void TurnCustom();
  // Games use the default sounds.
  void TurnDefault();
  // Switches to the other of the two choices; does nothing without a game manager.
  void ToggleCusDef();
  // Sets the selected slot number and nothing else; ignored while a recording waits to be
  // written.
  void CambiarColor(int num);
  // Saves the choice, loads the sound set again and goes back to the main screen. A
  // recording under way is written first, with what the microphone has heard.
  void GoToMenu();
  // The recording animation has ended: hides the overlay and clears the slot's label.
  void RecAnimTerminada();
  // Loads the selected slot's file and plays it, over the frames the load takes; says
  // "no sound recorded" on the slot when there is no usable file.
  pe::Routine LoadClip();

 private:
  Sc_GameManager* Manager() const;
  // Ends the microphone and writes the take to its slot's file; says so when that fails.
  void SaveTake();
  void ShowChoice(bool custom);
  void SetLabel(int slot, const std::string& text);
  void SetAnimar(int slot, bool on);
  void SetShown(const std::string& text);
  std::string NoSoundText() const;

  // The slot the take under way was recorded for: the selection cannot change until it is
  // written, but the file goes where the player pressed record whatever happens.
  int slotGrabado_ = 0;
  // The selected slot has no usable recording (Play then says so instead of playing).
  bool sinToma_ = false;
  // Whether any slot has a recording.
  bool HasTakes() const;
  // Choosing the recorded sounds with none recorded: says that the slots are empty.
  void TellIfNoTakes();
};
