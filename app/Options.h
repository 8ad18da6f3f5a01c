#pragma once
#include <optional>
#include <string>

namespace app {

// What the command line asks for (app/CommandLine.h reads it; the page sets its own).
struct Options {
  bool headless = false;
  std::optional<std::string> script;  // a file, or "-" for standard input
  std::optional<int> autoplay;        // games for the bot to play
  std::optional<std::string> replay;  // a replay file to play back
  std::optional<std::string> replayToJson;  // a replay file to print as JSON
  std::string dataDir;                // empty: the user's data folder for the game
  bool keepsData = true;              // false: the data folder is neither read nor written
  std::string screenshotDir;          // empty: the data folder
  std::optional<std::string> lang;    // "en" or "es"
  std::optional<std::string> region;  // two-letter country code, upper case
  int width = 540;
  int height = 960;
  unsigned long long seed = 0;
  bool seeded = false;
  float dt = 1.0f / 60.0f;
  std::optional<int> safeTop;         // pixels of the screen's top to keep clear (notch)
  std::optional<std::string> leaderboard;  // a leaderboard server's address
  std::string date;                   // today's UTC date when fixed, "YYYY-MM-DD"
  // Every game recorded plays as this run, as if a server had given its ticket: the
  // ticket's id (32 lower-case hex digits) and seed.
  struct Run {
    std::string id;
    unsigned long long seed = 0;
  };
  std::optional<Run> run;
  bool realtime = false;              // headless frames keep pace with the wall clock
  bool help = false;
  // Carrying the progress (app/CarryCommands.h): print this folder's transfer code, or
  // redeem another's.
  bool transferCode = false;
  std::optional<std::string> redeem;
};

// The per-user data folder: $XDG_DATA_HOME/pulsora, else ~/.local/share/pulsora.
std::string DefaultDataDir();
// "Spanish" or "English" from --lang, else from the system locale.
std::string SystemLanguage(const std::optional<std::string>& lang);

}  // namespace app
