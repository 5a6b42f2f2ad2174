// The gallery over the generated sample data, created as the scene switch
// creates it and driven by the player's buttons: the menu, its wrapping
// cursor, the screens it opens and their way back, the staff roll and
// leaving.

#include "common/source/module/gallery/gallerytask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/commonlayout/warrecords.h"
#include "common/source/module/credit/credittask.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Gallery {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
using Entry = GalleryMenu::Entry;

class GalleryTest : public ::testing::Test {
 protected:
  // The sample data is generated once for the suite: every case reads it
  // and the one that patches a file puts it back.
  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder;
    const std::string command =
        "cd '" + folder_->Root() + "' && python3 -B -c \"import sys; sys.path.insert(0, '" +
        native::testing::SourceDir() +
        "/tools/sampledata'); import credits, languages, masterdata; languages.build('.'); "
        "masterdata.build('.'); credits.build('.')\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The packages the gallery and the screens it opens read.
    ASSERT_TRUE(LayoutSample::WriteGalleryData(folder_->Root()));
    ASSERT_TRUE(LayoutSample::WriteCreditData(folder_->Root()));
    folder_->Write(LayoutSample::kCommonPackagePath, LayoutSample::BuildCommonPackage());
    folder_->Write(LayoutSample::kTutorialDialogPackagePath,
                   LayoutSample::BuildTutorialDialogPackage());
    folder_->Write(LayoutSample::kTutorialListPackagePath,
                   LayoutSample::BuildTutorialListPackage());
    folder_->Write(LayoutSample::kWarRecordPackagePath, LayoutSample::BuildWarRecordPackage());
    // Every external layout the common layouts load at start-up.
    for (const char* file : LayoutAnime::kExternalLayoutFiles) {
      const std::string name(file);
      const std::string stem = name.substr(0, name.rfind('.'));
      folder_->Write(std::string(LayoutAnime::kExternalPackageFolder) + name,
                     stem == "scrollBar" ? LayoutSample::BuildScrollBarPackage()
                                         : LayoutSample::BuildExternalPackage(stem));
    }
    folder_->Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                    {"sa00040.hqa", "HQA-cancel"},
                                                                    {"sa00070.hqa", "HQA-refuse"},
                                                                    {"sa00140.hqa", "HQA-move"}}));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    Sound::LoadSystemBank();
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    Language::SetCurrentLanguage(Language::kEnglish);
    GameState::SetEnvironment(&environment_);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultGallery);
  }
  // What the game loads at start-up before any scene, then the gallery as
  // the scene switch makes it.
  void StartGallery() {
    for (const char* name : {"messagestring", "MachineSpecList", "CharacterSpecList_ps",
                             "StageList", "SpecProfileList", "MiscData", "AbilitySpecList"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(Database::loadResidentData());
    // The campaign block registers the stages of the master data.
    resetBriefingBuffers();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    RegisterScenes();
    Scene::Factory factory = Scene::GetFactory(Scene::kGallery);
    ASSERT_NE(factory, nullptr);
    task_.reset(dynamic_cast<GalleryTask*>(factory()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
  }
  void TearDown() override {
    task_.reset();
    Scene::SetFactory(Scene::kGallery, nullptr);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    resetBriefingBuffers();
    GameState::SetEnvironment(nullptr);
    Database::ReleaseResidentData();
    GameFlags::Clear(false);
    Language::ReleaseAllTables();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    Sound::Finalize();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  // One frame with these buttons newly pressed (and the pointer's).
  void Frame(uint32_t pressed = 0, uint32_t pointer = 0) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    mouse.triggered = pointer;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed;
    buttons.held = pressed;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    task_->Draw();
    Sound::Update(kFrame);
    ++frames_;
  }
  // A frame with a direction held on from the frame before: it repeats
  // without being newly pressed.
  void HeldFrame(uint32_t held) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.repeat = held;
    buttons.held = held;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    ++frames_;
  }
  bool RunUntil(const std::function<bool()>& done, int limit = 2000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; !done(); ++i) {
      if (i >= limit || std::chrono::steady_clock::now() > deadline) return false;
      Frame();
    }
    return true;
  }
  GalleryMenu* Menu() const { return dynamic_cast<GalleryMenu*>(task_->GetTask(kScreenMenu)); }
  GalleryBG* Background() const { return dynamic_cast<GalleryBG*>(task_->GetTask(kScreenBG)); }
  // The menu once it takes the player's buttons.
  GalleryMenu* AwaitMenu() {
    const bool ok = RunUntil([&] {
      return Menu() != nullptr && Menu()->GetState() == GalleryMenu::kStateInputWait &&
             Menu()->IsActive() && !Menu()->IsSuspended();
    });
    return ok ? Menu() : nullptr;
  }
  // Moves the menu's cursor to the entry and decides.
  void Choose(Entry entry) {
    GalleryMenu* menu = Menu();
    int row = 0;
    while (menu->GetEntries()[static_cast<size_t>(row)].entry != entry) ++row;
    while (menu->GetCursor() != row) Frame(Input::kDown);
    SoundTest::TakePlayedEffects();
    Frame(Input::kConfirm);
  }
  int32_t InformationId() const {
    return Background() != nullptr ? Background()->GetInformation()->GetMessageId() : 0;
  }

  static ScriptTest::DataFolder* folder_;
  GameStateTest::FakeEnvironment environment_;
  std::unique_ptr<GalleryTask> task_;
  int frames_ = 0;
};

ScriptTest::DataFolder* GalleryTest::folder_ = nullptr;

TEST_F(GalleryTest, TheScreenStaysBlackUntilLoadedAndTheMenuWrapsOnlyOnAFreshPress) {
  StartGallery();
  Frame();
  EXPECT_FALSE(task_->IsLoaded());
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 1.0f);
  EXPECT_EQ(task_->GetTasks().size(), 0u) << "no screen runs before everything has loaded";
  ASSERT_TRUE(RunUntil([&] { return task_->IsLoaded(); }));
  EXPECT_GT(task_->GetFadeAlpha(), 0.9f);
  GalleryMenu* menu = AwaitMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);

  // No content-pack profile in the sample data: five entries.
  std::vector<Entry> entries;
  for (const auto& info : menu->GetEntries()) entries.push_back(info.entry);
  EXPECT_EQ(entries,
            (std::vector<Entry>{GalleryMenu::kEntrySeries, GalleryMenu::kEntryMovies,
                                GalleryMenu::kEntryTutorials, GalleryMenu::kEntryWarRecords,
                                GalleryMenu::kEntryStaffRoll}));
  EXPECT_EQ(InformationId(), 3601);
  for (int i = 0; i < 4; ++i) Frame(Input::kDown);
  EXPECT_EQ(menu->GetCursor(), 4);
  EXPECT_EQ(InformationId(), 3800);
  HeldFrame(Input::kDown);
  EXPECT_EQ(menu->GetCursor(), 4) << "a held repeat stops at the end";
  Frame(Input::kDown);
  EXPECT_EQ(menu->GetCursor(), 0) << "a fresh press wraps";
  Frame(Input::kUp);
  EXPECT_EQ(menu->GetCursor(), 4);
  EXPECT_EQ(SoundTest::TakePlayedEffects().size(), 6u);
}

