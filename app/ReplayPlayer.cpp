/*
 * Plays a recorded game again in a live world and measures how it ends. Begin sets up profile,
 * settings and screen, opens the game and steps once; the scene callback seeds the random source
 * and restores the clock. Each call of Frame then feeds the events of one frame and steps the
 * world. A frame hook samples the score and, on the recorded last frame, keeps the score, state
 * hash and played time.
 */
#include "app/ReplayPlayer.h"

#include <cmath>

#include "platform/engine/Inspect.h"
#include "app/ReplayRecorder.h"
#include "manager/Daily.h"
#include "manager/Settings.h"

namespace app {

static constexpr size_t kMaxCurve = 3600;

static float PlayedSeconds(pe::Behaviour* game) {
  const pe::TypeInfo::Field* f = game ? game->Type().FindField("segundosJugados") : nullptr;
  const pe::Json v = f ? f->get(*game) : pe::Json();
  return v.is_number() ? v.get<float>() : 0.0f;
}

ReplayPlayer::ReplayPlayer(pe::World& world, Replay replay) : world_(world), replay_(std::move(replay)) {
  sceneToken_ = world_.SubscribeSceneLoaded([this](const std::string& scene) {
    // Only the first load counts, or a second one would reseed the random source in mid-game.
    // startFrame_ is read after the clock is restored, because frames are counted from the
    // restored value.
    if (scene != "ClassicGame" || loaded_) return;
    loaded_ = true;
    world_.random.Seed(replay_.header.seed);
    world_.RestoreClock(replay_.header.clock);
    startFrame_ = world_.time.frameCount;
    game_ = pe::Ref<pe::Behaviour>(GameController(world_));
  });
  // At the same point of the frame as the recorder took the game's end.
  world_.frameHooks.push_back([this, alive = alive_](pe::World& w) {
    // The flag is read before any member, because the hook stays in the world's list after this
    // player is gone.
    if (!*alive || !loaded_ || done_) return;
    const long frame = w.time.frameCount - startFrame_ - 1;
    const float played = PlayedSeconds(game_.get());
    const long long score = std::llround(GameScore(game_.get()));
    // curve_[s] is the score once s seconds are played, with 0 for s = 0. Going from 2.9 to 3.1
    // seconds adds entry 3; a longer jump repeats the score.
    if (curve_.empty()) curve_.push_back(0);
    while (curve_.size() < kMaxCurve && static_cast<double>(curve_.size()) <= played) curve_.push_back(score);
    if (frame != replay_.length - 1) return;
    done_ = true;
    score_ = GameScore(game_.get());
    hash_ = GameStateHash(w, frame);
    played_ = played;
    if (pe::Behaviour* g = game_.get())
      if (const auto* f = g->Type().FindField("aciertos")) hits_ = f->get(*g).get<int>();
    // Adds the end score for a begun second: 3.4 seconds with entries 0 to 3 get a fifth entry.
    if (curve_.size() < kMaxCurve && static_cast<double>(curve_.size() - 1) < played) curve_.push_back(score);
  });
}

ReplayPlayer::~ReplayPlayer() {
  *alive_ = false;
  world_.UnsubscribeSceneLoaded(sceneToken_);
}

bool ReplayPlayer::Begin(std::string* error) {
  const ReplayHeader& h = replay_.header;
  if (std::string why = OutdatedText(h); !why.empty()) {
    outdated_ = true;
    return (*error = why, false);
  }
  if (std::string why = ProfileProblem(h.profile); !why.empty()) return (*error = why, false);
  pe::GameObject* gm = world_.Find("GameManager");
  pe::Behaviour* manager = gm ? FindBehaviour(*gm, "Sc_GameManager") : nullptr;
  if (!manager) return (*error = "no game manager to replay the game with", false);
  // A daily game plays its day's spheres whatever the header says: a header that names
  // another seed does not tell what was played.
  if (const std::string day = DailyDate(h.profile); !day.empty() && (!daily::DayNumber(day) || h.seed != daily::Seed(day)))
    return (*error = "the replay of the daily game of " + day + " does not start from that day's seed", false);
  Settings settings = SettingsModel::Of(world_).values();
  for (const ProfileValue& p : h.profile) {
    if (p.name == "settings.colourAid") {
      settings.colourAid = p.value == true;
    } else if (p.name == "settings.reducedMotion") {
      settings.reducedMotion = p.value == true;
    } else if (const auto* f = manager->Type().FindField(p.name)) {
      std::string why;
      if (!f->set(*manager, p.value, &why)) return (*error = "the profile's " + p.name + ": " + why, false);
    }
  }
  SettingsModel::Of(world_).Change(settings);
  world_.systemLanguage = h.language;
  world_.SetScreenSize({static_cast<float>(h.width), static_cast<float>(h.height)});
  world_.safeAreaTop = h.safeTop;
  // Comes after the profile, language and screen, so that the game's scene starts with them.
  if (!pe::World::CallOp(*manager, "GoToGame", pe::Json::array({h.expert}), nullptr, error)) return false;
  world_.Step(h.dt);  // the scene loads at the end of this frame
  if (!loaded_) return (*error = "the game's scene did not load", false);
  if (replay_.length == 0) done_ = true;
  return true;
}

float ReplayPlayer::PlayedSoFar() const { return PlayedSeconds(game_.get()); }

bool ReplayPlayer::Frame() {
  if (done_ || !loaded_) return false;
  // cursor_ advances only on a match, so the frames have to be in rising order. The events go in
  // before the step that plays them.
  if (cursor_ < replay_.frames.size() && replay_.frames[cursor_].frame == next_) {
    for (const pe::InputEvent& e : replay_.frames[cursor_].events) {
      if (e.kind == pe::InputEvent::Focus)
        world_.SetFocused(e.on);
      else
        world_.input.Apply(e);
    }
    ++cursor_;
  }
  world_.Step(replay_.header.dt);
  ++next_;
  return !done_;
}

void ReplayPlayer::RunToEnd() {
  while (Frame()) {
  }
}

}  // namespace app
