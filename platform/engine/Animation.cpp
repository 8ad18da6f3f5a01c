#include "platform/engine/Animation.h"

#include <cmath>

#include "platform/engine/Components.h"

namespace pe {

const AnimState* AnimatorController::Find(const std::string& state) const {
  for (auto& s : states)
    if (s.name == state) return &s;
  return nullptr;
}

float SampleTrack(const std::vector<Keyframe>& keys, float t) {
  if (keys.empty()) return 0;
  if (t <= keys.front().t) return keys.front().v;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const Keyframe& a = keys[i];
    const Keyframe& b = keys[i + 1];
    if (t <= b.t) {
      float span = b.t - a.t;
      float u = span > 0 ? (t - a.t) / span : 1;
      if (a.easeOut) u = 1 - (1 - u) * (1 - u);
      return a.v + (b.v - a.v) * u;
    }
  }
  return keys.back().v;
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void Animator::SetController(ControllerPtr c) {
  controller = std::move(c);
  Rewind();
}

void Animator::Rewind() {
  triggers_.clear();
  bools_.clear();
  time_ = 0;
  state_ = controller ? controller->defaultState : std::string();
  Apply();
}

void Animator::Play(const std::string& state) {
  state_ = state;
  time_ = 0;
  Apply();
}

void Animator::Advance(float dt) {
  if (!controller || !enabled) return;
  if (depth_ > 0) return;  // a hook that reaches back into its own animator
  time_ += dt * speed;
  const AnimState* cur = controller->Find(state_);
  for (int guard = 0; guard < 8; ++guard) {
    const Transition* take = nullptr;
    for (auto& t : controller->transitions) {
      if (!t.from.empty() && t.from != state_) continue;
      if (t.from.empty() && t.to == state_ && t.atEnd) continue;
      bool fire = false;
      if (!t.trigger.empty()) {
        fire = triggers_.count(t.trigger) > 0;
      } else if (!t.boolParam.empty()) {
        fire = GetBool(t.boolParam) == t.boolValue;
      } else if (t.atEnd) {
        fire = cur && !cur->loop && time_ >= cur->duration;
      }
      if (fire && t.from.empty() && t.to == state_ && t.trigger.empty()) fire = false;
      if (fire) {
        take = &t;
        break;
      }
    }
    if (!take) break;
    if (!take->trigger.empty()) triggers_.erase(take->trigger);
    const AnimState* left = cur;
    float carry = (take->atEnd && cur) ? time_ - cur->duration : 0;
    state_ = take->to;
    time_ = carry > 0 ? carry : 0;
    cur = controller->Find(state_);
    Apply();
    if (left && !left->hooks.empty()) {
      // A hook may hide or destroy the object; keep the object alive meanwhile.
      auto keep = owner()->shared_from_this();
      auto hooks = left->hooks;
      ++depth_;
      for (auto& h : hooks) h->OnStateExit(*owner());
      --depth_;
      if (!owner()->activeInHierarchy()) return;
    }
  }
  Apply();
}

static void SetAlpha(GameObject& o, float a) {
  if (auto* s = o.Get<SpriteRenderer>()) s->color.a = a;
  if (auto* i = o.Get<UiImage>()) i->color.a = a;
  if (auto* t = o.Get<Text>()) t->color.a = a;
}

void Animator::Apply() {
  if (!controller || !owner()) return;
  const AnimState* cur = controller->Find(state_);
  if (!cur) return;
  float t = time_;
  if (cur->loop && cur->duration > 0) t = std::fmod(t, cur->duration);
  for (auto& track : cur->tracks) {
    GameObject* target = track.target.empty() ? owner() : owner()->Child(track.target);
    if (!target) continue;
    float v = SampleTrack(track.keys, t);
    switch (track.prop) {
      case AnimProp::Scale: target->localScale.x = v; target->localScale.y = v; break;
      case AnimProp::ScaleX: target->localScale.x = v; break;
      case AnimProp::ScaleY: target->localScale.y = v; break;
      case AnimProp::PosX: target->localPosition.x = v; break;
      case AnimProp::PosY: target->localPosition.y = v; break;
      case AnimProp::Alpha: SetAlpha(*target, v); break;
      case AnimProp::Rotation: target->localRotation = v; break;
    }
  }
}

}  // namespace pe
