#include "platform/sdl/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <thread>

#include "platform/sdl/DisplayServer.h"

namespace psdl {

// ---------------------------------------------------------------- FramePacer

FramePacer::FramePacer(double period, bool vsync, Clock now, Sleep sleep)
    : period_(period > 0 ? period : 1.0 / 60.0), vsync_(vsync), now_(std::move(now)), sleep_(std::move(sleep)) {
  if (!now_) {
    now_ = [] { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); };
  }
  if (!sleep_) {
    sleep_ = [](double s) {
      if (s >= 0.001) SDL_Delay(static_cast<Uint32>(s * 1000.0));
    };
  }
}

float FramePacer::Next() {
  double t = now_();
  if (last_ < 0) {
    last_ = t;
    deadline_ = t + period_;
    return static_cast<float>(std::min<double>(period_, maxDt));
  }
  if (vsync_) {
    // A present that keeps coming back at once is not waiting for the display.
    quickFrames_ = t - last_ < period_ * 0.5 ? quickFrames_ + 1 : 0;
    if (quickFrames_ >= 8) {
      vsync_ = false;
      deadline_ = t + period_;
    }
  }
  if (!vsync_) {
    if (t < deadline_) {
      sleep_(deadline_ - t);
      t = now_();
    }
    if (t - deadline_ > period_)
      deadline_ = t + period_;  // stalled: start afresh rather than race to catch up
    else
      deadline_ += period_;
  }
  double dt = t - last_;
  last_ = t;
  return static_cast<float>(std::clamp<double>(dt, 0.0, maxDt));
}

// ---------------------------------------------------------------- WindowBackend

std::string KeyName(int sdlKeycode) {
  std::string name = SDL_GetKeyName(static_cast<SDL_Keycode>(sdlKeycode));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool IsKeyName(const std::string& name) {
  const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  return key != SDLK_UNKNOWN && KeyName(key) == name;
}

WindowBackend::WindowBackend(pe::World& world) : world_(&world), input_(&world.input) {}

WindowBackend::~WindowBackend() { Close(); }

bool WindowBackend::Open(const WindowConfig& config, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    Close();
    return false;
  };
  if (isOpen()) return true;
  // Asking fontconfig for the fonts takes a few milliseconds; it runs while the display
  // makes the renderer, which takes the longest of opening (the renderer's text painter
  // waits for the answer if it comes first).
#ifndef __EMSCRIPTEN__
  std::thread fonts([] { FindFonts(); });
#else
  // The page runs on one thread (a thread there throws): its fonts are its own files.
  std::thread fonts;
  FindFonts();
#endif
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } joinFonts{fonts};
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no video");
  videoUp_ = true;
  if (config.requireDisplay && !SDL_getenv("SDL_VIDEODRIVER")) {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    if (name == "offscreen" || name == "dummy") {
      if (error) *error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
      Close();
      return false;
    }
  }

  int w = std::max(1, config.width), h = std::max(1, config.height);
  // A window taller than the desktop opens smaller, in the same shape.
  int winW = w, winH = h;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && winH > usable.h * 0.92) {
    double k = usable.h * 0.92 / winH;
    winW = std::max(1, static_cast<int>(winW * k));
    winH = std::max(1, static_cast<int>(winH * k));
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH, flags);
  if (!window_) return fail("cannot open a window");

  if (!config.software)
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdlRenderer_) return fail("cannot draw into the window");
  // The game lays its field out once for its screen size; resizing only rescales it.
  SDL_RenderSetLogicalSize(sdlRenderer_, w, h);
  logical_ = {static_cast<float>(w), static_cast<float>(h)};
  SDL_GetWindowSize(window_, &fittedW_, &fittedH_);
  world_->SetScreenSize(logical_);
  renderer_ = std::make_unique<Renderer>(sdlRenderer_);
  world_->captureScreen = MakeCapture(*world_);

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdlRenderer_, &info);
  // Only a hardware present really waits for the display.
  bool waits = config.vsync && (info.flags & SDL_RENDERER_ACCELERATED) && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_);
  int hz = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  pacer_ = std::make_unique<FramePacer>(1.0 / hz, waits);
  SDL_StopTextInput();  // keys only until a text field asks for text
  textOn_ = false;
  quit_ = false;
  return true;
}

void WindowBackend::Show(pe::World& world) {
  EndAllTouches();
  world_ = &world;
  input_ = &world.input;
  if (!window_) return;
  world_->captureScreen = MakeCapture(*world_);
  // What was cached belongs to the other world's objects.
  renderer_ = std::make_unique<Renderer>(sdlRenderer_);
}

void WindowBackend::SetTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void WindowBackend::Close() {
  EndAllTouches();
  if (textOn_) SDL_StopTextInput();
  if (textOn_) input_->SetTypedByBackend(false);
  textOn_ = false;
  renderer_.reset();  // its textures go before the SDL renderer
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  sdlRenderer_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  pacer_.reset();
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoUp_ = false;
  fullscreen_ = coveredByHand_ = false;
}

std::string WindowBackend::rendererName() const {
  SDL_RendererInfo info{};
  if (!sdlRenderer_ || SDL_GetRendererInfo(sdlRenderer_, &info) != 0) return "";
  return info.name;
}

bool WindowBackend::PollEvents() {
  SyncTextInput();
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  return !quit_;
}

