#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Audio.h"

// The record kept in "/Customs.dat": one recorded sound.
//
// The record stream has no encoding of its own for a clip, so the clip is carried as three
// members of the "Customs" object: "myAudioClip.channels" (Int32), "myAudioClip.frequency"
// (Int32) and "myAudioClip.samples" (an array of Single, interleaved by channel, every
// float bit for bit). A record without a clip holds 0, 0 and a null array.
struct Customs {
  pe::ClipPtr myAudioClip;
};

// The whole "/Customs.dat" file for `data`; the same record always gives the same bytes.
std::vector<std::uint8_t> EncodeCustoms(const Customs& data);

// Reads a "/Customs.dat" file. Accepts only a stream whose object is a "Customs" record
// with exactly the three members above, of their types, a positive channel count and
// frequency (when there are samples) and whole sample frames. On failure returns false,
// leaves `out` as it was and, when `error` is not null, says why.
bool DecodeCustoms(std::span<const std::uint8_t> bytes, Customs& out, std::string* error);
