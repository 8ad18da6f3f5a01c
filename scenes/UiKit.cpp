#include "scenes/UiKit.h"

#include <cmath>


namespace scenes::ui {

using namespace pe;

static float Luminance(Color c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float Contrast(Color a, Color b) {
  float la = Luminance(a), lb = Luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05f) / (lb + 0.05f);
}

Color ReadableOn(Color face, Color text, float least) {
  if (Contrast(face, text) >= least) return text;
  return Contrast(face, palette::kInk) >= Contrast(face, text) ? palette::kInk : text;
}

GameObject& MakeCanvas(World& w, const std::string& name, int order) {
  auto& c = w.Create(name);
  c.Add<Canvas>().order = order;
  auto& rt = c.Add<RectTransform>();
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.sizeDelta = {0, 0};
  return c;
}

GameObject& MakeRect(World& w, GameObject& parent, const std::string& name, float ax, float ay, float x, float y,
                     float wd, float ht) {
  auto& o = w.Create(name, &parent);
  auto& rt = o.Add<RectTransform>();
  rt.anchorMin = rt.anchorMax = {ax, ay};
  rt.anchoredPosition = {x, y};
  rt.sizeDelta = {wd, ht};
  return o;
}

GameObject& MakeFill(World& w, GameObject& parent, const std::string& name) {
  auto& o = w.Create(name, &parent);
  auto& rt = o.Add<RectTransform>();
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.sizeDelta = {0, 0};
  return o;
}

GameObject& MakePanel(World& w, GameObject& parent, const std::string& name, float ax, float ay, float x, float y,
                      float wd, float ht, Color color, float radius, bool shadow) {
  auto& o = MakeRect(w, parent, name, ax, ay, x, y, wd, ht);
  auto& img = o.Add<UiImage>();
  img.color = color;
  img.cornerRadius = radius;
  img.shadow = shadow;
  return o;
}

GameObject& MakeLabel(World& w, GameObject& parent, const std::string& name, const std::string& text, float ax,
                      float ay, float x, float y, float wd, float ht, float size, Color color, bool bold) {
  auto& o = MakeRect(w, parent, name, ax, ay, x, y, wd, ht);
  auto& t = o.Add<Text>();
  t.text = text;
  t.size = size;
  t.color = color;
  t.bold = bold;
  return o;
}

GameObject& MakeButton(World& w, GameObject& parent, const std::string& name, const std::string& caption, float ax,
                       float ay, float x, float y, float wd, float ht, std::function<void()> onClick, Color color,
                       Color textColor) {
  auto& b = MakePanel(w, parent, name, ax, ay, x, y, wd, ht, color, ht * 0.5f, true);
  b.Add<Button>().onClick = std::move(onClick);
  auto& label = MakeFill(w, b, "Text");
  auto& t = label.Add<Text>();
  t.text = caption;
  t.size = ht * 0.42f;
  t.color = ReadableOn(color, textColor);
  t.bold = true;
  return b;
}

GameObject& BelowNotch(GameObject& o) {
  if (RectTransform* r = o.rect()) r->belowSafeArea = true;
  return o;
}

}  // namespace scenes::ui
