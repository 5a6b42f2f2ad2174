#include "common/source/module/title/titlemaintask.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/agreement/agreementpagedialogbase.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/config/config.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/flow/bootcheck.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/title/billboardmovieplayer.h"
#include "common/source/module/title/bootlogo.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titleconfig.h"
#include "common/source/module/title/titlemovie.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/movie/movieplayer.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Title {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

using TaskTest::kFrame;

// The sample data in a temporary working folder, read through the real
// file layer and threads; saves go through the offline platform client's
// real cloud folder.
class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Path()));
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Memory::Manager::Initialize();
    ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
    File::Manager::Start();
    DecompressionPool::Start();
    ASSERT_TRUE(client::Init());
    SaveLoad::InstallSaveContent();
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
    Game::ResetAppFlagsForTest();
    Agreement::GetSystemParameter().Reset();
    Scene::SetSceneResultCode(Scene::kResultDefault);
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    // The message box is a resident layout of the common package.
    dialogZip_ = LayoutSample::BuildDialogPackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(dialogZip_.data()),
                              dialogZip_.size(), CommonLayout::CommonDialog::kPackageName);
  }
  void TearDown() override {
    task_.reset();
    unsetenv("TAVIS_CLIENT_CLOUD");
    unsetenv("TAVIS_CLIENT_CLOUD_QUOTA");
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    SaveLoad::TakePendingSaveLoadRequest();
    SaveLoad::SaveIcon::Release();
    SaveLoad::SetSaveContent(nullptr);
    client::Shutdown();
    DecompressionPool::Stop();
    File::Manager::Stop();
    MwCore::Finalize();
    Memory::Manager::Finalize();
    Language::SetCurrentLanguage(Language::kJapanese);
    Agreement::GetSystemParameter().Reset();
    GameFlags::Clear(false);
    Game::ResetAppFlagsForTest();
    EXPECT_EQ(chdir(previous_), 0);
  }

  TitleMainTask& StartTask() {
    task_ = std::make_unique<TitleMainTask>();
    task_->Start();
    return *task_;
  }
  Title* Screen() const {
    return static_cast<Title*>(task_->GetTask(TitleMainTask::kTitleScreenId));
  }
  int32_t State() const { return Screen() != nullptr ? Screen()->GetState() : -1; }

  // One frame: the layouts, then the task with these newly pressed
  // buttons, then its draw.
  void Frame(uint32_t pressed = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    task_->Draw();
    // Not shown: what the frame drew is dropped instead of piling up for
    // the next drawn frame (nothing when there is no draw manager).
    dav::DrawManager::DiscardFrame();
  }
  // Frames until `done` holds (the task's jobs run on their own threads);
  // false after a minute of real time.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool RunUntilState(int32_t state) {
    return RunUntil([this, state] { return State() == state; });
  }
  // Presses decide on the title's dialog once it waits for an answer.
  bool AnswerDialog(uint32_t pressed) {
    if (!RunUntil([this] {
          return Screen()->GetDialog() != nullptr &&
                 Screen()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
        })) {
      return false;
    }
    Frame(pressed);
    return true;
  }
  // Presses a button on the title's consent page of that kind once it is
  // open and its page has loaded.
  bool AnswerConsentPage(int32_t kind, uint32_t pressed) {
    if (!RunUntil([this, kind] {
          Agreement::AgreementPageDialogBase* page = Screen()->GetConsentPage();
          return page != nullptr && page->GetKind() == kind && page->IsOpened() &&
                 !page->IsCurrentPageLoading();
        })) {
      return false;
    }
    Frame(pressed);
    return true;
  }
  static void WriteSave(int slot) {
    SaveLoad::MainDataSave save(slot);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!save.IsFinished() && std::chrono::steady_clock::now() < deadline) {
      TaskUpdateParam param;
      save.Update(param);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(save.IsSucceeded()) << slot;
  }
  static bool HasCloudFile(const std::string& name) {
    return fs::exists(client::CloudFolder() + "/" + name);
  }
  static void AgreeToEverything() {
    Agreement::SystemParameter& consent = Agreement::GetSystemParameter();
    consent.SetPrivacyPolicyAgreed(true);
    consent.SetAnalyticsAnswered(true);
    consent.SetAnalyticsConsent(false);
  }

  testsupport::TempDataHome home_;
  dav::filesystem::test::TempFolder folder_;
  char previous_[4096] = {};
  std::string dialogZip_;
  std::unique_ptr<TitleMainTask> task_;
};

