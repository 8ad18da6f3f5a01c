#include <gtest/gtest.h>

#include "manager/PlayerData.h"
#include "manager/Sc_GameManager.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"
#include "sounds/Sc_FXPlayer.h"
#include "sounds/Sc_Guardar.h"
#include "tests/support/TempDir.h"

using namespace pe;

namespace {

// The manager loads nine recordings on a first scene; then a game scene with the nine
// sound players and the effect player is loaded.
class FXPlayerTest : public ::testing::Test {
 protected:
  void Boot(bool customFX) {
    PlayerData d;
    d.customFX = customFX;
    ASSERT_TRUE(pio::WriteAtomic(dir.path() / "playerInfo.dat", EncodePlayerData(d), nullptr));
    for (int k = 1; k <= 9; ++k)
      ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "sonido" + std::to_string(k), *AudioClip::Create("r", 44100, 1, 44100)));
    world.dataPath = dir.str();
    world.RegisterScene("Inicio", [](World& w) { w.Create("GameManager").Add<Sc_GameManager>(); });
    world.RegisterScene("Juego", [this](World& w) {
      for (int k = 1; k <= 9; ++k) {
        auto& src = w.Create("s" + std::to_string(k)).Add<AudioSource>();
        src.clip = defaults[static_cast<size_t>(k - 1)] = AudioClip::Create("default", 10, 1, 44100);
      }
      w.Create("FX").Add<Sc_FXPlayer>();
    });
    ASSERT_TRUE(world.LoadSceneNow("Inicio"));
    run.Frames(3);
    ASSERT_EQ(Sc_GameManager::Of(world)->cargados, 0);
    world.LoadScene("Juego");
    run.Frames(2);
  }
  AudioSource& player(int k) { return *world.Find("s" + std::to_string(k))->Get<AudioSource>(); }

  testsupport::TempDir dir;
  World world;
  HeadlessBackend run{world};
  std::array<ClipPtr, 9> defaults;
};

TEST_F(FXPlayerTest, RecordedSoundsChosenGoToAllNinePlayersAndPlay) {
  Boot(true);
  const auto& sonidos = Sc_GameManager::Of(world)->sonidos;
  for (int k = 1; k <= 9; ++k) {
    ASSERT_NE(sonidos[static_cast<size_t>(k - 1)], nullptr);
    EXPECT_EQ(player(k).clip, sonidos[static_cast<size_t>(k - 1)]) << k;
    EXPECT_TRUE(player(k).isPlaying()) << k;
  }
}

TEST_F(FXPlayerTest, DefaultSoundsChosenLeaveEveryPlayerAlone) {
  Boot(false);
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(player(k).clip, defaults[static_cast<size_t>(k - 1)]) << k;
    EXPECT_FALSE(player(k).isPlaying()) << k;
  }
}

}  // namespace
