#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/Animation.h"
#include "platform/engine/Audio.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Microphone.h"
#include "platform/engine/Physics.h"

namespace ps {
struct Services;
}

namespace pe {

struct Time {
  float deltaTime = 0;          // scaled by timeScale
  float unscaledDeltaTime = 0;
  float time = 0;               // scaled seconds since start
  float unscaledTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 1.0f / 60.0f;
  long frameCount = 0;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;  // screen pixels, origin bottom-left, y up
  TouchPhase phase = TouchPhase::Began;
};

// One thing a backend told the input between two frames.
struct InputEvent {
  enum Kind : unsigned char { Begin, Move, End, KeyDown, KeyUp, Focus, Text };
  Kind kind = Begin;
  int fingerId = 0;  // touches
  Vec2 position;     // Begin and Move
  std::string key;   // KeyDown and KeyUp: the key's name; Text: the typed text (UTF-8)
  bool on = true;    // Focus: the window has the focus again (false: it lost it)
  bool operator==(const InputEvent&) const = default;
};

// The frame's touches and keys. A backend feeds it between frames; the mouse arrives as
// touch 0.
class Input {
 public:
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int i) const { return touches_.at(static_cast<size_t>(i)); }
  // A key that went down this frame: "k", "escape", "space", "1", "f11", "return" ...
  // Behaviours take keys through Behaviour::ListenForKeys, which hears them top panel
  // first; this is where a frame's keys are seen whole (a recorder, a test).
  bool GetKeyDown(const std::string& key) const;
  // This frame's keys in the order they went down.
  const std::vector<std::string>& keysDown() const { return keysDown_; }
  bool KeyHeld(const std::string& key) const;
  // What was typed this frame (UTF-8: any script, accents, an input method's words), in the
  // order it came; empty when nothing was. Keys that edit (backspace, return) stay keys.
  const std::string& text() const { return text_; }

  // A text field being edited asks the backend for typed text: `area` is where the field
  // is on screen (screen pixels, y up), `current` what it holds now, for a backend that
  // edits in a field of its own (a browser page's input element, which brings up a phone's
  // keyboard). Called again whenever either changes; StopText once editing ends.
  struct TextField {
    Rect area;
    std::string current;
    bool operator==(const TextField&) const = default;
  };
  void StartText(Rect area, std::string current);
  void StopText();
  const std::optional<TextField>& textField() const { return textField_; }
  bool typing() const { return textField_.has_value(); }
  // A text field on screen that a tap would start editing, while it is not being edited:
  // a backend whose keyboard comes up only for a tap on an input element of its own (a
  // phone's browser) lays that element over it, and passes the tap on to the game as a
  // touch. The field's owner sets it every frame; none by default.
  void OfferTextField(std::optional<Rect> area) { offeredField_ = area; }
  const std::optional<Rect>& offeredTextField() const { return offeredField_; }
  // Set by a backend while it delivers typed text for the field (a window's text input):
  // the keys that type it then only edit. Without it (headless) a field may type keys.
  void SetTypedByBackend(bool on) { typedByBackend_ = on; }
  bool typedByBackend() const { return typedByBackend_; }

  // Backend side: what happens before the next frame.
  void BeginTouch(int fingerId, Vec2 screen);
  void MoveTouch(int fingerId, Vec2 screen);
  void EndTouch(int fingerId);
  // A quick tap the game makes of its own from something already fed (a colour key): it
  // begins with the next frame and ends in the one after, like a backend's, but is not
  // told to onEvents. What a recorder keeps is what the backend fed; played back, the same
  // key makes the same tap again.
  void GameTap(int fingerId, Vec2 screen);
  void PressKey(const std::string& key);
  void ReleaseKey(const std::string& key);
  void TypeText(const std::string& utf8);
  // Called by the world at the start of a frame: turns queued events into this frame's state.
  void NextFrame();
  // Feeds one recorded event, as the backend call it stands for would.
  void Apply(const InputEvent& e);
  // Called at the start of every frame with what the backend fed since the last one, in
  // order (a replay recorder listens here).
  std::function<void(const std::vector<InputEvent>&)> onEvents;
  // Touches taken by the UI (a pressed button), by finger id; the others are the world's.
  // A touch stays taken for the rest of its life, its end included: what a press closed
  // leaves nothing under it for that finger to reach.
  std::vector<int> uiTaken;
  bool TakenByUi(int fingerId) const;

