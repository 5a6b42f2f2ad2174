#include "common/source/module/battle/packedids.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/database/voicekey.h"

namespace Btl {
namespace {

TEST(PackedIdsTest, SpecIdsPackWithTheirKindAndFormatWithG) {
  const struct {
    const char* text;
    bool ok;
    uint32_t value;
    const char* back;
  } cases[] = {
      {"G0123C04567", true, 0x80000000u | 12304567u, "G0123C04567"},
      {"X0123c04567", true, 0x80000000u | 12304567u, "G0123C04567"},
      {"G1300U00100", true, 130000100u, "G1300U00100"},
      {"G1300W00100", true, 0x40000000u | 130000100u, "G1300W00100"},
      {"G1300N00001", true, 0xC0000000u | 130000001u, "G1300N00001"},
      {"G0123Q04567", false, 0, ""},
      {"G01A3U00001", false, 0, ""},
      {"G0123U0456", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Database::PackedSpecId id;
    EXPECT_EQ(id.Parse(c.text), c.ok);
    EXPECT_EQ(id.value, c.value);
    EXPECT_EQ(id.ToString(), c.back);
  }
  Database::PackedSpecId set;
  set.value = 0x3FFF0005u;
  EXPECT_EQ(set.ToString(), "") << "a set reference has no text";
  EXPECT_TRUE(IsSetReference(0x3FFF0005u));
  EXPECT_FALSE(IsSetReference(130000100u));
}

TEST(PackedIdsTest, DecimalDigitsStopAtAnythingButADigit) {
  EXPECT_EQ(ParseDecimalDigits("ab0123", 2, 4), 123);
  EXPECT_EQ(ParseDecimalDigits("12", 0, 3), -1) << "the terminator is no digit";
  EXPECT_EQ(ParseDecimalDigits("1x3", 0, 3), -1);
  EXPECT_EQ(ParseDecimalDigits(nullptr, 0, 1), -1);
}

TEST(PackedIdsTest, BackgroundCodesRoundTrip) {
  const struct {
    const char* text;
    bool ok;
    uint32_t value;
    const char* back;
  } cases[] = {
      {"BG_012g", true, 0x4247040Cu, "BG_012g"},
      {"BG_012", true, 0x4247000Cu, "BG_012"},
      {"bg-999G", true, 0x424707E7u, "BG_999g"},
      {"BG_01", false, 0, ""},
      {"B1_012", false, 0, ""},
      {"BG_0x2", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t value = 1;
    EXPECT_EQ(PackedBgCode::Parse(c.text, &value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(PackedBgCode::ToString(value), c.back);
  }
}

TEST(PackedIdsTest, MotionCodesFollowTheirNameShapes) {
  const struct {
    const char* text;
    bool ok;
    uint32_t value;
    const char* back;
  } cases[] = {
      {"m01_02_03", true, 0x68000000u | 1020300u, "m01_02_03"},
      {"M01_02_03", true, 0x68000000u | 1020300u, "m01_02_03"},
      {"w01_02", true, 0xB8000000u | 1020000u, "w01_02"},
      {"a12_34_xxx_56", true, 0x08000000u | 12345600u, "a12_34_56_00"},
      {"b12_34_xxx_56_78", true, 0x10000000u | 12345678u, "b12_34_56_78"},
      {"12_34_xxx_56", true, 12345600u, "12_34_56"},
      {"m01_02-03", false, 0, ""},
      {"m01_0x_03", false, 0, ""},
      {"w01_023", false, 0, ""},
      {"_01_02", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t value = 1;
    EXPECT_EQ(PackedMotionCode::Parse(c.text, &value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(PackedMotionCode::ToString(value), c.back);
  }
  char letter = 1;
  int b = -1;
  int c = -1;
  PackedMotionCode::Decode(0x68000000u | 1020300u, &letter, &b, &c);
  EXPECT_EQ(letter, 'm');
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  PackedMotionCode::Decode(12345600u, &letter, &b, &c);
  EXPECT_EQ(letter, 0);
  EXPECT_EQ(b, 12);
}

TEST(PackedIdsTest, TheEmptyUnitIdIsAWarshipAndAliasesApply) {
  EXPECT_FALSE(IsMobileUnitId(0));
  EXPECT_TRUE(IsMobileUnitId(130000100u));
  EXPECT_FALSE(IsMobileUnitId(0x40000000u | 130000100u));
  uint32_t id = 0;
  EXPECT_TRUE(ApplyIdAlias(&id, 3, false));
  EXPECT_EQ(id, 0x40000000u);
  id = 130000100u;
  EXPECT_FALSE(ApplyIdAlias(&id, 0, true));
  EXPECT_EQ(id, 130000100u);
}

TEST(PackedIdsTest, StoredValuesMatchByValueWithoutSetTables) {
  // Plain values compare equal; set references need the id-set table,
  // which is not loaded here: nothing is a member.
  EXPECT_TRUE(MatchIdOrSet(130000100u, 130000100u));
  EXPECT_FALSE(MatchIdOrSet(130000100u, 130000200u));
  EXPECT_FALSE(MatchIdOrSet(0x3FFF0001u, 0x3FFF0001u)) << "two set references never match";
  EXPECT_FALSE(MatchIdOrSet(0x3FFF0001u, 130000100u));
  EXPECT_TRUE(MatchCodeOrSet(1010u, 1010u));
  EXPECT_FALSE(MatchCodeOrSet(0x80000003u, 3u)) << "a set, not the value 3";
  EXPECT_TRUE(MatchSubKeyOrSet(2, 130000100u, 2));
  EXPECT_FALSE(MatchSubKeyOrSet(0x8004u, 130000100u, 4));
}

}  // namespace
}  // namespace Btl
