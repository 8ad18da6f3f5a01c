#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <streambuf>

#include "app/Game.h"
#include "platform/engine/Inspect.h"
#include "app/CommandLine.h"
#include "app/Script.h"
#include "manager/Sc_GameManager.h"
#include "manager/Texts.h"
#include "platform/sdl/Renderer.h"
#include "tests/support/TempDir.h"

namespace {

using pe::Json;

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Options o;
    o.headless = true;
    o.dataDir = dir.str();
    o.seed = 1;
    o.seeded = true;
    game = std::make_unique<app::Game>(o, true);
    std::string err;
    ASSERT_TRUE(game->Boot(&err)) << err;
    backend = std::make_unique<pe::HeadlessBackend>(game->world(), o.dt);
    backend->Frame();
    runner = std::make_unique<app::ScriptRunner>(game->world(), *backend);
  }
  Json Do(const std::string& line) { return runner->Execute(Json::parse(line)); }

  testsupport::TempDir dir;
  std::unique_ptr<app::Game> game;
  std::unique_ptr<pe::HeadlessBackend> backend;
  std::unique_ptr<app::ScriptRunner> runner;
};

TEST_F(ScriptTest, AnswersEachCommandInTheDocumentedShape) {
  EXPECT_EQ(Do(R"({"cmd":"scene"})")["scene"], "MainScreen");
  Json frames = Do(R"({"cmd":"frames","n":5})");
  EXPECT_EQ(frames["frame"], 6);
  Json secs = Do(R"({"cmd":"seconds","s":0.5})");
  EXPECT_EQ(secs["frame"], 36);

  Json get = Do(R"({"cmd":"get","path":"GameManager","behaviour":"Sc_GameManager"})");
  ASSERT_TRUE(get["ok"]);
  EXPECT_EQ(get["fields"]["joyas"], 500);
  EXPECT_EQ(get["fields"]["pP"], nullptr);  // an object field that refers to nothing
  EXPECT_EQ(get["fields"]["esferas"].size(), 12u);

  EXPECT_TRUE(Do(R"({"cmd":"set","path":"GameManager","behaviour":"Sc_GameManager","field":"joyas","value":42})")["ok"]);
  EXPECT_EQ(Sc_GameManager::Of(game->world())->joyas, 42);
  EXPECT_TRUE(Do(R"({"cmd":"set","path":"GameManager","behaviour":"Sc_GameManager","field":"DisplayScreen","value":"Canvas/Display"})")["ok"]);
  EXPECT_EQ(Do(R"({"cmd":"get","path":"GameManager","behaviour":"Sc_GameManager"})")["fields"]["DisplayScreen"],
            "Canvas/Display");

  Json obj = Do(R"({"cmd":"object","path":"Canvas/PrivacyScreen/AceptarBTN"})");
  ASSERT_TRUE(obj["ok"]);
  EXPECT_EQ(obj["object"]["name"], "AceptarBTN");
  EXPECT_EQ(obj["object"]["active"], true);
  EXPECT_EQ(obj["object"]["activeInHierarchy"], false);  // its screen is hidden
  EXPECT_EQ(obj["object"]["interactable"], true);

  Json found = Do(R"({"cmd":"find","behaviour":"Sc_GameManager"})");
  EXPECT_EQ(found["path"], "GameManager");
  Json hidden = Do(R"({"cmd":"find","name":"PrivacyScreen"})");  // scene-wide finds see active objects only
  EXPECT_EQ(hidden["path"], nullptr);
  EXPECT_EQ(hidden["object"], nullptr);

  Json call = Do(R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"SaveLocal","args":[]})");
  EXPECT_EQ(call["result"], true);

  Json svc = Do(R"({"cmd":"service","privacy":"not_eea"})");
  ASSERT_TRUE(svc["ok"]);
  EXPECT_EQ(svc["services"]["privacy"]["answered"], true);
  Do(R"({"cmd":"frames","n":2})");
  EXPECT_EQ(Do(R"({"cmd":"service"})")["services"]["runtimeInitialised"], true);

  Json typed = Do(R"({"cmd":"text","text":"Ñandú 名前"})");
  EXPECT_TRUE(typed["frame"].is_number());
  EXPECT_EQ(game->world().input.text(), "Ñandú 名前") << "the frame saw it typed";

  Json load = Do(R"({"cmd":"load","scene":"Records"})");
  EXPECT_EQ(load["scene"], "Records");
  Json tap = Do(R"({"cmd":"tap","path":"Canvas/Back"})");  // the way back
  EXPECT_TRUE(tap["ok"]);
  Do(R"({"cmd":"frames","n":1})");
  EXPECT_EQ(Do(R"({"cmd":"scene"})")["scene"], "MainScreen");
}

