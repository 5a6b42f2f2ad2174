#include "common/source/module/groupdispatch/groupdisplayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/groupdispatchtask.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/module/groupdispatch/testsupport/drawntexts.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GroupDispatch {
namespace {

using TaskTest::kFrame;
constexpr int64_t kNow = 5000;

using GroupDispatchTest::CollectDrawnTexts;
using GroupDispatchTest::NodeTexts;

// The summary's package and the group row's in a real data folder, the
// rules data set with two crewed warship groups (0 and 1) and the state
// observer on a fixed clock.
class GroupDisplayerTest : public RulesTest::RulesFixture {
 protected:
  void SetUp() override {
    RulesTest::RulesFixture::SetUp();
    if (HasFatalFailure()) return;
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    folder_.Write(LayoutSample::kGroupDispatchGroupDisplayerPackagePath,
                  LayoutSample::BuildGroupDispatchGroupDisplayerPackage());
    for (const char* row : {kGroupItemLayoutName, kGroupSituationLayoutName})
      folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + row + ".zip",
                    LayoutSample::BuildExternalPackage(row));
    for (uint16_t group : {0, 1}) {
      Military::Member* ship = Pool(0)->allocMember();
      ship->setMachine(NewMachine(RulesTest::kShip), false, nullptr, false);
      ship->setCharacter(NewCharacter(RulesTest::kCrew), 0, false);
      ASSERT_TRUE(Pool(0)->getGroup(group)->setWarship(ship));
    }
    for (int group = 0; group < 4; ++group)
      Briefing::GroupRecords::SetGroupRecordName(group, ("Wing " + std::to_string(group)).c_str());
    SetStateObserverClock([] { return std::optional<int64_t>(kNow); });
  }
  void TearDown() override {
    displayer_.reset();
    SetStateObserverClock(nullptr);
    for (int group = 0; group < 4; ++group) ClearDispatch(group);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    RulesTest::RulesFixture::TearDown();
  }

  void Frame() {
    TaskUpdateParam param;
    param.deltaTime = kFrame;
    displayer_->Update(param);
  }
  // The texts one drawing shows.
  std::vector<LayoutAnime::DrawnText> Draw() {
    return CollectDrawnTexts([&] { displayer_->Draw(); });
  }
  static int32_t UseCount() { return dynamic_cast<ChipService&>(GetChipService()).GetUseCount(); }

  std::unique_ptr<GroupDispatchGroupDisplayer> displayer_;
};

// The four groups are listed in order with their names; a marked group
// that is not out reads as chosen, a marked group that is out still reads
// as out. The menu's priority and alpha reach the drawing; hidden, it
// draws nothing.
TEST_F(GroupDisplayerTest, ListsTheFourGroupsWithTheirSituationAndMarks) {
  WriteDispatch(1, 100, 1, kNow - 100, kNow + 100, 0);
  const int32_t uses = UseCount();
  displayer_ = std::make_unique<GroupDispatchGroupDisplayer>();
  displayer_->Initialize();
  displayer_->Initialize();
  EXPECT_EQ(UseCount(), uses + 1) << "held once";
  EXPECT_FALSE(displayer_->RefreshNames()) << "not ready yet";
  ASSERT_TRUE(
      testsupport::RunFramesUntil([this] { return displayer_->IsReady(); }, [this] { Frame(); }));
  EXPECT_TRUE(displayer_->RefreshNames());
  displayer_->SetItemMarked(1, true);
  displayer_->SetItemMarked(2, true);
  displayer_->SetItemMarked(7, true);
  EXPECT_FALSE(displayer_->IsItemMarked(7));
  displayer_->SetPriority(3000);
  displayer_->SetAlpha(0.5f);
  Frame();
  const std::vector<LayoutAnime::DrawnText> drawn = Draw();
  EXPECT_EQ(NodeTexts(drawn, "group_name_text"),
            (std::vector<std::string>{"Wing 0", "Wing 1", "Wing 2", "Wing 3"}));
  // One row each reads as out and as chosen: the situations' own texts.
  EXPECT_EQ(NodeTexts(drawn, "out_text").size(), 1u);
  EXPECT_EQ(NodeTexts(drawn, "marked_text").size(), 1u);
  EXPECT_TRUE(NodeTexts(drawn, "returned_text").empty());
  EXPECT_TRUE(NodeTexts(drawn, "situation_set_text").empty()) << "the setting's mark";
  for (const LayoutAnime::DrawnText& t : drawn) EXPECT_FLOAT_EQ(t.alpha, 0.5f) << t.node;
  ASSERT_NE(displayer_->GetLayout(), nullptr);
  EXPECT_EQ(displayer_->GetLayout()->GetRootNode()->GetPriority(), 3000);

  displayer_->SetShown(false);
  EXPECT_TRUE(Draw().empty());
  displayer_->Finalize();
  displayer_->Finalize();
  EXPECT_EQ(UseCount(), uses);
}

