// The unit command menu on the running sample map: while it is open the
// camera stands at the command view's scale, and closing it takes the
// camera back to the scale it had before; a menu with heal marks shows
// above it what its owner recovers beside its group.
#include <gtest/gtest.h>

#include <string>

#include "common/source/module/database/calctable.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {
namespace {

// The camera scales of the command view and of the standard view.
constexpr int kCommandView = 0;
constexpr int kStandardView = 3;

class UnitCommandMenuTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    // Constants whose command view is nearer than the standard one, read
    // as start-up reads them.
    data_.Folder().Write(kMapConstantPath,
                         "GridSize = 64\nCameraScaleCmd = 1.5\nCameraScaleStd = 1.0\n");
    ASSERT_TRUE(LoadMapConstants());
  }
  void TearDown() override {
    TMapTest::RunningMapTest::TearDown();
    ResetMapConstants();
  }
  Unit* Labelled(const std::string& label) const {
    auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
    for (const auto& unit : stage->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  CommandMenu* Menu() const {
    return dynamic_cast<CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
  }
  // No camera action is running any more.
  bool CameraSettled() const {
    return Map()->FindTask(TaskType::kCameraZoom) == nullptr &&
           Map()->FindTask(CameraAction::kTypeMove) == nullptr;
  }
};

TEST_F(UnitCommandMenuTest, TheCameraZoomsInWhileTheMenuIsOpenAndBackWhenItCloses) {
  using Op = MapControllerOperation;
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  CameraControl* camera = GetCameraControl();
  ASSERT_NE(camera, nullptr);
  const float command = GetCameraScale(kCommandView, camera->ReadCameraOption());
  const float standard = GetCameraScale(kStandardView, camera->ReadCameraOption());
  ASSERT_FLOAT_EQ(command, 1.5f) << "the options let the views' scales apply";
  ASSERT_FLOAT_EQ(standard, 1.0f);
  ASSERT_TRUE(RunUntil([&] { return CameraSettled(); }));
  const float before = camera->GetZoom();

  Unit* ship = Labelled("GuestWS");
  ASSERT_NE(ship, nullptr);
  ship->map->SetCursorCell(ship->cell);
  Frame();
  Frame(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return Menu() != nullptr && Menu()->IsOpened(); }));
  EXPECT_FLOAT_EQ(camera->GetZoom(), command) << "the menu opens once the zoom-in is done";
  EXPECT_FLOAT_EQ(Menu()->restoreScale, standard);

  Frame(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return Menu() == nullptr && CameraSettled(); }));
  EXPECT_FLOAT_EQ(camera->GetZoom(), standard) << "back to the standard view";
  EXPECT_FLOAT_EQ(before, standard) << "where the player phase had it";
}

// The marks the unit command list asks for a raid-group member: the
// recovery row of the units of its group beside it, 38 above the menu,
// hidden again when the menu is gone.
TEST_F(UnitCommandMenuTest, HealMarksShowTheOwnersRecoveryAboveTheMenu) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Unit* member = Labelled("GuestMS");
  ASSERT_NE(member, nullptr);
  const int beside = CountAdjacentGroupUnits(*member);
  ASSERT_EQ(beside, 1) << "the sample's guest warship stands beside its team member";
  const Database::RecoveryRow row = Database::GetRecoveryRow(beside);
  ASSERT_NE(row.values[0], 0) << "the sample's recovery table gives HP for one unit beside";
  ASSERT_NE(row.values[1], 0);

  struct Owner final : CommandMenu::Listener {
    bool IsReady(CommandMenu*) override { return true; }
    void OnCommandFocus(CommandMenu*, uint16_t, Unit*) override {}
    void OnCommandDecide(CommandMenu*, uint16_t, Unit*, uintptr_t) override {}
    void OnMenuClose(CommandMenu*) override {}
  } owner;
  auto* menu = new CommandMenu(member, &owner, false, false, true);
  menu->AddItem(1019, true, 0, -1, -1, -1);
  Map()->AddTask(menu, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return Menu() != nullptr && Menu()->IsOpened(); }));
  LayoutAnime::LayAniPackage* heal =
      LayoutAnime::GetGlobalManager().FindPackage(CommandMenu::kHealLayout);
  ASSERT_NE(heal, nullptr);
  Frame();
  const char* layout = CommandMenu::kHealLayout;
  LayoutAnime::LayoutNodeBase* root = heal->GetNodeBase(layout, "Root");
  EXPECT_TRUE(root->IsVisible());
  EXPECT_FLOAT_EQ(root->GetPosition().x, Menu()->GetX());
  EXPECT_FLOAT_EQ(root->GetPosition().y, Menu()->GetY() - CommandMenu::kHealRaise);
  EXPECT_TRUE(heal->GetNodeBase(layout, "IsHealHP")->IsVisible());
  EXPECT_TRUE(heal->GetNodeBase(layout, "IsHealEN")->IsVisible());
  EXPECT_EQ(std::string(heal->GetNodeText(layout, "HealHP")->GetText()),
            ToFullWidthNumber(row.values[0], 0));
  EXPECT_EQ(std::string(heal->GetNodeText(layout, "HealEN")->GetText()),
            ToFullWidthNumber(row.values[1], 0));

  Frame(MapControllerOperation::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return Menu() == nullptr; }));
  EXPECT_TRUE(RunUntil([&] { return !root->IsVisible(); })) << "the marks go with the menu";
}

}  // namespace
}  // namespace TMap
