/*
 * Loads replay files and plays them back for the command line and for callers that want the
 * outcome as data. A file is read and decoded first; PlayReplay then refuses replays of other
 * rules or with a profile out of range, and hands the rest to the window or to ReplayHeadless.
 * That builds a separate game from the recorded options, lets a ReplayPlayer run it to the end and
 * copies the results into a ReplayOutcome, which is printed as text or turned into JSON.
 */
#include "app/ReplayRun.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "app/Game.h"
#include "app/ReplayPlayer.h"
#include "app/ReplayRecorder.h"
#include "app/WindowLoop.h"
#include "platform/headless/Headless.h"
#include "platform/io/Files.h"

namespace app {

// `error` must not be null: a decoding failure is written to it with the path in front.
std::optional<Replay> LoadReplay(const std::string& path, std::string* error) {
  auto bytes = pio::ReadAll(path, error);
  if (!bytes) return std::nullopt;
  Replay r;
  std::string why;
  if (!DecodeReplay(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), r, &why)) {
    *error = path + ": " + why;
    return std::nullopt;
  }
  return r;
}

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  // mkdtemp writes the final name over the X's in place, so it needs this writable string. If it
  // fails, path_ stays empty and ok() is false.
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "pulsora-replay-XXXXXX").string();
  if (ec) return;
  if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Options PlaybackOptions(const Options& base, const Replay& replay, const std::string& dataDir) {
  Options o = base;
  o.dataDir = dataDir;
  o.screenshotDir = base.screenshotDir.empty() ? dataDir : base.screenshotDir;
  o.width = replay.header.width;
  o.height = replay.header.height;
  o.safeTop = static_cast<int>(replay.header.safeTop);
  // Any recorded language other than "Spanish" plays in English.
  o.lang = replay.header.language == "Spanish" ? "es" : "en";
  o.dt = replay.header.dt;
  // Only the recorded input may drive the game, so a script or autoplay from the base options is
  // dropped.
  o.script.reset();
  o.autoplay.reset();
  o.leaderboard.reset();
  if (!o.replay) o.replay = "";
  return o;
}

ReplayOutcome ReplayHeadless(const Options& base, const Replay& replay) {
  ReplayOutcome o;
  // A check plays as on a fresh device and keeps nothing: no folder is made, read or written.
  Options options = PlaybackOptions(base, replay, base.dataDir);
  options.keepsData = false;
  options.headless = true;
  Game game(options, false);
  if (!game.Boot(&o.error)) return o;
  // Frames must take the recorded time, since a different step would move the game differently.
  pe::HeadlessBackend backend(game.world(), replay.header.dt);
  backend.Frame();  // the first scene's first frame
  ReplayPlayer player(game.world(), replay);
  // The time measured includes Begin's setting up of the game, but not the boot before it.
  const auto start = std::chrono::steady_clock::now();
  if (!player.Begin(&o.error)) {
    o.outdated = player.outdated();
    return o;
  }
  player.RunToEnd();
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // `ok` says only that the replay ran to its end; a game that ended differently has `ok` true and
  // `matches` false.
  o.ok = true;
  o.score = player.score();
  o.hash = player.stateHash();
  o.frames = player.frame();
  o.matches = player.Matches();
  o.played = player.secondsPlayed();
  o.hits = player.hits();
  o.curve = player.curve();
  return o;
}

// The shortest decimal that reads back as the same double (the game's report carries its
// float seconds as such a double).
static std::string Exact(double v) {
  // Tries one more digit each time: 12.5 gives "1e+01", then "12", then "12.5", which reads back
  // equal. Seventeen significant digits are enough for any finite double.
  char buf[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

pe::Json OutcomeJson(const Replay& replay, const ReplayOutcome& o) {
  if (!o.ok) return {{"ok", false}, {"error", o.error}, {"outdated", o.outdated}};
  // The hashes go as text because a reader that keeps numbers as doubles cannot hold every 64-bit
  // value exactly.
  return {{"ok", true},
          {"score", o.score},
          {"hash", HashText(o.hash)},
          {"frames", o.frames},
          {"played", static_cast<double>(o.played)},
          {"hits", o.hits},
          {"matches", o.matches},
          {"recorded", {{"score", replay.score}, {"hash", HashText(replay.stateHash)}, {"frames", replay.length}}}};
}

// Checks neither content version nor profile, so a replay that PlayReplay would refuse can still
// be printed.
int PrintReplayJson(const std::string& path, std::ostream& out) {
  std::string error;
  auto r = LoadReplay(path, &error);
  if (!r) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return 1;
  }
  out << ReplayToJson(*r).dump(1) << "\n";
  return 0;
}

// `options.replay` must hold a path. The version is checked before the profile, so a replay that
// fails both is reported as outdated, with 4 and not 1. Both checks come before the choice of
// window or headless and so hold for either.
int PlayReplay(const Options& options, std::ostream& out) {
  std::string error;
  auto r = LoadReplay(*options.replay, &error);
  if (!r) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return 1;
  }
  // Played under today's rules, another version's touches would make another game.
  if (const std::string why = OutdatedText(r->header); !why.empty()) {
    out << "outdated: " << why << "\n";
    return 4;
  }
  if (const std::string why = ProfileProblem(r->header.profile); !why.empty()) {
    std::fprintf(stderr, "pulsora: %s\n", why.c_str());
    return 1;
  }
  if (!options.headless) return PlayReplayInWindow(options, *r);
  const ReplayOutcome o = ReplayHeadless(options, *r);
  if (!o.ok) {
    std::fprintf(stderr, "pulsora: %s\n", o.error.c_str());
    return 1;
  }
  // The played seconds go through Exact because a stream shows six significant digits by default,
  // which could lose part of the value.
  out << "score " << o.score << "  hash " << HashText(o.hash) << "  frames " << o.frames << "  seconds " << o.seconds
      << "  played " << Exact(o.played) << "  hits " << o.hits << "\n";
  out << "curve";
  for (long long s : o.curve) out << ' ' << s;
  out << "\n";
  if (o.matches) {
    out << "as recorded\n";
    return 0;
  }
  out << "DIFFERENT from the recording: score " << r->score << "  hash " << HashText(r->stateHash) << "  frames "
      << r->length << "\n";
  return 3;
}

}  // namespace app
