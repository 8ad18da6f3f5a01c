#include "app/Playback.h"

#include <cstdio>

#include "app/ReplayPlayer.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "scenes/PlaybackBar.h"

namespace app {

int FixedSteps::Take(double elapsed) {
  carried_ += elapsed;
  // A frame a hair short of the step (timer jitter) still counts as one.
  const double slack = step_ * 1e-3;
  int n = 0;
  while (carried_ + slack >= step_ && n < maxSteps_) {
    carried_ -= step_;
    ++n;
  }
  if (n == maxSteps_ && carried_ + slack >= step_) carried_ = 0;
  return n;
}

void PlaybackControls::Key(const std::string& key) {
  if (key == "space" || key == "p") paused = !paused;
  if (key == "1" || key == "2" || key == "4") speed = key[0] - '0';
  if (key == "escape" || key == "backspace") leave = true;
}

std::string PlaybackControls::Status(bool ended, bool spanish) const {
  using texts::Key;
  std::string t = texts::Get(Key::ReplayName, spanish);
  if (ended) return t + " " + texts::Get(Key::ReplayEnded, spanish);
  t += " x" + std::to_string(speed);
  if (paused) t += std::string(" ") + texts::Get(Key::ReplayPaused, spanish);
  return t;
}

std::string PlaybackControls::Title(bool ended, bool spanish) const { return "Pulsora - " + Status(ended, spanish); }

void TellUnplayable(pe::World& world, const std::string& why) {
  std::fprintf(stderr, "pulsora: cannot play the replay back: %s\n", why.c_str());
  if (Sc_GameManager* manager = Sc_GameManager::Of(world))
    manager->ShowMessage(texts::Get(texts::Key::ReplayUnplayable, world.systemLanguage == "Spanish"));
}

PlaybackSession::PlaybackSession(const Options& base, Replay replay)
    : replay_(std::move(replay)), steps_(replay_.header.dt) {
  if (folder_.ok()) game_ = std::make_unique<Game>(PlaybackOptions(base, replay_, folder_.path()), false);
}

PlaybackSession::~PlaybackSession() {
  // The player goes before the world it hooks into.
  player_.reset();
  game_.reset();
}

bool PlaybackSession::Start(std::string* error) {
  if (!game_) return (*error = "no folder to replay in", false);
  if (!game_->Boot(error)) return false;
  pe::World& world = game_->world();
  world.hiddenFromView = scenes::HiddenDuringPlayback;
  world.Step(replay_.header.dt);  // the first scene's first frame
  player_ = std::make_unique<ReplayPlayer>(world, replay_);
  if (!player_->Begin(error)) {
    player_.reset();
    return false;
  }
  while (skipTo_ > 0 && player_->PlayedSoFar() < skipTo_ && player_->Frame()) {
  }
  if (showBar_) {
    scenes::PlaybackBarActions actions{[this] { controls_.Key("space"); },
                                       [this](int s) { controls_.Key(std::to_string(s)); },
                                       [this] { controls_.Key("escape"); }};
    bar_ = pe::ObjRef(scenes::BuildPlaybackBar(world, actions).Child("Bar"));
    UpdateBar();
  }
  return true;
}

bool PlaybackSession::TapBar(pe::Vec2 point) {
  pe::GameObject* bar = bar_.get();
  if (!bar || !pe::ScreenRect(*bar).Contains(point)) return false;
  for (const auto& child : bar->children()) {
    auto* button = child->Get<pe::Button>();
    if (!button || !child->activeSelf() || !pe::ScreenRect(*child).Contains(point)) continue;
    // No pressed look: the replayed world's clock, which would end it, stands still while paused.
    if (button->onClick) button->onClick();
    break;
  }
  return true;  // a tap between the buttons is the bar's too, and pauses nothing
}

void PlaybackSession::UpdateBar() {
  pe::GameObject* bar = bar_.get();
  if (!bar) return;
  pe::World& world = game_->world();
  const bool spanish = world.systemLanguage == "Spanish";
  if (auto* state = bar->Child("State")) state->Get<pe::Text>()->text = controls_.Status(ended(), spanish);
  if (auto* icon = bar->Child("Pause/Icono"))
    icon->Get<pe::UiImage>()->sprite = world.resources.LoadSprite(controls_.paused ? "icon/play" : "icon/pause");
  // The speed playing is the lit one, as on the page.
  for (int s : {1, 2, 4}) {
    pe::GameObject* b = bar->Child("x" + std::to_string(s));
    if (!b) continue;
    const bool lit = s == controls_.speed;
    b->Get<pe::UiImage>()->color = lit ? pe::Color::White() : pe::Color{0, 0, 0, 0};
    if (auto* t = b->Child("Text")) t->Get<pe::Text>()->color = lit ? pe::Color{0.165f, 0.149f, 0.133f, 1} : pe::Color::White();
  }
}

void PlaybackSession::Frame(double elapsed) {
  input_.NextFrame();
  for (const char* k : {"space", "p", "1", "2", "4", "escape", "backspace"})
    if (input_.GetKeyDown(k)) controls_.Key(k);
  for (const pe::Touch& t : input_.touches())
    if (t.phase == pe::TouchPhase::Began && !TapBar(t.position)) controls_.Key("space");
  const int n = steps_.Take(elapsed);
  if (player_ && !controls_.paused)
    for (int i = 0; i < n * controls_.speed; ++i)
      if (!player_->Frame() && player_->done()) game_->world().Step(replay_.header.dt);
  UpdateBar();
}

bool PlaybackSession::ended() const { return !player_ || player_->done(); }

bool PlaybackSession::Matches() const { return player_ && player_->Matches(); }

long PlaybackSession::frame() const { return player_ ? player_->frame() : 0; }

}  // namespace app
