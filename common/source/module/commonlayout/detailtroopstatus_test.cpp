#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/source/module/commonlayout/detailrightwindow.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

constexpr const char* kPanel = LayoutSample::kSimpleStatusLayoutName;

struct DeployedUnit : GameStateTest::FakeUnit {
  DeployedUnit() { hp = maxHp = 10; }
  bool IsDeployed() const override { return true; }
};

// The status screen opened from the map while the map's unit status window
// (the manager's package of the panel's name) shows a unit of its own.
class TroopStatusTest : public StatusTest::StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (HasFatalFailure()) return;
    // The right window's package again, now that the external folder holds
    // the panel it embeds.
    folder_.Write(std::string("data/layout/external/") + kPanel + ".zip",
                  LayoutSample::BuildSimpleStatusPackage());
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    ASSERT_TRUE(manager.RemoveLayout(DetailRightWindow::kPackage, true));
    ASSERT_NO_FATAL_FAILURE(
        AddReady(DetailRightWindow::kPackage, LayoutSample::BuildRightDetailedStatusPackage()));
    ASSERT_NO_FATAL_FAILURE(AddReady(kPanel, LayoutSample::BuildMapSimpleStatusPackage()));
    ASSERT_NE(Package(DetailRightWindow::kPackage)->FindSubPackage(kPanel), nullptr);
  }
  void TearDown() override {
    screen_.reset();
    StatusFixture::TearDown();
  }
  static void AddReady(const char* name, const std::string& zip) {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), name);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!manager.IsPackageReady(name) && !manager.IsPackageFailed(name) &&
           std::chrono::steady_clock::now() < end)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(name)) << name;
  }
  static const char* Text(LayoutAnime::LayAniPackage* package, const char* node) {
    return package->GetNodeText(kPanel, node)->GetText();
  }
  void Frame(uint32_t triggered = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    Input::MouseState mouse{};
    screen_->Update(buttons, mouse, TaskTest::kFrame);
  }

  std::unique_ptr<StatusBase> screen_;
};

// The troop page fills the copy of the panel it shows with the member
// under its cursor; the map's window keeps the unit it showed, and its
// gauges and platform line stay as the map set them.
TEST_F(TroopStatusTest, TheTroopPageFillsItsOwnPanelAndLeavesTheMapsWindowAlone) {
  LayoutAnime::LayAniPackage* map = Package(kPanel);
  map->GetNodeText(kPanel, "UnitLevel")->SetText("９９", false);
  map->GetNodeText(kPanel, "CharacterLevel")->SetText("９８", false);
  for (const char* node : {"HPExternal", "IsRider"})
    map->GetNodeBase(kPanel, node)->SetVisible(true, false);

  Military::Group* group = Pool(0)->getGroup(0);
  group->setRaid(true);
  Military::Member* member = NewMember(StatusTest::kUnit, GameStateTest::kPilot);
  member->getMachine()->level = 12;
  member->getPilot()->level = 7;
  ASSERT_TRUE(group->teams[0].setMember(0, member));
  DeployedUnit unit;
  member->setUnit(&unit);
  screen_ = std::make_unique<StatusBase>();
  screen_->Open(member->getMachine(), member->getPilot(), nullptr, 10, false, StatusBaseMode::kMap);
  for (int frame = 0; frame < 60; ++frame) Frame();
  DetailRightWindow* right = screen_->GetRightWindow();
  LayoutAnime::LayAniPackage* page = Package(DetailRightWindow::kPackage);
  LayoutAnime::LayoutNodeBase* embedded =
      page->GetNodeBase(DetailRightWindow::kPackage, "SimpleStatusExternal");
  EXPECT_FALSE(embedded->IsVisible()) << "the machine page shows no simple status";

  ASSERT_TRUE(screen_->SetFocus(true));
  Frame(0x02);  // over to the troop page
  ASSERT_TRUE(right->IsTroopMode());
  ASSERT_EQ(right->GetCursor(), 300);  // the member's machine
  LayoutAnime::LayAniPackage* own = page->FindSubPackage(kPanel);
  EXPECT_TRUE(embedded->IsVisible());
  EXPECT_STREQ(Text(own, "UnitLevel"), "１２");
  EXPECT_STREQ(Text(own, "HPValue"), "１０");
  EXPECT_STREQ(Text(own, "CharacterLevel"), "７");

  EXPECT_STREQ(Text(map, "UnitLevel"), "９９");
  EXPECT_STREQ(Text(map, "CharacterLevel"), "９８");
  for (const char* node : {"HPExternal", "IsRider"})
    EXPECT_TRUE(map->GetNodeBase(kPanel, node)->IsVisible()) << node;

  Frame(0x02);  // and back to the machine page
  ASSERT_FALSE(right->IsTroopMode());
  EXPECT_FALSE(embedded->IsVisible());
  screen_.reset();
  member->clearUnit();
}

}  // namespace
}  // namespace CommonLayout
