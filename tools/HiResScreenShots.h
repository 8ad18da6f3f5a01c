#pragma once
#include <ctime>
#include <string>

#include "platform/engine/World.h"

// A development aid: saves the screen as a PNG when K is pressed or TakeHiResShot is called.
class HiResScreenShots : public pe::BehaviourOf<HiResScreenShots> {
 public:
  static constexpr const char* kTypeName = "HiResScreenShots";
  static void Reflect(pe::Reflector<HiResScreenShots>& r);

  int resWidth = 2550;
  int resHeight = 3300;
  bool takeHiResShot = false;

  // "<folder>/screenshots/screen_<w>x<h>_<yyyy-MM-dd_HH-mm-ss>.png" for now, local time,
  // in the screenshot folder of this tool's world.
  std::string ScreenShotName(int width, int height) const;
  // The same for a given folder and local time.
  static std::string ScreenShotNameAt(const std::string& folder, int width, int height, const std::tm& local);

  // Asks for a picture at the end of this frame's work.
  void TakeHiResShot() { takeHiResShot = true; }
  void Awake() override;
  void LateUpdate() override;
  // The last file written, for the player's message and for tests.
  std::string lastFile;
};
