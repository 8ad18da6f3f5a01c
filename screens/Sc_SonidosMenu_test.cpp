// The menus' click and calm loop: where they play, and that the player's volumes and mute
// rule them as they rule the game's own sounds.

#include "screens/Sc_SonidosMenu.h"

#include <cmath>

#include "tests/support/TestGame.h"

namespace {

using testsupport::ScreenTest;

// Runs the menu sounds on short synthetic tones, so that a test can ask both whether a source is
// playing and whether it is heard in the mix. Start has to come first in each test, because it
// boots the world that the helpers use.
class MenuSoundsTest : public ScreenTest {
 protected:
  void Start() {
    Boot();
    world->resources.clips["fx/click"] = Tono("fx/click", 0.05f);
    world->resources.clips["music/menu"] = Tono("music/menu", 2);
    scenes::BuildMenuSounds(*world);
    // The frames let the new object's Start run, which is what begins the loop.
    run->Frames(2);
  }
  static pe::ClipPtr Tono(const char* name, float seconds) {
    // 0.05 seconds gives 2205 mono samples and 2 seconds gives 88200.
    auto c = pe::AudioClip::Create(name, static_cast<int>(44100 * seconds), 1, 44100);
    for (size_t i = 0; i < c->samples.size(); ++i) c->samples[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    return c;
  }
  pe::AudioSource& Fuente(const char* name) { return *Obj(std::string("SonidosMenu/") + name).Get<pe::AudioSource>(); }
  // The loudest sample of the next few milliseconds of the mix.
  float Pico() {
    // 512 stereo frames last about 12 ms at 44100 Hz. The tone advances 0.05 radians a sample, so
    // they span some four cycles and the peak is reached even though the first sample is zero.
    std::vector<float> out(2 * 512);
    world->mixer.Render(out.data(), 512, 44100);
    float pico = 0;
    for (float v : out) pico = std::max(pico, std::fabs(v));
    return pico;
  }
};

TEST_F(MenuSoundsTest, ButtonsClickAndTheMenusLoopButNotInAGameOrTheRecorder) {
  Start();
  EXPECT_TRUE(Fuente("Musica").isPlaying()) << "the main screen has its loop";
  EXPECT_TRUE(Fuente("Musica").loop);
  EXPECT_FALSE(Fuente("Clic").isPlaying());
  Tap("Canvas/AjustesBtn");
  EXPECT_TRUE(Fuente("Clic").isPlaying()) << "a pressed button clicks";

  Load("Shop");
  EXPECT_TRUE(Fuente("Musica").isPlaying()) << "the loop goes on through the menus";
  Load("ClassicGame");
  EXPECT_FALSE(Fuente("Musica").isPlaying()) << "a game has its own music";
  Load("Customs");
  EXPECT_FALSE(Fuente("Musica").isPlaying()) << "the microphone must not hear it";
  // Clears the click left from the earlier tap, so the check below sees just this one.
  Fuente("Clic").Stop();
  Tap("Canvas/Slots/Slot2");
  EXPECT_FALSE(Fuente("Clic").isPlaying()) << "nor a click";
  Load("MainScreen");
  EXPECT_TRUE(Fuente("Musica").isPlaying());
}

TEST_F(MenuSoundsTest, TheClickFollowsTheEffectsVolumeAndTheLoopTheMusicVolumeAndMuteSilencesBoth) {
  Start();
  pe::Mixer& mixer = world->mixer;
  struct Case {
    const char* playing;
    float music, effects;
    bool muted;
    bool heard;
  };
  const Case cases[] = {
      {"Clic", 1, 1, false, true},    {"Clic", 1, 0, false, false}, {"Clic", 0, 1, false, true},
      {"Clic", 1, 1, true, false},    {"Musica", 1, 1, false, true}, {"Musica", 0, 1, false, false},
      {"Musica", 1, 0, false, true},  {"Musica", 1, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.playing) + " music " + std::to_string(c.music) + " effects " +
                 std::to_string(c.effects) + (c.muted ? " muted" : ""));
    // Both sources stop first: with the loop still sounding, a click at effects volume 0 would
    // seem to be heard.
    Fuente("Clic").Stop();
    Fuente("Musica").Stop();
    Fuente(c.playing).Play();
    mixer.musicVolume = c.music;
    mixer.effectsVolume = c.effects;
    mixer.muted = c.muted;
    if (c.heard)
      EXPECT_GT(Pico(), 0.01f);
    else
      EXPECT_EQ(Pico(), 0.0f);
  }
}

}  // namespace
