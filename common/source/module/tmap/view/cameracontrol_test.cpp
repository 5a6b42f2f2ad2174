#include "common/source/module/tmap/view/cameracontrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/view/shakecamera.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/scenegraph/camera.h"

namespace TMap {
namespace {

constexpr float kTan15 = 0.26794919f;
constexpr float kCamPi = 3.14159265f;

// Cells of 100 world units and an event height of 4000.
void LoadCameraConstants(ScriptTest::DataFolder* folder) {
  folder->Write(kMapConstantPath, "GridSize = 100\nCameraPositionY = 4000");
  ResetMapConstants();
  ASSERT_TRUE(::LoadMapConstants());
}

// A map of width x height cells, all playable.
std::unique_ptr<Map> MakeCameraMap(uint8_t width, uint8_t height) {
  MapInfo info;
  info.width = width;
  info.height = height;
  info.cells.resize(static_cast<size_t>(width) * height);
  return std::make_unique<Map>(std::move(info));
}

// The stage script runner, switched into a hook or a skip by the test.
class CameraTestRunner final : public EventScriptRunner {
 public:
  CameraTestRunner() : EventScriptRunner(false) {}
  void Update(const TaskParam&) override {}
  void StartEventSkip() override {}
  using EventScriptRunner::SetRunningHook;
  using EventScriptRunner::SetSkippingEvent;
};

class StandInTask final : public Task {
 public:
  explicit StandInTask(uint16_t id) : Task(id, false) {}
  void Update(const TaskParam&) override {}
};

uint8_t g_cameraOption = 0;
uint8_t ReadTestCameraOption() { return g_cameraOption; }

class CameraControlTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadCameraConstants(&folder_));
    control_ = std::make_unique<CameraControl>(&camera_);
    SetCameraControl(control_.get());
  }
  void TearDown() override {
    registry_.DestroyTasks();
    control_.reset();
    EXPECT_EQ(GetCameraControl(), nullptr) << "the control uninstalls itself";
    ResetMapConstants();
    TaskRegistryFixture::TearDown();
  }
  // A clamp rectangle far wider than the moves of a test (the view
  // without a renderer is the fallback strip along x).
  void OpenClampRect() {
    const std::unique_ptr<Map> map = MakeCameraMap(200, 200);
    control_->ClampToMap(map.get());
  }
  void Frames(int n, float seconds) {
    for (int i = 0; i < n; ++i) RunRegistryFrame(seconds, 0);
  }

  ScriptTest::DataFolder folder_;
  dav::Camera camera_;
  std::unique_ptr<CameraControl> control_;
};

TEST_F(CameraControlTest, StartsWithTheNarrowFieldOfView) {
  EXPECT_NEAR(camera_.fovY, 15.0f * kCamPi / 180.0f, 1e-6f);
  EXPECT_NEAR(control_->GetFocalFactor(), 7.5958f, 1e-3f);
  EXPECT_EQ(control_->GetZoom(), 1.0f);
  EXPECT_EQ(control_->GetClampRect(), GroundRect{});
  // Before any map the rectangle is empty: x within the extra margin, z 0.
  control_->SetExtraRightMargin(50.0f);
  control_->MoveTo(300.0f, 2000.0f, 900.0f, true);
  EXPECT_EQ(camera_.position, (dav::math::Vector3{50.0f, 2000.0f, 0.0f}));
  control_->MoveTo(-300.0f, 2000.0f, -900.0f, true);
  EXPECT_EQ(control_->GetStoredPosition(), (dav::math::Vector3{0.0f, 2000.0f, 0.0f}));
}

TEST_F(CameraControlTest, TheOptionByteChoosesTheHeightKeepingTheLookedAtPoint) {
  struct Case {
    uint8_t option;
    float height;
  };
  control_->SetOptionReader(&ReadTestCameraOption);
  for (const Case c : {Case{0x80 | 10, 2790.0f}, Case{50, 3300.0f}, Case{0, 1600.0f},
                       Case{100, 5000.0f}, Case{0x7F, 5000.0f}}) {
    control_->MoveTo(100.0f, 3000.0f, 800.0f, false);
    OpenClampRect();
    g_cameraOption = c.option;
    control_->ApplyConfigZoom();
    const dav::math::Vector3 p = control_->GetPosition();
    EXPECT_NEAR(p.y, c.height, 1e-3f) << int{c.option};
    EXPECT_NEAR(p.z, 800.0f + (c.height - 3000.0f) * kTan15, 1e-2f) << int{c.option};
    EXPECT_EQ(p.x, 100.0f);
  }
  control_->SetOptionReader(nullptr);
  EXPECT_EQ(control_->ReadCameraOption(), CameraControl::kDefaultCameraOption);
}

