#include "common/source/module/battle/packedids.h"

#include <cstdio>
#include <cstring>

#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/scene/bgcode.h"

namespace Btl {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct AliasEntry {
  uint32_t from;
  uint32_t to;
  uint32_t weaponNo;  // 0: any weapon
  bool onlyOnHit;
};
// The empty unit id (G0000U00000) reads as the empty warship id
// (G0000W00000).
constexpr AliasEntry kAliases[] = {{0u, 0x40000000u, 0u, false}};

// One accepted shape of a motion name.
struct MotionShape {
  char first;  // '0' any digit, 'm', 'w', or 0 for any other letter
  size_t length;
  int underscores[4];  // -1: unused
  int digits[4];       // start of b, c, d, e; -1: the number is 0
};
constexpr MotionShape kMotionShapes[] = {
    {'0', 12, {2, 5, 9, -1}, {0, 3, 10, -1}},  {'m', 9, {3, 6, -1, -1}, {1, 4, 7, -1}},
    {'w', 6, {3, -1, -1, -1}, {1, 4, -1, -1}}, {0, 13, {3, 6, 10, -1}, {1, 4, 11, -1}},
    {0, 16, {3, 6, 10, 13}, {1, 4, 11, 14}},
};

}  // namespace

int ParseDecimalDigits(const char* text, int position, int count) {
  if (text == nullptr || position < 0) return -1;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[position + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool PackedBgCode::Parse(const char* text, uint32_t* value) {
  *value = 0;
  if (text == nullptr || strnlen(text, 6) < 6) return false;
  if (!IsLetter(text[0]) || !IsLetter(text[1])) return false;
  const int number = ParseDecimalDigits(text, 3, 3);
  if (number < 0) return false;
  uint32_t code = static_cast<uint32_t>(static_cast<uint8_t>(Upper(text[0]))) << 24 |
                  static_cast<uint32_t>(static_cast<uint8_t>(Upper(text[1]))) << 16 |
                  static_cast<uint32_t>(number);
  if (text[6] == 'g' || text[6] == 'G') code |= 0x400u;
  *value = code;
  return true;
}

std::string PackedBgCode::ToString(uint32_t code) { return Scene::BgCodeText(code); }

bool PackedMotionCode::Parse(const char* text, uint32_t* value) {
  *value = 0;
  if (text == nullptr) return false;
  const size_t length = strnlen(text, 17);
  const char first = text[0];
  const bool digit = first >= '0' && first <= '9';
  if (!digit && !IsLetter(first)) return false;
  const char lower = Lower(first);
  for (const MotionShape& shape : kMotionShapes) {
    if (shape.length != length) continue;
    if (shape.first == '0' && !digit) continue;
    if ((shape.first == 'm' || shape.first == 'w') && lower != shape.first) continue;
    if (shape.first == 0 && (digit || lower == 'm' || lower == 'w')) continue;
    for (int at : shape.underscores) {
      if (at >= 0 && text[at] != '_') return false;
    }
    uint32_t numbers = 0;
    for (int at : shape.digits) {
      int n = 0;
      if (at >= 0) n = ParseDecimalDigits(text, at, 2);
      if (n < 0) return false;
      numbers = numbers * 100 + static_cast<uint32_t>(n);
    }
    const uint32_t letter = digit ? 0u : static_cast<uint32_t>(lower & 0x1F);
    *value = letter << 27 | numbers;
    return true;
  }
  return false;
}

std::string PackedMotionCode::ToString(uint32_t code) {
  if (code == 0) return std::string();
  std::string out;
  int count = 3;
  if (code >= (1u << 27)) {
    const char letter = static_cast<char>((code >> 27) + 0x60);
    out += letter;
    count = letter == 'm' ? 3 : (letter == 'w' ? 2 : 4);
  }
  const uint32_t v = code & 0x7FFFFFFu;
  const uint32_t numbers[4] = {(v / 1000000) % 100, (v / 10000) % 100, (v / 100) % 100, v % 100};
  for (int i = 0; i < count; ++i) {
    char two[4];
    std::snprintf(two, sizeof(two), "%02u", static_cast<unsigned>(numbers[i]));
    if (i > 0) out += '_';
    out += two;
  }
  return out;
}

void PackedMotionCode::Decode(uint32_t code, char* letter, int* b, int* c) {
  *letter = code < (1u << 27) ? 0 : static_cast<char>((code >> 27) | 0x60);
  const uint32_t v = code & 0x7FFFFFFu;
  *b = static_cast<int>((v / 1000000) % 100);
  *c = static_cast<int>((v / 10000) % 100);
}

bool ApplyIdAlias(uint32_t* id, uint32_t weaponNo, bool hits) {
  for (const AliasEntry& entry : kAliases) {
    if (entry.from != *id) continue;
    if (entry.weaponNo != 0 && entry.weaponNo != weaponNo) continue;
    if (entry.onlyOnHit && !hits) continue;
    *id = entry.to;
    return true;
  }
  return false;
}

bool IsMobileUnitId(uint32_t id) {
  for (const AliasEntry& entry : kAliases) {
    if (entry.from == id && entry.weaponNo == 0 && !entry.onlyOnHit) {
      id = entry.to;
      break;
    }
  }
  return IdKind(id) == 0;
}

bool MatchIdOrSet(uint32_t stored, uint32_t id) {
  const bool storedSet = IsSetReference(stored);
  const bool idSet = IsSetReference(id);
  if (!storedSet && !idSet) return stored == id;
  if (storedSet && idSet) return false;
  const uint32_t set = storedSet ? stored : id;
  const uint32_t member = storedSet ? id : stored;
  return GetIdSetTable().InUnitSet(member, IdKind(set), static_cast<int>(set & 0xFFFFu));
}

bool MatchCodeOrSet(uint32_t stored, uint32_t value) {
  if ((stored & 0x80000000u) != 0) {
    return GetIdSetTable().InIdSet(value, static_cast<int>(stored & 0x7FFFFFFFu));
  }
  return (stored & 0x7FFFFFFFu) == value;
}

bool MatchSubKeyOrSet(uint16_t stored, uint32_t key, int subKey) {
  if ((stored & 0x8000u) != 0) {
    return GetIdSetTable().InSubKeySet(key, subKey, static_cast<int>(stored & 0x7FFFu));
  }
  return static_cast<int>(stored) == subKey;
}

}  // namespace Btl
