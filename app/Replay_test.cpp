// Recorded games play again to the same end: the kept fixtures, a game recorded now, a
// game left halfway, and a forged touch that must not pass.

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "app/Autoplay.h"
#include "manager/Daily.h"
#include "app/Game.h"
#include "platform/engine/Inspect.h"
#include "app/ReplayPlayer.h"
#include "app/ReplayRecorder.h"
#include "app/ReplayRun.h"
#include "gameplay/Layers.h"
#include "manager/Sc_GameManager.h"
#include "platform/headless/Headless.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// What one playback left behind. `ok` stays false when Boot or Begin fails, and the other members
// then hold only their defaults, so a test checks `ok` before it relies on the rest.
struct Played {
  bool ok = false;
  float score = 0;
  std::uint64_t hash = 0;
  bool matches = false;
  bool hazard = false;   // a hazard was on at some frame
  bool booster = false;  // a booster ran at some frame
};

// Plays `r` in a fresh game of its own, as `pulsora --headless --replay` does.
Played Play(const app::Replay& r) {
  testsupport::TempDir dir;
  app::Options base;
  base.seeded = true;
  app::Game game(app::PlaybackOptions(base, r, dir.str()), false);
  Played out;
  std::string error;
  if (!game.Boot(&error)) return out;
  pe::HeadlessBackend backend(game.world(), r.header.dt);
  // One frame of the first scene is played before the player is made. The recording tests step one
  // frame after Boot as well, so both sides start from the same point.
  backend.Frame();
  app::ReplayPlayer player(game.world(), r);
  if (!player.Begin(&error)) return out;
  while (player.Frame()) {
    pe::Behaviour* g = app::GameController(game.world());
    // A frame without a controller has no fields to read, yet the playback goes on: stopping here
    // would leave the rest of the recording unplayed.
    if (!g) continue;
    const pe::Json f = pe::DescribeFields(*g);
    // Of this array just the first item is looked at. The flags are gathered with |=, so one frame
    // with a hazard or a booster is enough and later frames cannot clear it.
    out.hazard |= f["activeHaz"][0] == true;
    out.booster |= f["i1Activo"] == true || f["i2Activo"] == true || f["i3Activo"] == true;
  }
  out.ok = player.done();
  out.score = player.score();
  out.hash = player.stateHash();
  out.matches = player.Matches();
  return out;
}

// A headless game of a fixed seed in `dir`.
app::Options HeadlessIn(const testsupport::TempDir& dir) {
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  // `seed` keeps its default, so games made this way share one seed unless the test gives them
  // another, as a run does.
  o.seeded = true;
  return o;
}

// Loads a kept replay. The ASSERT macros need a function that returns void, so a failed load is
// noted with EXPECT and an empty Replay comes back; a caller that relies on the content checks it
// first, as the length is checked below.
app::Replay Fixture(const std::string& name) {
  std::string error;
  auto r = app::LoadReplay((testsupport::SourceDir() / "tests/fixtures/replays" / name).string(), &error);
  EXPECT_TRUE(r) << error;
  return r ? *r : app::Replay{};
}

// The fixtures were recorded by scripts/replay-fixtures.sh. When this fails after a change
// to the game's rules, the change alters the simulation: raise kContentVersion and run the
// script again, on purpose.
TEST(ReplayFixtures, KeptGamesPlayToTheirRecordedScoreAndState) {
  struct Case {
    const char* file;
    bool expert;
  } cases[] = {{"classic.rpl", false}, {"expert.rpl", true}, {"classic-second.rpl", false}};
  bool hazards = false, boosters = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const app::Replay r = Fixture(c.file);
    ASSERT_GT(r.length, 0);
    EXPECT_EQ(r.header.expert, c.expert);
    EXPECT_TRUE(r.finished);
    const Played p = Play(r);
    ASSERT_TRUE(p.ok);
    // Compared exactly, with no tolerance: a playback repeats the same arithmetic, so even the
    // smallest drift means that the simulation differs.
    EXPECT_EQ(p.score, r.score);
    EXPECT_EQ(app::HashText(p.hash), app::HashText(r.stateHash));
    EXPECT_TRUE(p.matches);
    hazards |= p.hazard;
    boosters |= p.booster;
  }
  // The fixtures are worth keeping only if they go through hazards and boosters.
  EXPECT_TRUE(hazards);
  EXPECT_TRUE(boosters);
}

