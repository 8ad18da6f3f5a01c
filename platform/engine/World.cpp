#include "platform/engine/World.h"

#include <algorithm>
#include <cstdio>

namespace pe {

namespace {
World* g_current = nullptr;
}

long CurrentFrameForRoutines() { return g_current ? g_current->time.frameCount : 0; }
float CurrentTimeForRoutines() { return g_current ? g_current->time.time : 0; }
GameObject* FindPathInCurrentWorld(const std::string& path) { return g_current ? g_current->FindPath(path) : nullptr; }

// ---------------------------------------------------------------- Input

bool Input::GetKeyDown(const std::string& key) const {
  return std::find(keysDown_.begin(), keysDown_.end(), key) != keysDown_.end();
}
bool Input::KeyHeld(const std::string& key) const {
  return std::find(keysHeld_.begin(), keysHeld_.end(), key) != keysHeld_.end();
}
void Input::BeginTouch(int id, Vec2 p) {
  pending_.push_back({Pending::Begin, id, p});
  if (onEvents) log_.push_back({InputEvent::Begin, id, p, {}, true});
}
void Input::MoveTouch(int id, Vec2 p) {
  pending_.push_back({Pending::Move, id, p});
  if (onEvents) log_.push_back({InputEvent::Move, id, p, {}, true});
}
void Input::EndTouch(int id) {
  pending_.push_back({Pending::End, id, {}});
  if (onEvents) log_.push_back({InputEvent::End, id, {}, {}, true});
}
void Input::PressKey(const std::string& key) {
  keysQueued_.push_back(key);
  if (!KeyHeld(key)) keysHeld_.push_back(key);
  if (onEvents) log_.push_back({InputEvent::KeyDown, 0, {}, key, true});
}
void Input::ReleaseKey(const std::string& key) {
  keysHeld_.erase(std::remove(keysHeld_.begin(), keysHeld_.end(), key), keysHeld_.end());
  if (onEvents) log_.push_back({InputEvent::KeyUp, 0, {}, key, true});
}
void Input::Apply(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Begin: BeginTouch(e.fingerId, e.position); break;
    case InputEvent::Move: MoveTouch(e.fingerId, e.position); break;
    case InputEvent::End: EndTouch(e.fingerId); break;
    case InputEvent::KeyDown: PressKey(e.key); break;
    case InputEvent::KeyUp: ReleaseKey(e.key); break;
    case InputEvent::Focus:
      if (onEvents) log_.push_back(e);
      break;
  }
}
bool Input::TakenByUi(int id) const { return std::find(uiTaken.begin(), uiTaken.end(), id) != uiTaken.end(); }

void Input::NextFrame() {
  if (onEvents && !log_.empty()) onEvents(log_);
  log_.clear();
  uiTaken.clear();
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                 touches_.end());
  for (auto& t : touches_) t.phase = TouchPhase::Stationary;
  std::vector<Pending> later;
  std::vector<int> begunNow;
  for (auto& p : pending_) {
    bool begun = std::find(begunNow.begin(), begunNow.end(), p.id) != begunNow.end();
    if (p.kind != Pending::Begin && begun) {
      later.push_back(p);  // a touch lives at least one frame before it moves or ends
      continue;
    }
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == p.id; });
    switch (p.kind) {
      case Pending::Begin:
        if (it != touches_.end()) touches_.erase(it);
        touches_.push_back({p.id, p.pos, TouchPhase::Began});
        begunNow.push_back(p.id);
        break;
      case Pending::Move:
        if (it != touches_.end()) {
          it->position = p.pos;
          it->phase = TouchPhase::Moved;
        }
        break;
      case Pending::End:
        if (it != touches_.end()) it->phase = TouchPhase::Ended;
        break;
    }
  }
  pending_ = std::move(later);
  keysDown_ = std::move(keysQueued_);
  keysQueued_.clear();
}

// ---------------------------------------------------------------- Camera, Random

