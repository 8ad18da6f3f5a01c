#include "screens/Sc_MainMenu.h"

using namespace pe;

void Sc_MainMenu::Reflect(Reflector<Sc_MainMenu>& r) {
  r.Field("h", &Sc_MainMenu::h).Field("w", &Sc_MainMenu::w);
  r.Op("Retry", &Sc_MainMenu::Retry);
  for (const char* n : {"BordeIz", "BordeDe", "BordeAb", "BordeAr", "Pie", "Encabezado", "Paleta"}) r.Needs(n);
}

void Sc_MainMenu::Awake() { world().time.timeScale = 1; }

void Sc_MainMenu::Start() {
  World& wd = world();
  h = wd.screenSize().y;
  w = wd.screenSize().x;
  const Vec3 abajoIzq = wd.camera.ScreenToWorldPoint({0, 0});
  const float xr = wd.camera.ScreenToWorldPoint({w, 0}).x;
  const float yb = abajoIzq.y;
  const float yt = wd.camera.ScreenToWorldPoint({0, h}).y;


  GameObject* izq = Bind("BordeIz");
  GameObject* der = Bind("BordeDe");
  GameObject* aba = Bind("BordeAb");
  GameObject* arr = Bind("BordeAr");
  MoveX(izq, abajoIzq.x);
  MoveX(der, xr);
  for (const char* barra : {"BordeAb", "BordeAr", "Pie", "Encabezado"}) ScaleTo(Bind(barra), {2 * xr, 0.1f, 1});
  ScaleTo(Bind("Paleta"), {0.15f * xr, 0.15f * xr, 1});
  MoveY(aba, yb);
  // yb is negative: the side bars are mirrored, as in the game scene.
  ScaleTo(izq, {0.1f, 2 * yb, 1});
  ScaleTo(der, {0.1f, 2 * yb, 1});
  MoveY(arr, yt);
  // Under a notch the header hangs from the safe top.
  if (GameObject* cab = Bind("Encabezado")) MoveY(cab, cab->Position().y - wd.SafeAreaTopInWorld());
}

void Sc_MainMenu::Retry() { world().LoadScene(world().activeScene()); }
