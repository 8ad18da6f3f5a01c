#include <algorithm>
#include <gtest/gtest.h>

#include "platform/engine/World.h"
#include "platform/headless/Headless.h"

using namespace pe;

namespace {

std::vector<std::string> g_log;

class Probe : public BehaviourOf<Probe> {
 public:
  static constexpr const char* kTypeName = "Probe";
  int hits = 0;
  float speed = 1.5f;
  ObjRef other;
  std::string tagName;
  static void Reflect(Reflector<Probe>& r) {
    r.Field("hits", &Probe::hits).Field("speed", &Probe::speed).Field("other", &Probe::other);
    r.Op("Hit", &Probe::Hit).Op("Add", &Probe::Add);
  }
  void Hit() { ++hits; }
  int Add(int a, int b) { return a + b; }
  void Awake() override { g_log.push_back(tagName + ".Awake"); }
  void OnEnable() override { g_log.push_back(tagName + ".OnEnable"); }
  void Start() override { g_log.push_back(tagName + ".Start"); }
  void Update() override { g_log.push_back(tagName + ".Update"); }
  void OnDisable() override { g_log.push_back(tagName + ".OnDisable"); }
  void OnDestroy() override { g_log.push_back(tagName + ".OnDestroy"); }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  World world;
  HeadlessBackend run{world};
};

TEST_F(EngineTest, LifecycleRunsInEngineOrderAndSceneLoadedComesBeforeStart) {
  world.RegisterScene("A", [](World& w) {
    auto& o = w.Create("P");
    o.Add<Probe>().tagName = "p";
  });
  world.SubscribeSceneLoaded([](const std::string& n) { g_log.push_back("loaded " + n); });
  ASSERT_TRUE(world.LoadSceneNow("A"));
  run.Frame();
  std::vector<std::string> want{"p.Awake", "p.OnEnable", "loaded A", "p.Start", "p.Update"};
  EXPECT_EQ(g_log, want);

  g_log.clear();
  world.Find("P")->SetActive(false);
  world.FindPath("P")->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"p.OnDisable", "p.OnEnable"}));
}

TEST_F(EngineTest, FindSeesActiveOnlyWhileChildAndPathLookupsSeeHiddenObjects) {
  world.RegisterScene("A", [](World& w) {
    auto& root = w.Create("Root");
    auto& a = w.Create("A", &root);
    w.Create("B", &a).SetActive(false);
    w.Create("Hidden").SetActive(false);
  });
  world.LoadSceneNow("A");
  EXPECT_EQ(world.Find("B"), nullptr);
  EXPECT_EQ(world.Find("Hidden"), nullptr);
  ASSERT_NE(world.Find("Root")->Child("A/B"), nullptr);
  EXPECT_EQ(world.Find("Root")->Child("A/B")->Path(), "Root/A/B");
  EXPECT_NE(world.FindPath("Hidden"), nullptr);
  EXPECT_NE(world.FindPath("Root/A/B"), nullptr);
  EXPECT_EQ(world.FindPath("Root/B"), nullptr);
}

TEST_F(EngineTest, DestroyTakesEffectAtFrameEndAndRefsReportIt) {
  world.RegisterScene("A", [](World& w) { w.Create("X").Add<Probe>().tagName = "x"; });
  world.LoadSceneNow("A");
  run.Frame();
  ObjRef ref(world.Find("X"));
  Ref<Probe> probe(world.Find("X")->Get<Probe>());
  world.Destroy(world.Find("X"));
  EXPECT_TRUE(ref);  // still there until the frame ends
  run.Frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(probe);
  EXPECT_TRUE(ref.Gone());
  EXPECT_EQ(g_log.back(), "x.OnDestroy");
}

TEST_F(EngineTest, SceneLoadReplacesAllButSurvivorsAtFrameEnd) {
  world.RegisterScene("A", [](World& w) {
    w.Create("Keep");
    w.Create("Old");
  });
  world.RegisterScene("B", [](World& w) { w.Create("New"); });
  world.LoadSceneNow("A");
  world.DontDestroyOnLoad(world.Find("Keep"));
  EXPECT_TRUE(world.LoadScene("B"));
  EXPECT_EQ(world.activeScene(), "A");
  run.Frame();
  EXPECT_EQ(world.activeScene(), "B");
  EXPECT_NE(world.Find("Keep"), nullptr);
  EXPECT_EQ(world.Find("Old"), nullptr);
  EXPECT_NE(world.Find("New"), nullptr);
  EXPECT_FALSE(world.LoadScene("Nowhere"));
  run.Frame();
  EXPECT_EQ(world.activeScene(), "B");
}

