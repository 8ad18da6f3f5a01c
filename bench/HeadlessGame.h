#pragma once
// The game booted headless on a screen of a given size, seeded, in a data folder of its
// own, as the in-process benchmarks drive it.
#include <cstdio>
#include <memory>
#include <string>

#include "app/Game.h"

namespace bench {

// Null, with the reason on stderr, when the game does not boot.
inline std::unique_ptr<app::Game> BootHeadless(int w, int h, const std::string& dataDir) {
  app::Options o;
  o.headless = true;
  o.width = w;
  o.height = h;
  o.dataDir = dataDir;
  o.seeded = true;
  o.seed = 3;
  auto game = std::make_unique<app::Game>(o, true);
  std::string err;
  if (!game->Boot(&err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return nullptr;
  }
  return game;
}

}  // namespace bench