TEST_F(ScriptTest, ErrorsAreAnswersAndNeverStopTheScript) {
  const char* bad[] = {
      R"({"cmd":"load","scene":"ExpertGame"})",
      R"({"cmd":"nope"})",
      R"({"nocmd":1})",
      R"({"cmd":"frames","n":-1})",
      R"({"cmd":"frames","n":"ten"})",
      R"({"cmd":"object","path":"No/Such"})",
      R"({"cmd":"get","path":"GameManager","behaviour":"Sc_Nothing"})",
      R"({"cmd":"set","path":"GameManager","behaviour":"Sc_GameManager","field":"joyas","value":"lots"})",
      R"({"cmd":"set","path":"GameManager","behaviour":"Sc_GameManager","field":"pP","value":"No/Such"})",
      R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"PlayGame","args":[]})",
      R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"PlayGame","args":["yes"]})",
      R"({"cmd":"tap","points":[[1]]})",
      R"({"cmd":"service","privacy":"maybe"})",
      R"({"cmd":"text","text":""})",
      R"({"cmd":"text","text":7})",
      R"([1,2,3])",
  };
  for (const char* line : bad) {
    Json a = Do(line);
    EXPECT_EQ(a["ok"], false) << line;
    EXPECT_TRUE(a["error"].is_string()) << line;
  }
  std::istringstream in("not json\n\n{\"cmd\":\"scene\"}\n");
  std::ostringstream out;
  EXPECT_EQ(runner->Run(in, out), 1);
  std::istringstream lines(out.str());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(Json::parse(first)["ok"], false);
  EXPECT_EQ(Json::parse(second)["scene"], "MainScreen");
  EXPECT_EQ(Do(R"({"cmd":"scene"})")["scene"], "MainScreen");
}

bool Parse(std::vector<std::string> args, app::Options& o, std::string& err) {
  std::vector<char*> argv{const_cast<char*>("pulsora")};
  for (auto& a : args) argv.push_back(a.data());
  return app::ParseOptions(static_cast<int>(argv.size()), argv.data(), o, &err);
}

