#include "common/source/module/telemetry/systemparameter.h"

namespace Agreement {

void SystemParameter::Reset() {
  for (std::atomic<uint8_t>& flag : flags_) flag.store(0);
}

void SystemParameter::Write(SaveLoad::SaveStream& stream) const {
  uint8_t bytes[kStoredSize] = {};
  for (size_t i = 0; i < kFlagCount; ++i) bytes[i] = flags_[i].load();
  stream.WriteBytes(bytes, sizeof(bytes));
}

void SystemParameter::Serialize(SaveLoad::SaveStream& stream) {
  if (!stream.IsReading()) {
    Write(stream);
    return;
  }
  uint8_t bytes[kFlagCount] = {};
  if (!stream.ReadBytes(bytes, sizeof(bytes))) return;
  for (size_t i = 0; i < kFlagCount; ++i) flags_[i].store(bytes[i] != 0 ? 1 : 0);
  stream.Skip(kStoredSize - kFlagCount);
}

SystemParameter& GetSystemParameter() {
  static SystemParameter parameter;
  return parameter;
}

}  // namespace Agreement
