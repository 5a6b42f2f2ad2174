#include "common/source/module/flow/roottask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/placeholderscene.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "native/testsupport/logcapture.h"

namespace {

// The transition table, case by case.
TEST(SceneTransitions, NextSceneFollowsTheEndedSceneAndItsResultCode) {
  struct Case {
    int ended;
    int code;
    uint32_t word0;
    Scene::Id next;
  } cases[] = {
      {1, 0, 0, Scene::kBootLogo},
      {1, 7, 0, Scene::kBootLogo},
      {2, 0, 0, Scene::kTitle},
      {3, 2, 0, Scene::kNewGame},
      {3, 1, 0, Scene::kTitle},
      {3, 0, 0, Scene::kTopMenu},
      {3, 3, 0, Scene::kTopMenu},
      {3, -1, 0, Scene::kTopMenu},
      {4, 9, 0, Scene::kTopMenu},
      {5, 1, 0, Scene::kTitle},
      {5, 3, 0, Scene::kBriefingRoom},
      {5, 5, 0, Scene::kQuestList},
      {5, 6, 0, Scene::kGroupDispatch},
      {5, 7, 0, Scene::kGallery},
      {5, 8, 0, Scene::kEditBgm},
      {5, 9, 0, Scene::kConfig},
      {5, 0, 0, Scene::kStageCommentOpening},
      {5, 2, 0, Scene::kStageCommentOpening},
      {5, 4, 0, Scene::kStageCommentOpening},
      {5, 10, 0, Scene::kStageCommentOpening},
      {5, -5, 0, Scene::kStageCommentOpening},
      {6, 6, 0, Scene::kGroupDispatch},
      {6, 5, 0, Scene::kTopMenu},
      {7, 1, 0, Scene::kTacticalMap},
      {8, 1, 0, Scene::kTitle},
      {8, 10, 0, Scene::kStageCommentClosing},
      {8, 4, 0, Scene::kTopMenu},
      {8, 0, 1, Scene::kTopMenu},
      {14, 0, 1, Scene::kEndroll},
      {14, 3, 2, Scene::kTopMenu},
      {14, 0, 0, Scene::kTopMenu},
      {9, 1, 1, Scene::kTopMenu},
      {10, 1, 0, Scene::kTopMenu},
      {11, 2, 0, Scene::kTopMenu},
      {12, 6, 0, Scene::kTopMenu},
      {13, 1, 0, Scene::kTopMenu},
      {15, 1, 1, Scene::kTopMenu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scene::NextScene(c.ended, c.code, c.word0), c.next)
        << "scene " << c.ended << " code " << c.code << " word 0 " << c.word0;
  }
}

// What the scene tasks record: every scene created, by number.
std::vector<int>& Created() {
  static std::vector<int> created;
  return created;
}
// A scene whose Start refuses to run.
int g_refusingScene = 0;

class TestScene : public BaseTaskHandler {
 public:
  explicit TestScene(int id) : id_(id) {}
  void Start() override {
    Created().push_back(id_);
    if (id_ == g_refusingScene) SetEndState(kEndRefused);
  }
  void Update(const TaskUpdateParam&) override {}
  void Draw() override {}
  void End() override {}
  int id() const { return id_; }

