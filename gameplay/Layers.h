#pragma once

// The physics layers and tags of the play field, in one place: the scene gives them to what
// it builds, and a touch tells a sphere from a colour button by them. Their spellings are
// what the automation script reads in an object's `tag` and `layer`, so they stay as they are.
namespace layers {

// Every sphere's physics layer and tag: touches above the footer look for this layer.
inline constexpr const char* kSpheres = "Circle";
inline constexpr const char* kSphereTag = "Circle";
// The colour buttons' physics layer and tag: touches in the footer look for this layer.
inline constexpr const char* kColourBar = "Paleta";
inline constexpr const char* kColourButtonTag = "Colores";

}  // namespace layers
