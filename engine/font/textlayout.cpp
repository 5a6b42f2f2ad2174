#include "engine/font/textlayout.h"

#include <algorithm>
#include <cstring>

#include "engine/font/codepoint.h"
#include "engine/font/fontcache.h"

namespace dav {
namespace {

const char* Next(const char* text, uint32_t* codePoint) {
  return NextCodePointUtf8(text, codePoint);
}
const char16_t* Next(const char16_t* text, uint32_t* codePoint) {
  return NextCodePointUtf16(text, codePoint);
}

size_t UnitCount(const char* text) { return std::strlen(text); }
size_t UnitCount(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

template <typename Unit>
void Layout(const TextLayoutSettings& settings, const Unit* text, uint32_t fallback, uint32_t key,
            uint32_t secondaryKey, const std::string& secondaryCharacters, TextLayout& out) {
  static constexpr Unit kEmpty[1] = {0};
  if (text == nullptr) text = kEmpty;
  out.glyphs.clear();
  out.lineWidths.clear();
  out.width = 0;
  out.height = 0;
  float penX = 0;
  float lineTop = 0;
  int32_t line = 0;

  FontCache* cache =
      FontCache::Get(key, secondaryKey, secondaryCharacters.data(), secondaryCharacters.size());
  const std::array<float, 2> padding = cache->GetPadding();
  out.paddingX = padding[0];
  out.paddingY = padding[1];
  const float base = cache->GetLineHeight(0);
  const bool automatic = settings.lineHeightMode == kLineHeightAuto;
  float lineHeight = settings.lineHeightMode == kLineHeightFixed ? settings.fixedLineHeight : base;

  out.glyphs.reserve(UnitCount(text));
  for (;;) {
    uint32_t codePoint = 0;
    text = Next(text, &codePoint);
    if (codePoint == 0) break;
    if (codePoint == 0x0D || codePoint == 0x0A) {
      if (codePoint == 0x0D) {
        uint32_t following = 0;
        const Unit* after = Next(text, &following);
        if (following == 0x0A) text = after;
      }
      penX -= settings.letterSpacing;
      out.lineWidths.push_back(penX);
      penX = 0;
      lineTop += lineHeight + settings.lineSpacing;
      if (automatic) {
        lineHeight = base;
        out.height = base + lineTop;
      } else {
        out.height = lineHeight + lineTop;
      }
      ++line;
      continue;
    }
    FontCache::Glyph glyph;
    if (!cache->GetGlyph(codePoint, &glyph) && !cache->GetGlyph(fallback, &glyph)) continue;
    // The character's own font decides the line height, also when the
    // fallback was drawn in its place.
    if (automatic) lineHeight = std::max(cache->GetLineHeight(codePoint), lineHeight);
    TextLayout::PlacedGlyph placed;
    placed.x0 = glyph.x0;
    placed.y0 = glyph.y0;
    placed.x1 = glyph.x1;
    placed.y1 = glyph.y1;
    placed.x = penX + glyph.left;
    placed.y = lineTop + glyph.top;
    placed.line = line;
    placed.page = glyph.page;
    out.glyphs.push_back(placed);
    const float right = penX + glyph.advance;
    out.width = std::max(out.width, right);
    out.height = lineHeight + lineTop;
    penX = right + settings.letterSpacing;
  }
  penX -= settings.letterSpacing;
  out.lineWidths.push_back(penX);

  const TexturePtr& atlas = cache->GetAtlas(0);
  if (atlas && atlas->Get() != nullptr) {
    const math::Size2 size = atlas->Get()->GetSize();
    out.atlasWidth = size.width;
    out.atlasHeight = size.height;
  } else {
    out.atlasWidth = static_cast<float>(FontCache::kAtlasSize);
    out.atlasHeight = static_cast<float>(FontCache::kAtlasSize);
  }
}

}  // namespace

void LayoutTextUtf8(const TextLayoutSettings& settings, const char* text, uint32_t fallback,
                    uint32_t key, uint32_t secondaryKey, const std::string& secondaryCharacters,
                    TextLayout& out) {
  Layout(settings, text, fallback, key, secondaryKey, secondaryCharacters, out);
}

void LayoutTextUtf16(const TextLayoutSettings& settings, const char16_t* text, uint32_t fallback,
                     uint32_t key, uint32_t secondaryKey, const std::string& secondaryCharacters,
                     TextLayout& out) {
  Layout(settings, text, fallback, key, secondaryKey, secondaryCharacters, out);
}

TextDrawerDefaults& GetTextDrawerDefaults() {
  static TextDrawerDefaults defaults;
  return defaults;
}

std::string FormatOne(const char* format, const char* argument) {
  std::string out;
  if (format == nullptr) return out;
  const std::string value = argument != nullptr ? argument : "";
  bool argumentUsed = false;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    // Positional "%N%".
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p > digits && *p == '%') {
      if (std::string(digits, p) == "1") out += value;
      ++p;
      continue;
    }
    // printf-style: flags, width, precision, length, conversion.
    p = start + 1;
    bool leftAlign = false;
    while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) leftAlign |= (*p++ == '-');
    size_t width = 0;
    while (*p >= '0' && *p <= '9') width = std::min<size_t>(width * 10 + size_t(*p++ - '0'), 4096);
    size_t precision = std::string::npos;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (*p >= '0' && *p <= '9') {
        precision = std::min<size_t>(precision * 10 + size_t(*p++ - '0'), 4096);
      }
    }
    while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) ++p;
    if (*p == '\0') {
      out.append(start, p);  // an unfinished directive stays as written
      break;
    }
    ++p;  // the conversion letter
    if (argumentUsed) continue;
    argumentUsed = true;
    std::string text = value.substr(0, precision);
    if (text.size() < width) {
      const std::string fill(width - text.size(), ' ');
      text = leftAlign ? text + fill : fill + text;
    }
    out += text;
  }
  return out;
}

}  // namespace dav
