#include "engine/font/codepoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dav {
namespace {

TEST(CodePointTest, SequenceLengthFromLeadByte) {
  struct Case {
    uint8_t lead;
    int length;
  };
  for (const Case& c : {Case{0x00, 1}, Case{0x41, 1}, Case{0x7F, 1}, Case{0x80, 0}, Case{0xBF, 0},
                        Case{0xC2, 2}, Case{0xDF, 2}, Case{0xE3, 3}, Case{0xEF, 3}, Case{0xF0, 4},
                        Case{0xF7, 4}, Case{0xF8, 0}, Case{0xFE, 0}, Case{0xFF, 0}}) {
    EXPECT_EQ(Utf8SequenceLength(c.lead), c.length) << std::hex << int{c.lead};
  }
}

// Each text: its bytes (a zero is appended), then the code points read and
// the bytes each one advances.
TEST(CodePointTest, ReadsUtf8OneCodePointAtATime) {
  struct Case {
    std::string bytes;
    std::vector<uint32_t> codePoints;
    std::vector<int> advances;
  };
  const Case cases[] = {
      {"A", {'A'}, {1}},
      {"\xC2\xA9", {0xA9}, {2}},
      {"\xE3\x81\x82", {0x3042}, {3}},
      {"\xF0\x9F\x98\x80", {0x1F600}, {4}},
      {"a\xE2\x84\xA2z", {'a', 0x2122, 'z'}, {1, 3, 1}},
      // A stray continuation byte or an invalid lead ends the text.
      {"\x80", {0}, {0}},
      {"A\xFF"
       "B",
       {'A', 0},
       {1, 0}},
      // Sequences cut short by the terminator stop at it.
      {"\xE3\x81", {kReplacementCharacter, 0}, {2, 1}},
      {"A\xE3", {'A', kReplacementCharacter, 0}, {1, 1, 1}},
      {"\xF0\x9F\x98", {kReplacementCharacter, 0}, {3, 1}},
      // ...or by any other byte that is not a continuation byte.
      {"\xE3\x41\x42", {kReplacementCharacter, 'A', 'B'}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const char* p = c.bytes.c_str();
    for (size_t i = 0; i < c.codePoints.size(); ++i) {
      uint32_t codePoint = 12345;
      const char* next = NextCodePointUtf8(p, &codePoint);
      EXPECT_EQ(DecodeUtf8(p), c.codePoints[i]) << i;
      EXPECT_EQ(codePoint, c.codePoints[i]) << i;
      EXPECT_EQ(next - p, c.advances[i]) << i;
      p = next;
    }
  }
  EXPECT_EQ(DecodeUtf8(nullptr), 0u);
}

TEST(CodePointTest, TruncatedSequenceNeverReadsPastTheTerminator) {
  // The bytes after the terminator belong to something else; a reader
  // that skipped the zero would go on into them.
  const char buffer[] = {'A', '\xE3', '\x81', '\0', 'B', 'C', '\0'};
  std::vector<uint32_t> read;
  const char* p = buffer;
  for (;;) {
    uint32_t codePoint = 0;
    p = NextCodePointUtf8(p, &codePoint);
    if (codePoint == 0) break;
    read.push_back(codePoint);
  }
  EXPECT_EQ(read, (std::vector<uint32_t>{'A', kReplacementCharacter}));
  EXPECT_EQ(p, buffer + 4);  // just past the terminator it stopped at
}

TEST(CodePointTest, ReadsUtf16UnitByUnit) {
  const char16_t text[] = u"a\u3042\U0001F600";
  std::vector<uint32_t> read;
  const char16_t* p = text;
  for (;;) {
    uint32_t codePoint = 0;
    const char16_t* next = NextCodePointUtf16(p, &codePoint);
    EXPECT_EQ(next, p + 1);
    p = next;
    if (codePoint == 0) break;
    read.push_back(codePoint);
  }
  // Surrogate pairs are not combined.
  EXPECT_EQ(read, (std::vector<uint32_t>{'a', 0x3042, 0xD83D, 0xDE00}));
}

}  // namespace
}  // namespace dav