TEST_F(EngineTest, InstantiateCopiesTreeAndComponentsFromTemplate) {
  ObjRef tpl;
  world.RegisterScene("A", [&](World& w) {
    auto& t = w.CreateTemplate("Tpl");
    auto& probe = t.Add<Probe>();
    probe.speed = 7;
    probe.tagName = "clone";
    auto& child = w.Create("Kid", &t);
    child.Add<SpriteRenderer>().color = Color(1, 0, 0);
    tpl = ObjRef(&t);
  });
  world.LoadSceneNow("A");
  EXPECT_EQ(world.Find("Tpl"), nullptr);  // templates are not part of the scene
  EXPECT_TRUE(g_log.empty());              // nor do they run
  GameObject& c = world.Instantiate(*tpl, {1, 2, 3});
  EXPECT_EQ(world.Find("Tpl"), &c);
  EXPECT_EQ(c.Position(), Vec3(1, 2, 3));
  EXPECT_EQ(c.Get<Probe>()->speed, 7);
  EXPECT_EQ(g_log, (std::vector<std::string>{"clone.Awake", "clone.OnEnable"}));
  c.Child("Kid")->Get<SpriteRenderer>()->color = Color(0, 1, 0);
  EXPECT_EQ(tpl->Child("Kid")->Get<SpriteRenderer>()->color, Color(1, 0, 0));
  EXPECT_EQ(c.Child("Kid")->Position(), Vec3(1, 2, 3));
}

TEST_F(EngineTest, RegistryReadsWritesAndCallsByName) {
  world.RegisterScene("A", [](World& w) {
    w.Create("P").Add<Probe>();
    w.Create("Q");
  });
  world.LoadSceneNow("A");
  Probe* p = world.Find("P")->Get<Probe>();
  const TypeInfo& t = p->Type();
  std::string err;
  ASSERT_TRUE(t.FindField("speed")->set(*p, 2.5, &err));
  EXPECT_FLOAT_EQ(p->speed, 2.5f);
  EXPECT_FALSE(t.FindField("hits")->set(*p, "many", &err));
  ASSERT_TRUE(t.FindField("other")->set(*p, "Q", &err));
  EXPECT_EQ(t.FindField("other")->get(*p), "Q");
  Json result;
  ASSERT_TRUE(World::CallOp(*p, "Add", Json::array({2, 3}), &result, &err));
  EXPECT_EQ(result, 5);
  EXPECT_FALSE(World::CallOp(*p, "Add", Json::array({2}), &result, &err));
  EXPECT_FALSE(World::CallOp(*p, "Nope", Json::array(), &result, &err));
}

TEST_F(EngineTest, ScheduledCallsRunOnGameTimeAndCancel) {
  world.RegisterScene("A", [](World& w) { w.Create("P").Add<Probe>(); });
  world.LoadSceneNow("A");
  Probe* p = world.Find("P")->Get<Probe>();
  p->Invoke("Hit", 0.5f);
  run.Seconds(0.4f);
  EXPECT_EQ(p->hits, 0);
  world.time.timeScale = 0;
  run.Seconds(1);
  EXPECT_EQ(p->hits, 0);  // paused time does not bring it closer
  world.time.timeScale = 1;
  run.Seconds(0.2f);
  EXPECT_EQ(p->hits, 1);
  p->Invoke("Hit", 0.1f);
  EXPECT_TRUE(p->IsInvoking());
  p->CancelInvoke();
  run.Seconds(0.5f);
  EXPECT_EQ(p->hits, 1);
}

Routine CountFrames(int* n) {
  for (;;) {
    ++*n;
    co_await NextFrame{};
  }
}

