#pragma once
// The language's fonts: seven font slots (heights 22, 32 and 48 in the
// language's font file, the same three in the common font file, and a bold
// 22), registered in the engine's font table whenever the language is set,
// with a parallel set of alternate fonts in one more file. Text users pick
// a font by slot from the two id tables and pass the ids to the glyph
// caches and text drawers.
//
// The set-up also makes the alternate 32-pixel font draw the four symbol
// characters of every new text drawer (U+00A9, U+00AE, U+24C7, U+2122) and
// keeps two glyph caches resident that carry the symbols: the 22-pixel
// language font and its bold variant. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace Language {

constexpr int kFontSlotCount = 7;
// Highest language index with fonts (English).
constexpr int kLastFontLanguage = 5;

// The common font file (slots 3 to 5) and the alternate font file (every
// slot of the alternate table).
extern const char kCommonFontFile[];
extern const char kAlternateFontFile[];
// U+00A9 U+00AE U+24C7 U+2122 in UTF-8 (10 bytes).
extern const char kSymbolCharacters[];

// The font file of a language (0..5); null for any other index.
const char* GetLanguageFontFile(int language);

// Registers the seven fonts and the seven alternates of the language,
// updates the text drawer defaults and the resident symbol caches. A
// language above 5 prints "error: Unsupported Language::Type\n" and
// changes nothing.
void SetupFonts(int language);
// Frees both id tables.
void ReleaseFonts();

// The id tables (kFontSlotCount font ids each, slot order); null before the
// first set-up and after ReleaseFonts.
const uint32_t* GetMainFontIds();
const uint32_t* GetAlternateFontIds();
// One slot's id; 0 (the default font) without tables or for a slot
// outside 0..6.
uint32_t GetMainFontId(int slot);
uint32_t GetAlternateFontId(int slot);

// The glyph caches the set-up marked resident: main id, alternate id and
// secondary characters of each.
struct SymbolCache {
  uint32_t mainId = 0;
  uint32_t alternateId = 0;
  std::string characters;
};
const std::vector<SymbolCache>& GetSymbolCaches();

}  // namespace Language
