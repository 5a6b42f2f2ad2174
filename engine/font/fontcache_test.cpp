#include "engine/font/fontcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/font/fontcache_internal.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/renderer/deferredsetup.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/testsupport/gltestsupport.h"

namespace dav {
namespace {

using testing::kDejaVuSans;
using testing::kNotoSansCjk;
using testing::MakeFontDescription;
using testing::RegisterTestFont;

using Image = std::vector<uint8_t>;

class FontCacheTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    testing::GlRendererTest::SetUp();
    testing::ExpectTestFonts();
    FontCache::ClearRegistry();
  }
  void TearDown() override {
    // Atlas textures go while the GL context is still there.
    FontCache::ClearRegistry();
    testing::GlRendererTest::TearDown();
  }

  // The cell of a glyph as the atlas texture holds it.
  static Image AtlasCell(const FontCache& cache, const FontCache::Glyph& glyph) {
    DeviceTexture* atlas = cache.GetAtlas(glyph.page)->Get();
    const uint8_t* pixels = atlas->GetPixels();
    const int x0 = static_cast<int>(glyph.x0), y0 = static_cast<int>(glyph.y0);
    const int w = static_cast<int>(glyph.x1) - x0, h = static_cast<int>(glyph.y1) - y0;
    Image cell;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = pixels + size_t(y0 + y) * atlas->GetRowBytes() + x0;
      cell.insert(cell.end(), row, row + w);
    }
    return cell;
  }
};

// The glyph bitmap of a font, with an empty border of `padding` pixels.
struct Reference {
  GlyphBitmap bitmap;
  GlyphMetrics metrics;
  Image padded;
  int width = 0, height = 0;
};

Reference Render(const FontDescription& description, uint32_t codePoint, int padding) {
  Reference ref;
  FontRenderer renderer;
  renderer.SetFont(description);
  EXPECT_TRUE(renderer.RenderGlyph(codePoint, &ref.bitmap, &ref.metrics));
  ref.width = static_cast<int>(ref.bitmap.width) + 2 * padding;
  ref.height = static_cast<int>(ref.bitmap.height) + 2 * padding;
  ref.padded.assign(size_t(ref.width) * ref.height, 0);
  for (uint32_t y = 0; y < ref.bitmap.height; ++y) {
    for (uint32_t x = 0; x < ref.bitmap.width; ++x) {
      ref.padded[(y + padding) * ref.width + x + padding] =
          ref.bitmap.pixels[y * ref.bitmap.width + x];
    }
  }
  return ref;
}

// Bounding box of the non-zero pixels: left, top, right, bottom (inclusive).
std::array<int, 4> InkBox(const Image& image, int width) {
  std::array<int, 4> box{width, 1 << 20, -1, -1};
  for (size_t i = 0; i < image.size(); ++i) {
    if (image[i] == 0) continue;
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  }
  return box;
}

uint64_t Sum(const Image& image) {
  return std::accumulate(image.begin(), image.end(), uint64_t{0});
}

TEST(FontCacheFilterTest, BlurWeightsAndFilters) {
  const std::array<float, 3> w = ComputeBlurWeights();
  EXPECT_NEAR(w[0], 0.33979f, 1e-5f);
  EXPECT_NEAR(w[1], 0.22777f, 1e-5f);
  EXPECT_NEAR(w[2], 0.10234f, 1e-5f);
  EXPECT_NEAR(w[0] + 2 * w[1] + 2 * w[2], 1.0f, 1e-6f);

  // One full pixel: each pass keeps the truncated product. Near the edge
  // the clipped window is not renormalised.
  struct Case {
    int sourceX, sourceY, x, y;
    uint8_t value;
  };
  for (const Case& c : {Case{3, 3, 3, 3, 29},  // (255 * w0 -> 86) * w0 -> 29
                        Case{3, 3, 4, 3, 19},  // (255 * w1 -> 58) * w0 -> 19
                        Case{3, 3, 3, 4, 19},  // (255 * w0 -> 86) * w1 -> 19
                        Case{3, 3, 5, 5, 2},   // (255 * w2 -> 26) * w2 -> 2
                        Case{3, 3, 6, 3, 0},   // outside the five taps
                        Case{0, 0, 0, 0, 29}, Case{0, 0, 2, 0, 8}}) {
    Image image(7 * 7, 0);
    image[c.sourceY * 7 + c.sourceX] = 255;
    BlurImage(image, 7, 7, w);
    EXPECT_EQ(image[c.y * 7 + c.x], c.value)
        << c.sourceX << "," << c.sourceY << " at " << c.x << "," << c.y;
  }

  // Dilation: the square window's maximum, clipped at the edges.
  Image image(5 * 4, 0);
  image[0] = 200;         // (0, 0)
  image[3 * 5 + 4] = 90;  // (4, 3)
  DilateImage(image, 5, 4, 1);
  const Image expected = {200, 200, 0, 0,  0,   //
                          200, 200, 0, 0,  0,   //
                          0,   0,   0, 90, 90,  //
                          0,   0,   0, 90, 90};
  EXPECT_EQ(image, expected);
  DilateImage(image, 5, 4, 2);
  EXPECT_EQ(image[2 * 5 + 2], 200);  // within 2 of (1, 1)
  EXPECT_EQ(image[3 * 5 + 4], 90);   // farther than 2 from any 200
}

