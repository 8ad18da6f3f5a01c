#include "scenes/MenuParts.h"

namespace scenes::menu {

using namespace pe;
using namespace scenes::ui;

namespace {
// One breath of the spheres, the rhythm every slow motion of the menus follows.
constexpr float kRespiro = 4 * 60.0f / 84.0f;
}  // namespace

GameObject& Screen(World& w) {
  auto& canvas = MakeCanvas(w, "Canvas");
  auto& bg = MakeFill(w, canvas, "Background");
  auto& img = bg.Add<UiImage>();
  img.color = palette::kField;
  img.raycastTarget = false;
  return canvas;
}

GameObject& Picture(World& w, GameObject& parent, const std::string& name, const std::string& sprite, float ax,
                    float ay, float x, float y, float wd, float ht, Color color) {
  auto& o = MakeRect(w, parent, name, ax, ay, x, y, wd, ht);
  auto& img = o.Add<UiImage>();
  img.sprite = w.resources.LoadSprite(sprite);
  img.color = color;
  img.raycastTarget = false;
  img.preserveAspect = true;
  return o;
}

GameObject& Icon(World& w, GameObject& parent, const std::string& name, const std::string& sprite, float size,
                 Color color) {
  return Picture(w, parent, name, sprite, 0.5f, 0.5f, 0, 0, size, size, color);
}

GameObject& IconButton(World& w, GameObject& parent, const std::string& name, const std::string& icon, float ax,
                       float ay, float x, float y, float size, std::function<void()> onClick, Color face, Color ink) {
  auto& b = MakePanel(w, parent, name, ax, ay, x, y, size, size, face, size * 0.5f, true);
  b.Add<Button>().onClick = std::move(onClick);
  // An icon is a graphic: 3:1 on its face (the white triangle on the blue Play was 2.6:1).
  Picture(w, b, "Icono", icon, 0.5f, 0.5f, 0, 0, size * 0.5f, size * 0.5f, ReadableOn(face, ink, 3.0f));
  return b;
}

GameObject& WideButton(World& w, GameObject& parent, const std::string& name, const std::string& icon,
                       const std::string& caption, float ax, float ay, float x, float y, float wd, float ht,
                       std::function<void()> onClick, Color face, Color ink) {
  ink = ReadableOn(face, ink);
  auto& b = MakePanel(w, parent, name, ax, ay, x, y, wd, ht, face, ht * 0.5f, true);
  b.Add<Button>().onClick = std::move(onClick);
  Picture(w, b, "Icono", icon, 0, 0.5f, ht * 0.62f, 0, ht * 0.46f, ht * 0.46f, ink);
  // The caption is centred in the room right of the icon.
  MakeLabel(w, b, "Text", caption, 0.5f, 0.5f, ht * 0.3f, 0, wd - ht * 1.4f, ht, ht * 0.34f, ink, true);
  return b;
}

GameObject& TrailingPicture(World& w, GameObject& button, const std::string& name, const std::string& sprite) {
  const Vec2 size = button.rect()->sizeDelta;
  const float ht = size.y;
  auto& pic = Picture(w, button, name, sprite, 1, 0.5f, -ht * 0.62f, 0, ht * 0.5f, ht * 0.5f);
  // Room as wide at the right as the icon takes at the left, the caption centred between.
  if (GameObject* text = button.Child("Text")) {
    text->rect()->anchoredPosition.x = 0;
    text->rect()->sizeDelta.x = size.x - ht * 2;
  }
  return pic;
}

GameObject& GemCounter(World& w, GameObject& parent, const std::string& name, float ax, float ay, float x, float y) {
  auto& pill = MakePanel(w, parent, name, ax, ay, x, y, 300, 100, palette::kPanel, 50, true);
  Picture(w, pill, "Gema", "ui/gem", 0, 0.5f, 56, 0, 64, 64);
  // The count starts a little right of the gem, however many digits it has.
  auto& label = MakeLabel(w, pill, "Joyas", "0", 0, 0.5f, 104 + 93, 0, 186, 90, 50, palette::kInk, true);
  label.Get<Text>()->align = TextAlign::Left;
  return pill;
}

GameObject& GainIndicator(World& w, GameObject& parent, const std::string& name, float ax, float ay, float x,
                          float y) {
  auto& gain = MakeLabel(w, parent, name, "+0", ax, ay, x, y, 260, 80, 56, palette::kGem, true);
  gain.Add<Animator>().controller = GainPop();
  gain.SetActive(false);
  return gain;
}

GameObject& MessagePanel(World& w, GameObject& parent, float ay, float height) {
  auto& display = MakePanel(w, parent, "Display", 0.5f, ay, 0, 0, 860, height, palette::kInk, height * 0.5f, true);
  StretchX(display, 80);  // a margin on narrow phones too
  display.Get<UiImage>()->raycastTarget = false;
  StretchX(MakeLabel(w, display, "Text", "", 0.5f, 0.5f, 0, 0, 800, height - 20, 46 * height / 150, palette::kPanel, true), 36);
  display.Add<Animator>().controller = Message();
  return display;
}

GameObject& Scrim(World& w, GameObject& parent, const std::string& name) {
  auto& o = MakeFill(w, parent, name);
  o.Add<UiImage>().color = palette::kScrim;
  return o;
}

GameObject& BackButton(World& w, GameObject& parent, std::function<void()> onClick) {
  return BelowNotch(IconButton(w, parent, "Back", "icon/back", 0, 1, 100, -100, 120, std::move(onClick)));
}

GameObject& Heading(World& w, GameObject& parent, const std::string& name, const std::string& text, float y,
                    float height, float size, Color color, bool bold) {
  auto& label = MakeLabel(w, parent, name, text, 0.5f, 1, 0, y, 0, height, size, color, bold);
  StretchX(label, 40);
  return label;
}

void StretchX(GameObject& o, float margin) {
  RectTransform* rt = o.rect();
  if (!rt) return;
  rt->anchorMin.x = 0;
  rt->anchorMax.x = 1;
  rt->anchoredPosition.x = 0;
  rt->sizeDelta.x = -2 * margin;
}

void LeftLabel(GameObject& label, float left, float right) {
  RectTransform* rt = label.rect();
  if (!rt) return;
  rt->anchorMin.x = 0;
  rt->anchorMax.x = 1;
  rt->sizeDelta.x = -(left + right);
  rt->anchoredPosition.x = (left - right) * 0.5f;
  if (auto* t = label.Get<Text>()) t->align = TextAlign::Left;
}

std::function<void()> BindActive(World& w, const std::string& path, bool active) {
  World* world = &w;
  return [world, path, active] {
    if (GameObject* o = world->FindPath(path)) o->SetActive(active);
  };
}

// ---------------------------------------------------------------- animations

ControllerPtr GainPop() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "GainPop";
    ctl->defaultState = "Sube";
    ctl->states.push_back({"Sube", 1.6f, false,
                           {{"", AnimProp::Scale, {{0, 0.6f}, {0.18f, 1.12f}, {0.32f, 1}}},
                            {"", AnimProp::Alpha, {{0, 0}, {0.12f, 1}, {1.2f, 1}, {1.6f, 0}}}},
                           {}});
    ctl->states.push_back({"Fin", 1, true, {{"", AnimProp::Alpha, {{0, 0}}}}, {}});
    ctl->transitions.push_back({"Sube", "Fin", "", "", true, true});
    return ctl;
  }();
  return c;
}