TEST_F(TitleTest, AFirstStartAsksForConsentOnceAndTheNewGameRowLeavesWithItsResult) {
  TitleMainTask& task = StartTask();
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  // Behind an opaque black fade until the screen has faded in.
  EXPECT_FLOAT_EQ(task.GetFadeAlpha(), 1.0f);
  EXPECT_FALSE(task.IsFadeWhite());
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  EXPECT_TRUE(task.IsFadeDone());
  EXPECT_FLOAT_EQ(task.GetFadeAlpha(), 0.0f);
  Title* title = Screen();
  EXPECT_TRUE(title->IsStartScreen());
  EXPECT_EQ(title->GetSaveFlags(), 0);
  EXPECT_EQ(title->GetTitleNumber(), 0);
  // Without a title number the effect background plays behind the title.
  ASSERT_NE(title->GetEffectBackground(), nullptr);
  EXPECT_STREQ(title->GetEffectBackground()->GetPath(), "data/topmenu/top_bg_4.zip");
  const int32_t rows[] = {Title::kMenuNewGame, Title::kMenuLoad, Title::kMenuSystem,
                          Title::kMenuQuit};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(title->GetMenuTextId(row), rows[row]) << row;
  // No music list file: music 1 plays.
  EXPECT_EQ(BriefingTask::GetPlayingBgmNo(), TitleBgmList::kFallbackMusic);

  // The first button shows the privacy policy, then the analytics
  // question; the answers are kept and saved with the system data.
  Frame(Input::kConfirm);
  EXPECT_EQ(State(), Title::kPrivacyPolicy);
  EXPECT_FALSE(title->IsStartScreen());
  ASSERT_TRUE(AnswerConsentPage(Agreement::kKindPrivacyPolicy, Input::kConfirm));
  ASSERT_TRUE(RunUntilState(Title::kAnalyticsQuestion));
  EXPECT_TRUE(HasCloudFile("System/savedata0.dat"));
  ASSERT_TRUE(AnswerConsentPage(Agreement::kKindAnalytics, Input::kConfirm));
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  EXPECT_EQ(title->GetConsentPage(), nullptr) << "deleted once closed";
  const Agreement::SystemParameter& consent = Agreement::GetSystemParameter();
  EXPECT_TRUE(consent.IsPrivacyPolicyAgreed());
  EXPECT_TRUE(consent.IsAnalyticsAnswered());
  EXPECT_TRUE(consent.IsAnalyticsConsent());
  EXPECT_TRUE(HasCloudFile("System/savedata0.dat"));

  // Back to the start screen; the next button goes straight to the menu.
  Frame(Input::kDown);
  EXPECT_EQ(title->GetCursor(), 1);
  Frame(Input::kCancel);
  EXPECT_EQ(State(), Title::kStartScreen);
  Frame(Input::kConfirm);
  EXPECT_EQ(State(), Title::kMenuOpening);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));

  // The cursor wraps on a fresh press: up from row 0 reaches quit.
  Frame(Input::kUp);
  Frame(Input::kUp);
  EXPECT_EQ(title->GetCursor(), 3);
  Frame(Input::kConfirm);
  EXPECT_TRUE(Game::IsQuitFlagSet());
  Game::ResetAppFlagsForTest();

  Frame(Input::kDown);
  ASSERT_EQ(title->GetCursor(), 0);
  Frame(Input::kConfirm);
  EXPECT_EQ(State(), Title::kLeaveFadeOut);
  ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultNewGame);
  EXPECT_FLOAT_EQ(task.GetFadeAlpha(), 1.0f);
}