Vec3 Camera::ScreenToWorldPoint(Vec2 px) const {
  float half = screen.y * 0.5f;
  if (half <= 0) return {};
  return {(px.x - screen.x * 0.5f) / half * orthographicSize, (px.y - half) / half * orthographicSize, 0};
}

Vec2 Camera::WorldToScreenPoint(Vec3 w) const {
  float half = screen.y * 0.5f;
  return {w.x / orthographicSize * half + screen.x * 0.5f, w.y / orthographicSize * half + half};
}

int Random::Range(int a, int b) {
  if (b <= a) return a;
  unsigned long long span = static_cast<unsigned long long>(static_cast<long long>(b) - a);
  return static_cast<int>(a + static_cast<long long>(gen_() % span));
}

float Random::Range(float a, float b) {
  // 24 random bits over 2^24 - 1 steps, so both ends are reachable.
  float u = static_cast<float>(gen_() >> 40) / 16777215.0f;
  return a + (b - a) * u;
}

// ---------------------------------------------------------------- Resources

template <class M>
static typename M::mapped_type Lookup(const M& m, const std::string& n) {
  auto it = m.find(n);
  return it == m.end() ? nullptr : it->second;
}
SpritePtr Resources::LoadSprite(const std::string& n) const { return Lookup(sprites, n); }
ClipPtr Resources::LoadClip(const std::string& n) const { return Lookup(clips, n); }
ControllerPtr Resources::LoadController(const std::string& n) const { return Lookup(controllers, n); }
SnapshotPtr Resources::LoadSnapshot(const std::string& n) const { return Lookup(snapshots, n); }

// ---------------------------------------------------------------- World

World::World() {
  previous_ = g_current;
  g_current = this;
}

World::~World() {
  // Take everything down while the world is still whole.
  g_current = this;
  for (auto& r : roots_) r->live_ = false;
  roots_.clear();
  templates_.clear();
  g_current = previous_;
}

World* World::Current() { return g_current; }

bool World::ReportOnce(const std::string& key, const std::string& message) {
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return false;
  reported_.push_back(key);
  std::fprintf(stderr, "pulsora: %s\n", message.c_str());
  return true;
}

void World::RegisterScene(const std::string& name, SceneBuilder builder) { scenes_[name] = std::move(builder); }

bool World::LoadScene(const std::string& name) {
  if (!HasScene(name)) {
    lastError = "unknown scene \"" + name + "\"";
    std::fprintf(stderr, "pulsora: cannot load %s\n", lastError.c_str());
    return false;
  }
  pendingScene_ = name;
  return true;
}

bool World::LoadSceneNow(const std::string& name) {
  if (!LoadScene(name)) return false;
  World* prev = g_current;
  g_current = this;
  ProcessSceneLoad();
  g_current = prev;
  return true;
}

int World::SubscribeSceneLoaded(std::function<void(const std::string&)> fn) {
  int t = nextToken_++;
  sceneLoaded_[t] = std::move(fn);
  return t;
}

void World::UnsubscribeSceneLoaded(int token) { sceneLoaded_.erase(token); }

std::shared_ptr<GameObject> World::NewObject(const std::string& name) {
  return std::make_shared<GameObject>(this, name);
}

GameObject& World::Create(const std::string& name, GameObject* parent) {
  auto o = NewObject(name);
  GameObject& ref = *o;
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
    o->isPrefab_ = parent->isPrefab_;
  } else {
    roots_.push_back(o);
  }
  return ref;
}

GameObject& World::CreateTemplate(const std::string& name) {
  auto o = NewObject(name);
  o->isPrefab_ = true;
  templates_.push_back(o);
  return *o;
}

std::shared_ptr<GameObject> World::CloneTree(const GameObject& src) {
  auto o = NewObject(src.name);
  o->tag = src.tag;
  o->layer = src.layer;
  o->localPosition = src.localPosition;
  o->localScale = src.localScale;
  o->localRotation = src.localRotation;
  o->active_ = src.active_;
  for (auto& c : src.components_) o->AddComponent(c->Clone());
  for (auto& ch : src.children_) {
    auto child = CloneTree(*ch);
    child->parent_ = o.get();
    o->children_.push_back(child);
  }
  return o;
}