// Changes one touch in a real recording and leaves the recorded score and hash as they were, so
// the playback has to end somewhere else than the replay claims.
TEST(ReplayFixtures, AMovedTouchIsCaught) {
  app::Replay r = Fixture("classic.rpl");
  // Move the first touch on the field after the first ten seconds well off its sphere.
  bool moved = false;
  for (auto& f : r.frames) {
    if (f.frame < 600) continue;
    for (auto& e : f.events)
      if (e.kind == pe::InputEvent::Begin && e.position.y > 200 && !moved) {
        // An x above 270 moves down and the rest move up: 300 becomes 150 and 200 becomes 350. The
        // result stays above 120 in the first case and at most 420 in the second.
        e.position.x = e.position.x > 270 ? e.position.x - 150 : e.position.x + 150;
        moved = true;
      }
    if (moved) break;
  }
  ASSERT_TRUE(moved);
  std::string error;
  app::Replay back;
  // The forged replay goes through the format and back first. It is well formed, so what catches
  // it has to be the playback and not the reader.
  ASSERT_TRUE(app::DecodeReplay(*app::EncodeReplay(r), back, &error)) << error;
  const Played p = Play(back);
  // The forged game still has to play to its end; a playback that broke off would prove nothing
  // about the verdict.
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.matches);
}

// A game recorded in this run, after other games in the same session, replays alone.
TEST(ReplayRecording, TheBotsGamesReplayAloneToTheSameEnd) {
  testsupport::TempDir dir;
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  o.seed = 3;
  o.seeded = true;
  app::Game game(o, false);
  std::string error;
  ASSERT_TRUE(game.Boot(&error)) << error;
  std::vector<app::Replay> recorded;
  // Set before the bot plays, so that both games are caught. Each replay is copied, to be played
  // again once the session is over.
  game.recorder()->onReplay = [&](const app::Replay& r) { recorded.push_back(r); };
  pe::HeadlessBackend backend(game.world());
  backend.Frame();
  app::Autoplay bot(game.world(), backend, 5);
  std::ostringstream summary;
  ASSERT_TRUE(bot.Play(2, summary));
  ASSERT_EQ(recorded.size(), 2u);
  // What was written is what was recorded.
  auto last = app::LoadReplay(app::ReplayFolder(dir.str()) + "/" + app::kLastReplay, &error);
  ASSERT_TRUE(last) << error;
  // The last file must hold the second game. Comparing the encodings covers what the format writes
  // without listing the fields.
  EXPECT_EQ(app::EncodeReplay(*last), app::EncodeReplay(recorded[1]));
  EXPECT_TRUE(fs::exists(app::ReplayFolder(dir.str()) + "/" + app::kBestClassicReplay));
  EXPECT_TRUE(fs::exists(app::ReplayFolder(dir.str()) + "/" + app::kBestExpertReplay));
  // The second game began in a session that the first had already changed. Play gives each replay
  // a new game and folder, so whatever the result depends on has to be in the replay itself.
  for (const app::Replay& r : recorded) {
    const Played p = Play(r);
    EXPECT_TRUE(p.matches) << "score " << p.score << " recorded " << r.score;
  }
}

