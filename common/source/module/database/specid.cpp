#include "common/source/module/database/specid.h"

#include <cstdio>
#include <cstring>

#include "common/source/module/database/lereader.h"

namespace Database {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int compareSpecId(const SpecId& a, const SpecId& b) {
  if (a.series != b.series) return CompareKeys(a.series, b.series);
  return CompareKeys(a.second, b.second);
}

int compareSpecIdIgnoringVariant(const SpecId& a, const SpecId& b) {
  if (a.series != b.series) return CompareKeys(a.series, b.series);
  constexpr uint32_t kMask = ~SpecId::kVariantMask;
  return CompareKeys(a.second & kMask, b.second & kMask);
}

std::string formatSeriesCode(uint32_t seriesWord) {
  char text[32];
  std::snprintf(text, sizeof(text), "%c%04d", static_cast<char>(seriesWord >> 16),
                static_cast<int>(seriesWord & 0xFFFF));
  return text;
}

std::string formatSpecIdSeries(const SpecId& id) { return formatSeriesCode(id.series); }

std::string formatSpecId(const SpecId& id) {
  char text[32];
  std::snprintf(text, sizeof(text), "%c%03d%02d", id.GetKind(), static_cast<int>(id.GetNumber()),
                static_cast<int>(id.GetVariant()));
  return formatSeriesCode(id.series) + text;
}

uint32_t parseSeriesCode(const char* text, bool allowLonger) {
  if (text == nullptr || text[0] == '\0' || !IsAsciiLetter(text[0])) return 0;
  uint32_t number = 0;
  for (int i = 1; i < 5; ++i) {
    if (!IsDigit(text[i])) return 0;  // also the end of a short text
    number = number * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (!allowLonger && text[5] != '\0') return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 16 | number;
}

void parseSpecId(const char* text, SpecId* id) {
  if (text == nullptr || id == nullptr || std::strlen(text) != SpecId::kTextLength) return;
  id->series = parseSeriesCode(text, true);
  const char kind = text[5];
  if (id->series == 0 || kind < 'A' || kind > 'Z') return;
  uint32_t number = 0;
  for (int i = 6; i < 9; ++i) {
    if (!IsDigit(text[i])) return;
    number = number * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  uint32_t variant = 0;
  for (int i = 9; i < 11; ++i) {
    if (!IsDigit(text[i])) return;
    variant = variant * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  id->second = number << 16 | variant << 8 | static_cast<uint8_t>(kind);
}

SpecId ParseSpecId(const char* text) {
  SpecId id;
  parseSpecId(text, &id);
  return id;
}

SpecId ReadSpecId(const uint8_t* p, size_t at) {
  return SpecId{ReadU32(p, at), ReadU32(p, at + 4)};
}

}  // namespace Database
