#include "common/source/module/commonlayout/warrecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/testsupport/buttonword.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/fonteddevice.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/testsupport/buttonclick.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Input::kCancel;
using Input::kDown;
using Input::kUp;
using TaskTest::kFrame;

TEST(WarRecordTextTest, OnlyNumberConversionsTakeValuesAndTheTextStaysShort) {
  struct Case {
    const char* format;
    std::vector<int64_t> values;
    std::string want;
  };
  std::string kana;
  for (int i = 0; i < 30; ++i) kana += "あ";  // 90 bytes
  const Case cases[] = {
      {"%d時間%02d分%02d秒", {1, 2, 3}, "1時間02分03秒"},
      {"%lld円", {99999999999}, "99999999999円"},
      {"%I64d G", {5}, "5 G"},
      {"%5d|%-3d|%u", {42, 7, 8}, "   42|7  |8"},
      {"%d %d", {4}, "4 0"},                  // a missing value reads 0
      {"%s %n %p %d%%", {7}, "%s %n %p 7%"},  // nothing else is a conversion
      {"%", {1}, "%"},
      {kana.c_str(), {}, kana.substr(0, 63)},  // 21 whole characters
      {"", {1}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRecordText(c.format, c.values), c.want) << c.format;
  EXPECT_EQ(FormatRecordText(nullptr, {1}), "");
  EXPECT_EQ(FormatRecordText("%99999999999d", {1}).size(), 63u) << "a huge width is cut";
}

// Takes the message number the panel gives its information line.
class RecordingLine final : public InformationMessage {
 public:
  void SetMessageId(int32_t id) override { ids.push_back(id); }
  std::vector<int32_t> ids;
};

class WarRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameState::SetEnvironment(&environment_);
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {"sa00040.hqa", "sa00140.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{104150, "%d:%02d:%02d"},
                                            {104380, "%d times"},
                                            {104170, "%d turns"},
                                            {104361, "%lld G"},
                                            {104310, "%d%%"},
                                            {104190, "%d"},
                                            {103207, "Back"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    folder_.Write(WarRecordsPanel::kPackagePath, LayoutSample::BuildWarRecordPackage());
    folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + "top_00_base.zip",
                  LayoutSample::BuildPlainPackage("top_00_base"));
    // The sample's return button: its layout's one button.
    folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + "return_button.zip",
                  LayoutSample::BuildExternalPackage("return_button"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    // Three stages; the campaign block registers them.
    const std::vector<int32_t> stages = {1010, 1020, 2010};
    const std::string table =
        DatabaseTest::CountedTable(Database::kStageList, static_cast<int>(stages.size()),
                                   Database::Stage::kSize,
                                   [&](DatabaseTest::Image& image, size_t at, int i) {
                                     image.S32(at, stages[static_cast<size_t>(i)]);
                                   })
            .Bytes();
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kStageList, table}});
    ASSERT_TRUE(Database::loadResidentData());
    allocateBriefingBuffers();
    resetBriefingBuffers();
    BriefingBuffer::GetUserWarRecord().Clear();
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Database::ReleaseResidentData();
    Database::SetPlayTime(0);
    Language::ReleaseAllTables();
    Sound::Finalize();
    GameState::SetEnvironment(nullptr);
  }
  static void Clears(int32_t stage, int level, int n) {
    for (int i = 0; i < n; ++i) Briefing::StageClearBuffer::StageClearCountIncrement(stage, level);
  }
  static bool Frame(WarRecordsPanel& panel, uint32_t pressed = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    const bool running = panel.Update(param);
    panel.Draw();
    return running;
  }
  static void RunUntil(WarRecordsPanel& panel, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never got there";
      Frame(panel);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static LayoutAnime::LayoutNodeText* Node(const char* name) {
    return LayoutAnime::GetGlobalManager()
        .FindPackage(WarRecordsPanel::kPackageName)
        ->GetNodeText(WarRecordsPanel::kPackageName, name);
  }

  GameStateTest::FakeEnvironment environment_;
  ScriptTest::DataFolder folder_;
};

TEST_F(WarRecordsTest, TheFourthDifficultyIsListedOnlyAfterTheCompletionAndKindTwentyFourNever) {
  for (const uint32_t completion : {0u, 1u, 2u}) {
    environment_.words[0] = completion;
    WarRecordsPanel panel(0, nullptr);
    const std::vector<int32_t>& rows = panel.GetRows();
    EXPECT_EQ(rows.size(), completion == 0 ? 26u : 27u) << completion;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 24), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 7), completion == 0 ? 0 : 1);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  }
}

TEST_F(WarRecordsTest, StageClearTotalsAreCappedPerDifficultyAndTheirSumSeparately) {
  Clears(1010, 0, 60000);
  Clears(1020, 0, 50000);  // 110000 at difficulty 0
  Clears(2010, 1, 30000);
  Clears(1010, 2, 4);
  Clears(2010, 2, 1);
  WarRecordsPanel panel(0, nullptr);
  EXPECT_EQ(panel.GetStageClears(0), 99999);
  EXPECT_EQ(panel.GetStageClears(1), 30000);
  EXPECT_EQ(panel.GetStageClears(2), 5);
  EXPECT_EQ(panel.GetStageClears(3), 0);
  EXPECT_EQ(panel.ValueText(3), "99999 times") << "the sum is capped on its own";
  EXPECT_EQ(panel.ValueText(4), "99999 times");
  EXPECT_EQ(panel.ValueText(6), "5 times");
  // Clears made after the panel was made are not counted again.
  Clears(2010, 3, 2);
  EXPECT_EQ(panel.ValueText(7), "0 times");
}

