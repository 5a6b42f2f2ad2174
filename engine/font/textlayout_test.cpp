#include "engine/font/textlayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font/codepoint.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/renderer/testsupport/gltestsupport.h"

namespace dav {
namespace {

using testing::kDejaVuSans;
using testing::kDejaVuSansMono;
using testing::kNotoSansCjk;
using testing::RegisterTestFont;

class TextLayoutTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    testing::GlRendererTest::SetUp();
    testing::ExpectTestFonts();
    FontCache::ClearRegistry();
    mono_ = MakeFontCacheKey(RegisterTestFont(kDejaVuSansMono, 20));
    FontCache* cache = FontCache::GetByKey(mono_);
    ASSERT_TRUE(cache->GetGlyph('A', &a_));
    base_ = cache->GetLineHeight(0);
  }
  void TearDown() override {
    FontCache::ClearRegistry();
    testing::GlRendererTest::TearDown();
  }

  FontCache::Glyph GlyphOf(uint32_t key, uint32_t codePoint, uint32_t secondaryKey = 0,
                           const std::string& chars = "") {
    FontCache::Glyph glyph;
    EXPECT_TRUE(
        FontCache::Get(key, secondaryKey, chars.data(), chars.size())->GetGlyph(codePoint, &glyph));
    return glyph;
  }
  TextLayout Layout(const char* text, const TextLayoutSettings& settings = {},
                    uint32_t fallback = '?') {
    TextLayout out;
    LayoutTextUtf8(settings, text, fallback, mono_, 0, "", out);
    return out;
  }
  std::vector<int32_t> Lines(const TextLayout& layout) {
    std::vector<int32_t> lines;
    for (const auto& g : layout.glyphs) lines.push_back(g.line);
    return lines;
  }

  uint32_t mono_ = 0;
  FontCache::Glyph a_;  // every glyph of the monospaced font advances a_.advance
  float base_ = 0;
};

TEST_F(TextLayoutTest, EmptyTextHasOneEmptyLine) {
  TextLayoutSettings settings;
  settings.letterSpacing = 3;
  TextLayout layout;
  layout.glyphs.resize(4);  // left from an earlier layout
  layout.width = 99;
  for (const char* text : {"", static_cast<const char*>(nullptr)}) {
    LayoutTextUtf8(settings, text, '?', mono_, 0, "", layout);
    EXPECT_TRUE(layout.glyphs.empty());
    EXPECT_EQ(layout.lineWidths, std::vector<float>{-3.0f});
    EXPECT_EQ(layout.width, 0.0f);
    EXPECT_EQ(layout.height, 0.0f);
    EXPECT_EQ(layout.paddingX, 1.0f);
    EXPECT_EQ(layout.paddingY, 1.0f);
    EXPECT_EQ(layout.atlasWidth, 2048.0f);
    EXPECT_EQ(layout.atlasHeight, 2048.0f);
  }
}

TEST_F(TextLayoutTest, BreaksLinesAtCrLfCrAndLf) {
  struct Case {
    const char* text;
    size_t lineCount;
    std::vector<int32_t> glyphLines;
  };
  const Case cases[] = {
      {"A\r\nB", 2, {0, 1}},   {"A\nB", 2, {0, 1}}, {"A\rB", 2, {0, 1}}, {"A\n\rB", 3, {0, 2}},
      {"A\r\r\nB", 3, {0, 2}}, {"A\n", 2, {0}},     {"\n\n", 3, {}},     {"AB", 1, {0, 0}},
  };
  TextLayoutSettings settings;
  settings.lineSpacing = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    const TextLayout layout = Layout(c.text, settings);
    EXPECT_EQ(layout.lineWidths.size(), c.lineCount);
    EXPECT_EQ(Lines(layout), c.glyphLines);
    // Each glyph hangs from its line's top (the texts hold A, then B).
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
      const auto& g = layout.glyphs[i];
      EXPECT_EQ(g.y,
                static_cast<float>(g.line) * (base_ + 5) + GlyphOf(mono_, i == 0 ? 'A' : 'B').top);
    }
    // The last line's bottom, an empty last line included.
    EXPECT_EQ(layout.height, static_cast<float>(c.lineCount - 1) * (base_ + 5) + base_);
  }
}

