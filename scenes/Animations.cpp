#include "scenes/Animations.h"

#include <memory>

#include "gameplay/Bh_AnimApagar.h"
#include "gameplay/Sc_Animaciones.h"
#include "gameplay/Sc_HazardBehave.h"
#include "modifiers/Sc_InstruccBehave.h"

namespace scenes::anim {

using namespace pe;

namespace {

ControllerPtr Make(const std::string& name, const std::string& first) {
  auto c = std::make_shared<AnimatorController>();
  c->name = name;
  c->defaultState = first;
  return c;
}

// Moves on to `to` once `from` has played to its end.
Transition AtEnd(const std::string& from, const std::string& to) { return {from, to, "", "", true, true}; }
// Jumps to `to` from any state when `trigger` fires (again from the start if already there).
Transition OnTrigger(const std::string& trigger, const std::string& to) {
  Transition t;
  t.to = to;
  t.trigger = trigger;
  return t;
}

Track Hold(const std::string& target, AnimProp prop, float v) { return {target, prop, {{0, v}}}; }

}  // namespace

ControllerPtr BeatNormal() {
  auto c = Make("BeatNormal", "Latido");
  const float b = kTamanoBola, half = kRespiro / 2;
  c->states.push_back({"Latido", kRespiro, true, {{"", AnimProp::Scale, {{0, b}, {half, b * 1.06f}, {kRespiro, b}}}}, {}});
  return c;
}

ControllerPtr BeatVaca() {
  auto c = Make("BeatVaca", "Latido");
  const float b = kTamanoBola, q = kRespiro / 4;
  c->states.push_back({"Latido",
                       kRespiro,
                       true,
                       {{"", AnimProp::ScaleX, {{0, b}, {q, b * 1.07f}, {2 * q, b}, {3 * q, b * 0.97f}, {kRespiro, b}}},
                        {"", AnimProp::ScaleY, {{0, b}, {q, b * 0.95f}, {2 * q, b}, {3 * q, b * 1.04f}, {kRespiro, b}}},
                        {"", AnimProp::Rotation, {{0, 0}, {q, 4}, {2 * q, 0}, {3 * q, -4}, {kRespiro, 0}}}},
                       {}});
  return c;
}

ControllerPtr ErrorFlash() {
  auto c = Make("ErrorFlash", "Oculto");
  c->states.push_back({"Oculto", 1, true, {Hold("", AnimProp::Alpha, 0)}, {}});
  c->states.push_back({"Destello", 0.4f, false, {{"", AnimProp::Alpha, {{0, 0}, {0.06f, 1}, {0.4f, 0}}}}, {}});
  c->transitions = {OnTrigger("Error", "Destello"), AtEnd("Destello", "Oculto")};
  return c;
}

ControllerPtr PointsPopup() {
  auto c = Make("PointsPopup", "Oculto");
  c->states.push_back({"Oculto", 1, true, {Hold("", AnimProp::Alpha, 0), Hold("", AnimProp::Scale, 1)}, {}});
  c->states.push_back({"Pop",
                       0.7f,
                       false,
                       {{"", AnimProp::Scale, {{0, 0.6f}, {0.12f, 1.15f}, {0.25f, 1}}},
                        {"", AnimProp::Alpha, {{0, 1}, {0.45f, 1}, {0.7f, 0}}}},
                       {}});
  c->transitions = {OnTrigger("Animar", "Pop"), AtEnd("Pop", "Oculto")};
  return c;
}

ControllerPtr HitBurst() {
  auto c = Make("HitBurst", "Estallido");
  c->states.push_back({"Estallido",
                       0.35f,
                       false,
                       {{"", AnimProp::Scale, {{0, 0.6f}, {0.35f, 1.5f}}}, {"", AnimProp::Alpha, {{0, 0.9f}, {0.35f, 0}}}},
                       {}});
  c->states.push_back({"Fin", 1, true, {Hold("", AnimProp::Alpha, 0)}, {}});
  c->transitions = {AtEnd("Estallido", "Fin")};
  return c;
}

ControllerPtr Lost() {
  auto c = Make("Lost", "Perdiste");
  AnimState perdiste{"Perdiste", 1.6f, false, {{"", AnimProp::Alpha, {{0, 0}, {0.5f, 0.5f}}}}, {}};
  perdiste.hooks.push_back(std::make_shared<Sc_Animaciones>());
  c->states.push_back(perdiste);
  c->states.push_back({"Fin", 1, true, {Hold("", AnimProp::Alpha, 0.5f)}, {}});
  c->transitions = {AtEnd("Perdiste", "Fin")};
  return c;
}

ControllerPtr Banner() {
  auto c = Make("Banner", "Mostrar");
  AnimState mostrar{"Mostrar",
                    3.2f,
                    false,
                    {{"", AnimProp::Alpha, {{0, 0}, {0.3f, 1}, {2.7f, 1}, {3.2f, 0}}},
                     {"", AnimProp::Scale, {{0, 0.9f}, {0.3f, 1}}}},
                    {}};
  mostrar.hooks.push_back(std::make_shared<Sc_InstruccBehave>());
  c->states.push_back(mostrar);
  c->states.push_back({"Oculto", 1, true, {Hold("", AnimProp::Alpha, 0)}, {}});
  c->transitions = {AtEnd("Mostrar", "Oculto")};
  return c;
}

ControllerPtr ShowForAWhile() {
  auto c = Make("ShowForAWhile", "Visible");
  const std::vector<Keyframe> fade{{0, 0}, {0.3f, 1}, {5.7f, 1}, {6, 0}};
  AnimState visible{"Visible", 6, false, {{"", AnimProp::Alpha, fade}, {"Text", AnimProp::Alpha, fade}}, {}};
  visible.hooks.push_back(std::make_shared<Bh_AnimApagar>());
  c->states.push_back(visible);
  c->states.push_back({"Oculto", 1, true, {Hold("", AnimProp::Alpha, 0), Hold("Text", AnimProp::Alpha, 0)}, {}});
  c->transitions = {AtEnd("Visible", "Oculto")};
  return c;
}

ControllerPtr PopIn() {
  auto c = Make("PopIn", "Entrar");
  c->states.push_back({"Entrar",
                       0.3f,
                       false,
                       {{"", AnimProp::Scale, {{0, 0.7f}, {0.3f, 1}}}, {"", AnimProp::Alpha, {{0, 0}, {0.2f, 1}}}},
                       {}});
  c->states.push_back({"Quieto", 1, true, {Hold("", AnimProp::Scale, 1), Hold("", AnimProp::Alpha, 1)}, {}});
  c->transitions = {AtEnd("Entrar", "Quieto")};
  return c;
}

ControllerPtr EndScreen() {
  auto c = Make("EndScreen", "Entrar");
  c->states.push_back({"Entrar",
                       0.3f,
                       false,
                       {{"", AnimProp::Alpha, {{0, 0}, {0.25f, 0.55f}}}, {"Scores", AnimProp::Scale, {{0, 0.9f}, {0.3f, 1}}}},
                       {}});
  c->states.push_back(
      {"Quieto", 1, true, {Hold("", AnimProp::Alpha, 0.55f), Hold("Scores", AnimProp::Scale, 1)}, {}});
  c->transitions = {AtEnd("Entrar", "Quieto")};
  return c;
}

ControllerPtr Glow() {
  auto c = Make("Glow", "Brillo");
  c->states.push_back({"Brillo",
                       6,
                       true,
                       {{"", AnimProp::Rotation, {{0, 0, false}, {6, 360}}},
                        {"", AnimProp::Scale, {{0, 1}, {3, 1.08f}, {6, 1}}}},
                       {}});
  return c;
}

ControllerPtr HazardShuffle() {
  // The band fades in over the colour bar and holds there; when it goes, the bar under it
  // has been shuffled (or put back), so the buttons never jump in plain sight.
  auto c = Make("HazardShuffle", "Barajar");
  AnimState barajar{"Barajar",
                    1.2f,
                    false,
                    {{"", AnimProp::Alpha, {{0, 0}, {0.25f, 1}}}},
                    {}};
  barajar.hooks.push_back(std::make_shared<Sc_HazardBehave>());
  c->states.push_back(barajar);
  c->states.push_back({"Fin", 1, true, {Hold("", AnimProp::Alpha, 0)}, {}});
  c->transitions = {AtEnd("Barajar", "Fin")};
  return c;
}

ControllerPtr Nudge() {
  auto c = Make("Nudge", "Quieto");
  c->states.push_back({"Quieto", 1, true, {Hold("", AnimProp::Scale, 1)}, {}});
  c->states.push_back({"Empujon", 0.25f, false, {{"", AnimProp::Scale, {{0, 0.92f}, {0.25f, 1}}}}, {}});
  c->transitions = {OnTrigger("Animar", "Empujon"), AtEnd("Empujon", "Quieto")};
  return c;
}

ControllerPtr LevelUp() {
  auto c = Make("LevelUp", "Quieto");
  c->states.push_back({"Quieto", 1, true, {Hold("", AnimProp::Scale, 1)}, {}});
  c->states.push_back({"Sube", 0.6f, false, {{"", AnimProp::Scale, {{0, 1}, {0.15f, 1.4f}, {0.6f, 1}}}}, {}});
  c->transitions = {OnTrigger("Subir", "Sube"), AtEnd("Sube", "Quieto")};
  return c;
}

ControllerPtr Beckon() {
  auto c = Make("Beckon", "Entrar");
  c->states.push_back({"Entrar",
                       0.25f,
                       false,
                       {{"", AnimProp::Scale, {{0, 0.6f}, {0.25f, 1}}}, {"", AnimProp::Alpha, {{0, 0}, {0.2f, 1}}}},
                       {}});
  c->states.push_back({"Llamar",
                       1.2f,
                       true,
                       {{"", AnimProp::Scale, {{0, 1}, {0.6f, 1.12f}, {1.2f, 1}}}, Hold("", AnimProp::Alpha, 1)},
                       {}});
  c->transitions = {AtEnd("Entrar", "Llamar")};
  return c;
}

}  // namespace scenes::anim