// Declining the privacy policy returns to the start screen with nothing
// saved; accepting it saves, and an analytics question answered before is
// not asked again.
TEST_F(TitleTest, ADeclinedPrivacyPolicyReturnsToTheStartAndAnAnsweredQuestionIsNotAskedAgain) {
  Agreement::GetSystemParameter().SetAnalyticsAnswered(true);
  StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(AnswerConsentPage(Agreement::kKindPrivacyPolicy, Input::kCancel));
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  EXPECT_TRUE(Screen()->IsStartScreen());
  EXPECT_FALSE(Agreement::GetSystemParameter().IsPrivacyPolicyAgreed());
  EXPECT_FALSE(HasCloudFile("System/savedata0.dat"));

  Frame(Input::kConfirm);
  ASSERT_TRUE(AnswerConsentPage(Agreement::kKindPrivacyPolicy, Input::kConfirm));
  bool analyticsShown = false;
  ASSERT_TRUE(RunUntil([&] {
    const Agreement::AgreementPageDialogBase* page = Screen()->GetConsentPage();
    analyticsShown = analyticsShown || (page && page->GetKind() == Agreement::kKindAnalytics);
    return State() == Title::kMainMenu;
  }));
  EXPECT_FALSE(analyticsShown);
  EXPECT_TRUE(Agreement::GetSystemParameter().IsPrivacyPolicyAgreed());
  EXPECT_TRUE(HasCloudFile("System/savedata0.dat"));
}

// The system menu's analytics row opens the option page: choosing the
// other setting stores it and saves the system data, choosing the current
// one closes the page and saves nothing.
TEST_F(TitleTest, TheAnalyticsRowOfTheSystemMenuSwitchesTheConsentAndSavesOnlyAChange) {
  AgreeToEverything();
  StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kSubMenu);
  Frame(Input::kDown);
  Frame(Input::kDown);
  ASSERT_EQ(Screen()->GetMenuTextId(Screen()->GetCursor()), Title::kMenuAnalytics);
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed);
    fs::remove(client::CloudFolder() + "/System/savedata0.dat");
    Frame(Input::kConfirm);
    ASSERT_EQ(State(), Title::kAnalyticsSetting);
    // The cursor starts on "on": the first round turns consent on, the
    // second chooses it again.
    ASSERT_TRUE(AnswerConsentPage(Agreement::kKindAnalytics, Input::kConfirm));
    ASSERT_TRUE(RunUntilState(Title::kSubMenu));
    EXPECT_TRUE(Agreement::GetSystemParameter().IsAnalyticsConsent());
    EXPECT_EQ(HasCloudFile("System/savedata0.dat"), changed);
  }
}

TEST_F(TitleTest, ASoftResetWithStartHeldLoadsTheNewestSaveAtOnceElseSlotZeroLoadsFromTheMenu) {
  WriteSave(0);
  WriteSave(4);
  WriteSave(2);  // the newest map save (on equal minutes the lower slot)
  AgreeToEverything();
  {
    // Start still held after the reset.
    GameFlags::SetWord(GameFlags::kSoftResetWord, 1);
    native::testing::LogCapture logged;
    TitleMainTask& task = StartTask();
    ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != BaseTaskHandler::kRunning; }));
    EXPECT_NE(logged.Text().find("[Title] ソフトリセット後のクイックロードを開始します。 2"),
              std::string::npos)
        << logged.Text();
    EXPECT_EQ(GameFlags::GetWord(GameFlags::kSoftResetWord), 0u);
    // The pending save wins over the new-game code at the scene switch.
    EXPECT_TRUE(SaveLoad::HasPendingSaveLoadRequest());
    EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultNewGame);
    SaveLoad::TakePendingSaveLoadRequest();
  }
  Scene::SetSceneResultCode(Scene::kResultDefault);
  // Without the held button: the normal title, whose first row opens the
  // load list on slot 0.
  TitleMainTask& task = StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  EXPECT_EQ(Screen()->GetSaveFlags(), 0x3);
  EXPECT_EQ(Screen()->GetQuickLoadSlot(), 2);
  EXPECT_EQ(Screen()->GetMenuTextId(0), Title::kMenuLoadSlotZero);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kConfirm);
  EXPECT_EQ(State(), Title::kLoadScreen);
  SaveLoad::SaveLoadLayout* screen = Screen()->GetSaveLoadScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(
      RunUntil([&] { return screen->GetList().GetState() == SaveLoad::SaveLoadList::kWaiting; }));
  EXPECT_EQ(screen->GetList().GetSelectedSlot(), 0);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_TRUE(SaveLoad::HasPendingSaveLoadRequest());
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
}