 private:
  int id_;
};

template <int N>
BaseTaskHandler* MakeScene() {
  return new TestScene(N);
}

// The owner the root task runs under, as the task manager holds it.
using Host = TaskTest::HostTask;

// The title-play events the switch sent: with the player's consent and
// no log-in they wait in the offline store (interface 5, "start" for 1).
std::vector<std::string> TitlePlays() {
  std::vector<std::string> plays;
  for (const Kpi::OfflineRecord& r : Kpi::GetOfflineDataBank().Records()) {
    const std::string payload(r.payload.begin(), r.payload.end());
    if (r.interfaceId == 5)
      plays.push_back(payload.find("start") != std::string::npos ? "start" : "?");
  }
  return plays;
}

class SceneSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Scene::Factory factories[] = {
        &MakeScene<1>,  &MakeScene<2>,  &MakeScene<3>,  &MakeScene<4>,  &MakeScene<5>,
        &MakeScene<6>,  &MakeScene<7>,  &MakeScene<8>,  &MakeScene<9>,  &MakeScene<10>,
        &MakeScene<11>, &MakeScene<12>, &MakeScene<13>, &MakeScene<14>, &MakeScene<15>};
    for (int i = 0; i < 15; ++i) Scene::SetFactory(i + 1, factories[i]);
    Created().clear();
    g_refusingScene = 0;
    Kpi::Settings settings;
    settings.baseUrl = "https://telemetry.invalid/000000/api/";
    Kpi::SetSettings(settings);
    Agreement::GetSystemParameter().SetAnalyticsConsent(true);
    Kpi::Initialize();
    Kpi::GetOfflineDataBank().Clear();
    RootTask::ResetFirstBootForTest();
    Game::ResetAppFlagsForTest();
    GameFlags::Clear(false);
    host_.AddChild(TaskCreateInfo(new RootTask, "RootTask"), 1);
  }
  void TearDown() override {
    host_.End();
    for (int i = 1; i <= 15; ++i) Scene::SetFactory(i, nullptr);
    Kpi::SetSettings(Kpi::Settings{});
    Kpi::ResetServiceState();
    Kpi::GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().Reset();
    SaveLoad::TakePendingSaveLoadRequest();
    GameFlags::Clear(false);
  }

  // One frame of the owner.
  void Frame() { host_.Update(TaskUpdateParam{}); }
  // The running scene ends with a result code. In the next frame the
  // owner reaps it, the root task is back in its place and, updated in
  // the same walk, creates the following scene.
  void EndScene(int code) {
    Scene::SetSceneResultCode(code);
    host_.GetFirstChild()->RequestEnd();
    Frame();
  }
  int Running() const {
    auto* scene = dynamic_cast<TestScene*>(host_.GetFirstChild());
    return scene ? scene->id() : 0;
  }

  Host host_;
};

TEST_F(SceneSwitchTest, ScenesTakeTheRootTasksPlaceAndFollowTheirResultCodes) {
  EXPECT_FALSE(Game::IsSoftResetEnabled()) << "the first start switches the soft reset off";
  EXPECT_FALSE(RootTask::IsFirstBoot());
  Scene::SetSceneResultCode(4);
  Frame();
  ASSERT_EQ(Running(), Scene::kBootCheck);
  BaseTaskHandler* scene = host_.GetFirstChild();
  EXPECT_STREQ(scene->GetName(), "BootCheck");
  EXPECT_EQ(scene->GetPriority(), 1);
  EXPECT_EQ(scene->GetUserParam(), 0);
  ASSERT_NE(scene->GetReplaced(), nullptr);
  auto* root = static_cast<RootTask*>(scene->GetReplaced());
  EXPECT_EQ(root->GetCurrentScene(), Scene::kBootCheck);
  EXPECT_EQ(root->GetNextScene(), Scene::kNone);
  EXPECT_EQ(Scene::GetSceneResultCode(), 0) << "cleared when a scene is created";

  // Boot check, logos, title (a new game), new game, top menu (group
  // dispatch, whose name keeps 31 characters), top menu again, a stage.
  const struct {
    int code;
    Scene::Id next;
    const char* name;
  } walk[] = {
      {3, Scene::kBootLogo, "Title::BootLogo"},
      {0, Scene::kTitle, "Title::TitleMainTask"},
      {2, Scene::kNewGame, "NewGame::InitNewGame"},
      {0, Scene::kTopMenu, "TopMenu::TopMenuTask"},
      {6, Scene::kGroupDispatch, "GroupDispatch::GroupDispatchTas"},
      {0, Scene::kTopMenu, "TopMenu::TopMenuTask"},
      {4, Scene::kStageCommentOpening, "StageComment::StageCommentTask"},
      {0, Scene::kTacticalMap, "TMap::RootTask"},
      {10, Scene::kStageCommentClosing, "StageComment::StageCommentTask"},
      {0, Scene::kTopMenu, "TopMenu::TopMenuTask"},
      {9, Scene::kConfig, "::Config"},
  };
  for (const auto& step : walk) {
    EndScene(step.code);
    ASSERT_EQ(Running(), step.next) << step.name;
    EXPECT_STREQ(host_.GetFirstChild()->GetName(), step.name);
    EXPECT_EQ(Scene::GetSceneResultCode(), 0);
  }
  // The closing talk leads to the staff roll only while word 0 is 1.
  EndScene(0);
  GameFlags::SetWord(GameFlags::kCompletionWord, 1);
  EndScene(4);
  EndScene(0);
  EndScene(10);
  ASSERT_EQ(Running(), Scene::kStageCommentClosing);
  EndScene(0);
  EXPECT_EQ(Running(), Scene::kEndroll);
  EXPECT_TRUE(TitlePlays().empty());
}