TEST(OptionsTest, ParsesTheDocumentedCommandLineAndRefusesTheRest) {
  app::Options o;
  std::string err;
  ASSERT_TRUE(Parse({"--headless", "--script", "-", "--data-dir", "d", "--screenshot-dir", "shots", "--lang", "es",
                     "--region", "es", "--screen", "1080x1920", "--seed", "9", "--dt", "0.02"},
                    o, err))
      << err;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(*o.script, "-");
  EXPECT_EQ(o.dataDir, "d");
  EXPECT_EQ(o.screenshotDir, "shots");
  EXPECT_EQ(o.lang, "es");
  EXPECT_EQ(o.region, "ES");
  EXPECT_EQ(o.width, 1080);
  EXPECT_EQ(o.height, 1920);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_TRUE(o.seeded);
  EXPECT_FLOAT_EQ(o.dt, 0.02f);

  app::Options bot;
  ASSERT_TRUE(Parse({"--headless", "--autoplay", "3", "--run", "0123456789ABCDEF0123456789abcdef:18446744073709551615"},
                    bot, err))
      << err;
  EXPECT_EQ(bot.autoplay, 3);
  ASSERT_TRUE(bot.run);
  EXPECT_EQ(bot.run->id, "0123456789abcdef0123456789abcdef");  // as a server writes it
  EXPECT_EQ(bot.run->seed, 18446744073709551615ULL);
  // Numbers are decimal whatever they look like, and a repeated option means its last value.
  app::Options decimal;
  ASSERT_TRUE(Parse({"--seed", "010", "--autoplay", "1", "--headless", "--screen", "0100x0200", "--autoplay", "08"},
                    decimal, err))
      << err;
  EXPECT_EQ(decimal.seed, 10u);
  EXPECT_EQ(decimal.autoplay, 8);
  EXPECT_EQ(decimal.width, 100);
  EXPECT_EQ(decimal.height, 200);
  app::Options help;
  ASSERT_TRUE(Parse({"--help"}, help, err)) << err;
  EXPECT_TRUE(help.help);
  EXPECT_NE(std::string(app::Usage()).find("--help"), std::string::npos);

  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--lang", "fr"}, {"--screen", "big"}, {"--dt", "0"}, {"--script", "x"}, {"--frobnicate"}, {"--seed"},
           {"--headless", "--script", "-", "--autoplay", "3"}, {"--region", "France"}, {"--region", "E1"},
           {"--region", ""}, {"--run", "0123456789abcdef0123456789abcdef"},
           {"--run", "0123456789abcdef0123456789abcde:1"}, {"--run", "0123456789abcdef0123456789abcdeg:1"},
           {"--run", "0123456789abcdef0123456789abcdef:"}, {"--run", "0123456789abcdef0123456789abcdef:-1"},
           {"--run", "0123456789abcdef0123456789abcdef:+1"}, {"--run", "0123456789abcdef0123456789abcdef:0x10"},
           {"--run", "0123456789abcdef0123456789abcdef:18446744073709551616"}, {"--seed", "0x10"},
           {"--headless", "stray"}, {"--replay", "r.rpl", "--headless", "--autoplay", "1"}}) {
    app::Options o2;
    err.clear();
    EXPECT_FALSE(Parse(bad, o2, err)) << bad[0];
    EXPECT_FALSE(err.empty()) << bad[0];
  }
  Parse({"--region", "France"}, o, err);
  EXPECT_EQ(err, "--region takes a two-letter country code, for example ES");
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OptionsTest, EachOptionReachesTheRunningGame) {
  testsupport::TempDir dir;
  // Without the options the system would decide: English, outside the EEA, its own folder.
  ScopedEnv locale("LC_ALL", "en_US.UTF-8");
  ScopedEnv home("XDG_DATA_HOME", (dir.path() / "home").string());
  const auto data = dir.path() / "data", shots = dir.path() / "shots";
  app::Options o;
  std::string err;
  ASSERT_TRUE(Parse({"--lang", "es", "--region", "ES", "--data-dir", data.string(), "--screenshot-dir", shots.string()},
                    o, err))
      << err;
  app::Game game(o, false);
  ASSERT_TRUE(game.Boot(&err)) << err;
  game.world().captureScreen = psdl::MakeCapture(game.world());
  pe::HeadlessBackend run(game.world(), o.dt);
  run.Frames(10);  // the privacy service answers by itself

  pe::GameObject* screen = game.world().FindPath("Canvas/PrivacyScreen");
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->activeInHierarchy());  // asked, as in the EEA
  pe::GameObject* accept = screen->Child("AceptarBTN");
  ASSERT_NE(accept, nullptr);
  EXPECT_EQ(accept->Child("Text")->Get<pe::Text>()->text, texts::Es(texts::Key::PrivacyAccept));
  run.TapWorld({pe::TapPoint(*accept)});  // the answer is saved
  EXPECT_TRUE(std::filesystem::exists(data / "playerInfo.dat"));

  game.world().input.PressKey("k");
  run.Frame();
  game.world().input.ReleaseKey("k");
  std::vector<std::filesystem::path> pictures;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(shots / "screenshots", ec)) pictures.push_back(e.path());
  ASSERT_EQ(pictures.size(), 1u) << ec.message();
  EXPECT_EQ(pictures[0].extension(), ".png");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "home"));  // nothing went to the system's folder
}

}  // namespace

