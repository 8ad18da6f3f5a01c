#pragma once
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Json.h"
#include "platform/engine/Routine.h"

namespace pe {

class Behaviour;
class World;

// The table of one behaviour class's operations and value fields by name. It serves
// scheduled calls, the automation script and the inspector alike.
struct TypeInfo {
  struct Field {
    std::string name;
    std::function<Json(const Behaviour&)> get;
    std::function<bool(Behaviour&, const Json&, std::string*)> set;
  };
  struct Op {
    std::string name;
    size_t arity = 0;
    std::function<bool(Behaviour&, const Json& args, Json* result, std::string* err)> call;
  };
  // A name of the layout the behaviour binds: "./A/B" below its own object, else as
  // World::BindPath reads it. A required one is reported when it is missing, once; one
  // required `inScene` only is optional in every other scene.
  struct LayoutName {
    std::string path;
    std::string inScene;
    bool optional = false;
  };
  std::string name;
  std::vector<Field> fields;
  std::vector<Op> ops;
  std::vector<LayoutName> names;

  const Field* FindField(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const Op* FindOp(std::string_view n) const {
    for (auto& o : ops)
      if (o.name == n) return &o;
    return nullptr;
  }
  // The declared name that the object at `found` (its path from the root) answers, with
  // `owner` the path of the behaviour's own object; null when none was declared.
  const LayoutName* FindName(const std::string& found, const std::string& owner) const;
};

// Fills a TypeInfo for the behaviour class T: `r.Field("joyas", &T::joyas).Op("Menu", &T::Menu)`.
// The names in a Reflect table are the contract with everything outside the code that
// reaches a behaviour by name (the automation script, its guide, the test drivers, a
// replay's state): they stay as they are. The member each one stands for is the inside's
// and may be named otherwise (`.Field("aciertos", &T::hits)`); what is not in the table is
// no one's business outside the code.
template <class T>
class Reflector {
 public:
  explicit Reflector(TypeInfo& info) : info_(info) {}

  // `member` may be one T has from a base class (a behaviour over a plain state of rules).
  template <class F, class B>
    requires std::is_base_of_v<B, T>
  Reflector& Field(const char* name, F B::*member) {
    info_.fields.push_back({name,
                            [member](const Behaviour& b) { return JsonConv<F>::To(static_cast<const T&>(b).*member); },
                            [member](Behaviour& b, const Json& j, std::string* err) {
                              T& self = static_cast<T&>(b);
                              return JsonConv<F>::From(j, self.*member, self.world(), err);
                            }});
    return *this;
  }

  template <class R, class... A>
  Reflector& Op(const char* name, R (T::*fn)(A...)) {
    info_.ops.push_back({name, sizeof...(A), [fn](Behaviour& b, const Json& args, Json* result, std::string* err) {
                           return Call(static_cast<T&>(b), fn, args, result, err, std::index_sequence_for<A...>{});
                         }});
    return *this;
  }

  // A layout name the behaviour cannot work without (in `scene` only, when given).
  Reflector& Needs(std::string path, std::string scene = "") {
    info_.names.push_back({std::move(path), std::move(scene), false});
    return *this;
  }
  // A layout name some scenes have and others do not.
  Reflector& MayUse(std::string path) {
    info_.names.push_back({std::move(path), "", true});
    return *this;
  }

 private:
  template <class R, class... A, size_t... I>
  static bool Call(T& self, R (T::*fn)(A...), const Json& args, Json* result, std::string* err,
                   std::index_sequence<I...>) {
    if (sizeof...(A) > 0 && (!args.is_array() || args.size() != sizeof...(A))) {
      *err = "expected " + std::to_string(sizeof...(A)) + " arguments";
      return false;
    }
    std::tuple<std::decay_t<A>...> values;
    bool ok = true;
    ((ok = ok && JsonConv<std::decay_t<A>>::From(args[I], std::get<I>(values), self.world(), err)), ...);
    if (!ok) return false;
    if constexpr (std::is_void_v<R>) {
      (self.*fn)(std::get<I>(values)...);
      if (result) *result = nullptr;
    } else {
      R r = (self.*fn)(std::get<I>(values)...);
      if (result) *result = JsonConv<std::decay_t<R>>::To(r);
    }
    return true;
  }
  TypeInfo& info_;
};

// Game logic attached to an object. The engine calls Awake and OnEnable when the object
// becomes live and active, Start before its first Update, Update and LateUpdate every frame,
// OnDisable when it is hidden and OnDestroy when it goes.
class Behaviour : public Component {
 public:
  bool enabled = true;

