// The battle scene tables are plain messages of the scene package: their
// rows keep file order, repeated numbers are read packed or not and written
// unpacked, and values the schema does not know survive a round trip.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/battle/scene/proto/BombData.pb.h"
#include "common/source/module/battle/scene/proto/FilterData.pb.h"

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

}  // namespace
}  // namespace Scene
