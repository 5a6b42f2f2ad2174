#include "common/source/module/tmap/mapconstants.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace {

class MapConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override { TMap::ResetMapConstants(); }
  void TearDown() override { TMap::ResetMapConstants(); }
  ScriptTest::DataFolder folder_;
};

TEST_F(MapConstantsTest, ReadsNumbersOffsetsAndColours) {
  const char* source = R"(
    GridSize = 32.5  CameraScaleAtk = 1.25  CameraPositionY = 400  GoalAreaSpeed = 0.05
    FlyOffset = {1, 2, 3, 4, 5, 6, 7, 8}
    MarkerOffsetF = 3
    ArmyColor = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {51, 51, 51}, {0, 0, 0}, {255, 255, 255}}
    TeamAreaColor = {{255, 255, 255, 255, 51}}
    BorderColor = {{0, 0, 0, 0}, {255, 0, 0, 102}}
    MoveAreaColor = {10, 20, 30, 40, 50}
    DiveColor = {255, 255, 0}
    DiveColorWithWaterMap = {0, 255, 255}
    MasterColor = 7
  )";
  folder_.Write(TMap::kMapConstantPath, source);
  ASSERT_TRUE(LoadMapConstants());
  const TMap::MapConstants& c = TMap::GetMapConstants();
  EXPECT_FLOAT_EQ(c.gridSize, 32.5f);
  EXPECT_FLOAT_EQ(c.cameraScaleAtk, 1.25f);
  EXPECT_FLOAT_EQ(c.cameraScaleCmd, 0.0f);  // missing
  EXPECT_FLOAT_EQ(c.cameraPositionY, 400.0f);
  EXPECT_FLOAT_EQ(c.goalAreaSpeed, 0.1f);  // raised to the minimum
  EXPECT_FLOAT_EQ(c.flyOffset[7], 8.0f);
  EXPECT_FLOAT_EQ(c.markerOffsetF[0], 0.0f);  // not a table: not read
  EXPECT_FLOAT_EQ(c.armyColor[1][1], 1.0f);
  EXPECT_FLOAT_EQ(c.armyColor[3][0], 0.2f);
  EXPECT_FLOAT_EQ(c.armyColor[3][3], 1.0f);  // RGB gets alpha 1
  EXPECT_FLOAT_EQ(c.teamAreaColor[0][4], 0.2f);
  EXPECT_FLOAT_EQ(c.teamAreaColor[1][0], 0.0f);
  EXPECT_FLOAT_EQ(c.borderColor[1][3], 0.4f);
  EXPECT_FLOAT_EQ(c.moveAreaColor[4], 50.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.diveColor[0][2], 0.0f);
  EXPECT_FLOAT_EQ(c.diveColor[1][0], 0.0f);  // replaced by the water-map colour
  EXPECT_FLOAT_EQ(c.diveColor[1][2], 1.0f);
  EXPECT_FLOAT_EQ(c.masterColor[0][0], 0.0f);  // not a table: stays zero
}

TEST_F(MapConstantsTest, MissingFileReportsAndKeepsTheDefaults) {
  native::testing::LogCapture logged;
  EXPECT_FALSE(LoadMapConstants());
  const std::string out = logged.Text();
  EXPECT_NE(out.find("[Constants] ファイル読み込み失敗\n"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(TMap::GetMapConstants().goalAreaSpeed, 1.0f);
  EXPECT_FLOAT_EQ(TMap::GetMapConstants().gridSize, 0.0f);
}

TEST_F(MapConstantsTest, RefusedOrRunawayChunksKeepTheBlockWithOneLine) {
  folder_.Write(TMap::kMapConstantPath, "GridSize = 32");
  ASSERT_TRUE(LoadMapConstants());
  const std::string cases[] = {
      ScriptTest::CompileChunk("GridSize = 64"),
      "GridSize = 64 while true do end",
  };
  for (const std::string& chunk : cases) {
    folder_.Write(TMap::kMapConstantPath, chunk);
    native::testing::LogCapture logged;
    EXPECT_FALSE(LoadMapConstants());
    EXPECT_EQ(ScriptTest::ErrorLines(logged.Text()).size(), 1u) << logged.Text();
    EXPECT_FLOAT_EQ(TMap::GetMapConstants().gridSize, 32.0f);
  }
}

}  // namespace
