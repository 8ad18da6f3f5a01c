#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/World.h"

// The day's best game raced beside the player's in the daily game: a line under the score
// says how far ahead of it or behind it the player is at this second of played time (from
// the best game's score by second, which the shared boards give). Once the game is over,
// the end card says where it slipped (the second from which the player stayed behind) and
// offers to watch both games from there. Offline, or with no best game yet, it shows
// nothing. Its texts follow the system language.
class Sc_Carrera : public pe::BehaviourOf<Sc_Carrera> {
 public:
  static constexpr const char* kTypeName = "Sc_Carrera";
  static void Reflect(pe::Reflector<Sc_Carrera>& r);

  // Set by the layout: the line under the score, and the end card's part with its children
  // "Text", "Best" and "Mine" (the two watch buttons, each with a caption "Text").
  pe::Ref<pe::Text> linea;
  pe::ObjRef resumen;
  // The day's best game: its score after each second of played time and its replay.
  std::vector<long long> mejor;
  std::string mejorReplay;
  // The player's score after each second of this game.
  std::vector<long long> propia;
  // Where it slipped, once the game is over (-1: it never did, or nothing to race).
  int resbalon = -1;
  bool terminado = false;

  void Start() override;
  // After the game's own frame, so that the line speaks of this frame's score and second.
  void LateUpdate() override;
  // Plays the day's best game, or the player's own, from where it slipped.
  void VerMejor();
  void VerPropia();

  // The line for the player's score against the best's at the same second.
  static std::string Linea(long long mine, long long best, bool spanish);
  // The best's score at second `k`: its last once its game was over.
  static long long At(const std::vector<long long>& curve, std::size_t k);
  // The second from which `mine` stayed behind `best` to its end (its final score below
  // the best's final one); none when it ended level or ahead.
  static std::optional<int> Slipped(const std::vector<long long>& mine, const std::vector<long long>& best);

 private:
  void Finish();
  bool pedido_ = false;
};