 private:
  struct Pending {
    enum Kind { Begin, Move, End } kind;
    int id;
    Vec2 pos;
  };
  std::vector<Pending> pending_;
  std::vector<Touch> touches_;
  std::vector<std::string> keysQueued_, keysDown_, keysHeld_;
  std::string textQueued_, text_;
  std::optional<TextField> textField_;
  std::optional<Rect> offeredField_;
  bool typedByBackend_ = false;
  std::vector<InputEvent> log_;
};

// Orthographic camera centred on the world origin: `orthographicSize` world units from the
// centre to the top edge.
class Camera {
 public:
  float orthographicSize = 5;
  Vec2 screen{1080, 1920};

  Vec3 ScreenToWorldPoint(Vec2 px) const;
  Vec2 WorldToScreenPoint(Vec3 world) const;
  float PixelsPerUnit() const { return screen.y / (2 * orthographicSize); }
};

// The one seedable random source.
class Random {
 public:
  void Seed(unsigned long long seed) { gen_.seed(seed); }
  // An integer in [a, b): the upper bound is excluded. b <= a gives a.
  int Range(int a, int b);
  // A float in [a, b]: both ends can come up.
  float Range(float a, float b);
  // The next raw draw, without taking it: what the source's state hashes to.
  unsigned long long Peek() const {
    std::mt19937_64 copy = gen_;
    return copy();
  }

 private:
  std::mt19937_64 gen_{12345};
};

// Named assets: sprites, clips, animation controllers, snapshots.
class Resources {
 public:
  std::map<std::string, SpritePtr> sprites;
  std::map<std::string, ClipPtr> clips;
  std::map<std::string, ControllerPtr> controllers;
  std::map<std::string, SnapshotPtr> snapshots;

  SpritePtr LoadSprite(const std::string& name) const;
  ClipPtr LoadClip(const std::string& name) const;
  ControllerPtr LoadController(const std::string& name) const;
  SnapshotPtr LoadSnapshot(const std::string& name) const;
};

// Everything the game runs in: the scene tree, time, input, camera, physics, audio,
// assets, scheduled calls and the scene registry. A backend calls Step once per frame.
class World {
 public:
  using SceneBuilder = std::function<void(World&)>;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Time time;
  Input input;
  Camera camera;
  Random random;
  Resources resources;
  Physics physics;
  Mixer mixer;
  std::shared_ptr<MicrophoneInput> microphone;
  // Records what `microphone` hears into clips (Start, End, IsRecording, GetPosition).
  Microphone recorder{microphone};
  ps::Services* services = nullptr;
  std::string dataPath = ".";
  // False while a replay is checked: the game starts as on a fresh device and keeps what it
  // saves in memory only, so that a check reads nothing of the player's and waits on no disk.
  bool keepsData = true;
  std::string screenshotFolder = ".";  // a setting: where development screenshots go
  std::string systemLanguage = "English";  // "Spanish" for a Spanish system
  // Today's date on the UTC calendar as "YYYY-MM-DD" when fixed (tests, --date); empty:
  // the system clock's.
  std::string fixedDate;
  bool audioDevice = false;                 // a device pulls the mixer
  bool focused = true;                      // false while the window is in the background
  // Saves the last drawn frame as PNG; set by the backend that draws.
  std::function<bool(const std::string& path, std::string* error)> captureScreen;
  // Called with a button that a touch presses, just before its click runs (a click sound).
  std::function<void(GameObject& button)> onButtonClick;
  // Plays the replay file at `path` back, after this frame, from the moment the game had
  // been played `fromSecond` seconds (0: from its start); set by a backend that can show it
  // (empty: the game offers no "watch" buttons).
  std::function<void(const std::string& path, float fromSecond)> watchReplay;
  // Objects the picture leaves out although they stay in the game, with their children (a
  // watched replay hides the live game's controls); empty: every active object is drawn.
  std::function<bool(const GameObject&)> hiddenFromView;
  // Run once per frame after the behaviours (services, tools).
  std::vector<std::function<void(World&)>> frameHooks;

  Vec2 screenSize() const { return camera.screen; }
  void SetScreenSize(Vec2 px) { camera.screen = px; }
  // Pixels at the screen's top that a notch or rounded corners may hide. UI marked
  // `belowSafeArea` moves down by it; the scenes keep their top bars clear of it.
  float safeAreaTop = 0;
  // The same inset in world units.
  float SafeAreaTopInWorld() const;

