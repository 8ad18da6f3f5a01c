#include "platform/engine/Physics.h"

#include <box2d/box2d.h>

#include <cmath>
#include <map>

#include "platform/engine/World.h"

namespace pe {

namespace {
struct BodyEntry {
  b2Body* body = nullptr;
  std::weak_ptr<GameObject> obj;
  Rigidbody2D* rb = nullptr;  // the object's body component as last seen
  Vec3 lastPos;
  Vec3 lastScale;
  bool seen = false;
};
}  // namespace

struct Physics::Impl {
  b2World world{b2Vec2(0, 0)};
  // Ordered by object id, so bodies are made, stepped and destroyed in the same order on
  // every standard library.
  std::map<long, BodyEntry> bodies;
};

Physics::Physics() : impl_(std::make_unique<Impl>()) {}
Physics::~Physics() = default;

int Physics::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }

static void BuildFixture(b2Body* body, GameObject& o, const Collider2D& c) {
  while (b2Fixture* f = body->GetFixtureList()) body->DestroyFixture(f);
  Vec3 s = o.LossyScale();
  float sx = std::fabs(s.x), sy = std::fabs(s.y);
  b2FixtureDef def;
  def.isSensor = c.isTrigger;
  // Nothing reads a trigger's contacts (touches use a point query), and Box2D would pair
  // and test every two overlapping triggers at every step: they pair with nothing.
  // Sensors never push, wake or join an island, so the game plays the same either way.
  if (c.isTrigger) def.filter.maskBits = 0;
  def.density = 1;
  b2CircleShape circle;
  b2PolygonShape box;
  if (c.shape == Collider2D::Shape::Circle) {
    circle.m_radius = std::max(1e-4f, c.radius * std::max(sx, sy));
    circle.m_p.Set(c.offset.x * s.x, c.offset.y * s.y);
    def.shape = &circle;
  } else {
    box.SetAsBox(std::max(1e-4f, c.size.x * sx * 0.5f), std::max(1e-4f, c.size.y * sy * 0.5f),
                 b2Vec2(c.offset.x * s.x, c.offset.y * s.y), 0);
    def.shape = &box;
  }
  body->CreateFixture(&def);
}

void Physics::Sync(World& world) {
  for (auto& [id, e] : impl_->bodies) e.seen = false;
  for (const World::BodyObject& found : world.LiveBodies()) {
    GameObject& o = *found.object;
    Collider2D* col = found.collider;
    Rigidbody2D* rb = found.body;
    auto& e = impl_->bodies[o.id()];
    e.seen = true;
    e.rb = rb;
    Vec3 pos = o.Position();
    Vec3 scale = o.LossyScale();
    if (!e.body) {
      b2BodyDef def;
      def.type = rb ? b2_dynamicBody : b2_staticBody;
      def.position.Set(pos.x, pos.y);
      def.gravityScale = rb ? rb->gravityScale : 0;
      def.linearDamping = rb ? rb->linearDrag : 0;
      def.fixedRotation = true;
      def.userData.pointer = static_cast<uintptr_t>(o.id());
      e.body = impl_->world.CreateBody(&def);
      e.obj = o.weak_from_this();
      if (col) BuildFixture(e.body, o, *col);
      if (rb) {
        b2MassData md{std::max(1e-4f, rb->mass), b2Vec2(0, 0), 1};
        e.body->SetMassData(&md);
        rb->velocityDirty_ = true;
      }
      e.lastPos = pos;
      e.lastScale = scale;
    }
    if (!(pos == e.lastPos)) {
      e.body->SetTransform(b2Vec2(pos.x, pos.y), 0);
      e.lastPos = pos;
    }
    if (col && !(scale == e.lastScale)) {
      BuildFixture(e.body, o, *col);
      if (rb) {
        b2MassData md{std::max(1e-4f, rb->mass), b2Vec2(0, 0), 1};
        e.body->SetMassData(&md);
      }
      e.lastScale = scale;
    }
  }
  for (auto it = impl_->bodies.begin(); it != impl_->bodies.end();) {
    if (!it->second.seen) {
      impl_->world.DestroyBody(it->second.body);
      it = impl_->bodies.erase(it);
    } else {
      ++it;
    }
  }
}

void Physics::Step(World& world, float dt) {
  Sync(world);
  for (auto& [id, e] : impl_->bodies) {
    if (e.obj.expired()) continue;
    Rigidbody2D* rb = e.rb;
    if (!rb) continue;
    if (rb->velocityDirty_) {
      e.body->SetLinearVelocity(b2Vec2(rb->velocity_.x, rb->velocity_.y));
      rb->velocityDirty_ = false;
    }
    if (rb->pendingForce_.x != 0 || rb->pendingForce_.y != 0) {
      e.body->ApplyForceToCenter(b2Vec2(rb->pendingForce_.x, rb->pendingForce_.y), true);
      rb->pendingForce_ = Vec2();
    }
  }
  if (dt > 0) impl_->world.Step(dt, 4, 2);
  for (auto& [id, e] : impl_->bodies) {
    if (e.body->GetType() != b2_dynamicBody) continue;
    auto o = e.obj.lock();
    if (!o) continue;
    Rigidbody2D* rb = e.rb;
    b2Vec2 p = e.body->GetPosition();
    Vec3 cur = o->Position();
    Vec3 next(p.x, p.y, cur.z);
    o->SetPosition(next);
    e.lastPos = o->Position();
    if (rb) {
      b2Vec2 v = e.body->GetLinearVelocity();
      rb->velocity_ = Vec2(v.x, v.y);
    }
  }
}

GameObject* Physics::OverlapPoint(World& world, Vec2 point, const std::string& layer) {
  Sync(world);
  struct Query : b2QueryCallback {
    b2Vec2 p;
    const std::string* layer;
    std::map<long, BodyEntry>* bodies;
    GameObject* hit = nullptr;
    bool ReportFixture(b2Fixture* f) override {
      if (!f->TestPoint(p)) return true;
      auto it = bodies->find(static_cast<long>(f->GetBody()->GetUserData().pointer));
      if (it == bodies->end()) return true;
      auto o = it->second.obj.lock();
      // An object destroyed this frame is gone for the game already, though its body
      // lasts until the frame ends.
      if (!o || o->layer != *layer || o->destroyPending()) return true;
      // Of shapes that overlap at the point, the one drawn on top (nearest, then newest)
      // wins, whatever order the tree hands them out in: that order follows the bodies
      // made and destroyed earlier, which a replayed game does not share.
      const float z = o->Position().z;
      if (!hit || z < hitZ || (z == hitZ && o->id() > hit->id())) {
        hit = o.get();
        hitZ = z;
      }
      return true;
    }
    float hitZ = 0;
  } q;
  q.p = b2Vec2(point.x, point.y);
  q.layer = &layer;
  q.bodies = &impl_->bodies;
  b2AABB box;
  box.lowerBound = q.p - b2Vec2(1e-4f, 1e-4f);
  box.upperBound = q.p + b2Vec2(1e-4f, 1e-4f);
  impl_->world.QueryAABB(&q, box);
  return q.hit;
}

}  // namespace pe
