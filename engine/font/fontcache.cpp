#include "engine/font/fontcache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/font/codepoint.h"
#include "engine/font/fontcache_internal.h"
#include "engine/renderer/deferredsetup.h"
#include "engine/renderer/renderer.h"

namespace dav {
namespace {

std::vector<std::shared_ptr<FontCache>>& Registry() {
  static std::vector<std::shared_ptr<FontCache>> registry;
  return registry;
}

TexturePtr& Palette() {
  static TexturePtr palette;
  return palette;
}

// The palette every drawn text samples is made by a requested deferred
// setup, so a mode's first text does not make it in the middle of a frame.
class GlyphPaletteSetup final : public DeferredSetupEntry {
 public:
  bool IsBuilt() const override { return Palette() != nullptr; }
  void Build() override { FontCache::GetGlyphPalette(); }
};
GlyphPaletteSetup glyphPaletteSetup;

constexpr int kPaletteSize = 256;
constexpr uint32_t kPaletteFormat = 0;  // RGBA_8888

uint32_t NextCacheId() {
  static uint32_t next = 1;
  return next++;
}

int FontIdOfKey(uint32_t key) { return static_cast<int16_t>(key & 0xFFFFu); }

}  // namespace

std::array<float, 3> ComputeBlurWeights() {
  std::array<float, 3> weights{};
  for (int i = 0; i < 3; ++i) {
    const float distance = static_cast<float>(2 * i + 1);
    const float exponent = -0.5f * (distance * distance) / 10.0f;
    weights[i] = static_cast<float>(std::exp(static_cast<double>(exponent)));
  }
  const float sum = weights[0] + 2.0f * weights[1] + 2.0f * weights[2];
  for (float& w : weights) w /= sum;
  return weights;
}

void DilateImage(std::vector<uint8_t>& image, int width, int height, int radius) {
  if (radius <= 0 || width <= 0 || height <= 0) return;
  // A square window's maximum is the maximum over rows of the maxima over
  // columns: two one-dimensional passes.
  std::vector<uint8_t> rows(image.size());
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = image.data() + size_t(y) * width;
    uint8_t* out = rows.data() + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const int from = std::max(0, x - radius), to = std::min(width - 1, x + radius);
      out[x] = *std::max_element(in + from, in + to + 1);
    }
  }
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int from = std::max(0, y - radius), to = std::min(height - 1, y + radius);
      uint8_t value = 0;
      for (int k = from; k <= to; ++k) value = std::max(value, rows[size_t(k) * width + x]);
      image[size_t(y) * width + x] = value;
    }
  }
}

void BlurImage(std::vector<uint8_t>& image, int width, int height,
               const std::array<float, 3>& weights) {
  if (width <= 0 || height <= 0) return;
  const float taps[5] = {weights[2], weights[1], weights[0], weights[1], weights[2]};
  auto truncate = [](float sum) { return static_cast<uint8_t>(std::min(255.0f, sum)); };
  std::vector<uint8_t> pass(image.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      for (int k = -2; k <= 2; ++k) {
        const int sx = x + k;
        if (sx >= 0 && sx < width) sum += taps[k + 2] * image[size_t(y) * width + sx];
      }
      pass[size_t(y) * width + x] = truncate(sum);
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      for (int k = -2; k <= 2; ++k) {
        const int sy = y + k;
        if (sy >= 0 && sy < height) sum += taps[k + 2] * pass[size_t(sy) * width + x];
      }
      image[size_t(y) * width + x] = truncate(sum);
    }
  }
}

FontCache* FontCache::Get(uint32_t key, uint32_t secondaryKey, const char* characters,
                          size_t length) {
  std::vector<std::shared_ptr<FontCache>>& registry = Registry();
  const std::string_view wanted(characters != nullptr ? characters : "",
                                characters != nullptr ? length : 0);
  for (const std::shared_ptr<FontCache>& cache : registry) {
    if (cache->key_ != key) continue;
    if (wanted.empty()) return cache.get();
    if (cache->secondaryKey_ == secondaryKey && cache->secondaryChars_ == wanted)
      return cache.get();
  }
  registry.push_back(std::make_shared<FontCache>(key, secondaryKey, std::string(wanted)));
  return registry.back().get();
}

void FontCache::RemoveNonResident() {
  std::erase_if(Registry(),
                [](const std::shared_ptr<FontCache>& cache) { return !cache->resident_; });
}

void FontCache::RebuildResident() {
  for (std::shared_ptr<FontCache>& cache : Registry()) {
    if (!cache->resident_) continue;
    auto fresh =
        std::make_shared<FontCache>(cache->key_, cache->secondaryKey_, cache->secondaryChars_);
    fresh->resident_ = true;
    cache = std::move(fresh);
  }
}

void FontCache::ClearRegistry() {
  Registry().clear();
  Palette().reset();
}

Texture* FontCache::GetGlyphPalette() {
  TexturePtr& palette = Palette();
  if (!palette) {
    Renderer* renderer = Renderer::GetInstance();
    if (!renderer) return nullptr;
    std::vector<uint8_t> texels(kPaletteSize * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i / 4);
    palette = std::make_shared<Texture>(
        renderer->CreateTexture(kPaletteFormat, kPaletteSize, 1, texels.data(),
                                static_cast<uint32_t>(texels.size()), 0, 0));
  }
  return palette.get();
}

bool FontCache::HasGlyphPalette() { return Palette() != nullptr; }

void FontCache::ReserveRegistry() {
  if (Registry().capacity() < 32) Registry().reserve(32);
}

