#include "common/source/module/database/voicekey.h"

#include <gtest/gtest.h>

namespace {

TEST(PackedSpecIdTest, PacksKindSeriesAndNumber) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"G0012U00345", true, (0u << 30) | (12u * 100000 + 345)},
      {"x9999w99999", true, (1u << 30) | 999999999u},
      {"A0001C00001", true, (2u << 30) | 100001u},
      {"A0000n00000", true, 3u << 30},
      {"A0000U00000", true, 0},
      {"A00a1U00001", false, 0},  // bad series digit
      {"A0001X00001", false, 0},  // bad kind
      {"A0001U0001", false, 0},   // short
      {"A0001U000-1", false, 0},
      {"", false, 0},
      {nullptr, false, 0},
  };
  for (const Case& c : cases) {
    Database::PackedSpecId id;
    id.value = 0xDEADBEEF;
    EXPECT_EQ(id.Parse(c.text), c.ok) << (c.text ? c.text : "null");
    EXPECT_EQ(id.value, c.value) << (c.text ? c.text : "null");
  }
}

TEST(PackedSpecIdTest, FormatsBackWithTheSeriesLetterG) {
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0x80000000u | 12304567u, "G0123C04567"},
      {(1u << 30) | 999999999u, "G9999W99999"},
      {3u << 30, "G0000N00000"},
      {345u, "G0000U00345"},
      {0, ""},
      {0x3FFF0005u, ""},                // a set reference
      {0x40000000u | 0x3FFF0001u, ""},  // a set reference of warships
      {0x3FFEFFFFu, "G0736U76287"},     // series 10736: its last four digits
  };
  for (const Case& c : cases) {
    Database::PackedSpecId id;
    id.value = c.value;
    EXPECT_EQ(id.ToString(), c.text) << std::hex << c.value;
  }
  Database::PackedSpecId id;
  ASSERT_TRUE(id.Parse("X0123c04567"));
  EXPECT_EQ(id.ToString(), "G0123C04567");
}

TEST(VoiceKeyTest, ParsesSixteenCharacterVoiceIds) {
  const uint64_t spec = (2ull << 30) | (12ull * 100000 + 345);
  struct Case {
    const char* text;
    uint64_t key;
  } cases[] = {
      {"G0012C00345_B001", (spec << 31) | 0x20000000u | 1},
      {"G0012c00345-M999", (spec << 31) | 0x40000000u | 999},
      {"G0012C00345_X001", 0},  // neither B nor M
      {"G0012C00345_b001", 0},
      {"G0012C00345_B0a1", 0},   // a letter among the digits
      {"G0012C00345_B01", 0},    // 15 characters
      {"G0012C00345_B0012", 0},  // 17 characters
      {"G0000U00000_B001", 0},   // the spec id packs to 0
      {"G00!2C00345_B001", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Database::VoiceKey::Parse(c.text), c.key) << (c.text ? c.text : "null");
}

}  // namespace
