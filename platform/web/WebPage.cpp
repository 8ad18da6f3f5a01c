/*
 * Joins the game to the page's JavaScript in both directions. Calls out go through EM_ASM to the
 * page's Pulsora, PulsoraText and PulsoraPlayback objects, which must exist before a function that
 * uses them runs. Calls in arrive at the extern "C" functions at the end or at the two Emscripten
 * callbacks, and these look up a std::function that the game stored earlier through an On...,
 * Publish... or Run... function. Until one is stored, a call in does nothing or gives a stand-by
 * answer.
 */
#include "platform/web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <string>
#include <utility>

namespace pweb {

namespace {
// Like the slots after it, a function-local static handed out by reference: it is built on first
// use, and the setter and the caller reach the same object. An empty function means nothing is
// registered, so callers test it first.
std::function<void()>& Frame() {
  static std::function<void()> f;
  return f;
}
std::function<void(bool)>& Hidden() {
  static std::function<void(bool)> f;
  return f;
}
std::function<std::string(const std::string&)>& Script() {
  static std::function<std::string(const std::string&)> f;
  return f;
}
std::function<std::string(const std::string&)>& Replay() {
  static std::function<std::string(const std::string&)> f;
  return f;
}

std::function<std::string()>& PlaybackState() {
  static std::function<std::string()> f;
  return f;
}

std::function<void(const std::string&)>& PlaybackKey() {
  static std::function<void(const std::string&)> f;
  return f;
}

std::function<std::string()>& Stats() {
  static std::function<std::string()> f;
  return f;
}

std::function<void(int, const std::string&, bool)>& Typed() {
  static std::function<void(int, const std::string&, bool)> f;
  return f;
}

std::function<void()>& FieldTapped() {
  static std::function<void()> f;
  return f;
}

// The sync comes after the game's frame, so that what the frame wrote is already in the file
// system.
void RunFrame(void*) {
  if (Frame()) Frame()();
  SyncStorage();  // a save made in this frame goes to IndexedDB now
}

// EM_FALSE leaves the event unconsumed, so the browser still handles it as usual.
EM_BOOL VisibilityChanged(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (Hidden()) Hidden()(e->hidden != 0);
  return EM_FALSE;
}
}  // namespace

void SyncStorage() { EM_ASM({ Pulsora.sync(); }); }

bool CanVibrate() { return EM_ASM_INT({ return Pulsora.app.canVibrate() ? 1 : 0; }) != 0; }
void Vibrate(int milliseconds) { EM_ASM({ Pulsora.app.vibrate($0); }, milliseconds); }
void AskFullscreen(bool on) { EM_ASM({ Pulsora.app.askFullscreen(!!$0); }, on); }
bool FullscreenWanted() { return EM_ASM_INT({ return Pulsora.app.fullscreenWanted() ? 1 : 0; }) != 0; }
// `shown` starts at -1, which equals neither 0 nor 1, so the first call reaches the page whichever
// value it brings.
void KeepAwake(bool on) {
  static int shown = -1;
  if (shown == static_cast<int>(on)) return;
  shown = on;
  EM_ASM({ Pulsora.app.keepAwake(!!$0); }, on);
}
void OfferInstall(bool on, bool spanish) {
  static int shown = -1;
  // Switch and language share one number, so a change of language while the button shows counts as
  // a change (1 to 2), while one made with it off stays 0 and is dropped.
  const int now = on ? (spanish ? 2 : 1) : 0;
  if (shown == now) return;
  shown = now;
  EM_ASM({ Pulsora.app.offerInstall($0); }, now);
}
bool CjkFaceReady() { return EM_ASM_INT({ return Pulsora.cjkFace(); }) != 0; }

void KeepStorage() {
  static bool asked = false;
  // exchange returns the old value and sets the flag in one step: the first call sees false and
  // goes on, later ones return here.
  if (std::exchange(asked, true)) return;
  EM_ASM({ Pulsora.app.keepStorage(); });
}

void RunEachAnimationFrame(std::function<void()> frame) {
  Frame() = std::move(frame);
  // A rate of 0 follows the browser's animation frames; the last 0 makes this call return instead
  // of unwinding the caller. The callback must therefore outlive the caller, which its static slot
  // sees to.
  emscripten_set_main_loop_arg(RunFrame, nullptr, 0, 0);
}

// pulsora_page_covered calls the same callback, so `changed` can hear the same value twice in a
// row.
void OnPageHidden(std::function<void(bool)> changed) {
  Hidden() = std::move(changed);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, VisibilityChanged);
}

