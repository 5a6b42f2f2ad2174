#include "common/source/module/tmap/core/data/datareader.h"

#include <gtest/gtest.h>

#include <string>

namespace TMap {
namespace {

TEST(DataReaderTest, ReadsLittleEndianValuesTextsAndSwappedValues) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 'I', 'S',  'M',  'T',
                           0x00, 0x03, 'a',  'b',  'c', 0xFE, 0xFF, 0x7F};
  DataReader reader(bytes, 10);
  EXPECT_EQ(reader.ReadU32(), 0x04030201u);
  EXPECT_EQ(reader.ReadU32(), 0x544D5349u);
  EXPECT_EQ(MakeMagic("TMSI"), 0x544D5349u);
  EXPECT_FALSE(reader.IsOverrun());
  EXPECT_EQ(reader.ReadU32(), 0u) << "2 bytes left";
  EXPECT_EQ(reader.GetOffset(), 8u) << "a refused read leaves the cursor";
  EXPECT_TRUE(reader.IsOverrun());

  DataReader texts(bytes + 8, sizeof bytes - 8);
  EXPECT_EQ(texts.ReadText(), "") << "length 0";
  EXPECT_EQ(texts.GetOffset(), 1u) << "the length byte is consumed";
  EXPECT_EQ(texts.ReadText(), "abc");
  EXPECT_EQ(static_cast<int16_t>(texts.ReadU16()), -2) << "signed by the caller";
  EXPECT_EQ(texts.ReadU8(), 0x7F);
  EXPECT_EQ(texts.GetRemaining(), 0u);
  EXPECT_FALSE(texts.IsOverrun());

  DataReader swapped(bytes, sizeof bytes, nullptr, true);
  EXPECT_EQ(swapped.ReadU32(), 0x01020304u);
  EXPECT_EQ(swapped.ReadU16(), 0x4953u);
}

TEST(DataReaderTest, ReadsPastTheEndOrOverANullBufferGiveZerosAndEmptyTexts) {
  // A text whose length byte promises more than the file holds, then
  // integers cut short.
  const uint8_t cut[] = {0x09, 'a', 'b', 0x10};
  struct Case {
    const uint8_t* bytes;
    size_t size;
  };
  for (const Case& c : {Case{cut, sizeof cut}, Case{nullptr, 0}, Case{nullptr, 64}}) {
    DataReader reader(c.bytes, c.size);
    const size_t before = reader.GetOffset();
    const std::string text = reader.ReadText();
    if (c.bytes == nullptr) {
      EXPECT_EQ(reader.ReadU32(), 0u);
      EXPECT_EQ(reader.ReadU16(), 0u);
      EXPECT_EQ(reader.ReadU8(), 0u);
      EXPECT_EQ(reader.GetOffset(), before);
      EXPECT_EQ(reader.GetSize(), 0u);
    } else {
      EXPECT_EQ(text, "") << "9 bytes do not fit in 3";
      EXPECT_EQ(reader.GetOffset(), 1u) << "only the length byte was taken";
      EXPECT_EQ(reader.ReadU32(), 0u);
      EXPECT_EQ(reader.ReadU16(), 0x6261u) << "what still fits is read";
      EXPECT_FALSE(reader.Skip(2));
      EXPECT_TRUE(reader.Skip(1));
    }
    EXPECT_TRUE(reader.IsOverrun());
  }
}

const uint8_t* g_releasedBase = nullptr;

TEST(DataReaderTest, TheReleaseFunctionGetsTheBufferStartOnceTheReaderGoes) {
  const uint8_t bytes[] = {1, 2, 3};
  g_releasedBase = nullptr;
  {
    DataReader reader(bytes, sizeof bytes, [](const uint8_t* base) { g_releasedBase = base; });
    reader.ReadU16();
    EXPECT_EQ(g_releasedBase, nullptr);
  }
  EXPECT_EQ(g_releasedBase, bytes);
}

TEST(DataReaderTest, VersionsAreCompatibleByTheirUpperHalf) {
  EXPECT_TRUE(IsCompatibleVersion(0x01050002u, 0x01050002u));
  EXPECT_TRUE(IsCompatibleVersion(0x01050002u, 0x0105FFFFu));
  EXPECT_TRUE(IsCompatibleVersion(0x01050002u, 0x01050000u));
  EXPECT_FALSE(IsCompatibleVersion(0x01050002u, 0x01040002u));
  EXPECT_FALSE(IsCompatibleVersion(0x01050002u, 0x01060002u));
}

TEST(DataReaderTest, NamesThatCouldLeaveTheirFolderAreRefused) {
  for (const char* name : {"tmapLayout", "G1300U01200", "a..b", "effect_01.zip"})
    EXPECT_TRUE(IsSafeDataName(name)) << name;
  for (std::string_view name :
       {std::string_view(""), std::string_view("."), std::string_view(".."),
        std::string_view("../x"), std::string_view("a/b"), std::string_view("a\\b"),
        std::string_view("c:x"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(IsSafeDataName(name)) << name;
}

}  // namespace
}  // namespace TMap
