#pragma once
#include "platform/engine/World.h"

namespace app {

// What the automation script learns of an object: its state and that of its components.
pe::Json DescribeObject(const pe::GameObject& o);
// Every registered field of a behaviour.
pe::Json DescribeFields(const pe::Behaviour& b);
// The behaviour of type `name` on `o`, or null.
pe::Behaviour* FindBehaviour(const pe::GameObject& o, const std::string& name);
// The world point a tap on `o` lands at: its position, or the centre of a UI rectangle.
pe::Vec2 TapPoint(const pe::GameObject& o);

}  // namespace app
