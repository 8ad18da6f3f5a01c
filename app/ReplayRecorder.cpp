/*
 * Turns the games a world plays into replay files, driven by three callbacks that the recorder's
 * constructor sets up. A loaded game scene makes Start fix the seed and take down the starting
 * conditions, input events then gather in current_, and a hook run with the world's frames calls
 * Finish when the game is over, left or too long. Finish encodes the replay and hands it to Write,
 * which names the file, refreshes the fixed-name copies and prunes old games. The callbacks share
 * current_ and startFrame_, and do nothing about a game while current_ is empty. One table of
 * profile values serves both taking a profile and checking one.
 */
#include "app/ReplayRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/engine/Inspect.h"
#include "manager/Daily.h"
#include "manager/Sc_GameManager.h"
#include "manager/Settings.h"
#include "platform/io/Files.h"
#include "platform/services/Services.h"

namespace app {

namespace fs = std::filesystem;

std::string ReplayFolder(const std::string& dataDir) { return dataDir + "/replays"; }

namespace {

// Every profile value a replay may hold and what the game lets it be.
struct ProfileRange {
  enum Kind { Flag, Whole, Score, Day } kind;
  const char* name;
  long long lo = 0, hi = 0;  // Whole
};
constexpr long long kLevels = Sc_GameManager::kNivelMaximo;
// The order here is the order in which TakeProfile stores the manager's values. Names starting
// with "settings." are not manager fields: they are checked from this table, but TakeProfile reads
// them from the settings, so a new one has to be added there as well.
const ProfileRange kProfile[] = {
    {ProfileRange::Flag, "tut"},
    {ProfileRange::Flag, "tut2"},
    {ProfileRange::Flag, "repetirTut"},
    {ProfileRange::Flag, "expert"},
    {ProfileRange::Whole, "multiC", 1, kLevels},
    {ProfileRange::Whole, "slowC", 1, kLevels},
    {ProfileRange::Whole, "rainC", 1, kLevels},
    {ProfileRange::Whole, "multiD", 1, kLevels},
    {ProfileRange::Whole, "slowD", 1, kLevels},
    {ProfileRange::Whole, "rainD", 1, kLevels},
    {ProfileRange::Whole, "joyas", 0, std::numeric_limits<std::int32_t>::max()},  // spent only when there
    {ProfileRange::Whole, "currentSprite", 0, Sc_GameManager::kEsferas - 1},
    {ProfileRange::Score, "recordC"},
    {ProfileRange::Score, "recordE"},
    {ProfileRange::Day, "diario"},
    {ProfileRange::Flag, "settings.colourAid"},
    {ProfileRange::Flag, "settings.reducedMotion"},
};

std::string Shown(const pe::Json& v) {
  std::string s = v.dump();
  return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

}  // namespace

// Built once, on the first call, from the table above, so the fields that are recorded and the
// fields that are allowed cannot drift apart.
const std::vector<std::string>& ProfileFields() {
  static const std::vector<std::string> kFields = [] {
    std::vector<std::string> names;
    for (const ProfileRange& r : kProfile)
      if (std::string_view(r.name).rfind("settings.", 0) != 0) names.push_back(r.name);
    return names;
  }();
  return kFields;
}

// Stops at the first value that is wrong. A value missing from the profile is no problem here; one
// that is present must be in the table and fit its kind, so "multiC" with 0 is refused because its
// range starts at 1.
std::string ProfileProblem(const std::vector<ProfileValue>& profile) {
  for (const ProfileValue& p : profile) {
    const ProfileRange* range = nullptr;
    for (const ProfileRange& r : kProfile)
      if (p.name == r.name) range = &r;
    if (!range) return "the replay's profile holds " + p.name.substr(0, 40) + ", which no game reads";
    const pe::Json& v = p.value;
    const std::string held = "the replay's profile holds " + p.name + " " + Shown(v);
    switch (range->kind) {
      case ProfileRange::Flag:
        if (!v.is_boolean()) return held + ", which is not true or false";
        break;
      // The kind of number is tested first, so a value stored as a fraction, even 3.0, is refused.
      // The unsigned comparison comes before any conversion to long long, which could not hold the
      // largest unsigned values.
      case ProfileRange::Whole:
        // A number too large for a long long is out of every range (ranges start at 0 or 1).
        if (!v.is_number_integer() ||
            (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(range->hi)) ||
            v.get<long long>() < range->lo || v.get<long long>() > range->hi)
          return held + ", outside the whole numbers " + std::to_string(range->lo) + " to " + std::to_string(range->hi);
        break;
      case ProfileRange::Score:
        // Written as !(x >= 0) rather than x < 0 so that NaN, which fails every comparison, is
        // refused too; isfinite then catches infinity.
        if (!v.is_number() || !(v.get<double>() >= 0) || !std::isfinite(v.get<double>()))
          return held + ", which is not a score";
        break;
      case ProfileRange::Day:
        if (!v.is_string() || (!v.get<std::string>().empty() && !daily::DayNumber(v.get<std::string>())))
          return held + ", which is not a date (YYYY-MM-DD) or empty";
        break;
    }
  }
  return {};
}

pe::Behaviour* GameController(pe::World& world) {
  pe::GameObject* g = world.Find("Gameplay");
  return g ? FindBehaviour(*g, "Sc_Gameplay") : nullptr;
}

// A missing controller counts as not over, so a game whose controller has gone is recorded as
// left, not as finished.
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

// Fields the manager does not have are left out rather than stored as null. Without a manager the
// profile holds just the two settings.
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
  // The length test comes first because name.size() - 4 would wrap round for a shorter name.
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".rpl") != 0) return -1;
  const bool game = name.rfind("game-", 0) == 0, record = name.rfind("record-", 0) == 0;
  if (!game && !record) return -1;
  const size_t dash = name.rfind('-');
  // The last dash is used because a record's name has two. In "record-classic-000012.rpl" it is at
  // 14 of 25 characters, so 25 - 4 - 14 - 1 = 6 digits are taken from 15 on: "000012", which gives
  // 12.
  const std::string digits = name.substr(dash + 1, name.size() - 4 - dash - 1);
  // Nine digits at most keep the number within a 32-bit long, so stol cannot throw for being out
  // of range.
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
  return std::stol(digits);
}

