#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Audio.h"
#include "platform/engine/Math.h"

// The browser page the web build runs in: its frames, its size, its storage and its
// visibility. Everything runs on the page's one thread.
namespace pweb {

// The data folder, kept in the browser's IndexedDB between visits. Its stored files are
// back before the game starts.
inline constexpr const char* kDataFolder = "/pulsora";
// Screenshots written here are offered to the player as downloads.
inline constexpr const char* kScreenshotFolder = "/screenshots";

// Copies what was written into the data folder to IndexedDB, when anything was. A
// storage that fails is told to the player once, by the page; the game plays on.
void SyncStorage();

// Runs `frame` once per animation frame from now on, after main has returned.
void RunEachAnimationFrame(std::function<void()> frame);
// Called with true when the page goes to the background (another tab, the phone's home
// screen), false when it is back.
void OnPageHidden(std::function<void(bool hidden)> changed);

// The page's size in CSS pixels.
pe::Vec2 PageSize();
// The height the phone keeps free at the top (notch, status bar), in CSS pixels.
float SafeAreaTop();
// The leaderboard server the page found (page.js), if any.
std::optional<std::string> LeaderboardAddress();
// Whether the page's address has `name`=0 in its query (a switch turned off).
bool QueryOff(const char* name);

// The page's own text field, laid over the game's name field so that a phone shows its
// keyboard (a browser shows it only for a focused input element). While `on`, the input sits
// over `area` (the game's screen pixels, y up, on a screen of `screen` scaled into the
// canvas) holding `text`, and has the focus; once off, it is blurred and hidden. Cheap to
// call every frame: only a change reaches the page.
void ShowTextField(bool on, pe::Rect area, pe::Vec2 screen, const std::string& text);
// What the player types in that input: `erased` characters taken off the end, then
// `added` (UTF-8) put there; `done` for the keyboard's enter ("done") key.
void OnTextTyped(std::function<void(int erased, const std::string& added, bool done)> typed);
// A field that a tap would start editing (none: no such field): the same input lies over
// it, so that the tap lands on the input itself, the only way a phone's browser (iOS
// above all) brings its keyboard up for it. `tapped` hears of that tap, for the game.
// Cheap to call every frame.
void OfferTextField(std::optional<pe::Rect> area, pe::Vec2 screen);
void OnTextFieldTapped(std::function<void()> tapped);

// The page's playback bar (playback.js), over the game while a replay is watched. Cheap to
// call every frame: only a change reaches the page.
struct PlaybackBar {
  bool on = false;
  std::string status;  // the replay's state in words
  bool paused = false;
  int speed = 1;
  bool ended = false;
  pe::Vec2 screen;  // the replayed game's screen, scaled into the canvas
  float controls = 0;  // how much of its bottom, in its pixels, the game's controls take
  // The buttons' names as a screen reader says them.
  std::string pause, resume, close;
  // A game the server checked (one of its boards' entries): its mark's words, else empty.
  std::string verified{};
  bool operator==(const PlaybackBar&) const = default;
};
void ShowPlaybackBar(const PlaybackBar& bar);
// What the bar's buttons ask for, as the keys that do the same: "space" (pause and
// resume), "1", "2", "4" (the speed), "escape" (close; the browser's Back too).
void OnPlaybackKey(std::function<void(const std::string& key)> pressed);

// The verified game the page's address asks to watch (`?watch=ID`), or empty.
std::string WatchRequest();
// Hands a shared line (and the PNG at `picture` in the page's files, if any) to the
// browser: its share sheet where it has one (the picture as a file where it takes files),
// else the clipboard. "shared", "copied" or "failed"; the browser finishes on its own.
std::string Share(const std::string& text, const std::string& picture);

// Makes window.pulsoraScript(line) answer through `answer`.
void PublishScript(std::function<std::string(const std::string&)> answer);
// Makes window.pulsoraReplay(path) answer through `answer`: a replay file in the page's
// file system played back, for the page's tests.
void PublishReplay(std::function<std::string(const std::string&)> answer);
// Makes window.pulsoraPlayback() return what `state` gives (a JSON object's text): the
// replay being watched, if any.
void PublishPlayback(std::function<std::string()> state);
// Makes window.pulsoraStats() return what `stats` gives (a JSON object's text): the
// drawing's counts, for the browser bench.
void PublishStats(std::function<std::string()> stats);

// ---- what a phone's browser offers an app (page.js, Pulsora.app)

// Whether the browser can vibrate the device (navigator.vibrate), and one vibration.
bool CanVibrate();
void Vibrate(int milliseconds);
// Asks the browser for full screen (allowed only shortly after a touch, so ask from the
// frame that handled it) or leaves it.
void AskFullscreen(bool on);
// Whether the page is in full screen now, or asked and waiting for the browser.
bool FullscreenWanted();
// Keeps the screen from dimming while `on` (a game runs). Cheap to call every frame.
void KeepAwake(bool on);
// Shows the page's install button while `on` (the main screen), where the browser offers
// to install the page as an app. Cheap to call every frame.
void OfferInstall(bool on, bool spanish);
// Whether the page's CJK face is in the file system (/fonts/cjk.ttf); the first call has the
// page fetch it.
bool CjkFaceReady();
// Asks the browser, once, to keep the stored files even when the device runs short of room.
void KeepStorage();

// The browser's microphone as SDL captures it, known to be absent once the player refused
// it or the browser has none.
class WebMicrophone : public pe::MicrophoneInput {
 public:
  explicit WebMicrophone(std::shared_ptr<pe::MicrophoneInput> capture) : capture_(std::move(capture)) {}
  bool Present() const override;
  std::string DeviceName() const override { return capture_->DeviceName(); }
  bool Open(int frequency) override { return Present() && capture_->Open(frequency); }
  void Close() override { capture_->Close(); }
  void Read(std::vector<float>& out, int maxFrames, float unscaledDt) override {
    capture_->Read(out, maxFrames, unscaledDt);
  }

 private:
  std::shared_ptr<pe::MicrophoneInput> capture_;
};

}  // namespace pweb