const std::vector<std::shared_ptr<FontCache>>& FontCache::GetRegistry() { return Registry(); }

FontCache::FontCache(uint32_t key, uint32_t secondaryKey, std::string secondaryCharacters)
    : key_(key), secondaryKey_(secondaryKey), secondaryChars_(std::move(secondaryCharacters)) {
  AddPage();
  id_ = NextCacheId();
  primary_.SetFont(GetFontDescription(FontIdOfKey(key_)));
  secondary_.SetFont(GetFontDescription(FontIdOfKey(secondaryKey_)));
  const char* text = secondaryChars_.c_str();
  for (;;) {
    uint32_t codePoint = 0;
    text = NextCodePointUtf8(text, &codePoint);
    if (codePoint == 0) break;
    secondarySet_.insert(codePoint);
  }
  if ((key_ >> 24) & 1u) {
    blur_ = true;
    blurWeights_ = ComputeBlurWeights();
    padding_ = std::max(padding_, 4);
  }
  outline_ = static_cast<int>((key_ >> 16) & 0xFFu);
  if (outline_ > 0) padding_ = std::max(padding_, outline_ + 1);
}

FontCache::~FontCache() = default;

void FontCache::AddPage() {
  auto page = std::make_shared<Texture>();
  if (Renderer* renderer = Renderer::GetInstance()) {
    page->Reset(renderer->CreateTexture(kAtlasFormat, kAtlasSize, kAtlasSize, nullptr, 0, 1, 2));
  }
  pages_.push_back(std::move(page));
  ++revision_;
  cursorX_ = 0;
  cursorY_ = 0;
  shelfHeight_ = 0;
}

bool FontCache::Place(int width, int height, uint32_t* page, int* x, int* y) {
  // A cell as wide or tall as a page would start a fresh shelf or page
  // every time without ever fitting.
  if (width <= 0 || height <= 0 || width >= kAtlasSize || height >= kAtlasSize) return false;
  shelfHeight_ = std::max(shelfHeight_, height);
  if (cursorX_ + width >= kAtlasSize) {
    cursorY_ += shelfHeight_;
    cursorX_ = 0;
    shelfHeight_ = height;
  }
  // The page is full (also when the cell would reach past the bottom edge
  // from the current shelf): the glyphs on it keep their places and the
  // cell starts a new page.
  if (cursorY_ + height >= kAtlasSize) {
    AddPage();
    shelfHeight_ = height;
  }
  *page = static_cast<uint32_t>(pages_.size() - 1);
  *x = cursorX_;
  *y = cursorY_;
  cursorX_ += width;
  return true;
}

bool FontCache::Pack(uint32_t codePoint, Glyph* out) {
  FontRenderer& renderer = secondarySet_.count(codePoint) != 0 ? secondary_ : primary_;
  GlyphBitmap bitmap;
  GlyphMetrics metrics;
  // Outlines are the stroked glyph; a glyph the stroker refuses is
  // dilated instead.
  bool dilate = false;
  if (outline_ > 0 && !renderer.RenderGlyph(codePoint, &bitmap, &metrics, outline_)) {
    if (!renderer.RenderGlyph(codePoint, &bitmap, &metrics)) return false;
    dilate = true;
  } else if (outline_ <= 0 && !renderer.RenderGlyph(codePoint, &bitmap, &metrics)) {
    return false;
  }

  const int width = static_cast<int>(bitmap.width) + 2 * padding_;
  const int height = static_cast<int>(bitmap.height) + 2 * padding_;
  std::vector<uint8_t> cell(size_t(width) * height, 0);
  for (uint32_t row = 0; row < bitmap.height; ++row) {
    std::memcpy(cell.data() + size_t(row + padding_) * width + padding_,
                bitmap.pixels.data() + size_t(row) * bitmap.width, bitmap.width);
  }
  if (dilate) DilateImage(cell, width, height, outline_);
  if (blur_) BlurImage(cell, width, height, blurWeights_);

  Glyph glyph;
  int x = 0, y = 0;
  if (!Place(width, height, &glyph.page, &x, &y)) return false;
  if (DeviceTexture* atlas = pages_[glyph.page]->Get()) {
    atlas->UpdateRegion(x, y, width, height, kAtlasFormat, cell.data());
  }
  glyph.advance = metrics.advance;
  glyph.left = metrics.left - static_cast<float>(padding_);
  glyph.top = metrics.top - static_cast<float>(padding_);
  glyph.x0 = static_cast<float>(x);
  glyph.y0 = static_cast<float>(y);
  glyph.x1 = static_cast<float>(x + width);
  glyph.y1 = static_cast<float>(y + height);
  glyphs_[codePoint] = glyph;
  ++revision_;
  if (out != nullptr) *out = glyph;
  return true;
}

bool FontCache::GetGlyph(uint32_t codePoint, Glyph* out) {
  auto it = glyphs_.find(codePoint);
  if (it != glyphs_.end()) {
    if (out != nullptr) *out = it->second;
    return true;
  }
  return Pack(codePoint, out);
}

void FontCache::Prepare(const char* text) {
  if (text == nullptr) return;
  for (;;) {
    uint32_t codePoint = 0;
    text = NextCodePointUtf8(text, &codePoint);
    if (codePoint == 0) return;
    if (codePoint == 0x0A || glyphs_.count(codePoint) != 0) continue;
    if (!Pack(codePoint, nullptr)) return;
  }
}

float FontCache::GetLineHeight(uint32_t codePoint) const {
  return secondarySet_.count(codePoint) != 0 ? secondary_.GetLineHeight()
                                             : primary_.GetLineHeight();
}

}  // namespace dav
