#include "platform/engine/World.h"

#include <algorithm>
#include <cstdio>

namespace pe {

GameObject* FindPathIn(const World& world, const std::string& path) { return world.FindPath(path); }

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
void Input::GameTap(int id, Vec2 p) {
  pending_.push_back({Pending::Begin, id, p});
  pending_.push_back({Pending::End, id, {}});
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
void Input::TypeText(const std::string& utf8) {
  if (utf8.empty()) return;
  textQueued_ += utf8;
  if (onEvents) log_.push_back({InputEvent::Text, 0, {}, utf8, true});
}
void Input::StartText(Rect area, std::string current) { textField_ = TextField{area, std::move(current)}; }
void Input::StopText() { textField_.reset(); }
void Input::Apply(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Begin: BeginTouch(e.fingerId, e.position); break;
    case InputEvent::Move: MoveTouch(e.fingerId, e.position); break;
    case InputEvent::End: EndTouch(e.fingerId); break;
    case InputEvent::KeyDown: PressKey(e.key); break;
    case InputEvent::KeyUp: ReleaseKey(e.key); break;
    case InputEvent::Text: TypeText(e.key); break;
    case InputEvent::Focus:
      if (onEvents) log_.push_back(e);
      break;
  }
}
bool Input::TakenByUi(int id) const { return std::find(uiTaken.begin(), uiTaken.end(), id) != uiTaken.end(); }

void Input::NextFrame() {
  if (onEvents && !log_.empty()) onEvents(log_);
  log_.clear();
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                 touches_.end());
  // A touch that is over is no longer anyone's.
  auto alive = [this](int id) {
    return std::any_of(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
  };
  uiTaken.erase(std::remove_if(uiTaken.begin(), uiTaken.end(), [&](int id) { return !alive(id); }), uiTaken.end());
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
        if (it != touches_.end()) {
          touches_.erase(it);
          uiTaken.erase(std::remove(uiTaken.begin(), uiTaken.end(), p.id), uiTaken.end());  // a new touch
        }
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
  text_ = std::move(textQueued_);
  textQueued_.clear();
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

World::World() = default;

World::~World() {
  // Take everything down while the world is still whole.
  for (auto& r : roots_) r->live_ = false;
  roots_.clear();
  templates_.clear();
}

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
  ProcessSceneLoad();
  uiTargetsStale_ = true;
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
  maybeNotLive_ = true;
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
  struct Mark {
    static void Run(GameObject& g) {
      g.live_ = true;
      for (auto& c : g.children_) Run(*c);
    }
  };
  Mark::Run(o);
  TreeChanged();
  if (o.activeInHierarchy()) Activated(o);
}

void World::Activated(GameObject& o) {
  TreeChanged();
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
  TreeChanged();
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
  struct Finish {
    static void Run(GameObject& g) {
      for (auto& c : g.components_)
        if (c->hooks() & Component::kBehaviourHook)
          if (auto* b = static_cast<Behaviour*>(c.get()); b->awoken_) b->OnDestroy();
      g.live_ = false;
      for (auto& c : g.children_) Run(*c);
    }
  };
  Finish::Run(*o);
  TreeChanged();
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

static void WalkLive(GameObject& g, const std::function<void(GameObject&)>& fn, bool activeOnly) {
  if (!g.live() || (activeOnly && !g.activeSelf())) return;
  fn(g);
  for (auto& c : g.children()) WalkLive(*c, fn, activeOnly);
}

void World::ForEachLive(const std::function<void(GameObject&)>& fn, bool activeOnly) const {
  for (auto& r : roots_) WalkLive(*r, fn, activeOnly);
}

const World::LiveIndex& World::Index() {
  if (!indexStale_) return index_;
  indexStale_ = false;
  index_.behaviours.clear();
  index_.updates.clear();
  index_.lateUpdates.clear();
  index_.animators.clear();
  index_.bodies.clear();
  for (auto& r : roots_) IndexTree(*r);
  return index_;
}

void World::IndexTree(GameObject& g) {
  if (!g.live_ || !g.active_) return;
  Animator* animator = nullptr;
  Collider2D* collider = nullptr;
  Rigidbody2D* body = nullptr;
  for (auto& c : g.components_) {
    unsigned hooks = c->hooks();
    const void* key = c->classKey();
    if (hooks & Component::kBehaviourHook) {
      auto* b = static_cast<Behaviour*>(c.get());
      index_.behaviours.push_back(b);
      if (hooks & Component::kUpdateHook) index_.updates.push_back(b);
      if (hooks & Component::kLateUpdateHook) index_.lateUpdates.push_back(b);
    } else if (key == &ComponentKey<Animator>::key) {
      if (!animator) animator = static_cast<Animator*>(c.get());
    } else if (key == &ComponentKey<Collider2D>::key) {
      if (!collider) collider = static_cast<Collider2D*>(c.get());
    } else if (key == &ComponentKey<Rigidbody2D>::key) {
      if (!body) body = static_cast<Rigidbody2D*>(c.get());
    }
  }
  if (animator) index_.animators.push_back(animator);
  if (collider || body) index_.bodies.push_back({&g, collider, body});
  for (auto& c : g.children_) IndexTree(*c);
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

GameObject* World::BindPath(std::string_view path) const {
  size_t slash = path.find('/');
  GameObject* head = Find(std::string(path.substr(0, slash)));
  if (!head || slash == std::string_view::npos) return head;
  return head->Child(path.substr(slash + 1));
}

GameObject* World::FindWithBehaviour(const std::string& typeName) const {
  GameObject* best = nullptr;
  ForEachLive(
      [&](GameObject& g) {
        if (best) return;
        for (auto& c : g.components())
          if ((c->hooks() & Component::kBehaviourHook) && static_cast<Behaviour*>(c.get())->Type().name == typeName) {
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

namespace {

// The live, shown canvases in the order they are drawn; within one, later objects lie on top.
std::vector<GameObject*> CanvasesInDrawOrder(const std::vector<std::shared_ptr<GameObject>>& roots) {
  std::vector<GameObject*> canvases;
  for (auto& r : roots)
    if (r->live() && r->activeSelf() && r->Get<Canvas>()) canvases.push_back(r.get());
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](GameObject* a, GameObject* b) { return a->Get<Canvas>()->order < b->Get<Canvas>()->order; });
  return canvases;
}

}  // namespace

std::vector<const GameObject*> World::UiDrawOrder() const {
  std::vector<const GameObject*> order;
  auto walk = [&](auto& self, const GameObject& g) -> void {
    if (!g.active_) return;
    order.push_back(&g);
    for (auto& c : g.children_) self(self, *c);
  };
  for (GameObject* c : CanvasesInDrawOrder(roots_)) walk(walk, *c);
  return order;
}

void World::DispatchKeys() {
  std::vector<std::string> offered;
  for (const std::string& key : input.keysDown()) {
    if (std::find(offered.begin(), offered.end(), key) != offered.end()) continue;  // once a frame
    offered.push_back(key);
    // What is on top is looked at again for every key: the one before may have opened or
    // closed a panel.
    struct Layer {
      long place;  // in the draw order; -1 for the scene under every panel
      Behaviour* behaviour;
      size_t index;
      const GameObject* panel;  // null for the scene's
    };
    std::vector<Layer> layers;
    std::vector<const GameObject*> drawn;
    for (Behaviour* b : Index().behaviours) {
      if (b->keyLayers_.empty() || !b->started_ || !b->enabled || !b->owner()->live() ||
          !b->owner()->activeInHierarchy())
        continue;
      for (size_t i = 0; i < b->keyLayers_.size(); ++i) {
        const Behaviour::KeyLayer& l = b->keyLayers_[i];
        if (l.scene) {
          layers.push_back({-1, b, i, nullptr});
          continue;
        }
        const GameObject* panel = l.panel.get();
        if (!panel || !panel->live() || !panel->activeInHierarchy()) continue;
        if (drawn.empty()) drawn = UiDrawOrder();
        auto at = std::find(drawn.begin(), drawn.end(), panel);
        if (at == drawn.end()) continue;  // not on a canvas: nothing shows it
        layers.push_back({static_cast<long>(at - drawn.begin()), b, i, panel});
      }
    }
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.place > b.place; });
    for (const Layer& l : layers) {
      // A listener before this one may have hidden or destroyed this one's object or panel.
      Behaviour* b = l.behaviour;
      if (!b->owner()->live() || !b->owner()->activeInHierarchy() || !b->enabled) continue;
      if (l.panel && (!l.panel->live() || !l.panel->activeInHierarchy())) continue;
      Behaviour::KeyListener listener = b->keyLayers_[l.index].listener;  // it may listen anew
      if (listener(key)) break;
    }
  }
  uiTargetsStale_ = true;  // a key may have opened or closed something
}

const std::vector<World::UiTarget>& World::UiTargets() const {
  if (!uiTargetsStale_) return uiTargets_;
  uiTargetsStale_ = false;
  uiTargets_.clear();
  const std::vector<GameObject*> canvases = CanvasesInDrawOrder(roots_);
  const Rect screen{0, 0, camera.screen.x, camera.screen.y};
  const float unit = camera.screen.y / Canvas::kReferenceHeight;
  // Rectangles are laid out on the way down, as ScreenRect lays out each one from its canvas.
  auto walk = [&](auto& self, GameObject& g, const Rect& parent, Button* inside) -> void {
    if (!g.active_) return;
    Rect r = screen;  // what has no rectangle (or is a canvas) lays its children out in the screen
    if (auto* button = g.Get<Button>()) inside = button;
    if (g.rect()) {
      if (g.parent_ || !g.Get<Canvas>()) r = PlaceInParent(g, parent, unit);
      auto* img = g.Get<UiImage>();
      if ((img && img->raycastTarget) || g.Get<Button>()) uiTargets_.push_back({&g, r, inside});
    }
    for (auto& c : g.children_) self(self, *c, r, inside);
  };
  for (GameObject* c : canvases)
    if (c->Get<Canvas>()->takesTouches) walk(walk, *c, screen, nullptr);
  return uiTargets_;
}

const World::UiTarget* World::TopUiTarget(Vec2 screen) const {
  const auto& targets = UiTargets();
  for (auto it = targets.rbegin(); it != targets.rend(); ++it)
    if (it->rect.Contains(screen)) return &*it;
  return nullptr;
}

GameObject* World::UiTargetAt(Vec2 screen) const {
  const UiTarget* top = TopUiTarget(screen);
  return top ? top->object : nullptr;
}

Button* World::UiControlAt(Vec2 screen) {
  const UiTarget* top = TopUiTarget(screen);
  Button* b = top ? top->button : nullptr;
  if (!b || !b->interactable) return nullptr;
  if (!b->giveWayTo.empty() && physics.OverlapPoint(*this, camera.ScreenToWorldPoint(screen).xy(), b->giveWayTo))
    return nullptr;
  return b;
}

void World::GuardUi(Rect area, float seconds) { uiGuards_.push_back({area, time.unscaledTime + seconds}); }

void World::DispatchUiTouches() {
  const float now = time.unscaledTime;
  uiGuards_.erase(std::remove_if(uiGuards_.begin(), uiGuards_.end(), [now](const UiGuard& g) { return g.until < now; }),
                  uiGuards_.end());
  for (const Touch& t : input.touches()) {
    if (t.phase != TouchPhase::Began) continue;
    if (std::any_of(uiGuards_.begin(), uiGuards_.end(), [&](const UiGuard& g) { return g.area.Contains(t.position); })) {
      input.uiTaken.push_back(t.fingerId);
      continue;
    }
    Button* b = UiControlAt(t.position);
    if (!b) continue;
    input.uiTaken.push_back(t.fingerId);
    if (b->onClick) {
      b->pressedAt = time.unscaledTime;
      if (onButtonClick) onButtonClick(*b->owner());
      auto fn = b->onClick;
      fn();
      uiTargetsStale_ = true;  // the press may have opened or closed something
    }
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
  time.unscaledDeltaTime = dt;
  time.deltaTime = dt * time.timeScale;
  time.time += time.deltaTime;
  time.unscaledTime += dt;
  time.frameCount++;

  // Objects created at run time become live once their creator has finished with them.
  if (maybeNotLive_) {
    maybeNotLive_ = false;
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

  uiTargetsStale_ = true;
  input.NextFrame();
  // What the microphone heard since the last frame is there for this frame's behaviours.
  recorder.Advance(time.unscaledDeltaTime);
  DispatchUiTouches();

  // Each phase walks the index as it stands when the phase begins, so what one phase adds
  // or hides counts from the next one on.
  auto runnable = [](Behaviour* b) { return b->owner()->live() && b->enabled && b->owner()->activeInHierarchy(); };

  pass_ = Index().behaviours;
  for (Behaviour* b : pass_)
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

  if (!input.keysDown().empty()) DispatchKeys();

  pass_ = Index().updates;
  for (Behaviour* b : pass_)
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

  pass_ = Index().behaviours;
  for (Behaviour* b : pass_) {
    if (b->routines_.empty() || !runnable(b)) continue;
    for (size_t i = 0; i < b->routines_.size(); ++i) b->routines_[i].Poll(time.frameCount);
    auto& rs = b->routines_;
    rs.erase(std::remove_if(rs.begin(), rs.end(), [](const Routine& r) { return r.Done(); }), rs.end());
  }

  animatorPass_ = Index().animators;
  for (Animator* a : animatorPass_) {
    // An earlier animator's hook may have hidden or destroyed this one's object.
    if (!a->owner()->live() || !a->owner()->activeInHierarchy()) continue;
    a->Advance(a->unscaledTime ? time.unscaledDeltaTime : time.deltaTime);
  }

  pass_ = Index().lateUpdates;
  for (Behaviour* b : pass_)
    if (runnable(b) && b->started_) b->LateUpdate();

  mixer.Advance(time.unscaledDeltaTime, audioDevice);
  for (auto& hook : frameHooks) hook(*this);

  ProcessDestroys();
  ProcessSceneLoad();
  ProcessDestroys();  // what the new scene's creation steps removed goes with this frame
  uiTargetsStale_ = true;
}

}  // namespace pe
