#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Components.h"
#include "platform/engine/World.h"

namespace pe {

namespace {
long g_nextId = 1;
}

GameObject::GameObject(World* world, std::string n) : name(std::move(n)), world_(world), id_(g_nextId++) {}

GameObject::~GameObject() = default;

Vec3 GameObject::Position() const {
  if (!parent_) return localPosition;
  Vec3 pp = parent_->Position();
  Vec3 ps = parent_->LossyScale();
  return {pp.x + ps.x * localPosition.x, pp.y + ps.y * localPosition.y, pp.z + ps.z * localPosition.z};
}

void GameObject::SetPosition(Vec3 w) {
  if (!parent_) {
    localPosition = w;
    return;
  }
  Vec3 pp = parent_->Position();
  Vec3 ps = parent_->LossyScale();
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  localPosition = {div(w.x - pp.x, ps.x), div(w.y - pp.y, ps.y), div(w.z - pp.z, ps.z)};
}

Vec3 GameObject::LossyScale() const {
  if (!parent_) return localScale;
  Vec3 ps = parent_->LossyScale();
  return {ps.x * localScale.x, ps.y * localScale.y, ps.z * localScale.z};
}

void GameObject::SetParent(GameObject* p) {
  if (p == parent_) return;
  std::shared_ptr<GameObject> self = shared_from_this();
  auto& from = parent_ ? parent_->children_ : world_->roots_;
  from.erase(std::remove(from.begin(), from.end(), self), from.end());
  bool wasActive = live_ && activeInHierarchy();
  parent_ = p;
  (p ? p->children_ : world_->roots_).push_back(self);
  if (live_) world_->TreeChanged();
  bool nowActive = live_ && activeInHierarchy();
  if (wasActive && !nowActive) world_->Deactivated(*this);
  if (!wasActive && nowActive) world_->Activated(*this);
}

GameObject* GameObject::Child(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return cur == this ? nullptr : const_cast<GameObject*>(cur);
}

std::string GameObject::Path() const {
  return parent_ ? parent_->Path() + "/" + name : name;
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  bool was = live_ && activeInHierarchy();
  active_ = active;
  bool now = live_ && activeInHierarchy();
  if (was && !now) world_->Deactivated(*this);
  if (!was && now) world_->Activated(*this);
}

Component& GameObject::AddComponent(std::unique_ptr<Component> c) {
  c->owner_ = this;
  if (c->classKey() == &ComponentKey<RectTransform>::key) rect_ = static_cast<RectTransform*>(c.get());
  components_.push_back(std::move(c));
  if (live_) world_->TreeChanged();
  Component& ref = *components_.back();
  if (live_ && activeInHierarchy()) ref.OnActivated();
  return ref;
}

}  // namespace pe