TEST_F(WarRecordsTest, ValuesComeFromTheWarRecordWithTheirCaps) {
  BriefingBuffer::UserWarRecord& war = BriefingBuffer::GetUserWarRecord();
  {
    WarRecordsPanel panel(0, nullptr);
    EXPECT_EQ(panel.ValueText(0), "0:00:00") << "no play time recorded";
  }
  Database::SetPlayTime(3723ull * 1000000ull);
  war.AddTurns(12);
  war.UpdateMaxDamage(4500, false);
  war.AddEarned(123456789012);
  Briefing::SetCapital(1000);
  WarRecordsPanel panel(0, nullptr);
  EXPECT_EQ(panel.ValueText(0), "1:02:03");
  EXPECT_EQ(panel.ValueText(1), "12 turns");
  EXPECT_EQ(panel.ValueText(2), "4500");
  EXPECT_EQ(panel.Values(26), std::vector<int64_t>{99999999999});
  EXPECT_EQ(panel.ValueText(26), "99999999999 G");
  EXPECT_EQ(panel.Values(27), std::vector<int64_t>{99999999999 - 1000});
  EXPECT_EQ(panel.ValueText(16), "0%");
  EXPECT_TRUE(panel.Values(24).empty());
  EXPECT_EQ(panel.ValueText(99), "");
}

TEST_F(WarRecordsTest, RowsShowTheirLabelsAndValuesAndScrollingPastTheEndReturnsToTheTop) {
  Database::SetPlayTime(61ull * 1000000ull);
  RecordingLine line;
  WarRecordsPanel panel(100, &line);
  EXPECT_EQ(line.ids, std::vector<int32_t>{WarRecordsPanel::kInformationId});
  RunUntil(panel, [&] { return panel.GetState() == WarRecordsPanel::kBrowsing; });
  ASSERT_NE(panel.GetScrollBar(), nullptr);
  EXPECT_EQ(panel.GetScrollBar()->GetTotal(), 26);
  EXPECT_EQ(panel.GetScrollBar()->GetVisible(), 17);
  // The loop fills its 17 rows in order: the last one drawn is row 16.
  auto lastRowKind = [&] {
    return panel.GetRows()[static_cast<size_t>(panel.GetTop() + WarRecordsPanel::kVisibleRows - 1)];
  };
  EXPECT_EQ(Node("ContentText")->GetStringId(), WarRecordsPanel::kKinds[17].label);
  EXPECT_EQ(Node("NumberText")->GetText(), panel.ValueText(lastRowKind()));
  SoundTest::TakePlayedEffects();
  Frame(panel, kUp);  // before the start: the last page
  EXPECT_EQ(panel.GetTop(), 9);
  Frame(panel);
  EXPECT_EQ(Node("ContentText")->GetStringId(), WarRecordsPanel::kKinds[27].label);
  EXPECT_EQ(std::string(Node("NumberText")->GetText()), panel.ValueText(27));
  Frame(panel, kDown);  // past the end: the top
  EXPECT_EQ(panel.GetTop(), 0);
  Frame(panel, kDown);
  EXPECT_EQ(panel.GetTop(), 1);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00140.hqa", "sa00140.hqa"}));
  Frame(panel, kCancel);
  EXPECT_EQ(panel.GetState(), WarRecordsPanel::kFadeOut);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  int frames = 0;
  while (Frame(panel)) ASSERT_LT(++frames, 20);
  EXPECT_EQ(panel.GetState(), WarRecordsPanel::kFinished);
  panel.Close();
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(WarRecordsPanel::kPackageName), nullptr);
}

// The window drawn with fonts on a graphics device, its words read from
// the message table.
class WarRecordsScreenTest : public WarRecordsTest {
 protected:
  void SetUp() override {
    if (!device_.Start(1920.0f, 1080.0f, "war records")) GTEST_SKIP() << "no graphics device";
    WarRecordsTest::SetUp();
    if (HasFatalFailure()) return;
    CommonDataManager::Initialize();
  }
  void TearDown() override {
    CommonDataManager::Release();
    if (dav::DrawManager::IsInitialized()) WarRecordsTest::TearDown();
  }
  LanguageTest::FontedDevice device_;
};

// The return button is a bare hit area: the window shows its word over it.
TEST_F(WarRecordsScreenTest, TheReturnButtonCarriesItsWord) {
  WarRecordsPanel panel(100, nullptr);
  RunUntil(panel, [&] { return panel.GetState() == WarRecordsPanel::kBrowsing; });
  const LayoutTest::ButtonWord back =
      LayoutTest::WordOnButton([&] { Frame(panel); }, "return_button", "Button");
  EXPECT_TRUE(back.drawn && back.acts);
  EXPECT_EQ(back.word, "Back");
}

// The return button's click closes the window as Cancel does; another
// pointer button's does nothing.
TEST_F(WarRecordsTest, TheReturnButtonClosesTheWindow) {
  WarRecordsPanel panel(100, nullptr);
  RunUntil(panel, [&] { return panel.GetState() == WarRecordsPanel::kBrowsing; });
  LayoutAnime::LayAniPackage* back = LayoutAnime::GetGlobalManager()
                                         .FindPackage(WarRecordsPanel::kPackageName)
                                         ->FindSubPackage("return_button");
  ASSERT_NE(back, nullptr);
  LayoutTest::ClickButton(back, "return_button", "Button", 2);
  Frame(panel);
  EXPECT_EQ(panel.GetState(), WarRecordsPanel::kBrowsing);
  LayoutTest::ClickButton(back, "return_button", "Button");
  Frame(panel);
  EXPECT_EQ(panel.GetState(), WarRecordsPanel::kFadeOut);
  int frames = 0;
  while (Frame(panel)) ASSERT_LT(++frames, 20);
  EXPECT_EQ(panel.GetState(), WarRecordsPanel::kFinished);
}

}  // namespace
}  // namespace CommonLayout
