#include "app/Autoplay.h"

#include <chrono>
#include <map>
#include <ostream>

#include "gameplay/Layers.h"
#include "manager/ColourTable.h"
#include "platform/engine/Inspect.h"
#include "platform/services/Services.h"

namespace app {

using namespace pe;

namespace {

Behaviour* Controller(World& w) {
  GameObject* g = w.Find("Gameplay");
  return g ? FindBehaviour(*g, "Sc_Gameplay") : nullptr;
}

Json Field(Behaviour* b, const char* name) {
  const TypeInfo::Field* f = b ? b->Type().FindField(name) : nullptr;
  return f ? f->get(*b) : Json();
}

bool SetField(Behaviour* b, const char* name, const Json& v) {
  const TypeInfo::Field* f = b ? b->Type().FindField(name) : nullptr;
  std::string err;
  return f && f->set(*b, v, &err);
}

// Whether primary k (yellow, red, blue) is lit in colour `c` of an expert game.
bool Lit(int c, int k) { return colours::PrimaryBits(c) & (1 << k); }

}  // namespace

bool Autoplay::Play(int games, std::ostream& out) {
  GameObject* gm = world_.Find("GameManager");
  Behaviour* manager = gm ? FindBehaviour(*gm, "Sc_GameManager") : nullptr;
  if (!manager) {
    out << "autoplay: no game manager\n";
    return false;
  }
  // The bot plays real games, not the tutorial.
  SetField(manager, "tut", true);
  SetField(manager, "tut2", true);
  GameStats total;
  int played = 0;
  for (int i = 0; i < games; ++i) {
    GameStats s;
    s.expert = i % 2 == 1;
    if (!PlayOne(s.expert, s)) {
      out << "autoplay: game " << i + 1 << " did not run to its end\n";
      return false;
    }
    ++played;
    out << "game " << i + 1 << " " << (s.expert ? "expert " : "classic") << "  score " << s.score << "  spheres "
        << s.spheres << "  hazards " << s.hazards << "  frames " << s.frames << "  fps "
        << static_cast<long>(s.frames / std::max(1e-6, s.seconds)) << "  boosters " << s.boosters << "\n";
    total.score += s.score;
    total.spheres += s.spheres;
    total.hazards += s.hazards;
    total.frames += s.frames;
    total.seconds += s.seconds;
  }
  out << "total " << played << " games  score " << total.score << "  spheres " << total.spheres << "  hazards "
      << total.hazards << "  frames " << total.frames << "  fps "
      << static_cast<long>(total.frames / std::max(1e-6, total.seconds)) << "\n";
  return true;
}

bool Autoplay::PlayOne(bool expert, GameStats& s) {
  // A player cannot start a game under an advert: the bot waits for the card to end too,
  // so that its game is the one its touches replay.
  for (int i = 0; i < 60 * 30 && world_.services && world_.services->ads.Card(); ++i) run_.Frame();
  GameObject* gm = world_.Find("GameManager");
  Behaviour* manager = gm ? FindBehaviour(*gm, "Sc_GameManager") : nullptr;
  std::string err;
  if (!manager || !World::CallOp(*manager, "GoToGame", Json::array({expert}), nullptr, &err)) return false;
  run_.Frames(2);
  Behaviour* game = Controller(world_);
  if (!game) return false;
  lastSphereId_ = 0;
  hazardWasOn_ = false;
  lastBooster_ = -60 * 60;
  auto start = std::chrono::steady_clock::now();
  const long limit = 60L * 60 * 60;  // an hour of play: something is wrong if a game lasts longer
  long f = 0;
  for (; f < limit; ++f) {
    game = Controller(world_);
    if (!game) return false;
    if (Field(game, "terminado") == true) break;
    Think(s, f);
  }
  // Let the lost animation play out to the end screen.
  for (int i = 0; i < 600 && Field(Controller(world_), "terminado") == true; ++i) {
    run_.Frame();
    GameObject* end = world_.FindPath("RetryMenu");
    if (end && end->activeInHierarchy() && i > 30) break;
  }
  s.frames = f;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Json score = Field(Controller(world_), "puntos");
  s.score = score.is_number() ? score.get<float>() : 0;
  return f < limit;
}

bool Autoplay::UseBooster(Behaviour* game) {
  Json panel = Field(game, "itemsPanel");
  GameObject* items = panel.is_string() ? world_.FindPath(panel.get<std::string>()) : nullptr;
  if (!items || !items->activeInHierarchy()) return false;
  for (int n = 0; n < 3; ++n) {
    const int k = (nextBooster_ + n) % 3;
    GameObject* item = items->Child(std::to_string(k));
    auto* button = item ? item->Get<Button>() : nullptr;
    if (!button || !button->interactable || !item->activeInHierarchy()) continue;
    nextBooster_ = k + 1;
    run_.TapWorld({TapPoint(*item)});
    return true;
  }
  return false;
}

void Autoplay::Think(GameStats& s, long frame) {
  Behaviour* game = Controller(world_);
  // Count what came onto the field since the last look.
  std::map<int, std::vector<Vec2>> byColour;
  Json lim = Field(game, "limitesC");
  float bottom = lim.is_array() ? lim[2].get<float>() : -10.0f;
  world_.ForEachLive([&](GameObject& o) {
    if (o.tag != layers::kSphereTag || o.destroyPending()) return;
    if (o.id() > lastSphereId_) {
      ++s.spheres;
      lastSphereId_ = o.id();
    }
    Vec2 p = o.Position().xy();
    // Only what a finger can reach: inside the field and not under a control that would
    // take the touch.
    bool reachable = p.y > bottom + 0.3f && !world_.UiControlAt(world_.camera.WorldToScreenPoint(o.Position()));
    if (reachable && o.name.size() == 1) byColour[o.name[0] - '0'].push_back(p);
  });
  Json haz = Field(game, "activeHaz");
  bool hazardOn = haz.is_array() && !haz.empty() && haz[0] == true;
  if (hazardOn && !hazardWasOn_) ++s.hazards;
  hazardWasOn_ = hazardOn;

  // A player's pace: a tap every few frames, slower as the game goes on.
  const long seconds = frame / 60;
  const long every = 14 + seconds / 6;
  if (frame % every != 0 || byColour.empty() || Field(game, "empezado") != true) {
    run_.Frame();
    return;
  }
  int best = byColour.begin()->first;
  for (auto& [c, v] : byColour)
    if (v.size() > byColour[best].size()) best = c;
  // A crowded field is what boosters are for: the bot takes one now and then.
  if (byColour[best].size() >= 8 && frame - lastBooster_ > 60 * 20 && UseBooster(game)) {
    lastBooster_ = frame;
    ++s.boosters;
    return;
  }
  int active = Field(game, "colorActivo").get<int>();
  bool expert = Field(game, "expert") == true;
  if (active != best) {
    // Select the colour: a button in classic, the primaries to toggle in expert.
    if (!expert) {
      if (GameObject* b = world_.Find(colours::ButtonName(best))) run_.TapWorld({b->Position().xy()});
    } else {
      // Light a missing primary before putting one out: the last lit one cannot go out.
      int pick = -1;
      for (int k = 0; k < 3 && pick < 0; ++k)
        if (!Lit(active, k) && Lit(best, k)) pick = k;
      for (int k = 0; k < 3 && pick < 0; ++k)
        if (Lit(active, k) && !Lit(best, k)) pick = k;
      if (pick >= 0) {
        if (GameObject* b = world_.Find(colours::ButtonName(colours::kPrimaries[static_cast<size_t>(pick)]))) run_.TapWorld({b->Position().xy()});
      }
    }
    return;
  }
  // Now and then the bot's finger slips onto a sphere of another colour.
  if (slips_.Range(0, 100) < 6 && byColour.size() > 1) {
    for (auto& [c, v] : byColour)
      if (c != best) {
        run_.TapWorld({v.front()});
        return;
      }
  }
  run_.TapWorld({byColour[best].front()});
}

}  // namespace app
