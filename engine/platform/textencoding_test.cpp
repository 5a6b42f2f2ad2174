#include "engine/platform/textencoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace dav {
namespace {

// The bytes in a heap block of exactly their length, so that AddressSanitizer
// reports any read past the end.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view bytes)
      : size_(bytes.size()), data_(new char[bytes.size()]) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

TEST(TextEncodingTest, RoundTripsKnownTexts) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Case> cases = {
      {"empty", "", u""},
      {"ascii", "data/resident/libc.luac", u"data/resident/libc.luac"},
      {"two-byte", "\xC3\xA9", u"\u00E9"},
      {"japanese",
       "\xE3\x82\xB0\xE3\x83\xA9\xE3\x83\x95\xE3\x82\xA3\xE3\x83\x83\xE3\x82\xAF\xE3\x83\x87\xE3"
       "\x83\x90\xE3\x82\xA4\xE3\x82\xB9",
       u"グラフィックデバイス"},
      {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"mixed",
       "a\xE6\x97\xA5\xF0\x9D\x84\x9E"
       "b",
       u"a\u65E5\U0001D11Eb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(ToUtf16(c.utf8.c_str()), c.utf16);
    EXPECT_EQ(Utf8ToWide(c.utf8.c_str()), c.utf16);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(ToUtf8(c.utf16.c_str()), c.utf8);
  }
  EXPECT_EQ(ToUtf16("日本語テキスト"), u"日本語テキスト");
}

// Every Unicode scalar value survives UTF-16 -> UTF-8 -> UTF-16 and takes
// the number of UTF-8 bytes its range calls for.
TEST(TextEncodingTest, EveryScalarValueRoundTrips) {
  std::u16string wide;
  size_t expectedBytes = 0;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      wide.push_back(static_cast<char16_t>(cp));
    } else {
      wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    expectedBytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }
  const std::string narrow = ToUtf8(wide);
  EXPECT_EQ(narrow.size(), expectedBytes);
  EXPECT_EQ(ToUtf16(narrow), wide);
}

TEST(TextEncodingTest, MalformedUtf8BecomesReplacementsWithoutReadingPastTheEnd) {
  const char16_t R = 0xFFFD;
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"lone continuation",
       "a\x80"
       "b",
       {u'a', R, u'b'}},
      {"truncated 3-byte at end", "a\xE3\x81", {u'a', R}},
      {"truncated 4-byte at end", "\xF0\x9F\x98", {R}},
      {"lead byte alone at end", "x\xF0", {u'x', R}},
      {"truncated then ascii",
       "\xE3\x81"
       "a",
       {R, u'a'}},
      {"overlong slash", "\xC0\xAF", {R, R}},
      {"overlong 3-byte", "\xE0\x80\xAF", {R, R, R}},
      {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"invalid lead F5",
       "\xF5"
       "a",
       {R, u'a'}},
      {"two leads", "\xC3\xC3\xA9", {R, u'\u00E9'}},
      {"embedded zero kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactBuffer buffer(c.bytes);
    EXPECT_EQ(ToUtf16(buffer.View()), c.expected);
  }
}

TEST(TextEncodingTest, UnpairedSurrogatesBecomeReplacements) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::u16string units;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"high at end", {u'a', char16_t(0xD83D)}, "a" + R},
      {"low alone", {char16_t(0xDE00), u'b'}, R + "b"},
      {"reversed pair", {char16_t(0xDE00), char16_t(0xD83D)}, R + R},
      {"high then ascii", {char16_t(0xD83D), u'c'}, R + "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char16_t[]> exact(new char16_t[c.units.size()]);
    std::copy(c.units.begin(), c.units.end(), exact.get());
    EXPECT_EQ(ToUtf8(std::u16string_view(exact.get(), c.units.size())), c.expected);
  }
}

TEST(TextEncodingTest, NullPointersGiveEmptyStrings) {
  EXPECT_EQ(ToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(ToUtf16(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(Utf8ToWide(nullptr), u"");
  EXPECT_EQ(MakeString(nullptr), "");
  EXPECT_EQ(MakeString("param.luac"), "param.luac");
}

}  // namespace
}  // namespace dav