GameObject& World::Instantiate(const GameObject& original, Vec3 position) {
  auto o = CloneTree(original);
  o->localPosition = position;
  roots_.push_back(o);
  MakeLive(*o);
  return *o;
}

void World::MakeLive(GameObject& o) {
  std::function<void(GameObject&)> mark = [&](GameObject& g) {
    g.live_ = true;
    for (auto& c : g.children_) mark(*c);
  };
  mark(o);
  if (o.activeInHierarchy()) Activated(o);
}

void World::Activated(GameObject& o) {
  auto keep = o.shared_from_this();
  for (size_t i = 0; i < o.components_.size(); ++i) {
    o.components_[i]->OnActivated();
    if (!o.activeInHierarchy()) return;  // switched itself off in Awake/OnEnable
  }
  auto children = o.children_;
  for (auto& c : children)
    if (c->active_ && c->parent_ == &o) Activated(*c);
}

void World::Deactivated(GameObject& o) {
  auto keep = o.shared_from_this();
  for (auto& c : o.components_) c->OnDeactivated();
  auto children = o.children_;
  for (auto& c : children)
    if (c->active_ && c->parent_ == &o) Deactivated(*c);
}

void World::Destroy(GameObject* obj) {
  if (!obj || obj->destroyPending_ || obj->isPrefab_) return;
  std::function<void(GameObject&)> mark = [&](GameObject& g) {
    g.destroyPending_ = true;
    for (auto& c : g.children_) mark(*c);
  };
  mark(*obj);
  destroyQueue_.push_back(obj->weak_from_this());
}

void World::DontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  GameObject* root = obj;
  while (root->parent_) root = root->parent_;
  root->persistent_ = true;
}

void World::DestroyNow(const std::shared_ptr<GameObject>& o) {
  if (o->live_ && o->activeInHierarchy()) Deactivated(*o);
  std::function<void(GameObject&)> finish = [&](GameObject& g) {
    for (auto& c : g.components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->awoken_) b->OnDestroy();
    g.live_ = false;
    for (auto& c : g.children_) finish(*c);
  };
  finish(*o);
  auto& from = o->parent_ ? o->parent_->children_ : roots_;
  from.erase(std::remove(from.begin(), from.end(), o), from.end());
}

void World::ProcessDestroys() {
  while (!destroyQueue_.empty()) {
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& w : queue)
      if (auto o = w.lock()) DestroyNow(o);
  }
}

void World::BuildScene(const std::string& name) {
  size_t first = roots_.size();
  building_ = true;
  scenes_[name](*this);
  building_ = false;
  activeScene_ = name;
  std::vector<std::shared_ptr<GameObject>> fresh(roots_.begin() + static_cast<long>(first), roots_.end());
  for (auto& o : fresh)
    if (!o->live_) MakeLive(*o);
}

void World::ProcessSceneLoad() {
  if (pendingScene_.empty()) return;
  std::string name = std::move(pendingScene_);
  pendingScene_.clear();
  auto old = roots_;
  for (auto& o : old)
    if (!o->persistent_) DestroyNow(o);
  templates_.clear();
  scheduled_.erase(std::remove_if(scheduled_.begin(), scheduled_.end(), [](const Scheduled& s) { return !s.target; }),
                   scheduled_.end());
  BuildScene(name);
  auto handlers = sceneLoaded_;
  for (auto& [token, fn] : handlers)
    if (sceneLoaded_.count(token)) fn(name);
}

void World::ForEachLive(const std::function<void(GameObject&)>& fn, bool activeOnly) const {
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
    if (!g.live_) return;
    if (activeOnly && !g.active_) return;
    fn(g);
    for (auto& c : g.children_) walk(*c);
  };
  for (auto& r : roots_) walk(*r);
}

