#include "platform/sdl/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace pe;
using psdl::FramePacer;
using psdl::WindowBackend;

namespace {

// A clock that only moves when the code under test sleeps or the test says work was done.
struct FakeClock {
  double t = 100;
  int sleeps = 0;
  FramePacer Pacer(double period, bool vsync) {
    return FramePacer(period, vsync, [this] { return t; }, [this](double s) {
      ++sleeps;
      t += s;
    });
  }
};

TEST(FramePacer, SleepsToEachDeadlineWithoutDriftingAndStartsAfreshAfterAStall) {
  FakeClock clock;
  const double period = 1.0 / 60;
  FramePacer pacer = clock.Pacer(period, false);
  pacer.Next();
  double start = clock.t;
  for (int i = 0; i < 600; ++i) {
    clock.t += 0.004;  // the frame's work
    float dt = pacer.Next();
    ASSERT_NEAR(dt, period, 1e-6) << "frame " << i;
  }
  EXPECT_NEAR(clock.t - start, 600 * period, 1e-6) << "ten seconds of frames take ten seconds";
  EXPECT_EQ(clock.sleeps, 600) << "it waits by sleeping";

  clock.t += 0.5;  // a stall
  EXPECT_FLOAT_EQ(pacer.Next(), pacer.maxDt);
  clock.t += 0.004;
  EXPECT_NEAR(pacer.Next(), period, 1e-6) << "no burst of short frames to catch up";
}

TEST(FramePacer, TrustsAWaitingPresentButNotOneThatReturnsAtOnce) {
  FakeClock clock;
  const double period = 1.0 / 60;
  FramePacer real = clock.Pacer(period, true);
  real.Next();
  for (int i = 0; i < 20; ++i) {
    clock.t += period;  // the present waited for the display
    EXPECT_NEAR(real.Next(), period, 1e-6);
  }
  EXPECT_TRUE(real.vsync());
  EXPECT_EQ(clock.sleeps, 0);

  FramePacer claimed = clock.Pacer(period, true);
  claimed.Next();
  for (int i = 0; i < 30; ++i) {
    clock.t += 0.001;
    claimed.Next();
  }
  EXPECT_FALSE(claimed.vsync());
  double before = clock.t;
  clock.t += 0.001;
  claimed.Next();
  EXPECT_NEAR(clock.t - before, period, 1e-6) << "then it paces by itself";
}

// The dummy video driver gives a real window and software renderer without a display.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    psdl::WindowConfig cfg;
    cfg.width = 270;
    cfg.height = 480;
    cfg.hidden = true;
    std::string err;
    ASSERT_TRUE(backend.Open(cfg, &err)) << err;
    id = SDL_GetWindowID(backend.window());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // Sends events through SDL's queue, as the system would, and starts the next frame.
  void Send(std::vector<SDL_Event> events) {
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    backend.PollEvents();
    world.input.NextFrame();
  }
  SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = id;
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.windowID = id;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  }
  SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = id;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
  }
  SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    return e;
  }

  World world;
  WindowBackend backend{world};
  Uint32 id = 0;
};

TEST_F(WindowTest, OpensAtTheGamesSizeAndGivesTheWorldACapture) {
  EXPECT_EQ(world.screenSize(), Vec2(270, 480));
  EXPECT_TRUE(world.captureScreen);
  EXPECT_FALSE(backend.rendererName().empty());
  backend.Draw();
  backend.Present();
}

