#include "native/fontsystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>

namespace native {
namespace {

// Fonts of the Debian packages fonts-dejavu-core and fonts-noto-cjk.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kNotoCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

class FontSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kDejaVuSans)) << "install fonts-dejavu-core";
    ASSERT_TRUE(std::filesystem::exists(kNotoCjk)) << "install fonts-noto-cjk";
    char pattern[] = "/tmp/fontsystem-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // A copy of a system font under a name fontconfig does not know.
  std::string CopyFont(const char* source, const std::string& name) {
    const std::string target = folder_ + "/" + name;
    std::filesystem::copy_file(source, target);
    return target;
  }

  std::string folder_;
};

std::unique_ptr<Font> Make(const std::string& face, int cellHeight, int weight = 400,
                           bool italic = false, int charset = 1) {
  FontRequest request;
  request.face = face;
  request.cellHeight = cellHeight;
  request.weight = weight;
  request.italic = italic;
  request.charset = charset;
  return Font::Create(request);
}

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

uint64_t Ink(const GlyphImage& image) {
  return std::accumulate(image.levels.begin(), image.levels.end(), uint64_t{0});
}

TEST_F(FontSystemTest, FindsInstalledFacesByNameAndScalesTheirCell) {
  struct Case {
    const char* face;
    int weight;
    const char* file;
    int index;
  };
  const Case cases[] = {
      {"DejaVu Sans", 400, "DejaVuSans.ttf", 0},
      {"dejavu sans", 700, "DejaVuSans-Bold.ttf", 0},
      {"Noto Sans CJK JP", 400, "NotoSansCJK-Regular.ttc", 0},
      {"Noto Sans CJK KR", 400, "NotoSansCJK-Regular.ttc", 1},
  };
  for (const Case& c : cases) {
    for (int cell : {16, 22, 48}) {
      SCOPED_TRACE(std::string(c.face) + " " + std::to_string(cell));
      std::unique_ptr<Font> font = Make(c.face, cell, c.weight);
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(FileName(font->GetFilePath()), c.file);
      EXPECT_EQ(font->GetFaceIndex(), c.index);
      EXPECT_FALSE(font->IsFromPrivateFile());
      // A face of the asked weight is used as it is.
      EXPECT_FALSE(font->IsEmboldened());
      const FontMetrics& m = font->GetMetrics();
      EXPECT_EQ(m.height, m.ascent + m.descent);
      EXPECT_NEAR(m.height, cell, 1);
      EXPECT_GT(m.ascent, m.descent);
      EXPECT_GE(m.externalLeading, 0);
    }
  }
}

TEST_F(FontSystemTest, UnknownFaceFallsBackByCharset) {
  // Shift-JIS asks for a Japanese face, so kana can be drawn.
  std::unique_ptr<Font> japanese = Make("No Such Face Anywhere", 20, 400, false, 128);
  ASSERT_NE(japanese, nullptr);
  EXPECT_TRUE(japanese->HasGlyph(0x3042));
  // Without a charset hint the default face still draws Latin text.
  std::unique_ptr<Font> latin = Make("No Such Face Anywhere", 20);
  ASSERT_NE(latin, nullptr);
  EXPECT_TRUE(latin->HasGlyph('A'));
}