  // Scenes
  void RegisterScene(const std::string& name, SceneBuilder builder);
  bool HasScene(const std::string& name) const { return scenes_.count(name) > 0; }
  // Asks for `name` to replace the current scene at the end of this frame. An unknown name
  // is refused (false) with a message on stderr; the current scene stays.
  bool LoadScene(const std::string& name);
  // Builds `name` now; used for the first scene.
  bool LoadSceneNow(const std::string& name);
  const std::string& activeScene() const { return activeScene_; }
  bool loadPending() const { return !pendingScene_.empty(); }
  int SubscribeSceneLoaded(std::function<void(const std::string&)> fn);
  void UnsubscribeSceneLoaded(int token);
  std::string lastError;
  // Prints `message` on stderr the first time `key` is reported in this run; true if printed.
  bool ReportOnce(const std::string& key, const std::string& message);
  // What Behaviour::Bind reported in this run: layout names that were missing or undeclared.
  std::vector<std::string> layoutReports;

  // Objects
  // A new root object of the scene being built or of the running scene.
  GameObject& Create(const std::string& name, GameObject* parent = nullptr);
  // A template that lives outside the scene: never found, drawn or updated; copied by
  // Instantiate.
  GameObject& CreateTemplate(const std::string& name);
  // Copies `original` with its children and components at `position` as a new root.
  GameObject& Instantiate(const GameObject& original, Vec3 position);
  // Removes the object with its children at the end of the frame.
  void Destroy(GameObject* obj);
  // Keeps a root object through scene loads.
  void DontDestroyOnLoad(GameObject* obj);