TEST_F(CameraControlTest, HeightChangesStopAtTheLimitsAndMoveZOnlyByTheChangeMade) {
  struct Case {
    float from, delta, to;
  };
  for (const Case c : {Case{4900.0f, 500.0f, 5000.0f}, Case{1700.0f, -500.0f, 1600.0f},
                       Case{3000.0f, -250.0f, 2750.0f}}) {
    control_->MoveTo(0.0f, c.from, 1000.0f, false);
    OpenClampRect();
    control_->ChangeHeight(c.delta);
    EXPECT_EQ(control_->GetPosition().y, c.to) << c.from << " " << c.delta;
    EXPECT_NEAR(control_->GetPosition().z, 1000.0f + (c.to - c.from) * kTan15, 1e-2f);
  }
}

TEST_F(CameraControlTest, TheEventViewUsesTheConstantHeightAndLeavesToTheOptions) {
  control_->MoveTo(0.0f, 2000.0f, 500.0f, false);
  control_->SetEventView(true);
  // Unclamped: the empty rectangle would have pulled z to 0.
  EXPECT_EQ(control_->GetPosition().y, 4000.0f);
  EXPECT_NEAR(control_->GetPosition().z, 500.0f + 2000.0f * kTan15, 1e-2f);
  control_->SetEventView(true);
  EXPECT_EQ(control_->GetPosition().y, 4000.0f) << "already on: nothing";
  OpenClampRect();
  control_->SetEventView(false);
  EXPECT_FALSE(control_->IsEventView());
  EXPECT_NEAR(control_->GetPosition().y, 2790.0f, 1e-3f) << "the default option: 35 %";
}

TEST_F(CameraControlTest, ScriptHooksMoveTheCameraPastTheMapUnlessAMapWeaponRuns) {
  const std::unique_ptr<Map> map = MakeCameraMap(10, 10);
  control_->ClampToMap(map.get());
  const GroundRect rect = control_->GetClampRect();
  const dav::math::Vector3 far{rect.maxX + 5000.0f, 3000.0f, rect.minZ - 5000.0f};
  control_->MoveTo(far, true);
  EXPECT_EQ(control_->GetPosition(), (dav::math::Vector3{rect.maxX, 3000.0f, rect.minZ}));
  control_->SetExtraRightMargin(725.0f);
  control_->MoveTo(far, true);
  EXPECT_EQ(control_->GetPosition().x, rect.maxX + 725.0f);
  control_->SetExtraRightMargin(0.0f);

  auto* runner = new CameraTestRunner;
  registry_.AddTask(runner, Task::kPriorityLast);
  registry_.MergeNewTasks();
  control_->MoveTo(far, true);
  EXPECT_EQ(control_->GetPosition().x, rect.maxX) << "no hook: clamped";
  for (const bool hook : {true, false}) {
    runner->SetRunningHook(hook);
    runner->SetSkippingEvent(!hook);
    control_->MoveTo(far, true);
    EXPECT_EQ(control_->GetPosition(), far) << hook;
    // A clamp-free move stays free while the hook runs too.
    control_->MoveTo(rect.minX - 1.0f, 3000.0f, rect.minZ, false);
    EXPECT_EQ(control_->GetPosition().x, rect.minX - 1.0f);
  }
  registry_.AddTask(new StandInTask(55), Task::kPriorityLast);
  registry_.MergeNewTasks();
  control_->MoveTo(far, false);
  EXPECT_EQ(control_->GetPosition().x, rect.maxX) << "a map weapon keeps the camera over the map";
}