TEST_F(GalleryTest, AContentPackProfileAddsItsSeriesEntry) {
  // The first profile record (the units' run starts after the 20-byte
  // header) belongs to content pack 1.
  const std::string path = folder_->Root() + "/data/resident/SpecProfileList.cdb";
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_GT(image.size(), 20u + 36u);
  const std::string original = image;
  image[20 + 24] = 1;
  folder_->Write("data/resident/SpecProfileList.cdb", image);
  struct Restore {
    const std::string& image;
    ~Restore() { folder_->Write("data/resident/SpecProfileList.cdb", image); }
  } restore{original};
  StartGallery();
  GalleryMenu* menu = AwaitMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetEntries().size(), 6u);
  EXPECT_EQ(menu->GetEntries()[1].entry, GalleryMenu::kEntrySeriesPacks);
  EXPECT_EQ(menu->GetEntries()[1].label, 106906);
}

TEST_F(GalleryTest, TutorialsAndWarRecordsOpenOverTheMenuAndCancelComesBack) {
  StartGallery();
  struct Case {
    Entry entry;
    int16_t screen;
    int32_t information;
    std::function<int32_t()> panelState;
  };
  const Case cases[] = {
      {GalleryMenu::kEntryTutorials, kScreenTutorial, 3780,
       [&] {
         auto* s = dynamic_cast<GalleryTutorial*>(task_->GetTask(kScreenTutorial));
         return s && s->GetPanel() ? s->GetPanel()->GetState() : -1;
       }},
      {GalleryMenu::kEntryWarRecords, kScreenWarRecords, 3760,
       [&] {
         auto* s = dynamic_cast<GalleryWarRecords*>(task_->GetTask(kScreenWarRecords));
         return s && s->GetPanel() ? s->GetPanel()->GetState() : -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_NE(AwaitMenu(), nullptr);
    Choose(c.entry);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
    ASSERT_TRUE(RunUntil([&] { return c.panelState() == 2; }));  // browsing
    EXPECT_TRUE(Menu()->IsSuspended());
    EXPECT_EQ(Menu()->GetOpenedId(), c.screen);
    EXPECT_EQ(InformationId(), c.information);
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(c.screen) == nullptr; }));
    GalleryMenu* menu = AwaitMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetEntries()[static_cast<size_t>(menu->GetCursor())].entry, c.entry);
  }
}

