#include "common/source/module/database/musictracklabel.h"

#include <cstring>

#include "common/source/module/database/lereader.h"
#include "common/source/module/database/residentdata.h"

namespace Database {

const char* GetMusicTrackLabel(const MyCharaPart& entry) {
  size_t size = 0;
  const uint8_t* blob = GetTable(kMyCharaPartsList, &size);
  const uint8_t* record = entry.Data();
  if (blob == nullptr || record == nullptr || record < blob ||
      record + MyCharaPart::kSize > blob + size)
    return nullptr;
  const uint32_t offset = ReadU32(record, 0);
  const size_t at = static_cast<size_t>(record - blob);
  if (offset == 0 || offset >= size - at) return nullptr;
  const uint8_t* label = record + offset;
  const size_t room = size - at - offset;
  return std::memchr(label, 0, room) != nullptr ? reinterpret_cast<const char*>(label) : nullptr;
}

}  // namespace Database
