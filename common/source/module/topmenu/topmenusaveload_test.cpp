#include "common/source/module/topmenu/topmenusaveload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/config/config.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/topmenu/stagestart.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/sampleexs.h"

namespace TopMenu {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

using TaskTest::kFrame;
constexpr int kRowOptions = 6;
constexpr int kRowSaveLoad = 7;

// The top menu over the sample layouts, a real save folder and worker
// threads: one opened stage so that the menu has a series.
class TopMenuSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    SaveLoad::InstallSaveContent();
    Game::ResetAppFlagsForTest();
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Root()));
    ASSERT_TRUE(ModelSample::WriteSampleExs(folder_.Root()));
    // The series select's two dictionaries (the sample data set draws them
    // per series; any texture serves here).
    for (const char* dictionary : {TopMenuTask::kLogoDictionary, TopMenuTask::kSeriesDictionary})
      folder_.Write(dictionary, LayoutSample::BuildTextureDictionary());
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultDefault);
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    dialogZip_ = LayoutSample::BuildDialogPackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(dialogZip_.data()),
                              dialogZip_.size(), CommonLayout::CommonDialog::kPackageName);
    infoZip_ = LayoutSample::BuildInformationMessagePackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(infoZip_.data()), infoZip_.size(),
                              CommonLayout::InformationMessage::kPackageName);
    const uint32_t series = Database::parseSeriesCode("G1400", false);
    const std::string stages =
        DatabaseTest::CountedTable(Database::kStageList, 1, Database::Stage::kSize,
                                   [&](DatabaseTest::Image& image, size_t at, int) {
                                     image.S32(at, 1010).U32(at + 4, series);
                                   })
            .Bytes();
    const std::string seriesTable =
        DatabaseTest::CountedTable(
            Database::kSeriesList, 1, 12,
            [&](DatabaseTest::Image& image, size_t at, int) { image.U32(at, series); })
            .Bytes();
    DatabaseTest::WriteResidentFiles(
        folder_, {{Database::kStageList, stages}, {Database::kSeriesList, seriesTable}});
    ASSERT_TRUE(Database::loadResidentData());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    task_.reset();
    SetSaveDataServiceFactory(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Database::ReleaseResidentData();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    client::Shutdown();
    SaveLoad::SetSaveContent(nullptr);
    SaveLoad::TakePendingSaveLoadRequest();
    SaveLoad::SaveIcon::Release();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  TopMenuTask& StartTask(int cursorRow = 0) {
    GameFlags::SetWord(TopMenuTop::kCursorWord, static_cast<uint32_t>(cursorRow));
    task_ = std::make_unique<TopMenuTask>();
    task_->Start();
    return *task_;
  }
  template <typename T>
  T* Screen(int16_t id) const {
    return static_cast<T*>(task_->GetTask(id));
  }
  TopMenuTop* Top() const { return Screen<TopMenuTop>(kScreenTop); }
  TopMenuSaveLoad* SaveLoadScreen() const { return Screen<TopMenuSaveLoad>(kScreenSaveLoad); }
  int32_t HelpCode() const { return Screen<TopMenuBG>(kScreenBG)->GetBackgroundCode(); }

  // One frame with these buttons newly pressed; every frame notes the
  // screens that were there.
  void Frame(uint32_t pressed = 0) {
    testsupport::RunScreenFrame(*task_, kFrame, pressed);
    if (Screen<TopMenuTrialLoad>(kScreenTrialLoad) != nullptr) ++trialFrames_;
    if (SaveLoadScreen() != nullptr) sawHelpCode_.push_back(HelpCode());
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  bool RunUntilTopInput() {
    return RunUntil([this] { return Top() != nullptr && Top()->GetState() == TopMenuTop::kInput; });
  }
  // The save/load screen hosted by screen 12, once it is in this state.
  SaveLoad::SaveLoadLayout* WaitForScreen(int32_t state) {
    SaveLoad::SaveLoadLayout* screen = nullptr;
    const bool there = RunUntil([&] {
      screen = SaveLoadScreen() != nullptr ? SaveLoadScreen()->GetScreen() : nullptr;
      return screen != nullptr && screen->GetState() == state;
    });
    return there ? screen : nullptr;
  }
  // Opens the list on the menu's cursor row and waits for its input.
  bool OpenList(SaveLoad::SaveLoadLayout* screen) {
    Frame(Input::kConfirm);
    return RunUntil(
        [&] { return screen->GetList().GetState() == SaveLoad::SaveLoadList::kWaiting; });
  }
  static std::string SavePath(int slot) {
    return client::CloudFolder() + "/SaveData/savedata" + std::to_string(slot) + ".dat";
  }
  static size_t SaveFolderEntries() {
    const fs::path folder = client::CloudFolder();
    if (!fs::exists(folder)) return 0;
    size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) n += entry.is_regular_file();
    return n;
  }

  testsupport::TempDataHome home_;
  ScriptTest::DataFolder folder_;
  std::string dialogZip_;
  std::string infoZip_;
  std::unique_ptr<TopMenuTask> task_;
  int trialFrames_ = 0;
  std::vector<int32_t> sawHelpCode_;
};

