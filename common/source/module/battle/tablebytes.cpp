#include "common/source/module/battle/tablebytes.h"

#include "native/log.h"

namespace Btl::TableBytes {

bool CheckHeader(const char* name, const char* setter, const uint8_t* data, size_t size,
                 size_t headerSize, uint32_t magic, uint32_t version) {
  if (data == nullptr) {
    native::Log("## %s::%s - nullptr data\n", name, setter);
    return false;
  }
  if (size < headerSize) {
    LogSizeError(name, setter, size);
    return false;
  }
  if (U32(data) != magic) {
    native::Log("## %s::%s - signature error (0x%08X != 0x%08X)\n", name, setter, U32(data), magic);
    return false;
  }
  if ((U32(data + 4) & ~0xFFu) != version) {
    native::Log("## %s::%s - version error (%x != %x)\n", name, setter, U32(data + 4), version);
    return false;
  }
  return true;
}

void LogSizeError(const char* name, const char* setter, size_t size) {
  native::Log("## %s::%s - size error (%zu)\n", name, setter, size);
}

}  // namespace Btl::TableBytes
