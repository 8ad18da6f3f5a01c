#include "app/Game.h"

#include <chrono>
#include <cstdio>

#include "app/ReplayRecorder.h"
#include "manager/Settings.h"
#include "platform/io/Files.h"
#include "platform/services/NetLeaderboards.h"
#include "scenes/Scenes.h"

namespace app {

static ps::ServicesSettings SettingsFor(const Options& o) {
  ps::ServicesSettings s;
  if (o.region) s.privacy.region = *o.region;
  s.leaderboards.inMemory = !o.keepsData;
  return s;
}

// The boards of the server at `url`; null (the boards kept on this device) without one, or
// when the address cannot be used, which is said once on stderr.
std::unique_ptr<ps::LeaderboardService> Game::SharedBoards(const std::optional<std::string>& url,
                                                         const ps::HttpTransportMaker& make) {
  if (!url) return nullptr;
  std::string error;
  auto transport = make ? make(*url, &error) : ps::MakeHttpTransport(*url, &error);
  if (!transport) {
    std::fprintf(stderr, "pulsora: %s; the leaderboards stay on this device\n", error.c_str());
    return nullptr;
  }
  ps::NetLeaderboardSettings s;
  s.url = *url;
  return std::make_unique<ps::NetLeaderboards>(options_.dataDir, s, std::move(transport));
}

Game::Game(const Options& options, bool scripted, ps::HttpTransportMaker transport) : options_(options) {
  options_.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  world_.dataPath = options_.dataDir;
  world_.keepsData = options.keepsData;
  // The services open their files in the data folder as they start.
  folderReady_ = !options.keepsData || pio::CreateFolders(options_.dataDir);
  world_.screenshotFolder = options.screenshotDir.empty() ? options_.dataDir : options.screenshotDir;
  world_.systemLanguage = SystemLanguage(options.lang);
  world_.fixedDate = options.date;
  world_.SetScreenSize({static_cast<float>(options.width), static_cast<float>(options.height)});
  ApplySafeTop();
  world_.SubscribeSceneLoaded([this](const std::string&) {
    if (measureSafeTop_) ApplySafeTop();
  });
  const unsigned long long seed =
      options.seeded ? options.seed
                     : static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  world_.random.Seed(seed);
  const Settings settings = LoadSettings(world_);
  services_ = std::make_unique<ps::Services>(options_.dataDir, scripted, SettingsFor(options),
                                             SharedBoards(options.leaderboard ? options.leaderboard : settings.leaderboard, transport));
  world_.services = services_.get();
  world_.frameHooks.push_back([this](pe::World& w) { services_->Tick(w.time.unscaledDeltaTime); });
  scenes::RegisterAll(world_);
  // Each game gets a seed of its own from this stream, so a replay needs no earlier game.
  if (!options.replay) recorder_ = std::make_unique<ReplayRecorder>(world_, ReplayFolder(options_.dataDir), seed ^ 0x9e3779b97f4a7c15ULL);
  if (recorder_ && options.run) recorder_->PlayAsRun({options.run->id, options.run->seed});
}

Game::~Game() {
  recorder_.reset();
}

void Game::MeasureSafeTopWith(std::function<int()> measure) {
  measureSafeTop_ = std::move(measure);
  if (world_.activeScene().empty()) ApplySafeTop();
}

void Game::ApplySafeTop() {
  std::optional<int> reported;
  if (measureSafeTop_) reported = measureSafeTop_();
  world_.safeAreaTop =
      static_cast<float>(SafeAreaTop(SettingsModel::Of(world_).values(), world_.screenSize(), options_.safeTop, reported));
}

bool Game::Boot(std::string* error) {
  if (!folderReady_ && !pio::CreateFolders(options_.dataDir)) {
    *error = "cannot create the data folder " + options_.dataDir;
    return false;
  }
  if (!world_.LoadSceneNow("MainScreen")) {
    *error = world_.lastError;
    return false;
  }
  scenes::BuildServiceOverlay(world_);
  return true;
}

}  // namespace app
