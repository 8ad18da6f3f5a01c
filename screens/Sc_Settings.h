#pragma once
#include <array>

#include "manager/Settings.h"
#include "platform/engine/World.h"

// The settings panel of a scene and the M key, which mutes or unmutes anywhere in the
// scene: both change the world's SettingsModel (each change is saved at once), and the
// panel and the fields below follow the model, whoever changed it.
class Sc_Settings : public pe::BehaviourOf<Sc_Settings> {
 public:
  static constexpr const char* kTypeName = "Sc_Settings";
  static void Reflect(pe::Reflector<Sc_Settings>& r);

  // The settings panel: the labels "Titulo" and "Teclas", the volume rows "Musica" and
  // "Efectos" (child "Valor" shows the volume) and the switch rows "Silencio", "Pantalla",
  // "Ayuda", "Movimiento" and "Vibracion", whose "Interruptor" shows "Si" when on and "No" when off;
  // each row's caption is its child "Text".
  pe::ObjRef panel;
  // The model's values (see Settings). A value set here from outside (the automation
  // script) goes to the model, for this run, at the next frame.
  float musicVolume = 1;
  float effectsVolume = 1;
  bool muted = false;
  bool fullscreen = false;
  bool colourAid = true;
  bool reducedMotion = false;
  bool haptics = true;
  // Set on the first frame on a Spanish system.
  bool spanish = false;

  // Follows the model from now on, puts its volumes on the mixer and listens for M and,
  // while the panel is open, for Esc.
  void Awake() override;
  void OnDestroy() override;
  // Writes the panel's texts in the player's language.
  void Start() override;
  // The open panel follows the values.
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
  // Switches mute, full screen, the colour-vision aid, reduced motion or vibration.
  void AlternarSilencio();
  void AlternarPantalla();
  void AlternarAyuda();
  void AlternarMovimiento();
  void AlternarVibracion();
  // Writes the settings file now; false (reported once) when it cannot be written.
  bool Guardar();

  // The values as a record.
  Settings Values() const;

 private:
  void Change(const std::function<void(Settings&)>& edit);
  void Follow(const Settings& s);
  void Actualizar();
  void Traducir();
  void BindKeys();
  // What the panel shows, bound once: the labels the Spanish game rewrites, the volumes,
  // and each switch row's two faces.
  struct Switch {
    pe::ObjRef on, off;
  };
  std::array<pe::ObjRef, 9> labels_;
  pe::ObjRef musicValue_, effectsValue_;
  std::array<Switch, 5> switches_;
  SettingsModel* model_ = nullptr;
  int token_ = 0;
  Settings followed_;  // the model's values as last taken over
};
