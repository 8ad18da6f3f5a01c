#pragma once
#include <functional>
#include <memory>

#include "app/Options.h"
#include "platform/engine/World.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/Services.h"

namespace app {

class ReplayRecorder;

// The game as the command line asked for it: the world with every scene registered, the
// services, the data folder, language, screen and random seed.
class Game {
 public:
  // `scripted`: services answer only when the script says. `transport` reaches a
  // leaderboard server (the desktop's own HTTP client when empty).
  Game(const Options& options, bool scripted, ps::HttpTransportMaker transport = {});
  ~Game();

  // Loads the first scene ("MainScreen").
  bool Boot(std::string* error);

  pe::World& world() { return world_; }
  ps::Services& services() { return *services_; }
  const Options& options() const { return options_; }
  // Records every game into the data folder's replays (none while playing one back).
  ReplayRecorder* recorder() { return recorder_.get(); }

  // Where the system's own top inset comes from (a browser page measures its phone's
  // notch), in the game's screen pixels. Asked now (when set before Boot) and at every
  // scene load, it takes the guess's place (SafeAreaTop); a change after a rotation shows
  // from the next scene on, so that no scene has only some of its bars moved.
  void MeasureSafeTopWith(std::function<int()> measure);

 private:
  void ApplySafeTop();
  std::unique_ptr<ps::LeaderboardService> SharedBoards(const std::optional<std::string>& url,
                                                       const ps::HttpTransportMaker& transport);

  Options options_;
  pe::World world_;
  std::unique_ptr<ps::Services> services_;
  std::unique_ptr<ReplayRecorder> recorder_;
  bool folderReady_ = false;
  std::function<int()> measureSafeTop_;
};

}  // namespace app