TEST_F(FontCacheTest, PaddingOutlineAndBlurComeFromTheKey) {
  const int font = RegisterTestFont(kDejaVuSans, 22);
  struct Case {
    uint32_t outline;
    bool blur;
    int padding;
  };
  uint32_t lastId = 0;
  for (const Case& c : {Case{0, false, 1}, Case{2, false, 3}, Case{2, true, 4}, Case{5, true, 6},
                        Case{0, true, 4}}) {
    FontCache* cache = FontCache::GetByKey(MakeFontCacheKey(font, c.outline, c.blur));
    EXPECT_EQ(cache->GetPaddingPixels(), c.padding);
    EXPECT_EQ(cache->GetPadding()[0], static_cast<float>(c.padding));
    EXPECT_EQ(cache->GetOutline(), static_cast<int>(c.outline));
    EXPECT_EQ(cache->HasBlur(), c.blur);
    EXPECT_GT(cache->GetId(), lastId);
    lastId = cache->GetId();
    const math::Size2 size = cache->GetAtlas()->Get()->GetSize();
    EXPECT_EQ(size.width, 2048.0f);
    EXPECT_EQ(size.height, 2048.0f);
    EXPECT_EQ(cache->GetAtlas()->Get()->GetFormat(), 5u);
  }
}

// Latin and Japanese glyphs go into the atlas exactly as rasterised, with
// a border of the padding; the record locates the padded cell.
TEST_F(FontCacheTest, PacksRealGlyphsIntoTheAtlas) {
  struct Case {
    const char* file;
    uint32_t codePoint;
  };
  for (const Case& c :
       {Case{kDejaVuSans, 'A'}, Case{kNotoSansCjk, 0x3042}, Case{kNotoSansCjk, 0x8A9E}}) {
    SCOPED_TRACE(c.codePoint);
    const FontDescription description = MakeFontDescription(c.file, 32);
    FontCache* cache = FontCache::GetByKey(MakeFontCacheKey(RegisterFontDescription(description)));
    cache->GetGlyph('.', nullptr);  // something before it on the shelf
    const uint32_t revision = cache->GetRevision();
    FontCache::Glyph glyph;
    ASSERT_TRUE(cache->GetGlyph(c.codePoint, &glyph));
    EXPECT_NE(cache->GetRevision(), revision) << "the atlas was drawn into";
    const Reference ref = Render(description, c.codePoint, 1);
    EXPECT_EQ(glyph.advance, ref.metrics.advance);
    EXPECT_EQ(glyph.left, ref.metrics.left - 1);
    EXPECT_EQ(glyph.top, ref.metrics.top - 1);
    EXPECT_EQ(glyph.x1 - glyph.x0, static_cast<float>(ref.width));
    EXPECT_EQ(glyph.y1 - glyph.y0, static_cast<float>(ref.height));
    EXPECT_GT(glyph.x0, 0.0f);
    EXPECT_EQ(AtlasCell(*cache, glyph), ref.padded);

    // Asked again: the same record, nothing new packed.
    const int cursor = cache->GetCursorX();
    const size_t count = cache->GetGlyphCount();
    FontCache::Glyph again;
    ASSERT_TRUE(cache->GetGlyph(c.codePoint, &again));
    EXPECT_EQ(again.x0, glyph.x0);
    EXPECT_EQ(again.y0, glyph.y0);
    EXPECT_EQ(cache->GetCursorX(), cursor);
    EXPECT_EQ(cache->GetGlyphCount(), count);
    EXPECT_EQ(cache->GetRevision(), revision + 1);
  }
}