TEST_F(TopMenuSaveTest, TheSaveLoadRowSavesAndComesBackThenALoadLeavesTheMenuForTheSave) {
  TopMenuTask& task = StartTask(kRowSaveLoad);
  ASSERT_TRUE(RunUntilTopInput());
  Frame(Input::kConfirm);
  EXPECT_EQ(Top()->GetState(), TopMenuTop::kSaveLoadFadeOut);
  SaveLoad::SaveLoadLayout* screen = WaitForScreen(SaveLoad::SaveLoadLayout::kWaiting);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(SaveLoadScreen()->GetMode(), TopMenuSaveLoad::kMenu);
  EXPECT_NE(screen->GetBackground(), nullptr) << "the full menu has its background animation";
  EXPECT_TRUE(Top()->IsSuspended());
  for (int16_t id : {kScreenBG, kScreenEffectBG, kScreenBase})
    EXPECT_TRUE(task.GetTask(id)->IsSuspended()) << id;
  EXPECT_EQ(sawHelpCode_.back(), -3) << "the help line is hidden";
  EXPECT_FALSE(screen->IsRowDisabled(1)) << "saving is allowed from the top menu";

  // Save data into the empty slot 0.
  Frame(Input::kDown);
  ASSERT_EQ(screen->GetCursor(), 1);
  ASSERT_TRUE(OpenList(screen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == SaveLoad::SaveLoadLayout::kWaiting; }));
  EXPECT_TRUE(fs::exists(SavePath(0)));
  // Closing the menu covers the screen in black and brings the top menu
  // back.
  Frame(Input::kCancel);
  float cover = 0.0f;
  ASSERT_TRUE(RunUntil([&] {
    if (SaveLoadScreen() == nullptr) return true;
    cover = std::max(cover, SaveLoadScreen()->GetScreen() != nullptr
                                ? SaveLoadScreen()->GetScreen()->GetCoverAlpha()
                                : 0.0f);
    return false;
  }));
  EXPECT_FLOAT_EQ(cover, 1.0f);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(task.GetEndState(), 0);
  EXPECT_FALSE(task.GetTask(kScreenBG)->IsSuspended());
  EXPECT_EQ(HelpCode(), TopMenuTop::kBackgroundCodes[kRowSaveLoad]);

  // Load it again: the top menu leaves for the scene switch with the save.
  Frame(Input::kConfirm);
  screen = WaitForScreen(SaveLoad::SaveLoadLayout::kWaiting);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetCursor(), 0);
  ASSERT_TRUE(OpenList(screen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != 0; }));
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
  EXPECT_TRUE(SaveLoad::HasPendingSaveLoadRequest());
}

TEST_F(TopMenuSaveTest, TheSaveLoadMenuReturnsToTheTitleWhenAsked) {
  TopMenuTask& task = StartTask(kRowSaveLoad);
  ASSERT_TRUE(RunUntilTopInput());
  Frame(Input::kConfirm);
  SaveLoad::SaveLoadLayout* screen = WaitForScreen(SaveLoad::SaveLoadLayout::kWaiting);
  ASSERT_NE(screen, nullptr);
  Frame(Input::kUp);  // the return-to-title row
  ASSERT_EQ(screen->GetCursor(), SaveLoad::SaveLoadLayout::kTitleRow);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return screen->GetDialog() != nullptr &&
           screen->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != 0; }));
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultTitle);
  EXPECT_FALSE(SaveLoad::HasPendingSaveLoadRequest());
}