TEST_F(TextLayoutTest, LetterSpacingAndLineWidths) {
  TextLayoutSettings settings;
  settings.letterSpacing = 2;
  const TextLayout layout = Layout("AB\n\nxyz", settings);
  const float adv = a_.advance;
  ASSERT_EQ(layout.glyphs.size(), 5u);
  const FontCache::Glyph b = GlyphOf(mono_, 'B');
  EXPECT_EQ(layout.glyphs[0].x, a_.left);
  EXPECT_EQ(layout.glyphs[1].x, adv + 2 + b.left);
  EXPECT_EQ(layout.glyphs[1].x0, b.x0);
  EXPECT_EQ(layout.glyphs[1].y1, b.y1);
  // Spacing between glyphs only; an empty line is -letterSpacing wide.
  EXPECT_EQ(layout.lineWidths, (std::vector<float>{2 * adv + 2, -2, 3 * adv + 4}));
  EXPECT_EQ(layout.width, 3 * adv + 4);
  EXPECT_EQ(layout.height, 2 * base_ + base_);

  // Lines are never wrapped, however long.
  const std::string longLine(300, 'x');
  const TextLayout wide = Layout(longLine.c_str());
  EXPECT_EQ(wide.lineWidths.size(), 1u);
  EXPECT_EQ(wide.width, 300 * adv);
  EXPECT_EQ(wide.glyphs.back().line, 0);
}

