#pragma once
#include <string>

#include "platform/engine/World.h"
#include "platform/services/Leaderboards.h"

// The end card's "Share": a picture of the card (drawn by the game) and a line of text with
// the mode or the day, the score, after a daily game the player's streak, and once the
// server ranked it the rank, the share of the board above it and the link to the page that plays the player's verified game. Handed to
// the build's share service (the page's share sheet, else a clipboard); the caption then
// says "Copied" where it went to a clipboard. Its texts follow the system language.
class Sc_Compartir : public pe::BehaviourOf<Sc_Compartir> {
 public:
  static constexpr const char* kTypeName = "Sc_Compartir";
  static void Reflect(pe::Reflector<Sc_Compartir>& r);

  // Set by the layout: the card's mode and score, and the button's caption.
  pe::Ref<pe::Text> modo;
  pe::Ref<pe::Text> puntos;
  pe::Ref<pe::Text> texto;

  // Each time the card appears, the caption is "Share" again.
  void OnEnable() override;
  void Compartir();

  // The shared line for a game of `mode` ("Classic", "Daily 3 Jan 2027") that scored
  // `score`, ranked as `standing` says, in a daily streak of `streak` days (0: none told);
  // `link` when there is a game to watch.
  static std::string Linea(const std::string& mode, const std::string& score,
                           const ps::LeaderboardService::RunStanding& standing, int streak, const std::string& link,
                           bool spanish);
};
