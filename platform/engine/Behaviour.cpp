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

const TypeInfo::LayoutName* TypeInfo::FindName(const std::string& found, const std::string& owner) const {
  for (auto& n : names) {
    if (n.path.rfind("./", 0) == 0) {
      if (found == owner + n.path.substr(1)) return &n;
    } else if (found == n.path ||
               (found.size() > n.path.size() && found.compare(found.size() - n.path.size(), n.path.size(), n.path) == 0 &&
                found[found.size() - n.path.size() - 1] == '/')) {
      return &n;
    }
  }
  return nullptr;
}

namespace {

bool Relative(std::string_view path) { return path.rfind("./", 0) == 0; }

// The object at a declared name, active or not, as the layout tests look for it.
GameObject* Present(const World& w, const GameObject& owner, std::string_view path) {
  if (Relative(path)) return owner.Child(path.substr(2));
  if (GameObject* o = w.FindPath(std::string(path))) return o;
  // Names inside the objects a scene copies later (a sphere's parts) are in its templates.
  for (auto& t : w.templates())
    if (GameObject* o = t->Child(path)) return o;
  return nullptr;
}

}  // namespace

GameObject* Behaviour::Bind(std::string_view path) const {
  if (Relative(path)) return Bind(owner(), path.substr(2));
  World& w = world();
  GameObject* o = w.BindPath(path);
  const TypeInfo& t = Type();
  const TypeInfo::LayoutName* n = nullptr;
  for (auto& d : t.names)
    if (d.path == path) n = &d;
  std::string p(path);
  if (!n) {
    if (w.ReportOnce("undeclared " + t.name + " " + p, t.name + " binds \"" + p + "\", which it does not declare"))
      w.layoutReports.push_back(t.name + ": undeclared " + p);
  } else if (!o && !n->optional && (n->inScene.empty() || n->inScene == w.activeScene()) && !w.FindPath(p)) {
    if (w.ReportOnce("name " + t.name + " " + p, t.name + " on " + owner()->Path() + " needs \"" + p + "\", which \"" +
                                                    w.activeScene() + "\" does not have"))
      w.layoutReports.push_back(t.name + ": missing " + p);
  }
  return o;
}

GameObject* Behaviour::Bind(const GameObject* base, std::string_view path) const {
  if (!base) return nullptr;  // what it hangs from was reported already
  GameObject* o = base->Child(path);
  World& w = world();
  const TypeInfo& t = Type();
  const std::string full = base->Path() + "/" + std::string(path);
  const TypeInfo::LayoutName* n = t.FindName(full, owner()->Path());
  if (!n) {
    if (w.ReportOnce("undeclared " + t.name + " " + full, t.name + " binds \"" + full + "\", which it does not declare"))
      w.layoutReports.push_back(t.name + ": undeclared " + full);
  } else if (!o && !n->optional && (n->inScene.empty() || n->inScene == w.activeScene())) {
    if (w.ReportOnce("name " + t.name + " " + full, t.name + " on " + owner()->Path() + " needs \"" + full +
                                                       "\", which \"" + w.activeScene() + "\" does not have"))
      w.layoutReports.push_back(t.name + ": missing " + full);
  }
  return o;
}

std::vector<std::string> MissingLayoutNames(const World& world) {
  std::vector<std::string> missing;
  world.ForEachLive(
      [&](GameObject& o) {
        for (auto& c : o.components()) {
          if (!(c->hooks() & Component::kBehaviourHook)) continue;
          const TypeInfo& t = static_cast<Behaviour*>(c.get())->Type();
          for (auto& n : t.names) {
            if (n.optional || (!n.inScene.empty() && n.inScene != world.activeScene())) continue;
            if (!Present(world, o, n.path)) missing.push_back(t.name + " on " + o.Path() + ": " + n.path);
          }
        }
      },
      false);
  return missing;
}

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