TEST_F(TitleTest, TheLoadRowOpensTheMapDataListOnTheNewestSaveAndClosingItReturnsToTheMenu) {
  WriteSave(4);
  WriteSave(3);  // on equal minutes the lower slot counts as the newest
  AgreeToEverything();
  TitleMainTask& task = StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kLoadScreen);
  SaveLoad::SaveLoadLayout* screen = Screen()->GetSaveLoadScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetBackground(), nullptr) << "no background of its own over the title";
  ASSERT_TRUE(
      RunUntil([&] { return screen->GetList().GetState() == SaveLoad::SaveLoadList::kWaiting; }));
  EXPECT_EQ(screen->GetList().GetSelectedSlot(), 3);
  EXPECT_TRUE(screen->IsRowDisabled(3)) << "nothing is saved from the title";
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  EXPECT_EQ(Screen()->GetSaveLoadScreen(), nullptr);
  EXPECT_FALSE(SaveLoad::HasPendingSaveLoadRequest());
  EXPECT_EQ(task.GetEndState(), BaseTaskHandler::kRunning);
}

// "Load" opens the map saves' list; without map saves it opens the top
// menu's save; without any save it tells the player so.
TEST_F(TitleTest, TheLoadRowShowsWhatCanBeLoadedOrSaysThereIsNothing) {
  AgreeToEverything();
  {
    SCOPED_TRACE("no save");
    StartTask();
    ASSERT_TRUE(RunUntilState(Title::kStartScreen));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntilState(Title::kMainMenu));
    Frame(Input::kDown);
    Frame(Input::kConfirm);
    ASSERT_EQ(State(), Title::kNoSaveNotice);
    ASSERT_NE(Screen()->GetDialog(), nullptr);
    EXPECT_EQ(Screen()->GetDialog()->GetText(), Title::kNoSaveText);
    ASSERT_TRUE(AnswerDialog(Input::kConfirm));
    ASSERT_TRUE(RunUntilState(Title::kMainMenu));
    EXPECT_EQ(Screen()->GetSaveLoadScreen(), nullptr);
    task_.reset();
  }
  SCOPED_TRACE("only the top menu's save");
  WriteSave(0);
  TitleMainTask& task = StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kLoadScreen);
  SaveLoad::SaveLoadLayout* screen = Screen()->GetSaveLoadScreen();
  ASSERT_TRUE(
      RunUntil([&] { return screen->GetList().GetState() == SaveLoad::SaveLoadList::kWaiting; }));
  EXPECT_EQ(screen->GetList().GetSelectedSlot(), 0);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_TRUE(SaveLoad::HasPendingSaveLoadRequest());
}