TEST_F(WindowTest, MouseIsTouchZeroWithTheOriginBottomLeft) {
  Send({Mouse(SDL_MOUSEBUTTONDOWN, 30, 80)});
  ASSERT_EQ(world.input.touchCount(), 1);
  EXPECT_EQ(world.input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(world.input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(world.input.GetTouch(0).position, Vec2(30, 400));

  Send({Mouse(SDL_MOUSEMOTION, 50, 100)});
  EXPECT_EQ(world.input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(world.input.GetTouch(0).position, Vec2(50, 380));

  Send({Mouse(SDL_MOUSEBUTTONUP, 50, 100)});
  EXPECT_EQ(world.input.GetTouch(0).phase, TouchPhase::Ended);
  Send({Mouse(SDL_MOUSEMOTION, 60, 100)});
  EXPECT_EQ(world.input.touchCount(), 0) << "moving without a button is no touch";
}

TEST_F(WindowTest, FingersBecomeTouchesInTheLetterboxedPicture) {
  // Twice as wide as the picture: it sits in the middle half of the window.
  SDL_SetWindowSize(backend.window(), 540, 480);
  SDL_PumpEvents();
  backend.PollEvents();
  SDL_Event down{};
  down.type = SDL_FINGERDOWN;
  down.tfinger.windowID = id;
  down.tfinger.fingerId = 77;
  down.tfinger.x = 0.5f;   // the window's centre
  down.tfinger.y = 0.25f;
  SDL_Event left = down;
  left.tfinger.fingerId = 78;
  left.tfinger.x = 0.25f;  // the picture's left edge
  Send({down, left});
  ASSERT_EQ(world.input.touchCount(), 2);
  EXPECT_NE(world.input.GetTouch(0).fingerId, 0) << "finger ids never clash with the mouse";
  EXPECT_NEAR(world.input.GetTouch(0).position.x, 135, 1);
  EXPECT_NEAR(world.input.GetTouch(0).position.y, 360, 1);
  EXPECT_NEAR(world.input.GetTouch(1).position.x, 0, 1);

  SDL_Event up = down;
  up.type = SDL_FINGERUP;
  Send({up});
  EXPECT_EQ(world.input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(world.input.GetTouch(1).phase, TouchPhase::Stationary);
}

TEST_F(WindowTest, KeysReachTheGameExceptTheEnterOfAltEnter) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    bool repeat;
    std::string down;  // "" when no key may be down
  };
  const Case cases[] = {
      {SDLK_k, 0, false, "k"},        {SDLK_ESCAPE, 0, false, "escape"}, {SDLK_SPACE, 0, false, "space"},
      {SDLK_1, 0, false, "1"},        {SDLK_RETURN, 0, false, "return"}, {SDLK_RETURN, KMOD_LALT, false, ""},
      {SDLK_k, 0, true, ""},          {SDLK_p, 0, false, "p"},
  };
  for (const Case& c : cases) {
    Send({Key(SDL_KEYDOWN, c.key, c.mod, c.repeat)});
    for (const char* name : {"k", "escape", "space", "1", "return", "p"})
      EXPECT_EQ(world.input.GetKeyDown(name), c.down == name) << psdl::KeyName(c.key) << " mod " << c.mod << ": " << name;
    Send({Key(SDL_KEYUP, c.key, c.mod)});
  }
}

TEST_F(WindowTest, F11AndAltEnterToggleFullScreen) {
  Send({Key(SDL_KEYDOWN, SDLK_F11)});
  EXPECT_TRUE(backend.fullscreen());
  EXPECT_TRUE(world.input.GetKeyDown("f11")) << "F11 is still a key the game may see";
  Send({Key(SDL_KEYUP, SDLK_F11), Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT)});
  EXPECT_FALSE(backend.fullscreen());
}

TEST_F(WindowTest, TextInputRunsWhileAFieldAsksAndTheWindowHasTheFocus) {
  auto typed = [&](const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    Send({e});
    return world.input.text();
  };
  Send({});
  EXPECT_FALSE(SDL_IsTextInputActive()) << "keys only until a field asks";
  EXPECT_EQ(typed("a"), "");

  world.input.StartText({20, 100, 200, 40}, "Zoë");
  Send({});
  EXPECT_TRUE(SDL_IsTextInputActive());
  EXPECT_TRUE(world.input.typedByBackend()) << "the keys that type it then only edit";
  EXPECT_EQ(typed("ñ名"), "ñ名");
  EXPECT_EQ(typed(""), "") << "the text lasts one frame";
  Send({Key(SDL_KEYDOWN, SDLK_BACKSPACE)});
  EXPECT_TRUE(world.input.GetKeyDown("backspace")) << "editing keys stay keys";
  Send({Key(SDL_KEYUP, SDLK_BACKSPACE)});

  Send({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_FALSE(SDL_IsTextInputActive()) << "no typing into a window in the background";
  Send({WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
  EXPECT_TRUE(SDL_IsTextInputActive()) << "back with the focus while the field still asks";

  world.input.StopText();
  Send({});
  EXPECT_FALSE(SDL_IsTextInputActive());
  EXPECT_FALSE(world.input.typedByBackend());
  EXPECT_EQ(typed("late"), "") << "text after the field closed is dropped";

  world.input.StartText({20, 100, 200, 40}, "");
  Send({});
  ASSERT_TRUE(backend.textInputOn());
  backend.Close();
  EXPECT_FALSE(backend.textInputOn()) << "closing the window ends it";
}

// Drops every window event, as a system without a window manager may never report a size.
int DropWindowEvents(void*, SDL_Event* e) { return e->type != SDL_WINDOWEVENT; }

TEST_F(WindowTest, ThePictureIsFittedAgainAfterEverySizeOrModeChangeEvenAnUnreportedOne) {
  // The picture (270x480) fills the window's height or width, centred, wherever it can.
  auto expectFitted = [&](const char* when) {
    int w = 0, h = 0;
    SDL_GetWindowSize(backend.window(), &w, &h);
    const float scale = std::min(w / 270.0f, h / 480.0f);
    float sx = 0, sy = 0;
    SDL_RenderGetScale(SDL_GetRenderer(backend.window()), &sx, &sy);
    EXPECT_NEAR(sx, scale, 0.01f) << when;
    SDL_Rect view;
    SDL_RenderGetViewport(SDL_GetRenderer(backend.window()), &view);
    EXPECT_NEAR(view.x, (w / scale - 270) / 2, 1) << when;
    EXPECT_NEAR(view.y, (h / scale - 480) / 2, 1) << when;
    // A click in the window's middle lands in the picture's middle.
    Send({Mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 2)});
    ASSERT_EQ(world.input.touchCount(), 1) << when;
    EXPECT_NEAR(world.input.GetTouch(0).position.x, 135, 2) << when;
    EXPECT_NEAR(world.input.GetTouch(0).position.y, 240, 2) << when;
    Send({Mouse(SDL_MOUSEBUTTONUP, w / 2, h / 2)});
    world.input.NextFrame();
  };
  // The system changes the window but its report is lost.
  auto unreported = [&](const std::function<void()>& change) {
    SDL_SetEventFilter(DropWindowEvents, nullptr);
    change();
    SDL_SetEventFilter(nullptr, nullptr);
    backend.PollEvents();
    backend.Draw();
  };
  unreported([&] { SDL_SetWindowSize(backend.window(), 540, 480); });
  expectFitted("a resize nobody reported");
  unreported([&] { backend.ToggleFullscreen(); });
  ASSERT_TRUE(backend.fullscreen());
  expectFitted("full screen");
  unreported([&] {
    backend.ToggleFullscreen();
    SDL_SetWindowSize(backend.window(), 600, 480);
  });
  expectFitted("full screen off again");

  SDL_SetWindowSize(backend.window(), 300, 900);  // reported as usual
  backend.PollEvents();
  backend.Draw();
  expectFitted("a reported resize");
}

TEST_F(WindowTest, LosingFocusTellsTheAppAndEndsHeldTouchesAndQuitIsReported) {
  std::vector<bool> told;
  backend.onFocusChanged = [&](bool lost) { told.push_back(lost); };
  Send({Mouse(SDL_MOUSEBUTTONDOWN, 10, 10)});
  Send({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_TRUE(backend.focusLost());
  EXPECT_EQ(world.input.GetTouch(0).phase, TouchPhase::Ended);
  Send({WindowEvent(SDL_WINDOWEVENT_MINIMIZED)});
  Send({WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
  EXPECT_FALSE(backend.focusLost());
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  SDL_Event app{};
  app.type = SDL_APP_WILLENTERBACKGROUND;  // a phone sending the app away
  Send({app});
  EXPECT_TRUE(backend.focusLost());
  app.type = SDL_APP_DIDENTERFOREGROUND;
  Send({app});
  EXPECT_FALSE(backend.focusLost());
  EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));

  EXPECT_TRUE(backend.PollEvents());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(backend.PollEvents());
  EXPECT_TRUE(backend.quitRequested());
}

}  // namespace