// Japanese from the secondary font beside Latin from the primary: each
// glyph is placed from the line top with its own top offset.
TEST_F(TextLayoutTest, LineHeightModes) {
  const uint32_t latin = MakeFontCacheKey(RegisterTestFont(kDejaVuSans, 16));
  const uint32_t japanese = static_cast<uint32_t>(RegisterTestFont(kNotoSansCjk, 40));
  const std::string chars = "\u3042\u6F22";
  FontCache* cache = FontCache::Get(latin, japanese, chars.data(), chars.size());
  const float base = cache->GetLineHeight('a');
  const float tall = cache->GetLineHeight(0x3042);
  ASSERT_GT(tall, base + 10);
  const FontCache::Glyph b = GlyphOf(latin, 'b', japanese, chars);
  const FontCache::Glyph kana = GlyphOf(latin, 0x3042, japanese, chars);

  struct Case {
    int32_t mode;
    float lineTop1, lineTop2, height;
  };
  const float s = 3;  // line spacing
  const Case cases[] = {
      {kLineHeightAuto, tall + s, tall + base + 2 * s, tall + 2 * base + 2 * s},
      {kLineHeightFixed, 30 + s, 60 + 2 * s, 90 + 2 * s},
      {2, base + s, 2 * base + 2 * s, 3 * base + 2 * s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TextLayoutSettings settings;
    settings.lineSpacing = s;
    settings.lineHeightMode = c.mode;
    settings.fixedLineHeight = 30;
    TextLayout layout;
    LayoutTextUtf8(settings, "a\u3042\nb\nc", '?', latin, japanese, chars, layout);
    ASSERT_EQ(layout.glyphs.size(), 4u);
    EXPECT_EQ(layout.glyphs[1].y, kana.top);
    EXPECT_EQ(layout.glyphs[1].x0, kana.x0);
    EXPECT_EQ(layout.glyphs[2].y, c.lineTop1 + b.top);
    EXPECT_EQ(layout.glyphs[3].line, 2);
    EXPECT_EQ(layout.height, c.height);
  }
}

TEST_F(TextLayoutTest, FallbackCharacterStandsInForMissingOnes) {
  const FontCache::Glyph question = GlyphOf(mono_, '?');
  const TextLayout replaced = Layout("A\u3042A", {}, '?');
  ASSERT_EQ(replaced.glyphs.size(), 3u);
  EXPECT_EQ(replaced.glyphs[1].x0, question.x0);
  EXPECT_EQ(replaced.glyphs[2].x, 2 * a_.advance + a_.left);

  // Without a fallback glyph the character takes no room.
  const TextLayout skipped = Layout("A\u3042A", {}, 0x3044);
  ASSERT_EQ(skipped.glyphs.size(), 2u);
  EXPECT_EQ(skipped.glyphs[1].x, a_.advance + a_.left);
  EXPECT_EQ(skipped.lineWidths[0], 2 * a_.advance);

  // In automatic mode the line is as tall as the font the character asked
  // for, also when the fallback was drawn: an emoji listed for the CJK font
  // (which lacks it) still makes the line that tall.
  const uint32_t japanese = static_cast<uint32_t>(RegisterTestFont(kNotoSansCjk, 40));
  const std::string chars = "\U0001F600";
  TextLayout layout;
  LayoutTextUtf8({}, "\U0001F600", '?', mono_, japanese, chars, layout);
  ASSERT_EQ(layout.glyphs.size(), 1u);
  FontCache* cache = FontCache::Get(mono_, japanese, chars.data(), chars.size());
  EXPECT_EQ(layout.height, cache->GetLineHeight(0x1F600));
  EXPECT_GT(layout.height, base_);
}

TEST_F(TextLayoutTest, Utf16TextIsReadUnitByUnit) {
  TextLayout layout;
  LayoutTextUtf16({}, u"A\U0001F600B", '?', mono_, 0, "", layout);
  // The surrogate pair is two units without glyphs: two fallbacks.
  ASSERT_EQ(layout.glyphs.size(), 4u);
  const FontCache::Glyph question = GlyphOf(mono_, '?');
  EXPECT_EQ(layout.glyphs[1].x0, question.x0);
  EXPECT_EQ(layout.glyphs[2].x0, question.x0);
  EXPECT_EQ(layout.width, 4 * a_.advance);

  const uint32_t japanese = MakeFontCacheKey(RegisterTestFont(kNotoSansCjk, 24));
  LayoutTextUtf16({}, u"\u65E5\u672C\r\n\u8A9E", '?', japanese, 0, "", layout);
  ASSERT_EQ(layout.glyphs.size(), 3u);
  EXPECT_EQ(Lines(layout), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(layout.glyphs[2].x0, GlyphOf(japanese, 0x8A9E).x0);
}

TEST_F(TextLayoutTest, TruncatedUtf8SequenceEndsAtTheTerminator) {
  // "A", then the first two bytes of a three-byte sequence, the end of the
  // text, and bytes that belong to something else.
  const char buffer[] = {'A', '\xE3', '\x81', '\0', 'B', 'B', '\0'};
  const TextLayout layout = Layout(buffer);
  ASSERT_EQ(layout.glyphs.size(), 2u);
  EXPECT_EQ(layout.glyphs[1].x0, GlyphOf(mono_, kReplacementCharacter).x0);
  EXPECT_EQ(layout.lineWidths.size(), 1u);
  EXPECT_EQ(layout.width, 2 * a_.advance);
}

TEST(FormatOneTest, SubstitutesTheOneArgument) {
  struct Case {
    const char* format;
    const char* argument;
    std::string expected;
  };
  const Case cases[] = {
      {"data/group_dispatch/whats_new/news/%swhats_new.tbl", "japanese/",
       "data/group_dispatch/whats_new/news/japanese/whats_new.tbl"},
      {"%1%/%1%", "en", "en/en"},
      {"100%% %s", "done", "100% done"},
      {"[%5s][%-4s]", "ab", "[   ab][]"},
      {"[%.2s]", "abcdef", "[ab]"},
      {"plain", "unused", "plain"},
      {"%s!", nullptr, "!"},
      {"tail %", "x", "tail %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatOne(c.format, c.argument), c.expected) << c.format;
  EXPECT_EQ(FormatOne(nullptr, "x"), "");
}

}  // namespace
}  // namespace dav
