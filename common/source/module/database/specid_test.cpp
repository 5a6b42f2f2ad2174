// Spec identifiers: order, text form and the parser's checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/source/module/database/specid.h"

namespace {

using Database::SpecId;

TEST(SpecId, ParsesAndFormatsTheElevenCharacterForm) {
  const SpecId id = Database::ParseSpecId("G1300U03300");
  EXPECT_EQ(id.series, 0x00470514u);
  EXPECT_EQ(id.second, 0x00210055u);
  EXPECT_EQ(id.GetKind(), 'U');
  EXPECT_EQ(id.GetNumber(), 33);
  EXPECT_EQ(id.GetVariant(), 0);
  EXPECT_EQ(Database::formatSpecId(id), "G1300U03300");
  EXPECT_EQ(Database::formatSpecIdSeries(id), "G1300");
  EXPECT_EQ(Database::MakeSpecId("G1300U03300"), id);
  EXPECT_EQ(Database::formatSpecId(Database::ParseSpecId("a0001W99999")), "a0001W99999");
  // Wider values print wider and no longer parse back.
  EXPECT_EQ(Database::formatSpecId(SpecId{0x00471000, 0x03E80055}), "G4096U100000");

  struct Case {
    const char* text;
    uint32_t series, second;  // from a start of {1, 2}
  };
  const Case cases[] = {
      {"g1300U03300", 0x00670514, 0x00210055},  // lower-case series letter
      {"G1300u03300", 0x00470514, 2},           // lower-case kind: second word kept
      {"G130AU03300", 0, 2},                    // bad series: 0, stop
      {"G1300U0x300", 0x00470514, 2},           // bad number
      {"G1300U033x0", 0x00470514, 2},           // bad variant
      {"1G300U03300", 0, 2},
      {"G1300U0330", 1, 2},    // 10 characters: unchanged
      {"G1300U033000", 1, 2},  // 12 characters: unchanged
      {"", 1, 2},
      {nullptr, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    SpecId parsed{1, 2};
    Database::parseSpecId(c.text, &parsed);
    EXPECT_EQ(parsed.series, c.series);
    EXPECT_EQ(parsed.second, c.second);
  }
  EXPECT_TRUE(Database::ParseSpecId("G130AU03300").IsNone());
  EXPECT_TRUE(Database::MakeSpecId("G130AU03300").IsNone());
}

TEST(SpecId, SeriesCodesParseWithOrWithoutATail) {
  struct Case {
    const char* text;
    bool allowLonger;
    uint32_t expected;
  };
  const Case cases[] = {
      {"G1300", false, 0x00470514},
      {"G1300X", false, 0},
      {"G1300X", true, 0x00470514},
      {"G130", false, 0},
      {"G130", true, 0},
      {"61300", true, 0},
      {"", true, 0},
      {nullptr, true, 0},
      {"z9999", false, 0x007A270F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    EXPECT_EQ(Database::parseSeriesCode(c.text, c.allowLonger), c.expected);
  }
  EXPECT_EQ(Database::formatSeriesCode(0x00470514), "G1300");
}

TEST(SpecId, OrderBySeriesNumberVariantKindWithoutOverflow) {
  const SpecId base = Database::MakeSpecId("G1300U03300");
  const SpecId variant = Database::MakeSpecId("G1300U03301");
  EXPECT_EQ(Database::compareSpecId(base, base), 0);
  EXPECT_LT(Database::compareSpecId(base, variant), 0);
  EXPECT_GT(Database::compareSpecId(variant, base), 0);
  EXPECT_EQ(Database::compareSpecIdIgnoringVariant(base, variant), 0);
  EXPECT_NE(Database::compareSpecIdIgnoringVariant(base, Database::MakeSpecId("G1300W03300")), 0);
  // Number before variant before kind; lower-case series after upper-case.
  EXPECT_LT(Database::compareSpecId(Database::MakeSpecId("G1300W03300"), variant), 0);
  EXPECT_LT(Database::compareSpecId(Database::MakeSpecId("G1300U03299"),
                                    Database::MakeSpecId("G1300C03300")),
            0);
  EXPECT_GT(Database::compareSpecId(Database::ParseSpecId("g0001U00100"),
                                    Database::MakeSpecId("Z9999U99999")),
            0);
  // Words far apart compare by value, where a subtraction would wrap.
  const SpecId low{0x00000001, 0};
  const SpecId high{0xFFFFFFFF, 0};
  EXPECT_LT(Database::compareSpecId(low, high), 0);
  EXPECT_GT(Database::compareSpecId(high, low), 0);
  EXPECT_LT(Database::compareSpecId(SpecId{5, 0x00000001}, SpecId{5, 0x80000001}), 0);
}

}  // namespace