  Behaviour() { hooks_ = kBehaviourHook | kUpdateHook | kLateUpdateHook; }
  Behaviour(const Behaviour& o) : Component(o), enabled(o.enabled) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  virtual const TypeInfo& Type() const = 0;

  // Switches the behaviour on or off (OnEnable/OnDisable when its object is active).
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  World& world() const { return *owner()->world(); }
  // Calls the registered operation `op` of this behaviour after `delay` seconds of game time.
  void Invoke(const std::string& op, float delay);
  // Cancels every pending call that Invoke scheduled for this behaviour.
  void CancelInvoke();
  bool IsInvoking() const;
  // The object a declared layout name stands for: "./A/B" below this object, else as
  // World::BindPath reads it; with `base`, `path` is below it. A missing one that the
  // scene must have, or a name the behaviour did not declare, is reported once on stderr.
  GameObject* Bind(std::string_view path) const;
  GameObject* Bind(const GameObject* base, std::string_view path) const;
  // Starts a routine owned by this behaviour; it stops when the object is hidden or goes.
  // The routine runs up to its first wait now, on this behaviour's world clock.
  void StartCoroutine(Routine r);
  void StopAllCoroutines() { routines_.clear(); }

  // Keys. Each key that goes down is offered once, before the frame's Updates, to the
  // listeners of running behaviours, what is on top first: those of shown panels in the
  // order the panels are drawn, the last drawn first, then those of the scene under every
  // panel in tree order. A listener returns true when it used the key; nothing under it
  // hears that key. What a listener opens or closes counts for the next key on.
  using KeyListener = std::function<bool(const std::string& key)>;
  // Hears keys while `panel` (a UI object) is shown, at its place in the draw order.
  void ListenForKeys(GameObject& panel, KeyListener listener);
  // Hears the keys that no shown panel used.
  void ListenForKeys(KeyListener listener);

  void OnActivated() override;
  void OnDeactivated() override;

 private:
  friend class World;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;
  std::vector<Routine> routines_;
  struct KeyLayer {
    ObjRef panel;  // empty for the scene's own layer
    bool scene;
    KeyListener listener;
  };
  std::vector<KeyLayer> keyLayers_;  // not copied: a copy listens from its own Awake or Start
};

// Base of every behaviour class T: gives it its type table, built once from
// `static void Reflect(pe::Reflector<T>&)`, and its name `T::kTypeName`.
template <class T>
class BehaviourOf : public ComponentOf<T, Behaviour> {
 public:
  // A class that keeps Behaviour's empty Update or LateUpdate stays off that hook's list.
  BehaviourOf() {
    if constexpr (std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>) this->hooks_ &= ~Component::kUpdateHook;
    if constexpr (std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>)
      this->hooks_ &= ~Component::kLateUpdateHook;
  }
  static const TypeInfo& StaticType() {
    static const TypeInfo info = [] {
      TypeInfo i;
      i.name = T::kTypeName;
      Reflector<T> r(i);
      T::Reflect(r);
      return i;
    }();
    return info;
  }
  const TypeInfo& Type() const override { return StaticType(); }
};

// Every declared name the live behaviours of the scene need and the layout does not have,
// each as "<behaviour> on <its object>: <name>". The layout tests list these.
std::vector<std::string> MissingLayoutNames(const World& world);

// A behaviour on a state of an animation controller: its one operation runs when the
// animated object leaves that state.
class StateHook {
 public:
  virtual ~StateHook() = default;
  virtual const char* Name() const = 0;
  virtual void OnStateExit(GameObject& animated) = 0;
};

}  // namespace pe
