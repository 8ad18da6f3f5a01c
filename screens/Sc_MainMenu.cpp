#include "screens/Sc_MainMenu.h"

using namespace pe;

void Sc_MainMenu::Reflect(Reflector<Sc_MainMenu>& r) {
  r.Field("h", &Sc_MainMenu::h).Field("w", &Sc_MainMenu::w);
  r.Op("Retry", &Sc_MainMenu::Retry);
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

  auto moverX = [](GameObject* o, float x) {
    if (!o) return;
    Vec3 p = o->Position();
    p.x = x;
    o->SetPosition(p);
  };
  auto moverY = [](GameObject* o, float y) {
    if (!o) return;
    Vec3 p = o->Position();
    p.y = y;
    o->SetPosition(p);
  };
  auto escalar = [](GameObject* o, Vec3 s) {
    if (o) o->localScale = s;
  };

  GameObject* izq = wd.Find("BordeIz");
  GameObject* der = wd.Find("BordeDe");
  GameObject* aba = wd.Find("BordeAb");
  GameObject* arr = wd.Find("BordeAr");
  moverX(izq, abajoIzq.x);
  moverX(der, xr);
  for (const char* barra : {"BordeAb", "BordeAr", "Pie", "Encabezado"}) escalar(wd.Find(barra), {2 * xr, 0.1f, 1});
  escalar(wd.Find("Paleta"), {0.15f * xr, 0.15f * xr, 1});
  moverY(aba, yb);
  // yb is negative: the side bars are mirrored, as in the game scene.
  escalar(izq, {0.1f, 2 * yb, 1});
  escalar(der, {0.1f, 2 * yb, 1});
  moverY(arr, yt);
}

void Sc_MainMenu::Retry() { world().LoadScene(world().activeScene()); }