// Map saves the cloud storage did not take are in the local folder: the
// quick load after a soft reset finds them too.
TEST_F(TitleTest, TheQuickLoadFindsASaveKeptInTheLocalFolder) {
  AgreeToEverything();
  struct Case {
    const char* variable;
    const char* value;
  } cases[] = {{"TAVIS_CLIENT_CLOUD", "0"}, {"TAVIS_CLIENT_CLOUD_QUOTA", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    std::error_code ec;
    fs::remove_all(home_.Path() + "/TAVIS/SaveData", ec);
    setenv(c.variable, c.value, 1);
    {
      SaveLoad::MainDataSave save(3);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Kept locally: the task then reports that the cloud storage failed.
      while (save.GetDialog() == nullptr && std::chrono::steady_clock::now() < deadline) {
        TaskUpdateParam param;
        save.Update(param);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_NE(save.GetDialog(), nullptr);
      ASSERT_EQ(save.GetDialog()->GetText(), "d00930");
    }
    GameFlags::SetWord(GameFlags::kSoftResetWord, 1);
    native::testing::LogCapture logged;
    TitleMainTask& task = StartTask();
    ASSERT_TRUE(RunUntil([&] { return task.GetEndState() != BaseTaskHandler::kRunning; }));
    EXPECT_NE(logged.Text().find("クイックロードを開始します。 3"), std::string::npos)
        << logged.Text();
    EXPECT_TRUE(SaveLoad::TakePendingSaveLoadRequest().image != nullptr);
    task_.reset();
    unsetenv(c.variable);
  }
}

TEST_F(TitleTest, TheSystemMenuSwitchesAndSavesTheLanguageAndDeletesEverySave) {
  WriteSave(0);
  WriteSave(3);
  AgreeToEverything();
  StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kSubMenu);
  Title* title = Screen();
  const int32_t rows[] = {Title::kMenuOptions, Title::kMenuLanguage, Title::kMenuAnalytics,
                          Title::kMenuDelete};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(title->GetMenuTextId(row), rows[row]) << row;

  // The language menu opens on the current language; choosing it again
  // saves nothing.
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kLanguageMenu);
  EXPECT_EQ(title->GetLanguageCursor(), Language::kJapanese);
  for (int i = 0; i < 20; ++i) Frame();
  Frame(Input::kConfirm);
  EXPECT_EQ(State(), Title::kLanguageMenu);
  EXPECT_FALSE(HasCloudFile("System/savedata0.dat"));
  // English: switched and saved, and the menu stays open.
  for (int i = 0; i < 5; ++i) Frame(Input::kDown);
  EXPECT_EQ(title->GetLanguageCursor(), Language::kEnglish);
  Frame(Input::kConfirm);
  EXPECT_EQ(Language::GetLanguage(), Language::kEnglish);
  EXPECT_EQ(State(), Title::kSavingSystemData);
  ASSERT_TRUE(RunUntilState(Title::kLanguageMenu));
  EXPECT_TRUE(HasCloudFile("System/savedata0.dat"));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntilState(Title::kSubMenu));

  // Deleting every save: asked first; then the title starts again.
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kDeleteConfirm);
  EXPECT_EQ(title->GetDialog()->GetText(), "d00971");
  ASSERT_TRUE(AnswerDialog(Input::kConfirm));
  ASSERT_TRUE(RunUntil(
      [&] { return title->GetDialog() != nullptr && title->GetDialog()->GetText() == "d00972"; }));
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultTitle);
  for (const char* gone : {"SaveData/savedata0.dat", "SaveData/header0.dat",
                           "SaveData/savedata3.dat", "SaveData/header3.dat"})
    EXPECT_FALSE(HasCloudFile(gone)) << gone;
}

// The sample layout's row texts glow white; the title makes the glow of
// the menu rows and of the language rows blue and keeps the text white.
TEST_F(TitleTest, TheMenuAndLanguageRowsGlowBlue) {
  AgreeToEverything();
  StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kSubMenu);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kLanguageMenu);
  for (int i = 0; i < 5; ++i) Frame();
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  ASSERT_NE(package, nullptr);
  for (const char* name : {"MenuText", "LanguageText"}) {
    SCOPED_TRACE(name);
    auto* text = package->FindNodeOfClass<LayoutAnime::LayoutNodeEffectText>(
        TitleMainTask::kLayoutName, name);
    ASSERT_NE(text, nullptr);
    const LayoutAnime::Color4 glow = text->GetEffectColor(0);
    EXPECT_FLOAT_EQ(glow.r, 0.0f);
    EXPECT_FLOAT_EQ(glow.g, 0.5f);
    EXPECT_FLOAT_EQ(glow.b, 1.0f);
    EXPECT_FLOAT_EQ(glow.a, 1.0f);
    const LayoutAnime::Color4 colour = text->GetVertexColor(0);
    EXPECT_FLOAT_EQ(colour.r, 1.0f);
    EXPECT_FLOAT_EQ(colour.b, 1.0f);
  }
}