TEST_F(EngineTest, RoutinesResumeOncePerFrameAndStopWithTheirObject) {
  world.RegisterScene("A", [](World& w) { w.Create("P").Add<Probe>(); });
  world.LoadSceneNow("A");
  int n = 0;
  world.Find("P")->Get<Probe>()->StartCoroutine(CountFrames(&n));
  EXPECT_EQ(n, 1);
  run.Frames(3);
  EXPECT_EQ(n, 4);
  world.Find("P")->SetActive(false);
  run.Frames(3);
  EXPECT_EQ(n, 4);
}

// A behaviour with no Update of its own: it stays off the Update list, yet starts.
class Quiet : public BehaviourOf<Quiet> {
 public:
  static constexpr const char* kTypeName = "Quiet";
  static void Reflect(Reflector<Quiet>&) {}
  void Start() override { g_log.push_back("quiet.Start"); }
};

TEST_F(EngineTest, UpdateOrderFollowsTheTreeAsItChangesDuringPlay) {
  world.RegisterScene("A", [](World& w) {
    w.Create("A").Add<Probe>().tagName = "a";
    w.Create("B").Add<Probe>().tagName = "b";
    w.Create("C").Add<Quiet>();
  });
  world.LoadSceneNow("A");
  run.Frame();
  auto updates = [] {
    std::vector<std::string> u;
    for (auto& e : g_log)
      if (e.size() > 7 && e.compare(e.size() - 7, 7, ".Update") == 0) u.push_back(e.substr(0, e.size() - 7));
    return u;
  };
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "quiet.Start"), 1);

  // B moves under A: it now runs after A's own behaviours, and a behaviour added to a live
  // object joins after those already there.
  GameObject* a = world.Find("A");
  GameObject* b = world.Find("B");
  b->SetParent(a);
  world.Create("D", b).Add<Probe>().tagName = "d";  // live as the next frame begins
  a->Add<Probe>().tagName = "a2";
  g_log.clear();
  run.Frame();
  EXPECT_EQ(updates(), (std::vector<std::string>{"a", "a2", "b", "d"}));

  // Hidden and destroyed objects leave the lists; shown again, they come back in place.
  b->SetActive(false);
  g_log.clear();
  run.Frame();
  EXPECT_EQ(updates(), (std::vector<std::string>{"a", "a2"}));
  b->SetActive(true);
  world.Destroy(world.Find("D"));  // goes at the end of the next frame
  g_log.clear();
  run.Frame();
  EXPECT_EQ(updates(), (std::vector<std::string>{"a", "a2", "b", "d"}));
  g_log.clear();
  run.Frame();
  EXPECT_EQ(updates(), (std::vector<std::string>{"a", "a2", "b"}));
}

// Two worlds side by side: each routine waits on its own world's clock and each script
// path is looked up in the world of the behaviour being set, whichever world goes first.
TEST(TwoWorldsTest, RoutinesAndPathsBelongToTheirOwnWorldInEitherDestructionOrder) {
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "first destroyed first" : "second destroyed first");
    auto one = std::make_unique<World>();
    auto two = std::make_unique<World>();
    for (World* w : {one.get(), two.get()}) {
      w->RegisterScene("S", [](World& in) {
        in.Create("Target");
        in.Create("P").Add<Probe>();
      });
      w->LoadSceneNow("S");
    }
    HeadlessBackend runOne(*one), runTwo(*two);
    runOne.Frames(2);
    runTwo.Frames(2);

    struct Waiter {
      static Routine Wait(float s, int* done) {
        co_await WaitSeconds{s};
        ++*done;
      }
    };
    int doneOne = 0, doneTwo = 0;
    one->Find("P")->Get<Probe>()->StartCoroutine(Waiter::Wait(0.5f, &doneOne));
    two->Find("P")->Get<Probe>()->StartCoroutine(Waiter::Wait(0.5f, &doneTwo));
    runOne.Seconds(1);  // only the first world's time passes
    EXPECT_EQ(doneOne, 1);
    EXPECT_EQ(doneTwo, 0);
    runTwo.Seconds(1);
    EXPECT_EQ(doneTwo, 1);

    Probe* probeTwo = two->Find("P")->Get<Probe>();
    const TypeInfo::Field* other = probeTwo->Type().FindField("other");
    ASSERT_NE(other, nullptr);
    std::string err;
    ASSERT_TRUE(other->set(*probeTwo, "Target", &err)) << err;
    EXPECT_EQ(probeTwo->other.get(), two->Find("Target"));

    // A routine left waiting in each world when it goes.
    one->Find("P")->Get<Probe>()->StartCoroutine(Waiter::Wait(5, &doneOne));
    two->Find("P")->Get<Probe>()->StartCoroutine(Waiter::Wait(5, &doneTwo));
    if (firstGoesFirst) {
      one.reset();
      runTwo.Frames(3);
      two.reset();
    } else {
      two.reset();
      runOne.Frames(3);
      one.reset();
    }
    EXPECT_EQ(doneOne + doneTwo, 2);
  }
}