TEST_F(FontCacheTest, OutlineStrokesAndBlurSoftensTheGlyph) {
  const FontDescription description = MakeFontDescription(kNotoSansCjk, 32);
  const int font = RegisterFontDescription(description);
  const uint32_t kanji = 0x6F22;  // 漢
  FontCache* plain = FontCache::GetByKey(MakeFontCacheKey(font));
  FontCache* outline = FontCache::GetByKey(MakeFontCacheKey(font, 2));
  FontCache* blur = FontCache::GetByKey(MakeFontCacheKey(font, 0, true));
  FontCache::Glyph p, o, b;
  ASSERT_TRUE(plain->GetGlyph(kanji, &p));
  ASSERT_TRUE(outline->GetGlyph(kanji, &o));
  ASSERT_TRUE(blur->GetGlyph(kanji, &b));
  const Image plainCell = AtlasCell(*plain, p);
  const Image outlineCell = AtlasCell(*outline, o);
  const Image blurCell = AtlasCell(*blur, b);
  const int pw = static_cast<int>(p.x1 - p.x0);
  const int ow = static_cast<int>(o.x1 - o.x0);
  const int bw = static_cast<int>(b.x1 - b.x0);

  // Blurred cells grow with the padding (1, 4); the glyph stays in place.
  EXPECT_EQ(bw, pw + 6);
  EXPECT_EQ(b.top, p.top - 3);
  EXPECT_EQ(o.advance, p.advance);

  // The outline is the glyph stroked two pixels wider: in text
  // coordinates its ink reaches two pixels (within one) further on every
  // side, and it covers every pixel the glyph covers.
  const std::array<int, 4> plainBox = InkBox(plainCell, pw);
  const std::array<int, 4> outlineBox = InkBox(outlineCell, ow);
  const int dx = static_cast<int>(p.left - o.left);
  const int dy = static_cast<int>(p.top - o.top);
  EXPECT_NEAR(outlineBox[0], plainBox[0] + dx - 2, 1);
  EXPECT_NEAR(outlineBox[1], plainBox[1] + dy - 2, 1);
  EXPECT_NEAR(outlineBox[2], plainBox[2] + dx + 2, 1);
  EXPECT_NEAR(outlineBox[3], plainBox[3] + dy + 2, 1);
  for (int y = 0; y < static_cast<int>(p.y1 - p.y0); ++y) {
    for (int x = 0; x < pw; ++x) {
      ASSERT_GE(outlineCell[(y + dy) * ow + x + dx], plainCell[y * pw + x]) << x << "," << y;
    }
  }
  EXPECT_GT(Sum(outlineCell), Sum(plainCell) * 3 / 2);

  // The blur spreads up to two pixels on every side (faint edge pixels
  // spread less: the passes truncate) and keeps the ink, less what the
  // truncation drops.
  const std::array<int, 4> blurBox = InkBox(blurCell, bw);
  for (int side : {0, 1}) {  // 3 more padding, 1 or 2 pixels of spread
    EXPECT_GE(blurBox[side], plainBox[side] + 1);
    EXPECT_LE(blurBox[side], plainBox[side] + 2);
    EXPECT_GE(blurBox[side + 2], plainBox[side + 2] + 4);
    EXPECT_LE(blurBox[side + 2], plainBox[side + 2] + 5);
  }
  EXPECT_LE(Sum(blurCell), Sum(plainCell));
  EXPECT_GE(Sum(blurCell) + 2 * blurCell.size(), Sum(plainCell));
  EXPECT_LT(*std::max_element(blurCell.begin(), blurCell.end()), 255);
}