GameObject* World::Find(const std::string& name) const {
  GameObject* best = nullptr;
  ForEachLive([&](GameObject& g) {
    if (g.name == name && (!best || g.id() < best->id())) best = &g;
  });
  return best;
}

GameObject* World::FindPath(const std::string& path) const {
  size_t slash = path.find('/');
  std::string head = path.substr(0, slash);
  GameObject* best = nullptr;
  ForEachLive(
      [&](GameObject& g) {
        if (g.name == head && (!best || g.id() < best->id())) best = &g;
      },
      false);
  if (!best || slash == std::string::npos) return best;
  return best->Child(std::string_view(path).substr(slash + 1));
}

GameObject* World::FindWithBehaviour(const std::string& typeName) const {
  GameObject* best = nullptr;
  ForEachLive(
      [&](GameObject& g) {
        if (best) return;
        for (auto& c : g.components())
          if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->Type().name == typeName) {
            best = &g;
            return;
          }
      },
      false);
  return best;
}

void World::Schedule(Behaviour* b, const std::string& op, float delay) {
  scheduled_.push_back({Ref<Behaviour>(b), op, time.time + std::max(0.0f, delay), scheduleSeq_++});
}

void World::CancelScheduled(Behaviour* b) {
  scheduled_.erase(std::remove_if(scheduled_.begin(), scheduled_.end(),
                                  [b](const Scheduled& s) { return s.target.get() == b || !s.target; }),
                   scheduled_.end());
}

bool World::HasScheduled(const Behaviour* b) const {
  for (auto& s : scheduled_)
    if (s.target.get() == b) return true;
  return false;
}

bool World::CallOp(Behaviour& b, const std::string& op, const Json& args, Json* result, std::string* err) {
  const TypeInfo::Op* o = b.Type().FindOp(op);
  std::string local;
  if (!err) err = &local;
  if (!o) {
    *err = b.Type().name + " has no operation " + op;
    return false;
  }
  return o->call(b, args.is_null() ? Json::array() : args, result, err);
}

GameObject* World::UiTargetAt(Vec2 screen) const {
  // Canvases in draw order; within one, later objects lie on top.
  std::vector<GameObject*> canvases;
  for (auto& r : roots_)
    if (r->live_ && r->active_ && r->Get<Canvas>()) canvases.push_back(r.get());
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](GameObject* a, GameObject* b) { return a->Get<Canvas>()->order < b->Get<Canvas>()->order; });
  GameObject* top = nullptr;
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
    if (!g.active_) return;
    if (g.rect()) {
      auto* img = g.Get<UiImage>();
      bool target = (img && img->raycastTarget) || g.Get<Button>();
      if (target && ScreenRect(g).Contains(screen)) top = &g;
    }
    for (auto& c : g.children_) walk(*c);
  };
  for (GameObject* c : canvases) walk(*c);
  return top;
}

void World::DispatchUiTouches() {
  for (const Touch& t : input.touches()) {
    if (t.phase != TouchPhase::Began) continue;
    GameObject* top = UiTargetAt(t.position);
    for (GameObject* g = top; g; g = g->parent_) {
      if (auto* b = g->Get<Button>()) {
        input.uiTaken.push_back(t.fingerId);
        if (b->interactable && b->onClick) {
          b->pressedAt = time.unscaledTime;
          if (onButtonClick) onButtonClick(*g);
          auto fn = b->onClick;
          fn();
        }
        break;
      }
    }
    if (top && !input.TakenByUi(t.fingerId)) input.uiTaken.push_back(t.fingerId);
  }
}

float World::SafeAreaTopInWorld() const {
  if (safeAreaTop <= 0) return 0;
  const float h = screenSize().y;
  return camera.ScreenToWorldPoint({0, h}).y - camera.ScreenToWorldPoint({0, h - safeAreaTop}).y;
}

void World::SetFocused(bool on) {
  if (on == focused) return;
  focused = on;
  input.Apply({InputEvent::Focus, 0, {}, {}, on});
}

