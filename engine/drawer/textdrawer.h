#pragma once
// A string of text in a 2-D layer. The text is laid out with the glyph
// cache of the drawer's font (text layout, font cache), one quad per glyph
// whose texture coordinates point into the cache's atlas, drawn through
// the glyph palette by the IndexedTextureShader program and tinted by the
// drawer's colour and corner colours. Two effects can be drawn beneath
// it: a drop shadow (the glyphs offset and recoloured) and an outline (the
// glyphs stroked wider by the font cache, recoloured). Each layer is its
// own render object; a layer whose glyphs sit on several atlas pages draws
// one object per page.
//
// Alignment and fitting refer to the box: horizontal alignment places the
// text and each line in it (left, centre, right), vertical alignment the
// whole text (top, middle, bottom); fitting shrinks (1) or scales (2) the
// text to the box per axis.
//
// Owners set the fields directly and call MarkDirty on a change (SetText
// compares first). An update lays the text out and builds its glyph quads
// and device buffers again only when something they are made of changed
// (the text, the fonts, the box, alignment, fitting, spacing, the effect
// flags and widths, the corner colours baked into the vertices) or when
// glyphs joined one of its atlases (any text adding glyphs to an atlas
// makes every text drawn from it rebuild once: the caches' revisions). A
// move, turn, scale, tint, fade, blend or stencil change only updates the
// render objects' transforms and materials and the bounds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawer/drawer2dbase.h"
#include "engine/math/size2.h"
#include "engine/renderer/devicetexture.h"
#include "engine/scenegraph/geometry.h"

namespace dav {

class FontCache;
struct TextLayout;

class TextDrawer : public TextureDrawerBase {
 public:
  enum Layer { kMain = 0, kShadow = 1, kOutline = 2 };
  // Alignment codes.
  static constexpr int32_t kAlignStart = 0;  // left, top
  static constexpr int32_t kAlignCentre = 1;
  static constexpr int32_t kAlignEnd = 2;  // right, bottom
  // Fitting codes.
  static constexpr int32_t kFitNone = 0;
  static constexpr int32_t kFitShrink = 1;
  static constexpr int32_t kFitScale = 2;

  // The text drawer defaults' font; linear filtering.
  TextDrawer();
  ~TextDrawer() override;

  // Empties wideText; a different text is stored and marks the drawer
  // dirty.
  void SetText(std::string value);

  // Rebuilds when any glyph cache of the text moved on (or dirty), then
  // draws the shadow, the outline and the main text, each under `parent`
  // with the same sort keys; returns the main text's object.
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;
  // Lays the text out and builds the three layers when their glyph quads
  // are stale (see above); otherwise keeps the built geometry and only
  // brings transforms, materials and bounds up to date. The last few
  // builds are kept (kKeptBuilds): inputs that come back, with glyph
  // caches that have not moved on since, take their build again.
  void Update() override;
  // Earlier builds a drawer keeps besides its current one: room for the
  // rows of a screen's longest list.
  static constexpr size_t kKeptBuilds = 16;
  // How many times the glyph quads were built since the drawer was made.
  uint32_t GetGeometryBuildCount() const { return geometryBuilds_; }
  // Only lays the main text out with the font key and stores its bounds:
  // no geometry is built and the dirty flag stays, so measuring a text
  // costs no device work. The width is bounds[2] - bounds[0].
  void UpdateLayout();

  // Font: the glyph cache key (primary font id in bits 0-15), the
  // secondary key and the characters the secondary font draws.
  uint32_t fontKey = 0;
  uint32_t secondaryKey = 0;
  std::string secondaryCharacters;
  // The primary keys the layers were last laid out with.
  uint32_t cacheKeys[3] = {};

  std::string text;         // UTF-8, used when not empty
  std::u16string wideText;  // used when `text` is empty
  int32_t verticalAlignment = kAlignStart;
  int32_t horizontalAlignment = kAlignStart;
  math::Size2 boxSize{0.0f, 0.0f};
  int32_t horizontalFit = kFitNone;
  int32_t verticalFit = kFitNone;
  float letterSpacing = 0;
  float lineSpacing = 0;
  int32_t fixedLineHeight = 0;  // 1: every line is lineHeight high
  float lineHeight = 0;

  bool shadow = false;
  // The shadow gets a soft (blurred) glyph variant of its own.
  bool shadowCacheFlag = false;
  float shadowColor[4] = {0, 0, 0, 1};
  CornerColors shadowCornerColors;
  float shadowOffset[2] = {2, 2};  // y downwards; turns with the drawer's angle
  RenderObject shadowObject;