TEST_F(FontCacheTest, ShelfPacker) {
  const uint32_t key = MakeFontCacheKey(RegisterTestFont(kDejaVuSans, 16));
  struct Step {
    int width, height;
    bool placed;
    uint32_t page;
    int x, y;
    int shelfHeight;
  };
  // Each scenario on a fresh cache, checked one step at a time.
  struct Scenario {
    std::vector<Step> steps;
  };
  const Scenario scenarios[] = {
      // A shelf takes the height of its tallest cell.
      {{{10, 30, true, 0, 0, 0, 30}, {10, 20, true, 0, 10, 0, 30}, {2040, 5, true, 0, 0, 30, 5}}},
      // 2040 + 8 >= 2048 starts a new shelf; 2039 + 8 < 2048 does not.
      {{{2040, 10, true, 0, 0, 0, 10}, {8, 10, true, 0, 0, 10, 10}}},
      {{{2039, 10, true, 0, 0, 0, 10}, {8, 10, true, 0, 2039, 0, 10}}},
      // A cell taller than the room below its shelf starts a new page
      // instead of reaching past the bottom edge.
      {{{2000, 1000, true, 0, 0, 0, 1000},
        {100, 1000, true, 0, 0, 1000, 1000},
        {100, 1050, true, 1, 0, 0, 1050},
        {100, 10, true, 1, 100, 0, 1050}}},
      // A new shelf that does not fit below starts a new page too.
      {{{1000, 2000, true, 0, 0, 0, 2000},
        {1100, 40, true, 0, 0, 2000, 40},
        {1100, 48, true, 1, 0, 0, 48}}},
      // Cells that can never fit a page are refused.
      {{{2048, 10, false, 0, 0, 0, 0}, {10, 2048, false, 0, 0, 0, 0}, {0, 10, false, 0, 0, 0, 0}}},
  };
  for (size_t s = 0; s < std::size(scenarios); ++s) {
    FontCache fresh(key, 0, "");
    for (size_t i = 0; i < scenarios[s].steps.size(); ++i) {
      const Step& step = scenarios[s].steps[i];
      SCOPED_TRACE(::testing::Message() << "scenario " << s << " step " << i);
      uint32_t page = 99;
      int x = -1, y = -1;
      ASSERT_EQ(fresh.Place(step.width, step.height, &page, &x, &y), step.placed);
      if (!step.placed) continue;
      EXPECT_EQ(page, step.page);
      EXPECT_EQ(x, step.x);
      EXPECT_EQ(y, step.y);
      EXPECT_EQ(fresh.GetShelfHeight(), step.shelfHeight);
      EXPECT_LE(y + step.height, FontCache::kAtlasSize);
      EXPECT_EQ(fresh.GetPageCount(), page + 1);
    }
  }
}

// Filling a cache past one atlas page: new pages are started, and every
// glyph packed before keeps its place and its image.
TEST_F(FontCacheTest, FillingPastAPageKeepsEveryGlyph) {
  const FontDescription huge = MakeFontDescription(kNotoSansCjk, 255);
  FontCache* cache = FontCache::GetByKey(MakeFontCacheKey(RegisterFontDescription(huge)));
  std::vector<std::pair<uint32_t, FontCache::Glyph>> packed;
  for (uint32_t codePoint = 0x4E00; cache->GetPageCount() < 3; ++codePoint) {
    FontCache::Glyph glyph;
    if (cache->GetGlyph(codePoint, &glyph)) packed.emplace_back(codePoint, glyph);
    ASSERT_LT(codePoint, 0x4E00u + 1000u);
  }
  ASSERT_GT(packed.size(), 100u);
  EXPECT_EQ(packed.back().second.page, 2u);

  for (size_t i = 0; i < packed.size(); ++i) {
    const FontCache::Glyph& a = packed[i].second;
    ASSERT_GE(a.x0, 0.0f);
    ASSERT_GE(a.y0, 0.0f);
    ASSERT_LE(a.x1, 2048.0f);
    ASSERT_LE(a.y1, 2048.0f);
    for (size_t j = i + 1; j < packed.size(); ++j) {
      const FontCache::Glyph& b = packed[j].second;
      const bool overlap =
          a.page == b.page && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
      ASSERT_FALSE(overlap) << std::hex << packed[i].first << " and " << packed[j].first;
    }
  }
  // The first glyphs of page 0 still show their own images, and their
  // records have not moved.
  for (size_t i : {size_t{0}, size_t{1}, packed.size() / 4}) {
    SCOPED_TRACE(i);
    const auto& [codePoint, glyph] = packed[i];
    ASSERT_EQ(glyph.page, 0u);
    EXPECT_EQ(AtlasCell(*cache, glyph), Render(huge, codePoint, 1).padded);
    FontCache::Glyph now;
    ASSERT_TRUE(cache->GetGlyph(codePoint, &now));
    EXPECT_EQ(now.x0, glyph.x0);
    EXPECT_EQ(now.y0, glyph.y0);
    EXPECT_EQ(now.page, 0u);
  }
  const auto& [lastCodePoint, last] = packed.back();
  EXPECT_EQ(AtlasCell(*cache, last), Render(huge, lastCodePoint, 1).padded);
}

