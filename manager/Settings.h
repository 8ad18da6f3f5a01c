#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/World.h"

// The player's comfort settings, kept apart from the save file (whose layout never
// changes) in "settings.json" in the data folder. A fresh record is the defaults.
struct Settings {
  float musicVolume = 1;    // 0 to 1, in steps of a tenth
  float effectsVolume = 1;  // 0 to 1, in steps of a tenth
  bool muted = false;
  bool fullscreen = false;  // borderless full screen (desktop)
  bool colourAid = true;    // a glyph per colour on spheres and colour buttons
  bool reducedMotion = false;
  bool haptics = true;      // a short vibration on a wrong touch and at a game's end (phones)
  // Pixels at the top of the screen that a notch or rounded corners hide; none: the game
  // decides from the screen's shape (SafeAreaTop).
  std::optional<int> safeAreaTop;
  // The address of a leaderboard server whose boards every player shares; none: the boards
  // are kept on this device. The command line's --leaderboard comes first.
  std::optional<std::string> leaderboard;

  bool operator==(const Settings&) const = default;
};

// The settings file's name in the data folder.
inline constexpr const char* kSettingsFile = "settings.json";

// The settings file in the data folder `dataPath`.
std::string SettingsPath(const std::string& dataPath);

// The file's text for `s`: a small JSON object, one key per setting.
std::string EncodeSettings(const Settings& s);

// Reads a settings file's text. Keys it does not know are skipped and missing keys keep
// their defaults, so older and newer files still load. Anything else (not JSON, not an
// object, a value of the wrong type, a volume outside 0..1) is damage: the result is false,
// `out` is left as it was and `error` (when not null) says what is wrong.
bool DecodeSettings(std::string_view text, Settings& out, std::string* error);

// The settings of the data folder of `world`: the defaults when there is no file yet, and
// also when the file is damaged, which is then reported once per run on stderr.
Settings LoadSettings(pe::World& world);

// Replaces the settings file of the data folder of `world` safely (a crash never leaves
// half a file). False with `error` (when not null) if it could not be written.
bool SaveSettings(pe::World& world, const Settings& s, std::string* error = nullptr);

// The top inset to keep clear on a screen of `screen` pixels: `forced` (the command line)
// when given, else the settings' own, else what the system `reported` (a browser knows its
// phone's notch), else a guess from the shape: phones of 18:9 and taller mostly have a notch
// or rounded corners, so they get 3.5% of the height; others none.
int SafeAreaTop(const Settings& s, pe::Vec2 screen, std::optional<int> forced = std::nullopt,
                std::optional<int> reported = std::nullopt);

// A top inset of `inset` measured on a page (or window) of `page` size, in the game's
// screen pixels, where the game's `screen` is scaled into the page whole and centred, with
// bars where the shapes differ: only what reaches past the top bar covers the game.
int InsetOnScreen(float inset, pe::Vec2 page, pe::Vec2 screen);

// Puts the volumes and the mute of `s` on the world's mixer.
void ApplyToMixer(pe::Mixer& mixer, const Settings& s);

// The player's settings for one world, the one copy every part of the game reads: loaded
// from the data folder once, the first time it is asked for; each change goes on the
// mixer, is saved at once (a crash never leaves half a file) and is told to the observers.
class SettingsModel {
 public:
  // The model of `world`, made (and the file read) on the first call.
  static SettingsModel& Of(pe::World& world);
  explicit SettingsModel(pe::World& world);
  SettingsModel(const SettingsModel&) = delete;
  SettingsModel& operator=(const SettingsModel&) = delete;

  const Settings& values() const { return values_; }

  // Takes `s` over and saves it; false (reported once) when the file cannot be written,
  // the new values holding all the same.
  bool Change(const Settings& s);
  // Takes `s` over for this run only: the file keeps what it had.
  void ChangeUnsaved(const Settings& s);
  // Writes the file now; false (reported once) when it cannot be written.
  bool Save();
  // Puts the volumes and the mute on the world's mixer again.
  void ApplyToMixer();

  // Calls `fn` with the new values after every change, until Unobserve with the token.
  int Observe(std::function<void(const Settings&)> fn);
  void Unobserve(int token);

 private:
  void Take(const Settings& s);
  pe::World& world_;
  Settings values_;
  std::map<int, std::function<void(const Settings&)>> observers_;
  int nextToken_ = 1;
};