TEST_F(TopMenuSaveTest, AfterAStageClearTheSaveListOpensBeforeTheMenuTakesInput) {
  GameFlags::SetWord(TopMenuTop::kSavePromptWord, 1);
  StartTask();
  ASSERT_TRUE(RunUntil([&] { return SaveLoadScreen() != nullptr; }));
  EXPECT_EQ(SaveLoadScreen()->GetMode(), TopMenuSaveLoad::kSavePrompt);
  EXPECT_EQ(GameFlags::GetWord(TopMenuTop::kSavePromptWord), 0u);
  EXPECT_EQ(Top()->GetState(), TopMenuTop::kWaitDialog);
  SaveLoad::SaveLoadLayout* screen = SaveLoadScreen()->GetScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() != SaveLoad::SaveLoadLayout::kSetUp; }));
  // Straight on the list, without the menu, its background or a slot read.
  EXPECT_EQ(screen->GetState(), SaveLoad::SaveLoadLayout::kListOpen);
  EXPECT_EQ(screen->GetBackground(), nullptr);
  EXPECT_EQ(screen->GetCursor(), 1);
  EXPECT_EQ(sawHelpCode_.back(), -3);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(SaveLoadScreen(), nullptr);
  EXPECT_TRUE(fs::exists(SavePath(0)));
  EXPECT_EQ(task_->GetEndState(), 0);
}

TEST_F(TopMenuSaveTest, TheTrialImportFinishesAtOnceAndOnlyALoadLeftPendingLeavesTheMenu) {
  {
    SCOPED_TRACE("nothing to import");
    const int32_t capital = Briefing::GetCapital();
    StartTask();
    ASSERT_TRUE(RunUntilTopInput());
    // The import finishes on its first update; its screen ends on the
    // next.
    EXPECT_EQ(trialFrames_, 2);
    EXPECT_EQ(Screen<TopMenuTrialLoad>(kScreenTrialLoad), nullptr);
    EXPECT_EQ(SaveFolderEntries(), 0u) << "no file read or written";
    EXPECT_EQ(Briefing::GetCapital(), capital);
    EXPECT_EQ(task_->GetEndState(), 0);
    task_.reset();
  }
  {
    SCOPED_TRACE("a load waits");
    SaveLoad::SetPendingSaveLoadRequest(SaveLoad::MakeSaveBuffer(4), 4);
    StartTask();
    ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != 0; }));
    EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
    EXPECT_TRUE(SaveLoad::HasPendingSaveLoadRequest());
  }
}

TEST_F(TopMenuSaveTest, TheOptionsRunInPlaceAndTheEntryChecksRunAgainAfterThem) {
  StartTask(kRowOptions);
  ASSERT_TRUE(RunUntilTopInput());
  trialFrames_ = 0;
  Frame(Input::kConfirm);
  ASSERT_EQ(Top()->GetState(), TopMenuTop::kOptions);
  Config* options = Top()->GetOptions();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetPriority(), 2500);
  EXPECT_EQ(HelpCode(), -3);
  ASSERT_TRUE(RunUntil([&] { return options->GetState() == Config::kPageInput; }));
  // A stage clear noted meanwhile is offered for saving on the way back.
  GameFlags::SetWord(TopMenuTop::kSavePromptWord, 1);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return options->GetState() >= Config::kFadeBack; }));
  ASSERT_TRUE(RunUntil([&] { return SaveLoadScreen() != nullptr; }));
  EXPECT_EQ(Top()->GetOptions(), nullptr);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(trialFrames_, 2) << "the trial check ran again";
  EXPECT_TRUE(fs::exists(SavePath(0)));
  EXPECT_EQ(HelpCode(), TopMenuTop::kBackgroundCodes[kRowOptions]);
}

// The group-dispatch save process as the removal screen sees it: it loads
// for a few frames, then runs its process for a few frames and calls the
// completion callback (or not) before going idle.
class ScriptedService final : public SaveDataService {
 public:
  struct Script {
    int loadingFrames = 2;
    int processFrames = 3;
    bool completes = true;
  };
  explicit ScriptedService(Script script, std::vector<std::string>* log)
      : script_(script), log_(log) {}
  void SetPriority(int32_t priority) override {
    log_->push_back("priority " + std::to_string(priority));
  }
  bool UpdateLoading(float) override { return script_.loadingFrames-- > 0; }
  void Begin(Completion completion, int32_t messageId) override {
    completion_ = std::move(completion);
    log_->push_back("begin " + std::to_string(messageId));
    state_ = 1;
  }
  void Update(const TaskUpdateParam&) override {}
  void StepProcess() override {
    if (state_ == 0) return;
    if (--script_.processFrames > 0) return;
    if (script_.completes) log_->push_back(completion_() ? "completed" : "refused");
    state_ = 0;
  }
  int32_t GetProcessState() const override { return state_; }
  bool IsReady() const override { return true; }
  void Draw() override {}
  void End() override { log_->push_back("end"); }

