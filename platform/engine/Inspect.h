#pragma once
#include "platform/engine/World.h"

namespace pe {

// What the automation script learns of an object: its state and that of its components.
Json DescribeObject(const GameObject& o);
// Every registered field of a behaviour.
Json DescribeFields(const Behaviour& b);
// The behaviour of type `name` on `o`, or null.
Behaviour* FindBehaviour(const GameObject& o, const std::string& name);
// The world point a tap on `o` lands at: its position, or the centre of a UI rectangle.
Vec2 TapPoint(const GameObject& o);

}  // namespace pe
