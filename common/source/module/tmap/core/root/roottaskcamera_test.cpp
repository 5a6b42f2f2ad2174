#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tablebytes.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/placeholderscene.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/task/tasklookup.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/window.h"
#include "engine/renderer/deferredsetup.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"
#include "native/window.h"

namespace TMap {
namespace {

class KeyedProbe final : public Task, public KeyedTask {
 public:
  explicit KeyedProbe(uintptr_t key) : Task(8, false), key_(key) {}
  void Update(const TaskParam&) override {}
  uintptr_t GetLookupKey() const override { return key_; }

 private:
  uintptr_t key_;
};

class NamedProbe final : public Task, public NamedTask {
 public:
  explicit NamedProbe(std::string name) : Task(45, false), name_(std::move(name)) {}
  void Update(const TaskParam&) override {}
  std::string_view GetLookupName() const override { return name_; }

 private:
  std::string name_;
};

class SortieProbe final : public Task, public SortieUnitShower {
 public:
  SortieProbe() : Task(TaskType::kPlayerSallyOperation, false) {}
  void Update(const TaskParam&) override {}
  void ShowSortieUnit(intptr_t argument) override { shown = argument; }
  intptr_t shown = -1;
};

// The map reached through the program's scene switch, as the game flow
// reaches it, over the sample data's map files (no renderer); the tests
// look at the camera before the stage has loaded.
class MapCameraRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemBuffer::GetConfigParameter().Reset();
    ASSERT_NO_FATAL_FAILURE(TMapTest::PrepareMapScenes());
    // The game flow's stage word: the sample's first stage.
    GameFlags::SetWord(1, TMapTest::SampleMapData::kStage);
    ::RootTask::ResetFirstBootForTest();
    Game::ResetAppFlagsForTest();
    host_.AddChild(TaskCreateInfo(new ::RootTask, "RootTask"), 1);
    ASSERT_NO_FATAL_FAILURE(WalkToMap());
  }
  void WalkToMap() {
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      Frame(Input::kConfirm);
      Frame(0);
    }
    map_ = Map();
    ASSERT_NE(map_, nullptr);
  }
  void TearDown() override {
    host_.End();
    EXPECT_EQ(GetCameraControl(), nullptr) << "the camera goes with the map";
    TMapTest::ReleaseMapScenes();
    SystemBuffer::GetConfigParameter().Reset();
  }
  void Frame(uint32_t triggered) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, 0.016f});
  }
  RootTask* Map() const { return dynamic_cast<RootTask*>(host_.GetFirstChild()); }

  TMapTest::SampleMapData data_;
  TaskTest::HostTask host_;
  RootTask* map_ = nullptr;
};

TEST_F(MapCameraRootTest, TheMapStartsItsCameraAtTheOptionsHeightAndARestartKeepsIt) {
  CameraControl* camera = GetCameraControl();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetTilt(), 15.0f);
  EXPECT_NEAR(camera->GetFocalFactor(), 7.5958f, 1e-3f);
  // The options' default is the automatic zoom's 35 %; before a map the
  // clamp rectangle is empty, so x and z are 0.
  EXPECT_NEAR(camera->GetPosition().y, 2790.0f, 1e-2f);
  EXPECT_EQ(camera->GetPosition().x, 0.0f);
  EXPECT_EQ(camera->GetPosition().z, 0.0f);

  SystemBuffer::GetConfigParameter().Set(SystemBuffer::ConfigParameter::kCamera, 50);
  camera->SetTilt(20.0f);
  map_->RestartStage();
  Frame(0);
  EXPECT_EQ(GetCameraControl(), camera) << "a restart in place keeps the control";
  EXPECT_EQ(camera->GetTilt(), 20.0f) << "and does not set the camera up again";
  EXPECT_NEAR(camera->GetPosition().y, 3300.0f, 1e-2f);
}

