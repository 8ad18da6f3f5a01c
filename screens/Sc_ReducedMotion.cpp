#include "screens/Sc_ReducedMotion.h"

#include <functional>

#include "gameplay/Sc_Gameplay.h"
#include "manager/Settings.h"

using namespace pe;

namespace {

bool Mueve(AnimProp p) { return p != AnimProp::Alpha; }

bool Sobrevive(const GameObject& o) {
  const GameObject* root = &o;
  while (root->parent()) root = root->parent();
  return root->persistent();
}

void CadaAnimador(GameObject& o, const std::function<void(Animator&)>& fn) {
  if (auto* a = o.Get<Animator>()) fn(*a);
  for (auto& c : o.children()) CadaAnimador(*c, fn);
}

}  // namespace

void Sc_ReducedMotion::Reflect(Reflector<Sc_ReducedMotion>& r) {
  r.Field("activo", &Sc_ReducedMotion::activo);
  r.Op("Aplicar", &Sc_ReducedMotion::Aplicar);
}

ControllerPtr Sc_ReducedMotion::Calmado(const ControllerPtr& c, bool withoutFlash) {
  if (!c) return c;
  auto calm = std::make_shared<AnimatorController>(*c);
  for (AnimState& s : calm->states)
    for (Track& t : s.tracks) {
      if (t.keys.empty()) continue;
      if (Mueve(t.prop))
        t.keys = {{0, t.keys.back().v}};
      else if (withoutFlash)
        t.keys = {{0, t.keys.front().v}};
    }
  return calm;
}

static bool Pedido(World& w) { return SettingsModel::Of(w).values().reducedMotion; }

void Sc_ReducedMotion::Start() {
  if (Pedido(world()) != activo) Aplicar(!activo);
}

void Sc_ReducedMotion::Update() {
  if (Pedido(world()) != activo) Aplicar(!activo);
}

void Sc_ReducedMotion::Aplicar(bool calmar) {
  activo = calmar;
  World& w = world();
  Sc_Gameplay* juego = w.FindBehaviour<Sc_Gameplay>();
  const GameObject* destello = juego ? juego->vineta.get() : nullptr;
  auto cada = [&](Animator& a) {
    if (calmar)
      Calm(a, a.owner() == destello);
    else
      Restore(a);
  };
  w.ForEachLive(
      [&](GameObject& o) {
        if (auto* a = o.Get<Animator>(); a && !Sobrevive(o)) cada(*a);
      },
      false);
  // The sphere template lives outside the scene; every new sphere copies its pulse.
  if (juego && juego->circulo) CadaAnimador(*juego->circulo, cada);
}

// Only the controller changes: the animator keeps its state and its time in it, so the
// spheres stay in step and every hook runs when it would have run.
void Sc_ReducedMotion::Calm(Animator& a, bool withoutFlash) {
  if (!a.controller || originales_.count(a.controller.get())) return;
  auto& calm = calmados_[{a.controller.get(), withoutFlash}];
  if (!calm) {
    calm = Calmado(a.controller, withoutFlash);
    originales_[calm.get()] = a.controller;
  }
  a.controller = calm;
}

void Sc_ReducedMotion::Restore(Animator& a) {
  auto it = a.controller ? originales_.find(a.controller.get()) : originales_.end();
  if (it != originales_.end()) a.controller = it->second;
}