namespace {

TEST_F(ScriptTest, LeaderboardScreenAndAdvertCardShowTheServicesState) {
  Do(R"({"cmd":"service","leaderboard":{"signin":"success"}})");
  Do(R"({"cmd":"frames","n":2})");
  Do(R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"ReportarScore","args":[75,false]})");
  Do(R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"ReportarScore","args":[120,false]})");
  Do(R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"ShowLeaderboard"})");
  Do(R"({"cmd":"frames","n":2})");
  Json screen = Do(R"({"cmd":"object","path":"ServiceOverlay/Leaderboard"})");
  EXPECT_EQ(screen["object"]["activeInHierarchy"], true);
  EXPECT_EQ(Do(R"({"cmd":"object","path":"ServiceOverlay/Leaderboard/Row0/Score"})")["object"]["text"], "120");
  EXPECT_EQ(Do(R"({"cmd":"object","path":"ServiceOverlay/Leaderboard/Row1/Score"})")["object"]["text"], "75");
  EXPECT_EQ(Do(R"({"cmd":"object","path":"ServiceOverlay/Leaderboard/Row2"})")["object"]["active"], false);
  EXPECT_EQ(Do(R"({"cmd":"object","path":"ServiceOverlay/Leaderboard/PlayerRank"})")["object"]["text"], "Your rank: 1");
  Do(R"({"cmd":"tap","path":"ServiceOverlay/Leaderboard/Close"})");
  EXPECT_EQ(Do(R"({"cmd":"object","path":"ServiceOverlay/Leaderboard"})")["object"]["active"], false);

  // An advert card covers the screen while it shows and goes when the advert ends.
  game->services().runtime.Start();
  Do(R"({"cmd":"service","ads":{"ready":true}})");
  ASSERT_TRUE(game->services().ads.Show(ps::AdKind::interstitial));
  Do(R"({"cmd":"frames","n":1})");
  EXPECT_EQ(Do(R"({"cmd":"object","path":"ServiceOverlay/AdCard"})")["object"]["active"], true);
  EXPECT_EQ(Do(R"({"cmd":"service","ads":{"finish":"completed"}})")["ok"], true);
  Do(R"({"cmd":"frames","n":2})");
  EXPECT_EQ(Do(R"({"cmd":"object","path":"ServiceOverlay/AdCard"})")["object"]["active"], false);
}

}  // namespace

namespace {

// A stream of `size` bytes of `fill` followed by "\n" and `rest`, made as it is read.
class Endless : public std::streambuf {
 public:
  Endless(std::size_t size, char fill, std::string rest) : left_(size), rest_(std::move(rest)) {
    chunk_.assign(64 * 1024, fill);
  }

