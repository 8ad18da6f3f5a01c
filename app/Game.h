#pragma once
#include <memory>

#include "app/Options.h"
#include "platform/engine/World.h"
#include "platform/services/Services.h"

namespace app {

class ReplayRecorder;

// The game as the command line asked for it: the world with every scene registered, the
// services, the data folder, language, screen and random seed.
class Game {
 public:
  // `scripted`: services answer only when the script says.
  Game(const Options& options, bool scripted);
  ~Game();

  // Loads the first scene ("MainScreen").
  bool Boot(std::string* error);

  pe::World& world() { return world_; }
  ps::Services& services() { return *services_; }
  const Options& options() const { return options_; }
  // Records every game into the data folder's replays (none while playing one back).
  ReplayRecorder* recorder() { return recorder_.get(); }

 private:
  std::unique_ptr<ps::LeaderboardService> SharedBoards(const std::optional<std::string>& url);

  Options options_;
  pe::World world_;
  std::unique_ptr<ps::Services> services_;
  std::unique_ptr<ReplayRecorder> recorder_;
  bool folderReady_ = false;
};

}  // namespace app
