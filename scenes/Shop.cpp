// The layout of "Shop", the booster shop: the back button and the gem counter at the top,
// the title, one panel per booster with its two upgrade tracks side by side (capacity at
// the left, duration at the right), the free-gems button and the message panel.

#include "manager/Texts.h"
#include "scenes/Animations.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"
#include "screens/Sc_ItemScreen.h"
#include "screens/Sc_ShopManager.h"

namespace scenes {

using namespace pe;
using namespace scenes::ui;
using texts::Key;
using namespace scenes::menu;

namespace {

// A level pip not reached yet.
const Color kPipVacio{0.86f, 0.87f, 0.89f, 1};

template <class Op, class... A>
std::function<void()> Tienda(World& w, Op op, A... args) {
  return Call(w, "ShopManager", op, args...);
}

// One upgrade track: heading, four level pips, the level's value, and at the bottom the
// buy button or, at the top level, the marker that replaces it.
void Grupo(World& w, Sc_ShopManager& shop, GameObject& panel, const char* name, bool derecha, int num) {
  auto& g = MakeRect(w, panel, name, 0, 0, 0, 0, 0, 0);
  g.rect()->anchorMin = {derecha ? 0.5f : 0.0f, 0};
  g.rect()->anchorMax = {derecha ? 1.0f : 0.5f, 0};
  g.rect()->sizeDelta = {-20, 230};
  g.rect()->anchoredPosition = {0, 125};
  MakeLabel(w, g, "Titulo", name, 0.5f, 1, 0, -22, 360, 40, 34, palette::kInkSoft, true);
  for (int k = 1; k <= 4; ++k)
    MakePanel(w, g, std::to_string(k), 0.5f, 1, -72 + 48.0f * static_cast<float>(k - 1), -64, 36, 36, kPipVacio, 18,
              false);
  // The level's value swells when a purchase raises it.
  MakeLabel(w, g, "Label", "", 0.5f, 1, 0, -104, 360, 40, 32, palette::kInk).Add<Animator>().controller = anim::LevelUp();

  auto& comprar = MakePanel(w, g, "Comprar", 0.5f, 0, 0, 50, 250, 88, palette::kAccent, 44, true);
  comprar.Add<Button>().onClick = Tienda(w, &Sc_ShopManager::Desbloquear, num);
  Picture(w, comprar, "Gema", "ui/gem", 0, 0.5f, 46, 0, 44, 44);
  MakeLabel(w, comprar, "Text", "0", 0.5f, 0.5f, 22, 0, 170, 70, 40, ReadableOn(palette::kAccent, palette::kPanel), true);

  auto& tope = MakePanel(w, g, "Maximo", 0.5f, 0, 0, 50, 250, 88, palette::kGood, 44, false);
  const Color enVerde = ReadableOn(palette::kGood, palette::kPanel);
  Picture(w, tope, "Icono", "icon/check", 0, 0.5f, 46, 0, 40, 40, enVerde);
  MakeLabel(w, tope, "Text", texts::En(Key::LevelMax), 0.5f, 0.5f, 22, 0, 170, 70, 40, enVerde, true);
  tope.SetActive(false);

  shop.botones[static_cast<size_t>(num - 1)] = ObjRef(&comprar);
  shop.maxed[static_cast<size_t>(num - 1)] = ObjRef(&tope);
}

GameObject& Panel(World& w, Sc_ShopManager& shop, GameObject& items, const std::string& name, int booster, float y,
                  const char* nombre, const char* explicacion) {
  auto& panel = MakePanel(w, items, name, 0.5f, 1, 0, y, 0, 410, palette::kPanel, 44, true);
  StretchX(panel, 40);
  Picture(w, panel, "Icono", "ui/booster" + std::to_string(booster), 0, 1, 95, -90, 120, 120);
  LeftLabel(MakeLabel(w, panel, "Nombre", nombre, 0, 1, 0, -60, 0, 64, 50, palette::kInk, true), 180, 30);
  LeftLabel(MakeLabel(w, panel, "Explicacion", explicacion, 0, 1, 0, -128, 0, 76, 32, palette::kInkSoft), 180, 30);
  Grupo(w, shop, panel, "Capacity", false, 2 * booster + 1);
  Grupo(w, shop, panel, "Duration", true, 2 * booster + 2);
  return panel;
}

}  // namespace

void BuildShop(World& w) {
  auto& shop = w.Create("ShopManager").Add<Sc_ShopManager>();
  auto& canvas = Screen(w);
  BackButton(w, canvas, Tienda(w, &Sc_ShopManager::Regresar));
  auto& joyas = BelowNotch(GemCounter(w, canvas, "Joyas", 1, 1, -190, -100));
  // "+N" (or the "−N" of a purchase) rises just left of the counter it changes.
  auto& gain = BelowNotch(GainIndicator(w, canvas, "JoyasGain", 1, 1, -440, -100));
  gain.rect()->sizeDelta.x = 180;

  // Under a notch the headings and the panels move down with the top row, clear of the
  // gem counter; the subtitle is small enough for one line on a narrow phone.
  BelowNotch(Heading(w, canvas, "UpgradesTitulo", texts::En(Key::ShopTitle), -250, 120, 96, palette::kInk, true));
  BelowNotch(Heading(w, canvas, "UpgradesSub", texts::En(Key::ShopSubtitle), -335, 60, 34, palette::kInkSoft, false));

  auto& items = BelowNotch(MakeFill(w, canvas, "Items"));
  items.Add<Sc_ItemScreen>();
  shop.multiplier = ObjRef(&Panel(w, shop, items, "Multiplier", 0, -600, texts::En(Key::MultiplierName),
                                  texts::En(Key::MultiplierExplanation)));
  shop.slowmotion = ObjRef(&Panel(w, shop, items, "SlowMotion", 1, -1025, texts::En(Key::SlowMotionName), texts::En(Key::SlowMotionExplanation)));
  shop.rainbow = ObjRef(&Panel(w, shop, items, "Rainbow", 2, -1450, texts::En(Key::RainbowName),
                               texts::En(Key::RainbowExplanation)));

  // The Spanish caption stays the layout's; the shop writes the English one.
  auto& gratis = WideButton(w, canvas, "GetGems", "icon/ad", texts::Es(Key::FreeGems), 0.5f, 0, 0, 125, 660, 130,
                            Tienda(w, &Sc_ShopManager::ShowAd), palette::kGem, palette::kPanel);
  TrailingPicture(w, gratis, "Gema", "ui/gem");

  auto& display = MessagePanel(w, canvas, 0.075f);

  shop.joyasLabel = Ref<Text>(joyas.Child("Joyas")->Get<Text>());
  shop.joyasGain = ObjRef(&gain);
  shop.btnGetGems = Ref<Text>(gratis.Child("Text")->Get<Text>());
  shop.display = ObjRef(&display);
}

}  // namespace scenes
