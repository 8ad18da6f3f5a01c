#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/engine/World.h"

class Sc_Gameplay;
class Sc_MainBotones;

// Keyboard play and interruptions in the game scene, beside the Sc_MainBotones of the
// pause panel on the same object.
// - 1 to 7 select the colours of a classic game, 1 to 3 the primaries (yellow, red, blue)
//   of an expert one: the key becomes a touch on that button's screen point, so it goes
//   the way a finger's touch goes, rules of colour selection and of the tutorial included.
//   Once a key has been used, each button shows its key.
// - Esc, P and Space pause a running game as the pause button does, and resume a paused
//   one as the continue button does.
// - A game that is running when the window loses focus (minimised, in the background) is
//   paused.
// - Resuming counts 3, 2, 1 over the field before Sc_MainBotones::Despausar runs and time
//   goes on; nothing on the field can be touched meanwhile.
// - While the how-to-play question is open, those keys answer it with "no".
// - Once the game is over the pause button goes away: there is nothing left to pause.
// The keys come through the world's key pass, top panel first: the question, the settings
// panel (which keeps the pause keys while it is open), the pause panel (which keeps the
// colour keys from the field under it), then the game.
class Sc_PlayKeys : public pe::BehaviourOf<Sc_PlayKeys> {
 public:
  static constexpr const char* kTypeName = "Sc_PlayKeys";
  static void Reflect(pe::Reflector<Sc_PlayKeys>& r);

  // Seconds of the countdown before a resumed game runs again.
  static constexpr float kCountdownSeconds = 3;

  // The countdown over the field (child "Text"); no button under it can be pressed.
  pe::ObjRef cuentaAtras;
  // The pause button, and the key hint beside it.
  pe::ObjRef botonPausa;
  pe::ObjRef teclaPausa;
  // Seconds left of the countdown; 0 while none runs.
  float restante = 0;
  // A key has been used in this game: the key hints are shown.
  bool teclasUsadas = false;

  // Binds the game, the colour buttons and their key hints.
  void Awake() override;
  // Writes each colour button's key for the game's mode, and listens for keys at the
  // question, at the pause panel and under every panel.
  void Start() override;
  // Interruptions and the countdown.
  void Update() override;
  // The colour keys of this frame become touches at their buttons, where the buttons are
  // once everything has moved in this frame.
  void LateUpdate() override;

  // The continue control of the pause panel: starts the countdown of a paused game (once).
  void Reanudar();
  bool CountingDown() const { return restante > 0; }

  // The colour button that `key` selects ("Rojo3" ...), or "" when the key selects none in
  // that mode. Digits of the keypad count as digits.
  static std::string ButtonForKey(const std::string& key, bool expert);
  // The key that selects the button of colour `c` in that mode, or "" when none does.
  static std::string KeyForColour(int c, bool expert);

 private:
  Sc_Gameplay* Game() const;
  Sc_MainBotones* Buttons() const;
  bool Running(const Sc_Gameplay& g) const;
  bool PauseKey();
  bool ColourKey(const std::string& key);
  void ShowKeyHints();
  void Pause();
  pe::Ref<Sc_Gameplay> game_;
  std::array<pe::ObjRef, 7> buttons_;
  std::array<pe::ObjRef, 7> keyHints_;
  pe::ObjRef countText_;
  long resumedAt_ = -1;
  int nextTouch_ = 0;
  std::vector<std::string> colourKeys_;  // this frame's, for LateUpdate
};