// The options row fades the title out and runs the options menu above it
// at priority 500; leaving the options returns to the system menu that
// opened them, on the options row, behind an opaque black frame that
// fades in.
TEST_F(TitleTest, TheOptionsRowOpensTheOptionsMenuAndLeadsBackToTheSystemMenu) {
  AgreeToEverything();
  StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kSubMenu);
  Frame(Input::kConfirm);
  ASSERT_EQ(State(), Title::kOptionsFadeOut);
  auto options = [this] {
    return static_cast<TitleConfig*>(task_->GetTask(TitleConfig::kScreenId));
  };
  ASSERT_TRUE(RunUntil([&] { return options() != nullptr && options()->GetConfig() != nullptr; }));
  EXPECT_EQ(State(), Title::kOptionsReturn);
  EXPECT_TRUE(Screen()->IsSuspended());
  EXPECT_EQ(options()->GetConfig()->GetPriority(), TitleConfig::kPriority);
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f) << "the options run their own fades";
  ASSERT_TRUE(RunUntil([&] { return options()->GetConfig()->GetState() == Config::kPageInput; }));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return options() == nullptr; }));
  EXPECT_FALSE(Screen()->IsSuspended());
  EXPECT_GT(task_->GetFadeAlpha(), 0.9f) << "black at once";
  EXPECT_EQ(Screen()->GetMenuTextId(0), Title::kMenuOptions) << "the system menu's rows";
  ASSERT_TRUE(RunUntilState(Title::kSubMenu));
  EXPECT_FALSE(Screen()->IsStartScreen());
  EXPECT_EQ(Screen()->GetCursor(), 0);
  EXPECT_EQ(Screen()->GetMenuTextId(0), Title::kMenuOptions);
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);
  // Cancel goes on back through the menus: the main menu, then the start
  // screen.
  Frame(Input::kCancel);
  EXPECT_EQ(State(), Title::kMainMenu);
  Frame(Input::kCancel);
  EXPECT_EQ(State(), Title::kStartScreen);
}

TEST_F(TitleTest, TheResultKindsGiveTheSwitchItsCodes) {
  struct Case {
    int32_t kind;
    int code;
  } cases[] = {{TitleMainTask::kResultKeep, 7},
               {TitleMainTask::kResultTitleAgain, Scene::kResultTitle},
               {TitleMainTask::kResultNewGame, Scene::kResultNewGame},
               {0, Scene::kResultNewGame},
               {9, Scene::kResultNewGame}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Scene::SetSceneResultCode(7);
    TitleMainTask task;
    task.SetResult(c.kind);
    EXPECT_EQ(Scene::GetSceneResultCode(), c.code);
    EXPECT_EQ(task.GetEndState(), BaseTaskHandler::kEndRequested);
  }
}

using Host = TaskTest::HostTask;

// The game's first scenes, as the program starts them: the boot check
// (no system data yet: its message, then fresh system data), the studio
// logo, the auto-save notice, and the title with its menu.
TEST_F(TitleTest, TheBootCheckLogoAndNoticeLeadToTheTitleAndItsMenu) {
  Scene::SetFactory(Scene::kBootCheck,
                    []() -> BaseTaskHandler* { return new GameFlow::BootCheck; });
  RegisterScenes();
  RootTask::ResetFirstBootForTest();
  Host host;
  host.AddChild(TaskCreateInfo(new RootTask, "RootTask"), 1);
  std::vector<std::string> scenes;
  auto frame = [&](uint32_t pressed) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    buttons.held = pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    host.Update(param);
    host.Draw();
    const BaseTaskHandler* scene = host.GetFirstChild();
    if (scene != nullptr && (scenes.empty() || scenes.back() != scene->GetName()))
      scenes.push_back(scene->GetName());
  };
  auto title = [&]() -> Title* {
    auto* task = dynamic_cast<TitleMainTask*>(host.GetFirstChild());
    return task != nullptr ? static_cast<Title*>(task->GetTask(TitleMainTask::kTitleScreenId))
                           : nullptr;
  };
  // Decide every few frames answers the boot check's message, hurries
  // the logo and dismisses the notice; it stops once the title is up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int n = 0;
  while (title() == nullptr || title()->GetState() != Title::kStartScreen) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the title never came";
    frame(title() == nullptr && ++n % 10 == 0 ? static_cast<uint32_t>(Input::kConfirm) : 0u);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(scenes,
            (std::vector<std::string>{"BootCheck", "Title::BootLogo", "Title::TitleMainTask"}));
  EXPECT_TRUE(HasCloudFile("System/savedata0.dat"));
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  frame(Input::kConfirm);
  while (title()->GetState() != Title::kMainMenu) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the menu never came";
    // Yes to the privacy policy, no to analytics.
    const Agreement::AgreementPageDialogBase* page = title()->GetConsentPage();
    uint32_t answer = 0;
    if (page != nullptr && page->IsOpened() && page->GetResult() == 0)
      answer = page->GetKind() == Agreement::kKindPrivacyPolicy ? Input::kConfirm : Input::kCancel;
    frame(answer);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_FALSE(Agreement::GetSystemParameter().IsAnalyticsConsent());
  host.End();
  for (int scene = Scene::kFirst; scene <= Scene::kLast; ++scene) Scene::SetFactory(scene, nullptr);
}

