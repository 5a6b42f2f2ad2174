#include "common/source/system/language/stringtable.h"

#include <cstring>

#include "native/log.h"

namespace Language {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

enum class Check { kOk, kNull, kSize, kSignature, kVersion, kCount, kOffset };

struct CheckResult {
  Check check;
  uint32_t value;  // the word found (signature, version, count, offset)
  int32_t entry;   // entry of an offset error
};

CheckResult Inspect(const uint8_t* data, size_t size) {
  if (data == nullptr) return {Check::kNull, 0, 0};
  if (size < 8) return {Check::kSize, 0, 0};
  const uint32_t magic = ReadU32(data);
  if (magic != StringTable::kMagic) return {Check::kSignature, magic, 0};
  const uint32_t version = ReadU32(data + 4);
  if ((version & 0xFFFFFF00u) != StringTable::kVersion) return {Check::kVersion, version, 0};
  if (size < StringTable::kHeaderSize) return {Check::kSize, 0, 0};
  const uint32_t countWord = ReadU32(data + 8);
  const int32_t count = static_cast<int32_t>(countWord);
  if (count < 0 ||
      static_cast<uint64_t>(count) > (size - StringTable::kHeaderSize) / StringTable::kEntrySize) {
    return {Check::kCount, countWord, 0};
  }
  // Every string must end inside the table: an offset is good when a NUL
  // lies at or after it, which holds exactly for offsets up to the last
  // NUL of the image.
  size_t lastNul = size;
  for (size_t i = size; i > 0; --i) {
    if (data[i - 1] == 0) {
      lastNul = i - 1;
      break;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t offset = ReadU32(data + StringTable::kHeaderSize +
                                    static_cast<size_t>(i) * StringTable::kEntrySize + 4);
    if (lastNul == size || offset > lastNul) return {Check::kOffset, offset, i};
  }
  return {Check::kOk, 0, 0};
}

}  // namespace

const char* CheckStringTable(const uint8_t* data, size_t size) {
  switch (Inspect(data, size).check) {
    case Check::kOk:
      return nullptr;
    case Check::kNull:
      return "nullptr data";
    case Check::kSize:
      return "size error";
    case Check::kSignature:
      return "signature error";
    case Check::kVersion:
      return "version error";
    case Check::kCount:
      return "count error";
    case Check::kOffset:
      return "offset error";
  }
  return "error";
}

bool StringTable::setTable(const uint8_t* data, size_t size, const char* name,
                           const char* folderTemplate) {
  const CheckResult result = Inspect(data, size);
  switch (result.check) {
    case Check::kOk:
      break;
    case Check::kNull:
      native::Log("## Language::StringTable::setTable - nullptr data\n");
      break;
    case Check::kSize:
      native::Log("## Language::StringTable::setTable - size error (%zu < %zu)\n", size,
                  kHeaderSize);
      break;
    case Check::kSignature:
      native::Log("## Language::StringTable::setTable - signature error (0x%08X != 0x%08X)\n",
                  result.value, kMagic);
      break;
    case Check::kVersion:
      native::Log("## Language::StringTable::setTable - version error (%x != %x)\n", result.value,
                  kVersion);
      break;
    case Check::kCount:
      native::Log("## Language::StringTable::setTable - count error (%d entries in %zu bytes)\n",
                  static_cast<int32_t>(result.value), size);
      break;
    case Check::kOffset:
      native::Log(
          "## Language::StringTable::setTable - offset error (entry %d: 0x%08X, %zu bytes)\n",
          result.entry, result.value, size);
      break;
  }
  if (result.check != Check::kOk) {
    ClearData();
    return false;
  }
  // Attaching a view replaces an owned image unless it is that image.
  if (owned_.Data() != data) owned_.Reset();
  data_ = data;
  size_ = size;
  count_ = static_cast<int32_t>(ReadU32(data + 8));
  if (name != nullptr) name_ = name;
  if (folderTemplate != nullptr) template_ = folderTemplate;
  return true;
}

bool StringTable::setTable(Script::DataBuffer image, const char* name, const char* folderTemplate) {
  const uint8_t* data = image.Data();
  const size_t size = image.Size();
  if (!setTable(data, size, name, folderTemplate)) return false;  // `image` frees the bytes
  owned_ = std::move(image);
  return true;
}

int StringTable::FindIndex(uint32_t id) const {
  if (data_ == nullptr) return -1;
  for (int32_t i = 0; i < count_; ++i) {
    if (ReadU32(data_ + kHeaderSize + static_cast<size_t>(i) * kEntrySize) == id) return i;
  }
  return -1;
}

const char* StringTable::GetString(int index) const {
  if (data_ == nullptr || index < 0 || index >= count_) return nullptr;
  const uint32_t offset =
      ReadU32(data_ + kHeaderSize + static_cast<size_t>(index) * kEntrySize + 4);
  return reinterpret_cast<const char*>(data_ + offset);
}

void StringTable::ClearData() {
  data_ = nullptr;
  size_ = 0;
  count_ = 0;
  owned_.Reset();
}

void StringTable::Release() {
  ClearData();
  name_.reset();
  template_.reset();
}

}  // namespace Language
