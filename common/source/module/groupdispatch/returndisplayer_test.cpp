#include "common/source/module/groupdispatch/returndisplayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GroupDispatch {
namespace {

// Frames of a tenth of a second: the layouts' animations are counted in
// layout frames, so long frames keep the tests short.
constexpr float kFrame = 0.1f;
constexpr int64_t kReturnTime = 1000;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The notice's two packages in a real data folder, a fresh campaign block
// and the state observer on a clock the test moves. Every group that is
// sent out comes back at kReturnTime.
class ReturnDisplayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(LayoutSample::kGroupDispatchFeedbackPackagePath,
              LayoutSample::BuildGroupDispatchFeedbackPackage());
    WriteFile(std::string("data/layout/external/") + LayoutSample::kReturnedGroupsNumberLayoutName +
                  ".zip",
              LayoutSample::BuildReturnedGroupsNumberPackage());
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    allocateBriefingBuffers();
    resetBriefingBuffers();
    SetStateObserverClock([this] { return now_; });
  }
  void TearDown() override {
    displayer_.reset();
    SetStateObserverClock(nullptr);
    resetBriefingBuffers();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
  }

  // Groups in the set are out; those in `returned` are back.
  void SetGroups(const std::set<int>& returned, const std::set<int>& out = {}) {
    for (int group = 0; group < kGroupCount; ++group) {
      if (returned.count(group) != 0)
        WriteDispatch(group, 100, 1, 0, kReturnTime - 10, 0);
      else if (out.count(group) != 0)
        WriteDispatch(group, 100, 1, 0, kReturnTime + 10, 0);
      else
        ClearDispatch(group);
    }
  }

  GroupDispatchReturnDisplayer& Make() {
    displayer_ = std::make_unique<GroupDispatchReturnDisplayer>();
    displayer_->Initialize();
    displayer_->SetPriority(2000);
    for (int i = 0; i < 3000 && !displayer_->IsReady(); ++i) {
      displayer_->UpdateLoading(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(displayer_->IsReady());
    EXPECT_NE(displayer_->GetNumberLayout(), nullptr);
    return *displayer_;
  }
  // One frame: update and draw (the number layout advances only when it
  // is drawn).
  void Frame() {
    TaskUpdateParam param;
    param.deltaTime = kFrame;
    displayer_->Update(param);
    displayer_->Draw();
  }
  bool RunUntil(const std::function<bool()>& done, int frames = 200) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  LayoutAnime::LayAniObject* Root() const {
    return displayer_->GetManager()
        .FindPackage(GroupDispatchReturnDisplayer::kLayoutName)
        ->FindLayout(GroupDispatchReturnDisplayer::kLayoutName);
  }
  LayoutAnime::LayoutNodeText* RootText(const char* name) const {
    return LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(Root()->FindNode(name));
  }
  std::string NumberText(const char* name) const {
    auto* node = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(
        displayer_->GetNumberLayout()->FindNode(name));
    return node != nullptr && node->GetText() != nullptr ? node->GetText() : "<none>";
  }
  std::optional<std::pair<int32_t, int32_t>> Shown(int32_t current, int32_t next) const {
    return std::make_pair(current, next);
  }

  ScriptTest::DataFolder folder_;
  std::optional<int64_t> now_ = kReturnTime;
  std::unique_ptr<GroupDispatchReturnDisplayer> displayer_;
};

TEST_F(ReturnDisplayerTest, NothingReturnedWaitsHiddenThenAReturnAppearsWithOneName) {
  SetGroups({}, {1});
  GroupDispatchReturnDisplayer& shown = Make();
  Frame();
  EXPECT_EQ(shown.GetPhase(), GroupDispatchReturnDisplayer::kNothingReturned);
  EXPECT_EQ(Root()->GetAnimeIndex(), GroupDispatchReturnDisplayer::kRootAppear);
  EXPECT_FALSE(Root()->IsPlaying());
  EXPECT_EQ(NumberText("current_num_text"), "０");
  EXPECT_EQ(shown.GetShownGroups(), std::nullopt);
  EXPECT_FALSE(RootText("group_current")->IsVisible());
  EXPECT_EQ(RootText("group_current")->GetStringId(), 0);
  EXPECT_EQ(RootText("group_next")->GetStringId(), 0);

  // Group 1 comes back while the menu is open.
  now_ = kReturnTime + 11;
  Frame();
  EXPECT_EQ(shown.GetPhase(), GroupDispatchReturnDisplayer::kAppearing);
  EXPECT_EQ(shown.GetShownCount(), 1);
  EXPECT_EQ(NumberText("current_num_text"), "１");
  EXPECT_TRUE(Root()->IsPlaying());
  EXPECT_EQ(Root()->GetAnimeIndex(), GroupDispatchReturnDisplayer::kRootAppear);
  // One group: its heading is both current and next.
  EXPECT_EQ(shown.GetShownGroups(), Shown(1, 1));
  EXPECT_TRUE(RootText("group_current")->IsVisible());
  EXPECT_EQ(RootText("group_current")->GetStringId(), 103670);
  EXPECT_EQ(RootText("group_next")->GetStringId(), 103670);

  ASSERT_TRUE(RunUntil([&] { return shown.GetPhase() == GroupDispatchReturnDisplayer::kRunning; }));
  EXPECT_EQ(Root()->GetAnimeIndex(), GroupDispatchReturnDisplayer::kRootCycle);
  // With one group the heading step never plays and the names stay.
  for (int i = 0; i < 30; ++i) {
    Frame();
    ASSERT_FALSE(Root()->IsPlaying()) << i;
  }
  EXPECT_EQ(shown.GetShownGroups(), Shown(1, 1));
}

TEST_F(ReturnDisplayerTest, CountChangesQueueAndPlayOneAfterTheOther) {
  SetGroups({0}, {1, 2, 3});
  GroupDispatchReturnDisplayer& shown = Make();
  EXPECT_EQ(shown.GetPhase(), GroupDispatchReturnDisplayer::kAppearing) << "a return at the start";
  EXPECT_EQ(Root()->GetAnimeIndex(), GroupDispatchReturnDisplayer::kRootShown);
  ASSERT_TRUE(RunUntil([&] { return shown.GetPhase() == GroupDispatchReturnDisplayer::kRunning; }));

  SetGroups({0, 1}, {2, 3});
  Frame();
  ASSERT_EQ(shown.GetRunningChange(), std::make_optional(std::make_pair(1, 2)));
  EXPECT_TRUE(shown.IsFlashRunning());
  EXPECT_EQ(NumberText("current_num_text"), "１");
  EXPECT_EQ(NumberText("current_num_text_glow"), "１");
  EXPECT_EQ(NumberText("next_num_text_appear"), "２");
  EXPECT_EQ(NumberText("next_num_text_flash"), "２");
  // Two more come back on two frames while the first change runs.
  SetGroups({0, 1, 2}, {3});
  Frame();
  SetGroups({0, 1, 2, 3});
  Frame();
  ASSERT_EQ(shown.GetRunningChange(), std::make_optional(std::make_pair(1, 2)));
  using Changes = std::deque<GroupDispatchReturnDisplayer::Change>;
  EXPECT_EQ(shown.GetQueuedChanges(), (Changes{{2, 3}, {3, 4}}));
  EXPECT_EQ(shown.GetLastCount(), 4);

  std::vector<GroupDispatchReturnDisplayer::Change> played = {{1, 2}};
  std::vector<int32_t> shownCounts;
  ASSERT_TRUE(RunUntil([&] {
    if (shown.GetRunningChange().has_value() && played.back() != *shown.GetRunningChange()) {
      played.push_back(*shown.GetRunningChange());
      shownCounts.push_back(shown.GetShownCount());
      EXPECT_EQ(NumberText("current_num_text"),
                Language::ToFullWidthNumber(shown.GetRunningChange()->first));
      EXPECT_EQ(NumberText("next_num_text_appear"),
                Language::ToFullWidthNumber(shown.GetRunningChange()->second));
    }
    return !shown.GetRunningChange().has_value() && shown.GetQueuedChanges().empty();
  }));
  EXPECT_EQ(played, (std::vector<GroupDispatchReturnDisplayer::Change>{{1, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(shownCounts, (std::vector<int32_t>{2, 3})) << "each change starts from the last";
  EXPECT_EQ(shown.GetShownCount(), 4);
  EXPECT_EQ(NumberText("current_num_text"), "４");
  EXPECT_FALSE(shown.IsFlashRunning());
  EXPECT_EQ(shown.GetReturnedGroups(), (std::vector<int32_t>{0, 1, 2, 3}));
  // The headings faded out and back in around the changes.
  EXPECT_FLOAT_EQ(shown.GetFader().GetValue(), 1.0f);
}

TEST_F(ReturnDisplayerTest, ARebuildStartsTheCycleAtANewlyReturnedGroupOnly) {
  struct Case {
    std::set<int> before, after;
    std::pair<int32_t, int32_t> shown;
  };
  const Case cases[] = {
      // Group 2 joins 1 and 3: the cycle starts at it.
      {{1, 3}, {1, 2, 3}, {2, 3}},
      // Group 0 leaves while 2 and 3 come: the first difference left, so
      // the cycle starts at the front.
      {{0, 1}, {1, 2, 3}, {1, 2}},
      // Results taken: the list shrinks and starts at the front.
      {{0, 1, 2}, {1, 2}, {1, 2}},
      {{2}, {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before) + " -> " + ::testing::PrintToString(c.after));
    SetGroups(c.before, {0, 1, 2, 3});
    GroupDispatchReturnDisplayer& shown = Make();
    ASSERT_TRUE(
        RunUntil([&] { return shown.GetPhase() == GroupDispatchReturnDisplayer::kRunning; }));
    SetGroups(c.after, {0, 1, 2, 3});
    // The headings fade out, are rebuilt and fade back in.
    ASSERT_TRUE(RunUntil([&] { return shown.GetFader().IsFadingIn(); }));
    EXPECT_EQ(shown.GetShownGroups(), std::make_optional(c.shown));
    EXPECT_EQ(RootText("group_current")->GetStringId(), GetGroupHeadingId(c.shown.first));
    EXPECT_EQ(RootText("group_next")->GetStringId(), GetGroupHeadingId(c.shown.second));
    displayer_.reset();
  }
}

TEST_F(ReturnDisplayerTest, SeveralGroupsCycleTheirHeadingsWhenTheStepEnds) {
  SetGroups({0, 2, 3});
  GroupDispatchReturnDisplayer& shown = Make();
  EXPECT_EQ(shown.GetShownGroups(), Shown(0, 2));
  ASSERT_TRUE(RunUntil([&] { return shown.GetPhase() == GroupDispatchReturnDisplayer::kRunning; }));
  EXPECT_TRUE(Root()->IsPlaying()) << "the heading step plays with several groups";
  std::vector<std::pair<int32_t, int32_t>> seen = {*shown.GetShownGroups()};
  ASSERT_TRUE(RunUntil(
      [&] {
        if (*shown.GetShownGroups() != seen.back()) seen.push_back(*shown.GetShownGroups());
        return seen.size() == 4;
      },
      400));
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {2, 3}, {3, 0}, {0, 2}}));
}

}  // namespace
}  // namespace GroupDispatch