// A clip whose samples are still being made plays its length in silence; once they come,
// what plays them fades in from where the clip's time has got to.
TEST_F(EngineTest, PendingClipPlaysSilentlyInStepThenFadesIn) {
  auto clip = std::make_shared<AudioClip>();
  clip->pendingFrames = 44100;
  world.RegisterScene("A", [clip](World& w) {
    auto& src = w.Create("Music").Add<AudioSource>();
    src.clip = clip;
    src.loop = true;
    src.playOnAwake = true;
    src.group = MixGroup::Effects;  // straight to the output, no music filter
  });
  world.LoadSceneNow("A");
  auto* src = world.Find("Music")->Get<AudioSource>();
  ASSERT_TRUE(src->isPlaying());
  EXPECT_EQ(clip->lengthSamples(), 44100);

  std::vector<float> out(2 * 4410);
  world.mixer.Render(out.data(), 4410, 44100);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
  EXPECT_NEAR(src->position(), 4410, 1);
  for (int i = 0; i < 10; ++i) world.mixer.Render(out.data(), 4410, 44100);  // loops round
  EXPECT_TRUE(src->isPlaying());
  EXPECT_NEAR(src->position(), 4410, 1);

  clip->samples.assign(44100, 0.5f);
  const int fade = static_cast<int>(Mixer::kArrivalFadeSeconds * 44100);
  std::vector<float> after(2 * static_cast<size_t>(fade + 100));
  world.mixer.Render(after.data(), fade + 100, 44100);
  EXPECT_LT(after[0], 0.01f);
  EXPECT_GT(after[2 * static_cast<size_t>(fade / 2)], after[0]);
  EXPECT_NEAR(after[2 * static_cast<size_t>(fade + 50)], std::tanh(0.5f), 1e-4);
}

