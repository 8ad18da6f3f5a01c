#include "sounds/Sc_GrabarData.h"

#include <cstdio>

#include "platform/io/Files.h"
#include "sounds/Customs.h"

using namespace pe;

void Sc_GrabarData::Reflect(Reflector<Sc_GrabarData>& r) {
  r.Field("myAudioClip", &Sc_GrabarData::myAudioClip)
      .Field("grabando", &Sc_GrabarData::grabando)
      .Field("current", &Sc_GrabarData::current)
      .Field("auSource", &Sc_GrabarData::auSource);
  r.Op("LoadLocal", &Sc_GrabarData::LoadLocal)
      .Op("SaveLocal", &Sc_GrabarData::SaveLocal)
      .Op("Grabar", &Sc_GrabarData::Grabar)
      .Op("PararGrabacion", &Sc_GrabarData::PararGrabacion)
      .Op("Play", &Sc_GrabarData::Play);
}

std::string Sc_GrabarData::FilePath() const { return world().dataPath + "/Customs.dat"; }

void Sc_GrabarData::Start() {
  auSource = Ref<AudioSource>(owner()->Get<AudioSource>());
  LoadLocal();
}

void Sc_GrabarData::OnDestroy() {
  if (grabando) world().recorder.End("");
}

bool Sc_GrabarData::LoadLocal() {
  const std::string path = FilePath();
  if (!pio::Exists(path)) return true;
  std::string error;
  auto bytes = pio::ReadAll(path, &error);
  Customs record;
  if (!bytes || !DecodeCustoms(*bytes, record, &error)) {
    world().ReportOnce("load " + path, "the sound file " + path + " cannot be read (" + error + ")");
    return false;
  }
  myAudioClip = record.myAudioClip;
  if (auSource) auSource->clip = myAudioClip;
  return true;
}

bool Sc_GrabarData::SaveLocal() {
  std::string error;
  pio::CreateFolders(world().dataPath);
  if (!pio::WriteAtomic(FilePath(), EncodeCustoms(Customs{myAudioClip}), &error)) {
    std::fprintf(stderr, "pulsora: the sound could not be saved: %s\n", error.c_str());
    return false;
  }
  return true;
}

void Sc_GrabarData::Grabar(int num) {
  if (grabando) return;
  current = num;
  ClipPtr heard = world().recorder.Start("", false, 3, 44100);
  if (!heard) return;  // no microphone: nothing to record
  grabando = true;
  myAudioClip = heard;
  Invoke("PararGrabacion", 3);
}

void Sc_GrabarData::PararGrabacion() {
  CancelInvoke();
  if (grabando) world().recorder.End("");
  SaveLocal();
  grabando = false;
  if (auSource) auSource->clip = myAudioClip;
}

void Sc_GrabarData::Play() {
  if (auSource) auSource->Play();
}