TEST_F(SceneSwitchTest, AfterASoftResetThePassStartsWithTheTitle) {
  Frame();
  ASSERT_EQ(Running(), Scene::kBootCheck);
  host_.End();  // the teardown of a soft reset
  Game::SetSoftResetEnabled(true);
  host_.AddChild(TaskCreateInfo(new RootTask, "RootTask"), 1);
  Frame();
  EXPECT_EQ(Running(), Scene::kTitle);
  EXPECT_TRUE(Game::IsSoftResetEnabled()) << "only the first start switches it off";
}

TEST_F(SceneSwitchTest, ARefusedSceneCountsAsEndedWithResultCodeZero) {
  g_refusingScene = Scene::kTitle;
  Frame();
  EndScene(0);
  EndScene(0);  // the title refuses to start: the root task stays
  ASSERT_STREQ(host_.GetFirstChild()->GetName(), "RootTask");
  EXPECT_EQ(static_cast<RootTask*>(host_.GetFirstChild())->GetCurrentScene(), Scene::kTitle);
  Frame();
  EXPECT_EQ(Running(), Scene::kTopMenu);
  EXPECT_EQ(Created(), (std::vector<int>{1, 2, 3, 5}));
}

// Main data with the given save type (3 with a running map) and a few
// progress words, as the load job hands it over.
class SavedMap : public GameFlow::RunningMap {
 public:
  int32_t GetStageNumber() const override { return 1010; }
  bool GetTurnCounter(int32_t* turn) const override {
    *turn = 3;
    return true;
  }
  int16_t GetStageBgmNo() const override { return 0; }
  void WriteState(SaveLoad::SaveStream& stream) override {
    const uint8_t state[] = {9, 8, 7};
    stream.WriteBytes(state, sizeof(state));
  }
};

std::vector<uint8_t> MainImage(int32_t type) {
  SavedMap map;
  if (type == SaveLoad::kSaveTypeMap) GameFlow::SetRunningMap(&map);
  GameFlow::SetStaffRollRunning(type == SaveLoad::kSaveTypeEndroll);
  GameFlags::SetWord(12, 0x1234);
  SaveLoad::SaveStream stream;
  stream.Create(SaveLoad::kSaveTypeTopMenu);
  EXPECT_EQ(SaveLoad::SaveMainData(stream), type);
  GameFlow::SetRunningMap(nullptr);
  GameFlow::SetStaffRollRunning(false);
  GameFlags::SetWord(12, 0);
  return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetCapacity());
}

