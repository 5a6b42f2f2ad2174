// The battle scene tables are plain messages of the scene package: their
// rows keep file order, repeated numbers are read packed or not and written
// unpacked, and values the schema does not know survive a round trip. The
// table objects answer the lookups the players make: bomb effects by bullet
// family and background, cockpit backgrounds by cockpit id, filter colours
// by camera pitch.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/source/module/battle/scene/proto/BombData.pb.h"
#include "common/source/module/battle/scene/proto/FilterData.pb.h"
#include "common/source/module/battle/scene/scenetables.h"

namespace Scene {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(SceneTablesTest, BombNumbersAreReadPackedOrNotAndWrittenUnpacked) {
  // entries (1000) {key 3, value (2) {effect_numbers (1100): 4, -1}}
  const std::string unpacked = Bytes(
      {0xE0, 0x44, 0x04, 0xE0, 0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  const std::string packed =
      Bytes({0xE2, 0x44, 0x0B, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  for (const std::string& numbers : {unpacked, packed}) {
    const std::string row = Bytes({0x08, 0x03, 0x12, static_cast<int>(numbers.size())}) + numbers;
    SceneEditorPb::BombData table;
    ASSERT_TRUE(table.ParseFromString(Bytes({0xC2, 0x3E, static_cast<int>(row.size())}) + row));
    ASSERT_EQ(table.entries_size(), 1);
    EXPECT_EQ(table.entries(0).key(), 3u);
    ASSERT_EQ(table.entries(0).value().effect_numbers_size(), 2);
    EXPECT_EQ(table.entries(0).value().effect_numbers(1), -1);
    EXPECT_NE(table.SerializeAsString().find(unpacked), std::string::npos);
  }
}

TEST(SceneTablesTest, AColourModeOutOfRangeIsKeptButReadsAsAbsent) {
  // color_mode (1400) = 6, then angle (1300) = 1.0.
  const std::string bytes = Bytes({0xC0, 0x57, 0x06, 0xA5, 0x51, 0x00, 0x00, 0x80, 0x3F});
  SceneEditorPb::FilterParam param;
  ASSERT_TRUE(param.ParseFromString(bytes));
  EXPECT_FALSE(param.has_color_mode());
  EXPECT_FLOAT_EQ(param.angle(), 1.0f);
  // Known fields first, then the kept value.
  EXPECT_EQ(param.SerializeAsString(), bytes.substr(3) + bytes.substr(0, 3));
}

// ---- Wire helpers for the table fixtures ----
std::string Varint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
  return out;
}
std::string Int(int number, int64_t value) {
  return Varint(static_cast<uint64_t>(number) << 3) + Varint(static_cast<uint64_t>(value));
}
std::string Real(int number, float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);  // little-endian host, as the wire
  return Varint(static_cast<uint64_t>(number) << 3 | 5) + std::string(bytes, 4);
}
std::string Nested(int number, const std::string& body) {
  return Varint(static_cast<uint64_t>(number) << 3 | 2) + Varint(body.size()) + body;
}
const uint8_t* Data(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

std::string BombRow(uint32_t key, const std::string& prefix, std::initializer_list<int> numbers) {
  std::string set = Nested(1000, prefix);
  for (int n : numbers) set += Int(1100, n);
  return Nested(1000, Int(1, key) + Nested(2, set));
}

TEST(SceneTablesTest, BombEffectsFollowTheFamilyAndTheBackgroundsBombNumber) {
  const uint32_t key = BombFamilyKey(2, 5, 7);
  EXPECT_EQ(key, 2u * 65536u + 5u * 100u + 7u);
  // Identity: letter + 1 in bits 27 and up, group, effect and variation
  // (3) in the low bits; the variation is not part of the family.
  EXPECT_EQ(BombFamilyKeyOfIdentity((3u << 27) + 5u * 1000000u + 7u * 10000u + 3u * 100u), key);

  // A first row for another family, the family's row, then a later
  // duplicate, asked (one number on) for what the first row lacks.
  const std::string file = BombRow(key + 1, "other_", {1}) +
                           BombRow(key, "bomb_b05_", {3, -1, 12}) +
                           BombRow(key, "late_", {5, 5, 5, 5});
  const auto table = SceneBombData::Parse(Data(file), file.size());
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->HasFamily(key));
  EXPECT_FALSE(table->HasFamily(key + 2));
  EXPECT_EQ(table->FilePrefix(key), "bomb_b05_");
  EXPECT_EQ(table->FilePrefix(key + 2), "");
  const struct {
    uint32_t key;
    int32_t bombNumber;
    int32_t number;
    const char* path;
  } cases[] = {
      {key, 1, 3, "data/battle/effects/23/bomb_b05_03.fgv"},
      {key, 2, -1, ""},
      {key, 3, 12, "data/battle/effects/23/bomb_b05_12.fgv"},
      {key, 0, -1, ""},
      {key, 4, 5, "data/battle/effects/23/bomb_b05_05.fgv"},
      {key, 6, -1, ""},
      {key, -2147483647 - 1, -1, ""},
      {key + 2, 1, -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table->EffectNumber(c.key, c.bombNumber), c.number) << c.bombNumber;
    EXPECT_EQ(table->EffectPath(c.key, c.bombNumber), c.path) << c.bombNumber;
  }

  // A number of three digits keeps its first two; it never overflows.
  const std::string wide = BombRow(1, "w", {123, 4});
  const auto wideTable = SceneBombData::Parse(Data(wide), wide.size());
  ASSERT_NE(wideTable, nullptr);
  EXPECT_EQ(wideTable->EffectPath(1, 1), "data/battle/effects/23/w12.fgv");
  EXPECT_EQ(wideTable->EffectPath(1, 2), "data/battle/effects/23/w04.fgv");

  // The prefix begins a file name in the bomb folder: one that names a
  // folder (either separator) or hides a NUL gives no bomb effect file.
  for (const std::string& prefix : {std::string("../../../../../../tmp/"), std::string("sub/b"),
                                    std::string("..\\x"), std::string("b\0x", 3)}) {
    const std::string row = BombRow(9, prefix, {1});
    const auto hostile = SceneBombData::Parse(Data(row), row.size());
    ASSERT_NE(hostile, nullptr);
    EXPECT_EQ(hostile->EffectNumber(9, 1), 1);
    EXPECT_EQ(hostile->EffectPath(9, 1), "") << prefix;
  }
}

TEST(SceneTablesTest, CockpitBackgroundsAreFoundByTheExactIdText) {
  const uint32_t ab = uint32_t{'A'} << 24 | uint32_t{'B'} << 16;
  EXPECT_EQ(CockpitIdText(ab | 12), "AB_012");
  EXPECT_EQ(CockpitIdText(ab | 0x400 | 12), "AB_012g");
  EXPECT_EQ(CockpitIdText(ab | 1023), "AB_1023") << "ten bits: a fourth digit, no alias";
  EXPECT_EQ(CockpitIdText(0), "INVALID_ID");

  auto row = [](const std::string& key, const std::string& value) {
    return Nested(1000, Nested(1, key) + Nested(2, value));
  };
  const std::string file = row("ab_012", "lower") + row("AB_012", "cb_006") +
                           row("AB_012g", "seven_7") + row("AB_012", "later");
  const auto table = SceneCockpitBgData::Parse(Data(file), file.size());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Find("AB_012"), 1) << "letter case counts";
  EXPECT_EQ(table->Find("AB_01"), -1) << "same length too";
  EXPECT_EQ(table->Value(ab | 12), "cb_006") << "six characters are used";
  EXPECT_EQ(table->Value(ab | 0x400 | 12), "") << "seven are not";
  EXPECT_EQ(table->Value(ab | 13), "");
  EXPECT_EQ(table->Value(0), "");

  // The id names files of the cockpit background: short values that name
  // a folder or hide a NUL are no id; a dot inside a name is.
  const struct {
    uint32_t number;
    std::string value;
    const char* id;
  } values[] = {
      {20, "../cb", ""},
      {21, "a\\b", ""},
      {22, "..", ""},
      {23, ".", ""},
      {24, std::string("b\0x", 3), ""},
      {25, "c.d", "c.d"},
  };
  std::string hostile;
  for (const auto& v : values) hostile += row(CockpitIdText(ab | v.number), v.value);
  const auto hostileTable = SceneCockpitBgData::Parse(Data(hostile), hostile.size());
  ASSERT_NE(hostileTable, nullptr);
  for (const auto& v : values) {
    EXPECT_EQ(hostileTable->Value(ab | v.number), v.id) << v.number;
  }
}

std::string Vec4(float x, float y, float z, float w) {
  return Real(1, x) + Real(2, y) + Real(3, z) + Real(4, w);
}
// A setting whose four corners differ: corner k has red k * 0.1 + base,
// green 0.5, blue 0, alpha 0.5.
std::string Param(float angle, int mode, float base) {
  std::string out = Real(1300, angle) + Int(1400, mode);
  for (int corner = 0; corner < 4; ++corner)
    out += Nested(1500 + corner * 100, Vec4(base + corner * 0.1f, 0.5f, 0.0f, 0.5f));
  return out;
}
std::string FilterRow(uint32_t key, float upper, float middle, float lower, float base) {
  const std::string set = Nested(1000, Param(upper, 4, 0.6f)) +
                          Nested(1100, Param(middle, 1, base)) +
                          Nested(1200, Param(lower, 2, 0.0f));
  return Nested(1000, Int(1, key) + Nested(2, set));
}

TEST(SceneTablesTest, FiltersBlendTheirCornersByTheCameraPitch) {
  EXPECT_NEAR(ViewPitch(0, 1, 0), 90.0f, 1e-4f);
  EXPECT_NEAR(ViewPitch(0, 0, -1), 0.0f, 1e-4f);
  EXPECT_NEAR(ViewPitch(0, -2, 0), -90.0f, 1e-4f) << "any length";
  EXPECT_NEAR(ViewPitch(1, 1, 0), 45.0f, 1e-3f);
  EXPECT_EQ(ViewPitch(0, 0, 0), 0.0f);

  // Filter 1 twice: the first row wins. Filter 2 has equal angles.
  const std::string file =
      FilterRow(1, 90, 0, -90, 0.2f) + FilterRow(1, 10, 0, -10, 0.9f) + FilterRow(2, 0, 0, 0, 0.2f);
  const auto table = SceneFilterData::Parse(Data(file), file.size());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Size(), 2u);
  EXPECT_EQ(table->Find(3), nullptr);
  const SceneFilterSet* set = table->Find(1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->upper.angle, 90.0f);
  EXPECT_FLOAT_EQ(set->middle.colors[1][0], 0.3f) << "slot 2 is the top-right corner";