TEST_F(EngineTest, RandomDrawsStayInTheirRanges) {
  world.random.Seed(7);
  bool sawLow = false;
  for (int i = 0; i < 5000; ++i) {
    int v = world.random.Range(0, 7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    float f = world.random.Range(-300.0f, 300.0f);
    ASSERT_GE(f, -300.0f);
    ASSERT_LE(f, 300.0f);
    sawLow |= v == 0;
  }
  EXPECT_TRUE(sawLow);
  EXPECT_EQ(world.random.Range(3, 3), 3);
}

TEST_F(EngineTest, CameraMapsScreenCornersToTheVisibleWorld) {
  world.SetScreenSize({540, 960});
  Vec3 bl = world.camera.ScreenToWorldPoint({0, 0});
  Vec3 tr = world.camera.ScreenToWorldPoint({540, 960});
  EXPECT_FLOAT_EQ(bl.y, -5);
  EXPECT_FLOAT_EQ(tr.y, 5);
  EXPECT_FLOAT_EQ(tr.x, 5 * 540.0f / 960.0f);
  Vec2 back = world.camera.WorldToScreenPoint(tr);
  EXPECT_NEAR(back.x, 540, 1e-3);
  EXPECT_NEAR(back.y, 960, 1e-3);
}

TEST_F(EngineTest, OneStepForceGivesDriftAndPointQueryFiltersByLayer) {
  world.RegisterScene("A", [](World& w) {
    auto& s = w.Create("S");
    s.layer = "Circle";
    s.Add<Rigidbody2D>().mass = 4;
    s.Add<Collider2D>().radius = 0.5f;
    auto& b = w.Create("B");
    b.layer = "Paleta";
    b.localPosition = {3, 0, 0};
    b.Add<Collider2D>().shape = Collider2D::Shape::Box;
  });
  world.LoadSceneNow("A");
  GameObject* s = world.Find("S");
  s->Get<Rigidbody2D>()->AddForce({240, 0});
  run.Frame();
  float v = s->Get<Rigidbody2D>()->velocity().x;
  EXPECT_NEAR(v, 240.0f / 4 * world.time.fixedDeltaTime, 1e-4);
  run.Frames(59);
  EXPECT_NEAR(s->Position().x, v * 60 * world.time.fixedDeltaTime, 0.05);  // keeps drifting, no drag
  Vec2 at = s->Position().xy();
  EXPECT_EQ(world.physics.OverlapPoint(world, at, "Circle"), s);
  EXPECT_EQ(world.physics.OverlapPoint(world, at, "Paleta"), nullptr);
  EXPECT_EQ(world.physics.OverlapPoint(world, {3.2f, 0.3f}, "Paleta"), world.Find("B"));
  s->SetPosition({-2, 1, 0});  // the game moves it: the body follows
  EXPECT_EQ(world.physics.OverlapPoint(world, {-2, 1}, "Circle"), s);
}

class CountExit : public StateHook {
 public:
  int* n;
  explicit CountExit(int* c) : n(c) {}
  const char* Name() const override { return "CountExit"; }
  void OnStateExit(GameObject& o) override {
    ++*n;
    o.SetActive(false);
  }
};

TEST_F(EngineTest, AnimatorTriggersPlayStatesAndRunExitHooks) {
  int exits = 0;
  auto ctl = std::make_shared<AnimatorController>();
  ctl->name = "popup";
  ctl->defaultState = "Idle";
  AnimState idle{"Idle", 1, true, {}, {}};
  AnimState pop{"Pop", 0.5f, false, {{"", AnimProp::Scale, {{0, 0}, {0.5f, 2}}}}, {}};
  pop.hooks.push_back(std::make_shared<CountExit>(&exits));
  ctl->states = {idle, pop};
  ctl->transitions = {OnTrigger("Idle", "Pop", "Animar"), AtEnd("Pop", "Idle")};
  world.RegisterScene("A", [ctl](World& w) { w.Create("P").Add<Animator>().controller = ctl; });
  world.LoadSceneNow("A");
  GameObject* p = world.Find("P");
  Animator* a = p->Get<Animator>();
  EXPECT_EQ(a->state(), "Idle");
  a->SetTrigger("Animar");
  run.Frame();
  EXPECT_EQ(a->state(), "Pop");
  run.Frames(10);
  EXPECT_GT(p->localScale.x, 0.5f);
  run.Seconds(0.5f);
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(p->activeSelf());
  p->SetActive(true);  // showing it again starts from the default state
  EXPECT_EQ(a->state(), "Idle");
}

TEST_F(EngineTest, TapBeginsInOneFrameAndEndsInTheNext) {
  run.TapScreen({{10, 20}, {30, 40}});
  ASSERT_EQ(world.input.touchCount(), 2);
  EXPECT_EQ(world.input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(world.input.GetTouch(1).position, Vec2(30, 40));
  run.Frame();
  ASSERT_EQ(world.input.touchCount(), 2);
  EXPECT_EQ(world.input.GetTouch(0).phase, TouchPhase::Ended);
  run.Frame();
  EXPECT_EQ(world.input.touchCount(), 0);
}

// Only a visible, interactable button takes a touch; whatever else lies on top (a panel, a
// disabled button) keeps the buttons under it from being pressed and leaves the touch to
// the world, as does a button that gives way to a collider under the point.
TEST_F(EngineTest, OnlyAnInteractableButtonOnTopTakesATouch) {
  int clicks = 0, opened = 0;
  world.SetScreenSize({1080, 1920});
  world.camera.orthographicSize = 5;
  world.RegisterScene("A", [&](World& w) {
    auto& ball = w.Create("Ball");
    ball.layer = "Field";
    ball.Add<Collider2D>().radius = 0.3f;
    ball.localPosition = {0, 3, 0};  // under "Over", screen (540, 1536)
    auto& canvas = w.Create("Canvas");
    canvas.Add<Canvas>();
    canvas.Add<RectTransform>();
    auto button = [&](const char* name, Vec2 at, Vec2 size, std::function<void()> fn) -> GameObject& {
      auto& b = w.Create(name, &canvas);
      auto& rt = b.Add<RectTransform>();
      rt.anchoredPosition = at;
      rt.sizeDelta = size;
      b.Add<UiImage>();
      b.Add<Button>().onClick = std::move(fn);
      return b;
    };
    button("Btn", {0, 0}, {200, 100}, [&] { ++clicks; });
    button("Over", {0, 576}, {300, 200}, [&] { ++clicks; }).Get<Button>()->giveWayTo = "Field";
    button("Opener", {0, -600}, {200, 100}, [&] {
      ++opened;
      w.FindPath("Canvas/Cover")->SetActive(true);
    });
    auto& cover = w.Create("Cover", &canvas);
    cover.Add<RectTransform>().sizeDelta = {300, 300};
    cover.Add<UiImage>();
    cover.SetActive(false);
  });
  world.LoadSceneNow("A");
  GameObject* btn = world.FindPath("Canvas/Btn");
  GameObject* cover = world.FindPath("Canvas/Cover");
  const Vec2 centre{540, 960}, over{540, 1536}, opener{540, 360};

  struct Case {
    const char* what;
    std::function<void()> setUp;
    Vec2 at;
    int clicks;
    bool taken;
  };
  const Case cases[] = {
      {"the button", [] {}, centre, 1, true},
      {"beside it", [] {}, {540 + 150, 960}, 0, false},
      {"the button, not interactable", [&] { btn->Get<Button>()->interactable = false; }, centre, 0, false},
      {"a panel over the button", [&] { cover->SetActive(true); }, centre, 0, false},
      {"a button over a collider it gives way to", [] {}, over, 0, false},
      {"that button, the collider gone", [&] { world.Find("Ball")->localPosition = {-2, -3, 0}; }, over, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    btn->Get<Button>()->interactable = true;
    cover->SetActive(false);
    world.Find("Ball")->localPosition = {0, 3, 0};
    run.Frame();
    c.setUp();
    clicks = 0;
    run.TapScreen({c.at});
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(!world.input.uiTaken.empty(), c.taken);
  }

  // A press that opens a panel keeps a touch of the same frame from the button under it.
  cover->SetActive(false);
  run.Frame();
  clicks = 0;
  run.TapScreen({opener, centre});
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(world.input.uiTaken.size(), 1u);
  EXPECT_EQ(world.UiTargetAt(centre), cover);
  // Between frames the hit test sees what the last frame left.
  run.Frame();
  cover->SetActive(false);
  run.Frame();
  EXPECT_EQ(world.UiTargetAt(centre), btn);
  EXPECT_EQ(world.UiControlAt(centre), btn->Get<Button>());
  EXPECT_EQ(world.UiTargetAt({10, 10}), nullptr);
}


// A touch a button took stays taken for its whole life: a Close that hid its panel leaves
// nothing under it for the held or lifting finger to reach; the next touch is new. Where a
// panel went away by itself (GuardUi), a touch beginning there for a moment presses
// nothing and is not the world's either.
TEST_F(EngineTest, ATouchThatClosesSomethingStaysTheUisUntilItEnds) {
  world.SetScreenSize({1080, 1920});
  int under = 0;
  world.RegisterScene("A", [&](World& w) {
    auto& canvas = w.Create("Canvas");
    canvas.Add<Canvas>();
    canvas.Add<RectTransform>();
    auto& below = w.Create("Below", &canvas);
    below.Add<RectTransform>().sizeDelta = {300, 300};
    below.Add<UiImage>();
    below.Add<Button>().onClick = [&] { ++under; };
    auto& panel = w.Create("Panel", &canvas);
    panel.Add<RectTransform>().sizeDelta = {600, 600};
    panel.Add<UiImage>();
    panel.Add<Button>().onClick = [&w] { w.FindPath("Canvas/Panel")->SetActive(false); };
  });
  world.LoadSceneNow("A");
  run.Frame();
  const Vec2 centre{540, 960};
  world.input.BeginTouch(7, centre);
  run.Frame();
  ASSERT_FALSE(world.FindPath("Canvas/Panel")->activeSelf()) << "the press closed the panel";
  for (const char* phase : {"held", "moved", "lifted"}) {
    SCOPED_TRACE(phase);
    if (std::string(phase) == "moved") world.input.MoveTouch(7, centre + Vec2{4, 4});
    if (std::string(phase) == "lifted") world.input.EndTouch(7);
    run.Frame();
    ASSERT_EQ(world.input.touchCount(), 1);
    EXPECT_TRUE(world.input.TakenByUi(7));
  }
  EXPECT_EQ(under, 0);
  run.Frame();
  EXPECT_TRUE(world.input.uiTaken.empty()) << "an ended touch is no one's";
  run.TapScreen({centre});
  EXPECT_EQ(under, 1) << "a new touch presses what is there now";

  run.Frame();
  world.GuardUi({390, 810, 300, 300}, 0.5f);
  run.TapScreen({centre});
  EXPECT_EQ(under, 1) << "guarded: it presses nothing";
  EXPECT_FALSE(world.input.uiTaken.empty()) << "and is not the world's";
  run.Frames(2);  // that touch ends and is gone
  run.TapScreen({{100, 100}});
  EXPECT_TRUE(world.input.uiTaken.empty()) << "outside the guard a touch is as ever";
  run.Seconds(0.5f);
  run.TapScreen({centre});
  EXPECT_EQ(under, 2) << "the guard lasts a moment only";
}


// Hears keys for named panels (and, with a null panel, under every panel), logs what it
// heard, and takes the keys it is told to; a panel can close itself on the key it takes.
class KeyProbe : public BehaviourOf<KeyProbe> {
 public:
  static constexpr const char* kTypeName = "KeyProbe";
  static void Reflect(Reflector<KeyProbe>&) {}
  struct Layer {
    std::string name;
    GameObject* panel;
    std::string takes;          // keys it uses, one letter each
    std::string closesOn = "";  // keys on which it hides `closes`
    GameObject* closes = nullptr;
  };
  std::vector<Layer> layers;
  std::vector<std::string>* heard = nullptr;
  void Start() override {
    for (const Layer& l : layers) {
      auto listener = [this, l](const std::string& key) {
        heard->push_back(l.name + ":" + key);
        if (l.closes && l.closesOn.find(key) != std::string::npos) l.closes->SetActive(false);
        return l.takes.find(key) != std::string::npos;
      };
      if (l.panel)
        ListenForKeys(*l.panel, listener);
      else
        ListenForKeys(listener);
    }
  }
};

// A key goes to the shown panels from the one drawn last (a later canvas, a later sibling)
// to the first, then to the scene under them in tree order, and stops at the first listener
// that uses it. A panel that a key closes no longer hears the next key of the same frame.
TEST_F(EngineTest, KeysReachTheTopPanelFirstAndStopWhereOneIsUsed) {
  std::vector<std::string> heard;
  world.RegisterScene("A", [&](World& w) {
    // The upper canvas is created first: the canvases' order, not the tree's, puts it on top.
    auto& upper = w.Create("Upper");
    upper.Add<Canvas>().order = 5;
    upper.Add<RectTransform>();
    auto& lower = w.Create("Lower");
    lower.Add<Canvas>().order = 0;
    lower.Add<RectTransform>();
    auto panel = [&](const char* name, GameObject& canvas) -> GameObject& {
      auto& p = w.Create(name, &canvas);
      p.Add<RectTransform>();
      return p;
    };
    GameObject& back = panel("Back", lower);
    GameObject& front = panel("Front", lower);
    GameObject& top = panel("Top", upper);
    GameObject& offCanvas = w.Create("OffCanvas");  // not on a canvas: nothing shows it
    auto& probe = w.Create("Probe").Add<KeyProbe>();
    probe.heard = &heard;
    // Listed bottom to top, so the order heard is the pass's own.
    probe.layers = {{"back", &back, "b"}, {"front", &front, "f", "x", &front}, {"top", &top, "t", "a", &top},
                    {"top2", &top, "", "c", &front}, {"offCanvas", &offCanvas, "o"}};
    auto& game = w.Create("Game").Add<KeyProbe>();
    game.heard = &heard;
    game.layers = {{"game", nullptr, "g"}};
    auto& later = w.Create("Later").Add<KeyProbe>();
    later.heard = &heard;
    later.layers = {{"later", nullptr, ""}};
  });
  ASSERT_TRUE(world.LoadSceneNow("A"));
  run.Frame();
  auto press = [&](const std::vector<const char*>& keys) {
    heard.clear();
    for (const char* k : keys) world.input.PressKey(k);
    run.Frame();
    for (const char* k : keys) world.input.ReleaseKey(k);
    return heard;
  };
  using Log = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::vector<const char*> keys;
    Log heard;
  };
  const Case cases[] = {
      {"nobody uses it", [] {}, {"z"}, {"top:z", "top2:z", "front:z", "back:z", "game:z", "later:z"}},
      {"the top panel uses it", [] {}, {"t"}, {"top:t"}},
      {"a lower panel uses it", [] {}, {"b"}, {"top:b", "top2:b", "front:b", "back:b"}},
      {"the scene uses it", [] {}, {"g"}, {"top:g", "top2:g", "front:g", "back:g", "game:g"}},
      {"a hidden panel hears nothing", [&] { world.FindPath("Upper/Top")->SetActive(false); }, {"t"},
       {"front:t", "back:t", "game:t", "later:t"}},
      {"a hidden canvas hides its panels", [&] { world.FindPath("Lower")->SetActive(false); }, {"z"},
       {"top:z", "top2:z", "game:z", "later:z"}},
      {"a disabled listener hears nothing", [&] { world.Find("Game")->Get<KeyProbe>()->enabled = false; }, {"g"},
       {"top:g", "top2:g", "front:g", "back:g", "later:g"}},
      // "a" closes the top panel: its second listener no longer hears it, nor "t" after it.
      {"the key that closes the top panel sends the next one lower", [] {}, {"a", "t"},
       {"top:a", "front:a", "back:a", "game:a", "later:a", "front:t", "back:t", "game:t", "later:t"}},
      {"once a frame, in the order pressed", [] {}, {"f", "x", "f"},
       {"top:f", "top2:f", "front:f", "top:x", "top2:x", "front:x", "back:x", "game:x", "later:x"}},
      {"a panel closed by a listener above it in the same pass", [] {}, {"c"},
       {"top:c", "top2:c", "back:c", "game:c", "later:c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* path : {"Upper", "Lower", "Upper/Top", "Lower/Front", "Lower/Back"})
      world.FindPath(path)->SetActive(true);
    world.Find("Game")->Get<KeyProbe>()->enabled = true;
    run.Frame();
    c.setUp();
    EXPECT_EQ(press(c.keys), c.heard);
  }
}

}  // namespace

TEST(InputText, TypedTextLastsOneFrameAndIsLoggedLikeKeys) {
  Input in;
  std::vector<InputEvent> logged;
  in.onEvents = [&](const std::vector<InputEvent>& e) { logged.insert(logged.end(), e.begin(), e.end()); };
  in.TypeText("Zoë ");
  in.Apply({InputEvent::Text, 0, {}, "名前", true});  // as a replay feeds it
  in.PressKey("backspace");
  in.ReleaseKey("backspace");
  in.PressKey("backspace");
  in.NextFrame();
  EXPECT_EQ(in.text(), "Zoë 名前");
  EXPECT_EQ(in.keysDown(), (std::vector<std::string>{"backspace", "backspace"}));
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[1], (InputEvent{InputEvent::Text, 0, {}, "名前", true}));
  in.NextFrame();
  EXPECT_EQ(in.text(), "");
  EXPECT_TRUE(in.keysDown().empty());

  EXPECT_FALSE(in.typing());
  in.StartText({1, 2, 3, 4}, "Zoë");
  ASSERT_TRUE(in.textField());
  EXPECT_EQ(in.textField()->current, "Zoë");
  EXPECT_TRUE(in.typing());
  in.StopText();
  EXPECT_FALSE(in.textField());
}
