#include "app/ReplayRecorder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/engine/Inspect.h"
#include "manager/Daily.h"
#include "manager/Settings.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"

namespace app {

namespace fs = std::filesystem;

std::string ReplayFolder(const std::string& dataDir) { return dataDir + "/replays"; }

const std::vector<std::string>& ProfileFields() {
  static const std::vector<std::string> kFields = {"tut",   "tut2",  "repetirTut", "expert",  "multiC",
                                                   "slowC", "rainC", "multiD",     "slowD",   "rainD",
                                                   "joyas", "currentSprite",       "recordC", "recordE",
                                                   "diario"};
  return kFields;
}

pe::Behaviour* GameController(pe::World& world) {
  pe::GameObject* g = world.Find("Gameplay");
  return g ? FindBehaviour(*g, "Sc_Gameplay") : nullptr;
}

bool GameOver(pe::Behaviour* game) {
  const pe::TypeInfo::Field* f = game ? game->Type().FindField("terminado") : nullptr;
  return f && f->get(*game) == true;
}

float GameScore(pe::Behaviour* game) {
  const pe::TypeInfo::Field* f = game ? game->Type().FindField("puntos") : nullptr;
  const pe::Json v = f ? f->get(*game) : pe::Json();
  return v.is_number() ? v.get<float>() : 0.0f;
}

static pe::Behaviour* Manager(pe::World& world) {
  pe::GameObject* gm = world.Find("GameManager");
  return gm ? FindBehaviour(*gm, "Sc_GameManager") : nullptr;
}

std::vector<ProfileValue> TakeProfile(pe::World& world) {
  std::vector<ProfileValue> out;
  if (pe::Behaviour* m = Manager(world)) {
    for (const std::string& name : ProfileFields())
      if (const auto* f = m->Type().FindField(name)) out.push_back({name, f->get(*m)});
  }
  const Settings& s = SettingsModel::Of(world).values();
  out.push_back({"settings.colourAid", s.colourAid});
  out.push_back({"settings.reducedMotion", s.reducedMotion});
  return out;
}

std::string DailyDate(const std::vector<ProfileValue>& profile) {
  for (const ProfileValue& p : profile)
    if (p.name == "diario" && p.value.is_string()) return p.value.get<std::string>();
  return {};
}

// The number in "game-N.rpl" or "record-<mode>-N.rpl", or -1.
static long NumberOf(const std::string& name) {
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".rpl") != 0) return -1;
  const bool game = name.rfind("game-", 0) == 0, record = name.rfind("record-", 0) == 0;
  if (!game && !record) return -1;
  const size_t dash = name.rfind('-');
  const std::string digits = name.substr(dash + 1, name.size() - 4 - dash - 1);
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
  return std::stol(digits);
}

ReplayRecorder::ReplayRecorder(pe::World& world, std::string folder, unsigned long long seed)
    : world_(world), folder_(std::move(folder)), seeds_(seed) {
  world_.input.onEvents = [this](const std::vector<pe::InputEvent>& events) {
    if (!current_) return;
    const long frame = world_.time.frameCount - startFrame_ - 1;
    auto& frames = current_->frames;
    if (frames.empty() || frames.back().frame != frame) frames.push_back({frame, {}});
    frames.back().events.insert(frames.back().events.end(), events.begin(), events.end());
  };
  sceneToken_ = world_.SubscribeSceneLoaded([this](const std::string& scene) {
    if (scene == "ClassicGame") Start();
  });
  world_.frameHooks.push_back([this, alive = alive_](pe::World& w) {
    if (!*alive || !current_) return;
    const long frame = w.time.frameCount - startFrame_ - 1;
    const bool lost = GameOver(game_.get());
    if (lost || w.loadPending() || !game_) Finish(frame, lost);
  });
}

ReplayRecorder::~ReplayRecorder() {
  *alive_ = false;
  world_.input.onEvents = nullptr;
  world_.UnsubscribeSceneLoaded(sceneToken_);
}

void ReplayRecorder::Start() {
  Replay r;
  ReplayHeader& h = r.header;
  h.seed = seeds_();
  h.language = world_.systemLanguage;
  h.width = static_cast<int>(world_.screenSize().x);
  h.height = static_cast<int>(world_.screenSize().y);
  h.safeTop = world_.safeAreaTop;
  h.clock = world_.SaveClock();
  h.profile = TakeProfile(world_);
  for (const ProfileValue& p : h.profile)
    if (p.name == "expert") h.expert = p.value == true;
  // The day's game plays from the day's seed, and its replay says so: that is the seed a
  // server checks a daily board's replays against.
  if (const std::string day = DailyDate(h.profile); daily::DayNumber(day)) h.seed = daily::Seed(day);
  world_.random.Seed(h.seed);
  game_ = pe::Ref<pe::Behaviour>(GameController(world_));
  startFrame_ = world_.time.frameCount;
  current_ = std::move(r);
}

void ReplayRecorder::Finish(long lastFrame, bool finished) {
  Replay r = std::move(*current_);
  current_.reset();
  // The frame time is the one the game's frames ran with.
  r.header.dt = world_.time.unscaledDeltaTime;
  r.length = lastFrame + 1;
  r.finished = finished;
  r.score = GameScore(game_.get());
  r.stateHash = GameStateHash(world_, lastFrame);
  if (onReplay) onReplay(r);
  const std::string bytes = EncodeReplay(r);
  // A game that ended is the one a shared board may take a report of; its replay goes along.
  if (finished && world_.services) world_.services->leaderboards.AttachReplay(bytes);
  Write(r, bytes);
}

long ReplayRecorder::NextNumber() {
  if (nextNumber_ < 0) {
    nextNumber_ = 1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec))
      nextNumber_ = std::max(nextNumber_, NumberOf(e.path().filename().string()) + 1);
  }
  return nextNumber_++;
}

void ReplayRecorder::Write(const Replay& r, const std::string& bytes) {
  if (!pio::CreateFolders(folder_)) {
    world_.ReportOnce("replay-folder", "cannot create the replay folder " + folder_);
    return;
  }
  float record = 0;
  const bool daily = !DailyDate(r.header.profile).empty();  // the day's game sets no record of its mode
  for (const ProfileValue& p : r.header.profile)
    if (p.name == (r.header.expert ? "recordE" : "recordC") && p.value.is_number()) record = p.value.get<float>();
  const bool isRecord = r.finished && !daily && r.score > record;
  const std::string mode = r.header.expert ? "expert" : "classic";
  char number[16];
  std::snprintf(number, sizeof number, "%06ld", NextNumber());
  const std::string name = (isRecord ? "record-" + mode + "-" : std::string("game-")) + number + ".rpl";
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string error;
  lastPath_.clear();
  if (!pio::WriteAtomic(folder_ + "/" + name, data, &error)) {
    world_.ReportOnce("replay-write", "cannot keep the game's replay: " + error);
    return;
  }
  lastPath_ = folder_ + "/" + name;
  pio::WriteAtomic(folder_ + "/" + kLastReplay, data, &error);
  if (isRecord) pio::WriteAtomic(folder_ + "/" + (r.header.expert ? kBestExpertReplay : kBestClassicReplay), data, &error);

  // Only the newest plain games stay.
  std::vector<std::pair<long, fs::path>> games;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder_, ec)) {
    const std::string file = e.path().filename().string();
    if (file.rfind("game-", 0) == 0 && NumberOf(file) >= 0) games.push_back({NumberOf(file), e.path()});
  }
  std::sort(games.begin(), games.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kKeptGames; i < games.size(); ++i) fs::remove(games[i].second, ec);
}

}  // namespace app