TEST_F(MapCameraRootTest, ZoomStepsReplaceEachOtherAndReachTheScale) {
  CameraControl* camera = GetCameraControl();
  ASSERT_NE(camera, nullptr);
  map_->ZoomCamera(1.0f);
  EXPECT_EQ(map_->FindTask(CameraAction::kTypeZoom), nullptr) << "already at that scale";
  map_->ZoomCamera(2.0f);
  Task* first = map_->FindTask(CameraAction::kTypeZoom);
  ASSERT_NE(first, nullptr);
  map_->ZoomCamera(1.5f);
  Task* second = map_->FindTask(CameraAction::kTypeZoom);
  EXPECT_NE(second, first) << "the older step ended";
  // The first step's zoom never started, so the second one runs.
  for (int i = 0; i < 10; ++i) Frame(0);
  EXPECT_EQ(camera->GetZoom(), 1.5f);
  EXPECT_EQ(map_->FindTask(CameraAction::kTypeZoom), nullptr);
}

TEST_F(MapCameraRootTest, KeyedLookUpsSearchNewTasksFirstAndIgnoreTheState) {
  auto* liveBlink = new KeyedProbe(7);
  auto* goal = new NamedProbe("goal A");
  auto* sortie = new SortieProbe;
  map_->AddTask(liveBlink, Task::kPriorityLast);
  map_->AddTask(goal, Task::kPriorityLast);
  map_->AddTask(sortie, Task::kPriorityLast);
  Frame(0);
  auto* newBlink = new KeyedProbe(7);
  map_->AddTask(newBlink, Task::kPriorityLast);
  goal->End();
  EXPECT_EQ(map_->FindBlinkAroundUnitClass(7), newBlink);
  EXPECT_EQ(map_->FindBlinkAroundUnitClass(8), nullptr);
  EXPECT_EQ(map_->FindGoalAreaRenderer("goal A"), goal) << "ended, not yet reaped";
  EXPECT_EQ(map_->FindGoalAreaRenderer("goal B"), nullptr);

  map_->ShowSortieUnit(12);
  EXPECT_EQ(sortie->shown, 12);
  sortie->End();
  Frame(0);
  map_->ShowSortieUnit(13);  // no sortie placement: nothing
}

TEST_F(MapCameraRootTest, TheStageTextsStayOnlyForAClosingTalkWhichAClearedStageLeadsTo) {
  struct Case {
    uint8_t stageFlags;
    RootTask::ExitKind exit;
    bool textsKept;
    Scene::Id next;
  };
  // The texts and stage records go into the sample data set the map reads.
  ScriptTest::DataFolder& folder = data_.Folder();
  folder.Write("data/language/japanese/TMapStringTable.tbl",
               LanguageTest::BuildTable({{1, "stage text"}}));
  for (const Case c : {Case{0x01, RootTask::kExitStageClear, true, Scene::kStageCommentClosing},
                       Case{0x01, RootTask::kExitGameOverTitle, true, Scene::kTopMenu},
                       Case{0x02, RootTask::kExitStageClear, false, Scene::kTopMenu}}) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.stageFlags} << " exit " << c.exit);
    const auto stages = DatabaseTest::CountedTable(
        Database::kStageList, 1, 104, [&c](DatabaseTest::Image& t, size_t at, int) {
          t.S32(at, 1010).S32(at + 16, 1).U8(at + 99, c.stageFlags);
        });
    DatabaseTest::WriteResidentFiles(folder, {{Database::kStageList, stages.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(Language::LoadTable("TMapStringTable"));
    GameFlags::SetWord(GameFlags::kClosingTalkStageWord, 0);
    Scene::SetSceneResultCode(Scene::kResultDefault);

    const Sound::DuckingSettings before = Sound::GetDucking();
    Sound::SetDucking(Sound::kDuckingNone, -1.0f, -1.0f);
    // The map plays the stage's first variant, as the game's stage start
    // gives it.
    GetCurrentStageRecord().stageNumber = 1011;
    map_->EndScene(c.exit);
    Frame(0);
    ASSERT_EQ(Map(), nullptr) << "the map ended";
    EXPECT_EQ(Language::FindTable("TMapStringTable") != nullptr, c.textsKept);
    const auto* next = dynamic_cast<const GameFlow::PlaceholderScene*>(host_.GetFirstChild());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetScene(), c.next);
    EXPECT_EQ(GameFlags::GetWord(GameFlags::kClosingTalkStageWord),
              c.next == Scene::kStageCommentClosing ? 1013u : 0u);
    EXPECT_EQ(Sound::GetDucking().kind, Sound::kDuckingVoice) << "voices duck again";
    Sound::SetDucking(before.kind, before.time, before.level);
    Language::UnloadTable("TMapStringTable");
    Database::ReleaseResidentData();
    ASSERT_NO_FATAL_FAILURE(WalkToMap());
  }
}

