#include "tools/HiResScreenShots.h"

#include <cstdio>
#include <filesystem>

using namespace pe;

void HiResScreenShots::Reflect(Reflector<HiResScreenShots>& r) {
  r.Field("resWidth", &HiResScreenShots::resWidth)
      .Field("resHeight", &HiResScreenShots::resHeight)
      .Field("takeHiResShot", &HiResScreenShots::takeHiResShot)
      .Field("lastFile", &HiResScreenShots::lastFile);
  r.Op("TakeHiResShot", &HiResScreenShots::TakeHiResShot);
}

std::string HiResScreenShots::ScreenShotNameAt(const std::string& folder, int width, int height, const std::tm& t) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &t);
  return folder + "/screenshots/screen_" + std::to_string(width) + "x" + std::to_string(height) + "_" + stamp + ".png";
}

std::string HiResScreenShots::ScreenShotName(int width, int height) const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ScreenShotNameAt(world().screenshotFolder, width, height, local);
}

// K asks for a picture and leaves the key to the game: a screenshot changes nothing in play.
void HiResScreenShots::Awake() {
  ListenForKeys([this](const std::string& key) {
    if (key == "k") takeHiResShot = true;
    return false;
  });
}

void HiResScreenShots::LateUpdate() {
  if (!takeHiResShot) return;
  takeHiResShot = false;
  std::string name = ScreenShotName(resWidth, resHeight);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
  std::string err;
  if (!world().captureScreen || !world().captureScreen(name, &err)) {
    std::fprintf(stderr, "pulsora: no screenshot: %s\n", world().captureScreen ? err.c_str() : "nothing draws here");
    return;
  }
  lastFile = name;
}