TEST_F(FontCacheTest, RegistrySharesCachesByTheirParameters) {
  const int latin = RegisterTestFont(kDejaVuSans, 22);
  const int japanese = RegisterTestFont(kNotoSansCjk, 22);
  const uint32_t key = MakeFontCacheKey(latin);
  const std::string chars = "\u3042\u00A9";

  FontCache* withChars = FontCache::Get(key, japanese, chars.data(), chars.size());
  // No characters: the first cache with the key, whatever else it has.
  EXPECT_EQ(FontCache::GetByKey(key), withChars);
  EXPECT_EQ(FontCache::Get(key, 77, nullptr, 0), withChars);
  // With characters all three must match.
  EXPECT_EQ(FontCache::Get(key, japanese, chars.data(), chars.size()), withChars);
  FontCache* otherSecondary = FontCache::Get(key, latin, chars.data(), chars.size());
  FontCache* fewerChars = FontCache::Get(key, japanese, chars.data(), 3);
  EXPECT_NE(otherSecondary, withChars);
  EXPECT_NE(fewerChars, withChars);
  EXPECT_NE(fewerChars, otherSecondary);
  EXPECT_EQ(FontCache::GetRegistry().size(), 3u);
  EXPECT_TRUE(fewerChars->IsSecondaryCharacter(0x3042));
  EXPECT_FALSE(fewerChars->IsSecondaryCharacter(0xA9));

  // A key whose font id lies outside the table uses the default font.
  FontCache* fallback = FontCache::GetByKey(MakeFontCacheKey(30000));
  EXPECT_EQ(fallback->GetPrimaryRenderer().GetDescription()->faceHash, kFnv1aOffsetBasis);
  EXPECT_TRUE(fallback->GetGlyph('A', nullptr));
}

TEST_F(FontCacheTest, SecondaryFontDrawsItsListedCharacters) {
  const FontDescription latin = MakeFontDescription(kDejaVuSans, 16);
  const FontDescription japanese = MakeFontDescription(kNotoSansCjk, 40);
  const std::string chars = "\u3042\u00A9";
  FontCache* cache = FontCache::Get(MakeFontCacheKey(RegisterFontDescription(latin)),
                                    RegisterFontDescription(japanese), chars.data(), chars.size());
  FontRenderer primary, secondary;
  primary.SetFont(latin);
  secondary.SetFont(japanese);
  EXPECT_EQ(cache->GetLineHeight('A'), primary.GetLineHeight());
  EXPECT_EQ(cache->GetLineHeight(0x3042), secondary.GetLineHeight());
  EXPECT_GT(secondary.GetLineHeight(), primary.GetLineHeight());

  struct Case {
    uint32_t codePoint;
    const FontDescription* font;
  };
  for (const Case& c : {Case{'A', &latin}, Case{0xA9, &japanese}, Case{0x3042, &japanese}}) {
    FontCache::Glyph glyph;
    ASSERT_TRUE(cache->GetGlyph(c.codePoint, &glyph));
    EXPECT_EQ(AtlasCell(*cache, glyph), Render(*c.font, c.codePoint, 1).padded) << c.codePoint;
  }
  // Not listed and not in the primary font: not drawn at all.
  EXPECT_FALSE(cache->GetGlyph(0x3044, nullptr));
}

TEST_F(FontCacheTest, PrepareStopsAtTheFirstCharacterItCannotPack) {
  const int font = RegisterTestFont(kDejaVuSans, 22);
  FontCache* cache = FontCache::GetByKey(MakeFontCacheKey(font));
  cache->Prepare("AB\nC");
  EXPECT_EQ(cache->GetGlyphCount(), 3u);
  cache->Prepare("CA");  // already packed
  EXPECT_EQ(cache->GetGlyphCount(), 3u);

  FontCache* other = FontCache::GetByKey(MakeFontCacheKey(font, 1));
  other->Prepare(
      "A\x01"
      "C");  // U+0001 has no glyph
  EXPECT_EQ(other->GetGlyphCount(), 1u);
  EXPECT_TRUE(other->GetGlyph('A', nullptr));
}