// The same map on the real renderer: its camera is the default 3-D
// layer's.
class MapCameraRootScreenTest : public MapCameraRootTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(320, 180, "map root camera");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {320.0f, 180.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    graphics_ = true;
    camera_ = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
    ASSERT_NE(camera_, nullptr);
    camera_->SetPosition({1.0f, 2.0f, 80.0f});
    before_ = {camera_->position, camera_->orientation, camera_->fovY, camera_->farPlane};
    MapCameraRootTest::SetUp();
  }
  void TearDown() override {
    if (graphics_) {
      MapCameraRootTest::TearDown();
      dav::DrawManager::Finalize();
    }
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  std::unique_ptr<dav::Window> window_;
  bool graphics_ = false;
  dav::Camera* camera_ = nullptr;
  // The camera as the test placed it before the map.
  struct {
    dav::math::Vector3 position;
    dav::math::Quaternion orientation;
    float fovY = 0.0f;
    float farPlane = 0.0f;
  } before_;
};

TEST_F(MapCameraRootScreenTest, TheMapTurnsTheSharedCameraAndGivesItBackClean) {
  ASSERT_EQ(GetCameraControl()->GetCamera(), camera_);
  // Looking down on the ground, tilted towards -z, at the options' height.
  const dav::math::Vector3 sight =
      dav::math::Quaternion::Rotate(camera_->orientation, {0.0f, 0.0f, -1.0f});
  EXPECT_NEAR(sight.y, -std::cos(15.0f * 3.1415927f / 180.0f), 1e-5f);
  EXPECT_LT(sight.z, 0.0f);
  EXPECT_NEAR(camera_->position.y, 2790.0f, 1e-2f);
  EXPECT_EQ(camera_->farPlane, CameraControl::kFarDistance);
  EXPECT_NEAR(camera_->fovY, 15.0f * 3.1415927f / 180.0f, 1e-6f);

  dav::Layer* flat = dav::DrawManager::Get2dLayer().layer;
  dav::Layer* deep = dav::DrawManager::Get3dLayers().defaultLayer;
  flat->colorAdjust.enable = true;
  deep->colorAdjust.monochrome = true;
  dav::RunDeferredSetup();
  ASSERT_FALSE(dav::IsDeferredSetupRequested());
  map_->EndScene(RootTask::kExitStageClear);
  Frame(0);
  ASSERT_EQ(Map(), nullptr);
  // The next mode's objects are made at the next frame's start.
  EXPECT_TRUE(dav::IsDeferredSetupRequested());
  dav::RunDeferredSetup();
  EXPECT_EQ(flat->colorAdjust, dav::ColorCorrectionParameter{});
  EXPECT_EQ(deep->colorAdjust, dav::ColorCorrectionParameter{});
  EXPECT_EQ(camera_->position, before_.position);
  EXPECT_EQ(camera_->orientation, before_.orientation);
  EXPECT_EQ(camera_->fovY, before_.fovY);
  EXPECT_EQ(camera_->farPlane, before_.farPlane);
  ASSERT_NO_FATAL_FAILURE(WalkToMap());
}

}  // namespace
}  // namespace TMap