 protected:
  int_type underflow() override {
    if (left_ > 0) {
      const std::size_t n = std::min(left_, chunk_.size());
      left_ -= n;
      setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    } else if (!restGiven_) {
      restGiven_ = true;
      rest_ = "\n" + rest_;
      setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
    } else {
      return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::size_t left_;
  std::string chunk_, rest_;
  bool restGiven_ = false;
};

std::vector<Json> Answers(const std::string& out) {
  std::vector<Json> answers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
  return answers;
}

}  // namespace

TEST_F(ScriptTest, DeepAndLongLinesAreRefusedWithoutCrashOrMemory) {
  auto nested = [](int depth) {
    return R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"PlayGame","args":)" +
           std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']') + "}";
  };
  {
    // 200,000 deep is a 400 KB line: short enough to be read, far too deep to be copied.
    std::istringstream in(nested(200000) + "\n" + nested(63) + "\n" + R"({"s":"[[[[","cmd":"scene"})" + "\n");
    std::ostringstream out;
    EXPECT_EQ(runner->Run(in, out), 2);
    auto a = Answers(out.str());
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0]["error"], "nested deeper than 64 levels");
    EXPECT_EQ(a[1]["ok"], false);
    EXPECT_NE(a[1]["error"], "nested deeper than 64 levels") << "64 levels in all are allowed";
    EXPECT_EQ(a[2]["scene"], "MainScreen") << "brackets inside strings do not count";
  }
  {
    Endless source(50u << 20, '[', R"({"cmd":"scene"})");
    std::istream in(&source);
    std::ostringstream out;
    EXPECT_EQ(runner->Run(in, out), 1);
    auto a = Answers(out.str());
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]["error"], "a line longer than 1048576 bytes");
    EXPECT_EQ(a[1]["scene"], "MainScreen");
  }
}

TEST_F(ScriptTest, IntegersMustBeWholeAndInRange) {
  const std::string set = R"({"cmd":"set","path":"GameManager","behaviour":"Sc_GameManager","field":)";
  const std::string call = R"({"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":)";
  struct Case {
    std::string line;
    bool ok;
  } cases[] = {
      {set + R"("joyas","value":1e20})", false},
      {set + R"("joyas","value":3000000000})", false},
      {set + R"("joyas","value":-2147483649})", false},
      {set + R"("multiC","value":-1e10})", false},
      {set + R"("multiC","value":2.7})", false},
      {set + R"("recordC","value":1e300})", false},
      {call + R"("ReportarScore","args":[1e30,false]})", false},
      {R"({"cmd":"frames","n":2.7})", false},
      {R"({"cmd":"tap","x":1e300,"y":0})", false},
      {R"({"cmd":"tap","points":[[0,1e39]]})", false},
      {R"({"cmd":"key","key":"nosuchkey"})", false},
      {R"({"cmd":"key","key":"ESCAPE"})", false},
      {set + R"("joyas","value":-2147483648})", true},
      {set + R"("multiC","value":3.0})", true},
      {set + R"("recordC","value":12.5})", true},
      {R"({"cmd":"frames","n":2})", true},
      {R"({"cmd":"key","key":"escape"})", true},
      {R"({"cmd":"key","key":"k"})", true},
  };
  for (const Case& c : cases) {
    Json a = Do(c.line);
    EXPECT_EQ(a["ok"], c.ok) << c.line << " -> " << a.dump();
  }
  auto& m = *Sc_GameManager::Of(game->world());
  EXPECT_EQ(m.joyas, -2147483648);
  EXPECT_EQ(m.multiC, 3);
  EXPECT_EQ(m.recordC, 12.5f);
  EXPECT_TRUE(game->services().leaderboards.Reported("NormalRank").empty());
}

TEST_F(ScriptTest, AScriptPathThatIsAFolderFails) {
  std::ostringstream out;
  std::string err;
  EXPECT_EQ(app::RunScriptFile(*runner, dir.str(), out, &err), 1);
  EXPECT_NE(err.find("is a folder"), std::string::npos) << err;
  EXPECT_EQ(app::RunScriptFile(*runner, dir.str() + "/missing.jsonl", out, &err), 1);
  EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
  EXPECT_TRUE(out.str().empty());
  const std::string file = dir.str() + "/s.jsonl";
  std::ofstream(file) << "{\"cmd\":\"scene\"}\n";
  EXPECT_EQ(app::RunScriptFile(*runner, file, out, &err), 0);
  EXPECT_EQ(Answers(out.str()).at(0)["scene"], "MainScreen");
}