// Fills the folder with more games than are kept and leaves a new game before its end. It then
// checks the new file's number, which old files are gone, and that the shortened game still
// replays.
TEST(ReplayRecording, AGameLeftHalfwayIsKeptAndOnlyTheNewestGamesStay) {
  testsupport::TempDir dir;
  const std::string folder = app::ReplayFolder(dir.str());
  fs::create_directories(folder);
  for (int i = 1; i <= 25; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/game-%06d.rpl", i);
    std::ofstream(folder + name) << "old";
  }
  // Its name does not start with "game-", so it must neither count among the kept games nor go
  // with the old ones.
  std::ofstream(folder + "/record-classic-000003.rpl") << "a record";
  app::Options o = HeadlessIn(dir);
  app::Game game(o, false);
  std::string error;
  ASSERT_TRUE(game.Boot(&error)) << error;
  pe::HeadlessBackend backend(game.world());
  backend.Frame();
  pe::Behaviour* manager = pe::FindBehaviour(*game.world().Find("GameManager"), "Sc_GameManager");
  ASSERT_TRUE(pe::World::CallOp(*manager, "GoToGame", pe::Json::array({false}), nullptr, &error)) << error;
  // Of these 240 frames 239 belong to the recording, as the length checked at the end shows: it
  // starts one frame after the call.
  backend.Frames(240);
  backend.TapWorld({{0.3f, 0.5f}});
  backend.Frames(60);
  // Leaves while the game is still running. The two frames after it let the game be left and its
  // file be written before the folder is looked at.
  ASSERT_TRUE(pe::World::CallOp(*manager, "Menu", pe::Json::array(), nullptr, &error)) << error;
  backend.Frames(2);
  // The highest number in the folder was 25, so the new game takes 26.
  EXPECT_EQ(game.recorder()->lastPath(), folder + "/game-000026.rpl");
  int games = 0;
  for (const auto& e : fs::directory_iterator(folder)) games += e.path().filename().string().rfind("game-", 0) == 0;
  // The folder held 25 games and gets one more. Numbers 7 to 26 stay, which makes 20, and 1 to 6
  // go.
  EXPECT_EQ(games, app::ReplayRecorder::kKeptGames);
  EXPECT_FALSE(fs::exists(folder + "/game-000006.rpl"));
  EXPECT_TRUE(fs::exists(folder + "/game-000007.rpl"));
  EXPECT_TRUE(fs::exists(folder + "/record-classic-000003.rpl"));

  auto r = app::LoadReplay(game.recorder()->lastPath(), &error);
  ASSERT_TRUE(r) << error;
  EXPECT_FALSE(r->finished);
  EXPECT_EQ(r->length, 301);  // 239 + the tap + 60 + the frame that leaves
  // A game without an ending must match too: its score and state are those of the point where it
  // was left.
  EXPECT_TRUE(Play(*r).matches);
}