TEST_F(FontSystemTest, PrivateFilesAreCountedFoundFirstAndRemoved) {
  const std::string copy = CopyFont(kDejaVuSans, "private.bin");
  EXPECT_EQ(GetPrivateFontFileCount(copy), 0);
  EXPECT_FALSE(RemovePrivateFontFile(copy));

  EXPECT_EQ(AddPrivateFontFile(copy), 1);
  EXPECT_EQ(AddPrivateFontFile(copy), 1);
  EXPECT_EQ(GetPrivateFontFileCount(copy), 2);
  // The private copy wins over the installed face of the same name, by
  // family or full name, in any ASCII case.
  for (const char* name : {"DejaVu Sans", "DEJAVU SANS"}) {
    std::unique_ptr<Font> font = Make(name, 20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFilePath(), copy);
    EXPECT_TRUE(font->IsFromPrivateFile());
  }
  EXPECT_TRUE(RemovePrivateFontFile(copy));
  EXPECT_EQ(GetPrivateFontFileCount(copy), 1);
  EXPECT_EQ(Make("DejaVu Sans", 20)->GetFilePath(), copy);
  EXPECT_TRUE(RemovePrivateFontFile(copy));
  EXPECT_EQ(GetPrivateFontFileCount(copy), 0);
  EXPECT_EQ(FileName(Make("DejaVu Sans", 20)->GetFilePath()), "DejaVuSans.ttf");

  // A collection adds every face; a file that is no font adds none but
  // still pairs with its removal.
  const std::string collection = CopyFont(kNotoCjk, "collection.bin");
  EXPECT_EQ(AddPrivateFontFile(collection), 10);
  std::unique_ptr<Font> korean = Make("Noto Sans CJK KR", 20);
  EXPECT_EQ(korean->GetFilePath(), collection);
  EXPECT_EQ(korean->GetFaceIndex(), 1);

  // Two added files with faces of one name: the preferred file wins, and
  // with no name at all its first face is taken.
  const std::string twin = CopyFont(kNotoCjk, "twin.bin");
  ASSERT_EQ(AddPrivateFontFile(twin), 10);
  for (const std::string& preferred : {collection, twin}) {
    FontRequest request;
    request.face = "Noto Sans CJK JP";
    request.preferredFile = preferred;
    EXPECT_EQ(Font::Create(request)->GetFilePath(), preferred);
    request.face.clear();
    std::unique_ptr<Font> first = Font::Create(request);
    EXPECT_EQ(first->GetFilePath(), preferred);
    EXPECT_EQ(first->GetFaceIndex(), 0);
  }
  EXPECT_TRUE(RemovePrivateFontFile(twin));
  EXPECT_TRUE(RemovePrivateFontFile(collection));
  const std::string junk = folder_ + "/junk.bin";
  std::filesystem::copy_file("/etc/hostname", junk);
  EXPECT_EQ(AddPrivateFontFile(junk), 0);
  EXPECT_EQ(GetPrivateFontFileCount(junk), 1);
  EXPECT_TRUE(RemovePrivateFontFile(junk));
}

TEST_F(FontSystemTest, PathsToOneFileShareItsFacesAndARewrittenFileIsReadAfresh) {
  const std::string original = CopyFont(kNotoCjk, "original.bin");
  const std::string link = folder_ + "/link.bin";
  std::filesystem::create_hard_link(original, link);
  ASSERT_EQ(AddPrivateFontFile(original), 10);
  EXPECT_EQ(AddPrivateFontFile(link), 10);
  EXPECT_EQ(GetPrivateFontFileCount(link), 1);
  // The second path keeps its faces after the first is removed.
  EXPECT_TRUE(RemovePrivateFontFile(original));
  FontRequest request;
  request.face = "Noto Sans CJK KR";
  request.preferredFile = link;
  std::unique_ptr<Font> korean = Font::Create(request);
  ASSERT_NE(korean, nullptr);
  EXPECT_EQ(korean->GetFilePath(), link);
  EXPECT_EQ(korean->GetFaceIndex(), 1);
  EXPECT_EQ(korean->GetFamilyName(), "Noto Sans CJK KR");

  // The same inode rewritten with another font is another file: a new path
  // to it reads its own faces.
  std::filesystem::copy_file(kDejaVuSans, link, std::filesystem::copy_options::overwrite_existing);
  const std::string relink = folder_ + "/relink.bin";
  std::filesystem::create_hard_link(link, relink);
  EXPECT_EQ(AddPrivateFontFile(relink), 1);
  request.face = "DejaVu Sans";
  request.preferredFile = relink;
  EXPECT_EQ(Font::Create(request)->GetFilePath(), relink);
  EXPECT_TRUE(RemovePrivateFontFile(relink));
  EXPECT_TRUE(RemovePrivateFontFile(link));
}