ReplayRecorder::ReplayRecorder(pe::World& world, std::string folder, unsigned long long seed)
    : world_(world), folder_(std::move(folder)), seeds_(seed) {
  world_.input.onEvents = [this](const std::vector<pe::InputEvent>& events) {
    if (!current_) return;
    // Frames count from 0 at the first one after the scene was loaded: with startFrame_ at 100,
    // input in frame 101 belongs to game frame 0. The frame hook below must count the same way, or
    // the length would not fit the events.
    const long frame = world_.time.frameCount - startFrame_ - 1;
    auto& frames = current_->frames;
    // Input that arrives in several calls during one frame goes into one entry.
    if (frames.empty() || frames.back().frame != frame) frames.push_back({frame, {}});
    for (const pe::InputEvent& e : events) {
      if (e.kind != pe::InputEvent::Text || e.key.size() <= kMaxReplayText) {
        frames.back().events.push_back(e);
        continue;
      }
      // A long paste goes in pieces a replay holds; typed in a row they are the same text.
      for (std::string& piece : TextPieces(e.key)) frames.back().events.push_back({pe::InputEvent::Text, 0, {}, std::move(piece), true});
    }
  };
  // Start replaces whatever current_ holds, so a restarted game's recording has to be finished
  // before its scene loads again. The frame hook sees to that by finishing as soon as a load is
  // pending.
  sceneToken_ = world_.SubscribeSceneLoaded([this](const std::string& scene) {
    if (scene == "ClassicGame") Start();
  });
  // The hook holds its own share of the alive flag and tests it before touching any member,
  // because the destructor does not take the hook off the world's list.
  world_.frameHooks.push_back([this, alive = alive_](pe::World& w) {
    if (!*alive || !current_) return;
    const long frame = w.time.frameCount - startFrame_ - 1;
    // Only a lost game is passed on as finished. A pending load, a vanished controller or the
    // frame limit also end the recording, but as a game that was left, which can be no record and
    // goes to no leaderboard.
    const bool lost = GameOver(game_.get());
    // A game left running for longer than a replay holds is kept as if left there.
    if (lost || w.loadPending() || !game_ || frame + 1 >= kMaxReplayFrames) Finish(frame, lost);
  });
}

