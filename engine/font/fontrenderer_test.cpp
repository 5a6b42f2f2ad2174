#include "engine/font/fontrenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>

#include "engine/font/testsupport/testfonts.h"
#include "native/fontsystem.h"

namespace dav {
namespace {

using testing::kDejaVuSans;
using testing::kNotoSansCjk;
using testing::MakeFontDescription;

class FontRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ExpectTestFonts(); }
};

uint64_t Ink(const GlyphBitmap& bitmap) {
  return std::accumulate(bitmap.pixels.begin(), bitmap.pixels.end(), uint64_t{0});
}

TEST(GreyLevelTest, SixtyFiveLevelsSpanTheByte) {
  EXPECT_EQ(ExpandGreyLevel(0), 0);
  EXPECT_EQ(ExpandGreyLevel(1), 3);
  EXPECT_EQ(ExpandGreyLevel(32), 127);
  EXPECT_EQ(ExpandGreyLevel(63), 251);
  EXPECT_EQ(ExpandGreyLevel(64), 255);
}

// Latin and Japanese glyphs from font files: bitmaps of 65-level coverage
// with their pen metrics.
TEST_F(FontRendererTest, RendersLatinAndJapaneseGlyphsFromFontFiles) {
  std::set<uint8_t> levels;
  for (uint8_t v = 0; v <= 64; ++v) levels.insert(ExpandGreyLevel(v));

  struct Case {
    const char* file;
    uint32_t codePoint;
  };
  for (const Case& c : {Case{kDejaVuSans, 'A'}, Case{kDejaVuSans, 'g'}, Case{kNotoSansCjk, 0x3042},
                        Case{kNotoSansCjk, 0x6F22}, Case{kNotoSansCjk, 'W'}}) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.codePoint));
    FontRenderer renderer;
    ASSERT_TRUE(renderer.SetFont(MakeFontDescription(c.file, 32)));
    ASSERT_TRUE(renderer.UsesFontFile());
    const native::Font* font = renderer.GetSystemFont();
    ASSERT_NE(font, nullptr);
    // The file's own font was found under its full name.
    EXPECT_EQ(font->GetFilePath(), c.file);
    const native::FontMetrics& cell = font->GetMetrics();
    EXPECT_EQ(renderer.GetLineHeight(), static_cast<float>(cell.height + cell.externalLeading));

    GlyphBitmap bitmap;
    GlyphMetrics metrics;
    ASSERT_TRUE(renderer.RenderGlyph(c.codePoint, &bitmap, &metrics));
    ASSERT_EQ(bitmap.pixels.size(), size_t{bitmap.width} * bitmap.height);
    EXPECT_GT(bitmap.width, 8u);
    EXPECT_GT(bitmap.height, 8u);
    EXPECT_LE(bitmap.height, static_cast<uint32_t>(cell.height));
    EXPECT_EQ(*std::max_element(bitmap.pixels.begin(), bitmap.pixels.end()), 255);
    for (uint8_t v : bitmap.pixels) ASSERT_TRUE(levels.count(v)) << int{v};
    // Every edge of the black box carries ink.
    auto column = [&](uint32_t x) {
      uint32_t sum = 0;
      for (uint32_t y = 0; y < bitmap.height; ++y) sum += bitmap.pixels[y * bitmap.width + x];
      return sum;
    };
    auto row = [&](uint32_t y) {
      return std::accumulate(bitmap.pixels.begin() + y * bitmap.width,
                             bitmap.pixels.begin() + (y + 1) * bitmap.width, 0u);
    };
    EXPECT_GT(column(0), 0u);
    EXPECT_GT(column(bitmap.width - 1), 0u);
    EXPECT_GT(row(0), 0u);
    EXPECT_GT(row(bitmap.height - 1), 0u);

    // The box sits inside the line: below its top, above its bottom.
    EXPECT_GE(metrics.top, 0.0f);
    EXPECT_LE(metrics.top + static_cast<float>(bitmap.height), static_cast<float>(cell.height));
    EXPECT_GE(metrics.left, -2.0f);
    EXPECT_LE(metrics.left + static_cast<float>(bitmap.width), metrics.advance + 2.0f);
  }

  // Baselines: 'A' rests on it, 'g' reaches below, a kana sits across.
  FontRenderer latin;
  latin.SetFont(MakeFontDescription(kDejaVuSans, 32));
  GlyphBitmap a, g;
  GlyphMetrics ma, mg;
  ASSERT_TRUE(latin.RenderGlyph('A', &a, &ma));
  ASSERT_TRUE(latin.RenderGlyph('g', &g, &mg));
  const float baseline = static_cast<float>(latin.GetSystemFont()->GetMetrics().ascent);
  EXPECT_EQ(ma.top + static_cast<float>(a.height), baseline);
  EXPECT_GT(mg.top + static_cast<float>(g.height), baseline + 3.0f);
  EXPECT_TRUE(latin.RenderGlyph('A', &a, nullptr));
}

