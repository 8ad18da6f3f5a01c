#pragma once
#include "platform/engine/World.h"

// The layouts of the game's scenes (what a level editor would store) and the named assets
// they use. Behaviours never build scene content themselves.
namespace scenes {

// Registers the assets and the seven scenes: "MainScreen" (the first), "ClassicGame",
// "Shop", "Unlockables", "Customs", "Records", "Tutorial".
void RegisterAll(pe::World& world);

// Named sprites, clips, animation controllers and mixer snapshots.
void RegisterAssets(pe::World& world);

void BuildMainScreen(pe::World& world);
void BuildClassicGame(pe::World& world);
void BuildShop(pe::World& world);
void BuildUnlockables(pe::World& world);
void BuildCustoms(pe::World& world);
void BuildRecords(pe::World& world);
void BuildTutorial(pe::World& world);

// The menus' click and calm loop on an object that survives scene loads; build it once,
// after the first scene (BuildServiceOverlay does).
void BuildMenuSounds(pe::World& world);

// The overlay over every scene that shows the services' own screens (leaderboards, the
// advert card). It survives scene loads; build it once, after the first scene.
void BuildServiceOverlay(pe::World& world);

}  // namespace scenes
