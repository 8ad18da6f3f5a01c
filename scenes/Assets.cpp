#include <algorithm>
#include <chrono>
#include <future>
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

// A build without threads (the browser's) cannot make the sounds beside the game.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

// The synthesised sounds, shared by every world of the run. Each clip has its final length
// from the start and stays silent until its samples are made. Making them takes seconds,
// so it waits until a world plays through a sound device (never in a run without one) and
// then runs on a thread of its own; the main thread hands the samples over between frames.
// Without threads, one group is made a frame, the short effects first and the music last.
class SoundBank {
 public:
  static SoundBank& Get() {
    static SoundBank bank;
    return bank;
  }
  const std::map<std::string, ClipPtr>& clips() const { return clips_; }

  // Called once a frame by every world that uses the bank.
  void Poll(bool deviceRenders) {
    if (done_) return;
    if (!kThreads) {
      if (deviceRenders) MakeNextGroup();
      return;
    }
    if (!work_.valid()) {
      if (deviceRenders) work_ = std::async(std::launch::async, Make);
      return;
    }
    if (work_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    auto made = work_.get();
    const auto& groups = content::SoundGroups();
    for (size_t g = 0; g < groups.size(); ++g)
      for (size_t k = 0; k < groups[g].names.size(); ++k) clips_[groups[g].names[k]]->samples = std::move(made[g][k].samples);
    done_ = true;
  }

 private:
  SoundBank() {
    for (const auto& group : content::SoundGroups())
      for (const auto& name : group.names) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = name;
        clip->channels = 1;
        clip->frequency = content::kSampleRate;
        clip->pendingFrames = group.frames;
        clips_[name] = clip;
      }
  }
  void MakeNextGroup() {
    const auto& groups = content::SoundGroups();
    const size_t g = groups.size() - 1 - made_;  // the music is the first group
    auto clips = groups[g].make();
    for (size_t k = 0; k < groups[g].names.size(); ++k) clips_[groups[g].names[k]]->samples = std::move(clips[k].samples);
    done_ = ++made_ == groups.size();
  }
  static std::vector<std::vector<content::Clip>> Make() {
    std::vector<std::vector<content::Clip>> made;
    for (const auto& group : content::SoundGroups()) made.push_back(group.make());
    return made;
  }
  ~SoundBank() {
    if (work_.valid()) work_.wait();
  }

  std::map<std::string, ClipPtr> clips_;
  std::future<std::vector<std::vector<content::Clip>>> work_;
  size_t made_ = 0;  // groups made so far, without threads
  bool done_ = false;
};

}  // namespace

void RegisterAssets(World& w) {
  for (auto& [name, clip] : SoundBank::Get().clips()) w.resources.clips[name] = clip;
  w.frameHooks.push_back([](World& world) { SoundBank::Get().Poll(world.audioDevice); });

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
