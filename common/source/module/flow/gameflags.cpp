#include "common/source/module/flow/gameflags.h"

#include <array>

#include "common/source/module/flow/savedata.h"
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

constexpr int kBitsPerWord = 32;

}  // namespace

void Clear(bool writeUserName) {
  Table().fill(0);
  if (!writeUserName) return;
  uint8_t name[SaveLoad::kUserNameBufferSize] = {};
  if (SaveLoad::GetUserName(name)) SetUserName(name);
}

void SetUserName(const uint8_t* name) {
  for (int i = 0; i < kUserNameWordCount; ++i) {
    uint32_t word = 0;
    if (name) {
      const uint8_t* p = name + 4 * i;
      word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    Table()[kUserNameWord + i] = word;
  }
}

uint32_t GetWord(int index) { return ValidWord(index, "GetWord") ? Table()[index] : 0; }

void SetWord(int index, uint32_t value) {
  if (ValidWord(index, "SetWord")) Table()[index] = value;
}

bool Test(int word, int bit) {
  if (bit < 0 || bit >= kBitsPerWord || word < 0 || word >= kWordCount) return false;
  return (Table()[word] >> bit) & 1u;
}

void Set(int word, int bit, bool value) {
  if (bit < 0 || bit >= kBitsPerWord || word < 0 || word >= kWordCount) return;
  const uint32_t mask = 1u << bit;
  if (value)
    Table()[word] |= mask;
  else
    Table()[word] &= ~mask;
}

bool TestBit(int bit) {
  if (bit < 0 || bit >= kWordCount * kBitsPerWord) return false;
  return Test(bit / kBitsPerWord, bit % kBitsPerWord);
}

void SetBit(int bit, bool value) {
  if (bit < 0 || bit >= kWordCount * kBitsPerWord) return;
  Set(bit / kBitsPerWord, bit % kBitsPerWord, value);
}

}  // namespace GameFlags