TEST_F(FontSystemTest, FontsOfOneFaceAtOtherSizesKeepTheirOwnScale) {
  const std::string original = CopyFont(kDejaVuSans, "sizes.bin");
  const std::string link = folder_ + "/sizes-link.bin";
  std::filesystem::create_hard_link(original, link);
  ASSERT_EQ(AddPrivateFontFile(original), 1);
  ASSERT_EQ(AddPrivateFontFile(link), 1);
  auto make = [](const std::string& file, int cellHeight) {
    FontRequest request;
    request.face = "DejaVu Sans";
    request.cellHeight = cellHeight;
    request.preferredFile = file;
    return Font::Create(request);
  };
  std::unique_ptr<Font> small = make(original, 20);
  ASSERT_NE(small, nullptr);
  GlyphImage alone;
  ASSERT_EQ(small->RenderGlyph('A', &alone), GlyphStatus::kOk);
  const FontMetrics smallMetrics = small->GetMetrics();

  // A larger font of the same face through the other path, used in
  // between, changes nothing of the small one.
  std::unique_ptr<Font> large = make(link, 60);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->GetFilePath(), link);
  GlyphImage big, outlined;
  ASSERT_EQ(large->RenderGlyph('A', &big), GlyphStatus::kOk);
  ASSERT_EQ(large->RenderGlyph('A', &outlined, 2), GlyphStatus::kOk);
  EXPECT_GT(big.blackBoxY, 2 * alone.blackBoxY);
  EXPECT_GT(outlined.blackBoxY, big.blackBoxY);
  GlyphImage again;
  ASSERT_EQ(small->RenderGlyph('A', &again), GlyphStatus::kOk);
  EXPECT_EQ(again.levels, alone.levels);
  EXPECT_EQ(again.originY, alone.originY);
  EXPECT_EQ(again.cellIncX, alone.cellIncX);
  EXPECT_EQ(small->GetMetrics().height, smallMetrics.height);
  EXPECT_LT(small->GetMetrics().height, large->GetMetrics().height);

  // The large font outlives the small one.
  small.reset();
  GlyphImage last;
  ASSERT_EQ(large->RenderGlyph('A', &last), GlyphStatus::kOk);
  EXPECT_EQ(last.levels, big.levels);
  EXPECT_TRUE(RemovePrivateFontFile(link));
  EXPECT_TRUE(RemovePrivateFontFile(original));
}

TEST_F(FontSystemTest, RendersGreyLevelGlyphsWithCellMetrics) {
  std::unique_ptr<Font> font = Make("DejaVu Sans", 32);
  ASSERT_NE(font, nullptr);
  GlyphImage a;
  ASSERT_EQ(font->RenderGlyph('A', &a), GlyphStatus::kOk);
  EXPECT_GE(a.blackBoxX, 15u);
  EXPECT_LE(a.blackBoxX, 26u);
  EXPECT_GE(a.blackBoxY, 18u);
  EXPECT_LE(a.blackBoxY, 26u);
  EXPECT_EQ(a.pitch % 4, 0u);
  EXPECT_GE(a.pitch, a.blackBoxX);
  EXPECT_LT(a.pitch, a.blackBoxX + 4);
  ASSERT_EQ(a.levels.size(), size_t{a.pitch} * a.blackBoxY);
  EXPECT_EQ(*std::max_element(a.levels.begin(), a.levels.end()), 64);
  // 'A' stands on the baseline: its top is the cap height above it.
  EXPECT_EQ(a.originY, static_cast<int>(a.blackBoxY));
  EXPECT_LE(a.originY, font->GetMetrics().ascent);
  EXPECT_GT(a.cellIncX, static_cast<int>(a.blackBoxX) - 2);
  // The padding bytes at the end of each row stay empty.
  for (uint32_t y = 0; y < a.blackBoxY; ++y) {
    for (uint32_t x = a.blackBoxX; x < a.pitch; ++x) EXPECT_EQ(a.levels[y * a.pitch + x], 0);
  }

  // Twice the size: about twice the black box.
  std::unique_ptr<Font> large = Make("DejaVu Sans", 64);
  GlyphImage big;
  ASSERT_EQ(large->RenderGlyph('A', &big), GlyphStatus::kOk);
  EXPECT_NEAR(big.blackBoxY, 2.0 * a.blackBoxY, 2.0);

  GlyphImage space;
  ASSERT_EQ(font->RenderGlyph(' ', &space), GlyphStatus::kOk);
  EXPECT_TRUE(space.levels.empty());
  EXPECT_GT(space.cellIncX, 0);

  GlyphImage none;
  EXPECT_EQ(font->RenderGlyph(0x3042, &none), GlyphStatus::kNoGlyph);
  EXPECT_FALSE(font->HasGlyph(0x3042));

  // A Japanese glyph from the CJK face fills most of its em square.
  std::unique_ptr<Font> cjk = Make("Noto Sans CJK JP", 32);
  GlyphImage kanji;
  ASSERT_EQ(cjk->RenderGlyph(0x56FD, &kanji), GlyphStatus::kOk);  // 国
  EXPECT_GE(kanji.blackBoxX, 20u);
  EXPECT_GE(kanji.blackBoxY, 20u);
  EXPECT_NEAR(kanji.cellIncX, cjk->GetPixelsPerEm(), 1);
}

