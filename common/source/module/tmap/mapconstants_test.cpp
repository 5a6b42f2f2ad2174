#include "common/source/module/tmap/mapconstants.h"

#include <gtest/gtest.h>

#include <string>

#include <fstream>
#include <iterator>

#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/sourcedir.h"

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

TEST_F(MapConstantsTest, AChunkWithoutAPositiveGridSizeIsRefusedWithOneLine) {
  folder_.Write(TMap::kMapConstantPath, "GridSize = 32");
  ASSERT_TRUE(LoadMapConstants());
  for (const char* chunk : {"CameraPositionY = 400", "GridSize = 0", "GridSize = -8",
                            "GridSize = 'wide'", "GridSize = 0/0"}) {
    folder_.Write(TMap::kMapConstantPath, chunk);
    native::testing::LogCapture logged;
    EXPECT_FALSE(LoadMapConstants()) << chunk;
    EXPECT_EQ(logged.Text(), "[Constants] GridSize が不正です\n") << chunk;
    EXPECT_FLOAT_EQ(TMap::GetMapConstants().gridSize, 32.0f);
    EXPECT_FLOAT_EQ(TMap::GetMapConstants().cameraPositionY, 0.0f);
  }
}

// Colour keys given as something else than a table (or lists with such an
// entry) stay zero and are named once; missing ones and the optional
// water-map colour are silent.
TEST_F(MapConstantsTest, ColourKeysThatAreNotTablesStayZeroAndAreNamed) {
  folder_.Write(TMap::kMapConstantPath, R"(
    GridSize = 64
    ArmyColor = {{255, 0, 0}, 3, {0, 0, 255}}
    MasterColor = 'red'
    MoveAreaColor = 12
    DiveColor = true
    DiveColorWithWaterMap = 5
  )");
  native::testing::LogCapture logged;
  ASSERT_TRUE(LoadMapConstants());
  const TMap::MapConstants& c = TMap::GetMapConstants();
  EXPECT_FLOAT_EQ(c.armyColor[0][0], 1.0f);
  EXPECT_FLOAT_EQ(c.armyColor[1][3], 0.0f);
  EXPECT_FLOAT_EQ(c.armyColor[2][2], 1.0f);
  EXPECT_FLOAT_EQ(c.moveAreaColor[0], 0.0f);
  const std::string out = logged.Text();
  for (const char* key : {"ArmyColor", "MasterColor", "MoveAreaColor", "DiveColor"}) {
    const std::string line = std::string("[Constants] ") + key + " がテーブルではありません\n";
    const size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << key << "\n" << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << key << " named once";
  }
  EXPECT_EQ(out.find("DiveColorWithWaterMap"), std::string::npos) << out;
  EXPECT_EQ(out.find("GoalAreaColor"), std::string::npos) << "missing: " << out;
}

TEST_F(MapConstantsTest, TheSampleConstantsLoadWithoutADiagnostic) {
  std::ifstream in(native::testing::SourceDir() + "/tools/sampledata/scripts/MapConstant.lua");
  ASSERT_TRUE(in.good());
  folder_.Write(TMap::kMapConstantPath,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  native::testing::LogCapture logged;
  ASSERT_TRUE(LoadMapConstants());
  EXPECT_EQ(logged.Text(), "");
  EXPECT_GT(TMap::GetMapConstants().gridSize, 0.0f);
}

TEST_F(MapConstantsTest, CameraScaleFollowsTheZoomSettingAndTheKind) {
  folder_.Write(TMap::kMapConstantPath,
                "GridSize = 64 CameraScaleCmd = 1.5 CameraScaleMov = 2 CameraScaleAtk = 2.5 "
                "CameraScaleStd = 3");
  ASSERT_TRUE(LoadMapConstants());
  const struct {
    int kind;
    uint8_t option;
    float scale;
  } cases[] = {{0, 0x80, 1.5f}, {1, 0x85, 2.0f},  {2, 0xFF, 2.5f}, {3, 0x80, 3.0f},
               {4, 0x80, 1.0f}, {-1, 0x80, 1.0f}, {0, 0x7F, 1.0f}, {3, 0x00, 1.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(TMap::GetCameraScale(c.kind, c.option), c.scale) << c.kind << " " << +c.option;
  }
}

TEST_F(MapConstantsTest, ARangeColourWithoutAUnitIsAllZero) {
  const float* colour = TMap::GetUnitRangeColor(nullptr);
  ASSERT_NE(colour, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(colour[i], 0.0f);
}

}  // namespace