TEST_F(CameraControlTest, MoveActionsGlideEndAndReplaceEachOther) {
  control_->MoveTo(0.0f, 3000.0f, 0.0f, false);
  OpenClampRect();
  auto* first = new CameraAction(dav::math::Vector3{1000.0f, 3000.0f, 400.0f}, 1.0f);
  EXPECT_EQ(first->GetTypeId(), 9);
  EXPECT_TRUE(first->IsInputEnabled());
  registry_.AddTask(first, Task::kPriorityLast);
  // Initialize starts the timing, which advances in the same frame.
  Frames(1, 0.25f);
  EXPECT_NEAR(control_->GetPosition().x, 250.0f, 1e-2f);
  EXPECT_NEAR(control_->GetMoveProgress(), 0.25f, 1e-5f);
  EXPECT_NEAR(GetCameraMoveProgress(), 0.25f, 1e-5f);
  EXPECT_FALSE(control_->IsMoveFinished());

  // A second move replaces the first and starts from where the camera is.
  auto* second = new CameraAction(dav::math::Vector3{0.0f, 3000.0f, 0.0f}, 0.5f);
  registry_.AddTask(second, Task::kPriorityLast);
  Frames(1, 0.25f);
  EXPECT_NEAR(control_->GetPosition().x, 125.0f, 1e-2f);
  Frames(1, 0.25f);
  EXPECT_EQ(control_->GetPosition(), (dav::math::Vector3{0.0f, 3000.0f, 0.0f}));
  EXPECT_TRUE(control_->IsMoveFinished());
  Frames(1, 0.01f);
  EXPECT_EQ(registry_.FindTask(CameraAction::kTypeMove), nullptr) << "both ended";
  EXPECT_EQ(control_->GetMoveProgress(), 0.0f) << "no timing left";

  // Already there: ends on its first frame without a timing.
  auto* still = new CameraAction(dav::math::Vector3{0.0f, 3000.0f, 0.0f}, 1.0f);
  registry_.AddTask(still, Task::kPriorityLast);
  registry_.MergeNewTasks();
  registry_.RunPass(TaskParam{&buttons_, &mouse_, 0.01f, 0});
  EXPECT_EQ(registry_.GetTiming(CameraControl::kTimingMove, control_.get()), nullptr);
  EXPECT_EQ(registry_.FindTask(CameraAction::kTypeMove), nullptr);
}

TEST_F(CameraControlTest, ACellMoveLooksAtTheCellCentreFromTheCurrentHeight) {
  control_->MoveTo(0.0f, 2000.0f, 0.0f, false);
  const CameraAction action(CellPos{3, 4}, 0.1f);
  EXPECT_EQ(action.GetTarget().x, 350.0f);
  EXPECT_EQ(action.GetTarget().y, 2000.0f);
  EXPECT_NEAR(action.GetTarget().z, 450.0f + 2000.0f * kTan15, 1e-3f);
}

TEST_F(CameraControlTest, ZoomsKeepTheOldFactorUntilDoneAndRefuseOverlaps) {
  auto* zoom = new CameraAction(2.0f, 0.5f);
  EXPECT_EQ(zoom->GetTypeId(), TaskType::kCameraZoom);
  registry_.AddTask(zoom, Task::kPriorityLast);
  Frames(1, 0.25f);
  EXPECT_EQ(control_->GetZoom(), 1.0f) << "still the old factor during the zoom";
  const float f = control_->GetFocalFactor();
  EXPECT_NEAR(camera_.fovY, 2.0f * std::atan(1.0f / (1.5f * f)), 1e-5f);
  // A second zoom while the first is registered is refused.
  control_->StartZoom(4.0f, 0.1f);
  Frames(1, 0.25f);
  EXPECT_EQ(control_->GetZoom(), 2.0f);
  EXPECT_NEAR(camera_.fovY, 2.0f * std::atan(1.0f / (2.0f * f)), 1e-6f);
  Frames(2, 0.25f);
  EXPECT_EQ(control_->GetZoom(), 2.0f) << "the refused zoom never ran";
  EXPECT_EQ(registry_.FindTask(CameraAction::kTypeZoom), nullptr);

  struct Case {
    float zoom, duration;
  };
  // The current factor, a zero duration and a factor without a field of
  // view: each action ends without changing the zoom.
  for (const Case c : {Case{2.0f, 0.5f}, Case{3.0f, 0.0f}, Case{0.0f, 0.5f}, Case{-1.0f, 0.5f}}) {
    registry_.AddTask(new CameraAction(c.zoom, c.duration), Task::kPriorityLast);
    Frames(1, 0.1f);
    EXPECT_EQ(registry_.FindTask(CameraAction::kTypeZoom), nullptr) << c.zoom << " " << c.duration;
    Frames(2, 0.1f);
    EXPECT_EQ(control_->GetZoom(), 2.0f);
  }

  control_->SetFieldOfView(0.5f);
  EXPECT_EQ(control_->GetZoom(), 1.0f);
  EXPECT_NEAR(control_->GetFocalFactor(), 1.0f / std::tan(0.25f), 1e-5f);
  EXPECT_EQ(camera_.fovY, 0.5f);
}