pe::Vec2 PageSize() {
  double w = EM_ASM_DOUBLE({ return window.innerWidth; });
  double h = EM_ASM_DOUBLE({ return window.innerHeight; });
  return {static_cast<float>(w), static_cast<float>(h)};
}

// Reads the laid-out height of the page's `safe-top` element; without that element the answer is
// 0.
float SafeAreaTop() {
  return static_cast<float>(EM_ASM_DOUBLE({
    var probe = document.getElementById('safe-top');
    return probe ? probe.getBoundingClientRect().height : 0;
  }));
}

// Only the exact text "0" counts: with `name=0` this is true, with `name=00`, `name=` or no such
// parameter it is false.
bool QueryOff(const char* name) {
  return EM_ASM_INT({ return new URLSearchParams(location.search).get(UTF8ToString($0)) === '0' ? 1 : 0; }, name) != 0;
}

std::optional<std::string> LeaderboardAddress() {
  // Measured in UTF-8 bytes, not JavaScript characters. A missing or empty address is falsy in
  // JavaScript and gives -1, hence nullopt.
  const int bytes = EM_ASM_INT({ return Pulsora.leaderboard ? lengthBytesUTF8(Pulsora.leaderboard) : -1; });
  if (bytes < 0) return std::nullopt;
  // One byte more for the terminator stringToUTF8 writes within its limit: a 20-byte address needs
  // 21, and the resize then drops the extra one.
  std::string address(static_cast<std::size_t>(bytes) + 1, '\0');
  EM_ASM({ stringToUTF8(Pulsora.leaderboard, $0, $1); }, address.data(), bytes + 1);
  address.resize(static_cast<std::size_t>(bytes));
  return address;
}

// Asks the page twice, for the length and then for the text, so both answers must agree. With no
// request the length is 0, the buffer holds just the terminator and the result is empty.
std::string WatchRequest() {
  const int bytes = EM_ASM_INT({
    var id = Pulsora.watchRequest();
    return id ? lengthBytesUTF8(id) : 0;
  });
  std::string id(static_cast<std::size_t>(bytes) + 1, '\0');
  EM_ASM({ stringToUTF8(Pulsora.watchRequest() || '', $0, $1); }, id.data(), bytes + 1);
  id.resize(static_cast<std::size_t>(bytes));
  return id;
}

std::string Share(const std::string& text, const std::string& picture) {
  const int how = EM_ASM_INT({ return Pulsora.share(UTF8ToString($0), UTF8ToString($1)); }, text.c_str(), picture.c_str());
  return how == 2 ? "shared" : how == 1 ? "copied" : "failed";
}

void ShowTextField(bool on, pe::Rect area, pe::Vec2 screen, const std::string& text) {
  struct Shown {
    bool on = false;
    pe::Rect area;
    pe::Vec2 screen;
    std::string text;
  };
  static Shown last;
  // While the field stays off, changes of area, screen or text are ignored. `last` starts off, so
  // an off call before the first on call sends nothing.
  if (on == last.on && (!on || (area == last.area && screen == last.screen && text == last.text))) return;
  last = {on, area, screen, text};
  // The game's y runs up and the page's runs down, so the top edge is passed: with a screen 1000
  // high and an area at y 700, 100 high, that is 1000 - 700 - 100 = 200.
  EM_ASM({ PulsoraText.show($0, $1, $2, $3, $4, $5, $6, UTF8ToString($7)); }, on ? 1 : 0, area.x,
         screen.y - area.y - area.h, area.w, area.h, screen.x, screen.y, text.c_str());
}

void OnTextTyped(std::function<void(int, const std::string&, bool)> typed) { Typed() = std::move(typed); }

void OfferTextField(std::optional<pe::Rect> area, pe::Vec2 screen) {
  static std::optional<pe::Rect> last;
  static pe::Vec2 lastScreen;
  if (area == last && (!area || screen == lastScreen)) return;
  last = area;
  lastScreen = screen;
  // With no field, zeros fill the arguments and the leading 0 flag tells the page so.
  const pe::Rect a = area.value_or(pe::Rect{});
  EM_ASM({ PulsoraText.offer($0, $1, $2, $3, $4, $5, $6); }, area ? 1 : 0, a.x, screen.y - a.y - a.h, a.w, a.h,
         screen.x, screen.y);
}

void OnTextFieldTapped(std::function<void()> tapped) { FieldTapped() = std::move(tapped); }