void World::Step(float dt) {
  World* prev = g_current;
  g_current = this;
  time.unscaledDeltaTime = dt;
  time.deltaTime = dt * time.timeScale;
  time.time += time.deltaTime;
  time.unscaledTime += dt;
  time.frameCount++;

  // Objects created at run time become live once their creator has finished with them.
  {
    std::vector<std::shared_ptr<GameObject>> pending;
    std::function<void(const std::shared_ptr<GameObject>&)> scan = [&](const std::shared_ptr<GameObject>& g) {
      if (!g->live_) {
        pending.push_back(g);
        return;
      }
      for (auto& c : g->children_) scan(c);
    };
    for (auto& r : std::vector<std::shared_ptr<GameObject>>(roots_)) scan(r);
    for (auto& g : pending)
      if (!g->parent_ || g->parent_->live_) MakeLive(*g);
  }

  input.NextFrame();
  // What the microphone heard since the last frame is there for this frame's behaviours.
  recorder.Advance(time.unscaledDeltaTime);
  DispatchUiTouches();

  std::vector<Behaviour*> behaviours;
  auto collect = [&] {
    behaviours.clear();
    ForEachLive([&](GameObject& g) {
      for (auto& c : g.components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours.push_back(b);
    });
  };
  auto runnable = [](Behaviour* b) { return b->owner()->live() && b->enabled && b->owner()->activeInHierarchy(); };

  collect();
  for (Behaviour* b : behaviours)
    if (runnable(b) && !b->started_) {
      b->started_ = true;
      b->Start();
    }

  fixedAccumulator_ += time.deltaTime;
  for (int i = 0; i < 8 && fixedAccumulator_ >= time.fixedDeltaTime * 0.999f; ++i) {
    physics.Step(*this, time.fixedDeltaTime);
    fixedAccumulator_ -= time.fixedDeltaTime;
  }
  if (fixedAccumulator_ > time.fixedDeltaTime) fixedAccumulator_ = 0;  // fell behind: drop, never spiral

  collect();
  for (Behaviour* b : behaviours)
    if (runnable(b) && b->started_) b->Update();

  // Scheduled calls that are due, earliest first.
  for (;;) {
    auto due = scheduled_.end();
    for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it)
      if (it->due <= time.time && (due == scheduled_.end() || it->due < due->due || (it->due == due->due && it->seq < due->seq)))
        due = it;
    if (due == scheduled_.end()) break;
    Scheduled s = *due;
    scheduled_.erase(due);
    if (Behaviour* b = s.target.get()) {
      std::string err;
      if (!CallOp(*b, s.op, Json::array(), nullptr, &err)) std::fprintf(stderr, "pulsora: %s\n", err.c_str());
    }
  }

  collect();
  for (Behaviour* b : behaviours) {
    if (!runnable(b)) continue;
    for (size_t i = 0; i < b->routines_.size(); ++i) b->routines_[i].Poll(time.frameCount);
    auto& rs = b->routines_;
    rs.erase(std::remove_if(rs.begin(), rs.end(), [](const Routine& r) { return r.Done(); }), rs.end());
  }

  std::vector<Animator*> animators;
  ForEachLive([&](GameObject& g) {
    if (auto* a = g.Get<Animator>()) animators.push_back(a);
  });
  for (Animator* a : animators) {
    // An earlier animator's hook may have hidden or destroyed this one's object.
    if (!a->owner()->live() || !a->owner()->activeInHierarchy()) continue;
    a->Advance(a->unscaledTime ? time.unscaledDeltaTime : time.deltaTime);
  }

  collect();
  for (Behaviour* b : behaviours)
    if (runnable(b) && b->started_) b->LateUpdate();

  mixer.Advance(time.unscaledDeltaTime, audioDevice);
  for (auto& hook : frameHooks) hook(*this);

  ProcessDestroys();
  ProcessSceneLoad();
  ProcessDestroys();  // what the new scene's creation steps removed goes with this frame
  g_current = prev;
}

}  // namespace pe