TEST_F(CameraControlTest, ShakeMovesTheCameraButNotItsPlace) {
  control_->MoveTo(100.0f, 3000.0f, 200.0f, false);
  control_->ApplyShakeOffset(7.0f, -5.0f);
  EXPECT_EQ(control_->GetPosition(), (dav::math::Vector3{107.0f, 3000.0f, 195.0f}));
  EXPECT_EQ(control_->GetStoredPosition(), (dav::math::Vector3{100.0f, 3000.0f, 200.0f}));
  control_->ApplyShakeOffset(0.0f, 0.0f);
  EXPECT_EQ(control_->GetPosition(), (dav::math::Vector3{100.0f, 3000.0f, 200.0f}));
}

TEST_F(CameraControlTest, AScriptShakeTremblesAboutThePlaceUntilItEnds) {
  const MersenneTwister saved = GetSharedRandom();
  MersenneTwister::Seed(GetSharedRandom(), 77);
  control_->MoveTo(100.0f, 3000.0f, 200.0f, false);
  auto* shake = new ShakeCamera;
  EXPECT_EQ(shake->GetTypeId(), 96);
  registry_.AddTask(shake, Task::kPriorityLast);
  for (int frame = 0; frame < 8; ++frame) {
    RunRegistryFrame(0.016f, 0);
    // The root applies the offset after the passes.
    control_->ApplyShakeOffset(control_->GetShakeOffset().x, control_->GetShakeOffset().y);
    const dav::math::Vector3 p = control_->GetPosition();
    const float dx = p.x - 100.0f;
    const float dz = p.z - 200.0f;
    const float magnitude = std::sqrt(dx * dx + dz * dz);
    EXPECT_GE(magnitude, 4.999f) << frame;
    EXPECT_LE(magnitude, 10.001f) << frame;
    // Odd frames lean towards -z, even ones towards +z.
    EXPECT_EQ(dz <= 0.0f, frame % 2 == 0) << frame << ": " << dz;
  }
  shake->End();
  RunRegistryFrame(0.016f, 0);
  EXPECT_EQ(control_->GetShakeOffset(), (dav::math::Vector2{0.0f, 0.0f}));
  control_->ApplyShakeOffset(0.0f, 0.0f);
  EXPECT_EQ(control_->GetPosition(), (dav::math::Vector3{100.0f, 3000.0f, 200.0f}));
  GetSharedRandom() = saved;
}

TEST_F(CameraControlTest, TiltTurnsAboutXByTheDifference) {
  control_->LookStraightDown();
  EXPECT_EQ(camera_.farPlane, CameraControl::kFarDistance);
  const dav::math::Vector3 down =
      dav::math::Quaternion::Rotate(camera_.orientation, {0.0f, 0.0f, -1.0f});
  EXPECT_NEAR(down.y, -1.0f, 1e-6f);
  control_->SetTilt(15.0f);
  control_->SetTilt(15.0f);  // no difference, no turn
  const dav::math::Vector3 sight =
      dav::math::Quaternion::Rotate(camera_.orientation, {0.0f, 0.0f, -1.0f});
  EXPECT_NEAR(sight.y, -std::cos(15.0f * kCamPi / 180.0f), 1e-5f);
  EXPECT_NEAR(sight.z, -std::sin(15.0f * kCamPi / 180.0f), 1e-5f) << "leaning towards -z";
  EXPECT_NEAR(control_->GetTiltRotation().x, std::sin(7.5f * kCamPi / 180.0f), 1e-6f);
  EXPECT_NEAR(control_->GetTiltRotation().w, std::cos(7.5f * kCamPi / 180.0f), 1e-6f);
}

TEST_F(CameraControlTest, WithoutAControlActionsEndAtOnce) {
  control_.reset();
  registry_.AddTask(new CameraAction(2.0f, 0.5f), Task::kPriorityLast);
  registry_.AddTask(new CameraAction(CellPos{1, 1}, 0.5f), Task::kPriorityLast);
  Frames(1, 0.1f);
  EXPECT_FALSE(registry_.ExistsAnyTask({CameraAction::kTypeMove, CameraAction::kTypeZoom}));
  FocusCameraOnPoint(10.0f, 10.0f, false, false);
  EXPECT_EQ(registry_.GetNewTasks().size(), 0u);
  EXPECT_EQ(GetCameraMoveProgress(), 0.0f);
}

