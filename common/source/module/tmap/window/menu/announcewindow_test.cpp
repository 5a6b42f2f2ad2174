#include "common/source/module/tmap/window/menu/announcewindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using TaskTest::kFrame;

// The map's resource manager as the banner sees it: the sample "announce"
// package, or none.
class AnnounceSource : public Task, public LayoutPackageSource {
 public:
  explicit AnnounceSource(bool hasPackage)
      : Task(TaskType::kResourceManager, false),
        zip_(hasPackage ? LayoutSample::BuildAnnouncePackage() : std::string()) {}
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    if (zip_.empty() || std::string(name) != AnnounceWindow::kLayoutName) return nullptr;
    *size = zip_.size();
    return reinterpret_cast<const uint8_t*>(zip_.data());
  }

 private:
  std::string zip_;
};

class AnnounceWindowTest : public TMapTest::TaskRegistryFixture {
 protected:
  static void SetUpTestSuite() {
    data_ = new ScriptTest::DataFolder;
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(data_->Root()));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    // The quests' names: the stage list's texts, found as the resident
    // data loads.
    ASSERT_TRUE(Language::LoadTable("StageList"));
    Database::ReleaseResidentData();
    ASSERT_TRUE(Database::loadResidentData());
  }
  static void TearDownTestSuite() {
    Language::UnloadTable("messagestring");
    Language::UnloadTable("StageList");
    TMapTest::ReleaseSampleMasterData();
    delete data_;
    data_ = nullptr;
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    GetCurrentStageRecord().stageNumber = 0;
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void Start(bool hasPackage) {
    registry_.AddTask(new AnnounceSource(hasPackage), 100);
    window_ = new AnnounceWindow;
    registry_.AddTask(window_, Task::kPriorityLast);
  }
  void Frame() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    RunRegistryFrame(kFrame, 0);
    registry_.DrawTasks(0);
  }
  template <typename Done>
  int RunUntil(Done done, int limit = 3600) {
    for (int frames = 0; frames < limit; ++frames) {
      if (done()) return frames;
      Frame();
    }
    return -1;
  }
  LayoutAnime::LayAniPackage* Package() const {
    return LayoutAnime::GetGlobalManager().FindPackage(AnnounceWindow::kLayoutName);
  }
  std::string Shown(const char* node) const {
    const auto* text = Package()->GetNodeText(AnnounceWindow::kLayoutName, node);
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  }
  int SwitchIndex(const char* node) const {
    const auto* choice = Package()->GetNodeSwitch(AnnounceWindow::kLayoutName, node);
    return choice != nullptr ? choice->GetSwitchIndex() : -1;
  }

  static ScriptTest::DataFolder* data_;
  AnnounceWindow* window_ = nullptr;
};

ScriptTest::DataFolder* AnnounceWindowTest::data_ = nullptr;

TEST_F(AnnounceWindowTest, QuestNamesAreClippedByDisplayColumns) {
  const std::string mark = Database::GetMessageText(AnnounceWindow::kClippedMarkMessage);
  ASSERT_FALSE(mark.empty());
  const auto repeat = [](const char* piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {repeat("a", 33), repeat("a", 33)},
      // Exactly 34 columns: marked, nothing lost.
      {repeat("a", 34), repeat("a", 34) + mark},
      {repeat("a", 40), repeat("a", 34) + mark},
      // Full-width characters count two columns each.
      {repeat("あ", 16) + "a", repeat("あ", 16) + "a"},
      {repeat("あ", 34), repeat("あ", 17) + mark},
      // A wide character that would end past column 34 is left out.
      {"a" + repeat("あ", 17), "a" + repeat("あ", 16) + mark},
      // Two-byte characters are wide too.
      {repeat("é", 17) + "b", repeat("é", 17) + mark},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnnounceWindow::ClipQuestName(c.text.c_str()), c.expected) << c.text;
  }
  EXPECT_EQ(AnnounceWindow::ClipQuestName(nullptr), "");
}

