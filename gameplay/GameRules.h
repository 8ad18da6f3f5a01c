#pragma once
#include <array>
#include <cstddef>

// The rules of one game, apart from anything on the screen: the spawn rhythm, the spheres
// counted per colour, the score and its multiplier, the boosters' and hazards' clocks and
// the end. Nothing here knows a scene, an object or a world; the game's behaviour moves and
// draws what these decide, and a test can play them alone, step by step. Every decision a
// replay's check depends on is made here, so a change here is a change of the game's
// content (the replays tell it).
//
// Sc_Gameplay's reflection table lists these fields under the names the automation script
// reads and writes; most are spelt as it spells them, `secondsPlayed` and `hits` are its
// "segundosJugados" and "aciertos".
class GameRules {
 public:
  // Seconds of spawn interval at the start, and the top of its swing.
  static constexpr float kLongestInterval = 2.5f;
  // Spawned spheres since the last hazard began that start the next one, and end it.
  static constexpr int kSpheresToHazard = 181;
  static constexpr int kSpheresToEndHazard = 23;
  // Live spheres of one colour that lose the game.
  static constexpr int kMostPerColour = 10;
  // From this score on a hazard always brings the dark overlay with it.
  static constexpr float kPointsForDoubleHazard = 12500;
  // The most a hit's points are multiplied by, the tenfold booster aside.
  static constexpr float kTopMultiplier = 10;

  // Spawn rhythm: seconds since the last spawn, the current interval, whether the interval
  // grows (set) or shrinks (clear), and the bottom of its swing.
  float timer = 0;
  float timerV = kLongestInterval;
  bool tReached = false;
  float maxvel = 0.7f;
  // Play has started; the game is over.
  bool empezado = false;
  bool terminado = false;
  // The colour a touch on a sphere must match.
  int colorActivo = 0;
  // Live spheres per colour, and in all.
  std::array<int, 7> contadorI{};
  int contadorT = 0;
  // The score, and the points the next hit brings (1 to 10).
  float puntos = 0;
  float multiplier = 1;
  // Game seconds played and spheres hit since play began (what a score report tells).
  float secondsPlayed = 0;
  int hits = 0;
  // Uses left of each booster in this game: multiplier, slow motion, rainbow.
  std::array<int, 3> items{};
  // Seconds one use of each booster lasts, seconds left of a running one, and which run.
  int i1Duration = 0;
  int i2Duration = 0;
  int i3Duration = 0;
  float i1Timer = 0;
  float i2Timer = 0;
  float i3Timer = 0;
  bool i1Activo = false;
  bool i2Activo = false;
  bool i3Activo = false;
  // Spheres created since the last hazard began.
  int chaz = 0;
  // 0: a hazard runs; 1..3: that kind is on.
  std::array<bool, 4> activeHaz{};

  // Play begins with that many uses of the multiplier, slow-motion and rainbow boosters.
  void BeginPlay(int multiplierUses, int slowUses, int rainbowUses);

  // One frame of `dt` game seconds of play: the time played, the spawn clock (slow motion
  // holds it still) and the interval's swing. True when a sphere is due now.
  bool StepSpawnClock(float dt);
  // What the hazard clock asks for once this frame's spheres are counted.
  enum class HazardStep { none, begin, end };
  HazardStep StepHazardClock();
  // A hazard of `kind` (1 to 3) begins, with the dark overlay (kind 1) too when `overlay`.
  void BeginHazard(int kind, bool overlay);
  // The running hazard ends; what was on is returned, index 0 telling whether one ran.
  std::array<bool, 4> EndHazard();
  // Whether a hazard starting now brings the overlay whatever kind it draws.
  bool DoubleHazard() const { return puntos >= kPointsForDoubleHazard; }

  // A sphere of `colour` comes onto the field; true when its colour now loses the game.
  bool CountOn(int colour);
  // A sphere of `colour` leaves the field; its colour's count is returned.
  int CountOff(int colour);
  // Whether `colour` has enough live spheres to lose the game.
  bool Lost(int colour) const { return contadorI[static_cast<std::size_t>(colour)] >= kMostPerColour; }

  // Whether a touch on a sphere of `colour` hits it.
  bool Hits(int colour) const { return colour == colorActivo || i3Activo; }
  // The next hit is worth ten times its points (the multiplier booster; never in the tutorial).
  bool TenfoldHit(bool inTutorial) const { return !inTutorial && i1Activo; }
  // A hit: its points go on the score and are returned; in play the multiplier climbs
  // and the hit is counted.
  float ScoreHit(bool inTutorial);
  // A wrong touch: the multiplier starts again.
  void Miss() { multiplier = 1; }

  // Seconds one booster use lasts at duration level `level` (15 for an unknown level).
  static int BoosterSeconds(int level);
  // Booster `k` (0 multiplier, 1 slow motion, 2 rainbow) is paid for and starts its use.
  void StartBooster(int k);
  // The running boosters' clocks move on by `dt`: which of them ran this frame.
  std::array<bool, 3> StepBoosters(float dt);
  // Seconds left of booster `k`'s use.
  float BoosterLeft(int k) const { return *Timer(k); }
  // Booster `k`'s use ends.
  void EndBooster(int k) { *Running(k) = false; }
  bool BoosterRunning(int k) const { return *Running(k); }

 private:
  const float* Timer(int k) const { return k == 0 ? &i1Timer : k == 1 ? &i2Timer : &i3Timer; }
  float* Timer(int k) { return k == 0 ? &i1Timer : k == 1 ? &i2Timer : &i3Timer; }
  const bool* Running(int k) const { return k == 0 ? &i1Activo : k == 1 ? &i2Activo : &i3Activo; }
  bool* Running(int k) { return k == 0 ? &i1Activo : k == 1 ? &i2Activo : &i3Activo; }
};
