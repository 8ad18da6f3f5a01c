#include "platform/engine/Behaviour.h"

#include "platform/engine/World.h"

namespace pe {

void Behaviour::SetEnabled(bool on) {
  if (enabled == on) return;
  enabled = on;
  if (!owner() || !owner()->live() || !owner()->activeInHierarchy()) return;
  if (on) {
    OnActivated();
  } else if (enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

bool Behaviour::isActiveAndEnabled() const { return enabled && owner() && owner()->activeInHierarchy(); }

void Behaviour::Invoke(const std::string& op, float delay) { world().Schedule(this, op, delay); }
void Behaviour::CancelInvoke() { world().CancelScheduled(this); }
bool Behaviour::IsInvoking() const { return world().HasScheduled(this); }

void Behaviour::StartCoroutine(Routine r) {
  r.Start({&world().time.frameCount, &world().time.time});
  if (!r.Done()) routines_.push_back(std::move(r));
}

void Behaviour::ListenForKeys(GameObject& panel, KeyListener listener) {
  keyLayers_.push_back({ObjRef(&panel), false, std::move(listener)});
}
void Behaviour::ListenForKeys(KeyListener listener) { keyLayers_.push_back({ObjRef(), true, std::move(listener)}); }

void Behaviour::OnActivated() {
  if (!awoken_) {
    awoken_ = true;
    Awake();
  }
  if (enabled && !enabledCalled_ && owner()->activeInHierarchy()) {
    enabledCalled_ = true;
    OnEnable();
  }
}

void Behaviour::OnDeactivated() {
  routines_.clear();
  if (enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

}  // namespace pe