// Playing a replay back never writes into the player's own data folder.
TEST(ReplayPlayback, ThePlayersOwnFolderIsLeftAlone) {
  testsupport::TempDir dir;
  const fs::path file = testsupport::SourceDir() / "tests/fixtures/replays/expert.rpl";
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  o.replay = file.string();
  std::ostringstream out;
  EXPECT_EQ(app::PlayReplay(o, out), 0) << out.str();
  EXPECT_NE(out.str().find("as recorded"), std::string::npos) << out.str();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Checks that encoding and decoding give back the same replay, and that the reader refuses a file
// that is cut, patched or extended instead of taking what it can from it.
TEST(ReplayFormat, EncodingRoundTripsAndDamageIsRefused) {
  app::Replay r = Fixture("classic.rpl");
  r.header.profile.push_back({"diario", "2025-06-01"});  // a daily game's date, a text
  const std::string bytes = *app::EncodeReplay(r);
  app::Replay back;
  std::string error;
  ASSERT_TRUE(app::DecodeReplay(bytes, back, &error)) << error;
  EXPECT_EQ(*app::EncodeReplay(back), bytes);
  EXPECT_EQ(back.header.profile, r.header.profile);
  ASSERT_EQ(back.frames.size(), r.frames.size());
  EXPECT_EQ(back.frames.back().events, r.frames.back().events);

  // Typed text and the focus come back as they went.
  app::Replay typed = r;
  typed.frames.back().events = {{pe::InputEvent::Text, 0, {}, "Zoë 名前", true},
                                {pe::InputEvent::Focus, 0, {}, {}, false},
                                {pe::InputEvent::KeyDown, 0, {}, "backspace", true}};
  app::Replay typedBack;
  ASSERT_TRUE(app::DecodeReplay(*app::EncodeReplay(typed), typedBack, &error)) << error;
  EXPECT_EQ(typedBack.frames.back().events, typed.frames.back().events);
  EXPECT_EQ(app::ReplayToJson(typed)["frames"].back()["events"][0]["text"], "Zoë 名前");

  // Cut anywhere, a file is refused, never misread as a shorter game.
  for (size_t n = 0; n < bytes.size(); ++n) {
    app::Replay part;
    EXPECT_FALSE(app::DecodeReplay(std::string_view(bytes).substr(0, n), part, &error)) << "cut at " << n;
  }
  // What the writer never writes, made by patching an encoding: a value of its own,
  // found once in the bytes, replaced by one the reader must refuse.
  auto patched = [&](app::Replay base, auto set, const std::string& from, const std::string& to) {
    set(base);
    // A replay the writer refuses gives an empty text here, which fails the search below instead
    // of reading an empty optional.
    std::string out = app::EncodeReplay(base).value_or("");
    const auto at = out.find(from);
    EXPECT_NE(at, std::string::npos) << "the value to patch is in the bytes";
    // The old and new values have the same number of bytes, so nothing after the patch shifts and
    // no stored length goes wrong. The reader can then object only to the value itself.
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
  };
  // The float's four bytes, lowest first, as they are searched for in an encoding: 3.140625f is
  // 0x40490000 and gives 00 00 49 40.
  auto floatBytes = [](float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>(u >> (8 * i));
    return b;
  };
  // 0xeb opens a three-byte character in UTF-8, but the text ends there without the two bytes that
  // should continue it. The text is three bytes long before and after the patch.
  const std::string notUtf8 = patched(
      r, [](app::Replay& x) { x.frames.back().events = {{pe::InputEvent::Text, 0, {}, "Zo\x7e", true}}; }, "Zo\x7e",
      "Zo\xeb");  // Latin-1
  const std::string notUtf8Language =
      patched(r, [](app::Replay& x) { x.header.language = "Espa~ol"; }, "Espa~ol", "Espa\xf1ol");
  const std::string noSafeArea = patched(
      r, [](app::Replay& x) { x.header.safeTop = 3.140625f; }, floatBytes(3.140625f), floatBytes(std::nanf("")));
  const std::string endlessClock = patched(
      r, [](app::Replay& x) { x.header.clock.time.timeScale = 0.796875f; }, floatBytes(0.796875f),
      floatBytes(INFINITY));
  // The first four bytes tell the kind of file and the fifth the format version, so those two
  // cases swap them in place. The extra bytes at the end need an explicit length of 2, because the
  // first is zero and would end a C string.
  struct Bad {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"typed text that is not UTF-8", notUtf8},
      {"a language that is not UTF-8", notUtf8Language},
      {"a safe area that is not a number", noSafeArea},
      {"a clock that runs at an infinite rate", endlessClock},
      {"another file", "RIFF" + bytes.substr(4)},
      {"another format version", bytes.substr(0, 4) + char(9) + bytes.substr(5)},
      {"bytes after the last event", bytes + std::string("\x00\x02", 2)},
  };
  for (const Bad& b : bad) {
    app::Replay x;
    EXPECT_FALSE(app::DecodeReplay(b.bytes, x, &error)) << b.what;
  }

  // The kept fixtures are of the first format, without a run; written again they are of
  // the current one, run and all.
  EXPECT_EQ(r.header.format, 1);
  EXPECT_EQ(r.header.run, "");
  // The copy still says format 1 in its header. The writer does not go by that and writes the
  // current format, which is what comes back.
  app::Replay named = r;
  named.header.run = "0123456789abcdef0123456789abcdef";
  app::Replay namedBack;
  ASSERT_TRUE(app::DecodeReplay(*app::EncodeReplay(named), namedBack, &error)) << error;
  EXPECT_EQ(namedBack.header.format, app::kReplayFormat);
  EXPECT_EQ(namedBack.header.run, named.header.run);
  EXPECT_EQ(namedBack.header.seed, named.header.seed);
  EXPECT_EQ(app::ReplayToJson(namedBack)["run"], named.header.run);

  const pe::Json j = app::ReplayToJson(r);
  EXPECT_EQ(j["run"], "");
  EXPECT_EQ(j["mode"], "classic");
  EXPECT_EQ(j["profile"]["diario"], "2025-06-01");
  EXPECT_EQ(j["length"], r.length);
  EXPECT_EQ(j["stateHash"], app::HashText(r.stateHash));
  EXPECT_EQ(j["frames"].size(), r.frames.size());
  EXPECT_EQ(j["frames"][0]["events"][0]["kind"], "begin");
}

// A small replay of `length` frames with one event on frame `at`.
app::Replay OneEvent(long length, long at, pe::InputEvent e) {
  app::Replay r;
  r.length = length;
  // The score and hash serve as landmarks in an encoding: 1234.5f is 0x449a5000, stored as 00 50
  // 9a 44, and the eight bytes of the hash all differ. The next test finds the length by them.
  r.score = 1234.5f;
  r.stateHash = 0x1122334455667788ULL;
  r.frames = {{at, {std::move(e)}}};
  return r;
}