 private:
  Script script_;
  std::vector<std::string>* log_;
  Completion completion_;
  int32_t state_ = 0;
};

TEST_F(TopMenuSaveTest, TheMapSaveRemovalSetsTheFlagOnlyWhenTheProcessLetsTheStageStart) {
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  struct Case {
    bool completes;
    uint8_t flag;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {true, 1, {"priority 400", "begin 201160", "completed", "end"}},
      {false, 0, {"priority 400", "begin 201160", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completes);
    std::vector<std::string> log;
    SetSaveDataServiceFactory([&] {
      ScriptedService::Script script;
      script.completes = c.completes;
      return std::make_unique<ScriptedService>(script, &log);
    });
    uint8_t flag = 0;
    task_->AddTask(new TopMenuSaveRemove(&flag), kScreenSaveRemove, true, kScreenTop);
    Frame();
    auto* removal = Screen<TopMenuSaveRemove>(kScreenSaveRemove);
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(HelpCode(), -3);
    ASSERT_TRUE(RunUntil([&] { return removal->GetState() == TopMenuSaveRemove::kProcess; }));
    EXPECT_EQ(flag, 0) << "not before the process says so";
    ASSERT_TRUE(RunUntil([&] { return Screen<TopMenuSaveRemove>(kScreenSaveRemove) == nullptr; }));
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(log, c.log);
  }
  // Without a save process the screen ends at once and the flag stays 0.
  SetSaveDataServiceFactory([] { return std::unique_ptr<SaveDataService>(); });
  uint8_t flag = 0;
  task_->AddTask(new TopMenuSaveRemove(&flag), kScreenSaveRemove, true, kScreenTop);
  Frame();
  Frame();
  EXPECT_EQ(Screen<TopMenuSaveRemove>(kScreenSaveRemove), nullptr);
  EXPECT_EQ(flag, 0);
}

TEST_F(TopMenuSaveTest, StartingAStageWithAMapSaveAsksFirstAndDeletesTheSaveOnlyOnYes) {
  {
    // A mid-map save in slot 3, written as the map writes it.
    SaveLoad::MainDataSave mapSave(3);
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mapSave.IsFinished()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      mapSave.Update(param);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(fs::exists(SavePath(3)));
  }
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  // The stage start of the only stage, as the stage select opens it.
  task_->AddTask(new TopMenuStageStart(0, Database::GetStageByIndex(0)), kScreenStageStart, true,
                 kScreenTop);
  TopMenuStageStart* start = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    start = Screen<TopMenuStageStart>(kScreenStageStart);
    return start != nullptr && start->GetState() == TopMenuStageStart::kInput;
  }));
  // The answer is pressed for as long as the removal screen is up: the
  // caution takes it once it has opened.
  auto confirmWith = [&](uint32_t answer) {
    Frame(Input::kConfirm);
    if (!RunUntil([&] { return Screen<TopMenuSaveRemove>(kScreenSaveRemove) != nullptr; }))
      return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Screen<TopMenuSaveRemove>(kScreenSaveRemove) != nullptr) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame(answer);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  };
  Game::SetSoftResetEnabled(true);
  // Cancel: the map save stays and the stage start takes input again.
  ASSERT_TRUE(confirmWith(Input::kCancel));
  ASSERT_TRUE(RunUntil([&] { return start->GetState() == TopMenuStageStart::kInput; }));
  EXPECT_TRUE(fs::exists(SavePath(3)));
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kStartedWord), 0u);
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  // Yes: the map save is deleted and the stage starts.
  ASSERT_TRUE(confirmWith(Input::kConfirm));
  EXPECT_FALSE(fs::exists(SavePath(3)));
  ASSERT_TRUE(RunUntil([&] { return start->GetState() == TopMenuStageStart::kFadeOut; }));
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kStartedWord), 1u);
  EXPECT_EQ(GameFlags::GetWord(TopMenuStageStart::kStageWord), 1010u);
  EXPECT_TRUE(Game::IsSoftResetEnabled());
}

}  // namespace
}  // namespace TopMenu