TEST_F(SceneSwitchTest, APendingSaveIsServedBeforeTheResultCode) {
  Army::initTable();
  ASSERT_TRUE(GameState::initPools());
  const std::vector<uint8_t> topMenu = MainImage(SaveLoad::kSaveTypeTopMenu);
  std::vector<uint8_t> foreign = topMenu;
  foreign[2] = 'X';
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    Scene::Id next;
    bool titlePlay;
  } cases[] = {
      {"top-menu save", MainImage(SaveLoad::kSaveTypeTopMenu), Scene::kTopMenu, true},
      {"map save", MainImage(SaveLoad::kSaveTypeMap), Scene::kTacticalMap, true},
      {"staff-roll save", MainImage(SaveLoad::kSaveTypeEndroll), Scene::kTopMenu, true},
      {"refused save", foreign, Scene::kBootCheck, false},
      {"cut-short image", std::vector<uint8_t>(topMenu.begin(), topMenu.begin() + 60),
       Scene::kBootCheck, false},
  };
  Frame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kpi::GetOfflineDataBank().Clear();
    GameFlags::SetWord(200, 77);  // words 128..255 are never part of a save
    SaveLoad::SaveBuffer image = SaveLoad::MakeSaveBuffer(c.image.size());
    std::memcpy(image.get(), c.image.data(), c.image.size());
    SaveLoad::SetPendingSaveLoadRequest(std::move(image), c.image.size());
    EndScene(Scene::kResultGallery);  // ignored: the pending save wins
    EXPECT_EQ(Running(), c.next);
    EXPECT_FALSE(SaveLoad::HasPendingSaveLoadRequest());
    const std::vector<std::string> titlePlays =
        c.titlePlay ? std::vector<std::string>{"start"} : std::vector<std::string>{};
    EXPECT_EQ(TitlePlays(), titlePlays);
    EXPECT_EQ(GameFlags::GetWord(200), 0u);
    EXPECT_EQ(GameFlags::GetWord(12), c.titlePlay ? 0x1234u : 0u);
    EXPECT_EQ(GameFlow::HasLoadedMapState(), c.next == Scene::kTacticalMap);
    const std::vector<uint8_t> mapState =
        c.next == Scene::kTacticalMap ? std::vector<uint8_t>{9, 8, 7} : std::vector<uint8_t>{};
    EXPECT_EQ(GameFlow::TakeLoadedMapState(), mapState);
  }
  GameState::releasePools();
}

TEST(SceneFactories, ScenesWithoutAModeRunAPlaceholderThatTheButtonsEnd) {
  TaskCreateInfo info;
  EXPECT_FALSE(RootTask::CreateSceneTask(0, &info));
  EXPECT_FALSE(RootTask::CreateSceneTask(16, &info));
  EXPECT_EQ(info.task, nullptr);

  Game::ResetAppFlagsForTest();
  Game::SetSoftResetEnabled(false);
  Input::ButtonState confirm{}, cancel{}, none{};
  confirm.triggered = Input::kConfirm;
  cancel.triggered = Input::kCancel;
  const struct {
    int scene;
    const Input::ButtonState* press;
    int code;
  } cases[] = {{Scene::kTitle, &confirm, 0}, {Scene::kTacticalMap, &cancel, 1}};
  for (const auto& c : cases) {
    native::testing::LogCapture log;
    ASSERT_TRUE(RootTask::CreateSceneTask(c.scene, &info));
    std::unique_ptr<BaseTaskHandler> scene(info.task);
    EXPECT_STREQ(info.name, Scene::GetTaskName(c.scene));
    EXPECT_EQ(info.userParam, 0);
    ASSERT_NE(dynamic_cast<GameFlow::PlaceholderScene*>(scene.get()), nullptr);
    scene->Start();
    EXPECT_TRUE(log.Contains(std::string(Scene::GetTaskName(c.scene)) + ": not built yet"));
    EXPECT_NE(scene->FindChild("SampleModelView"), nullptr) << "the sample model shows meanwhile";
    EXPECT_NE(scene->FindChild("LayoutSampleScreen"), nullptr);
    Scene::SetSceneResultCode(5);
    scene->Update(TaskUpdateParam{&none, nullptr, 0.016f});
    EXPECT_EQ(scene->GetEndState(), BaseTaskHandler::kRunning);
    scene->Update(TaskUpdateParam{c.press, nullptr, 0.016f});
    EXPECT_EQ(scene->GetEndState(), BaseTaskHandler::kEndRequested);
    EXPECT_EQ(Scene::GetSceneResultCode(), c.code);
    scene->End();
    EXPECT_FALSE(scene->HasChildren());
  }
  // Standing in for the title, it lets the soft reset work again.
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  Scene::SetSceneResultCode(0);
}

}  // namespace
