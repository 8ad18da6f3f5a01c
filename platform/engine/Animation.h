#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/GameObject.h"

namespace pe {

enum class AnimProp { Scale, ScaleX, ScaleY, PosX, PosY, Alpha, Rotation };

struct Keyframe {
  float t;  // seconds into the state
  float v;
  bool easeOut = true;  // from this key to the next
};

// One animated value of the animated object or of a child at `target` ("" for itself).
struct Track {
  std::string target;
  AnimProp prop;
  std::vector<Keyframe> keys;
};

struct AnimState {
  std::string name;
  float duration = 1;
  bool loop = false;
  std::vector<Track> tracks;
  std::vector<std::shared_ptr<StateHook>> hooks;  // run when the state is left
};

// A way out of a state: on a trigger, on a boolean's value, or when the state has played
// to its end. `from` empty means from any state.
struct Transition {
  std::string from;
  std::string to;
  std::string trigger;
  std::string boolParam;
  bool boolValue = true;
  bool atEnd = false;
};

inline Transition OnTrigger(std::string from, std::string to, std::string trigger) {
  Transition t;
  t.from = std::move(from);
  t.to = std::move(to);
  t.trigger = std::move(trigger);
  return t;
}
inline Transition AtEnd(std::string from, std::string to) {
  Transition t;
  t.from = std::move(from);
  t.to = std::move(to);
  t.atEnd = true;
  return t;
}
inline Transition OnBool(std::string from, std::string to, std::string param, bool value) {
  Transition t;
  t.from = std::move(from);
  t.to = std::move(to);
  t.boolParam = std::move(param);
  t.boolValue = value;
  return t;
}

// A state machine of keyframed states, defined in code and shared by every animator
// that uses it.
struct AnimatorController {
  std::string name;
  std::string defaultState;
  std::vector<AnimState> states;
  std::vector<Transition> transitions;
  const AnimState* Find(const std::string& state) const;
};
using ControllerPtr = std::shared_ptr<AnimatorController>;

// Plays a controller on its object. Hiding and showing the object starts it again from
// the default state with its parameters cleared.
class Animator : public ComponentOf<Animator> {
 public:
  static constexpr const char* kTypeName = "Animator";
  ControllerPtr controller;
  float speed = 1;
  bool unscaledTime = false;
  bool enabled = true;

  Animator() = default;
  Animator(const Animator& o) : ComponentOf(o), controller(o.controller), speed(o.speed), unscaledTime(o.unscaledTime), enabled(o.enabled) {}

  void SetTrigger(const std::string& name) { triggers_.insert(name); }
  void ResetTrigger(const std::string& name) { triggers_.erase(name); }
  void SetBool(const std::string& name, bool v) { bools_[name] = v; }
  bool GetBool(const std::string& name) const;
  // Swaps the controller and starts it from its default state.
  void SetController(ControllerPtr c);
  // Jumps to a state at its start without running hooks.
  void Play(const std::string& state);

  const std::string& state() const { return state_; }
  float stateTime() const { return time_; }
  const std::set<std::string>& triggers() const { return triggers_; }
  const std::map<std::string, bool>& bools() const { return bools_; }

  // Moves the animation on by dt seconds: takes transitions (running the hooks of the
  // states left) and writes the tracks of the current state.
  void Advance(float dt);

  void OnActivated() override { Rewind(); }

 private:
  void Rewind();
  void Apply();
  std::string state_;
  float time_ = 0;
  std::set<std::string> triggers_;
  std::map<std::string, bool> bools_;
  int depth_ = 0;
};

// The value of a keyframed track at time t (holding the first and last values outside).
float SampleTrack(const std::vector<Keyframe>& keys, float t);

}  // namespace pe