// The title on screen: the design size of 1920 x 1080 in a window of half
// that size, under Xvfb with Mesa's software renderer.
class TitleGlTest : public TitleTest {
 protected:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 540;

  void SetUp() override {
    TitleTest::SetUp();
    if (HasFatalFailure()) return;
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, "title");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
    // The menu texts in the language's fonts (the system's Noto Sans CJK
    // and DejaVu Sans under the game's file names).
    LanguageTest::LinkResidentTestFonts();
    Language::SetupFonts(Language::kJapanese);
  }
  void TearDown() override {
    // The packages' textures go while the device is there.
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    TitleTest::TearDown();
  }

  // Window pixels of one rendered frame: the colour at a design point
  // (y down).
  std::array<int, 3> RenderedPixel(int x, int y) {
    dav::DrawManager::Update(0.0f);
    task_->Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    uint8_t p[4] = {};
    dav::gl::ReadPixels(x / 2, kHeight - 1 - y / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    dav::DrawManager::EndFrame();
    return {p[0], p[1], p[2]};
  }
  // The pixel at the left end of main-menu row `row`, away from its text.
  std::array<int, 3> RowPixel(int row) {
    return RenderedPixel(static_cast<int>(LayoutSample::kTitleFirstRowX) + 12,
                         static_cast<int>(LayoutSample::kTitleFirstRowY +
                                          LayoutSample::kTitleRowStep * static_cast<float>(row)) +
                             28);
  }

  std::unique_ptr<dav::Window> window_;
};

