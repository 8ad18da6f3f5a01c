#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Math.h"

namespace pe {

class World;
class GameObject;
class RectTransform;

// One address per component class: finds a component by its class without a cast.
template <class T>
struct ComponentKey {
  static inline const char key = 0;
};

// Something attached to a game object: a renderer, a collider, a behaviour.
class Component {
 public:
  // What the world's frame calls on a component; the world keeps one list per hook.
  enum Hook : unsigned { kBehaviourHook = 1, kUpdateHook = 2, kLateUpdateHook = 4 };

  Component() = default;
  Component(const Component& o) : classKey_(o.classKey_), hooks_(o.hooks_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *owner_; }
  GameObject* owner() const { return owner_; }

  // A copy of this component for an instantiated object; runtime state is not copied.
  virtual std::unique_ptr<Component> Clone() const = 0;
  virtual const char* TypeName() const = 0;

  // Called by the engine when the owner becomes active in the hierarchy (also the first
  // time) and when it stops being so.
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}

  // &ComponentKey<C>::key for the class C that ComponentOf<C> made.
  const void* classKey() const { return classKey_; }
  unsigned hooks() const { return hooks_; }

 protected:
  const void* classKey_ = nullptr;
  unsigned hooks_ = 0;

 private:
  friend class GameObject;
  GameObject* owner_ = nullptr;
};

// Gives a component type its clone, name and class key. `T::kTypeName` names it.
template <class T, class Base = Component>
class ComponentOf : public Base {
 public:
  using ComponentClass = T;
  ComponentOf() { this->classKey_ = &ComponentKey<T>::key; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
  const char* TypeName() const override { return T::kTypeName; }
};

// A weak reference to a game object or to one of its components. It reads as empty once
// the object has been destroyed (at the end of the frame of its Destroy, or with its scene).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p);  // defined below GameObject

  T* get() const { return obj_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  // True for a reference that was set once and whose object is gone.
  bool Gone() const { return ptr_ != nullptr && obj_.expired(); }

 private:
  std::weak_ptr<GameObject> obj_;
  T* ptr_ = nullptr;
};

// A node of the scene tree: name, tag, layer, transform, children and components.
class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  std::string name;
  std::string tag = "Untagged";
  std::string layer = "Default";

  Vec3 localPosition;
  Vec3 localScale{1, 1, 1};
  float localRotation = 0;  // degrees around z

  GameObject(World* world, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  World* world() const { return world_; }
  long id() const { return id_; }  // creation order, unique per run

  // World transform: a parent's position and scale applied to the local values.
  Vec3 Position() const;
  void SetPosition(Vec3 world);
  Vec3 LossyScale() const;

  GameObject* parent() const { return parent_; }
  const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
  // Re-parents this object (null: to the scene root), keeping its local values.
  void SetParent(GameObject* parent);
  // The child with this name, or the object at an "A/B" path below this one; inactive
  // children count. Null when there is none.
  GameObject* Child(std::string_view path) const;
  // Names from the root down, joined by "/".
  std::string Path() const;

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  // Shows or hides the object; behaviours get OnEnable/OnDisable as in any engine.
  void SetActive(bool active);

  // The first component that is a T. A class made by ComponentOf<T> is found by its key;
  // any other type (a base such as Behaviour) by a cast.
  template <class T>
  T* Get() const {
    if constexpr (requires { typename T::ComponentClass; } && std::is_same_v<typename T::ComponentClass, T>) {
      for (auto& c : components_)
        if (c->classKey() == &ComponentKey<T>::key) return static_cast<T*>(c.get());
    } else {
      for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T, class... Args>
  T& Add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    AddComponent(std::move(c));
    return ref;
  }
  Component& AddComponent(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // UI objects carry a rectangle; world objects do not.
  RectTransform* rect() const { return rect_; }

  bool destroyPending() const { return destroyPending_; }
  bool persistent() const { return persistent_; }
  bool live() const { return live_; }

 private:
  friend class World;
  World* world_;
  long id_;
  GameObject* parent_ = nullptr;
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  RectTransform* rect_ = nullptr;
  bool active_ = true;
  bool live_ = false;       // takes part in the lifecycle (false for templates and while building)
  bool destroyPending_ = false;
  bool persistent_ = false;
  bool isPrefab_ = false;
};

template <class T>
Ref<T>::Ref(T* p) : ptr_(p) {
  if (!p) return;
  if constexpr (std::is_base_of_v<GameObject, T>) {
    obj_ = p->weak_from_this();
  } else {
    obj_ = p->owner()->weak_from_this();
  }
}

using ObjRef = Ref<GameObject>;

// Layout steps that tolerate a missing object: move to a world x or y, keeping the rest, or
// set the local scale.
inline void MoveX(GameObject* o, float x) {
  if (!o) return;
  Vec3 p = o->Position();
  p.x = x;
  o->SetPosition(p);
}
inline void MoveY(GameObject* o, float y) {
  if (!o) return;
  Vec3 p = o->Position();
  p.y = y;
  o->SetPosition(p);
}
inline void ScaleTo(GameObject* o, Vec3 s) {
  if (o) o->localScale = s;
}

}  // namespace pe
