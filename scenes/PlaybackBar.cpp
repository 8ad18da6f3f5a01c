#include "scenes/PlaybackBar.h"

#include "gameplay/Sc_Gameplay.h"
#include "scenes/MenuParts.h"
#include "scenes/UiKit.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;

namespace {
const Color kBarInk = palette::kPanel;
const Color kBarFace{0.157f, 0.141f, 0.125f, 0.88f};  // the page's bar: dark, a little see-through
}  // namespace

GameObject& BuildPlaybackBar(World& w, const PlaybackBarActions& actions) {
  auto& canvas = MakeCanvas(w, "PlaybackBar", 300);
  w.DontDestroyOnLoad(&canvas);
  // The replayed game's own touches must reach it as they did: the bar takes none of them
  // (the playback works its buttons from the window's touches).
  canvas.Get<Canvas>()->takesTouches = false;
  // Above the game's colour bar and boosters, clear of the screen's lower edge.
  const float above = (Sc_Gameplay::kFooterShare + Sc_Gameplay::kBoosterBandShare) * Canvas::kReferenceHeight + 24;
  auto& bar = MakePanel(w, canvas, "Bar", 0.5f, 0, 0, above + 100, 1000, 200, kBarFace, 100, true);
  menu::StretchX(bar, 30);
  auto& state = MakeLabel(w, bar, "State", "", 0.5f, 1, 0, -46, 900, 70, 44, kBarInk, true);
  menu::StretchX(state, 40);
  // The controls in one row under the state, each at least 96 units (48 px at 960 high).
  const float row = 58;
  menu::IconButton(w, bar, "Pause", "icon/pause", 0.5f, 0, -330, row, 104, actions.pause, kBarInk, palette::kInk);
  const int speeds[] = {1, 2, 4};
  for (int k = 0; k < 3; ++k) {
    const int s = speeds[k];
    MakeButton(w, bar, "x" + std::to_string(s), "x" + std::to_string(s), 0.5f, 0, -150 + 150.0f * k, row, 128, 96,
               [speed = actions.speed, s] { speed(s); }, kBarFace, kBarInk);
  }
  menu::IconButton(w, bar, "Close", "icon/close", 0.5f, 0, 330, row, 104, actions.close, kBarInk, palette::kInk);
  return canvas;
}

bool HiddenDuringPlayback(const GameObject& o) {
  const GameObject* parent = o.parent();
  const std::string& name = o.name;
  if (!parent) return false;
  if (parent->name == "HUD") return name == "HowTo" || name == "Gema" || name == "Joyas";
  if (parent->name == "RetryMenu") return name == "Retry" || name == "Menu" || name == "Ver";
  return name == "Pausa" && o.Get<Button>() != nullptr;
}

}  // namespace scenes