  // The first active object with this name in creation order, or null.
  GameObject* Find(const std::string& name) const;
  // A script path: the first name among all objects (active or not, templates excluded,
  // first in creation order), each further name a child of the one before.
  GameObject* FindPath(const std::string& path) const;
  // A layout name as behaviours bind it: the first active object with the first name,
  // each further name a child of the one before (active or not).
  GameObject* BindPath(std::string_view path) const;
  // The first live object carrying a behaviour of this type name.
  GameObject* FindWithBehaviour(const std::string& typeName) const;
  template <class T>
  T* FindBehaviour() const {
    T* found = nullptr;
    ForEachLive([&](GameObject& o) {
      if (!found)
        if (auto* t = o.Get<T>()) found = t;
    });
    return found;
  }
  const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }
  const std::vector<std::shared_ptr<GameObject>>& templates() const { return templates_; }
  // Every live object, depth first, parents before children.
  void ForEachLive(const std::function<void(GameObject&)>& fn, bool activeOnly = true) const;

  // The topmost UI object that takes touches at this screen point (a button or a panel
  // that blocks what lies under it), or null. The UI is looked at once per frame: what
  // changes between two frames outside a frame's run is seen from the next frame on.
  GameObject* UiTargetAt(Vec2 screen) const;
  // The button a touch beginning at this screen point presses, or null when the touch is
  // the world's. Only a visible, interactable control takes a touch: the topmost UI object
  // there must be that button or lie inside it, and the button must not give way to a
  // collider under the point (Button::giveWayTo). Panels, pictures, labels and disabled
  // controls keep the buttons under them from being pressed but leave the touch to the world.
  Button* UiControlAt(Vec2 screen);
  // Something that took touches at `area` (screen pixels) went away by itself (an advert's
  // card that ended): for `seconds` of unscaled time a touch beginning there is taken and
  // presses nothing, so that a finger aimed at what was there does not land on what lay
  // under it.
  void GuardUi(Rect area, float seconds);

  // Frames
  // Runs one frame of `dt` seconds of unscaled time.
  void Step(float dt);

  // The clocks as they stand between frames, physics' carried time included: a replay
  // starts its game from the same clocks, so scheduled calls fall on the same frames.
  struct Clock {
    Time time;
    float fixedAccumulator = 0;
  };
  Clock SaveClock() const { return {time, fixedAccumulator_}; }
  void RestoreClock(const Clock& c) {
    time = c.time;
    fixedAccumulator_ = c.fixedAccumulator;
  }
  // Sets the window focus as a backend sees it; the change reaches the input's listener
  // with the next frame.
  void SetFocused(bool on);

  // Scheduled calls (see Behaviour::Invoke).
  void Schedule(Behaviour* b, const std::string& op, float delay);
  void CancelScheduled(Behaviour* b);
  bool HasScheduled(const Behaviour* b) const;
  // Calls a registered operation by name; false with `err` when it cannot.
  static bool CallOp(Behaviour& b, const std::string& op, const Json& args, Json* result, std::string* err);

  // What a layer above keeps for this world, one object of each type T: made as T(world)
  // the first time it is asked for, destroyed with the world after the world's objects.
  template <class T>
  T& Keep() {
    std::shared_ptr<void>& slot = kept_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>(*this);
    return *static_cast<T*>(slot.get());
  }

  // Lifecycle plumbing used by GameObject.
  void Activated(GameObject& o);
  void Deactivated(GameObject& o);

  // The objects with a collider or a body, live and active, in tree order.
  struct BodyObject {
    GameObject* object;
    Collider2D* collider;
    Rigidbody2D* body;
  };
  const std::vector<BodyObject>& LiveBodies() { return Index().bodies; }

 private:
  friend class GameObject;
  std::shared_ptr<GameObject> NewObject(const std::string& name);
  std::shared_ptr<GameObject> CloneTree(const GameObject& src);
  void MakeLive(GameObject& o);
  void ProcessDestroys();
  void ProcessSceneLoad();
  void BuildScene(const std::string& name);
  void DispatchUiTouches();
  // Offers each key of this frame to the key listeners, top first (Behaviour::ListenForKeys).
  void DispatchKeys();
  // Every shown UI object in the order the canvases draw them: a later one lies on top.
  std::vector<const GameObject*> UiDrawOrder() const;
  // What takes touches on the canvases, in draw order: later entries lie on top.
  struct UiTarget {
    GameObject* object;
    Rect rect;       // screen pixels
    Button* button;  // the button it is or lies inside, if any
  };
  const std::vector<UiTarget>& UiTargets() const;
  const UiTarget* TopUiTarget(Vec2 screen) const;
  void DestroyNow(const std::shared_ptr<GameObject>& o);

  // Per hook, the components of live, active objects in tree order (parents before
  // children, components in the order they were added): what a walk of the tree would
  // find. Rebuilt in one walk after the tree, an object's activity or its components
  // change; untouched (and without allocating) while they stay as they are.
  struct LiveIndex {
    std::vector<Behaviour*> behaviours;   // every behaviour: Start and routines
    std::vector<Behaviour*> updates;      // those with their own Update
    std::vector<Behaviour*> lateUpdates;  // those with their own LateUpdate
    std::vector<Animator*> animators;     // the first animator of each object
    std::vector<BodyObject> bodies;
  };
  const LiveIndex& Index();
  void IndexTree(GameObject& g);
  void TreeChanged() { indexStale_ = true; }
  LiveIndex index_;
  bool indexStale_ = true;
  bool maybeNotLive_ = false;  // an object was created since the last frame began
  std::vector<Behaviour*> pass_;  // the list one phase of the frame walks
  std::vector<Animator*> animatorPass_;

  std::vector<std::shared_ptr<GameObject>> roots_;
  std::vector<std::shared_ptr<GameObject>> templates_;
  std::vector<std::weak_ptr<GameObject>> destroyQueue_;
  std::map<std::string, SceneBuilder> scenes_;
  std::string activeScene_;
  std::string pendingScene_;
  bool building_ = false;
  std::map<int, std::function<void(const std::string&)>> sceneLoaded_;
  int nextToken_ = 1;
  float fixedAccumulator_ = 0;

  struct Scheduled {
    Ref<Behaviour> target;
    std::string op;
    float due;
    long seq;
  };
  std::vector<Scheduled> scheduled_;
  long scheduleSeq_ = 0;
  std::vector<std::string> reported_;
  struct UiGuard {
    Rect area;
    float until;  // unscaled time
  };
  std::vector<UiGuard> uiGuards_;
  mutable std::vector<UiTarget> uiTargets_;
  mutable bool uiTargetsStale_ = true;
  std::map<std::type_index, std::shared_ptr<void>> kept_;
};

// Screen rectangle of a UI object in pixels (empty rect for world objects).
Rect ScreenRect(const GameObject& o);
// The rectangle of UI object `g` laid out in its parent's rectangle `parent` (pixels), with
// `unit` pixels per canvas unit.
Rect PlaceInParent(const GameObject& g, const Rect& parent, float unit);

}  // namespace pe