TEST_F(GalleryTest, EntriesWithoutTheirScreenSayItOnceAndTheMenuComesBack) {
  StartGallery();
  for (Entry entry : {GalleryMenu::kEntrySeries, GalleryMenu::kEntryMovies}) {
    SCOPED_TRACE(entry);
    ASSERT_NE(AwaitMenu(), nullptr);
    native::testing::LogCapture logged;
    Choose(entry);
    GalleryMenu* menu = AwaitMenu();
    ASSERT_NE(menu, nullptr);
    const std::string text = logged.Text();
    const size_t at = text.find("## Gallery::GalleryMenu::Open - ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("## Gallery::GalleryMenu::Open - ", at + 1), std::string::npos);
  }
}

TEST_F(GalleryTest, TheStaffRollIsRefusedUntilTheGameIsClearedThenRunsAndTheMenuFadesBack) {
  StartGallery();
  ASSERT_NE(AwaitMenu(), nullptr);
  Choose(GalleryMenu::kEntryStaffRoll);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(Menu()->GetState(), GalleryMenu::kStateInputWait);
  EXPECT_EQ(task_->GetTask(kScreenCredit), nullptr);

  GameFlags::SetWord(0, 1);
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  // Black over a second, then the roll over a clear screen.
  const int fadeStart = frames_;
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenCredit) != nullptr; }));
  EXPECT_GE(frames_ - fadeStart, 59);
  auto* credit = dynamic_cast<GalleryCredit*>(task_->GetTask(kScreenCredit));
  ASSERT_NE(credit, nullptr);
  ASSERT_TRUE(RunUntil([&] {
    return credit->GetRoll() != nullptr &&
           credit->GetRoll()->GetPhase() == Credit::CreditTask::kRunning;
  }));
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);
  EXPECT_TRUE(Background()->IsSuspended());
  EXPECT_TRUE(task_->GetTask(kScreenBelt)->IsSuspended());
  EXPECT_FALSE(Background()->IsShowingInformation());
  Frame(Input::kCancel);  // skips the roll
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenCredit) == nullptr; }));
  GalleryMenu* menu = AwaitMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Background()->IsSuspended());
  EXPECT_FALSE(task_->GetTask(kScreenBelt)->IsSuspended());
  EXPECT_TRUE(Background()->IsShowingInformation());
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);
}

TEST_F(GalleryTest, CancelOrASecondPointerClickFadesToBlackAndEndsTheScene) {
  for (const bool pointer : {false, true}) {
    SCOPED_TRACE(pointer);
    StartGallery();
    ASSERT_NE(AwaitMenu(), nullptr);
    SoundTest::TakePlayedEffects();
    if (pointer)
      Frame(0, Input::kSecondPointer);
    else
      Frame(Input::kCancel);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
    const int start = frames_;
    ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
    EXPECT_GE(frames_ - start, 29) << "half a second to black";
    EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 1.0f);
    EXPECT_EQ(Scene::NextScene(Scene::kGallery, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    CommonDataManager::Release();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
  }
}

TEST_F(GalleryTest, WithoutItsPackageTheGallerySaysSoOnceAndGoesBackToTheTopMenu) {
  const std::string path = folder_->Root() + "/" + GalleryTask::kPackagePath;
  const std::string kept = path + ".kept";
  ASSERT_EQ(std::rename(path.c_str(), kept.c_str()), 0);
  struct Restore {
    const std::string& from;
    const std::string& to;
    ~Restore() { std::rename(from.c_str(), to.c_str()); }
  } restore{kept, path};
  native::testing::LogCapture logged;
  StartGallery();
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }, 600));
  const std::string line = "## Gallery::GalleryTask::Update - data/layout/gallery/gallery.zip";
  const std::string text = logged.Text();
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos);
  EXPECT_EQ(Scene::NextScene(Scene::kGallery, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
}

}  // namespace
}  // namespace Gallery
