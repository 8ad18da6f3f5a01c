// The object of the menus' sounds: the click and the calm loop, kept over scene loads.
#include "scenes/Scenes.h"
#include "screens/Sc_SonidosMenu.h"

namespace scenes {

using namespace pe;

void BuildMenuSounds(World& w) {
  auto& o = w.Create("SonidosMenu");
  w.DontDestroyOnLoad(&o);
  auto& clic = w.Create("Clic", &o).Add<AudioSource>();
  clic.clip = w.resources.LoadClip("fx/click");
  clic.volume = 0.6f;
  clic.group = MixGroup::Effects;
  auto& musica = w.Create("Musica", &o).Add<AudioSource>();
  musica.clip = w.resources.LoadClip("music/menu");
  musica.loop = true;
  musica.group = MixGroup::Music;
  auto& sonidos = o.Add<Sc_SonidosMenu>();
  sonidos.clic = Ref<AudioSource>(&clic);
  sonidos.musica = Ref<AudioSource>(&musica);
  sonidos.mezcla = std::make_shared<Snapshot>(Snapshot{"Mezcla/Menus", 1, 1, 22050});
}

}  // namespace scenes