const pe::InputEvent kTap{pe::InputEvent::Begin, 3, {10, 20}, {}, true};

TEST(ReplayFormat, AnEventOnTheLastFrameIsTakenAndOnePastItIsNot) {
  std::string error;
  const std::optional<std::string> bytes = app::EncodeReplay(OneEvent(100, 99, kTap), &error);
  ASSERT_TRUE(bytes) << error;
  app::Replay back;
  ASSERT_TRUE(app::DecodeReplay(*bytes, back, &error)) << error;
  ASSERT_EQ(back.frames.size(), 1u);
  EXPECT_EQ(back.frames[0].frame, 99);

  EXPECT_FALSE(app::EncodeReplay(OneEvent(100, 100, kTap), &error)) << "the writer keeps events within the game";
  // The same file with its length one frame shorter: the length is the varint just before
  // the score's four bytes and the hash's eight.
  std::string shorter = *bytes;
  // One byte of length, four of score and eight of hash make 13. A varint holds a value under 128
  // in one byte, so 100 and 99 both fit in the single byte before the score.
  const std::string tail = bytes->substr(bytes->find(std::string("\x00\x50\x9a\x44", 4)) - 1, 13);
  ASSERT_EQ(tail[0], char(100));
  shorter[shorter.find(tail)] = char(99);
  EXPECT_FALSE(app::DecodeReplay(shorter, back, &error));
  EXPECT_EQ(error, "an event after the game's last frame");
}

// What the writer writes the reader takes, up to its limits; past them the writer refuses
// rather than writing a file nobody can read.
TEST(ReplayFormat, TheWriterWritesOnlyWhatTheReaderTakes) {
  using K = pe::InputEvent;
  const std::string longest(app::kMaxReplayText, 'k');
  // Events at the edges of what is taken: the largest finger number an int holds, coordinates that
  // are huge but finite, and a text of exactly the greatest length.
  const pe::InputEvent taken[] = {{K::Begin, 0x7fffffff, {-1e30f, 1e30f}, {}, true},
                                  {K::End, 31, {}, {}, true},
                                  {K::Text, 0, {}, longest, true},
                                  {K::KeyDown, 0, {}, "keypad 7", true},
                                  {K::Focus, 0, {}, {}, false}};
  for (const pe::InputEvent& e : taken) {
    SCOPED_TRACE(app::ReplayToJson(OneEvent(1, 0, e))["frames"].dump());
    std::string error;
    app::Replay r = OneEvent(app::kMaxReplayFrames, app::kMaxReplayFrames - 1, e);
    r.header.run = "ffffffffffffffffffffffffffffffff";
    r.header.clock.time.frameCount = app::kMaxReplayFrames;
    const std::optional<std::string> bytes = app::EncodeReplay(r, &error);
    ASSERT_TRUE(bytes) << error;
    app::Replay back;
    ASSERT_TRUE(app::DecodeReplay(*bytes, back, &error)) << error;
    EXPECT_EQ(back.frames, r.frames);
    EXPECT_EQ(back.length, r.length);
    EXPECT_EQ(back.header.clock.time.frameCount, r.header.clock.time.frameCount);
  }

  struct Refused {
    const char* what;
    app::Replay replay;
  };
  std::vector<Refused> refused = {
      {"a negative finger", OneEvent(10, 0, {K::Begin, -1, {1, 1}, {}, true})},
      {"a text too long", OneEvent(10, 0, {K::Text, 0, {}, longest + "k", true})},
      {"a key name too long", OneEvent(10, 0, {K::KeyDown, 0, {}, longest + "k", true})},
      {"an event before the game", OneEvent(10, -1, kTap)},
      {"a game too long", OneEvent(app::kMaxReplayFrames + 1L, 0, kTap)},
  };
  // Takes a replay that would be accepted and changes one thing in its header, so that a refusal
  // can come only from that change.
  auto header = [&](const char* what, auto change) {
    Refused c{what, OneEvent(10, 0, kTap)};
    change(c.replay.header);
    refused.push_back(std::move(c));
  };
  header("a run that is no ticket's id", [](app::ReplayHeader& h) { h.run = "0123456789ABCDEF0123456789ABCDEF"; });
  header("a screen too small", [](app::ReplayHeader& h) { h.width = 8; });
  header("no frame time", [](app::ReplayHeader& h) { h.dt = 0; });
  header("a profile value of no kind", [](app::ReplayHeader& h) { h.profile.push_back({"joyas", nullptr}); });
  Refused unordered{"frames out of order", OneEvent(10, 5, kTap)};
  unordered.replay.frames.push_back({2, {kTap}});
  refused.push_back(std::move(unordered));
  for (const Refused& c : refused) {
    std::string error;
    EXPECT_FALSE(app::EncodeReplay(c.replay, &error)) << c.what;
    EXPECT_NE(error.find("cannot write the replay"), std::string::npos) << c.what << ": " << error;
  }
  // Typed text longer than a replay holds goes in pieces, each of whole characters.
  const std::string typed = std::string(63, 'a') + "ñ" + std::string(70, 'b');
  // The ñ takes two bytes, the 64th and 65th of the text. A cut after 64 bytes would split it, so
  // the first piece ends at 63 and the ñ opens the next one.
  const std::vector<std::string> pieces = app::TextPieces(typed);
  std::string joined;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), app::kMaxReplayText);
    joined += p;
  }
  EXPECT_EQ(joined, typed);
  EXPECT_EQ(pieces[0], std::string(63, 'a'));
}

