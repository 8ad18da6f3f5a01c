#pragma once
#include "platform/engine/World.h"

// What the game scene needs beyond the shared assets (sprites and sounds registered by
// RegisterAssets): the mixer snapshots "Mezcla/Normal" and "Mezcla/Apagada" (the subdued
// mix of the end of a game and of the pause), and the sprite "fx/sombraBarra" (the shadow
// the footer and header cast on the field).
namespace scenes {

// Registers what is missing of the above; names already registered are kept, so it can
// run each time the game scene is built.
void RegisterGameAssets(pe::World& world);

}  // namespace scenes
