#pragma once
#include "platform/engine/World.h"

// The screens the platform services show over every scene: the leaderboard screen (its
// boards, their best scores and the player's rank) and the advert card with its countdown.
// Lives on the persistent overlay canvas.
class Sc_ServiceScreens : public pe::BehaviourOf<Sc_ServiceScreens> {
 public:
  static constexpr const char* kTypeName = "Sc_ServiceScreens";
  static void Reflect(pe::Reflector<Sc_ServiceScreens>& r);

  // The leaderboard screen; children "Title", "Board" (the mode button, its caption on
  // "Board/Text"), "Row0".."Row9", "PlayerRank".
  pe::ObjRef leaderboard;
  pe::ObjRef adCard;       // the advert card; children "Countdown", "Close"
  std::string board = "NormalRank";
  int rows = 10;

  void Update() override;
  // Fills the leaderboard screen with `name`'s scores and shows it.
  void ShowBoard(const std::string& name);
  // Switches to the other board; the mode button's caption follows.
  void NextBoard();
  void CloseLeaderboard();
  // Closes the advert card (before its end: a skip).
  void CloseAd();

 private:
  void Refresh();
};
