#pragma once
#include <iosfwd>

#include "platform/engine/World.h"
#include "platform/headless/Headless.h"

namespace app {

// A bot that plays whole games through real touches, as a player would: it reads the
// field, selects the colour with the most spheres, taps them, misses now and then, takes a
// booster when the field gets crowded, and
// tires as a game goes on so that every game ends.
class Autoplay {
 public:
  // `seed` drives the bot's own slips; the game's random source is left to the game, so
  // the taps alone replay the same game.
  Autoplay(pe::World& world, pe::HeadlessBackend& backend, unsigned long long seed = 1)
      : world_(world), run_(backend) {
    slips_.Seed(seed);
  }

  // Plays `games` games, alternating classic and expert, and prints one line per game and
  // a total. Returns false if a game could not be started or did not end.
  bool Play(int games, std::ostream& out);

 private:
  struct GameStats {
    bool expert = false;
    float score = 0;
    long spheres = 0;
    int hazards = 0;
    int boosters = 0;  // taps on a booster that could be used
    long frames = 0;
    double seconds = 0;
  };
  bool PlayOne(bool expert, GameStats& stats);
  void Think(GameStats& stats, long frameInGame);
  // Taps the next booster that can be used; false when none can.
  bool UseBooster(pe::Behaviour* game);
  pe::World& world_;
  pe::HeadlessBackend& run_;
  pe::Random slips_;
  long lastSphereId_ = 0;
  bool hazardWasOn_ = false;
  long lastBooster_ = 0;
  int nextBooster_ = 0;
};

}  // namespace app
