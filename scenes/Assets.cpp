#include <algorithm>
#include <map>
#include <string>

#include "manager/ColourTable.h"
#include "scenes/Scenes.h"
#include "scenes/content/Music.h"
#include "scenes/content/Sprites.h"

namespace scenes {

using namespace pe;

namespace {

void Add(World& w, const std::string& name, float aspect, std::function<Image(int, int)> gen) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->aspect = aspect;
  s->generate = std::move(gen);
  w.resources.sprites[name] = s;
}

// A square picture drawn at the larger of the two sizes it is needed at.
void Square(World& w, const std::string& name, std::function<Image(int)> gen) {
  Add(w, name, 1, [gen](int wd, int ht) { return gen(std::max(4, std::max(wd, ht))); });
}

void Stretch(World& w, const std::string& name, float aspect, std::function<Image(int, int)> gen) {
  Add(w, name, aspect, [gen](int wd, int ht) { return gen(std::max(4, wd), std::max(4, ht)); });
}

ClipPtr ToClip(const std::string& name, const content::Clip& c) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->channels = c.channels;
  clip->frequency = c.frequency;
  clip->samples = c.samples;
  return clip;
}

// The synthesised sounds are made once per run and shared: they never change.
const std::map<std::string, ClipPtr>& Sounds() {
  static const std::map<std::string, ClipPtr> sounds = [] {
    std::map<std::string, ClipPtr> m;
    auto layers = content::MusicLayers();
    for (size_t i = 0; i < layers.size(); ++i) {
      std::string name = "music/layer" + std::to_string(i);
      m[name] = ToClip(name, layers[i]);
    }
    m["music/menu"] = ToClip("music/menu", content::MenuLoop(layers));
    m["fx/hit"] = ToClip("fx/hit", content::HitSound());
    m["fx/error"] = ToClip("fx/error", content::ErrorSound());
    m["fx/end"] = ToClip("fx/end", content::EndSound());
    m["fx/booster"] = ToClip("fx/booster", content::BoosterSound());
    m["fx/click"] = ToClip("fx/click", content::ClickSound());
    m["fx/reward"] = ToClip("fx/reward", content::RewardSound());
    return m;
  }();
  return sounds;
}

}  // namespace

void RegisterAssets(World& w) {
  for (auto& [name, clip] : Sounds()) w.resources.clips[name] = clip;

  for (int i = 0; i < 12; ++i)
    Square(w, "Esferas/CirculoN" + std::to_string(i), [i](int s) { return content::SphereSkin(i, s); });
  Square(w, "Esferas/Ojos", content::SphereEyes);
  for (int skin : {6, 7, 9})
    Square(w, "Esferas/Overlay" + std::to_string(skin), [skin](int s) { return content::SphereOverlay(skin, s); });
  Square(w, "Esferas/Shadow", content::SphereShadow);

  Square(w, "ui/circle", content::Circle);
  Square(w, "ui/ring", [](int s) { return content::Ring(s, std::max(2, s / 10)); });
  Square(w, "ui/colourButton", content::ColourButton);
  Square(w, "ui/selection", content::SelectionMark);
  Square(w, "ui/gem", content::Gem);
  Stretch(w, "ui/counter", 0.5f, content::CounterMark);
  Stretch(w, "ui/bar", 8, [](int wd, int ht) { return content::RoundedRect(wd, ht, 0, false); });
  for (int k = 0; k < 3; ++k)
    Square(w, "ui/booster" + std::to_string(k), [k](int s) { return content::BoosterIcon(k, s); });
  for (std::string_view n : content::IconNames()) {
    std::string name(n);
    Square(w, "icon/" + name, [name](int s) { return content::Icon(name, s); });
  }
  for (int c = 0; c < 7; ++c) {
    Square(w, colours::GlyphSprite(c, false), [c](int s) { return content::ColourGlyph(c, false, s); });
    Square(w, colours::GlyphSprite(c, true), [c](int s) { return content::ColourGlyph(c, true, s); });
  }

  Stretch(w, "fx/rainbow", 0.5625f, content::RainbowOverlay);
  for (int k = 0; k < 3; ++k)
    Stretch(w, "fx/hazard" + std::to_string(k), 0.5625f, [k](int wd, int ht) { return content::HazardOverlay(k, wd, ht); });
  Stretch(w, "fx/edgeFlash", 0.5625f, content::EdgeFlash);
  Square(w, "fx/hitBurst", content::HitBurst);
  Stretch(w, "bg/field", 0.5625f, content::Background);
}

}  // namespace scenes
