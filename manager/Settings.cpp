#include "manager/Settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/io/Files.h"

using pe::Json;

namespace {

// A volume as the file keeps it: two decimals, so that a tenth reads back as the same float.
double Rounded(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

bool ReadBool(const Json& j, const char* key, bool& out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_boolean()) {
    *why = std::string("\"") + key + "\" is not true or false";
    return false;
  }
  out = it->get<bool>();
  return true;
}

bool ReadVolume(const Json& j, const char* key, float& out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  const double v = it->is_number() ? it->get<double>() : -1.0;
  if (!it->is_number() || !std::isfinite(v) || v < 0 || v > 1) {
    *why = std::string("\"") + key + "\" is not a volume from 0 to 1";
    return false;
  }
  out = static_cast<float>(v);
  return true;
}

bool ReadInset(const Json& j, const char* key, std::optional<int>& out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 4096) {
    *why = std::string("\"") + key + "\" is not a number of pixels from 0 to 4096";
    return false;
  }
  out = it->get<int>();
  return true;
}

bool ReadAddress(const Json& j, const char* key, std::optional<std::string>& out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) {
    *why = std::string("\"") + key + "\" is not an address";
    return false;
  }
  out = it->get<std::string>();
  if (out->empty()) out.reset();
  return true;
}

}  // namespace

std::string SettingsPath(const std::string& dataPath) {
  return (std::filesystem::path(dataPath) / kSettingsFile).string();
}

std::string EncodeSettings(const Settings& s) {
  Json j = Json::object();
  j["musicVolume"] = Rounded(s.musicVolume);
  j["effectsVolume"] = Rounded(s.effectsVolume);
  j["muted"] = s.muted;
  j["fullscreen"] = s.fullscreen;
  j["colourAid"] = s.colourAid;
  j["reducedMotion"] = s.reducedMotion;
  j["haptics"] = s.haptics;
  if (s.safeAreaTop) j["safeAreaTop"] = *s.safeAreaTop;
  if (s.leaderboard) j["leaderboard"] = *s.leaderboard;
  return j.dump(2) + "\n";
}

bool DecodeSettings(std::string_view text, Settings& out, std::string* error) {
  std::string why;
  const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  Settings s = out;
  bool ok = false;
  if (j.is_discarded()) {
    why = "not JSON";
  } else if (!j.is_object()) {
    why = "not a JSON object";
  } else {
    ok = ReadVolume(j, "musicVolume", s.musicVolume, &why) && ReadVolume(j, "effectsVolume", s.effectsVolume, &why) &&
         ReadBool(j, "muted", s.muted, &why) && ReadBool(j, "fullscreen", s.fullscreen, &why) &&
         ReadBool(j, "colourAid", s.colourAid, &why) && ReadBool(j, "reducedMotion", s.reducedMotion, &why) &&
         ReadBool(j, "haptics", s.haptics, &why) &&
         ReadInset(j, "safeAreaTop", s.safeAreaTop, &why) && ReadAddress(j, "leaderboard", s.leaderboard, &why);
  }
  if (!ok) {
    if (error) *error = why;
    return false;
  }
  out = s;
  return true;
}

Settings LoadSettings(pe::World& world) {
  const std::string path = SettingsPath(world.dataPath);
  Settings s;
  if (!world.keepsData || !pio::Present(path)) return s;
  std::string err;
  auto bytes = pio::ReadAll(path, &err);
  if (!bytes ||
      !DecodeSettings(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), s, &err)) {
    world.ReportOnce("settings " + path,
                     "the settings file " + path + " cannot be read (" + err + "); starting with the default settings");
    return Settings{};
  }
  return s;
}

bool SaveSettings(pe::World& world, const Settings& s, std::string* error) {
  if (!world.keepsData) return true;
  const std::string text = EncodeSettings(s);
  return pio::WriteAtomic(SettingsPath(world.dataPath),
                          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

void ApplyToMixer(pe::Mixer& mixer, const Settings& s) {
  mixer.musicVolume = s.musicVolume;
  mixer.effectsVolume = s.effectsVolume;
  mixer.muted = s.muted;
}

int SafeAreaTop(const Settings& s, pe::Vec2 screen, std::optional<int> forced, std::optional<int> reported) {
  if (forced) return *forced;
  if (s.safeAreaTop) return *s.safeAreaTop;
  if (reported) return *reported;
  if (screen.x <= 0 || screen.y < 2 * screen.x) return 0;
  return static_cast<int>(std::lround(0.035 * screen.y));
}

SettingsModel& SettingsModel::Of(pe::World& world) { return world.Keep<SettingsModel>(); }

SettingsModel::SettingsModel(pe::World& world) : world_(world), values_(LoadSettings(world)) { ApplyToMixer(); }

void SettingsModel::ApplyToMixer() { ::ApplyToMixer(world_.mixer, values_); }

void SettingsModel::Take(const Settings& s) {
  values_ = s;
  ApplyToMixer();
  // A copy: an observer may stop observing from its own call.
  const auto observers = observers_;
  for (const auto& [token, fn] : observers)
    if (observers_.count(token)) fn(values_);
}

bool SettingsModel::Change(const Settings& s) {
  Take(s);
  return Save();
}

void SettingsModel::ChangeUnsaved(const Settings& s) { Take(s); }

bool SettingsModel::Save() {
  std::string err;
  if (SaveSettings(world_, values_, &err)) return true;
  world_.ReportOnce("save settings", "the settings cannot be saved (" + err + ")");
  return false;
}

int SettingsModel::Observe(std::function<void(const Settings&)> fn) {
  observers_[nextToken_] = std::move(fn);
  return nextToken_++;
}

void SettingsModel::Unobserve(int token) { observers_.erase(token); }

int InsetOnScreen(float inset, pe::Vec2 page, pe::Vec2 screen) {
  if (!(inset > 0) || page.x <= 0 || page.y <= 0 || screen.x <= 0 || screen.y <= 0) return 0;
  const float scale = std::min(page.x / screen.x, page.y / screen.y);
  const float bar = (page.y - screen.y * scale) / 2;
  return static_cast<int>(std::lround(std::max(0.0f, inset - bar) / scale));
}
