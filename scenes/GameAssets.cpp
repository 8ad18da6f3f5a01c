#include "scenes/GameAssets.h"

#include <algorithm>
#include <string>

#include "scenes/content/Sprites.h"

namespace scenes {

using namespace pe;

namespace {

void AddSnapshot(World& w, const std::string& name, float music, float effects, float lowpassHz) {
  if (w.resources.snapshots.count(name)) return;
  auto s = std::make_shared<Snapshot>();
  s->name = name;
  s->musicGain = music;
  s->effectsGain = effects;
  s->lowpassHz = lowpassHz;
  w.resources.snapshots[name] = s;
}

}  // namespace

void RegisterGameAssets(World& w) {
  AddSnapshot(w, "Mezcla/Normal", 1, 1, 22050);
  // Music pulled back and muffled, effects a little softer.
  AddSnapshot(w, "Mezcla/Apagada", 0.45f, 0.8f, 900);

  if (!w.resources.sprites.count("fx/sombraBarra")) {
    auto s = std::make_shared<Sprite>();
    s->name = "fx/sombraBarra";
    s->aspect = 8;
    s->generate = [](int wd, int ht) {
      return content::SoftShadow(std::max(4, wd), std::max(4, ht), std::max(2, std::min(wd, ht) / 4));
    };
    w.resources.sprites[s->name] = s;
  }
}

}  // namespace scenes