TEST_F(CameraControlTest, GivesTheCameraBackAsItFoundIt) {
  control_.reset();
  camera_.SetPosition({1.0f, 2.0f, 3.0f});
  camera_.fovY = 0.5f;
  camera_.farPlane = 900.0f;
  const dav::math::Quaternion turn = camera_.orientation;
  control_ = std::make_unique<CameraControl>(&camera_);
  control_->MoveTo(50.0f, 3000.0f, 60.0f, false);
  control_->LookStraightDown();
  control_->SetTilt(15.0f);
  EXPECT_NE(camera_.fovY, 0.5f);
  control_.reset();
  EXPECT_EQ(camera_.position, (dav::math::Vector3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(camera_.orientation, turn);
  EXPECT_EQ(camera_.fovY, 0.5f);
  EXPECT_EQ(camera_.farPlane, 900.0f);
}

// The map's camera on the real renderer's default 3-D camera, set up as
// the map starts it.
class CameraControlScreenTest : public dav::testing::DrawManagerWindowTest {
 protected:
  CameraControlScreenTest() : DrawManagerWindowTest(480, 270, "map camera") {}
  void SetUp() override {
    DrawManagerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetRoot(&registry_);
    ASSERT_NO_FATAL_FAILURE(LoadCameraConstants(&folder_));
    camera_ = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
    ASSERT_NE(camera_, nullptr);
    control_ = std::make_unique<CameraControl>(camera_);
    SetCameraControl(control_.get());
    control_->MoveTo(0.0f, 4000.0f, 800.0f, false);
    control_->LookStraightDown();
    control_->SetTilt(15.0f);
    control_->SetFieldOfView(15.0f * kCamPi / 180.0f);
    control_->ApplyConfigZoom();
  }
  void TearDown() override {
    registry_.DestroyTasks();
    control_.reset();
    SetRoot(nullptr);
    ResetMapConstants();
    DrawManagerWindowTest::TearDown();
  }
  dav::math::Vector3 GroundAtCentre() const {
    const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
    dav::math::Vector3 ground;
    EXPECT_TRUE(ScreenToGround({size.width / 2, size.height / 2}, &ground));
    return ground;
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  dav::Camera* camera_ = nullptr;
  std::unique_ptr<CameraControl> control_;
};

TEST_F(CameraControlScreenTest, AFocusedPointLiesInTheMiddleOfTheScreen) {
  EXPECT_NEAR(control_->GetPosition().y, 2790.0f, 1e-2f);
  const std::unique_ptr<Map> map = MakeCameraMap(30, 30);
  control_->ClampToMap(map.get());
  for (const CellPos cell : {CellPos{5, 5}, CellPos{12, 20}, CellPos{0, 3}}) {
    FocusCameraOnCell(cell, false, true);
    const dav::math::Vector3 ground = GroundAtCentre();
    EXPECT_NEAR(ground.x, cell.x * 100.0f + 50.0f, 0.5f) << cell.x << "," << cell.y;
    EXPECT_NEAR(ground.z, cell.y * 100.0f + 50.0f, 0.5f) << cell.x << "," << cell.y;
    EXPECT_TRUE(control_->IsCellInView(cell, 0, 0.0f, 0.0f));
  }
}

TEST_F(CameraControlScreenTest, TheViewStopsSevenCellsBeyondTheMap) {
  const std::unique_ptr<Map> map = MakeCameraMap(40, 30);
  control_->ClampToMap(map.get());
  const float h = control_->GetPosition().y;
  struct Case {
    float x, z;
  };
  // Pushed past each corner, the view's edges rest on the limits: 7 cells
  // before the first cell and 7 after the last one.
  for (const Case c : {Case{-1e6f, -1e6f}, Case{1e6f, 1e6f}}) {
    control_->MoveTo(c.x, h, c.z, true);
    const GroundRect view = control_->GetViewGroundRect();
    if (c.x < 0) {
      EXPECT_NEAR(view.minX, -700.0f, 0.5f);
      EXPECT_NEAR(view.minZ, -700.0f, 0.5f);
    } else {
      EXPECT_NEAR(view.maxX, 4700.0f, 0.5f);
      EXPECT_NEAR(view.maxZ, 3700.0f, 0.5f);
    }
  }
  // Cells in view with the margin of (m + 2) cells, strictly.
  FocusCameraOnCell({20, 15}, false, true);
  const GroundRect view = control_->GetViewGroundRect();
  // The column `n` cells after the one holding the view's right edge.
  const auto after = [&view](int n) {
    return CellPos{static_cast<int16_t>(std::floor(view.maxX / 100.0f) + n), 15};
  };
  EXPECT_TRUE(control_->IsCellInView(after(2), 0, 0.0f, 0.0f));
  EXPECT_FALSE(control_->IsCellInView(after(3), 0, 0.0f, 0.0f));
  EXPECT_TRUE(control_->IsCellInView(after(3), 1, 0.0f, 0.0f));
  EXPECT_FALSE(control_->IsCellInView(after(2), 0, 100.0f, 0.0f)) << "the offset moves the cell";
}

}  // namespace
}  // namespace TMap
