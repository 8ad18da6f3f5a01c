#include "app/Options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "manager/Daily.h"
#include "platform/services/Privacy.h"

namespace app {

const char* Usage() {
  return "usage:\n"
         "  pulsora                           play in a window\n"
         "  pulsora --headless --script F     run an automation script (F or - for stdin), no window\n"
         "  pulsora --headless --autoplay N   a bot plays N games and prints a summary\n"
         "  pulsora --replay FILE             plays a recorded game back in a window (space: pause, 1/2/4: speed)\n"
         "  pulsora --headless --replay FILE  plays it back without one and prints its score and state hash\n"
         "  pulsora --replay-to-json FILE     prints a replay as JSON\n"
         "  pulsora --transfer-code           prints this data folder's account's transfer code (signing in first)\n"
         "  pulsora --redeem CODE             takes over the account of a code, and its cloud save, into this data folder\n"
         "  pulsora --help                    this text\n"
         "common: --data-dir DIR --lang en|es --region CC --screen WxH --seed N --dt SECONDS (1/60)\n"
         "        --screenshot-dir DIR (K saves the screen there, under screenshots/)\n"
         "        --safe-top PX (the screen's top that a notch hides; default: settings.json, else a guess)\n"
         "        --leaderboard URL (a pulsora-server whose boards every player shares, http:// or https://;\n"
         "                           default: settings.json's \"leaderboard\", else boards kept on this device)\n"
         "        --realtime (headless: frames keep pace with the wall clock, as on a device)\n"
         "        --date YYYY-MM-DD (today's UTC date for the daily challenge; default: the clock's)\n"
         "        --run ID:SEED (every game recorded plays as the run ticket ID, 32 hex digits, from\n"
         "                       SEED, a decimal number, as if a server had given that ticket)\n";
}

static bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// "ID:SEED": 32 hex digits (kept in lower case, as a server writes them) and a decimal seed
// of 64 bits at most.
static std::optional<Options::Run> ParseRun(const std::string& v) {
  const size_t colon = v.find(':');
  if (colon != 32) return std::nullopt;
  Options::Run run;
  for (char c : v.substr(0, 32)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    run.id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string seed = v.substr(33);
  if (seed.empty() || seed.size() > 20 || !std::all_of(seed.begin(), seed.end(), ::isdigit)) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  run.seed = std::strtoull(seed.c_str(), &end, 10);
  if (errno || *end) return std::nullopt;
  return run;
}

bool ParseOptions(int argc, char** argv, Options& o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--script") {
      if (!value(v)) return false;
      o.script = v;
    } else if (a == "--autoplay") {
      long long n;
      if (!value(v)) return false;
      if (!ParseInt(v, 0, 1000000, n)) return (*error = "--autoplay needs a number of games", false);
      o.autoplay = static_cast<int>(n);
    } else if (a == "--replay") {
      if (!value(v)) return false;
      o.replay = v;
    } else if (a == "--replay-to-json") {
      if (!value(v)) return false;
      o.replayToJson = v;
    } else if (a == "--data-dir") {
      if (!value(v)) return false;
      o.dataDir = v;
    } else if (a == "--screenshot-dir") {
      if (!value(v)) return false;
      o.screenshotDir = v;
    } else if (a == "--lang") {
      if (!value(v)) return false;
      if (v != "en" && v != "es") return (*error = "--lang takes en or es", false);
      o.lang = v;
    } else if (a == "--region") {
      if (!value(v)) return false;
      o.region = ps::ParseRegionCode(v);
      if (!o.region) return (*error = "--region takes a two-letter country code, for example ES", false);
    } else if (a == "--screen") {
      if (!value(v)) return false;
      size_t x = v.find('x');
      long long w, h;
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 16384, w) || !ParseInt(v.substr(x + 1), 16, 16384, h))
        return (*error = "--screen takes WIDTHxHEIGHT, for example 540x960", false);
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
    } else if (a == "--safe-top") {
      long long px;
      if (!value(v)) return false;
      if (!ParseInt(v, 0, 4096, px)) return (*error = "--safe-top takes pixels, for example 90", false);
      o.safeTop = static_cast<int>(px);
    } else if (a == "--leaderboard") {
      if (!value(v)) return false;
      if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
        return (*error = "--leaderboard takes a server's address, for example http://127.0.0.1:8080", false);
      o.leaderboard = v;
    } else if (a == "--date") {
      if (!value(v)) return false;
      if (!daily::DayNumber(v)) return (*error = "--date takes a date, for example 2025-06-01", false);
      o.date = v;
    } else if (a == "--run") {
      if (!value(v)) return false;
      o.run = ParseRun(v);
      if (!o.run) return (*error = "--run takes ID:SEED, a ticket's 32 hex digits and a decimal seed", false);
    } else if (a == "--transfer-code") {
      o.transferCode = true;
    } else if (a == "--redeem") {
      if (!value(v)) return false;
      o.redeem = v;
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--seed") {
      long long s;
      if (!value(v)) return false;
      if (!ParseInt(v, 0, (1LL << 62), s)) return (*error = "--seed takes a whole number", false);
      o.seed = static_cast<unsigned long long>(s);
      o.seeded = true;
    } else if (a == "--dt") {
      if (!value(v)) return false;
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      if (*end || !(d > 0 && d <= 1)) return (*error = "--dt takes seconds per frame, for example 0.0166667", false);
      o.dt = static_cast<float>(d);
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  if (o.transferCode && o.redeem) return (*error = "--transfer-code and --redeem cannot be combined", false);
  if (o.script && o.autoplay) return (*error = "--script and --autoplay cannot be combined", false);
  if (o.replay && (o.script || o.autoplay)) return (*error = "--replay cannot be combined with --script or --autoplay", false);
  if ((o.script || o.autoplay) && !o.headless) return (*error = "--script and --autoplay run with --headless", false);
  return true;
}

std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pulsora";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pulsora";
  return "pulsora-data";
}

std::string SystemLanguage(const std::optional<std::string>& lang) {
  if (lang) return *lang == "es" ? "Spanish" : "English";
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string_view s(v);
    if (s == "C" || s.rfind("C.", 0) == 0 || s == "POSIX") continue;
    return s.rfind("es", 0) == 0 ? "Spanish" : "English";
  }
  return "English";
}

}  // namespace app
