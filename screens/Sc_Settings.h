#pragma once
#include "manager/Settings.h"
#include "platform/engine/World.h"

// The player's settings in a scene: read from the settings file when the scene opens and
// put on the mixer, changed by the settings panel's controls (each change is saved at
// once) and by the M key, which mutes or unmutes anywhere in the scene. Other behaviours
// of the scene (the colour-vision aid, reduced motion, the window) read its fields.
class Sc_Settings : public pe::BehaviourOf<Sc_Settings> {
 public:
  static constexpr const char* kTypeName = "Sc_Settings";
  static void Reflect(pe::Reflector<Sc_Settings>& r);

  // The settings panel: the labels "Titulo" and "Teclas", the volume rows "Musica" and
  // "Efectos" (child "Valor" shows the volume) and the switch rows "Silencio", "Pantalla",
  // "Ayuda" and "Movimiento", whose "Interruptor" shows "Si" when on and "No" when off;
  // each row's caption is its child "Text".
  pe::ObjRef panel;
  // The settings, as in the file (see Settings).
  float musicVolume = 1;
  float effectsVolume = 1;
  bool muted = false;
  bool fullscreen = false;
  bool colourAid = true;
  bool reducedMotion = false;
  // Set on the first frame on a Spanish system.
  bool spanish = false;

  // Reads the settings file and puts the volumes on the mixer.
  void Awake() override;
  // Writes the panel's texts in the player's language.
  void Start() override;
  // M mutes or unmutes; Esc closes the open panel; the open panel follows the values.
  void Update() override;

  // Shows the panel.
  void Abrir();
  // Hides the panel.
  void Cerrar();
  // Music or effects a tenth louder or quieter (0 to 1).
  void SubirMusica();
  void BajarMusica();
  void SubirEfectos();
  void BajarEfectos();
  // Switches mute, full screen, the colour-vision aid or reduced motion.
  void AlternarSilencio();
  void AlternarPantalla();
  void AlternarAyuda();
  void AlternarMovimiento();
  // Writes the settings file now; false (reported once) when it cannot be written.
  bool Guardar();

  // The values as a record, and the record's values taken over (mixer included).
  Settings Valores() const;
  void Tomar(const Settings& s);
  // Whether the panel is open or was closed by Esc in this frame: the game's pause keys
  // leave such a frame to the panel.
  bool TomaTeclas() const;

 private:
  std::optional<int> safeAreaTop_;  // kept as the file has it: no row of the panel sets it
  void Cambiado();
  void Actualizar();
  void Traducir();
  long cerradoEn_ = -1;
};
