#include "gameplay/GameRules.h"

void GameRules::BeginPlay(int multiplierUses, int slowUses, int rainbowUses) {
  items = {multiplierUses, slowUses, rainbowUses};
  empezado = true;
  terminado = false;
  secondsPlayed = 0;
  hits = 0;
}

bool GameRules::StepSpawnClock(float dt) {
  secondsPlayed += dt;
  bool due = false;
  if (!i2Activo) {
    timer += dt;
    if (timer > timerV) {
      timer = 0;
      due = true;
    }
  }
  // The interval breathes between `maxvel` and its starting value, shrinking slower than
  // it grows back.
  if (tReached) {
    timerV += 0.03f * dt;
    if (timerV > kLongestInterval) tReached = false;
  } else {
    timerV -= 0.02f * dt;
    if (timerV < maxvel) tReached = true;
  }
  return due;
}

GameRules::HazardStep GameRules::StepHazardClock() {
  if (activeHaz[0]) return chaz >= kSpheresToEndHazard ? HazardStep::end : HazardStep::none;
  if (chaz < kSpheresToHazard) return HazardStep::none;
  chaz = 0;
  // Every hazard leaves the game a little faster, down to a floor.
  if (maxvel > 0.4f) maxvel -= 0.05f;
  return HazardStep::begin;
}

void GameRules::BeginHazard(int kind, bool overlay) {
  activeHaz[0] = true;
  activeHaz[static_cast<std::size_t>(kind)] = true;
  if (overlay) activeHaz[1] = true;
}

std::array<bool, 4> GameRules::EndHazard() {
  const std::array<bool, 4> was = activeHaz;
  if (activeHaz[0]) activeHaz = {};
  return was;
}

bool GameRules::CountOn(int colour) {
  ++contadorT;
  ++chaz;
  ++contadorI[static_cast<std::size_t>(colour)];
  return Lost(colour);
}

int GameRules::CountOff(int colour) {
  --contadorT;
  return --contadorI[static_cast<std::size_t>(colour)];
}

float GameRules::ScoreHit(bool inTutorial) {
  const float gained = TenfoldHit(inTutorial) ? multiplier * 10 : multiplier;
  puntos += gained;
  if (!inTutorial && multiplier < kTopMultiplier) multiplier += 1;
  if (!inTutorial) ++hits;
  return gained;
}

int GameRules::BoosterSeconds(int level) {
  switch (level) {
    case 1: return 5;
    case 2: return 8;
    case 3: return 11;
    default: return 15;
  }
}

void GameRules::StartBooster(int k) {
  *Running(k) = true;
  const int seconds = k == 0 ? i1Duration : k == 1 ? i2Duration : i3Duration;
  *Timer(k) = static_cast<float>(seconds);
}

std::array<bool, 3> GameRules::StepBoosters(float dt) {
  std::array<bool, 3> ran{};
  for (int k = 0; k < 3; ++k) {
    if (!*Running(k)) continue;
    *Timer(k) -= dt;
    ran[static_cast<std::size_t>(k)] = true;
  }
  return ran;
}