::testing::AssertionResult IsColour(const std::array<int, 3>& pixel, uint32_t rgb) {
  const int want[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                       static_cast<int>(rgb & 0xFF)};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[static_cast<size_t>(i)] - want[i]) > 3) {
      return ::testing::AssertionFailure() << "pixel is " << pixel[0] << "," << pixel[1] << ","
                                           << pixel[2] << ", expected " << std::hex << rgb;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(TitleGlTest, TheTitleShowsItsLogoAndTheMenuRowsWithTheCursorRowLit) {
  AgreeToEverything();
  StartTask();
  // Black until the package is there and the screen has faded in.
  EXPECT_TRUE(IsColour(RenderedPixel(960, 540), 0x000000));
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  const int logoX = static_cast<int>(LayoutSample::kTitleLogoX + LayoutSample::kTitleLogoSize / 2);
  const int logoY = static_cast<int>(LayoutSample::kTitleLogoY + LayoutSample::kTitleLogoSize / 2);
  // The logo's texture arrives from the package's dictionary in the
  // background.
  bool logo = false;
  for (int frame = 0; frame < 600 && !logo; ++frame) {
    Frame();
    logo = IsColour(RenderedPixel(logoX, logoY), 0xF0C040);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(logo) << "the logo sprite";
  // The start screen hides the menu.
  EXPECT_FALSE(IsColour(RowPixel(0), LayoutSample::kTitleRowFocused));
  EXPECT_FALSE(IsColour(RowPixel(1), LayoutSample::kTitleRowNormal));

  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  EXPECT_TRUE(IsColour(RenderedPixel(logoX, logoY), 0xF0C040)) << "the logo stays";
  EXPECT_TRUE(IsColour(RowPixel(0), LayoutSample::kTitleRowFocused));
  for (int row = 1; row < Title::kMenuLines; ++row)
    EXPECT_TRUE(IsColour(RowPixel(row), LayoutSample::kTitleRowNormal)) << row;
  Frame(Input::kDown);
  EXPECT_TRUE(IsColour(RowPixel(0), LayoutSample::kTitleRowNormal));
  EXPECT_TRUE(IsColour(RowPixel(1), LayoutSample::kTitleRowFocused));
}

// The options menu covers the title with its own backdrop (priority 500
// over the title's layouts); a click on its return button leaves it like
// Cancel, with nothing changed and no question.
TEST_F(TitleGlTest, TheOptionsMenuDrawsOverTheTitleAndItsReturnButtonLeavesIt) {
  AgreeToEverything();
  StartTask();
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilState(Title::kMainMenu));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kConfirm);
  auto options = [this] {
    return static_cast<TitleConfig*>(task_->GetTask(TitleConfig::kScreenId));
  };
  ASSERT_TRUE(RunUntil([&] {
    return options() != nullptr && options()->GetConfig() != nullptr &&
           options()->GetConfig()->GetState() == Config::kPageInput;
  }));
  RenderedPixel(0, 0);  // the first frame builds the render nodes
  EXPECT_TRUE(IsColour(RenderedPixel(1500, 600), 0x101830));

  // Over the button, pressed, released: one frame each.
  auto pointer = [this](uint32_t pressed, uint32_t released) {
    Input::MouseState mouse{};
    mouse.x = 1660.0f;
    mouse.y = 68.0f;
    mouse.triggered = pressed;
    mouse.held = pressed;
    mouse.released = released;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    RenderedPixel(0, 0);
  };
  pointer(0, 0);
  pointer(1, 0);
  pointer(0, 1);
  EXPECT_EQ(options()->GetConfig()->GetState(), Config::kPageInput);
  pointer(0, 0);
  EXPECT_EQ(options()->GetConfig()->GetState(), Config::kFadeOut);
  ASSERT_TRUE(RunUntil([&] { return options() == nullptr; }));
  ASSERT_TRUE(RunUntilState(Title::kSubMenu));
}

TEST_F(TitleGlTest, TheOpeningMoviePlaysFirstAndTheTitleFadesInWithItsMusicWhenItEnds) {
  Movie::testing::FrameSourceFactory movies(
      {{TitleMovie::kMoviePath, Movie::testing::PlanarMovie(12, 64, 36)}});
  AgreeToEverything();
  StartTask();
  auto movieScreen = [this] {
    return static_cast<TitleMovie*>(task_->GetTask(TitleMovie::kScreenId));
  };
  ASSERT_TRUE(RunUntil([&] { return movieScreen() != nullptr; }));
  // The title waits behind the movie, hidden and without music; the
  // movie's own overlay does the fading.
  EXPECT_EQ(State(), Title::kFadeIn);
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), -1);
  ASSERT_TRUE(RunUntil([&] {
    return movieScreen() == nullptr ||
           movieScreen()->GetMovie()->GetPlayer()->GetCurrentFrame() >= 0;
  }));
  ASSERT_NE(movieScreen(), nullptr);
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);
  EXPECT_EQ(movies.Opened(), std::vector<std::string>{TitleMovie::kMoviePath});
  ASSERT_TRUE(RunUntil([&] { return movieScreen() == nullptr; }));
  ASSERT_TRUE(RunUntilState(Title::kStartScreen));
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), 1);
  // No title number: no background movie, the effect background instead.
  EXPECT_EQ(Screen()->GetBackgroundMovie(), nullptr);
  EXPECT_NE(Screen()->GetEffectBackground(), nullptr);
}

}  // namespace
}  // namespace Title
