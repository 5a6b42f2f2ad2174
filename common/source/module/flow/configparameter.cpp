#include "common/source/module/flow/configparameter.h"

#include <cstring>

namespace SystemBuffer {

void ConfigParameter::Reset() { std::memcpy(bytes_, kDefaults, kSize); }

bool ConfigParameter::IsEqual(const ConfigParameter* other) const {
  return other != nullptr && std::memcmp(bytes_, other->bytes_, kSize) == 0;
}

void ConfigParameter::Write(SaveLoad::SaveStream& stream) const {
  stream.WriteBytes(bytes_, kSize);
}

void ConfigParameter::Serialize(SaveLoad::SaveStream& stream) {
  stream.SerializeBytes(bytes_, kSize);
}

ConfigParameter& GetConfigParameter() {
  static ConfigParameter live;
  return live;
}

}  // namespace SystemBuffer
