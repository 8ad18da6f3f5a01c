// libFuzzer target for the record stream reader and the save file decoder. Besides
// crashes and sanitizer reports it traps on broken invariants: a rejected stream without a
// message, and anything accepted that does not survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "manager/PlayerData.h"
#include "platform/io/RecordStream.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void FuzzReader(std::span<const std::uint8_t> input) {
  std::string error;
  auto record = pio::ReadRecordStream(input, &error);
  if (!record) {
    Check(!error.empty());
    return;
  }
  // What the writer makes of an accepted stream reads back as the same record, and writing
  // that again is stable.
  auto written = pio::WriteRecordStream(*record);
  auto again = pio::ReadRecordStream(written, &error);
  Check(again.has_value());
  Check(*again == *record);
  Check(pio::WriteRecordStream(*again) == written);
}

void FuzzPlayerData(std::span<const std::uint8_t> input) {
  PlayerData data;
  data.joyas = 12345;  // must survive a rejected decode
  std::string error;
  if (!DecodePlayerData(input, data, &error)) {
    Check(!error.empty());
    Check(data.joyas == 12345);
    return;
  }
  auto file = EncodePlayerData(data);
  Check(file.size() == 423);
  PlayerData back;
  Check(DecodePlayerData(file, back, &error));
  Check(EncodePlayerData(back) == file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  FuzzReader(input);
  FuzzPlayerData(input);
  return 0;
}
