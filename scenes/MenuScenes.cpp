#include "scenes/Scenes.h"
#include "scenes/UiKit.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;

namespace {
// A plain screen with a title and a way back to the main screen.
GameObject& Screen(World& w, const std::string& title) {
  auto& canvas = MakeCanvas(w, "Canvas");
  auto& bg = MakeFill(w, canvas, "Background");
  bg.Add<UiImage>().color = palette::kField;
  bg.Get<UiImage>()->raycastTarget = false;
  MakeLabel(w, canvas, "Title", title, 0.5f, 1, 0, -160, 1000, 140, 96, palette::kInk, true);
  MakeButton(w, canvas, "Back", "Back", 0.5f, 0, 0, 160, 420, 140, BindManager(w, "Menu"), palette::kPanel,
             palette::kInk);
  return canvas;
}
}  // namespace

void BuildShop(World& w) { Screen(w, "Boosters"); }
void BuildUnlockables(World& w) { Screen(w, "Spheres"); }
void BuildCustoms(World& w) { Screen(w, "Sounds"); }
void BuildRecords(World& w) { Screen(w, "Records"); }
void BuildTutorial(World& w) { Screen(w, "How to play"); }

}  // namespace scenes