// Everything a game's outcome is made of is in its state hash: a change to any of it shows.
TEST(ReplayStateHash, EachHashedPartOfTheGameChangesTheHash) {
  testsupport::TempDir dir;
  app::Options o = HeadlessIn(dir);
  app::Game game(o, false);
  std::string error;
  ASSERT_TRUE(game.Boot(&error)) << error;
  pe::World& w = game.world();
  pe::HeadlessBackend backend(w);
  backend.Frame();
  Sc_GameManager::Of(w)->tut = Sc_GameManager::Of(w)->tut2 = true;
  Sc_GameManager::Of(w)->GoToGame(false);
  backend.Frames(600);
  pe::Behaviour* g = app::GameController(w);
  ASSERT_TRUE(g);
  const std::uint64_t base = app::GameStateHash(w, 600);
  // Hashing again must give the same value. If taking the hash moved the state, the differences
  // found below would prove nothing.
  ASSERT_EQ(app::GameStateHash(w, 600), base);

  // Another value of the same kind: a flag turned, a number moved, an array's first item.
  auto other = [](pe::Json v) {
    // `v` is a copy, so the value kept for undoing is untouched. A true becomes false, 3 becomes 4
    // and 1.5 becomes 1.75; for an array the change lands in its first item and the whole array is
    // returned.
    pe::Json& x = v.is_array() ? v[0] : v;
    if (x.is_boolean())
      x = !x.get<bool>();
    else if (x.is_number_integer())
      x = x.get<int>() + 1;
    else
      x = x.get<float>() + 0.25f;
    return v;
  };
  const char* fields[] = {"puntos", "multiplier", "colorActivo", "contadorI", "contadorT", "timer",
                          "timerV", "maxvel",     "tReached",    "chaz",      "activeHaz", "empezado",
                          "terminado", "pausa",   "expert",      "i1Activo",  "i2Activo",  "i3Activo",
                          "i1Timer", "i2Timer",   "i3Timer",     "posZ",      "tutorial"};
  for (const char* name : fields) {
    const pe::TypeInfo::Field* f = g->Type().FindField(name);
    ASSERT_TRUE(f) << name;
    const pe::Json kept = f->get(*g);
    ASSERT_TRUE(f->set(*g, other(kept), &error)) << name << ": " << error;
    EXPECT_NE(app::GameStateHash(w, 600), base) << name << " is left out of the hash";
    ASSERT_TRUE(f->set(*g, kept, &error)) << error;
  }
  ASSERT_EQ(app::GameStateHash(w, 600), base);

  pe::GameObject* sphere = nullptr;
  w.ForEachLive([&](pe::GameObject& s) {
    // Takes the first match and passes over the rest. A sphere waiting to be destroyed is skipped,
    // and so is one without a body, since the changes below need its speed.
    if (!sphere && s.tag == layers::kSphereTag && !s.destroyPending() && s.Get<pe::Rigidbody2D>()) sphere = &s;
  });
  ASSERT_TRUE(sphere) << "no sphere after ten seconds";
  struct Change {
    const char* what;
    std::function<void()> change, undo;
  };
  // Kept as copies so that undoing puts back the exact values; adding 0.01 and taking it away
  // again might not give the same float.
  const pe::Vec3 place = sphere->Position();
  const pe::Vec3 scale = sphere->localScale;
  const std::string name = sphere->name;
  auto* body = sphere->Get<pe::Rigidbody2D>();
  const pe::Vec2 speed = body->velocity();
  const Change changes[] = {
      {"a sphere's place", [&] { sphere->SetPosition({place.x + 0.01f, place.y, place.z}); }, [&] { sphere->SetPosition(place); }},
      {"a sphere's depth", [&] { sphere->SetPosition({place.x, place.y, place.z + 1}); }, [&] { sphere->SetPosition(place); }},
      {"a sphere's scale", [&] { sphere->localScale.y += 0.01f; }, [&] { sphere->localScale = scale; }},
      {"a sphere's speed", [&] { body->SetVelocity({speed.x, speed.y + 0.01f}); }, [&] { body->SetVelocity(speed); }},
      {"a sphere's name (its colour)", [&] { sphere->name += "x"; }, [&] { sphere->name = name; }},
      {"the random source", [&] { w.random.Range(0, 10); }, [] {}},
  };
  // A draw from the random source is not undone, so the hash to compare with is taken again after
  // each undo instead of using `base` throughout.
  std::uint64_t now = base;
  for (const Change& c : changes) {
    c.change();
    EXPECT_NE(app::GameStateHash(w, 600), now) << c.what << " is left out of the hash";
    c.undo();
    now = app::GameStateHash(w, 600);
  }
  EXPECT_NE(app::GameStateHash(w, 601), app::GameStateHash(w, 600)) << "the frame is left out of the hash";
}

