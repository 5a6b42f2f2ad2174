#include "common/source/module/commonlayout/mapquestlist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

// Room for a loaded two-core machine to read the list's packages.
constexpr std::chrono::seconds kPackageWait{30};

using LayoutSample::kMapQuestListLayoutName;

// The map's quest window over ten quests of one series; the map's stage
// has quests 2, 5 and 9, and the map adds the sample "mapQuestList"
// package when asked.
class MapQuestListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* external : {"scrollBar", "cursor_anime", "switch_mark", "return_button",
                                 "top_00_base", "Xmark_button"})
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    package_ = LayoutSample::BuildMapQuestListPackage();
    QuestListBase::Source source;
    source.quests = [] {
      std::vector<QuestInfo> quests;
      for (uint16_t id = 1; id <= 10; ++id) {
        QuestInfo q;
        q.id = id;
        q.series = 1;
        q.place = 1010;
        q.nameText = id;
        quests.push_back(q);
      }
      return quests;
    };
    source.texts.status = [](uint16_t) { return 1; };
    source.texts.seriesName = [](uint32_t, std::string* name) {
      *name = "S";
      return true;
    };
    source.texts.message = [](int32_t id) { return "m" + std::to_string(id); };
    source.texts.stageText = [](uint16_t id) { return "name" + std::to_string(id); };
    QuestListBase::SetSource(std::move(source));
    MapQuestList::MapSource map;
    map.loadLayoutPackage = [this](const char* name) {
      loads_.emplace_back(name);
      LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package_.data()),
                                                package_.size(), name);
      return true;
    };
    map.stageQuests = [] { return std::vector<uint16_t>{2, 5, 9}; };
    MapQuestList::SetMapSource(std::move(map));
  }
  void TearDown() override {
    MapQuestList::SetMapSource({});
    QuestListBase::SetSource({});
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void Frame(MapQuestList& list, uint32_t triggered = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = buttons.held = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    TaskUpdateParam param{&buttons, &mouse, 0.05f};
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    list.Update(param);
  }
  void Show(MapQuestList& list) {
    list.Start();
    // The embedded packages are read on the file thread.
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    // Bounded by time, not by a count of yields: a loaded machine can take
    // seconds to read the package, a hang still ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + kPackageWait;
    while (!manager.IsPackageReady(kMapQuestListLayoutName) &&
           !manager.IsPackageFailed(kMapQuestListLayoutName) &&
           std::chrono::steady_clock::now() < deadline) {
      manager.UpdateNoInput(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(manager.IsPackageReady(kMapQuestListLayoutName));
    for (int i = 0; i < 20 && list.GetState() != QuestListBase::kList; ++i) Frame(list);
    ASSERT_EQ(list.GetState(), QuestListBase::kList);
  }
  LayoutAnime::LayAniPackage* Package() const {
    return LayoutAnime::GetGlobalManager().FindPackage(kMapQuestListLayoutName);
  }

  ScriptTest::DataFolder folder_;
  std::string package_;
  std::vector<std::string> loads_;
};

TEST_F(MapQuestListTest, StageModeListsTheStagesQuestsInSevenRowsUnderAHeadMovedUp) {
  struct Case {
    bool stage;
    int32_t rows;
    float bar, offset;
    int switchIndex;
    size_t listed;
  };
  const Case cases[] = {{false, 6, 304.0f, 0.0f, 0, 10}, {true, 7, 344.0f, -40.0f, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    loads_.clear();
    MapQuestList list(500, nullptr);
    list.SetStageMode(c.stage);
    Show(list);
    EXPECT_EQ(loads_, std::vector<std::string>{kMapQuestListLayoutName})
        << "the map's archive gives the package once";
    EXPECT_EQ(list.GetVisibleRows(), c.rows);
    EXPECT_FLOAT_EQ(list.GetScrollBarLength(), c.bar);
    EXPECT_EQ(list.GetTotal(), static_cast<int32_t>(c.listed));
    const char* layout = kMapQuestListLayoutName;
    EXPECT_EQ(Package()->GetNodeLoop(layout, "QuestListLoop")->GetLoopCount(), c.rows);
    EXPECT_EQ(Package()->GetNodeSwitch(layout, "HeadTextSwitch")->GetSwitchIndex(), c.switchIndex);
    EXPECT_EQ(Package()->GetNodeSwitch(layout, "ClearNumSwitch")->GetSwitchIndex(), c.switchIndex);
    EXPECT_FLOAT_EQ(Package()->GetNodeBase(layout, "ListOffset")->GetPosition().y, c.offset);
    ASSERT_NE(list.GetRewardMarquee(), nullptr);
    list.End();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
}

TEST_F(MapQuestListTest, TheCloseButtonEndsTheListAndAMissingPackageIsReported) {
  MapQuestList list(500, nullptr);
  Show(list);
  ASSERT_NE(Package()->FindSubPackage("Xmark_button"), nullptr);
  list.OnCloseRelease(2);
  Frame(list);
  EXPECT_EQ(list.GetState(), QuestListBase::kList) << "only the first pointer button closes";
  list.OnCloseRelease(1);
  for (int i = 0; i < 20 && list.GetState() != QuestListBase::kFinished; ++i) Frame(list);
  EXPECT_EQ(list.GetState(), QuestListBase::kFinished);
  list.End();
  LayoutAnime::GetGlobalManager().ResetTextureCache();

  MapQuestList::SetMapSource({});
  native::testing::LogCapture log;
  MapQuestList orphan(500, nullptr);
  orphan.Start();
  EXPECT_TRUE(log.Contains("[MapQuestList] mapQuestList を読み込めません。\n"));
  Frame(orphan);
  EXPECT_EQ(orphan.GetState(), QuestListBase::kLoading);
}

}  // namespace
}  // namespace CommonLayout
