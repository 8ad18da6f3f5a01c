#pragma once
#include <string>

#include "platform/engine/World.h"

// A recorder of one sound that keeps it in the record file "/Customs.dat" in the
// persistent data folder, and plays it on the audio source of its own object.
class Sc_GrabarData : public pe::BehaviourOf<Sc_GrabarData> {
 public:
  static constexpr const char* kTypeName = "Sc_GrabarData";
  static void Reflect(pe::Reflector<Sc_GrabarData>& r);

  pe::ClipPtr myAudioClip;
  bool grabando = false;
  int current = 0;
  pe::Ref<pe::AudioSource> auSource;

  void Start() override;
  void OnDestroy() override;

  // Reads the sound kept in "/Customs.dat" into `myAudioClip` and the audio source (not
  // played). A missing file changes nothing (true); a file that does not hold a Customs
  // record is reported on stderr, changes nothing and gives false.
  bool LoadLocal();
  // Replaces "/Customs.dat" with a record of `myAudioClip`; the old file stays whole when
  // this fails (false, reported on stderr).
  bool SaveLocal();
  // Records 3 seconds from the microphone, saved 3 seconds later. Ignored while recording
  // and when there is no microphone.
  void Grabar(int num);
  // Ends the recording and saves it at once, cancelling the pending save; the recording
  // becomes the audio source's clip without playing.
  void PararGrabacion();
  // Plays the audio source's clip from its start.
  void Play();

  // The file the sound is kept in.
  std::string FilePath() const;
};
