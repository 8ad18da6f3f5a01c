#pragma once
#include <concepts>
#include <functional>
#include <string>

#include "manager/ColourTable.h"
#include "manager/Sc_GameManager.h"
#include "platform/engine/World.h"

// Small helpers the scene layouts share to build UI in one flat style. Sizes are canvas
// units (the canvas is 1920 high); colours come from the palette below.
namespace scenes::ui {

namespace palette {
inline const pe::Color kField{0.976f, 0.960f, 0.933f, 1};   // warm off-white
inline const pe::Color kInk{0.204f, 0.212f, 0.239f, 1};     // text
inline const pe::Color kInkSoft{0.40f, 0.41f, 0.45f, 1};  // reads at 4.5:1 on kField
inline const pe::Color kPanel{1, 1, 1, 1};
inline const pe::Color kScrim{0.12f, 0.12f, 0.16f, 0.55f};
// Beneath a caption given in see-through black (Text::under): black at 30 % over it reads
// 4.5:1 on kField, black at 70 % darker still.
inline const pe::Color kUnderSeeThrough{0.6f, 0.6f, 0.62f, 1};
// The strong colours are the colour table's.
inline const pe::Color kAccent = colours::kTable[5];  // blue
inline const pe::Color kGood = colours::kTable[6];    // green
inline const pe::Color kWarn = colours::kTable[3];    // red
inline const pe::Color kGem = colours::kTable[4];     // purple
}  // namespace palette

// WCAG contrast ratio of two opaque colours (1 to 21).
float Contrast(pe::Color a, pe::Color b);
// `text` if it reads on `face` (4.5:1; `least` 3:1 for an icon or large bold text), else
// the palette's ink: the strong colours are the colour table's and may not change, so a
// caption on them darkens instead.
pe::Color ReadableOn(pe::Color face, pe::Color text, float least = 4.5f);

// A screen-space canvas root named `name`.
pe::GameObject& MakeCanvas(pe::World& w, const std::string& name, int order = 0);
// A child with a rectangle anchored at (ax, ay) of its parent, offset (x, y), size (wd, ht).
pe::GameObject& MakeRect(pe::World& w, pe::GameObject& parent, const std::string& name, float ax, float ay,
                         float x, float y, float wd, float ht);
// A child stretched over its whole parent.
pe::GameObject& MakeFill(pe::World& w, pe::GameObject& parent, const std::string& name);
// A rounded panel (optionally with a soft shadow).
pe::GameObject& MakePanel(pe::World& w, pe::GameObject& parent, const std::string& name, float ax, float ay,
                          float x, float y, float wd, float ht, pe::Color color = palette::kPanel,
                          float radius = 36, bool shadow = true);
// A text label.
pe::GameObject& MakeLabel(pe::World& w, pe::GameObject& parent, const std::string& name, const std::string& text,
                          float ax, float ay, float x, float y, float wd, float ht, float size,
                          pe::Color color = palette::kInk, bool bold = false);
// A rounded button with a caption in a child "Text".
pe::GameObject& MakeButton(pe::World& w, pe::GameObject& parent, const std::string& name, const std::string& caption,
                           float ax, float ay, float x, float y, float wd, float ht, std::function<void()> onClick,
                           pe::Color color = palette::kAccent, pe::Color textColor = palette::kPanel);
// Marks a top bar's object to keep clear of a notch (World::safeAreaTop); returns it.
pe::GameObject& BelowNotch(pe::GameObject& o);
// What a click does to behaviour T of the object at `path` (a script path, World::FindPath):
// `action(T&)`. The object and its behaviour are looked for when the click comes, as the
// scene may have replaced them since it was built; nothing happens when either is gone.
// The wiring is typed, so a misspelt operation or a wrong argument does not build; calls
// by name (World::CallOp) are the automation script's.
template <class T, class F>
  requires std::invocable<F&, T&>
std::function<void()> On(pe::World& w, std::string path, F action) {
  pe::World* world = &w;
  return [world, path = std::move(path), action = std::move(action)]() mutable {
    if (pe::GameObject* o = world->FindPath(path))
      if (T* b = o->Get<T>()) action(*b);
  };
}
// Operation `op` of behaviour T on the object at `path`, with `args`, when clicked.
template <class T, class R, class... P, class... A>
std::function<void()> Call(pe::World& w, std::string path, R (T::*op)(P...), A... args) {
  return On<T>(w, std::move(path), [op, args...](T& b) { (b.*op)(args...); });
}
// Operation `op` of the world's game manager, with `args`, when clicked.
template <class R, class... P, class... A>
std::function<void()> CallManager(pe::World& w, R (Sc_GameManager::*op)(P...), A... args) {
  pe::World* world = &w;
  return [world, op, args...] {
    if (Sc_GameManager* m = Sc_GameManager::Of(*world)) (m->*op)(args...);
  };
}

}  // namespace scenes::ui
