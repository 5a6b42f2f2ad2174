#pragma once
// Text layout for the text drawers: breaks a text into lines at its
// line-break characters (CR, LF, CR LF; nothing wraps long lines), fetches
// a packed glyph for every character from a glyph cache (the fallback
// character where neither font has one; a character without either takes
// no room) and places each glyph cell relative to the text's top-left
// corner, y growing downwards. The drawer then aligns, scales and builds
// one textured quad per placed glyph.
//
// Also here: the font defaults every new text drawer starts with, and the
// one-argument formatter game code builds language-dependent paths with.

#include <cstdint>
#include <string>
#include <vector>

namespace dav {

// Line heights.
constexpr int32_t kLineHeightAuto =
    0;  // the tallest glyph font on the line, at least the primary's
constexpr int32_t kLineHeightFixed = 1;  // TextLayoutSettings::fixedLineHeight
// Any other mode: the primary font's line height on every line.

struct TextLayoutSettings {
  float letterSpacing = 0;  // added after every placed glyph
  float lineSpacing = 0;    // added between lines
  int32_t lineHeightMode = kLineHeightAuto;
  float fixedLineHeight = 0;  // line height of kLineHeightFixed
};

struct TextLayout {
  struct PlacedGlyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the glyph's padded cell in atlas pixels
    float x = 0, y = 0;                    // position of the cell's top-left corner in the text
    int32_t line = 0;                      // line index from 0
    uint32_t page = 0;                     // atlas page of the cell (FontCache::GetAtlas)
  };

  std::vector<PlacedGlyph> glyphs;   // in text order
  std::vector<float> lineWidths;     // one more than the text has line breaks
  float width = 0;                   // greatest right edge (pen position plus advance) of any glyph
  float height = 0;                  // bottom of the last line
  float paddingX = 0, paddingY = 0;  // the cache's glyph padding
  float atlasWidth = 0, atlasHeight = 0;  // size of an atlas page
};

// Lays a zero-terminated text out with the glyph cache of the key,
// secondary key and secondary characters (FontCache::Get), reusing `out`.
// A null text is empty. UTF-16 surrogate pairs are laid out as two units.
void LayoutTextUtf8(const TextLayoutSettings& settings, const char* text, uint32_t fallback,
                    uint32_t key, uint32_t secondaryKey, const std::string& secondaryCharacters,
                    TextLayout& out);
void LayoutTextUtf16(const TextLayoutSettings& settings, const char16_t* text, uint32_t fallback,
                     uint32_t key, uint32_t secondaryKey, const std::string& secondaryCharacters,
                     TextLayout& out);

// The font settings every text drawer copies when it is constructed. The
// language font set-up changes the secondary key and characters; the main
// key stays 0 (the default description).
struct TextDrawerDefaults {
  uint32_t fontKey = 0;
  uint32_t secondaryKey = 0;
  std::string secondaryCharacters;
};
TextDrawerDefaults& GetTextDrawerDefaults();

// A printf-style format fed with one string argument: "%s" (with flags,
// width and precision as printf takes them) and the positional "%1%" are
// replaced by the argument, "%%" by '%'. Directives after the first
// sequential one have no argument left and produce nothing; a null
// argument is the empty string.
std::string FormatOne(const char* format, const char* argument);

}  // namespace dav