// A stroked glyph is the glyph widened by the radius on every side: its
// black box grows by twice the radius, its origin moves out by the radius,
// it covers every pixel the glyph covers, and its advance is the glyph's.
TEST_F(FontSystemTest, StrokedGlyphsAreWidenedByTheRadius) {
  for (const char* face : {"DejaVu Sans", "Noto Sans CJK JP"}) {
    SCOPED_TRACE(face);
    std::unique_ptr<Font> font = Make(face, 32);
    ASSERT_NE(font, nullptr);
    for (uint32_t codePoint : {uint32_t{'O'}, uint32_t{0x56FD}}) {
      if (!font->HasGlyph(codePoint)) continue;
      SCOPED_TRACE(codePoint);
      constexpr int kRadius = 3;
      GlyphImage plain, stroked;
      ASSERT_EQ(font->RenderGlyph(codePoint, &plain), GlyphStatus::kOk);
      ASSERT_EQ(font->RenderGlyph(codePoint, &stroked, kRadius), GlyphStatus::kOk);
      EXPECT_EQ(stroked.cellIncX, plain.cellIncX);
      EXPECT_NEAR(static_cast<int>(stroked.blackBoxX), plain.blackBoxX + 2 * kRadius, 1);
      EXPECT_NEAR(static_cast<int>(stroked.blackBoxY), plain.blackBoxY + 2 * kRadius, 1);
      EXPECT_NEAR(stroked.originX, plain.originX - kRadius, 1);
      EXPECT_NEAR(stroked.originY, plain.originY + kRadius, 1);
      const int dx = plain.originX - stroked.originX;
      const int dy = stroked.originY - plain.originY;
      for (uint32_t y = 0; y < plain.blackBoxY; ++y) {
        for (uint32_t x = 0; x < plain.blackBoxX; ++x) {
          const uint8_t ink = plain.levels[y * plain.pitch + x];
          const uint8_t outline = stroked.levels[(y + dy) * stroked.pitch + x + dx];
          ASSERT_GE(outline, ink) << x << "," << y;
        }
      }
    }
  }
  std::unique_ptr<Font> font = Make("DejaVu Sans", 32);
  GlyphImage space;
  ASSERT_EQ(font->RenderGlyph(' ', &space, 2), GlyphStatus::kOk);
  EXPECT_TRUE(space.levels.empty());
}

TEST_F(FontSystemTest, SynthesisesMissingBoldAndItalic) {
  // Only the regular face is known under this name, so bold and italic
  // are made from it.
  const std::string copy = CopyFont(kNotoCjk, "only-regular.bin");
  ASSERT_EQ(AddPrivateFontFile(copy), 10);
  std::unique_ptr<Font> regular = Make("Noto Sans CJK JP", 64);
  std::unique_ptr<Font> bold = Make("Noto Sans CJK JP", 64, 700);
  std::unique_ptr<Font> italic = Make("Noto Sans CJK JP", 64, 400, true);
  ASSERT_TRUE(regular && bold && italic);
  EXPECT_TRUE(bold->IsEmboldened());
  EXPECT_FALSE(bold->IsSlanted());
  EXPECT_TRUE(italic->IsSlanted());
  EXPECT_FALSE(regular->IsEmboldened() || regular->IsSlanted());

  GlyphImage r, b, i;
  ASSERT_EQ(regular->RenderGlyph('l', &r), GlyphStatus::kOk);
  ASSERT_EQ(bold->RenderGlyph('l', &b), GlyphStatus::kOk);
  ASSERT_EQ(italic->RenderGlyph('l', &i), GlyphStatus::kOk);
  EXPECT_GT(Ink(b), Ink(r) * 5 / 4);
  EXPECT_GE(b.cellIncX, r.cellIncX);
  // A slanted upright stroke covers more columns.
  EXPECT_GT(i.blackBoxX, r.blackBoxX + r.blackBoxY / 8);
  EXPECT_TRUE(RemovePrivateFontFile(copy));
}

}  // namespace
}  // namespace native
