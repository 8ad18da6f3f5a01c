#include "gameplay/Sc_Circle.h"

#include <cmath>


using namespace pe;

void Sc_Circle::Reflect(Reflector<Sc_Circle>& r) {
  r.Field("colorN", &Sc_Circle::colorN)
      .Field("sR", &Sc_Circle::sR)
      .Field("limites", &Sc_Circle::limites)
      .Field("tempPosition", &Sc_Circle::tempPosition)
      .Field("colores", &Sc_Circle::colores);
  r.Op("Revive", &Sc_Circle::Revive);
  r.Needs("./CirculoSprite").Needs("./CirculoSprite/Esfera");
}

static bool Inside(const GameObject& root, const GameObject* o) {
  for (; o; o = o->parent())
    if (o == &root) return true;
  return false;
}

void Sc_Circle::Awake() {
  // A copy made from the template still points at the template's renderer; each sphere
  // recolours its own ball.
  if (sR && !Inside(gameObject(), sR->owner())) sR = nullptr;
  if (!sR)
    if (GameObject* ball = Bind("./CirculoSprite/Esfera")) sR = Ref<SpriteRenderer>(ball->Get<SpriteRenderer>());
}

void Sc_Circle::Place(int c, Vec4 wrapArea) {
  colour = c;
  wrapArea_ = wrapArea;
}

void Sc_Circle::Start() {
  limites = wrapArea_;
  JoinTheBeat();
}

// Every sphere breathes in the same phase, whenever it was made: its pulse is moved on to
// where the game clock says the shared pulse is.
void Sc_Circle::JoinTheBeat() {
  GameObject* body = Bind("./CirculoSprite");
  Animator* a = body ? body->Get<Animator>() : nullptr;
  if (!a || !a->controller || a->speed <= 0) return;
  const AnimState* s = a->controller->Find(a->state());
  if (!s || !s->loop || s->duration <= 0) return;
  float want = std::fmod(world().time.time * a->speed, s->duration);
  float have = std::fmod(a->stateTime(), s->duration);
  float ahead = want - have;
  if (ahead < 0) ahead += s->duration;
  a->Advance(ahead / a->speed);
}

void Sc_Circle::Update() {
  Vec3 p = gameObject().Position();
  const float L = limites.x, R = limites.y, B = limites.z, T = limites.w;
  tempPosition = p;
  if (p.x < L - kWrapMargin) {
    tempPosition.x = R;
  } else if (p.x > R + kWrapMargin) {
    tempPosition.x = L;
  }
  p = gameObject().Position();
  if (p.y < B - kWrapMargin) {
    tempPosition.y = T;
  } else if (p.y > T + kWrapMargin) {
    tempPosition.y = B;
  }
  gameObject().SetPosition(tempPosition);
}

void Sc_Circle::Revive() {
  colorN = world().random.Range(0, 7);
  if (sR) sR->color = colores[static_cast<size_t>(colorN)];
}
