// The unit command menu on the running sample map: while it is open the
// camera stands at the command view's scale, and closing it takes the
// camera back to the scale it had before.
#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"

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

}  // namespace
}  // namespace TMap
