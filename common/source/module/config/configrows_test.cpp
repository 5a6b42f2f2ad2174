#include "common/source/module/config/configrows.h"

#include <gtest/gtest.h>

#include "common/source/module/flow/configparameter.h"

namespace ConfigRows {
namespace {

using SystemBuffer::ConfigParameter;

TEST(ConfigRowsTest, EveryPageRowWritesItsOwnOptionsByteWithinItsRange) {
  struct Case {
    int32_t page;
    int32_t row;
    size_t byte;
    int32_t choices;
  };
  const Case cases[] = {
      {kBasic, 0, 0, 2},
      {kBasic, 2, 2, 3},
      {kBasic, 12, 12, 4},
      {kBasic, 23, 23, 4},
      {kController, 0, 24, 3},
      {kController, 3, 27, 4},
      {kController, 7, 31, 14},
      {kSound, 0, 32, 11},
      {kSound, 4, 36, 2},
      {kDisplay, 0, 37, 101},
      {kPc, 1, 38, 2},
      {kPc, 6, 43, 4},
      {kPc, 7, 44, 3},
      {kPc, 8, 45, 18},
      // Outside the pages: no byte, no choices.
      {kPc, 0, ConfigParameter::kSize, 0},
      {kBasic, 24, ConfigParameter::kSize, 0},
      {5, 0, ConfigParameter::kSize, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << "/" << c.row);
    EXPECT_EQ(ByteOf(c.page, c.row), c.byte);
    EXPECT_EQ(ChoiceCount(c.page, c.row), c.choices);
    // Every choice the row offers is a value its byte may hold (the camera
    // row aside).
    if (c.byte < ConfigParameter::kSize) {
      EXPECT_TRUE(ConfigParameter::IsInRange(c.byte, static_cast<uint8_t>(c.choices - 1)));
    }
  }
  for (int32_t row = 0; row < RowCount(kBasic); ++row) {
    if (row == kCameraRow) continue;
    EXPECT_EQ(ChoiceCount(kBasic, row), ConfigParameter::kMaxima[row] + 1) << row;
  }
}

TEST(ConfigRowsTest, TextsFollowTheRowAndTheChoice) {
  struct Case {
    int32_t page, row, choice;
    int32_t name, description, label;
  };
  const Case cases[] = {
      {kBasic, 0, 1, 102820, 102826, 102920},      {kBasic, 12, 3, 102850, 102854, 102819},
      {kBasic, 19, 1, 102813, 102891, 102907},     {kBasic, 19, 2, 102813, 109261, 102908},
      {kBasic, 20, 0, 102811, 102901, 102910},     {kBasic, 20, 1, 102811, 109270, 102920},
      {kController, 1, 2, 102960, 102963, 0},      {kController, 2, 1, 0, 102972, 102835},
      {kController, 3, 3, 0, 102978, 102866},      {kController, 4, 5, 102913, 109364, 103060},
      {kController, 5, 0, 102913, 103001, 102970}, {kController, 6, 11, 102913, 109328, 102835},
      {kSound, 1, 7, 103022, 103120, 0},           {kSound, 4, 1, 109421, 109435, 102920},
      {kDisplay, 0, 50, 102914, 109363, 0},        {kPc, 6, 3, 103097, 109476, 102920},
      {kPc, 7, 2, 103098, 109475, 103104},         {kPc, 8, 17, 103105, 109477, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << "/" << c.row << "/" << c.choice);
    EXPECT_EQ(NameId(c.page, c.row), c.name);
    EXPECT_EQ(DescriptionId(c.page, c.row, c.choice), c.description);
    EXPECT_EQ(ChoiceLabelId(c.page, c.row, c.choice), c.label);
  }
  EXPECT_STREQ(ResolutionText(8), "1028 × 1024");
  EXPECT_STREQ(ResolutionText(17), "3840 × 2160");
  EXPECT_STREQ(ResolutionText(40), "800 × 600");
}

TEST(ConfigRowsTest, StepsWrapOverChoicesAndStopAtTheVolumeEnds) {
  struct Case {
    int32_t page, row, choice, delta, expected;
  };
  const Case cases[] = {
      {kPc, 8, 17, 1, 0},      {kPc, 8, 0, -1, 17},        {kBasic, 2, 2, 1, 0},
      {kBasic, 2, 0, -1, 2},   {kController, 5, 13, 1, 0}, {kSound, 0, 10, 1, 10},
      {kSound, 0, 0, -1, 0},   {kSound, 3, 1, 1, 0},       {kDisplay, 0, 98, 5, 100},
      {kDisplay, 0, 3, -5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << "/" << c.row << "/" << c.choice);
    EXPECT_EQ(StepChoice(c.page, c.row, c.choice, c.delta), c.expected);
  }
}

TEST(ConfigRowsTest, WritingAChoiceKeepsTheCameraPercentageAndCouplesTheButtonLayouts) {
  ConfigParameter options;
  // A stored non-zero byte of a two-choice row shows as choice 1.
  options.Set(3, 7);
  EXPECT_EQ(StoredChoice(options, kBasic, 3), 1);
  options.Set(12, 9);
  EXPECT_EQ(StoredChoice(options, kBasic, 12), 3) << "at most the last choice";

  // The camera: default 163 = mark + 35 %. Choice 0 while marked.
  EXPECT_EQ(StoredChoice(options, kBasic, kCameraRow), 0);
  EXPECT_EQ(CameraPercent(options), 35);
  WriteCameraPercent(&options, 60);
  EXPECT_EQ(options.Get(ConfigParameter::kCamera), 60);
  EXPECT_EQ(StoredChoice(options, kBasic, kCameraRow), 1);
  WriteChoice(&options, kBasic, kCameraRow, 0);
  EXPECT_EQ(options.Get(ConfigParameter::kCamera), 0x80 | 60) << "marked, percentage kept";
  WriteChoice(&options, kBasic, kCameraRow, 1);
  EXPECT_EQ(options.Get(ConfigParameter::kCamera), 0x80 | 60) << "choice 1 is the slider's";
  WriteCameraPercent(&options, 130);
  EXPECT_EQ(options.Get(ConfigParameter::kCamera), 100);

  // Button layouts: writing one row writes the other as 1 for 0, else 0.
  struct Case {
    int32_t row, value;
    uint8_t row2, row3;
  };
  const Case cases[] = {{2, 0, 0, 1}, {2, 3, 3, 0}, {3, 0, 1, 0}, {3, 2, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "=" << c.value);
    WriteChoice(&options, kController, c.row, c.value);
    EXPECT_EQ(options.Get(26), c.row2);
    EXPECT_EQ(options.Get(27), c.row3);
  }
  WriteChoice(&options, kPc, 8, 17);
  EXPECT_EQ(options.Get(ConfigParameter::kResolution), 17);
  const ConfigParameter before = options;
  WriteChoice(&options, kPc, 0, 1);
  WriteChoice(nullptr, kPc, 8, 1);
  EXPECT_TRUE(options.IsEqual(&before)) << "the header row writes nothing";
}

}  // namespace
}  // namespace ConfigRows
