#include "common/source/module/credit/credittables.h"

#include <algorithm>

#include "common/source/system/file/file.h"

namespace Credit {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::optional<std::vector<CreditRecord>> ParseCreditList(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 8;
  if (data == nullptr || size < kHeader) return std::nullopt;
  const size_t present = (size - kHeader) / kCreditRecordSize;
  const size_t count = std::min<size_t>(U32(data + 4), present);
  std::vector<CreditRecord> records(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + kHeader + i * kCreditRecordSize;
    CreditRecord& r = records[i];
    r.unused = U16(p);
    r.version = U16(p + 2);
    r.type = U16(p + 4);
    r.mode = U16(p + 6);
    r.value = static_cast<int32_t>(U32(p + 8));
    r.id = U32(p + 12);
    r.languageMask = U32(p + 16);
    for (int t = 0; t < 3; ++t) r.texts[t] = U32(p + 20 + 4 * t);
  }
  return records;
}

std::optional<std::vector<CreditBgmRecord>> ParseCreditBgmList(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 4) return std::nullopt;
  const uint32_t count = U32(data);
  std::vector<CreditBgmRecord> records;
  constexpr size_t kFixed = 4 + 2 + 1 + 4 + 4 + 1;
  size_t at = 4;
  for (uint32_t i = 0; i < count && size - at >= kFixed; ++i) {
    const uint8_t* p = data + at;
    CreditBgmRecord r;
    r.id = U32(p);
    r.value = U16(p + 4);
    r.kind = p[6];
    r.playSeconds = U32(p + 7);
    r.pauseSeconds = U32(p + 11);
    const size_t length = p[15];
    if (size - at - kFixed < length) break;
    r.path.assign(reinterpret_cast<const char*>(p + kFixed), length);
    at += kFixed + length;
    if (r.kind != 0) records.push_back(std::move(r));
  }
  return records;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  File::Handle file;
  if (!file.open(path)) return false;
  file.read();
  file.wait(true);
  if (file.getState() != File::Handle::kDone) return false;
  const uint8_t* data = file.getData();
  bytes->assign(data, data + file.getSize());
  return true;
}

}  // namespace Credit
