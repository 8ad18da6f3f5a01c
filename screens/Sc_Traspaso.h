#pragma once
#include <string>

#include "platform/engine/World.h"

// Carrying the progress, on the main screen: the transfer code of this device's account
// (as text and as a QR code) for another device to type, the field that redeems another
// device's code (its account and progress move here), the choice between this device's
// save and the cloud's when both changed, and the message that this device's account
// moved elsewhere. Its texts follow the system language.
class Sc_Traspaso : public pe::BehaviourOf<Sc_Traspaso> {
 public:
  static constexpr const char* kTypeName = "Sc_Traspaso";
  static void Reflect(pe::Reflector<Sc_Traspaso>& r);

  // Set by the layout: the four panels. "Codigo" has "Codigo" (the code), "Qr" (its
  // picture), "Caduca" and "Explica"; "Canje" has "Campo/Text" (what is typed) and
  // "Mensaje"; "Nube" has the buttons "Primero" and "Segundo", the newer save first;
  // "Movida" has its "Texto" and the button "Nueva".
  pe::ObjRef codigo;
  pe::ObjRef canje;
  pe::ObjRef nube;
  pe::ObjRef movida;
  // The code shown ("ABCD-EFGH"; empty while asked for or when none came).
  std::string codigoMostrado;
  // The code being typed, as typed (the field ignores what no code holds).
  std::string borrador;
  // What the redeeming last said.
  std::string mensaje;
  // Which save the "Primero" button keeps: the cloud's when it is the newer.
  bool nubePrimero = false;

  void Start() override;
  void Update() override;
  void OnDisable() override;
  // Opens the code's panel and asks the server for a code.
  void MostrarCodigo();
  // Opens the redeeming panel with an empty field.
  void MostrarCanje();
  // Redeems the code typed.
  void Canjear();
  void Cerrar();
  // The conflict's answer: the first button's save, or the second's.
  void ElegirPrimero();
  void ElegirSegundo();
  // A new account for a device whose account moved.
  void CuentaNueva();

 private:
  bool Espanol() const;
  void LlenarCanje();
  bool Teclear(const std::string& key);
  void Escribir(const std::string& typed);
  void SyncTextField();
  bool pidiendoTexto_ = false;
  bool movidaDicha_ = false;
  long textoTomado_ = -1;
  int peticion_ = 0;  // the code's request in flight; a later one replaces it
};
