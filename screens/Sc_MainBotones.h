#pragma once
#include "platform/engine/World.h"

class Sc_GameManager;

class Sc_Gameplay;

// What the buttons of the main screen, of the other menu screens and of the game's pause
// panel are bound to: each operation is one button's action. Most load a scene or forward
// to the game manager; the play button opens the mode chooser once the player has seen
// the booster hint, and pausing also muffles the game's music.
class Sc_MainBotones : public pe::BehaviourOf<Sc_MainBotones> {
 public:
  static constexpr const char* kTypeName = "Sc_MainBotones";
  static void Reflect(pe::Reflector<Sc_MainBotones>& r);

  // The pause panel of the game scene, with the buttons "Continue", "Retry" and "Menu".
  pe::ObjRef pP;

  // In the game scene, captions the pause panel's three buttons.
  void Start() override;

  // Stops game time, switches to the paused mix at once and shows the pause panel; does
  // nothing once the game is over.
  void Pausar();
  // Restores game time, hides the pause panel and fades the normal mix back in.
  void Despausar();
  // Does nothing.
  void SonidoToggle() {}
  // Loads the active scene again (a game restarts in the same mode).
  void Retry();
  // Loads "MainScreen".
  void Menu();
  // Does nothing.
  void Connect() {}
  // Starts a game in that mode through the manager, which saves first.
  void GoToGame(bool dificil);
  // The play button: a classic game at once until the booster hint has been seen, then
  // the mode chooser with both records.
  void MostrarBotonesPlay();
  // Loads "Records".
  void Records();
  // Loads "Tutorial".
  void Tutorial();
  // Loads "Customs", the sound recorder.
  void Customize();
  // Loads "Shop", the booster shop.
  void GoToShop();
  // Loads "Unlockables", the sphere skins.
  void GoToUnlockables();
  // Opens the leaderboards through the manager (or shows its connection error).
  void ShowLeaderboard();
  // Passes the player's privacy answer to the manager: true accepts, false declines.
  void GDPRAcceptance(bool acc);
  // Opens the privacy screen again through the manager.
  void GDPRAcceptanceShow();

 private:
  Sc_GameManager* ManagerObject() const;
  Sc_Gameplay* Game() const;
  // The game's how-to-play pill, hidden while the panel is open (it would be a live-looking
  // control beside the panel's own) and shown again on resuming.
  pe::ObjRef howToHidden_;
};
