#include "engine/drawer/textdrawer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/font/fontcache.h"
#include "engine/font/textlayout.h"
#include "engine/math/quaternion.h"
#include "engine/renderer/shaderset.h"

namespace dav {
namespace {

constexpr uint32_t kOutlineShift = 16;
constexpr uint32_t kOutlineBits = 0x00FF0000u;
constexpr uint32_t kBlurBit = 1u << 24;
constexpr int kLayers = 3;
constexpr size_t kVerticesPerGlyph = 4;
// Glyphs a 16-bit index buffer can address.
constexpr size_t kMaxGlyphsPerRun = 0x10000 / kVerticesPerGlyph;

// The layout every text drawer lays out into (main thread only).
TextLayout& SharedLayout() {
  static TextLayout layout;
  return layout;
}

float AlignOffset(int32_t alignment, float extent) {
  switch (alignment) {
    case TextDrawer::kAlignCentre:
      return extent * 0.5f;
    case TextDrawer::kAlignEnd:
      return extent;
    default:
      return 0;
  }
}

float Fit(int32_t fit, float box, float text) {
  if (fit == TextDrawer::kFitNone || text <= 0) return 1;
  if (fit == TextDrawer::kFitShrink) return std::min(1.0f, box / text);
  return box / text;
}

void PutSampler(Material& material, const TextureSampler& sampler) {
  for (TextureSampler& existing : material.samplers) {
    if (existing.usage == sampler.usage) {
      existing = sampler;
      return;
    }
  }
  material.samplers.push_back(sampler);
}

void ClearGeometry(RenderObject& object) {
  object.ownedGeometry.reset();
  object.geometry = nullptr;
}

// A pooled geometry of the run's quads (two triangles a glyph).
void BuildRunGeometry(RenderObject& object, const std::vector<SpriteVertex>& vertices,
                      const std::vector<uint16_t>& indices) {
  if (vertices.empty()) {
    ClearGeometry(object);
    return;
  }
  const auto glyphs = static_cast<uint32_t>(vertices.size() / kVerticesPerGlyph);
  std::shared_ptr<Geometry> geometry(new Geometry);
  if (!geometry->Build(kPrimitiveTriangles, GetSpriteVertexLayout(), vertices.data(),
                       static_cast<uint32_t>(vertices.size()), indices.data(), glyphs * 6,
                       sizeof(uint16_t))) {
    ClearGeometry(object);
    return;
  }
  object.geometry = geometry.get();
  object.ownedGeometry = std::move(geometry);
}

}  // namespace

TextDrawer::TextDrawer() {
  const TextDrawerDefaults& defaults = GetTextDrawerDefaults();
  fontKey = defaults.fontKey;
  secondaryKey = defaults.secondaryKey;
  secondaryCharacters = defaults.secondaryCharacters;
  textureBinding.minFilter = 1;
  textureBinding.magFilter = 1;
  shadowCornerColors.Reset(0);
  outlineCornerColors.Reset(0);
}

TextDrawer::~TextDrawer() = default;

void TextDrawer::SetText(std::string value) {
  wideText.clear();
  if (value == text) return;
  text = std::move(value);
  dirty = true;
}

FontCache* TextDrawer::CacheOf(int layer) const {
  return FontCache::Get(cacheKeys[layer], secondaryKey, secondaryCharacters.data(),
                        secondaryCharacters.size());
}

void TextDrawer::Lay(uint32_t key, TextLayout& layout) const {
  TextLayoutSettings settings;
  settings.letterSpacing = letterSpacing;
  settings.lineSpacing = lineSpacing;
  settings.lineHeightMode = fixedLineHeight;
  settings.fixedLineHeight = lineHeight;
  if (!text.empty() || wideText.empty()) {
    LayoutTextUtf8(settings, text.c_str(), fallbackCharacter, key, secondaryKey,
                   secondaryCharacters, layout);
  } else {
    LayoutTextUtf16(settings, wideText.c_str(), fallbackCharacter, key, secondaryKey,
                    secondaryCharacters, layout);
  }
}

void TextDrawer::BuildGlyphQuads(const TextLayout& layout, const CornerColors& colors,
                                 std::vector<Run>& out) {
  for (Run& run : out) run.vertices.clear();
  if (layout.glyphs.empty()) {
    out.clear();
    return;
  }
  const float ax = AlignOffset(horizontalAlignment, boxSize.width);
  const float ay = AlignOffset(verticalAlignment, boxSize.height);
  const float sx = Fit(horizontalFit, boxSize.width, layout.width);
  const float sy = Fit(verticalFit, boxSize.height, layout.height);
  const float vo = -AlignOffset(verticalAlignment, layout.height);
  const float aw = layout.atlasWidth > 0 ? layout.atlasWidth : 1;
  const float ah = layout.atlasHeight > 0 ? layout.atlasHeight : 1;

  // One run per atlas page, in page order; the previous runs' vectors
  // are reused so that their capacity stays.
  std::vector<Run> spare;
  spare.swap(out);
  auto runOf = [&](uint32_t page) -> Run& {
    for (Run& run : out) {
      if (run.page == page) return run;
    }
    Run run;
    if (!spare.empty()) {
      run.vertices.swap(spare.back().vertices);
      spare.pop_back();
    }
    run.page = page;
    out.push_back(std::move(run));
    return out.back();
  };
  for (const TextLayout::PlacedGlyph& g : layout.glyphs) {
    Run& run = runOf(g.page);
    if (run.vertices.size() / kVerticesPerGlyph >= kMaxGlyphsPerRun) continue;
    const float lineWidth = g.line >= 0 && static_cast<size_t>(g.line) < layout.lineWidths.size()
                                ? layout.lineWidths[static_cast<size_t>(g.line)]
                                : 0.0f;
    const float lo = -AlignOffset(horizontalAlignment, lineWidth);
    const float x = ax + (g.x + lo) * sx;
    const float y = ay + (g.y + vo) * sy;
    const float x1 = x + (g.x1 - g.x0) * sx;
    const float y1 = y + (g.y1 - g.y0) * sy;
    const float u0 = g.x0 / aw, v0 = g.y0 / ah, u1 = g.x1 / aw, v1 = g.y1 / ah;
    const float corners[4][4] = {
        {x, -y, u0, v0}, {x, -y1, u0, v1}, {x1, -y1, u1, v1}, {x1, -y, u1, v0}};
    for (int k = 0; k < 4; ++k) {
      SpriteVertex v;
      v.x = corners[k][0];
      v.y = corners[k][1];
      v.z = 0;
      v.r = colors.colors[k][0];
      v.g = colors.colors[k][1];
      v.b = colors.colors[k][2];
      v.a = colors.colors[k][3];
      v.u = corners[k][2];
      v.v = corners[k][3];
      run.vertices.push_back(v);
    }
  }
  std::sort(out.begin(), out.end(), [](const Run& a, const Run& b) { return a.page < b.page; });

  size_t most = 0;
  for (const Run& run : out) most = std::max(most, run.vertices.size() / kVerticesPerGlyph);
  const size_t have = indices.size() / 6;
  for (size_t glyph = have; glyph < most; ++glyph) {
    const auto b = static_cast<uint16_t>(glyph * kVerticesPerGlyph);
    const uint16_t quad[6] = {b,
                              static_cast<uint16_t>(b + 1),
                              static_cast<uint16_t>(b + 3),
                              static_cast<uint16_t>(b + 3),
                              static_cast<uint16_t>(b + 1),
                              static_cast<uint16_t>(b + 2)};
    indices.insert(indices.end(), quad, quad + 6);
  }
}

void TextDrawer::StoreBounds(const LaidOutSize& layout) {
  if (layout.empty) {
    bounds[0] = bounds[2] = position.x;
    bounds[1] = bounds[3] = position.y;
    return;
  }
  const float ax = AlignOffset(horizontalAlignment, boxSize.width);
  const float ay = AlignOffset(verticalAlignment, boxSize.height);
  const float sx = Fit(horizontalFit, boxSize.width, layout.width);
  const float sy = Fit(verticalFit, boxSize.height, layout.height);
  const float vo = -AlignOffset(verticalAlignment, layout.height);
  const float tx = -AlignOffset(horizontalAlignment, layout.width);
  bounds[0] = position.x + scale.x * (tx * sx + ax);
  bounds[2] = bounds[0] + layout.width * sx * scale.x;
  bounds[1] = position.y + scale.y * (vo * sy + ay);
  bounds[3] = bounds[1] + layout.height * sy * scale.y;
}

void TextDrawer::UpdateLayout() {
  TextLayout& layout = SharedLayout();
  Lay(fontKey, layout);
  StoreBounds({layout.glyphs.empty(), layout.width, layout.height});
}

TextDrawer::GeometryInputs TextDrawer::CurrentInputs() const {
  GeometryInputs in;
  in.text = text;
  in.wideText = wideText;
  in.fontKey = fontKey;
  in.secondaryKey = secondaryKey;
  in.secondaryCharacters = secondaryCharacters;
  in.verticalAlignment = verticalAlignment;
  in.horizontalAlignment = horizontalAlignment;
  in.boxWidth = boxSize.width;
  in.boxHeight = boxSize.height;
  in.horizontalFit = horizontalFit;
  in.verticalFit = verticalFit;
  in.letterSpacing = letterSpacing;
  in.lineSpacing = lineSpacing;
  in.fixedLineHeight = fixedLineHeight;
  in.lineHeight = lineHeight;
  in.shadow = shadow;
  in.shadowCacheFlag = shadowCacheFlag;
  in.outline = outline;
  in.outlineWidth = outlineWidth;
  in.fallbackCharacter = fallbackCharacter;
  in.cornerColors = cornerColors;
  in.shadowCornerColors = shadowCornerColors;
  in.outlineCornerColors = outlineCornerColors;
  return in;
}

bool TextDrawer::CacheMovedOn(int layer) const {
  const FontCache* cache = CacheOf(layer);
  return cache->GetRevision() != cacheRevisions[layer] || cache->GetId() != cacheIds[layer];
}

void TextDrawer::BuildLayer(int layer, RenderObject& first, const CornerColors& colors,
                            bool build) {
  FontCache* cache = CacheOf(layer);
  std::vector<Run>& layerRuns = runs[layer];
  std::vector<std::shared_ptr<Geometry>>& built = geometries_[layer];
  if (build) {
    cacheRevisions[layer] = cache->GetRevision();
    cacheIds[layer] = cache->GetId();
    built.assign(layerRuns.size(), nullptr);
  }
  std::vector<RenderObject>& extras = extraObjects[layer];
  extras.resize(layerRuns.empty() ? 0 : layerRuns.size() - 1);
  if (layerRuns.empty()) {
    ClearGeometry(first);
    return;
  }
  Texture* palette = FontCache::GetGlyphPalette();
  for (size_t i = 0; i < layerRuns.size(); ++i) {
    RenderObject& object = i == 0 ? first : extras[i - 1];
    if (i > 0) object = first;
    const uint32_t page = layerRuns[i].page;
    TexturePtr atlas = page < cache->GetPageCount() ? cache->GetAtlas(page) : TexturePtr();
    if (atlas) heldPages_.push_back(atlas);
    TextureSampler sampler = textureBinding;
    sampler.texture = atlas.get();
    sampler.usage = kTextureUsageDiffuse;
    Material& material = object.GetMaterial();
    PutSampler(material, sampler);
    material.palette = palette;
    if (build) {
      BuildRunGeometry(object, layerRuns[i].vertices, indices);
      built[i] = object.ownedGeometry;
    } else {
      object.ownedGeometry = i < built.size() ? built[i] : nullptr;
      object.geometry = object.ownedGeometry.get();
    }
    object.shader = GetIndexedTextureShaderProgram(object, colors);
  }
}

void TextDrawer::BuildQuads() {
  ++geometryBuilds_;
  TextLayout& layout = SharedLayout();

  // Main layout.
  cacheKeys[kMain] = fontKey;
  Lay(cacheKeys[kMain], layout);
  BuildGlyphQuads(layout, cornerColors, runs[kMain]);
  mainSize_ = {layout.glyphs.empty(), layout.width, layout.height};
  laidOut_[kMain] = true;

  // Shadow: the outlined glyphs when there is an outline, a soft variant
  // of its own with the flag, else the main layout as it is.
  if (shadow) {
    const uint32_t thickness = outline ? static_cast<uint32_t>(outlineWidth) : 0;
    cacheKeys[kShadow] =
        fontKey | ((thickness << kOutlineShift) & kOutlineBits) | (shadowCacheFlag ? kBlurBit : 0);
    if (shadowCacheFlag || outline) Lay(cacheKeys[kShadow], layout);
    BuildGlyphQuads(layout, shadowCornerColors, runs[kShadow]);
  }
  laidOut_[kShadow] = shadow;
  if (outline) {
    cacheKeys[kOutline] =
        fontKey | ((static_cast<uint32_t>(outlineWidth) << kOutlineShift) & kOutlineBits);
    Lay(cacheKeys[kOutline], layout);
    BuildGlyphQuads(layout, outlineCornerColors, runs[kOutline]);
  }
  laidOut_[kOutline] = outline;
}

void TextDrawer::SwapBuild(Build& other) {
  using std::swap;
  swap(builtInputs_, other.inputs);
  swap(mainSize_, other.mainSize);
  for (int layer = 0; layer < kLayers; ++layer) {
    swap(laidOut_[layer], other.laidOut[layer]);
    swap(cacheKeys[layer], other.cacheKeys[layer]);
    swap(cacheRevisions[layer], other.cacheRevisions[layer]);
    swap(cacheIds[layer], other.cacheIds[layer]);
    swap(runs[layer], other.runs[layer]);
    swap(geometries_[layer], other.geometries[layer]);
  }
}

bool TextDrawer::StillCurrent(const Build& build) const {
  for (int layer = 0; layer < kLayers; ++layer) {
    if (!build.laidOut[layer]) continue;
    const FontCache* cache = FontCache::Get(build.cacheKeys[layer], secondaryKey,
                                            secondaryCharacters.data(), secondaryCharacters.size());
    if (cache->GetRevision() != build.cacheRevisions[layer] ||
        cache->GetId() != build.cacheIds[layer])
      return false;
  }
  return true;
}

bool TextDrawer::ReuseBuild(const GeometryInputs& inputs) {
  for (size_t i = keptBuilds_.size(); i-- > 0;) {
    Build& kept = keptBuilds_[i];
    if (!(kept.inputs == inputs)) continue;
    if (!StillCurrent(kept)) {
      // Its glyphs moved in the atlas: the inputs are built again.
      keptBuilds_.erase(keptBuilds_.begin() + static_cast<std::ptrdiff_t>(i));
      return false;
    }
    // The current build takes its place; it becomes the newest kept one.
    SwapBuild(kept);
    std::rotate(keptBuilds_.begin() + static_cast<std::ptrdiff_t>(i),
                keptBuilds_.begin() + static_cast<std::ptrdiff_t>(i) + 1, keptBuilds_.end());
    return true;
  }
  return false;
}

void TextDrawer::KeepBuild() {
  if (keptBuilds_.size() >= kKeptBuilds) keptBuilds_.erase(keptBuilds_.begin());
  keptBuilds_.emplace_back();
  SwapBuild(keptBuilds_.back());
}

void TextDrawer::Update() {
  heldPages_.clear();
  GeometryInputs inputs = CurrentInputs();
  bool stale = !built_ || !(inputs == builtInputs_);
  for (int layer = 0; layer < kLayers && !stale; ++layer) {
    stale = laidOut_[layer] && CacheMovedOn(layer);
  }
  bool build = stale;
  // Other inputs than the current build's: a kept build of them draws
  // again, else the current build is kept for when its inputs come back
  // (one whose glyph caches moved on is only built again).
  if (stale && built_ && !(inputs == builtInputs_)) {
    if (ReuseBuild(inputs)) {
      build = false;
    } else {
      KeepBuild();
    }
  }
  if (build) {
    BuildQuads();
    builtInputs_ = std::move(inputs);
    built_ = true;
  }

  // Main material and transform: the first page's atlas through the
  // palette.
  FontCache* mainCache = CacheOf(kMain);
  const uint32_t firstPage = runs[kMain].empty() ? 0 : runs[kMain][0].page;
  textureBinding.texture =
      firstPage < mainCache->GetPageCount() ? mainCache->GetAtlas(firstPage).get() : nullptr;
  textureBinding.usage = kTextureUsageDiffuse;
  paletteTexture = FontCache::GetGlyphPalette();
  TextureDrawerBase::Update();
  StoreBounds(mainSize_);

  if (shadow) {
    shadowObject = renderObject;
    const math::Vector3 offset = math::Quaternion::Rotate(
        math::Quaternion::FromAngleZ(-angle), {shadowOffset[0], -shadowOffset[1], 0.0f});
    shadowObject.SetTransform(renderObject.position + offset, renderObject.orientation,
                              renderObject.scale);
    Material& material = shadowObject.GetMaterial();
    const float a = shadowColor[3];
    material.ambient = {shadowColor[0] * a, shadowColor[1] * a, shadowColor[2] * a};
    material.alpha = a;
    BuildLayer(kShadow, shadowObject, shadowCornerColors, build);
  }
  if (outline) {
    outlineObject = renderObject;
    Material& material = outlineObject.GetMaterial();
    const float a = outlineColor[3];
    material.ambient = {outlineColor[0] * a, outlineColor[1] * a, outlineColor[2] * a};
    material.alpha = a;
    BuildLayer(kOutline, outlineObject, outlineCornerColors, build);
  }
  BuildLayer(kMain, renderObject, cornerColors, build);
}

RenderObject* TextDrawer::Draw(RenderNode* parent, Scene* scene) {
  if (!scene) return nullptr;
  for (int layer = 0; layer < kLayers && !dirty; ++layer) {
    if (laidOut_[layer] && CacheMovedOn(layer)) dirty = true;
  }
  if (dirty) {
    dirty = false;
    Update();
  }
  auto drawLayer = [&](int layer, const RenderObject& first) {
    Instantiate(first, parent, scene);
    for (const RenderObject& extra : extraObjects[layer]) Instantiate(extra, parent, scene);
  };
  if (shadow) drawLayer(kShadow, shadowObject);
  if (outline) drawLayer(kOutline, outlineObject);
  for (const RenderObject& extra : extraObjects[kMain]) Instantiate(extra, parent, scene);
  return Instantiate(renderObject, parent, scene);
}

}  // namespace dav
