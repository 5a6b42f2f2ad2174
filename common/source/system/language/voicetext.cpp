#include "common/source/system/language/voicetext.h"

#include "native/log.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t ReadU64(const uint8_t* p) {
  return static_cast<uint64_t>(ReadU32(p)) | (static_cast<uint64_t>(ReadU32(p + 4)) << 32);
}

}  // namespace

bool VoiceTextTable::SetData(Script::DataBuffer image) {
  Release();
  const uint8_t* data = image.Data();
  const size_t size = image.Size();
  if (data == nullptr) {
    native::Log("## VoiceTextTable::SetData - nullptr data\n");
    return false;
  }
  if (size < kHeaderSize) {
    native::Log("## VoiceTextTable::SetData - size error (%zu < %zu)\n", size, kHeaderSize);
    return false;
  }
  const uint32_t magic = ReadU32(data);
  if (magic != kMagic) {
    native::Log("## VoiceTextTable::SetData - signature error (0x%08X != 0x%08X)\n", magic, kMagic);
    return false;
  }
  const uint32_t version = ReadU32(data + 4);
  if (version < kVersion || version > kVersionLast) {
    native::Log("## VoiceTextTable::SetData - version error (%x != %x)\n", version, kVersion);
    return false;
  }
  const uint32_t count = ReadU32(data + 8);
  if (count > (size - kHeaderSize) / kRecordSize) {
    native::Log("## VoiceTextTable::SetData - count error (%u records in %zu bytes)\n", count,
                size);
    return false;
  }
  const size_t tableStart = kHeaderSize + static_cast<size_t>(count) * kRecordSize;
  if (!texts_.setTable(data + tableStart, size - tableStart)) return false;
  count_ = count;
  image_ = std::move(image);
  return true;
}

std::pair<const char*, const char*> VoiceTextTable::Find(uint64_t key) const {
  if (image_.Empty()) return {nullptr, nullptr};
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* record = image_.Data() + kHeaderSize + static_cast<size_t>(i) * kRecordSize;
    if (ReadU64(record) != key) continue;
    const int32_t textA = static_cast<int32_t>(ReadU32(record + 8));
    const int32_t textB = static_cast<int32_t>(ReadU32(record + 12));
    return {texts_.GetString(textB), texts_.GetString(textA)};
  }
  return {nullptr, nullptr};
}

void VoiceTextTable::Release() {
  texts_.Release();
  image_.Reset();
  count_ = 0;
}