void ShowPlaybackBar(const PlaybackBar& bar) {
  static PlaybackBar last;
  // Compares the whole struct, so a new field of PlaybackBar counts as a change by itself, but it
  // must also be passed on below.
  if (bar == last) return;
  last = bar;
  EM_ASM({ PulsoraPlayback.show($0, UTF8ToString($1), $2, $3, $4, UTF8ToString($5), UTF8ToString($6), UTF8ToString($7), $8, $9, $10); },
         bar.on ? 1 : 0, bar.status.c_str(), bar.paused ? 1 : 0, bar.speed, bar.ended ? 1 : 0, bar.pause.c_str(),
         bar.resume.c_str(), bar.close.c_str(), bar.screen.x, bar.screen.y, bar.controls);
  // Sent even when empty, so the page also hears that a mark has gone.
  EM_ASM({ PulsoraPlayback.showVerified(UTF8ToString($0)); }, bar.verified.c_str());
}

void OnPlaybackKey(std::function<void(const std::string&)> pressed) { PlaybackKey() = std::move(pressed); }

// `state` must give valid JSON, since JSON.parse throws in the page's caller otherwise.
void PublishPlayback(std::function<std::string()> state) {
  PlaybackState() = std::move(state);
  EM_ASM({
    window.pulsoraPlayback = function() { return JSON.parse(Module.ccall('pulsora_playback', 'string', [], [])); };
  });
}

// Also stamps pulsoraFirstFrame with the time of this call. The answer goes back as plain text,
// unparsed, unlike that of pulsoraPlayback and pulsoraStats.
void PublishScript(std::function<std::string(const std::string&)> answer) {
  Script() = std::move(answer);
  EM_ASM({
    window.pulsoraFirstFrame = performance.now();
    window.pulsoraScript = function(line) {
      return Module.ccall('pulsora_script', 'string', ['string'], [String(line)]);
    };
  });
}

void PublishReplay(std::function<std::string(const std::string&)> answer) {
  Replay() = std::move(answer);
  EM_ASM({
    window.pulsoraReplay = function(path) {
      return Module.ccall('pulsora_replay', 'string', ['string'], [String(path)]);
    };
  });
}

void PublishStats(std::function<std::string()> stats) {
  Stats() = std::move(stats);
  EM_ASM({
    window.pulsoraStats = function() { return JSON.parse(Module.ccall('pulsora_stats', 'string', [], [])); };
  });
}

bool WebMicrophone::Present() const {
  // Other states, such as a question not yet answered, leave the decision to the capture device.
  const bool refused = EM_ASM_INT({ return Pulsora.micState === 'refused' || Pulsora.micState === 'none' ? 1 : 0; });
  return !refused && capture_->Present();
}

}  // namespace pweb

// KEEPALIVE keeps the linker from dropping a function that no C++ code calls. A null `added`
// becomes "", because a std::string must not be built from null.
extern "C" EMSCRIPTEN_KEEPALIVE void pulsora_text_typed(int erased, const char* added, int done) {
  if (auto& f = pweb::Typed()) f(erased, added ? added : "", done != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void pulsora_text_field_tapped() {
  if (auto& f = pweb::FieldTapped()) f();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* pulsora_script(const char* line) {
  // Static because the pointer is read after this function returns: ccall copies the text into a
  // JavaScript string. The next call overwrites it.
  static std::string answer;
  auto& f = pweb::Script();
  answer = f ? f(line ? line : "") : R"({"error":"the game has not started yet","ok":false})";
  return answer.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* pulsora_replay(const char* path) {
  static std::string answer;
  auto& f = pweb::Replay();
  answer = f ? f(path ? path : "") : R"({"error":"the game has not started yet","ok":false})";
  return answer.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* pulsora_stats() {
  static std::string answer;
  // "{}" keeps the page's JSON.parse working while nothing is registered.
  answer = pweb::Stats() ? pweb::Stats()() : "{}";
  return answer.c_str();
}

// The page covers the game (a phone turned sideways, page.js): a game under way pauses as
// when the page goes to the background, and the player resumes it once it is back.
extern "C" EMSCRIPTEN_KEEPALIVE void pulsora_page_covered(int covered) {
  if (auto& f = pweb::Hidden()) f(covered != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void pulsora_playback_key(const char* key) {
  if (auto& f = pweb::PlaybackKey()) f(key ? key : "");
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* pulsora_playback() {
  static std::string answer;
  answer = pweb::PlaybackState() ? pweb::PlaybackState()() : "{}";
  return answer.c_str();
}
