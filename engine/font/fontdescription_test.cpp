#include "engine/font/fontdescription.h"

#include <gtest/gtest.h>

#include <string>

namespace dav {
namespace {

TEST(FontDescriptionTest, HashesAndCharsets) {
  // Published FNV-1a test vectors.
  EXPECT_EQ(Fnv1a32(""), 0x811C9DC5u);
  EXPECT_EQ(Fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(Fnv1a32("foobar"), 0xBF9CF968u);

  struct Case {
    const char* name;
    int value;
  };
  for (const Case& c :
       {Case{"ANSI_CHARSET", 0}, Case{"BALTIC_CHARSET", 186}, Case{"CHINESEBIG5_CHARSET", 136},
        Case{"DEFAULT_CHARSET", 1}, Case{"EASTEUROPE_CHARSET", 238}, Case{"GB2312_CHARSET", 134},
        Case{"GREEK_CHARSET", 161}, Case{"HANGUL_CHARSET", 129}, Case{"MAC_CHARSET", 77},
        Case{"OEM_CHARSET", 255}, Case{"RUSSIAN_CHARSET", 204}, Case{"SHIFTJIS_CHARSET", 128},
        Case{"SYMBOL_CHARSET", 2}, Case{"TURKISH_CHARSET", 162}, Case{"shiftjis_charset", 1},
        Case{"", 1}, Case{"SHIFTJIS_CHARSET ", 1}}) {
    EXPECT_EQ(CharsetFromName(c.name), c.value) << c.name;
  }
}

TEST(FontDescriptionTest, IdentityIsHashesHeightAndFlags) {
  const FontDescription defaults;
  EXPECT_EQ(defaults.charsetHash, 0x811C9DC5u);
  EXPECT_EQ(defaults.faceHash, 0x811C9DC5u);
  EXPECT_EQ(defaults.height, 4096);
  EXPECT_EQ(defaults.flags, 1);
  EXPECT_EQ(defaults.CellHeight(), 16);

  FontDescription a;
  a.SetFace("data/resident/qz02.rnm");
  EXPECT_EQ(a.faceHash, Fnv1a32("data/resident/qz02.rnm"));
  FontDescription b = a;
  EXPECT_TRUE(a.SameFont(b));
  // The strings are not compared, only their hashes.
  b.face = "something else";
  EXPECT_TRUE(a.SameFont(b));
  b.height = 4351;  // still 16 whole pixels, but another font
  EXPECT_EQ(b.CellHeight(), 16);
  EXPECT_FALSE(a.SameFont(b));
  b = a;
  b.flags |= kFontItalic;
  EXPECT_FALSE(a.SameFont(b));
  b = a;
  b.SetCharsetName("SHIFTJIS_CHARSET");
  EXPECT_FALSE(a.SameFont(b));
}

TEST(FontDescriptionTest, TableRegistersOnceAndFallsBackToTheDefault) {
  std::vector<FontDescription>& table = GetFontTable();
  const size_t before = table.size();
  FontDescription first;
  first.SetFace("table test face " + std::to_string(before));  // new to the table
  FontDescription second = first;
  second.height = 32 * 256;

  const int id1 = RegisterFontDescription(first);
  EXPECT_EQ(id1, static_cast<int>(before + 1));
  const int id2 = RegisterFontDescription(second);
  EXPECT_EQ(id2, id1 + 1);
  EXPECT_EQ(RegisterFontDescription(first), id1);
  EXPECT_EQ(table.size(), before + 2);
  EXPECT_EQ(GetFontDescription(id2).height, 32 * 256);

  const FontDescription* fallback = &GetDefaultFontDescription();
  for (int id : {0, -1, -32768, id2 + 1}) EXPECT_EQ(&GetFontDescription(id), fallback) << id;
  EXPECT_EQ(fallback->face, "");
  EXPECT_EQ(fallback->height, 4096);
}

}  // namespace
}  // namespace dav