  bool outline = false;
  float outlineColor[4] = {0, 0, 0, 1};
  CornerColors outlineCornerColors;
  int32_t outlineWidth = 3;  // pixels, 0..255
  RenderObject outlineObject;

  uint32_t fallbackCharacter = 0x20;
  // Left, top, right, bottom of the laid-out text (y down), without
  // rotation and pivot.
  float bounds[4] = {};

  // The glyph quads of one layer on one atlas page.
  struct Run {
    uint32_t page = 0;
    std::vector<SpriteVertex> vertices;
  };
  std::vector<Run> runs[3];
  // Shared by every run: b, b+1, b+3, b+3, b+1, b+2 per glyph.
  std::vector<uint16_t> indices;
  // The revision and id of each layer's glyph cache when last built.
  uint32_t cacheRevisions[3] = {};
  uint32_t cacheIds[3] = {};

  // The render objects of a layer's further atlas pages (the first page
  // is drawn by the template, shadowObject or outlineObject).
  std::vector<RenderObject> extraObjects[3];

 private:
  FontCache* CacheOf(int layer) const;
  void Lay(uint32_t key, TextLayout& layout) const;
  void BuildGlyphQuads(const TextLayout& layout, const CornerColors& colors, std::vector<Run>& out);
  // Everything the glyph quads of the layers are made of.
  struct GeometryInputs {
    std::string text;
    std::u16string wideText;
    uint32_t fontKey = 0;
    uint32_t secondaryKey = 0;
    std::string secondaryCharacters;
    int32_t verticalAlignment = 0;
    int32_t horizontalAlignment = 0;
    float boxWidth = 0;
    float boxHeight = 0;
    int32_t horizontalFit = 0;
    int32_t verticalFit = 0;
    float letterSpacing = 0;
    float lineSpacing = 0;
    int32_t fixedLineHeight = 0;
    float lineHeight = 0;
    bool shadow = false;
    bool shadowCacheFlag = false;
    bool outline = false;
    int32_t outlineWidth = 0;
    uint32_t fallbackCharacter = 0;
    CornerColors cornerColors;
    CornerColors shadowCornerColors;
    CornerColors outlineCornerColors;
    friend bool operator==(const GeometryInputs&, const GeometryInputs&) = default;
  };
  // The extent of the laid-out main text, kept for the bounds.
  struct LaidOutSize {
    bool empty = true;
    float width = 0;
    float height = 0;
  };

  GeometryInputs CurrentInputs() const;
  // Whether a layer's glyph cache moved on since the layer was built.
  bool CacheMovedOn(int layer) const;
  // Lays out and builds the glyph quads of every layer in use.
  void BuildQuads();
  // bounds from the laid-out text's size, the alignment, the fitting and
  // the transform (the position alone for a text without glyphs).
  void StoreBounds(const LaidOutSize& size);
  // Sampler and program of one layer's objects, and their geometry: built
  // from the layer's runs with `build`, else the one built last.
  void BuildLayer(int layer, RenderObject& first, const CornerColors& colors, bool build);

  // Everything a build leaves behind: what it was built from and for
  // which glyph caches, and its quads and geometry.
  struct Build {
    GeometryInputs inputs;
    bool laidOut[3] = {};
    uint32_t cacheKeys[3] = {};
    uint32_t cacheRevisions[3] = {};
    uint32_t cacheIds[3] = {};
    LaidOutSize mainSize;
    std::vector<Run> runs[3];
    std::vector<std::shared_ptr<Geometry>> geometries[3];
  };
  // The drawer's current build (its members) and an earlier one trade
  // places.
  void SwapBuild(Build& other);
  // Whether an earlier build still draws these inputs: the glyph caches
  // of its layers have not moved on since.
  bool StillCurrent(const Build& build) const;
  // Takes a kept build of these inputs as the current one, keeping the
  // current one in its place; false when none is kept.
  bool ReuseBuild(const GeometryInputs& inputs);
  // Keeps the current build before another replaces it.
  void KeepBuild();

  bool laidOut_[3] = {};
  bool built_ = false;
  uint32_t geometryBuilds_ = 0;
  GeometryInputs builtInputs_;
  LaidOutSize mainSize_;
  // The geometry of each layer's runs, in run order.
  std::vector<std::shared_ptr<Geometry>> geometries_[3];
  // The latest builds before the current one, oldest first. A drawer that
  // draws the repetitions of a loop gets other inputs for each repetition
  // in every frame (their texts differ); it finds each one's glyph quads
  // here instead of laying the text out and building its geometry again.
  std::vector<Build> keptBuilds_;
  // Keeps the atlas pages the layers sample alive.
  std::vector<TexturePtr> heldPages_;
};

}  // namespace dav