void WindowBackend::SyncTextInput() {
  const auto& field = input_->textField();
  const bool want = window_ && field && !focusLost_;
  if (!want) {
    if (textOn_) SDL_StopTextInput();
    textOn_ = false;
    input_->SetTypedByBackend(false);
    return;
  }
  if (!textOn_ || !(field->area == textArea_)) {
    // The field in window points, where an input method puts its candidates.
    textArea_ = field->area;
    const float top = logical_.y - field->area.y - field->area.h;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    SDL_RenderLogicalToWindow(sdlRenderer_, field->area.x, top, &x0, &y0);
    SDL_RenderLogicalToWindow(sdlRenderer_, field->area.x + field->area.w, top + field->area.h, &x1, &y1);
    SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    SDL_SetTextInputRect(&r);
  }
  if (!textOn_) SDL_StartTextInput();
  textOn_ = true;
  input_->SetTypedByBackend(true);
}

pe::Vec2 WindowBackend::ToScreen(float x, float y) const { return {x, logical_.y - y}; }

void WindowBackend::SetFocusLost(bool lost) {
  if (lost == focusLost_) return;
  focusLost_ = lost;
  if (lost) EndAllTouches();  // their release would never arrive
  SyncTextInput();  // no typing into a window in the background
  if (onFocusChanged) onFocusChanged(lost);
}

void WindowBackend::EndAllTouches() {
  if (mouseDown_) input_->EndTouch(0);
  mouseDown_ = false;
  for (auto& [sdlId, id] : fingers_) input_->EndTouch(id);
  fingers_.clear();
}

bool WindowBackend::HandleEvent(const SDL_Event& e) {
  pe::Input& in = *input_;
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          SetFocusLost(true);
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SetFocusLost(false);
          return true;
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          FitToWindow();
          if (renderer_) renderer_->Invalidate();  // what was on screen may be gone
          return true;
        default:
          return false;
      }
    // On a phone the app goes to the background without a window event.
    case SDL_APP_WILLENTERBACKGROUND:
      SetFocusLost(true);
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      SetFocusLost(false);
      return true;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (renderer_) renderer_->ClearCaches();
      return true;
    // The renderer has already turned mouse and finger positions into the game's pixels.
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      if (mouseDown_) in.EndTouch(0);
      mouseDown_ = true;
      in.BeginTouch(0, ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return false;
      in.MoveTouch(0, ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      return true;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) return false;
      mouseDown_ = false;
      in.EndTouch(0);
      return true;
    case SDL_FINGERDOWN: {
      int id = nextFinger_++;
      fingers_[static_cast<long long>(e.tfinger.fingerId)] = id;
      in.BeginTouch(id, ToScreen(e.tfinger.x * logical_.x, e.tfinger.y * logical_.y));
      return true;
    }
    case SDL_FINGERMOTION: {
      auto it = fingers_.find(static_cast<long long>(e.tfinger.fingerId));
      if (it == fingers_.end()) return false;
      in.MoveTouch(it->second, ToScreen(e.tfinger.x * logical_.x, e.tfinger.y * logical_.y));
      return true;
    }
    case SDL_FINGERUP: {
      auto it = fingers_.find(static_cast<long long>(e.tfinger.fingerId));
      if (it == fingers_.end()) return false;
      in.EndTouch(it->second);
      fingers_.erase(it);
      return true;
    }
    case SDL_KEYDOWN: {
      SDL_Keycode key = e.key.keysym.sym;
      bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
      if (enter && (e.key.keysym.mod & KMOD_ALT)) {
        if (!e.key.repeat) ToggleFullscreen();
        return true;  // the Enter belongs to the shortcut, not to the game
      }
      if (e.key.repeat) return true;
      if (key == SDLK_F11) ToggleFullscreen();
      in.PressKey(KeyName(key));
      return true;
    }
    case SDL_KEYUP:
      in.ReleaseKey(KeyName(e.key.keysym.sym));
      return true;
    case SDL_TEXTINPUT:
      if (!textOn_) return false;  // left over from before the field closed
      in.TypeText(e.text.text);
      return true;
    default:
      return false;
  }
}

float WindowBackend::NextFrame() { return pacer_ ? pacer_->Next() : 1.0f / 60.0f; }

void WindowBackend::Draw() {
  FitToWindow();
  drawn_ = renderer_ && renderer_->Draw(*world_);
}

void WindowBackend::Present() {
  // A frame like the last one is on screen already.
  if (sdlRenderer_ && drawn_) SDL_RenderPresent(sdlRenderer_);
}

void WindowBackend::ToggleFullscreen() {
  if (!window_) return;
  if (!fullscreen_ && !WindowManagerRuns(window_)) {
    // With nobody to honour a full-screen request, the X window keeps its size while SDL
    // takes it for the desktop's and draws a desktop-sized picture into the small window.
    // Without a window manager a window is placed and sized as asked: cover the display.
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
      fullscreen_ = coveredByHand_ = true;
    }
  } else if (coveredByHand_) {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    fullscreen_ = coveredByHand_ = false;
  } else if (SDL_SetWindowFullscreen(window_, fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    fullscreen_ = !fullscreen_;
  }
  FitToWindow();  // Draw tries again if the change comes later
}

void WindowBackend::FitToWindow() {
  if (!window_ || !sdlRenderer_) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w == fittedW_ && h == fittedH_) return;
  fittedW_ = w;
  fittedH_ = h;
  // Leaving full screen without a window manager, SDL may already hold the new size and
  // drop the resize as a repeat: the renderer then keeps the old viewport (a zoomed,
  // cropped picture). Telling it the size changed makes it pick up its new output size
  // and lay the picture out again, as a reported resize would.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.windowID = SDL_GetWindowID(window_);
  e.window.data1 = w;
  e.window.data2 = h;
  SDL_PushEvent(&e);
  SDL_RenderSetLogicalSize(sdlRenderer_, static_cast<int>(logical_.x), static_cast<int>(logical_.y));
}

bool WindowBackend::CopyToClipboard(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

}  // namespace psdl
