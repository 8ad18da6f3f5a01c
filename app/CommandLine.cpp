/*
 * Turns argv into an Options value through CLI11 and writes the help from the same descriptions.
 * Describe sets the parser's defaults and help format and then adds the options, for both parsing
 * and help, so the two cannot drift apart. Each option carries a callback that checks its text and
 * writes straight into the caller's Options, which must therefore outlive the parser. A callback
 * that refuses its value throws, and ParseOptions turns that into a message and false.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <CLI/CLI.hpp>

#include "manager/Daily.h"
#include "platform/services/Privacy.h"

namespace app {

namespace {

// Stands in for CLI11's usage line at the head of the help. It is written by hand, so a new way to
// run the game has to be added here as well as among the options.
constexpr const char* kModes =
    "usage:\n"
    "  pulsora                           play in a window\n"
    "  pulsora --headless --script F     run an automation script (F or - for stdin), no window\n"
    "  pulsora --headless --autoplay N   a bot plays N games and prints a summary\n"
    "  pulsora --replay FILE             plays a recorded game back in a window (space: pause, 1/2/4: speed)\n"
    "  pulsora --headless --replay FILE  plays it back without one and prints its score and state hash\n"
    "  pulsora --replay-to-json FILE     prints a replay as JSON\n"
    "  pulsora --transfer-code           prints this data folder's account's transfer code (signing in first)\n"
    "  pulsora --redeem CODE             takes over the account of a code, and its cloud save, into this data folder\n"
    "  pulsora --help                    this text\n";

// The help as the game always wrote it: its ways to run first, then each option with the
// form of its value (what needs or excludes what is said where it is refused).
class HelpFormat : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override { return kModes; }
  // Only the value's form follows an option's name, as " N" after --seed; a flag has no type name
  // and gets nothing. CLI11's own version would add notes such as what an option needs or
  // excludes.
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_type_name().empty() ? std::string() : " " + opt->get_type_name();
  }
};

// Whole numbers are read in base 10 only: CLI11's own conversion takes 010 as octal, and a
// seed read another way is another game.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  // strtoll reads an empty string as 0 and stops at its end, which would pass the checks below as
  // a valid number.
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would refuse
  // a good number.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // `*end` is not the terminator when something follows the digits, as in "12x". `out` is written
  // only after every check, so a refused value leaves it alone.
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// "ID:SEED": 32 hex digits (kept in lower case, as a server writes them) and a decimal seed
// of 64 bits at most.
std::optional<Options::Run> ParseRun(const std::string& v) {
  const size_t colon = v.find(':');
  // This one test also covers a missing colon, since npos is not 32 either. With the colon at 32,
  // the seed starts at 33.
  if (colon != 32) return std::nullopt;
  Options::Run run;
  for (char c : v.substr(0, 32)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    run.id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string seed = v.substr(33);
  // Digits are checked first because strtoull takes a sign and would wrap "-1" to a huge seed.
  // Twenty digits is the length of the largest 64-bit value, 18446744073709551615; a larger number
  // of that length is caught through errno.
  if (seed.empty() || seed.size() > 20 || !std::all_of(seed.begin(), seed.end(), ::isdigit)) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  run.seed = std::strtoull(seed.c_str(), &end, 10);
  if (errno || *end) return std::nullopt;
  return run;
}

// An option with a value that `take` reads into the options; when it cannot, the option is
// refused with `refusal`, which says what it takes.
template <class Take>
CLI::Option* Valued(CLI::App& cli, const char* name, const char* type, const char* help, const char* refusal,
                    Take take) {
  // The lambda keeps `name` and `refusal` as bare pointers and runs only while parsing, so callers
  // must pass strings that last, such as literals. A refusal reads as the name and then the
  // reason: "--seed takes a whole number".
  return cli
      .add_option_function<std::string>(
          name,
          [name, refusal, take](const std::string& v) {
            if (!take(v)) throw CLI::ValidationError(std::string(name) + " " + refusal);
          },
          help)
      ->type_name(type);
}

// The policy has to be set before the options are added, since CLI11 copies its defaults into an
// option when it is created.
void Describe(CLI::App& cli, Options& o) {
  // An option given twice means its last value, as it always has.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto help = std::make_shared<HelpFormat>();
  help->column_width(26);
  cli.formatter(help);
  cli.set_help_flag("-h,--help", "this text");
  AddGameOptions(cli, o);
  AddCarryOptions(cli, o);
}

}  // namespace

void AddGameOptions(CLI::App& cli, Options& o) {
  CLI::Option* headless = cli.add_flag("--headless", o.headless, "no window: with --script, --autoplay or --replay");
  // For values taken as they come, without a check. `auto& into` fits any field a string can be
  // assigned to; the callback holds a reference to that field, not a copy.
  auto text = [&](const char* name, const char* type, const char* help, auto& into) {
    return cli.add_option_function<std::string>(name, [&into](const std::string& v) { into = v; }, help)
        ->type_name(type);
  };
  CLI::Option* script = text("--script", "F", "run the automation script F (- for stdin)", o.script);
  CLI::Option* autoplay = Valued(cli, "--autoplay", "N", "a bot plays N games and prints a summary",
                                 "needs a number of games", [&o](const std::string& v) {
                                   long long n;
                                   if (!ParseInt(v, 0, 1000000, n)) return false;
                                   o.autoplay = static_cast<int>(n);
                                   return true;
                                 });
  CLI::Option* replay = text("--replay", "FILE", "play a recorded game back", o.replay);
  text("--replay-to-json", "FILE", "print a replay as JSON", o.replayToJson);
  // `excludes` works in both directions, while `needs` binds only the option it is called on.
  // --replay has no `needs` because it also plays in a window.
  script->needs(headless)->excludes(autoplay);
  autoplay->needs(headless);
  replay->excludes(script)->excludes(autoplay);

  text("--data-dir", "DIR", "the game's data folder\n(default: $XDG_DATA_HOME/pulsora, else ~/.local/share/pulsora)",
       o.dataDir);
  text("--screenshot-dir", "DIR", "where K saves the screen, under screenshots/ (default: the data folder)",
       o.screenshotDir);
  Valued(cli, "--lang", "en|es", "the game's language (default: the system's)", "takes en or es",
         [&o](const std::string& v) {
           if (v != "en" && v != "es") return false;
           o.lang = v;
           return true;
         });
  Valued(cli, "--region", "CC", "the player's country, two letters (default: the system's)",
         "takes a two-letter country code, for example ES", [&o](const std::string& v) {
           o.region = ps::ParseRegionCode(v);
           return o.region.has_value();
         });
  Valued(cli, "--screen", "WxH", "the screen's size in pixels (default 540x960)",
         "takes WIDTHxHEIGHT, for example 540x960", [&o](const std::string& v) {
           const size_t x = v.find('x');
           long long w, h;
           // "540x960" splits at index 3 into 540 and 960. A second x, as in "540x960x2", leaves
           // "960x2" for the height, which ParseInt refuses. Neither size is stored unless both
           // are good.
           if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 16384, w) ||
               !ParseInt(v.substr(x + 1), 16, 16384, h))
             return false;
           o.width = static_cast<int>(w);
           o.height = static_cast<int>(h);
           return true;
         });
  Valued(cli, "--seed", "N", "the seed of the first game (and the bot's)", "takes a whole number",
         [&o](const std::string& v) {
           long long s;
           // The top is 2^62, which still fits the signed type ParseInt reads into; the seed of
           // --run may use all 64 bits.
           if (!ParseInt(v, 0, 1LL << 62, s)) return false;
           o.seed = static_cast<unsigned long long>(s);
           // Records that a seed was given, which the number alone cannot show.
           o.seeded = true;
           return true;
         });
  Valued(cli, "--dt", "SECONDS", "the time of a frame (default 1/60)", "takes seconds per frame, for example 0.0166667",
         [&o](const std::string& v) {
           char* end = nullptr;
           const double d = std::strtod(v.c_str(), &end);
           // Written as a negated range so that "nan", which strtod accepts, is refused too. An
           // empty value reads as 0 and fails the same test.
           if (*end || !(d > 0 && d <= 1)) return false;
           o.dt = static_cast<float>(d);
           return true;
         });
  Valued(cli, "--safe-top", "PX", "the screen's top that a notch hides (default: settings.json, else a guess)",
         "takes pixels, for example 90", [&o](const std::string& v) {
           long long px;
           if (!ParseInt(v, 0, 4096, px)) return false;
           o.safeTop = static_cast<int>(px);
           return true;
         });
  Valued(cli, "--leaderboard", "URL",
         "a pulsora-server whose boards every player shares, http:// or https://\n"
         "(default: settings.json's \"leaderboard\", else boards kept on this device)",
         "takes a server's address, for example http://127.0.0.1:8080", [&o](const std::string& v) {
           // Only the scheme is checked here, in lower case; the carry commands learn from
           // MakeHttpTransport whether the rest can be used.
           if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) return false;
           o.leaderboard = v;
           return true;
         });
  cli.add_flag("--realtime", o.realtime, "headless frames keep pace with the wall clock, as on a device");
  Valued(cli, "--date", "YYYY-MM-DD", "today's UTC date for the daily challenge (default: the clock's)",
         "takes a date, for example 2025-06-01", [&o](const std::string& v) {
           // DayNumber serves only as the check; the date is kept as text.
           if (!daily::DayNumber(v)) return false;
           o.date = v;
           return true;
         });
  Valued(cli, "--run", "ID:SEED",
         "every game recorded plays as the run ticket ID, 32 hex digits, from SEED,\n"
         "a decimal number, as if a server had given that ticket",
         "takes ID:SEED, a ticket's 32 hex digits and a decimal seed", [&o](const std::string& v) {
           o.run = ParseRun(v);
           return o.run.has_value();
         });
}

// `error` must not be null, as a refusal writes to it. After false, `o` may already hold the
// values of options read before the refused one.
bool ParseOptions(int argc, char** argv, Options& o, std::string* error) {
  CLI::App cli("", "pulsora");
  Describe(cli, o);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so its handler has to come first or --help would be
    // reported as a fault.
    o.help = true;
  } catch (const CLI::ParseError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

std::string Usage() {
  // The options need fields to bind to even though nothing is parsed here.
  Options scratch;
  CLI::App cli("", "pulsora");
  Describe(cli, scratch);
  return cli.help();
}

// The status 2 sets a bad command line apart from the 1 that the carry commands return when they
// fail.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "pulsora: %s\nRun with --help for more information.\n", message.c_str());
  return 2;
}

}  // namespace app
