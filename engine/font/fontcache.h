#pragma once
// Glyph caches: one per font variant. A variant is a primary font, an
// optional secondary font for a listed set of characters, an optional
// outline (the glyph outline stroked a radius in pixels wider, filled) and
// an optional soft blur, applied to the glyph images before they are
// packed. A cache rasterises
// each character once, on first demand, packs the processed image into a
// 2048 x 2048 single-channel atlas texture with a shelf packer and keeps
// the glyph's record (metrics and atlas rectangle) for every later use.
//
// When an atlas page is full the cache starts another page (a new texture)
// instead of packing over glyphs whose records still point into the full
// one: a record, once handed out, stays valid for the cache's life.
//
// Caches are shared through a process-wide registry, keyed by their
// parameters, which owns them; callers keep raw pointers and, where they
// keep them across frames, the id to notice a rebuild. Resident caches
// survive RemoveNonResident; RebuildResident replaces them by empty ones.
// Main thread only.
//
// Cache key: bits 0-15 the primary font id (signed; 0 or less, or past
// the end of the font table, is the default description), bits 16-23 the
// outline radius, bit 24 the blur flag. Secondary key: bits 0-15 the
// secondary font id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/font/fontrenderer.h"
#include "engine/renderer/devicetexture.h"

namespace dav {

constexpr uint32_t MakeFontCacheKey(int fontId, uint32_t outline = 0, bool blur = false) {
  return (static_cast<uint32_t>(fontId) & 0xFFFFu) | ((outline & 0xFFu) << 16) |
         (blur ? 1u << 24 : 0u);
}

class FontCache {
 public:
  // Width and height of an atlas page in pixels.
  static constexpr int kAtlasSize = 2048;
  // Pixel format of the atlas pages (LUMINANCE_8).
  static constexpr uint32_t kAtlasFormat = 5;

  struct Glyph {
    float advance = 0;                     // pen advance
    float left = 0;                        // pen position to the padded cell's left edge
    float top = 0;                         // line top to the padded cell's top edge
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // padded cell in atlas pixels
    uint32_t page = 0;                     // atlas page holding the cell
  };

  // The registry's cache for the parameters, made on a miss. With no
  // characters (length 0) the first cache with the key is answered,
  // whatever its secondary key and characters; otherwise key, secondary
  // key and characters must all match.
  static FontCache* Get(uint32_t key, uint32_t secondaryKey, const char* characters, size_t length);
  static FontCache* GetByKey(uint32_t key) { return Get(key, 0, nullptr, 0); }

  // Drops every cache not marked resident (the order of the rest is kept).
  static void RemoveNonResident();
  // Replaces every resident cache by a fresh, empty one with the same
  // parameters (new id, still resident).
  static void RebuildResident();
  // Also drops the glyph palette (render-core shutdown calls it before
  // the device goes).
  static void ClearRegistry();
  // The colour table atlas pages are drawn through: 256 x 1 RGBA texels,
  // texel i = (i, i, i, i), so a coverage value becomes premultiplied
  // white of that opacity. Made on first use with the current renderer
  // (null without one) and kept until ClearRegistry; a requested deferred
  // setup makes it ahead of that.
  static Texture* GetGlyphPalette();
  static bool HasGlyphPalette();
  // Reserves room for 32 caches when there is less.
  static void ReserveRegistry();
  static const std::vector<std::shared_ptr<FontCache>>& GetRegistry();

  // Sets both fonts from the font table and prepares the filters. The
  // first atlas page is made with the current renderer; without one the
  // cache still packs and records glyphs but uploads nothing.
  FontCache(uint32_t key, uint32_t secondaryKey, std::string secondaryCharacters);
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The glyph's record, rasterising and packing it on first use. False
  // when neither font draws the code point (or its cell is larger than an
  // atlas page); nothing is stored then.
  bool GetGlyph(uint32_t codePoint, Glyph* out);
  // Packs every character of a UTF-8 text not packed yet, skipping line
  // feeds; stops at the first character that cannot be packed.
  void Prepare(const char* text);
  // Line height of the font that draws the code point.
  float GetLineHeight(uint32_t codePoint) const;
  // The empty border around every glyph image, in both directions.
  std::array<float, 2> GetPadding() const {
    return {static_cast<float>(padding_), static_cast<float>(padding_)};
  }

  uint32_t GetId() const { return id_; }
  // Changes whenever the atlas pages are drawn into (a glyph was packed
  // or a page started): texts drawn from the cache rebuild when it moves.
  uint32_t GetRevision() const { return revision_; }
  void SetResident(bool resident) { resident_ = resident; }
  bool IsResident() const { return resident_; }

  uint32_t GetKey() const { return key_; }
  uint32_t GetSecondaryKey() const { return secondaryKey_; }
  const std::string& GetSecondaryCharacters() const { return secondaryChars_; }
  bool IsSecondaryCharacter(uint32_t codePoint) const {
    return secondarySet_.count(codePoint) != 0;
  }
  int GetPaddingPixels() const { return padding_; }
  int GetOutline() const { return outline_; }
  bool HasBlur() const { return blur_; }
  const std::array<float, 3>& GetBlurWeights() const { return blurWeights_; }
  size_t GetGlyphCount() const { return glyphs_.size(); }

  // Atlas pages in the order they were started; a page may hold no device
  // texture when there was no renderer.
  size_t GetPageCount() const { return pages_.size(); }
  const TexturePtr& GetAtlas(size_t page = 0) const { return pages_.at(page); }
  // Packing state: the page being filled, the next free position on the
  // current shelf and the shelf's height.
  size_t GetCurrentPage() const { return pages_.size() - 1; }
  int GetCursorX() const { return cursorX_; }
  int GetCursorY() const { return cursorY_; }
  int GetShelfHeight() const { return shelfHeight_; }

  FontRenderer& GetPrimaryRenderer() { return primary_; }
  FontRenderer& GetSecondaryRenderer() { return secondary_; }

  // Places a cell of the given size: the page and position it goes to.
  // False when the cell can never fit a page.
  bool Place(int width, int height, uint32_t* page, int* x, int* y);

 private:
  bool Pack(uint32_t codePoint, Glyph* out);
  void AddPage();

  uint32_t key_;
  uint32_t secondaryKey_;
  std::string secondaryChars_;
  std::set<uint32_t> secondarySet_;
  std::vector<TexturePtr> pages_;
  FontRenderer primary_;
  FontRenderer secondary_;
  std::map<uint32_t, Glyph> glyphs_;
  int cursorX_ = 0;
  int cursorY_ = 0;
  int shelfHeight_ = 0;
  int padding_ = 1;
  bool blur_ = false;
  std::array<float, 3> blurWeights_{};
  int outline_ = 0;
  bool resident_ = false;
  uint32_t id_ = 0;
  uint32_t revision_ = 0;
};

}  // namespace dav
