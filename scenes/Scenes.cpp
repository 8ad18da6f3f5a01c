#include "scenes/Scenes.h"

namespace scenes {

void RegisterAll(pe::World& world) {
  RegisterAssets(world);
  world.RegisterScene("MainScreen", BuildMainScreen);
  world.RegisterScene("ClassicGame", BuildClassicGame);
  world.RegisterScene("Shop", BuildShop);
  world.RegisterScene("Unlockables", BuildUnlockables);
  world.RegisterScene("Customs", BuildCustoms);
  world.RegisterScene("Records", BuildRecords);
  world.RegisterScene("Tutorial", BuildTutorial);
}

}  // namespace scenes