TEST_F(FontRendererTest, RefusesCharactersTheFontCannotDraw) {
  FontRenderer latin;
  latin.SetFont(MakeFontDescription(kDejaVuSans, 22));
  FontRenderer japanese;
  japanese.SetFont(MakeFontDescription(kNotoSansCjk, 22));
  struct Case {
    FontRenderer* renderer;
    uint32_t codePoint;
    bool drawn;
    bool empty;
  };
  const Case cases[] = {
      {&latin, 0x3042, false, false},   // not in the file's character map
      {&latin, 0x1F600, false, false},  // beyond the BMP: never in a format-4 map
      {&latin, ' ', true, true},        // a space has no ink but is a glyph
      {&latin, 0x00A0, false, false},   // other blank glyphs are not
      {&japanese, 0x3000, true, true},  // ideographic space
      {&japanese, 0x3042, true, false}, {&latin, 0x0001, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePoint);
    GlyphBitmap bitmap;
    bitmap.pixels.assign(3, 7);
    EXPECT_EQ(c.renderer->RenderGlyph(c.codePoint, &bitmap, nullptr), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(bitmap.pixels.empty(), c.empty);
    }
  }

  // A renderer without a font draws nothing.
  FontRenderer unset;
  GlyphBitmap bitmap;
  EXPECT_FALSE(unset.RenderGlyph('A', &bitmap, nullptr));
  EXPECT_EQ(unset.GetLineHeight(), 0.0f);
}

TEST_F(FontRendererTest, InstalledFaceNamesAndWholePixelHeights) {
  // A name that is no file is a face name; the cell height drops the
  // fraction of the 8.8 height.
  for (uint16_t height : {uint16_t{4096}, uint16_t{4351}}) {
    FontRenderer renderer;
    FontDescription description;
    description.SetFace("DejaVu Sans");
    description.height = height;
    renderer.SetFont(description);
    EXPECT_FALSE(renderer.UsesFontFile());
    EXPECT_EQ(renderer.GetFaceName(), "DejaVu Sans");
    ASSERT_NE(renderer.GetSystemFont(), nullptr);
    EXPECT_EQ(renderer.GetSystemFont()->GetRequest().cellHeight, 16);
    EXPECT_NEAR(renderer.GetSystemFont()->GetMetrics().height, 16, 1);
    GlyphBitmap bitmap;
    EXPECT_TRUE(renderer.RenderGlyph('A', &bitmap, nullptr));
  }
  // An unknown face still gives a font (a substitute) that draws.
  FontRenderer substitute;
  substitute.SetFont(MakeFontDescription("No Such Face 42", 20));
  GlyphBitmap bitmap;
  EXPECT_NE(substitute.GetSystemFont(), nullptr);
  EXPECT_TRUE(substitute.RenderGlyph('A', &bitmap, nullptr));

  // Weight and slant flags reach the face: bold has more ink.
  FontRenderer regular, bold;
  regular.SetFont(MakeFontDescription(kNotoSansCjk, 32));
  bold.SetFont(MakeFontDescription(kNotoSansCjk, 32, kFontWeightBold));
  GlyphBitmap r, b;
  ASSERT_TRUE(regular.RenderGlyph(0x56FD, &r, nullptr));
  ASSERT_TRUE(bold.RenderGlyph(0x56FD, &b, nullptr));
  EXPECT_GT(Ink(b), Ink(r) * 6 / 5);
}

TEST_F(FontRendererTest, SharesFontsAndInstallsFilesWhileUsed) {
  const std::string file = kDejaVuSans;
  ASSERT_EQ(native::GetPrivateFontFileCount(file), 0);
  const size_t resources = GetLiveFontResourceCount();
  uint64_t first = 0;
  {
    auto one = std::make_unique<FontRenderer>();
    auto two = std::make_unique<FontRenderer>();
    auto taller = std::make_unique<FontRenderer>();
    one->SetFont(MakeFontDescription(file, 22));
    two->SetFont(MakeFontDescription(file, 22));
    taller->SetFont(MakeFontDescription(file, 48));
    first = one->GetHandleSerial();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(two->GetHandleSerial(), first);
    EXPECT_EQ(two->GetSystemFont(), one->GetSystemFont());
    EXPECT_NE(taller->GetHandleSerial(), first);
    // One file, installed once, named by its full name.
    EXPECT_EQ(native::GetPrivateFontFileCount(file), 1);
    EXPECT_EQ(GetLiveFontResourceCount(), resources + 1);
    EXPECT_EQ(one->GetFaceName(), "DejaVu Sans");
    EXPECT_TRUE(one->GetSystemFont()->IsFromPrivateFile());

    // Moving a renderer to another font keeps the file while others use it.
    one->SetFont(MakeFontDescription("DejaVu Sans", 22));
    EXPECT_EQ(native::GetPrivateFontFileCount(file), 1);
    two.reset();
    taller.reset();
    EXPECT_EQ(native::GetPrivateFontFileCount(file), 0);
    EXPECT_EQ(GetLiveFontResourceCount(), resources);
  }
  FontRenderer again;
  again.SetFont(MakeFontDescription(file, 22));
  EXPECT_GT(again.GetHandleSerial(), first);
  EXPECT_EQ(native::GetPrivateFontFileCount(file), 1);
}

}  // namespace
}  // namespace dav
