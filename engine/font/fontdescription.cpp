#include "engine/font/fontdescription.h"

namespace dav {

uint32_t Fnv1a32(std::string_view bytes) {
  uint32_t hash = kFnv1aOffsetBasis;
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x01000193u;
  }
  return hash;
}

int CharsetFromName(const std::string& name) {
  static constexpr struct {
    const char* name;
    int value;
  } kCharsets[] = {
      {"ANSI_CHARSET", 0},    {"BALTIC_CHARSET", 186},     {"CHINESEBIG5_CHARSET", 136},
      {"DEFAULT_CHARSET", 1}, {"EASTEUROPE_CHARSET", 238}, {"GB2312_CHARSET", 134},
      {"GREEK_CHARSET", 161}, {"HANGUL_CHARSET", 129},     {"MAC_CHARSET", 77},
      {"OEM_CHARSET", 255},   {"RUSSIAN_CHARSET", 204},    {"SHIFTJIS_CHARSET", 128},
      {"SYMBOL_CHARSET", 2},  {"TURKISH_CHARSET", 162},
  };
  for (const auto& charset : kCharsets) {
    if (name == charset.name) return charset.value;
  }
  return 1;
}

void FontDescription::SetCharsetName(std::string name) {
  charsetName = std::move(name);
  charsetHash = Fnv1a32(charsetName);
}

void FontDescription::SetFace(std::string name) {
  face = std::move(name);
  faceHash = Fnv1a32(face);
}

std::vector<FontDescription>& GetFontTable() {
  static std::vector<FontDescription> table;
  return table;
}

const FontDescription& GetDefaultFontDescription() {
  static const FontDescription description;
  return description;
}

const FontDescription& GetFontDescription(int fontId) {
  const std::vector<FontDescription>& table = GetFontTable();
  if (fontId <= 0 || static_cast<size_t>(fontId) > table.size()) {
    return GetDefaultFontDescription();
  }
  return table[static_cast<size_t>(fontId) - 1];
}

int RegisterFontDescription(const FontDescription& description) {
  std::vector<FontDescription>& table = GetFontTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].SameFont(description)) return static_cast<int>(i + 1);
  }
  table.push_back(description);
  return static_cast<int>(table.size());
}

}  // namespace dav
