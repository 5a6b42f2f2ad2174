#include "common/source/module/flow/gameflags.h"

#include <array>

#include "native/log.h"

namespace GameFlags {
namespace {
std::array<uint32_t, kWordCount>& Table() {
  static std::array<uint32_t, kWordCount> table{};
  return table;
}
bool ValidWord(int index, const char* method) {
  if (index >= 0 && index < kWordCount) return true;
  native::Log("## GameFlags::%s - 不正なインデックス (%d)\n", method, index);
  return false;
}
}  // namespace

void Clear(bool /*writeUserName*/) { Table().fill(0); }

uint32_t GetWord(int index) { return ValidWord(index, "GetWord") ? Table()[index] : 0; }

void SetWord(int index, uint32_t value) {
  if (ValidWord(index, "SetWord")) Table()[index] = value;
}

bool TestBit(int bit) {
  if (bit < 0 || bit >= kWordCount * 32) return false;
  return (Table()[bit / 32] >> (bit % 32)) & 1u;
}

void SetBit(int bit, bool value) {
  if (bit < 0 || bit >= kWordCount * 32) return;
  uint32_t mask = 1u << (bit % 32);
  if (value)
    Table()[bit / 32] |= mask;
  else
    Table()[bit / 32] &= ~mask;
}

}  // namespace GameFlags
