#include <gtest/gtest.h>

#include "app/Game.h"
#include "app/Script.h"
#include "app/ScriptKeys.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/headless/ScriptMicrophone.h"
#include "platform/io/Files.h"
#include "sounds/Sc_Guardar.h"
#include "tests/support/TempDir.h"

namespace {

using pe::Json;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::int16_t Sample(const Bytes& b, size_t n) { return static_cast<std::int16_t>(b[44 + 2 * n] | b[45 + 2 * n] << 8); }

// The game under the automation script, with the game's own script keys installed.
class ScriptKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Options o;
    o.headless = true;
    o.dataDir = dir.str();
    o.seeded = true;
    game = std::make_unique<app::Game>(o, true);
    app::InstallScriptKeys(game->world(), game->services());
    std::string err;
    ASSERT_TRUE(game->Boot(&err)) << err;
    backend = std::make_unique<pe::HeadlessBackend>(game->world(), o.dt);
    backend->Frame();
    runner = std::make_unique<app::ScriptRunner>(game->world(), *backend);
  }
  Json Do(const std::string& line) {
    Json a = runner->Execute(Json::parse(line));
    EXPECT_TRUE(a.contains("ok")) << line;
    return a;
  }
  Bytes Read(const std::string& name) { return pio::ReadAll(dir.path() / name, nullptr).value_or(Bytes{}); }

  testsupport::TempDir dir;
  std::unique_ptr<app::Game> game;
  std::unique_ptr<pe::HeadlessBackend> backend;
  std::unique_ptr<app::ScriptRunner> runner;
};

