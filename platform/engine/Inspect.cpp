#include "platform/engine/Inspect.h"

namespace pe {

static Json ColorJson(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }

Json DescribeObject(const GameObject& o) {
  Json j;
  j["name"] = o.name;
  j["path"] = o.Path();
  j["active"] = o.activeSelf();
  j["activeInHierarchy"] = o.activeInHierarchy();
  j["tag"] = o.tag;
  j["layer"] = o.layer;
  j["position"] = JsonConv<Vec3>::To(o.Position());
  j["localPosition"] = JsonConv<Vec3>::To(o.localPosition);
  j["localScale"] = JsonConv<Vec3>::To(o.localScale);
  if (o.rect()) {
    Rect r = ScreenRect(o);
    j["rect"] = Json::array({r.x, r.y, r.w, r.h});
  }
  Json behaviours = Json::array();
  for (auto& c : o.components()) {
    if (auto* t = dynamic_cast<const Text*>(c.get())) {
      j["text"] = t->text;
      if (!j.contains("color")) j["color"] = ColorJson(t->color);
    } else if (auto* s = dynamic_cast<const SpriteRenderer*>(c.get())) {
      j["color"] = ColorJson(s->color);
      j["sprite"] = s->sprite ? Json(s->sprite->name) : Json(nullptr);
    } else if (auto* i = dynamic_cast<const UiImage*>(c.get())) {
      j["color"] = ColorJson(i->color);
      j["sprite"] = i->sprite ? Json(i->sprite->name) : Json(nullptr);
    } else if (auto* b = dynamic_cast<const Button*>(c.get())) {
      j["interactable"] = b->interactable;
    } else if (auto* a = dynamic_cast<const Animator*>(c.get())) {
      Json anim;
      anim["controller"] = a->controller ? Json(a->controller->name) : Json(nullptr);
      anim["state"] = a->state();
      Json params = Json::object();
      for (auto& t : a->triggers()) params[t] = true;
      for (auto& [k, v] : a->bools()) params[k] = v;
      anim["parameters"] = params;
      j["animator"] = anim;
    } else if (auto* s = dynamic_cast<const AudioSource*>(c.get())) {
      j["audio"] = {{"clip", s->clip ? Json(s->clip->name) : Json(nullptr)},
                    {"volume", s->volume},
                    {"playing", s->isPlaying()},
                    {"loop", s->loop}};
    } else if (auto* rb = dynamic_cast<const Rigidbody2D*>(c.get())) {
      j["velocity"] = JsonConv<Vec2>::To(rb->velocity());
    } else if (auto* beh = dynamic_cast<const Behaviour*>(c.get())) {
      behaviours.push_back(beh->Type().name);
    }
  }
  j["behaviours"] = behaviours;
  return j;
}

Json DescribeFields(const Behaviour& b) {
  Json f = Json::object();
  for (auto& field : b.Type().fields) f[field.name] = field.get(b);
  return f;
}

Behaviour* FindBehaviour(const GameObject& o, const std::string& name) {
  for (auto& c : o.components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->Type().name == name) return b;
  return nullptr;
}

Vec2 TapPoint(const GameObject& o) {
  if (o.rect()) {
    Rect r = ScreenRect(o);
    Vec3 w = o.world()->camera.ScreenToWorldPoint(r.Center());
    return {w.x, w.y};
  }
  return o.Position().xy();
}

}  // namespace pe