// Writes `r` to a file in `dir` and plays it as `pulsora [--headless] --replay FILE` does.
struct CommandLine {
  int code = 0;
  std::string out, err;
};
CommandLine PlayFile(const app::Replay& r, const testsupport::TempDir& dir, bool headless = true) {
  const std::string file = dir.str() + "/game.rpl";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before PlayReplay opens it. The replay must be one the writer takes, as the result is used
  // without a check.
  std::ofstream(file, std::ios::binary) << *app::EncodeReplay(r);
  app::Options o;
  o.headless = headless;
  o.dataDir = dir.str() + "/data";
  o.replay = file;
  std::ostringstream out;
  // GoogleTest holds one capture of this stream at a time, so it is ended right after the call,
  // before any check can print.
  testing::internal::CaptureStderr();
  CommandLine c;
  c.code = app::PlayReplay(o, out);
  c.err = testing::internal::GetCapturedStderr();
  c.out = out.str();
  return c;
}

TEST(ReplayPlayback, TheFirstLineTellsWhatTheGameCountedAndTheVerdictFollows) {
  testsupport::TempDir dir;
  const CommandLine c = PlayFile(Fixture("classic.rpl"), dir);
  EXPECT_EQ(c.code, 0) << c.err;
  // regex_match has to cover the whole output, so an extra or missing line fails too. Score, hash
  // and frame count are fixed, and the curve must start at 0 and end on the same 1560; the two
  // groups are checked for range below.
  const std::regex line(
      "score 1560  hash 9ac88c0a949f025e  frames 18050  seconds [0-9.e-]+  played ([0-9.]+)  hits ([0-9]+)\n"
      "curve 0( [0-9]+)* 1560\nas recorded\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(c.out, m, line)) << c.out;
  // A whole game's seconds, of frames of 1/60 s, and a hit for every few points.
  const double played = std::stod(m[1]);
  EXPECT_GT(played, 200);
  // 18050 frames of 1/60 s are about 300.8 s. The played time must be less, as not every recorded
  // frame counts as played.
  EXPECT_LT(played, 18050 / 60.0);
  EXPECT_GT(std::stoi(m[2]), 50);
  EXPECT_LT(std::stoi(m[2]), 1560);
}

TEST(ReplayPlayback, AReplayOfOtherRulesIsNotPlayed) {
  for (bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "in the window");
    testsupport::TempDir dir;
    app::Replay r = Fixture("classic.rpl");
    r.header.content = app::kContentVersion - 1;
    const CommandLine c = PlayFile(r, dir, headless);
    EXPECT_EQ(c.code, 4);
    EXPECT_EQ(c.out, "outdated: recorded with content version " + std::to_string(app::kContentVersion - 1) +
                         ", this game plays " + std::to_string(app::kContentVersion) + "\n");
  }
  // Nor is it watched: the playback in the window and the page says why.
  app::Replay r = Fixture("expert.rpl");
  r.header.content = app::kContentVersion + 1;
  const app::ReplayOutcome o = app::ReplayHeadless(app::Options{}, r);
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.outdated);
  EXPECT_NE(o.error.find("content version"), std::string::npos) << o.error;
}