  // Red of corner k (file order top-left, top-right, bottom-left,
  // bottom-right) at middle 0.2 + k/10, upper 0.6 + k/10, lower k/10;
  // premultiplied by alpha 0.5 and given in quad order TL, BL, BR, TR.
  const int quad[4] = {0, 2, 3, 1};
  const struct {
    uint32_t filter;
    float pitch;
    int32_t mode;
    float redAtTopLeft;  // before alpha
  } cases[] = {
      {1, 0.0f, 4, 0.2f},   {1, 45.0f, 4, 0.4f},  {1, 90.0f, 4, 0.6f},
      {1, -45.0f, 2, 0.1f}, {1, -90.0f, 2, 0.0f}, {1, NAN, 4, 0.2f},
      {2, 0.0f, 4, 0.6f},   {2, 30.0f, 4, 0.6f},  {2, -30.0f, 2, 0.0f},
  };
  for (const auto& c : cases) {
    const FilterBlend blend = table->Find(c.filter)->Blend(c.pitch);
    EXPECT_EQ(blend.colorMode, c.mode) << c.filter << " at " << c.pitch;
    for (int v = 0; v < 4; ++v) {
      const float red = c.redAtTopLeft + quad[v] * 0.1f;
      EXPECT_NEAR(blend.vertices[v][0], red * 0.5f, 1e-5f) << c.filter << " at " << c.pitch;
      EXPECT_NEAR(blend.vertices[v][1], 0.25f, 1e-6f);
      EXPECT_EQ(blend.vertices[v][3], 0.5f);
      EXPECT_FALSE(std::isnan(blend.vertices[v][0]));
    }
  }
  // Past the upper angle the upper setting holds.
  const std::string narrow = FilterRow(5, 30, 0, -30, 0.2f);
  const auto narrowTable = SceneFilterData::Parse(Data(narrow), narrow.size());
  ASSERT_NE(narrowTable, nullptr);
  EXPECT_NEAR(narrowTable->Find(5)->Blend(60.0f).vertices[0][0], 0.6f * 0.5f, 1e-5f);
}

TEST(SceneTablesTest, EmptyFilesAreEmptyTablesAndDamagedFilesNone) {
  // Empty: every lookup fails.
  EXPECT_FALSE(SceneBombData::Parse(nullptr, 0)->HasFamily(0));
  const std::string shallow = std::string(50, '\x2B') + std::string(50, '\x2C');
  EXPECT_NE(SceneBombData::Parse(Data(shallow), shallow.size()), nullptr) << "kept as unknown";
  EXPECT_EQ(SceneCockpitBgData::Parse(nullptr, 0)->Find(""), -1);
  EXPECT_EQ(SceneFilterData::Parse(nullptr, 0)->Find(0), nullptr);

  const std::string row = BombRow(1, "x", {1});
  // A zero tag ends the table: what follows it is not read.
  const std::string ended = row + std::string(1, '\0') + "\xC2\x3E\x7F";
  const auto endedTable = SceneBombData::Parse(Data(ended), ended.size());
  ASSERT_NE(endedTable, nullptr);
  EXPECT_EQ(endedTable->EffectNumber(1, 1), 1);
  // Unknown groups nested 200 deep: past the nesting cap.
  const std::string deep = std::string(200, '\x2B') + std::string(200, '\x2C');
  const std::string damaged[] = {
      row.substr(0, row.size() - 1),  // truncated
      Bytes({0xC2, 0x3E, 0x7F}),      // a length past the end
      Bytes(
          {0xC2, 0x3E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // bad varint
      Bytes({0xC6, 0x3E, 0x00}),  // wire type 6 does not exist
      deep,
  };
  for (const std::string& bytes : damaged) {
    EXPECT_EQ(SceneBombData::Parse(Data(bytes), bytes.size()), nullptr);
    EXPECT_EQ(SceneCockpitBgData::Parse(Data(bytes), bytes.size()), nullptr);
    EXPECT_EQ(SceneFilterData::Parse(Data(bytes), bytes.size()), nullptr);
  }
}

}  // namespace
}  // namespace Scene