// Without its package the summary ends its loading and draws nothing.
TEST_F(GroupDisplayerTest, WithoutItsPackageItLoadsToNothing) {
  std::filesystem::remove(folder_.Root() + "/" +
                          LayoutSample::kGroupDispatchGroupDisplayerPackagePath);
  displayer_ = std::make_unique<GroupDispatchGroupDisplayer>();
  ASSERT_TRUE(
      testsupport::RunFramesUntil([this] { return displayer_->IsReady(); }, [this] { Frame(); }));
  EXPECT_FALSE(displayer_->RefreshNames());
  EXPECT_TRUE(Draw().empty());
}

// Installed by group dispatch's start-up, the summary shows in the
// management menu the scene switch opens, over its top screen, and lets go
// of the chip service when the menu ends.
TEST_F(GroupDisplayerTest, TheManagementMenuShowsTheSummaryOverItsTopScreen) {
  for (const auto& [path, zip] :
       {std::pair{LayoutSample::kBriefingTopPackagePath, LayoutSample::BuildBriefingTopPackage()},
        std::pair{LayoutSample::kProductPackagePath, LayoutSample::BuildProductPackage()},
        std::pair{LayoutSample::kBriefingRoomPackagePath,
                  LayoutSample::BuildBriefingRoomPackage()}})
    folder_.Write(path, zip);
  for (const char* external : LayoutSample::kProductExternals)
    folder_.Write(std::string("data/layout/external/") + external + ".zip",
                  LayoutSample::BuildExternalPackage(external));
  WriteDispatch(1, 100, 1, kNow - 100, kNow + 100, 0);
  const Scene::Factory briefingFactory = Scene::GetFactory(Scene::kBriefingRoom);
  const Scene::Factory dispatchFactory = Scene::GetFactory(Scene::kGroupDispatch);
  BriefingRoom::RegisterScenes();
  RegisterScenes();
  const int32_t uses = UseCount();
  std::unique_ptr<BaseTaskHandler> menu(Scene::GetFactory(Scene::kBriefingRoom)());
  menu->Start();
  // Held by the summary and by the group states under it.
  EXPECT_GT(UseCount(), uses);
  auto* task = dynamic_cast<BriefingRoom::BriefingRoomTask*>(menu.get());
  ASSERT_NE(task, nullptr);
  std::vector<LayoutAnime::DrawnText> drawn;
  const auto frame = [&] {
    testsupport::RunScreenFrame(*menu, kFrame);
    drawn = CollectDrawnTexts([&] { menu->Draw(); });
  };
  const std::vector<std::string> names{"Wing 0", "Wing 1", "Wing 2", "Wing 3"};
  EXPECT_TRUE(testsupport::RunFramesUntil(
      [&] {
        return NodeTexts(drawn, "group_name_text") == names &&
               !NodeTexts(drawn, "MenuName").empty();
      },
      frame))
      << "the summary beside the menu's entries";
  EXPECT_EQ(NodeTexts(drawn, "out_text").size(), 1u);
  menu.reset();
  EXPECT_EQ(UseCount(), uses);
  BriefingRoom::SetMenuPanelFactory(nullptr);
  Scene::SetFactory(Scene::kBriefingRoom, briefingFactory);
  Scene::SetFactory(Scene::kGroupDispatch, dispatchFactory);
  LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
}

}  // namespace
}  // namespace GroupDispatch