TEST(ReplayPlayback, AProfileTheGameDoesNotAllowIsRefusedByName) {
  // Two names are tried on both sides of a limit: multiC takes 4 but not 5, currentSprite 11 but
  // not 12. Other cases have a value of the wrong kind, such as 1.5, or a day that does not exist,
  // 30 February, while an empty date is allowed.
  struct Case {
    const char* name;
    pe::Json value;
    bool allowed;
  } cases[] = {
      {"multiC", 4, true},           {"multiC", 5, false},       {"rainD", 0u, false},
      {"slowC", 1.5, false},         {"joyas", 0, true},         {"joyas", -1, false},
      {"currentSprite", 11, true},   {"currentSprite", 12, false}, {"tut", 1, false},
      {"settings.colourAid", "yes", false}, {"recordC", -3.0, false}, {"diario", "2025-02-30", false},
      {"diario", "", true},          {"premium", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value.dump());
    app::Replay r = Fixture("classic.rpl");
    bool replaced = false;
    // A name the fixture already holds gets the new value in place and is added only when missing,
    // so a refusal cannot come from the same name standing twice.
    for (app::ProfileValue& p : r.header.profile)
      if (p.name == c.name) p.value = c.value, replaced = true;
    if (!replaced) r.header.profile.push_back({c.name, c.value});
    EXPECT_EQ(app::ProfileProblem(r.header.profile).empty(), c.allowed) << app::ProfileProblem(r.header.profile);
    if (c.allowed) continue;
    testsupport::TempDir dir;
    const CommandLine cl = PlayFile(r, dir);
    EXPECT_EQ(cl.code, 1);
    EXPECT_EQ(cl.out, "");
    EXPECT_NE(cl.err.find(std::string("pulsora: the replay's profile holds ") + c.name), std::string::npos) << cl.err;
    EXPECT_FALSE(app::ReplayHeadless(app::Options{}, r).ok) << "the page's playback refuses it too";
  }
}

// A game recorded for a run given on the command line names the run, plays its seed (the
// daily game keeps the day's), and replays as recorded.
TEST(ReplayRecording, AGameOfAGivenRunNamesItsTicketAndPlaysItsSeed) {
  const char* kDay = "2025-06-01";
  for (bool daily : {false, true}) {
    SCOPED_TRACE(daily ? "daily" : "classic");
    testsupport::TempDir dir;
    app::Options o = HeadlessIn(dir);
    o.date = kDay;
    // The seed is 2^48 - 1, too large for 32 bits, so losing its upper part on the way to the file
    // would show in the header check below.
    o.run = app::Options::Run{"00112233445566778899aabbccddeeff", 281474976710655ULL};
    app::Game game(o, false);
    std::string error;
    ASSERT_TRUE(game.Boot(&error)) << error;
    pe::HeadlessBackend backend(game.world());
    backend.Frame();
    Sc_GameManager& m = *Sc_GameManager::Of(game.world());
    m.tut = m.tut2 = true;
    daily ? m.PlayDaily() : m.PlayGame(false);
    backend.Frames(300);
    backend.TapWorld({{0.3f, 0.5f}});
    backend.Frames(300);
    m.Menu();
    backend.Frames(2);
    auto r = app::LoadReplay(app::ReplayFolder(dir.str()) + "/" + app::kLastReplay, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->header.run, o.run->id);
    EXPECT_EQ(r->header.seed, daily ? daily::Seed(kDay) : o.run->seed);
    EXPECT_TRUE(Play(*r).matches);
  }
}

}  // namespace
