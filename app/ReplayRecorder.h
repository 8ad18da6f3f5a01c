#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/Replay.h"
#include "platform/engine/World.h"
#include "platform/services/Leaderboards.h"

namespace app {

// The replay folder below a data folder, and the fixed names in it that the game's
// "watch" buttons play: the last game, and the best game of each mode.
std::string ReplayFolder(const std::string& dataDir);
inline constexpr const char* kLastReplay = "last.rpl";
inline constexpr const char* kBestClassicReplay = "best-classic.rpl";
inline constexpr const char* kBestExpertReplay = "best-expert.rpl";

// The running game's controller, whether it is over, and its score.
pe::Behaviour* GameController(pe::World& world);
bool GameOver(pe::Behaviour* game);
float GameScore(pe::Behaviour* game);

// The manager fields a game reads, in the order a replay stores them.
const std::vector<std::string>& ProfileFields();
// What of a replay's profile the game does not allow (a value it never reads, a booster
// level, gem count, skin, flag or setting out of its range), or "" when all is within.
std::string ProfileProblem(const std::vector<ProfileValue>& profile);
// The profile of the live manager and the world's comfort settings.
std::vector<ProfileValue> TakeProfile(pe::World& world);
// The date of the daily challenge a profile's game plays, or "" for another game.
std::string DailyDate(const std::vector<ProfileValue>& profile);

// Records every game the world plays: when a game's scene is loaded it gives the game a
// fresh seed of its own (its run ticket's seed when a server gave one; the day's seed for the
// daily challenge) and notes where it starts from, logs every touch and key, and on
// the game's last frame (lost, left or restarted) writes the replay into the replay folder:
// "game-N.rpl" (or "record-classic-N.rpl" / "record-expert-N.rpl" for a new record), a copy
// as "last.rpl" and for a record as "best-<mode>.rpl". Of the plain games only the 20
// newest stay; records all stay. Files are written like the save: temporary file, rename.
// The replay of a game that ended also goes to the leaderboards, which send it with the
// game's report to a server that checks scores.
class ReplayRecorder {
 public:
  // `seed` starts the stream the games' seeds are drawn from.
  ReplayRecorder(pe::World& world, std::string folder, unsigned long long seed);
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  static constexpr int kKeptGames = 20;
  bool recording() const { return current_.has_value(); }
  // Called with every replay once it is complete (before it is written).
  std::function<void(const Replay&)> onReplay;
  // The file the last replay went to (empty before the first, or when it could not be written).
  const std::string& lastPath() const { return lastPath_; }
  // Every game from now on plays as this run, as if a server had given its ticket, in place
  // of the leaderboards' own.
  void PlayAsRun(ps::LeaderboardService::RunTicket ticket) { run_ = std::move(ticket); }

 private:
  void Start();
  void Finish(long lastFrame, bool finished);
  void Write(const Replay& r, const std::string& bytes);
  long NextNumber();
  pe::World& world_;
  std::string folder_;
  std::mt19937_64 seeds_;
  std::optional<Replay> current_;
  std::optional<ps::LeaderboardService::RunTicket> run_;
  long startFrame_ = 0;
  long nextNumber_ = -1;
  int sceneToken_ = 0;
  std::string lastPath_;
  pe::Ref<pe::Behaviour> game_;  // the running game's controller
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
