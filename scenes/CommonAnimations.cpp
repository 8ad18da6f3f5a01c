#include "scenes/CommonAnimations.h"

namespace scenes::anim {

using namespace pe;

ControllerPtr MessagePanel() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "MessagePanel";
    ctl->defaultState = "Hidden";
    ctl->states.push_back({"Hidden", 1, true, {{"", AnimProp::Scale, {{0, 0}}}, {"", AnimProp::Alpha, {{0, 0}}}}, {}});
    ctl->states.push_back({"Shown", 2.6f, false,
                           {{"", AnimProp::Scale, {{0, 0.85f}, {0.2f, 1}, {2.3f, 1}, {2.6f, 0.95f}}},
                            {"", AnimProp::Alpha, {{0, 0}, {0.2f, 1}, {2.3f, 1}, {2.6f, 0}}}},
                           {}});
    ctl->transitions.push_back(OnTrigger("", "Shown", "Mostrar"));
    ctl->transitions.push_back(AtEnd("Shown", "Hidden"));
    return ctl;
  }();
  return c;
}

ControllerPtr FadePanel() {
  static ControllerPtr c = [] {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "FadePanel";
    ctl->defaultState = "Covered";
    ctl->states.push_back({"Covered", 1, true, {{"", AnimProp::Alpha, {{0, 1}}}}, {}});
    ctl->states.push_back({"FadingIn", 0.3f, false, {{"", AnimProp::Alpha, {{0, 1}, {0.3f, 0}}}}, {}});
    ctl->states.push_back({"Clear", 1, true, {{"", AnimProp::Alpha, {{0, 0}}}}, {}});
    ctl->transitions.push_back(OnTrigger("", "FadingIn", "FadeIn"));
    ctl->transitions.push_back(AtEnd("FadingIn", "Clear"));
    return ctl;
  }();
  return c;
}

}  // namespace scenes::anim
