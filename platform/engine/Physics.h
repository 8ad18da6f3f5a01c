#pragma once
#include <memory>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"

namespace pe {

class World;

// A 2D body moved by the physics step. It has no gravity unless asked and keeps drifting.
class Rigidbody2D : public ComponentOf<Rigidbody2D> {
 public:
  static constexpr const char* kTypeName = "Rigidbody2D";
  float mass = 1;
  float gravityScale = 0;
  float linearDrag = 0;

  // Adds a continuous force for the next physics step only (speed gained: force / mass
  // times one fixed step).
  void AddForce(Vec2 force) { pendingForce_ = pendingForce_ + force; }
  Vec2 velocity() const { return velocity_; }
  void SetVelocity(Vec2 v) {
    velocity_ = v;
    velocityDirty_ = true;
  }
  Rigidbody2D() = default;
  Rigidbody2D(const Rigidbody2D& o) : ComponentOf(o), mass(o.mass), gravityScale(o.gravityScale), linearDrag(o.linearDrag) {}

 private:
  friend class Physics;
  Vec2 pendingForce_;
  Vec2 velocity_;
  bool velocityDirty_ = false;
};

// A shape on its object's layer, for point queries and (unless a trigger) contacts.
class Collider2D : public ComponentOf<Collider2D> {
 public:
  static constexpr const char* kTypeName = "Collider2D";
  enum class Shape { Circle, Box };
  Shape shape = Shape::Circle;
  float radius = 0.5f;  // circle, in the object's local units
  Vec2 size{1, 1};      // box, in the object's local units
  Vec2 offset;
  bool isTrigger = true;
};

// The 2D physics world (Box2D underneath).
class Physics {
 public:
  Physics();
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // Brings bodies in line with the scene, applies pending forces, steps once by dt and
  // moves the objects of dynamic bodies to where they went.
  void Step(World& world, float dt);
  // The collider on `layer` that holds the point, or null; where several do, the one drawn
  // on top (the lowest z, then the newest object). Objects destroyed this frame are not
  // reported.
  GameObject* OverlapPoint(World& world, Vec2 point, const std::string& layer);
  int bodyCount() const;
  // Lets triggers pair with each other as Box2D does by default (for a benchmark's
  // baseline only: nothing reads those pairs). Takes effect for bodies made afterwards.
  void PairTriggers(bool on) { pairTriggers_ = on; }

 private:
  bool pairTriggers_ = false;
  void Sync(World& world);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pe
