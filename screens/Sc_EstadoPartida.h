#pragma once
#include <optional>
#include <string>

#include "platform/engine/World.h"
#include "platform/services/Leaderboards.h"

// The end card's line on where the game's score stands with shared boards: played offline
// (kept on this device), on its way, being checked, its rank, or not counted and why. It
// follows the server's answers while the card is up. Empty for boards kept on this device
// and for games that report nowhere (daily practice). Its text follows the system language.
class Sc_EstadoPartida : public pe::BehaviourOf<Sc_EstadoPartida> {
 public:
  static constexpr const char* kTypeName = "Sc_EstadoPartida";
  static void Reflect(pe::Reflector<Sc_EstadoPartida>& r);

  // Set by the layout: the line's label.
  pe::Ref<pe::Text> texto;

  void OnEnable() override;
  void Update() override;

  // The line for a standing, in Spanish when `spanish`.
  static std::string Texto(const ps::LeaderboardService::RunStanding& standing, bool spanish);
  // The share of the board at or above `rank`, in whole percent rounded up (12 for "Top
  // 12 %"); none without the board's size or for a rank outside it.
  static std::optional<int> TopPercent(int rank, std::optional<int> size);

 private:
  void ShowStanding();
};
