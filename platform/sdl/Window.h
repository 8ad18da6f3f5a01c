#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/World.h"
#include "platform/sdl/Renderer.h"

struct SDL_Window;
union SDL_Event;

namespace psdl {

// How the window opens.
struct WindowConfig {
  // The window's first size, which is also the game's fixed screen size in pixels: the
  // picture is scaled into the window with bars at the sides or top when its shape differs.
  int width = 540;
  int height = 960;
  std::string title = "Pulsora";
  bool vsync = true;
  bool software = false;  // skip the accelerated renderer
  bool hidden = false;    // for tests
  // Refuse to "open" on a display-less video driver (offscreen, dummy) that was not asked
  // for explicitly with SDL_VIDEODRIVER: a player would see nothing at all.
  bool requireDisplay = false;
};

// Keeps frames at a steady rate without spinning: with a working vsync the present waits,
// otherwise it sleeps to the next frame deadline. Deadlines follow each other by one
// period, so the rate does not drift; after a stall it starts afresh instead of racing.
class FramePacer {
 public:
  using Clock = std::function<double()>;        // seconds
  using Sleep = std::function<void(double)>;    // seconds

  // `period` is the display's frame time; `vsync` says the present already waits for it.
  explicit FramePacer(double period, bool vsync, Clock now = {}, Sleep sleep = {});

  // Waits until the next frame may start and returns the seconds since the previous
  // one, at most `maxDt`.
  float Next();

  double period() const { return period_; }
  // False once the present turned out not to wait (a vsync the driver only claims).
  bool vsync() const { return vsync_; }
  float maxDt = 1.0f / 20.0f;

 private:
  double period_;
  bool vsync_;
  Clock now_;
  Sleep sleep_;
  double last_ = -1;
  double deadline_ = -1;
  int quickFrames_ = 0;
};

// The real window: opens it, turns mouse, touch and key events into the world's input,
// draws the world into it and paces the frames. Everything runs on the calling thread.
class WindowBackend {
 public:
  explicit WindowBackend(pe::World& world);
  ~WindowBackend();
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Opens the window and its renderer, sets the world's screen size to the configured
  // size and its `captureScreen`. False with `error` when there is no display.
  bool Open(const WindowConfig& config, std::string* error = nullptr);
  void Close();
  bool isOpen() const { return window_ != nullptr; }
  // Puts `text` on the system's clipboard; false when the system refused it.
  static bool CopyToClipboard(const std::string& text);

  // Handles every waiting event; false once the player asked to quit. Text input is on
  // while the world's input has a text field and the window has the focus.
  bool PollEvents();
  // Handles one event; true when it was used.
  bool HandleEvent(const SDL_Event& e);

  // Waits for the next frame and returns the measured frame time, clamped (see FramePacer).
  float NextFrame();
  // Draws the world as it is now into the window's back buffer.
  void Draw();
  // Shows what Draw drew, if it drew anything new.
  void Present();

  // Draws and feeds `world` from now on; touches held end. The world keeps its own screen
  // size (a replayed game must), which the picture is scaled from.
  void Show(pe::World& world);
  // Sends touches and keys to `input` instead of the shown world's (a playback's controls).
  void RouteInput(pe::Input* input) { input_ = input; }
  void SetTitle(const std::string& title);
  // Borderless full screen on or off (F11 and Alt+Enter do the same).
  void ToggleFullscreen();
  // Fits the picture to the window as it is now: the game's fixed size scaled into it
  // with bars where the shapes differ. Runs by itself on every size or mode change and
  // before each frame is drawn, so a change the system never reported is caught too.
  void FitToWindow();
  bool fullscreen() const { return fullscreen_; }

  bool quitRequested() const { return quit_; }
  // True while the window is in the background or minimised; the game pauses then.
  bool focusLost() const { return focusLost_; }
  // Called with true when the window loses focus or is minimised, false when it is back.
  std::function<void(bool lost)> onFocusChanged;

  Renderer& renderer() { return *renderer_; }
  SDL_Window* window() const { return window_; }
  // The SDL renderer's name ("opengl", "software", ...).
  std::string rendererName() const;
  bool vsync() const { return pacer_ && pacer_->vsync(); }
  // Whether SDL is delivering typed text (SDL_TEXTINPUT) now.
  bool textInputOn() const { return textOn_; }
  // Starts or stops SDL's text input as the world's input asks, and tells an input
  // method where the field is.
  void SyncTextInput();

 private:
  void SetFocusLost(bool lost);
  void EndAllTouches();
  pe::Vec2 ToScreen(float logicalX, float logicalY) const;

  pe::World* world_;
  pe::Input* input_;
  SDL_Window* window_ = nullptr;
  struct SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  bool drawn_ = false;
  std::unique_ptr<FramePacer> pacer_;
  pe::Vec2 logical_;
  int fittedW_ = 0, fittedH_ = 0;  // the window size the picture was last fitted to
  bool videoUp_ = false;
  bool quit_ = false;
  bool focusLost_ = false;
  bool fullscreen_ = false;
  // Full screen made by covering the display with the window (no window manager to ask),
  // and where the window was before.
  bool coveredByHand_ = false;
  struct {
    int x = 0, y = 0, w = 0, h = 0;
  } windowed_;
  bool mouseDown_ = false;
  bool textOn_ = false;
  pe::Rect textArea_;
  std::map<long long, int> fingers_;  // SDL finger id -> touch id
  int nextFinger_ = 1;                // touch 0 is the mouse
};

// The world's name of an SDL key ("k", "escape", "space", "return", "f11", "1").
std::string KeyName(int sdlKeycode);
// Whether `name` is a key's name as KeyName gives it (lower case), so that a key of that
// name can go down.
bool IsKeyName(const std::string& name);

}  // namespace psdl
