#pragma once
#include <functional>
#include <string>
#include <vector>

#include "manager/ColourTable.h"
#include "platform/engine/World.h"
#include "scenes/UiKit.h"

// Pieces the menu layouts share (main screen, shop, skins, records, how to play, pause
// panel), in the flat style of scenes/UiKit.h. Sizes are canvas units (1920 high).
namespace scenes::menu {

// The root canvas "Canvas" of a menu scene with the warm field behind everything.
pe::GameObject& Screen(pe::World& w);
// A UI picture that lets touches through.
pe::GameObject& Picture(pe::World& w, pe::GameObject& parent, const std::string& name, const std::string& sprite,
                        float ax, float ay, float x, float y, float wd, float ht,
                        pe::Color color = pe::Color::White());
// A tinted pictogram (a sprite such as "icon/check") of `size` units square at the centre of
// its parent; it takes no touches.
pe::GameObject& Icon(pe::World& w, pe::GameObject& parent, const std::string& name, const std::string& sprite,
                     float size, pe::Color color = pe::Color::White());
// A round button with an icon ("Icono") in the middle.
pe::GameObject& IconButton(pe::World& w, pe::GameObject& parent, const std::string& name, const std::string& icon,
                           float ax, float ay, float x, float y, float size, std::function<void()> onClick,
                           pe::Color face = ui::palette::kPanel, pe::Color ink = ui::palette::kInk);
// A wide button with an icon at its left and the caption in "Text" beside it.
pe::GameObject& WideButton(pe::World& w, pe::GameObject& parent, const std::string& name, const std::string& icon,
                           const std::string& caption, float ax, float ay, float x, float y, float wd, float ht,
                           std::function<void()> onClick, pe::Color face = ui::palette::kPanel,
                           pe::Color ink = ui::palette::kInk);
// A picture at the right end of a wide button (the gem of a free-gems button); the caption
// narrows to keep clear of it.
pe::GameObject& TrailingPicture(pe::World& w, pe::GameObject& button, const std::string& name,
                                const std::string& sprite);
// The gem counter: a pill with the gem and the count in its child "Joyas".
pe::GameObject& GemCounter(pe::World& w, pe::GameObject& parent, const std::string& name, float ax, float ay, float x,
                           float y);
// The "+N" that rises when gems are won; hidden until the screen shows it.
pe::GameObject& GainIndicator(pe::World& w, pe::GameObject& parent, const std::string& name, float ax, float ay,
                              float x, float y);
// The message panel "Display": a dark pill `height` units high with a child "Text", shown
// by "Mostrar".
pe::GameObject& MessagePanel(pe::World& w, pe::GameObject& parent, float ay = 0.16f, float height = 150);
// A full-screen veil that keeps the buttons below it from being pressed.
pe::GameObject& Scrim(pe::World& w, pe::GameObject& parent, const std::string& name);
// The row at the top of a screen: the back button "Back" at the left.
pe::GameObject& BackButton(pe::World& w, pe::GameObject& parent, std::function<void()> onClick);

// A heading across the screen `y` below its top edge, 40 in from each side so that it wraps
// on narrow screens instead of running off them.
pe::GameObject& Heading(pe::World& w, pe::GameObject& parent, const std::string& name, const std::string& text,
                        float y, float height, float size, pe::Color color, bool bold);

// Stretches the object across its parent's width, `margin` in from each side.
void StretchX(pe::GameObject& o, float margin);
// Left-aligns a label whose rectangle starts `left` in from its parent's left edge and
// ends `right` in from its right edge.
void LeftLabel(pe::GameObject& label, float left, float right);

// A click that shows (or hides) the object at `path` - a binding a scene editor stores
// as it stores operation calls.
std::function<void()> BindActive(pe::World& w, const std::string& path, bool active);

// Animations of the menus.
// "+N": pops in, rises a little and fades; plays each time it is shown.
pe::ControllerPtr GainPop();
// A sphere that breathes while the boolean "Animar" is on and rests otherwise.
pe::ControllerPtr Breathe();
// The play button: breathes slowly; the trigger "Animar" gives it a short squeeze.
pe::ControllerPtr PlayPulse();
// The message panel: "Mostrar" shows it, holds it and fades it (text included).
pe::ControllerPtr Message();
// A dialog that settles in each time it is shown: its children at `targets` grow from a
// little smaller, and its veil fades in to `veilAlpha`.
pe::ControllerPtr DialogIn(const std::vector<std::string>& targets, float veilAlpha);

}  // namespace scenes::menu