TEST_F(FontCacheTest, ResidencyDecidesWhatPurgeAndRebuildKeep) {
  const int font = RegisterTestFont(kDejaVuSans, 22);
  FontCache* a = FontCache::GetByKey(MakeFontCacheKey(font));
  FontCache* b = FontCache::GetByKey(MakeFontCacheKey(font, 1));
  FontCache* c = FontCache::GetByKey(MakeFontCacheKey(font, 2));
  FontCache* d = FontCache::GetByKey(MakeFontCacheKey(font, 3));
  b->SetResident(true);
  d->SetResident(true);
  a->Prepare("xyz");
  b->Prepare("xyz");
  const uint32_t idB = b->GetId();
  const uint32_t idD = d->GetId();

  FontCache::RemoveNonResident();
  ASSERT_EQ(FontCache::GetRegistry().size(), 2u);
  EXPECT_EQ(FontCache::GetRegistry()[0].get(), b);
  EXPECT_EQ(FontCache::GetRegistry()[1].get(), d);
  EXPECT_EQ(b->GetGlyphCount(), 3u);
  (void)c;

  FontCache::GetByKey(MakeFontCacheKey(font, 4));  // not resident, untouched by a rebuild
  FontCache::RebuildResident();
  ASSERT_EQ(FontCache::GetRegistry().size(), 3u);
  FontCache* rebuiltB = FontCache::GetRegistry()[0].get();
  EXPECT_NE(rebuiltB->GetId(), idB);
  EXPECT_NE(FontCache::GetRegistry()[1]->GetId(), idD);
  EXPECT_EQ(rebuiltB->GetKey(), MakeFontCacheKey(font, 1));
  EXPECT_TRUE(rebuiltB->IsResident());
  EXPECT_EQ(rebuiltB->GetGlyphCount(), 0u);
  EXPECT_FALSE(FontCache::GetRegistry()[2]->IsResident());
  EXPECT_TRUE(rebuiltB->GetGlyph('x', nullptr));

  FontCache::ClearRegistry();
  EXPECT_TRUE(FontCache::GetRegistry().empty());
  FontCache::ReserveRegistry();
  EXPECT_GE(FontCache::GetRegistry().capacity(), 32u);
}

// Without a render device the cache still rasterises and places glyphs;
// only the uploads are left out.
// The glyph palette is one of the objects a requested deferred setup
// makes at the next frame's start; the request is spent by that frame.
TEST_F(FontCacheTest, ARequestedDeferredSetupMakesTheGlyphPaletteAtTheNextFrame) {
  ASSERT_FALSE(FontCache::HasGlyphPalette());
  DrawManager::Update(0.0f);
  EXPECT_FALSE(FontCache::HasGlyphPalette()) << "nothing asked for it";
  RequestDeferredSetup();
  EXPECT_TRUE(IsDeferredSetupRequested());
  EXPECT_FALSE(FontCache::HasGlyphPalette()) << "made at the frame, not at the request";
  DrawManager::Update(0.0f);
  EXPECT_TRUE(FontCache::HasGlyphPalette());
  EXPECT_FALSE(IsDeferredSetupRequested());
  FontCache::ClearRegistry();
  DrawManager::Update(0.0f);
  EXPECT_FALSE(FontCache::HasGlyphPalette()) << "one request, one setup";
}

TEST(FontCacheWithoutDeviceTest, PlacesGlyphsWithoutAtlasTextures) {
  testing::ExpectTestFonts();
  FontCache cache(MakeFontCacheKey(RegisterTestFont(kNotoSansCjk, 22)), 0, "");
  EXPECT_EQ(cache.GetAtlas()->Get(), nullptr);
  FontCache::Glyph first, second;
  ASSERT_TRUE(cache.GetGlyph(0x65E5, &first));   // 日
  ASSERT_TRUE(cache.GetGlyph(0x672C, &second));  // 本
  EXPECT_EQ(second.x0, first.x1);
}

}  // namespace
}  // namespace dav