// A game still being recorded is dropped here, not written. Clearing the flag turns the frame hook
// into a no-op; the other two callbacks are taken away.
ReplayRecorder::~ReplayRecorder() {
  *alive_ = false;
  world_.input.onEvents = nullptr;
  world_.UnsubscribeSceneLoaded(sceneToken_);
}

void ReplayRecorder::Start() {
  Replay r;
  ReplayHeader& h = r.header;
  // Drawn even when a ticket or the day's seed replaces it below, so the stream moves on by one
  // for each game.
  h.seed = seeds_();
  // A game with a server's run ticket plays the ticket's seed (a server checks the replay
  // against it), and its replay names the ticket.
  std::optional<ps::LeaderboardService::RunTicket> ticket = run_;
  if (!ticket && world_.services) ticket = world_.services->leaderboards.PreparedRun();
  if (ticket && IsRunId(ticket->id)) {
    h.run = ticket->id;
    h.seed = ticket->seed;
  } else if (ticket) {
    world_.ReportOnce("replay-run", "the run ticket \"" + ticket->id + "\" is not one a replay can name; the game is recorded without it");
  }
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
  // Has to follow the last choice of seed (own draw, then ticket, then day), so that the world
  // draws from the very seed the header names.
  world_.random.Seed(h.seed);
  game_ = pe::Ref<pe::Behaviour>(GameController(world_));
  startFrame_ = world_.time.frameCount;
  current_ = std::move(r);
}

// `lastFrame` counts from 0, so a last frame of 599 makes a length of 600. The score is read
// through the controller and is 0 if that has already gone. onReplay runs before encoding, so it
// also gets a replay that then cannot be encoded.
void ReplayRecorder::Finish(long lastFrame, bool finished) {
  Replay r = std::move(*current_);
  // Emptied first, so recording() is already false when onReplay is called.
  current_.reset();
  // The frame time is the one the game's frames ran with.
  r.header.dt = world_.time.unscaledDeltaTime;
  r.length = lastFrame + 1;
  r.finished = finished;
  r.score = GameScore(game_.get());
  r.stateHash = GameStateHash(world_, lastFrame);
  if (onReplay) onReplay(r);
  std::string error;
  const std::optional<std::string> encoded = EncodeReplay(r, &error);
  if (!encoded) {
    world_.ReportOnce("replay-encode", error);
    return;
  }
  const std::string& bytes = *encoded;
  // A game that ended is the one a shared board may take a report of; its replay goes along.
  if (finished && world_.services) world_.services->leaderboards.AttachReplay(bytes);
  Write(r, bytes);
}

// The folder is read only on the first call; after that the number is counted in memory. Plain
// games and records share one sequence: with game-000007 and record-classic-000009 the next is 10.
// Other files yield -1 + 1 = 0 and change nothing, and a folder that cannot be read leaves the
// start at 1.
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
  // The record to beat is the one in the header's profile, as it stood when the game started, not
  // the manager's present value. It stays 0 when the profile has none, and an equal score is no
  // new record.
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
  // These copies are extras: if one fails, nothing is reported, and lastPath_ still names the
  // numbered file.
  pio::WriteAtomic(folder_ + "/" + kLastReplay, data, &error);
  if (isRecord) pio::WriteAtomic(folder_ + "/" + (r.header.expert ? kBestExpertReplay : kBestClassicReplay), data, &error);

  // Only the newest plain games stay.
  std::vector<std::pair<long, fs::path>> games;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder_, ec)) {
    const std::string file = e.path().filename().string();
    // The number test keeps a file such as "game-old.rpl" off the list, so it is never deleted.
    if (file.rfind("game-", 0) == 0 && NumberOf(file) >= 0) games.push_back({NumberOf(file), e.path()});
  }
  std::sort(games.begin(), games.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Sorted by number, highest first, so with 23 plain games the entries 20, 21 and 22, the three
  // lowest numbers, are removed. Records are not in the list.
  for (size_t i = kKeptGames; i < games.size(); ++i) fs::remove(games[i].second, ec);
}

}  // namespace app