TEST_F(AnnounceWindowTest, AnnouncementsOfOneFramePlayOneAfterTheOther) {
  GetCurrentStageRecord().stageNumber = 1011;
  Start(true);
  // The first comes before the layout is there: it waits for it.
  window_->Announce(1, 1200);
  ASSERT_GE(RunUntil([&] { return window_->GetAnnounceState() == AnnounceWindow::kPlaying; }), 0);
  EXPECT_EQ(Shown("ScoreValue"), ToFullWidthNumber(1200, 0));
  EXPECT_EQ(SwitchIndex("IsChallenge"), 0);
  EXPECT_EQ(SwitchIndex("IsEventBattle"), 0);
  ASSERT_GE(RunUntil([&] { return window_->GetAnnounceState() == AnnounceWindow::kIdle; }), 0);

  // Three in one frame: a quest and two scores.
  const Database::Quest quest = Database::FindQuest(1);
  ASSERT_TRUE(quest);
  const char* name = Database::GetStageText(quest.GetNameTextIndex());
  ASSERT_NE(name, nullptr);
  const std::string questName = name;
  ASSERT_FALSE(questName.empty());
  GetCurrentStageRecord().stageNumber = 1012;
  window_->Announce(AnnounceWindow::kKindQuest, 1);
  window_->Announce(2, 30);
  window_->Announce(3, 4500);
  EXPECT_EQ(window_->GetQueuedCount(), 2u);
  EXPECT_EQ(Shown("QuestName"), questName);
  EXPECT_EQ(SwitchIndex("IsChallenge"), 1);
  EXPECT_EQ(SwitchIndex("IsEventBattle"), 1);
  const std::vector<std::string> scores = {ToFullWidthNumber(30, 0), ToFullWidthNumber(4500, 0)};
  for (const std::string& score : scores) {
    // Each banner plays its whole animation before the next begins.
    const int frames = RunUntil([&] { return Shown("ScoreValue") == score; });
    ASSERT_GE(frames, LayoutSample::kAnnounceFrames - 2) << score;
    EXPECT_EQ(SwitchIndex("IsChallenge"), 0);
    EXPECT_TRUE(Package()->IsAnimePlaying(AnnounceWindow::kLayoutName));
  }
  EXPECT_EQ(window_->GetQueuedCount(), 0u);
  ASSERT_GE(RunUntil([&] { return window_->GetAnnounceState() == AnnounceWindow::kIdle; }), 0);

  // A reset drops what waits and stops the banner.
  window_->Announce(1, 1);
  window_->Announce(1, 2);
  window_->Reset();
  EXPECT_EQ(window_->GetQueuedCount(), 0u);
  EXPECT_EQ(window_->GetAnnounceState(), AnnounceWindow::kIdle);
  EXPECT_FALSE(Package()->IsAnimePlaying(AnnounceWindow::kLayoutName));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(window_->GetAnnounceState(), AnnounceWindow::kIdle);
}

TEST_F(AnnounceWindowTest, WithoutItsLayoutTheAnnouncementsGoWithOneLine) {
  native::testing::LogCapture log;
  Start(false);
  window_->Announce(1, 10);
  for (int i = 0; i < 5; ++i) Frame();
  window_->Announce(1, 20);
  EXPECT_EQ(window_->GetQueuedCount(), 0u);
  EXPECT_EQ(window_->GetAnnounceState(), AnnounceWindow::kWaitLayout);
  int lines = 0;
  for (const std::string& line : log.Messages()) {
    if (line.find("the layout announce cannot be had") != std::string::npos) ++lines;
  }
  EXPECT_EQ(lines, 1) << log.Text();
}

TEST_F(AnnounceWindowTest, TheQuestCheckAnnouncesAchievedQuestsShownOrNot) {
  namespace Status = Briefing::QuestStatusBuffer;
  constexpr uint16_t kCleared = 4;  // holds once stages 1010 and 1020 are cleared
  constexpr uint16_t kFollow = 6;   // opens once quest 5 is achieved
  resetBriefingBuffers();
  Status::Init();
  Briefing::StageClearBuffer::Init();
  Briefing::StageClearBuffer::SetClear(1010, 0);
  Briefing::StageClearBuffer::SetClear(1020, 0);
  Status::SetStatus(5, 2);
  InstalledRestorationBuffer installed;
  const BriefingRestorationBuffer& buffer = installed.Get();
  using Ids = std::vector<uint16_t>;

  // No banner on the map: the quest is achieved and the next one opened,
  // and the next check finds nothing new. Neither is noted for a retry:
  // a stage-clear quest (kind 91) and one that follows a series quest
  // (kind 96) stand on what a retry does not undo.
  EXPECT_TRUE(QuestList::CheckQuestProgress());
  EXPECT_EQ(Status::GetStatus(kCleared), 2);
  EXPECT_EQ(Status::GetStatus(kFollow), 1);
  EXPECT_EQ(buffer.achievedQuests, Ids{});
  EXPECT_EQ(buffer.updatedQuests, Ids{});
  EXPECT_FALSE(QuestList::CheckQuestProgress());

  // With the banner: shown with its name each time it is achieved.
  Start(true);
  ASSERT_GE(RunUntil([&] { return window_->GetAnnounceState() == AnnounceWindow::kIdle; }), 0);
  for (int pass = 0; pass < 2; ++pass) {
    Status::SetStatus(kCleared, 1);
    EXPECT_TRUE(QuestList::CheckQuestProgress());
    EXPECT_EQ(window_->GetAnnounceState(), AnnounceWindow::kPlaying);
    EXPECT_EQ(Shown("QuestName"),
              Database::GetStageText(Database::FindQuest(kCleared).GetNameTextIndex()));
  }
  EXPECT_EQ(window_->GetQueuedCount(), 1u);
  resetBriefingBuffers();
}

}  // namespace
}  // namespace TMap