ControllerPtr Breathe() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "Breathe";
    ctl->defaultState = "Quieta";
    ctl->states.push_back({"Quieta", 1, true, {{"", AnimProp::Scale, {{0, 1}}}}, {}});
    ctl->states.push_back(
        {"Latido", kRespiro, true, {{"", AnimProp::Scale, {{0, 1}, {kRespiro * 0.5f, 1.1f}, {kRespiro, 1}}}}, {}});
    ctl->transitions.push_back({"Quieta", "Latido", "", "Animar", true});
    ctl->transitions.push_back({"Latido", "Quieta", "", "Animar", false});
    return ctl;
  }();
  return c;
}

ControllerPtr PlayPulse() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "PlayPulse";
    ctl->defaultState = "Respira";
    ctl->states.push_back(
        {"Respira", kRespiro, true, {{"", AnimProp::Scale, {{0, 1}, {kRespiro * 0.5f, 1.04f}, {kRespiro, 1}}}}, {}});
    ctl->states.push_back({"Pulso", 0.3f, false, {{"", AnimProp::Scale, {{0, 1}, {0.1f, 0.9f}, {0.3f, 1}}}}, {}});
    ctl->transitions.push_back({"", "Pulso", "Animar", "", true, false});
    ctl->transitions.push_back({"Pulso", "Respira", "", "", true, true});
    return ctl;
  }();
  return c;
}

ControllerPtr Message() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "Message";
    ctl->defaultState = "Hidden";
    ctl->states.push_back({"Hidden", 1, true,
                           {{"", AnimProp::Scale, {{0, 0}}},
                            {"", AnimProp::Alpha, {{0, 0}}},
                            {"Text", AnimProp::Alpha, {{0, 0}}}},
                           {}});
    ctl->states.push_back({"Shown", 2.6f, false,
                           {{"", AnimProp::Scale, {{0, 0.85f}, {0.2f, 1}, {2.3f, 1}, {2.6f, 0.95f}}},
                            {"", AnimProp::Alpha, {{0, 0}, {0.2f, 1}, {2.3f, 1}, {2.6f, 0}}},
                            {"Text", AnimProp::Alpha, {{0, 0}, {0.2f, 1}, {2.3f, 1}, {2.6f, 0}}}},
                           {}});
    ctl->transitions.push_back({"", "Shown", "Mostrar", "", true, false});
    ctl->transitions.push_back({"Shown", "Hidden", "", "", true, true});
    return ctl;
  }();
  return c;
}

ControllerPtr DialogIn(const std::vector<std::string>& targets, float veilAlpha) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->name = "DialogIn";
  ctl->defaultState = "Entrando";
  AnimState entrando{"Entrando", 0.22f, false, {{"", AnimProp::Alpha, {{0, 0}, {0.18f, veilAlpha}}}}, {}};
  AnimState abierto{"Abierto", 1, true, {{"", AnimProp::Alpha, {{0, veilAlpha}}}}, {}};
  for (const std::string& t : targets) {
    entrando.tracks.push_back({t, AnimProp::Scale, {{0, 0.92f}, {0.22f, 1}}});
    abierto.tracks.push_back({t, AnimProp::Scale, {{0, 1}}});
  }
  ctl->states.push_back(std::move(entrando));
  ctl->states.push_back(std::move(abierto));
  ctl->transitions.push_back({"Entrando", "Abierto", "", "", true, true});
  return ctl;
}

}  // namespace scenes::menu