TEST_F(ScriptKeysTest, ASessionRecordsSlotsThreeAndEightFromAKnownSignalAndLeavesWithTheChoice) {
  ASSERT_TRUE(Do(R"({"cmd":"service","microphone":{"sine":440,"amplitude":0.5}})")["ok"]);
  ASSERT_EQ(Do(R"({"cmd":"load","scene":"Customs"})")["scene"], "Customs");
  ASSERT_TRUE(Do(R"({"cmd":"tap","path":"Canvas/Slots/Slot3"})")["ok"]);
  ASSERT_TRUE(Do(R"({"cmd":"tap","path":"Canvas/SlotPanel/GrabarBtn"})")["ok"]);
  EXPECT_EQ(Do(R"({"cmd":"object","path":"Canvas/RecScreen/Beat"})")["object"]["animator"]["state"], "Graba3");
  Do(R"({"cmd":"seconds","s":3.9})");
  EXPECT_TRUE(Read("sonido3.wav").empty());
  Do(R"({"cmd":"seconds","s":0.2})");

  Bytes b = Read("sonido3.wav");
  ASSERT_EQ(b.size(), 44u + 6u * 44100u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(U32(b, 4), 36u + 6u * 44100u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U32(b, 16), 16u);
  EXPECT_EQ(b[20] | b[21] << 8, 1);        // PCM
  EXPECT_EQ(b[22] | b[23] << 8, 1);        // mono
  EXPECT_EQ(U32(b, 24), 44100u);
  EXPECT_EQ(U32(b, 28), 88200u);
  EXPECT_EQ(b[32] | b[33] << 8, 2);
  EXPECT_EQ(b[34] | b[35] << 8, 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(U32(b, 40), 6u * 44100u);
  auto heard = pe::ScriptMicrophone::Sine(440, 0.5f);
  for (size_t n : {0u, 1u, 25u, 50u, 44099u, 100000u, 132299u})
    EXPECT_EQ(Sample(b, n), Sc_Guardar::ToPcm(heard->SampleAt(static_cast<long long>(n), 44100))) << n;

  Do(R"({"cmd":"tap","path":"Canvas/Slots/Slot8"})");
  Do(R"({"cmd":"tap","path":"Canvas/SlotPanel/GrabarBtn"})");
  EXPECT_EQ(Do(R"({"cmd":"object","path":"Canvas/RecScreen/Beat"})")["object"]["animator"]["state"], "Graba1");
  Do(R"({"cmd":"seconds","s":4.1})");
  EXPECT_EQ(Read("sonido8.wav").size(), 44u + 2u * 44100u);

  ASSERT_TRUE(Do(R"({"cmd":"call","path":"RecManager","behaviour":"Sc_Grabar","op":"TurnCustom"})")["ok"]);
  Do(R"({"cmd":"tap","path":"Canvas/Back"})");
  EXPECT_EQ(Read("playerInfo.dat").at(366), 1);  // customFX saved before leaving
  Do(R"({"cmd":"frames","n":3})");
  EXPECT_EQ(Do(R"({"cmd":"scene"})")["scene"], "MainScreen");
  Json fields = Do(R"({"cmd":"get","path":"GameManager","behaviour":"Sc_GameManager"})")["fields"];
  EXPECT_EQ(fields["customFX"], true);
  EXPECT_EQ(fields["sonidos"][2], "sonido3.wav");
  EXPECT_EQ(fields["sonidos"][7], "sonido8.wav");
  EXPECT_EQ(fields["sonidos"][0], nullptr);
  EXPECT_EQ(fields["cargados"], 0);
}

TEST_F(ScriptKeysTest, AWavFileIsHeardOnceFromItsStart) {
  auto source = pe::AudioClip::Create("src", 22050, 1, 44100);
  for (size_t i = 0; i < source->samples.size(); ++i) source->samples[i] = (i % 100) / 200.0f;
  ASSERT_TRUE(Sc_Guardar::Save(dir.str(), "voz", *source));
  const std::string cmd = Json{{"cmd", "service"}, {"microphone", {{"wav", (dir.path() / "voz.wav").string()}}}}.dump();
  ASSERT_TRUE(Do(cmd)["ok"]);
  Do(R"({"cmd":"load","scene":"Customs"})");
  Do(R"({"cmd":"call","path":"RecManager","behaviour":"Sc_Grabar","op":"Reproducir","args":[1]})");
  Do(R"({"cmd":"call","path":"RecManager","behaviour":"Sc_Grabar","op":"Grabar"})");
  Do(R"({"cmd":"seconds","s":4.1})");
  Bytes b = Read("sonido1.wav");
  ASSERT_EQ(b.size(), 44u + 6u * 44100u);
  for (size_t n : {0u, 1u, 99u, 150u, 22049u})  // the file's values, give or take the 16-bit rounding
    EXPECT_NEAR(Sample(b, n), source->samples[n] * 32767, 2) << n;
  EXPECT_EQ(Sample(b, 22050), 0);  // silence after the file
  EXPECT_EQ(Sample(b, 100000), 0);
}

TEST_F(ScriptKeysTest, NoMicrophoneMakesTheRecorderSaySo) {
  ASSERT_TRUE(Do(R"({"cmd":"service","microphone":null})")["ok"]);
  Do(R"({"cmd":"load","scene":"Customs"})");
  Do(R"({"cmd":"tap","path":"Canvas/Slots/Slot2"})");
  Do(R"({"cmd":"tap","path":"Canvas/SlotPanel/GrabarBtn"})");
  EXPECT_EQ(Do(R"({"cmd":"object","path":"Canvas/Display/Text"})")["object"]["text"], texts::En(texts::Key::NoMicrophone));
  EXPECT_EQ(Do(R"({"cmd":"get","path":"RecManager","behaviour":"Sc_Grabar"})")["fields"]["grabando"], false);
}

TEST_F(ScriptKeysTest, UnusableMicrophoneValuesAreRefusedAndChangeNothing) {
  ASSERT_TRUE(Do(R"({"cmd":"service","microphone":{"sine":300,"amplitude":0.25}})")["ok"]);
  auto before = game->world().microphone;
  for (const char* value : {R"(5)", R"("sine")", R"({"sine":440})", R"({"sine":"x","amplitude":0.5})",
                            R"({"sine":440,"amplitude":1.5})", R"({"sine":-1,"amplitude":0.5})",
                            R"({"sine":440,"amplitude":0.5,"extra":1})", R"({"wav":3})",
                            R"({"wav":"no/such/file.wav"})", R"({"wav":"a.wav","sine":1})"}) {
    Json a = Do(std::string(R"({"cmd":"service","microphone":)") + value + "}");
    EXPECT_FALSE(a["ok"]) << value;
    EXPECT_EQ(a["error"].get<std::string>().rfind("microphone:", 0), 0u) << a.dump();
  }
  EXPECT_EQ(game->world().microphone, before);
  EXPECT_FALSE(Do(R"({"cmd":"service","volume":3})")["ok"]);  // not a key of the game's
}

TEST(ScriptKeys, OtherKeysStillReachTheHandlerInstalledBefore) {
  testsupport::TempDir dir;
  pe::World world;
  ps::Services services(dir.path(), true);
  std::vector<std::string> seen;
  services.extraKeys = [&](const std::string& key, const nlohmann::json&, std::string*) {
    seen.push_back(key);
    return true;
  };
  app::InstallScriptKeys(world, services);
  std::string error;
  EXPECT_TRUE(services.Apply({{"cmd", "service"}, {"microphone", {{"sine", 100}, {"amplitude", 1}}}, {"lights", 1}}, &error))
      << error;
  EXPECT_EQ(seen, std::vector<std::string>{"lights"});
  EXPECT_NE(world.microphone, nullptr);
}

}  // namespace
