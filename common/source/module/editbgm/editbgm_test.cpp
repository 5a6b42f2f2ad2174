// The music editor over the generated sample data, created as the scene
// switch creates it and driven by the player's buttons: the covered start,
// the two-level menu with its help line, entries whose screen is missing,
// the reset question, leaving back to the top menu (saving the system data
// after a change), and a missing package.

#include "common/source/module/editbgm/editbgmtask.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/testsupport/buttonword.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/editbgm/editbgmbattle.h"
#include "common/source/module/editbgm/editbgmlibrary.h"
#include "common/source/module/editbgm/editbgmreplace.h"
#include "common/source/module/editbgm/editbgmscreens.h"
#include "common/source/module/editbgm/editbgmselect.h"
#include "common/source/module/editbgm/editbgmuser.h"
#include "common/source/module/editbgm/testsupport/musictables.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/newgame.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/menuscreendata.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/debugui/folderpicker.h"
#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmimport.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/scancode.h"
#include "native/testsupport/inputevents.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "native/testsupport/tempfolder.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace EditBGM {
namespace {

using TaskTest::kFrame;

class EditBGMTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder;
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_->Root(), "import languages; languages.build('.')", &generated))
        << generated;
    LayoutSample::PutBuiltSamplePackage(*folder_, LayoutSample::kEditBgmPackagePath,
                                        LayoutSample::BuildEditBgmPackage);
    testsupport::WriteCommonLayouts(*folder_);
    testsupport::WriteSystemSounds(*folder_, {{"sa00010.hqa", "HQA-decide"},
                                              {"sa00040.hqa", "HQA-cancel"},
                                              {"sa00050.hqa", "HQA-unmark"},
                                              {"sa00070.hqa", "HQA-refused"},
                                              {"sa00080.hqa", "HQA-tab"},
                                              {"sa00100.hqa", "HQA-mark"},
                                              {"sa00130.hqa", "HQA-volume"},
                                              {"sa00140.hqa", "HQA-move"}});
    const DatabaseTest::Image t = SampleMusicTracks();
    folder_->Write(Briefing::kSystemConstantsPath, "Chara_ListMax = 6");
    // A stage list naming 15 series (one of them twice, in falling order)
    // and the unlisted series: more series than the music store holds.
    constexpr int kStages = 17;
    DatabaseTest::Image stages =
        DatabaseTest::TableHeader(Database::kStageList, 12 + kStages * 104);
    stages.S32(8, kStages);
    for (int i = 0; i < kStages; ++i) {
      const std::string code = i == kStages - 1 ? "G9983" : "G" + std::to_string(2000 - i % 15);
      stages.S32(12 + static_cast<size_t>(i) * 104, 1010 + 10 * i)
          .U32(16 + static_cast<size_t>(i) * 104, Database::parseSeriesCode(code.c_str(), false));
    }
    DatabaseTest::WriteResidentFiles(
        *folder_, {{Database::kMyCharaPartsList, t.Bytes()},
                   {Database::kCharacterSpecList,
                    GameStateTest::Characters({Database::MakeSpecId("G5190C00100")})},
                   {Database::kStageList, stages.Bytes()}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    testsupport::StartSceneServices();
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    // The top menu's music editor entry leads here.
    ASSERT_EQ(Scene::NextScene(Scene::kTopMenu, Scene::kResultEditBgm, 0), Scene::kEditBgm);
    Scene::SetSceneResultCode(Scene::kResultEditBgm);
    RegisterScenes();
    Scene::Factory factory = Scene::GetFactory(Scene::kEditBgm);
    ASSERT_NE(factory, nullptr);
    task_.reset(dynamic_cast<EditBGMTask*>(factory()));
    ASSERT_NE(task_, nullptr);
  }
  void TearDown() override {
    task_.reset();
    UserBgm::SetMasterData(nullptr);
    UserBgm::Clear();
    Database::ReleaseResidentData();
    for (int word : {EditBattleBGM::kWordCursor, 142, 143, 144, 145, 149})
      GameFlags::SetWord(word, 0);
    Scene::SetFactory(Scene::kEditBgm, nullptr);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    testsupport::StopSceneServices();
  }

  // One frame with these buttons newly pressed.
  void Frame(uint32_t pressed = 0) {
    testsupport::RunScreenFrame(*task_, kFrame, pressed);
    Sound::Update(kFrame);
    ++frames_;
  }
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { Frame(); }, std::chrono::seconds(30));
  }
  EditBGMMenu* Menu() const { return dynamic_cast<EditBGMMenu*>(task_->GetTask(kScreenMenu)); }
  EditBGMMenu* AwaitMenu() {
    const bool ok = RunUntil(
        [&] { return Menu() != nullptr && Menu()->GetState() == EditBGMMenu::kStateInput; });
    return ok ? Menu() : nullptr;
  }
  int32_t InformationId() const {
    auto* bg = dynamic_cast<EditBGMBG*>(task_->GetTask(kScreenBG));
    return bg != nullptr ? bg->GetInformation()->GetMessageId() : 0;
  }
  // What the player reads on the rows of `loop`: the message its `text`
  // node names in each repetition, filled by the item callback as a draw
  // of the package does.
  std::vector<std::string> Rows(const char* loop, const char* text) const {
    std::vector<std::string> rows;
    LayoutAnime::LayAniPackage* package = task_->GetPackage();
    LayoutAnime::LayoutNodeLoop* node = package->GetNodeLoop(EditBGMMenu::kLayoutName, loop);
    if (node == nullptr || !node->IsVisible()) return rows;
    for (int i = 0; i < node->GetLoopCount(); ++i) {
      node->SetCurrentIndex(i);
      node->CallItemCallback();
      auto* label = package->GetNodeText(EditBGMMenu::kLayoutName, text);
      const char* words = label != nullptr ? Language::FindTable("messagestring")
                                                 ->Find(static_cast<uint32_t>(label->GetStringId()))
                                           : nullptr;
      rows.push_back(words != nullptr ? words : "?");
    }
    return rows;
  }

  static ScriptTest::DataFolder* folder_;
  std::unique_ptr<EditBGMTask> task_;
  int frames_ = 0;
};

ScriptTest::DataFolder* EditBGMTest::folder_ = nullptr;

TEST_F(EditBGMTest, CoveredUntilReadyThenTheMenuWalksItsLevelsAndCancelGoesBackToTheTopMenu) {
  task_->Start();
  Frame();
  EXPECT_FALSE(task_->IsReady());
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 1.0f);
  EXPECT_EQ(task_->GetTasks().size(), 0u) << "no screen runs before the package is there";
  EditBGMMenu* menu = AwaitMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);
  EXPECT_EQ(Rows("MainMenu", "MainText"),
            (std::vector<std::string>{"Battle music", "Replace music", "Own music"}));
  EXPECT_TRUE(Rows("MidLoop", "MidText").empty()) << "no sub-menu at the first level";
  EXPECT_EQ(InformationId(), 5600);

  SoundTest::TakePlayedEffects();
  Frame(Input::kDown);
  EXPECT_EQ(InformationId(), 5606);
  Frame(Input::kConfirm);
  EXPECT_EQ(menu->GetLevel(), 1);
  EXPECT_EQ(Rows("MidLoop", "MidText"),
            (std::vector<std::string>{"Management menu music", "Music by series", "Stage music"}));
  EXPECT_EQ(InformationId(), 5608);
  Frame(Input::kUp);  // wraps to the last child
  EXPECT_EQ(menu->Selected().value, 5);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00010.hqa", "sa00140.hqa"}));

  // The stage music screen opens over the menu; cancel brings the menu back.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    auto* screen = dynamic_cast<EditBGMStageCommon*>(task_->GetTask(kScreenStageCommon));
    return screen != nullptr && screen->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  EXPECT_EQ(InformationId(), 5611);
  Frame(Input::kCancel);
  ASSERT_EQ(AwaitMenu(), menu);
  EXPECT_EQ(task_->GetTask(kScreenStageCommon), nullptr);
  EXPECT_EQ(menu->GetLevel(), 1);

  SoundTest::TakePlayedEffects();
  Frame(Input::kCancel);
  EXPECT_EQ(menu->GetLevel(), 0);
  EXPECT_EQ(InformationId(), 5606);
  EXPECT_TRUE(Rows("MidLoop", "MidText").empty());
  Frame(Input::kCancel);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00040.hqa", "sa00040.hqa"}));
  EXPECT_EQ(menu->GetState(), EditBGMMenu::kStateLeaving) << "nothing changed: nothing to save";
  const int start = frames_;
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_GE(frames_ - start, 29) << "half a second to black";
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 1.0f);
  EXPECT_TRUE(task_->IsEnded());
  EXPECT_EQ(Scene::NextScene(Scene::kEditBgm, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
}

// The pick list as the editing screens open it over the menu, for an
// assignment of game track 10 with track 10 as the default; its answer
// lands in `picked`.
struct Picked {
  int kind = -2;
  int number = -2;
};

class EditBGMSelectTest : public EditBGMTest {
 protected:
  void SetUp() override {
    EditBGMTest::SetUp();
    // The system data is saved where the platform client keeps its files.
    ASSERT_TRUE(native::client::Init());
    SaveLoad::InstallSaveContent();
    ASSERT_TRUE(Database::loadResidentData());
    // As the start-up does once the resident tables are there.
    UserBgm::Clear();
    UserBgm::SetMasterData(&Database::GetMusicMasterData());
    UserBgm::Initialize();
    slot_.source = 10u << 2 | UserBgm::kGameTrackAlt;
    slot_.active = 1;
    task_->Start();
    ASSERT_NE(AwaitMenu(), nullptr);
  }
  EditBGMSelect* Open(Picked* picked) {
    EditBGMSelect::Param param;
    param.heading = "Heading";
    param.slotNumber = 2;
    param.assignment = &slot_;
    param.defaultTrack = 10;
    param.result = [picked](int kind, int number) { *picked = {kind, number}; };
    task_->AddTask(new EditBGMSelect(std::move(param)), kScreenSelect, true, kScreenMenu);
    EditBGMSelect* select = nullptr;
    const bool ok = RunUntil([&] {
      select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
      return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
    });
    return ok ? select : nullptr;
  }
  // Presses `buttons` one frame each, then runs until the list has
  // answered.
  Picked Answer(const std::vector<uint32_t>& buttons) {
    Picked picked;
    EditBGMSelect* select = Open(&picked);
    if (select == nullptr) return picked;
    for (uint32_t b : buttons) Frame(b);
    RunUntil([&] { return task_->GetTask(kScreenSelect) == nullptr || picked.kind != -2; });
    RunUntil([&] { return task_->GetTask(kScreenSelect) == nullptr; });
    return picked;
  }
  void TearDown() override {
    EditBGMTest::TearDown();
    SaveLoad::SetSaveContent(nullptr);
    native::client::Shutdown();
  }
  // Where the system data lands.
  static std::string SavedSystemData() {
    return native::client::CloudFolder() + "/System/savedata0.dat";
  }
  // Leaves through the menu's cancel and runs until the editor has ended.
  bool Leave() {
    if (Menu() == nullptr || Menu()->GetState() != EditBGMMenu::kStateInput) return false;
    Frame(Input::kCancel);
    return RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; });
  }
  static void AddOwnTrack(int index, const char* path, const char* album) {
    UserBgm::UserMusicEntry& e = UserBgm::GetUserMusicList()[index];
    std::strncpy(e.path, path, sizeof(e.path) - 1);
    std::strncpy(e.album, album, sizeof(e.album) - 1);
    std::strncpy(e.fileName, path, sizeof(e.fileName) - 1);
    e.volume = 1.0f;
  }
  UserBgm::MusicSlot slot_;
  testsupport::TempDataHome home_;
};

TEST_F(EditBGMSelectTest, TheResetQuestionPutsEverySettingBackOnlyOnYes) {
  // A setting away from its default, as an editing screen leaves it.
  UserBgm::MusicSlot& menuMusic = UserBgm::GetMenuSlots()[0];
  menuMusic.source = 99u << 2 | UserBgm::kGameTrackAlt;
  struct Case {
    const char* what;
    uint32_t answer;
    uint32_t source;
  };
  const Case cases[] = {
      {"no", Input::kCancel, 99u << 2 | UserBgm::kGameTrackAlt},
      {"yes", Input::kConfirm, static_cast<uint32_t>(UserBgm::kMenuDefaults[0]) << 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame(Input::kReset);
    EditBGMDialog* question = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      question = dynamic_cast<EditBGMDialog*>(task_->GetTask(kScreenDialog));
      return question != nullptr && question->GetDialog() != nullptr &&
             question->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
    }));
    EXPECT_STREQ(Database::GetLayStringById(question->GetDialog()->GetText().c_str()),
                 "Reset every music setting to its default?");
    EXPECT_EQ(Menu()->GetState(), EditBGMMenu::kStateResetQuestion);
    Frame(c.answer);
    ASSERT_TRUE(RunUntil([&] {
      return task_->GetTask(kScreenDialog) == nullptr &&
             Menu()->GetState() == EditBGMMenu::kStateInput;
    }));
    EXPECT_EQ(menuMusic.source, c.source);
  }
  // Everything is as it was when the editor opened: leaving saves nothing.
  ASSERT_TRUE(Leave());
  EXPECT_FALSE(std::filesystem::exists(SavedSystemData()));
}

TEST_F(EditBGMSelectTest, EachTabHandsItsChoiceBackAndTheCursorsAreRemembered) {
  AddOwnTrack(7, "b/two.mp3", "B");
  AddOwnTrack(3, "a/one.mp3", "A");
  AddOwnTrack(5, "loose.mp3", "");
  Picked picked;
  EditBGMSelect* select = Open(&picked);
  ASSERT_NE(select, nullptr);
  // Tracks 31 and 287 stay hidden; no pack track is obtained, so no tab 2.
  EXPECT_EQ(select->GetTabOrder(), (std::vector<int>{0, 1, 3}));
  ASSERT_EQ(select->GetGridList(0).size(), 1u);
  EXPECT_EQ(Database::GetMyCharaPartsEntry(select->GetGridList(0)[0]).GetKey(), 10);
  EXPECT_EQ(select->GetGridList(1), (std::vector<int>{0}));
  ASSERT_EQ(select->GetAlbums().size(), 3u);
  EXPECT_EQ(select->GetAlbums()[0].title, "") << "albums in byte order of their texts";
  EXPECT_EQ(select->GetAlbums()[1].tracks, (std::vector<int>{3}));
  EXPECT_EQ(InformationId(), 5603);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSelect) == nullptr; }));
  EXPECT_EQ(picked.kind, -1);
  EXPECT_EQ(picked.number, -1);
  EXPECT_EQ(Menu()->GetState(), EditBGMMenu::kStateInput) << "the menu takes the buttons again";

  struct Case {
    const char* what;
    std::vector<uint32_t> buttons;
    int kind;
    int number;
  };
  const Case cases[] = {
      {"a game track", {Input::kConfirm}, 1, 10},
      {"the default", {Input::kReset}, 0, 10},
      {"a parts track", {Input::kRight1, Input::kConfirm}, 2, 12},
      {"an own track of the second album",
       {Input::kRight1, Input::kRight1, Input::kDown, Input::kConfirm, Input::kConfirm},
       3,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
    Picked got = Answer(c.buttons);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.number, c.number);
  }
  // The last list was left on tab 3 inside the second album: it reopens there.
  EXPECT_EQ(GameFlags::GetWord(EditBGMSelect::kWordTabGame) >> 24, 3u);
  EXPECT_EQ(GameFlags::GetWord(EditBGMSelect::kWordAlbum), 1u);
  select = Open(&picked);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->GetTab(), 3);
  EXPECT_EQ(select->GetAlbumRow(), 1);
  EXPECT_EQ(InformationId(), 5604);
}

// A pack track the campaign has obtained opens the third tab: its tab
// button shows, the strip keeps its place (it sits one tab further right
// while that tab is hidden), the tab steps come round through it, and its
// track is handed back as a game track.
TEST_F(EditBGMSelectTest, AnObtainedPackTrackOpensTheThirdTabBetweenThePartsAndOwnMusic) {
  // The campaign's lists, as a new game leaves them; emptied again
  // however the test ends.
  allocateBriefingBuffers();
  struct Obtained {
    ~Obtained() { resetBriefingBuffers(); }
  } obtained;
  struct Case {
    bool obtained;
    std::vector<int> tabs;
    float strip;
  };
  const Case cases[] = {{false, {0, 1, 3}, 224.0f}, {true, {0, 1, 2, 3}, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obtained ? "obtained" : "not obtained");
    Briefing::BBDlcBGMList::Clear();
    if (c.obtained) {
      ASSERT_TRUE(Briefing::BBDlcBGMList::AddDlcBGMNum(13));
    }
    GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
    Picked picked;
    EditBGMSelect* select = Open(&picked);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->GetTabOrder(), c.tabs);
    LayoutAnime::LayAniPackage* package = task_->GetPackage();
    const auto* part = package->GetNodeBase(EditBGMSelect::kLayoutName, "DLCPart");
    const auto* strip = package->GetNodeBase(EditBGMSelect::kLayoutName, "FolTab");
    ASSERT_NE(part, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(part->IsVisible(), c.obtained);
    EXPECT_EQ(strip->GetPosition().x, c.strip);
    // The strip's plate goes with it and is as much narrower.
    const auto* plate = package->GetNodeFillRect(EditBGMSelect::kLayoutName, "TabBase");
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->GetPosition().x, c.strip);
    EXPECT_EQ(plate->GetSize().width, 896.0f - c.strip);
    // Two steps right: the third tab when it is there, else own music.
    Frame(Input::kRight1);
    Frame(Input::kRight1);
    EXPECT_EQ(select->GetTab(), c.obtained ? 2 : 3);
    if (c.obtained) {
      ASSERT_EQ(select->GetGridList(2).size(), 1u);
      EXPECT_EQ(InformationId(), 5603);
      Frame(Input::kConfirm);
      ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSelect) == nullptr; }));
      EXPECT_EQ(picked.kind, 1);
      EXPECT_EQ(picked.number, 13);
      // The tab is remembered and comes back with the list.
      select = Open(&picked);
      ASSERT_NE(select, nullptr);
      EXPECT_EQ(select->GetTab(), 2);
    }
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSelect) == nullptr; }));
  }
}

TEST_F(EditBGMSelectTest, ChorusFlagEmptyOwnMusicAndDamagedCursorWords) {
  // Remembered cursors beyond every list (an old or damaged game flags
  // table) come back inside the lists, on a tab that exists.
  GameFlags::SetWord(EditBGMSelect::kWordTabGame, 2u << 24 | 200u << 16 | 255u << 8 | 9u);
  GameFlags::SetWord(EditBGMSelect::kWordAlbum, 70000u << 16 | 40u);
  Picked picked;
  EditBGMSelect* select = Open(&picked);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->GetTab(), 0) << "tab 2 is not there";
  EXPECT_EQ(select->GetGrid(0).Index(), 0);
  EXPECT_EQ(select->GetAlbumRow(), 0);

  // Tab 1: the start button flips the parts track's chorus flag in place.
  SoundTest::TakePlayedEffects();
  Frame(Input::kRight1);
  Frame(Input::kStart);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].fromStartPosition, 1);
  Frame(Input::kStart);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].fromStartPosition, 0);
  // Tab 3 without own music: one unnamed album with one empty track that
  // cannot be picked.
  Frame(Input::kRight1);
  ASSERT_EQ(select->GetAlbums().size(), 1u);
  EXPECT_EQ(select->GetAlbums()[0].tracks, (std::vector<int>{-1}));
  Frame(Input::kConfirm);
  EXPECT_TRUE(select->IsInsideAlbum());
  EXPECT_EQ(InformationId(), 5605);
  Frame(Input::kConfirm);
  EXPECT_EQ(select->GetState(), EditBGMSelect::kStateBrowse);
  Frame(Input::kCancel);
  EXPECT_FALSE(select->IsInsideAlbum()) << "cancel inside an album goes back to the albums";
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00080.hqa", "sa00100.hqa", "sa00050.hqa", "sa00080.hqa",
                                      "sa00010.hqa", "sa00070.hqa", "sa00040.hqa"}));
  EXPECT_EQ(picked.kind, -2) << "nothing was handed back yet";

  // A list scrolled past the 255 rows its remembered field holds keeps the
  // tab intact.
  EditBGMSelect::Grid far;
  far.scroll = 300;
  far.row = 2;
  far.column = 1;
  const uint32_t word = EditBGMSelect::PackGrid(far, 1);
  EXPECT_EQ(word >> 24, 1u);
  EXPECT_EQ(EditBGMSelect::UnpackGrid(word, 3000).Index(), (255 + 3) * 3 + 1);
}

// The stage music screen from the menu's replace entry: its seven
// situations at their default tracks; two marked rows take the track
// picked for a third, and reset puts every row back.
TEST_F(EditBGMSelectTest, TheStageMusicScreenGivesMarkedRowsThePickAndResetsThem) {
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kUp);
  Frame(Input::kConfirm);
  EditBGMStageCommon* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<EditBGMStageCommon*>(task_->GetTask(kScreenStageCommon));
    return screen != nullptr && screen->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  const std::vector<SpotEntry>& rows = screen->GetRows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].spotName, "Stage start");
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(rows[static_cast<size_t>(i)].assignment, UserBgm::GetSceneSlot(i + 1));
    EXPECT_TRUE(rows[static_cast<size_t>(i)].atDefault) << i;
  }

  // 0x200 pressed and released marks the cursor row; the second row too.
  SoundTest::TakePlayedEffects();
  Frame(Input::kAccelerate);
  Frame();
  Frame(Input::kDown);
  Frame(Input::kAccelerate);
  Frame();
  EXPECT_TRUE(rows[0].multiMark);
  EXPECT_TRUE(rows[1].multiMark);
  Frame(Input::kDown);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00100.hqa", "sa00080.hqa", "sa00100.hqa", "sa00080.hqa"}));
  EXPECT_EQ(screen->GetCursorIndex(), 2);
  GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    auto* select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  }));
  Frame(Input::kConfirm);  // game track 10
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenSelect) == nullptr &&
           screen->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const UserBgm::MusicSlot* slot = rows[static_cast<size_t>(i)].assignment;
    EXPECT_FALSE(rows[static_cast<size_t>(i)].multiMark);
    EXPECT_EQ(rows[static_cast<size_t>(i)].atDefault, i > 2);
    EXPECT_EQ(slot->Number(),
              i <= 2 ? 10u : static_cast<uint32_t>(UserBgm::GetSceneDefault(i + 1)));
  }

  // Reset: every row back to its default track; a second has nothing to do.
  SoundTest::TakePlayedEffects();
  Frame(Input::kReset);
  Frame(Input::kReset);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00010.hqa", "sa00070.hqa"}));
  for (int i = 0; i < 7; ++i) {
    const UserBgm::MusicSlot* slot = rows[static_cast<size_t>(i)].assignment;
    EXPECT_EQ(slot->source, static_cast<uint32_t>(UserBgm::GetSceneDefault(i + 1)) << 2) << i;
    EXPECT_TRUE(rows[static_cast<size_t>(i)].atDefault) << i;
  }
  Frame(Input::kCancel);
  ASSERT_NE(AwaitMenu(), nullptr);
  EXPECT_EQ(task_->GetTask(kScreenStageCommon), nullptr);
}

// The series screen has a row per listed series of the stage list, in
// series order, but never more than the thirteen entries the music store
// holds; the management menu's screen has one row on a plate sized to it.
TEST_F(EditBGMSelectTest, TheSeriesRowsStopAtTheStoresEntriesAndTheMenuMusicHasOneRow) {
  struct Case {
    int steps;  // down from the first replace entry
    int16_t screen;
    size_t rows;
  };
  const Case cases[] = {{0, kScreenBriefing, 1}, {1, kScreenSeries, 13}};
  Frame(Input::kDown);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Frame(Input::kConfirm);
    for (int i = 0; i < c.steps; ++i) Frame(Input::kDown);
    Frame(Input::kConfirm);
    EditBGMReplaceBase* screen = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      screen = dynamic_cast<EditBGMReplaceBase*>(task_->GetTask(c.screen));
      return screen != nullptr && screen->GetState() == EditBGMReplaceBase::kStateInput;
    }));
    const std::vector<SpotEntry>& rows = screen->GetRows();
    ASSERT_EQ(rows.size(), c.rows);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      if (c.screen == kScreenSeries) {
        EXPECT_EQ(rows[i].assignment, &UserBgm::GetMenuSlots()[i]);
        EXPECT_EQ(rows[i].defaultTrack, UserBgm::kMenuDefaults[i]);
      } else {
        EXPECT_EQ(rows[i].assignment, UserBgm::GetSceneSlot(0));
        EXPECT_EQ(rows[i].spotName, "Management menu");
      }
    }
    auto* base = task_->GetPackage()->GetNodeSprite(EditBGMReplaceBase::kLayoutName, "Base");
    ASSERT_NE(base, nullptr);
    EXPECT_FLOAT_EQ(base->GetSize().height,
                    std::min<float>(static_cast<float>(c.rows), 9.0f) * 76.0f + 68.0f);
    Frame(Input::kCancel);
    ASSERT_NE(AwaitMenu(), nullptr);
    Frame(Input::kCancel);  // back to the first level
  }
}

// The own music browser from the menu's own music entry: "Other" (the
// files without album) first, then the albums in table order, a folder
// named "Other" adding none; the volume steps through the gauge and
// cancel puts back the volume the pane opened with.
TEST_F(EditBGMSelectTest, TheOwnMusicBrowserListsAlbumsAndStepsATracksVolume) {
  AddOwnTrack(3, "a/one.mp3", "A");
  AddOwnTrack(5, "loose.mp3", "");
  AddOwnTrack(7, "b/two.mp3", "B");
  AddOwnTrack(9, "Other/three.mp3", "Other");
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kConfirm);
  UserBGMControl* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<UserBGMControl*>(task_->GetTask(kScreenUserControl));
    return screen != nullptr && screen->GetState() == UserBGMControl::kAlbums;
  }));
  EXPECT_EQ(screen->GetAlbums(), (std::vector<std::string>{"Other", "A", "B"}));
  EXPECT_EQ(InformationId(), 5604);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kTracks; }));
  EXPECT_EQ(screen->GetTracks(), std::vector<int>{5}) << "only the files without album";
  EXPECT_EQ(InformationId(), 5605);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kVolume; }));
  EXPECT_EQ(screen->GetVolumeStep(), 10);
  SoundTest::TakePlayedEffects();
  Frame(Input::kRight);  // past 10: refused silently
  Frame(Input::kLeft);
  Frame(Input::kLeft);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00130.hqa", "sa00130.hqa"}));
  EXPECT_EQ(screen->GetVolumeStep(), 8);
  EXPECT_FLOAT_EQ(UserBgm::GetUserMusicList()[5].volume, 0.8f);
  Frame(Input::kCancel);
  EXPECT_FLOAT_EQ(UserBgm::GetUserMusicList()[5].volume, 1.0f);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kTracks; }));

  // Back to the albums; album "B" lists its one track; then the menu.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kAlbums; }));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kTracks; }));
  EXPECT_EQ(screen->GetTracks(), std::vector<int>{7});
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kAlbums; }));
  Frame(Input::kCancel);
  ASSERT_NE(AwaitMenu(), nullptr);
  EXPECT_EQ(task_->GetTask(kScreenUserControl), nullptr);
}

// A fixture of the editor with the player's pointer: the screens drawn
// on a display of the design size, so that every button takes the
// pointer where it is drawn, and the pointer going through the window's
// events and the input module as the player's does; the screens open
// with the pad as before.
template <class Base>
class WithPointer : public Base, protected testsupport::PointerSpots {
 protected:
  WithPointer()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          PointerFrame(x, y, pressed, released);
        }) {}
  void TearDown() override {
    this->task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    display_.Close();
    Base::TearDown();
  }
  // False without a graphics device.
  bool OpenDisplay() {
    if (!display_.Open()) return false;
    display_.UseEvents();
    return true;
  }
  // One frame with the pointer at (x, y), these pointer buttons newly
  // down (and held) and these let go.
  void PointerFrame(float x, float y, uint32_t pressed = 0, uint32_t released = 0) {
    display_.Frame(*this->task_, kFrame, x, y, pressed, released);
    Sound::Update(kFrame);
  }

  testsupport::PointerScreen display_;
};

// The editing screens under the player's pointer.
class EditBGMPointerTest : public WithPointer<EditBGMSelectTest> {
 protected:
  // A user track whose title is `title`.
  static void AddTitledTrack(int index, const char* path, const char* album,
                             const std::string& title) {
    AddOwnTrack(index, path, album);
    UserBgm::UserMusicEntry& e = UserBgm::GetUserMusicList()[index];
    std::strncpy(e.fileName, title.c_str(), sizeof(e.fileName) - 1);
  }
};

// The top of the information line in the sample layout: nothing of a
// screen may reach into it.
constexpr float kInformationLineTop = 1006.0f;
// And its left end: the screen's bottom left corner beside it is free.
constexpr float kInformationLineLeft = 340.0f;

// The menu's return button shows its word apart from the menu's rows and
// the information line, and its click leaves the menu.
TEST_F(EditBGMPointerTest, TheMenusReturnButtonShowsItsWordAndLeaves) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  EditBGMMenu* menu = AwaitMenu();
  ASSERT_NE(menu, nullptr);
  const LayoutTest::ButtonWord back =
      LayoutTest::WordOnButton([&] { PointerFrame(Input::kNoPointer, Input::kNoPointer); },
                               EditBGMMenu::kLayoutName, "return");
  EXPECT_TRUE(back.drawn && back.acts);
  EXPECT_EQ(back.word, "Back");
  const Spot at = DrawnSpot(EditBGMMenu::kLayoutName, "return");
  EXPECT_TRUE(at.bottom <= kInformationLineTop || at.right <= kInformationLineLeft)
      << "beside the line";
  for (const Spot& row : DrawnSpots(EditBGMMenu::kLayoutName, "MainMPanel"))
    EXPECT_TRUE(at.top >= row.bottom || at.right <= row.left) << "apart from the rows";
  Click(at);
  EXPECT_EQ(menu->GetState(), EditBGMMenu::kStateLeaving) << "nothing changed: nothing to save";
}

// The series screen (more rows than its window) and the stage music
// screen: rows, play, mark and reset buttons, the scroll bar beside the
// rows, the cursor row's long track name sliding, and a right click
// leaving.
TEST_F(EditBGMPointerTest, TheReplaceScreensRowsButtonsAndScrollBarTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  // The first series plays an own track with a name far wider than its
  // box; the third stage situation's own track is gone from the library.
  AddTitledTrack(4, "long.mp3", "", std::string(120, 'W'));
  UserBgm::GetMenuSlots()[0].source = 4u << 2 | UserBgm::kUserTrack;
  UserBgm::GetMenuSlots()[0].active = 1;
  UserBgm::MusicSlot* gone = UserBgm::GetSceneSlot(3);
  gone->source = 9u << 2 | UserBgm::kUserTrack;
  gone->active = 0;

  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kDown);
  Frame(Input::kConfirm);  // "Music by series"
  EditBGMReplaceBase* series = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    series = dynamic_cast<EditBGMReplaceBase*>(task_->GetTask(kScreenSeries));
    return series != nullptr && series->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  // The name slides after its wait, leftwards from where it rests.
  const CommonLayout::ScrollText* marquee = series->GetTrackMarquee();
  ASSERT_NE(marquee, nullptr);
  ASSERT_GT(marquee->GetOverflow(), 0.0f) << "the name is wider than its box";
  ASSERT_TRUE(RunUntil([&] {
    return marquee->GetState() == CommonLayout::ScrollText::kSliding &&
           marquee->GetCurrentX() < marquee->GetRestX() - 10.0f;
  }));

  const std::vector<Spot> rows = DrawnSpots(EditBGMReplaceBase::kLayoutName, "BtnBGM");
  ASSERT_EQ(rows.size(), 9u) << "nine of the thirteen rows show";
  // The bar stands right of the rows, from the first row down, on the
  // screen.
  const Spot up = DrawnSpot(CommonLayout::CommonScrollBar::GetLayoutName(), "UpButton");
  const Spot down = DrawnSpot(CommonLayout::CommonScrollBar::GetLayoutName(), "DownButton");
  EXPECT_GE(up.left, rows[0].right);
  EXPECT_LT(up.right, 1920.0f);
  EXPECT_NEAR(up.top, rows[0].top, 40.0f);
  EXPECT_GT(down.bottom, rows[8].top);
  EXPECT_LE(down.bottom, rows[8].top + EditBGMReplaceBase::kRowHeight + 1.0f);
  Click(down);
  EXPECT_GT(series->GetTopRow(), 0) << "the down arrow scrolls the rows";
  EXPECT_EQ(series->GetScrollBar()->GetTop(), series->GetTopRow());
  Click(up, Input::kSecondPointer);
  ASSERT_TRUE(RunUntil([&] { return Menu()->GetState() == EditBGMMenu::kStateInput; }))
      << "a right click leaves";

  Frame(Input::kDown);
  Frame(Input::kConfirm);  // "Stage music"
  EditBGMReplaceBase* stage = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    stage = dynamic_cast<EditBGMReplaceBase*>(task_->GetTask(kScreenStageCommon));
    return stage != nullptr && stage->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  const std::vector<SpotEntry>& entries = stage->GetRows();
  const std::vector<Spot> spots = DrawnSpots(EditBGMReplaceBase::kLayoutName, "BtnBGM");
  ASSERT_EQ(spots.size(), 7u);
  SoundTest::TakePlayedEffects();
  Hover(spots[2]);
  EXPECT_EQ(stage->GetCursorIndex(), 2);
  EXPECT_EQ(task_->GetTask(kScreenSelect), nullptr) << "hovering only moves the cursor";
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  // Play lies over the row: its click previews (here refused: the file is
  // gone) and does not open the pick list.
  const std::vector<Spot> play = DrawnSpots(EditBGMReplaceBase::kLayoutName, "BtnPlay");
  ASSERT_EQ(play.size(), 1u) << "only the cursor row plays";
  EXPECT_NEAR(play[0].y, spots[2].y, 20.0f);
  EXPECT_GT(play[0].left, spots[2].left + 400.0f) << "at its sign, not at the row's start";
  Click(play[0]);
  EXPECT_EQ(task_->GetTask(kScreenSelect), nullptr);
  std::vector<std::string> sounds = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sa00070.hqa"), 1);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sa00010.hqa"), 0);
  // The mark button of the cursor row marks it.
  const std::vector<Spot> mark = DrawnSpots(EditBGMReplaceBase::kLayoutName, "BtnMulti");
  ASSERT_EQ(mark.size(), 1u);
  Hover(mark[0]);
  EXPECT_EQ(stage->GetMultiHover(), 2);
  Click(mark[0]);
  EXPECT_TRUE(entries[2].multiMark);
  EXPECT_EQ(task_->GetTask(kScreenSelect), nullptr);
  sounds = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sa00100.hqa"), 1);

  // A click on another row opens the pick list for it; its pick lands
  // in that row and the marked one.
  GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
  Click(spots[5]);
  ASSERT_TRUE(RunUntil([&] {
    auto* select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  }));
  EXPECT_EQ(stage->GetCursorIndex(), 5);
  Frame(Input::kConfirm);  // game track 10
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenSelect) == nullptr &&
           stage->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  EXPECT_EQ(entries[5].assignment->Number(), 10u);
  EXPECT_EQ(entries[2].assignment->Number(), 10u);
  EXPECT_TRUE(entries[2].assignment->active) << "a pick makes the row valid";

  // "Use the default" stands under the rows, clear of the information
  // line, and puts every row back.
  const Spot reset = DrawnSpot(EditBGMReplaceBase::kLayoutName, "BtnReset");
  EXPECT_GT(reset.top, spots[6].bottom);
  EXPECT_LT(reset.bottom, kInformationLineTop);
  Click(reset);
  for (const SpotEntry& entry : entries) EXPECT_TRUE(entry.atDefault) << entry.spotName;
  Click(reset, Input::kSecondPointer);
  ASSERT_TRUE(RunUntil([&] { return Menu()->GetState() == EditBGMMenu::kStateInput; }));
}

// The own music browser under the pointer: album rows, the decide and
// close buttons of each pane, the play button, the volume gauge and its
// steps, the album list's scroll bar, the track row's long name sliding,
// and a right click going back a pane.
TEST_F(EditBGMPointerTest, TheOwnMusicBrowsersPanesTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  // Sixteen albums (more than the fourteen rows show); the second album
  // holds a track with a long name and a short one.
  for (int i = 0; i < 16; ++i) {
    const std::string album = "Album" + std::to_string(10 + i);
    AddOwnTrack(i, (album + "/a.mp3").c_str(), album.c_str());
  }
  AddTitledTrack(20, "Album10/long.mp3", "Album10", std::string(100, 'W'));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kConfirm);  // "Own music settings"
  UserBGMControl* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<UserBGMControl*>(task_->GetTask(kScreenUserControl));
    return screen != nullptr && screen->GetState() == UserBGMControl::kAlbums;
  }));
  constexpr const char* kLayout = UserBGMControl::kLayoutName;
  // The pane slides in: its buttons stand still once it has arrived.
  ASSERT_TRUE(RunUntil([&] { return !task_->GetPackage()->IsAnimePlaying(kLayout); }));
  const std::vector<Spot> albums = DrawnSpots(kLayout, "AlbumButton");
  ASSERT_EQ(albums.size(), 14u);
  // The album bar stands beside the album rows, over all of them.
  const std::vector<Spot> bars =
      DrawnSpots(CommonLayout::CommonScrollBar::GetLayoutName(), "DownButton");
  ASSERT_EQ(bars.size(), 1u);
  const Spot down = bars[0];
  EXPECT_TRUE(screen->GetAlbumBar()->enabled);
  EXPECT_EQ(screen->GetAlbumBar()->GetTotal(), 17);
  EXPECT_GE(down.left, albums[0].right);
  EXPECT_LT(down.right, albums[0].right + 80.0f);
  // 675 units long over fourteen rows 48 apart.
  EXPECT_NEAR(down.bottom, albums[0].top + 675.0f, 1.0f);
  // Its arrows scroll the albums a row at a time, the cursor staying in
  // the window.
  const Spot up = DrawnSpot(CommonLayout::CommonScrollBar::GetLayoutName(), "UpButton");
  EXPECT_NEAR(up.left, down.left, 1.0f) << "the album bar's up arrow, above its down arrow";
  Click(down);
  EXPECT_EQ(screen->GetAlbumTop(), 1) << "the down arrow scrolls";
  EXPECT_EQ(screen->GetAlbumCursor(), 1);
  Click(down);
  EXPECT_EQ(screen->GetAlbumTop(), 2);
  Click(up);
  Click(up);
  EXPECT_EQ(screen->GetAlbumTop(), 0) << "the up arrow scrolls back";
  EXPECT_EQ(screen->GetAlbumBar()->GetTop(), 0);
  // Hovering the second row ("Album10") picks it, a click on it opens it.
  SoundTest::TakePlayedEffects();
  Hover(albums[1]);
  EXPECT_EQ(screen->GetAlbumCursor(), 1);
  Click(albums[1]);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kTracks; }));
  EXPECT_EQ(screen->GetTracks(), (std::vector<int>{0, 20}));
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00010.hqa"}));

  // The long name slides once it is the cursor track.
  const std::vector<Spot> tracks = DrawnSpots(kLayout, "BgmButton");
  ASSERT_EQ(tracks.size(), 2u);
  Hover(tracks[1]);
  EXPECT_EQ(screen->GetTrackCursor(), 1);
  const CommonLayout::ScrollText* marquee = screen->GetTrackRowMarquee();
  ASSERT_GT(marquee->GetOverflow(), 0.0f);
  ASSERT_TRUE(RunUntil([&] {
    return marquee->GetState() == CommonLayout::ScrollText::kSliding &&
           marquee->GetCurrentX() < marquee->GetRestX() - 10.0f;
  }));
  // The decide button shows the pointer over it, and opens the volume.
  const Spot ok = DrawnSpot(kLayout, "BgmOKButton");
  EXPECT_GT(ok.top, tracks[1].bottom) << "under the rows, not over the first";
  Hover(ok);
  EXPECT_EQ(task_->GetPackage()->GetNodeButton(kLayout, "BgmOKButton")->GetStateIndex(), 2);
  Click(ok);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kVolume; }));
  EXPECT_EQ(screen->GetVolumeStep(), 10);

  // The sixth gauge cell sets step 6, minus steps once more; close puts
  // back the volume the pane opened with.
  const std::vector<Spot> cells = DrawnSpots("Volume", "Button");
  ASSERT_EQ(cells.size(), 10u);
  SoundTest::TakePlayedEffects();
  Click(cells[5]);
  EXPECT_EQ(screen->GetVolumeStep(), 6);
  EXPECT_FLOAT_EQ(UserBgm::GetUserMusicList()[20].volume, 0.6f);
  Click(DrawnSpot(kLayout, "MinusButton"));
  EXPECT_EQ(screen->GetVolumeStep(), 5);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00130.hqa", "sa00130.hqa", "sa00130.hqa"}))
      << "entering the cell, and each step";
  Click(DrawnSpot(kLayout, "VolumeCloseButton"));
  EXPECT_FLOAT_EQ(UserBgm::GetUserMusicList()[20].volume, 1.0f);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kTracks; }));

  // A right click goes back to the albums; the albums' close button
  // leaves.
  Click(ok, Input::kSecondPointer);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == UserBGMControl::kAlbums; }));
  Click(DrawnSpot(kLayout, "AlbumCloseButton"));
  ASSERT_NE(AwaitMenu(), nullptr);
  EXPECT_EQ(task_->GetTask(kScreenUserControl), nullptr);
}

// The pick list under the pointer: a cell entered is hovered, a click
// takes the cursor there, the cursor cell's play mark previews and its
// chorus mark flips the chorus start; the tab and step buttons switch
// tabs; on the own music tab the bar's arrows scroll the albums, a click
// on the cursor album opens it, and OK picks the track clicked.
TEST_F(EditBGMPointerTest, ThePickListsCellsTabsRowsAndScrollBarTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  // Game track 31 listed too: two cells on the first tab. The word is put
  // back however the test ends.
  struct Kept {
    uint32_t value = GameFlags::GetWord(GameFlags::kCompletionWord);
    ~Kept() { GameFlags::SetWord(GameFlags::kCompletionWord, value); }
  } kept;
  GameFlags::SetWord(GameFlags::kCompletionWord, 1);
  // Sixteen albums, more than the thirteen rows show; the second holds
  // two tracks.
  for (int i = 0; i < 16; ++i) {
    const std::string album = "Album" + std::to_string(10 + i);
    AddOwnTrack(i, (album + "/a.mp3").c_str(), album.c_str());
  }
  AddOwnTrack(20, "Album11/b.mp3", "Album11");
  GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
  Picked picked;
  EditBGMSelect* select = Open(&picked);
  ASSERT_NE(select, nullptr);
  constexpr const char* kLayout = EditBGMSelect::kLayoutName;

  const std::vector<Spot> cells = DrawnSpots(kLayout, "BtnMst");
  ASSERT_EQ(cells.size(), 2u);
  SoundTest::TakePlayedEffects();
  Hover(cells[1]);
  EXPECT_EQ(select->GetHoverColumn(), 1);
  EXPECT_EQ(select->GetHoverRow(), 0);
  EXPECT_EQ(select->GetGrid(0).column, 0) << "hovering does not move the cursor";
  Click(cells[1]);
  EXPECT_EQ(select->GetGrid(0).column, 1);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00010.hqa"}));
  // Only the cursor cell carries the play mark; it previews that track
  // and is no click on the cell.
  const std::vector<Spot> play = DrawnSpots(kLayout, "MstPlay");
  ASSERT_EQ(play.size(), 1u);
  EXPECT_GT(play[0].x, cells[1].left);
  Click(play[0]);
  EXPECT_STREQ(Sound::Specific::GetBgm().CurrentPath(), "data/sound/bgm/RO2ROV031.hqa");
  EXPECT_EQ(task_->GetTask(kScreenSelect), select) << "nothing picked";

  // The chorus tab by its button; the chorus mark flips the setting.
  Click(DrawnSpot(kLayout, "BtnSPPart"));
  EXPECT_EQ(select->GetTab(), 1);
  const Spot chorus = DrawnSpot(kLayout, "BtnSabiFlag");
  Click(chorus);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].fromStartPosition, 1);
  Click(chorus);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].fromStartPosition, 0);
  // The step buttons go round the tabs there are (no third tab here).
  const Spot left = DrawnSpot(kLayout, "L1");
  const Spot right = DrawnSpot(kLayout, "R1");
  Click(right);
  EXPECT_EQ(select->GetTab(), 3);
  Click(right);
  EXPECT_EQ(select->GetTab(), 0);
  Click(left);
  EXPECT_EQ(select->GetTab(), 3);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00080.hqa", "sa00140.hqa", "sa00100.hqa", "sa00050.hqa",
                                      "sa00080.hqa", "sa00080.hqa", "sa00080.hqa"}))
      << "the tab, entering the cell under the mark, the mark twice, the three steps";

  // The albums: the bar beside them scrolls them a row at a time.
  std::vector<Spot> rows = DrawnSpots(kLayout, "BtnUser");
  ASSERT_EQ(rows.size(), 13u);
  ASSERT_NE(select->GetScrollBar(), nullptr);
  EXPECT_EQ(select->GetScrollBar()->GetTotal(), 16);
  const Spot down = DrawnSpot(CommonLayout::CommonScrollBar::GetLayoutName(), "DownButton");
  const Spot up = DrawnSpot(CommonLayout::CommonScrollBar::GetLayoutName(), "UpButton");
  EXPECT_GE(down.left, rows[0].right);
  EXPECT_LT(down.right, 1920.0f);
  Click(down);
  EXPECT_EQ(select->GetScrollBar()->GetTop(), 1) << "the down arrow scrolls";
  EXPECT_EQ(select->GetAlbumRow(), 1) << "the cursor stays in the window";
  Click(up);
  EXPECT_EQ(select->GetScrollBar()->GetTop(), 0);
  EXPECT_EQ(select->GetAlbumRow(), 1);
  // A click on another album takes the cursor, one on the cursor album
  // opens it; its second track clicked, OK picks it.
  Click(rows[2]);
  EXPECT_EQ(select->GetAlbumRow(), 2);
  EXPECT_FALSE(select->IsInsideAlbum());
  Click(rows[1]);
  EXPECT_EQ(select->GetAlbumRow(), 1);
  EXPECT_FALSE(select->IsInsideAlbum());
  Click(rows[1]);
  ASSERT_TRUE(select->IsInsideAlbum());
  rows = DrawnSpots(kLayout, "BtnUser");
  ASSERT_EQ(rows.size(), 2u);
  Click(rows[1]);
  EXPECT_EQ(select->GetTrackRow(), 1);
  // Only the cursor track carries the play mark; it previews that track
  // and is no click on the row.
  const std::vector<Spot> trackPlay = DrawnSpots(kLayout, "BtnPlay");
  ASSERT_EQ(trackPlay.size(), 1u);
  EXPECT_GE(trackPlay[0].y, rows[1].top);
  EXPECT_LE(trackPlay[0].y, rows[1].bottom);
  {
    // The sample track has no file: the player says so, naming it.
    native::testing::LogCapture logged;
    Click(trackPlay[0]);
    const std::vector<std::string> lines = logged.Messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find("\"Album11/b.mp3\"") != std::string::npos;
                            }),
              1);
  }
  EXPECT_EQ(task_->GetTask(kScreenSelect), select) << "nothing picked";
  EXPECT_EQ(select->GetTrackRow(), 1);
  Click(DrawnSpot(kLayout, "BtnOK"));
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSelect) == nullptr; }));
  EXPECT_EQ(picked.kind, 3);
  EXPECT_EQ(picked.number, 20);
}

// The own-music questions answered with the pointer: a right click and
// the second button decline, the first button removes.
TEST_F(EditBGMPointerTest, TheLibraryQuestionsTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  AddOwnTrack(3, "a/one.mp3", "A");
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kDown);  // "Import own music"
  struct Case {
    int16_t screen;
    const char* button;  // null: a right click
    int listed;          // own tracks after the answer
  };
  const Case cases[] = {{kScreenUserTransfer, nullptr, 1},
                        {kScreenUserTransfer, "Btn2", 1},
                        {kScreenUserRemove, nullptr, 1},
                        {kScreenUserRemove, "Btn2", 1},
                        {kScreenUserRemove, "Btn1", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen == kScreenUserRemove ? "remove " : "import ") +
                 (c.button != nullptr ? c.button : "right click"));
    if (c.screen == kScreenUserRemove && Menu()->Selected().value != 8) Frame(Input::kDown);
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] {
      auto* transfer = dynamic_cast<UserBGMTransfer*>(task_->GetTask(c.screen));
      auto* remove = dynamic_cast<UserBGMRemove*>(task_->GetTask(c.screen));
      const CommonLayout::CommonDialog* dialog = transfer != nullptr ? transfer->GetDialog()
                                                 : remove != nullptr ? remove->GetDialog()
                                                                     : nullptr;
      return dialog != nullptr && dialog->GetState() == CommonLayout::CommonDialog::kWaiting;
    }));
    if (c.button == nullptr) {
      Click(Spot{960.0f, 540.0f}, Input::kSecondPointer);
    } else {
      const Spot at = DrawnSpot(CommonLayout::CommonDialog::kPackageName, c.button);
      ASSERT_NE(at.x, Input::kNoPointer) << "the button is drawn and takes the pointer";
      Click(at);
    }
    ASSERT_TRUE(RunUntil([&] {
      return task_->GetTask(c.screen) == nullptr && Menu()->GetState() == EditBGMMenu::kStateInput;
    }));
    int listed = 0;
    for (int i = 0; i < UserBgm::kUserMusicCount; ++i)
      listed += UserBgm::GetUserMusicList()[i].path[0] != '\0';
    EXPECT_EQ(listed, c.listed);
  }
  EXPECT_TRUE(Game::IsSoftResetEnabled());
}

// Which folders the import takes from the picker: plain absolute folders
// only, whatever text came back.
TEST(EditBGMLibraryFolderTest, OnlyAPlainAbsoluteFolderBecomesTheMusicFolder) {
  native::testsupport::TempFolder music;
  music.WriteFile("Album/a.mp3", "x");
  const struct {
    std::string folder;
    bool usable;
  } cases[] = {
      {music.Path(), true},
      {music.Path() + "/", true},
      {music / "Album", true},
      {"", false},
      {"Album", false},                                      // relative
      {music.Path() + "/Album/..", false},                   // steps up
      {music.Path() + "/./Album", false},                    // not plain
      {music.Path() + "\\..\\Album", false},                 // the library's other separator
      {music.Path() + "\n/etc", false},                      // a line break
      {music / "Album/a.mp3", false},                        // a file
      {music / "gone", false},                               // nothing there
      {music.Path() + "/" + std::string(1100, 'a'), false},  // longer than the library holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(IsUsableMusicFolder(c.folder), c.usable);
  }
}

// The own-music library screens from the menu's "Own music" entries, with
// the game window and its input as the folder picker reads them: a music
// folder with a file at its top, one two folders deep and one whose
// extension is upper case; the home folder is the music folder.
class EditBGMLibraryTest : public EditBGMSelectTest {
 protected:
  // What held while the picker was open.
  struct Pick {
    bool softReset;
    bool muted;
  };
  void SetUp() override {
    EditBGMSelectTest::SetUp();
    for (const char* file : {"top.mp3", "Album/deep/b.mp3", "LOUD.MP3"})
      music_.WriteFile(file, "x");
    Platform::SetWindowSettingsPath(::testing::TempDir() + "editbgm_library_config_" +
                                    std::to_string(::getpid()) + ".ini");
    ASSERT_TRUE(Platform::CreateMainWindow());
    native::testsupport::HideWindow(Window());
    native::PumpEvents();
    Input::Initialize(Platform::GetWindow(), dav::math::Size2{1920.0f, 1080.0f});
    ASSERT_TRUE(native::testsupport::PushFocus(Window(), true));
    native::PumpEvents();
    const char* home = std::getenv("HOME");
    home_ = home != nullptr ? home : "";
    Home(music_.Path());
    Game::SetSoftResetEnabled(true);
    Frame(Input::kDown);
    Frame(Input::kDown);
    Frame(Input::kConfirm);  // "Own music": its entries
  }
  void TearDown() override {
    Home(home_);
    ImguiBackend::Shutdown();
    Input::Finalize();
    Platform::DestroyMainWindow();
    while (!native::PumpEvents()) {
    }
    EditBGMSelectTest::TearDown();
  }
  static SDL_Window* Window() { return Platform::GetWindowHandle()->GetSdlWindow(); }
  static void Home(const std::string& folder) { ::setenv("HOME", folder.c_str(), 1); }
  // The player's keys in the picker: posted as a job, which the picker's
  // own frames run, so that it also sees what holds while it is open.
  void PickerKeys(std::vector<native::Scancode> keys) {
    MainThreadQueue::Post([this, keys] {
      picks_.push_back({Game::IsSoftResetEnabled(), Sound::IsWindowInactive()});
      for (native::Scancode key : keys)
        native::testsupport::PushKey(Window(), static_cast<SDL_Scancode>(key), true);
    });
    released_ = std::move(keys);
  }
  // Decides the selected entry, checks the question the screen asks,
  // answers it and runs until the menu takes the player's buttons again.
  template <class Screen>
  bool Answer(int16_t id, const char* question, uint32_t answer) {
    Frame(Input::kConfirm);
    Screen* screen = nullptr;
    if (!RunUntil([&] {
          screen = dynamic_cast<Screen*>(task_->GetTask(id));
          return screen != nullptr && screen->GetDialog() != nullptr &&
                 screen->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
        }))
      return false;
    EXPECT_STREQ(Database::GetLayStringById(screen->GetDialog()->GetText().c_str()), question);
    Frame(answer);
    const bool back = RunUntil([&] {
      return task_->GetTask(id) == nullptr && Menu()->GetState() == EditBGMMenu::kStateInput;
    });
    for (native::Scancode key : released_)
      native::testsupport::PushKey(Window(), static_cast<SDL_Scancode>(key), false);
    released_.clear();
    native::PumpEvents();
    return back;
  }
  bool Import(uint32_t answer) {
    return Answer<UserBGMTransfer>(kScreenUserTransfer,
                                   "Choose a folder and import the music files in it?", answer);
  }
  static int Find(const char* path) {
    for (int i = 0; i < UserBgm::kUserMusicCount; ++i)
      if (std::strcmp(UserBgm::GetUserMusicList()[i].path, path) == 0) return i;
    return -1;
  }
  static int Listed() {
    int n = 0;
    for (int i = 0; i < UserBgm::kUserMusicCount; ++i)
      n += UserBgm::GetUserMusicList()[i].path[0] != '\0';
    return n;
  }

  native::testsupport::TempFolder music_;
  std::string home_;
  std::vector<Pick> picks_;
  std::vector<native::Scancode> released_;
};

// Ctrl+Enter picks the folder the picker shows; Escape gives up.
const std::vector<native::Scancode> kPickShown = {native::kScancodeLeftCtrl,
                                                  native::kScancodeReturn};
const std::vector<native::Scancode> kGiveUp = {native::kScancodeEscape};

TEST_F(EditBGMLibraryTest, TheImportListsThePickedFolderAndSavesAtOnce) {
  Frame(Input::kDown);  // "Import own music"
  PickerKeys(kGiveUp);
  ASSERT_TRUE(Import(Input::kCancel));
  EXPECT_TRUE(picks_.empty()) << "declined: no picker";
  ASSERT_TRUE(Import(Input::kConfirm));
  ASSERT_EQ(picks_.size(), 1u);
  EXPECT_FALSE(picks_[0].softReset) << "no soft reset while the picker is open";
  EXPECT_TRUE(picks_[0].muted);
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  EXPECT_FALSE(Sound::IsWindowInactive());
  EXPECT_EQ(Listed(), 0) << "the picker was closed";
  EXPECT_STREQ(UserBgm::GetMusicRoot(), "");
  EXPECT_FALSE(std::filesystem::exists(SavedSystemData())) << "nothing changed, nothing saved";

  // Without a music folder the picker opens at the home folder.
  PickerKeys(kPickShown);
  ASSERT_TRUE(Import(Input::kConfirm));
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  EXPECT_FALSE(Sound::IsWindowInactive());
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), music_.Path() + "/");
  ASSERT_EQ(Listed(), 2);
  const int top = Find("top.mp3");
  const int deep = Find("Album/deep/b.mp3");
  ASSERT_GE(top, 0);
  ASSERT_GE(deep, 0);
  EXPECT_STREQ(UserBgm::GetUserMusicList()[top].album, "");
  EXPECT_STREQ(UserBgm::GetUserMusicList()[top].fileName, "top.mp3");
  EXPECT_STREQ(UserBgm::GetUserMusicList()[deep].album, "Album");
  EXPECT_FLOAT_EQ(UserBgm::GetUserMusicList()[deep].volume, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(SavedSystemData())) << "saved at once";
  EXPECT_FALSE(Menu()->HasChanges()) << "already saved: leaving saves nothing more";

  // With one it opens there, not at the home folder.
  Home(music_ / "Album");
  PickerKeys(kPickShown);
  ASSERT_TRUE(Import(Input::kConfirm));
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), music_.Path() + "/");
  EXPECT_EQ(Find("top.mp3"), top);
  EXPECT_EQ(Listed(), 2);
}

TEST_F(EditBGMLibraryTest, RemovalForgetsTheLibraryAndImportingTheFolderAgainBringsItsMusicBack) {
  // A library as an earlier import left it, with the first menu music
  // playing one of its files at half volume.
  UserBgm::Import(music_.Path().c_str());
  const int top = Find("top.mp3");
  ASSERT_GE(top, 0);
  UserBgm::GetUserMusicList()[top].volume = 0.5f;
  UserBgm::MusicSlot& menuMusic = UserBgm::GetMenuSlots()[0];
  menuMusic.source = static_cast<uint32_t>(top) << 2 | UserBgm::kUserTrack;
  menuMusic.active = 1;
  Frame(Input::kDown);
  Frame(Input::kDown);  // "Remove own music"
  const char* question =
      "Forget every imported own music file?\nThe files themselves are not deleted.";

  native::testing::LogCapture logged;
  ASSERT_TRUE(Answer<UserBGMRemove>(kScreenUserRemove, question, Input::kCancel));
  EXPECT_EQ(Listed(), 2) << "declined";
  EXPECT_FALSE(std::filesystem::exists(SavedSystemData()));

  ASSERT_TRUE(Answer<UserBGMRemove>(kScreenUserRemove, question, Input::kConfirm));
  EXPECT_TRUE(logged.Contains("[UserBGMRemove] 削除完了\n"));
  EXPECT_EQ(Listed(), 0);
  EXPECT_STREQ(UserBgm::GetMusicRoot(), "");
  EXPECT_EQ(menuMusic.active, 0);
  EXPECT_STREQ(menuMusic.rememberedPath, "top.mp3");
  EXPECT_FLOAT_EQ(menuMusic.rememberedVolume, 0.5f);
  EXPECT_TRUE(std::filesystem::exists(SavedSystemData())) << "saved at once";
  EXPECT_FALSE(Menu()->HasChanges());
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  for (const char* file : {"top.mp3", "Album/deep/b.mp3"})
    EXPECT_TRUE(std::filesystem::exists(music_ / file)) << "no file is deleted";

  Frame(Input::kUp);  // "Import own music"
  PickerKeys(kPickShown);
  ASSERT_TRUE(Import(Input::kConfirm));
  EXPECT_EQ(menuMusic.active, 1);
  ASSERT_EQ(menuMusic.Kind(), UserBgm::kUserTrack);
  EXPECT_STREQ(UserBgm::GetUserMusicList()[menuMusic.Number()].path, "top.mp3");
  EXPECT_FLOAT_EQ(UserBgm::GetUserMusicList()[menuMusic.Number()].volume, 0.5f);
}

// The battle music screen from the menu's first entry, over a roster of
// two characters; the second has a music record as the system data keeps
// it.
class EditBattleBGMTest : public EditBGMSelectTest {
 protected:
  void SetUp() override {
    EditBGMSelectTest::SetUp();
    ASSERT_TRUE(BriefingConstants());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();
    resetBriefingBuffers();
    ASSERT_EQ(Briefing::BBCharaList::CreateAddList(
                  Database::FindCharacterSpec(GameStateTest::kPilot), -1, false),
              0);
    ASSERT_EQ(Briefing::BBCharaList::CreateAddList(
                  Database::FindCharacterSpec(GameStateTest::kCrew), -1, false),
              1);
    record_ = &UserBgm::GetCharacterRecords()[UserBgm::kOwnCharacterRecords];
    const Database::SpecId id = GameStateTest::kCrew;
    for (int i = 0; i < 4; ++i) {
      record_->specId[i] = static_cast<uint8_t>(id.series >> (8 * i));
      record_->specId[4 + i] = static_cast<uint8_t>(id.second >> (8 * i));
    }
    for (UserBgm::MusicSlot& slot : record_->slots) {
      slot.source = 31u << 2 | UserBgm::kGameTrackAlt;
      slot.active = 1;
    }
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameState::releasePools();
    EditBGMSelectTest::TearDown();
  }
  EditBattleBGM* Battle() const {
    return dynamic_cast<EditBattleBGM*>(task_->GetTask(kScreenBattle));
  }
  UserBgm::CharacterMusicRecord* record_ = nullptr;
};

TEST_F(EditBattleBGMTest, LinkedSlotsTakeThePickedTrackAndResetGoesBackToTheDefault) {
  Frame(Input::kConfirm);  // "Battle music"
  ASSERT_TRUE(RunUntil(
      [&] { return Battle() != nullptr && Battle()->GetState() == EditBattleBGM::kStateList; }));
  EditBattleBGM* battle = Battle();
  EXPECT_EQ(battle->GetRoster(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(InformationId(), 5601);
  // The first character has no record: its panel is empty and the pick
  // list does not open.
  Frame(Input::kConfirm);
  EXPECT_EQ(battle->GetState(), EditBattleBGM::kStateSlots);
  EXPECT_EQ(battle->GetSlotRow(0).name, "");
  Frame(Input::kConfirm);
  EXPECT_EQ(task_->GetTask(kScreenSelect), nullptr);
  Frame(Input::kCancel);
  Frame(Input::kRight);
  EXPECT_EQ(battle->GetCursor(), 1);
  Frame(Input::kConfirm);
  EXPECT_EQ(InformationId(), 5602);
  EXPECT_TRUE(battle->GetSlotRow(0).valid);
  EXPECT_FALSE(battle->GetSlotRow(0).atDefault);
  // Link slots 3 and 6, then pick game track 10 for slot 1.
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kAccelerate);
  Frame(Input::kUp);
  Frame(Input::kUp);
  Frame(Input::kUp);
  Frame(Input::kAccelerate);
  Frame(Input::kDown);
  EXPECT_EQ(battle->GetSlotCursor(), 0);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    auto* s = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return s != nullptr && s->GetState() == EditBGMSelect::kStateBrowse;
  }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return battle->GetState() == EditBattleBGM::kStateSlots; }));
  for (int i = 0; i < EditBattleBGM::kSlots; ++i) {
    SCOPED_TRACE(i);
    const bool picked = i == 0 || i == 2 || i == 5;
    EXPECT_EQ(record_->slots[i].Number(), picked ? 10u : 31u);
    EXPECT_EQ(record_->slots[i].Kind(), 1u) << "the picked kind, or the kind the slot had";
    EXPECT_FALSE(battle->GetSlotRow(i).linked) << "links are cleared after a pick";
  }
  // Reset: every slot back to the character's own music number, kind 0.
  const int16_t own = Briefing::BBCharaList::GetCharacter(1)->getBgmNo();
  SoundTest::TakePlayedEffects();
  Frame(Input::kReset);
  for (const UserBgm::MusicSlot& slot : record_->slots) {
    EXPECT_EQ(slot.Kind(), 0u);
    EXPECT_EQ(static_cast<int32_t>(slot.Number()), own);
  }
  Frame(Input::kReset);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00010.hqa", "sa00070.hqa"}));
  // Back to the list, then to the menu.
  Frame(Input::kCancel);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Menu()->GetState() == EditBGMMenu::kStateInput; }));
  EXPECT_EQ(Battle(), nullptr);
  // The list opens again on the character it was left on.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil(
      [&] { return Battle() != nullptr && Battle()->GetState() == EditBattleBGM::kStateList; }));
  EXPECT_EQ(Battle()->GetCursor(), 1);
}

// Game track 287 belongs to one character: the pick list shows it only
// while that character is in the roster, and then it is picked as any
// game track.
TEST_F(EditBattleBGMTest, TheCharactersTrackIsListedOnceItsCharacterIsInTheRoster) {
  const Database::SpecId owner = Database::MakeSpecId("G5190C00100");
  struct Case {
    bool inRoster;
    std::vector<int16_t> keys;
    int picked;
  };
  const Case cases[] = {{false, {10}, 10}, {true, {10, 287}, 287}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inRoster ? "in the roster" : "not in the roster");
    if (c.inRoster) {
      ASSERT_EQ(Briefing::BBCharaList::CreateAddList(Database::FindCharacterSpec(owner), -1, false),
                2);
    }
    GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
    Picked picked;
    EditBGMSelect* select = Open(&picked);
    ASSERT_NE(select, nullptr);
    std::vector<int16_t> keys;
    for (int i : select->GetGridList(0)) keys.push_back(Database::GetMyCharaPartsEntry(i).GetKey());
    EXPECT_EQ(keys, c.keys);
    // One step right, then the pick: the last cell of the game tracks.
    Frame(Input::kRight);
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSelect) == nullptr; }));
    EXPECT_EQ(picked.kind, 1);
    EXPECT_EQ(picked.number, c.picked);
  }
}

// The battle music screen under the player's pointer.
class EditBattleBGMPointerTest : public WithPointer<EditBattleBGMTest> {};

// A chip entered is hovered, a click takes the cursor there and a click
// on the cursor chip opens its slots; a row entered takes the slot
// cursor, a row's link mark links it, the play mark previews without
// opening the pick list, a click on a row opens the pick list for it, and
// a right click closes the slots.
TEST_F(EditBattleBGMPointerTest, TheChipsAndTheSlotRowsTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  Frame(Input::kConfirm);  // "Battle music"
  ASSERT_TRUE(RunUntil(
      [&] { return Battle() != nullptr && Battle()->GetState() == EditBattleBGM::kStateList; }));
  EditBattleBGM* battle = Battle();
  constexpr const char* kLayout = EditBattleBGM::kLayoutName;
  const std::vector<Spot> chips = DrawnSpots(kLayout, "NormalBtn");
  ASSERT_EQ(chips.size(), 5u) << "a row of chips, two of them filled";
  SoundTest::TakePlayedEffects();
  Hover(chips[1]);
  EXPECT_EQ(battle->GetHoverChip(), 1);
  EXPECT_EQ(battle->GetCursor(), 0) << "hovering does not move the cursor";
  Click(chips[1]);
  EXPECT_EQ(battle->GetCursor(), 1);
  EXPECT_EQ(battle->GetState(), EditBattleBGM::kStateList);
  Click(chips[1]);
  ASSERT_EQ(battle->GetState(), EditBattleBGM::kStateSlots);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00140.hqa", "sa00010.hqa", "sa00010.hqa"}));

  const std::vector<Spot> rows = DrawnSpots(kLayout, "BTNBGM");
  ASSERT_EQ(rows.size(), 6u);
  Hover(rows[3]);
  EXPECT_EQ(battle->GetSlotCursor(), 3);
  const std::vector<Spot> marks = DrawnSpots(kLayout, "BtnMulti");
  ASSERT_EQ(marks.size(), 6u);
  EXPECT_LT(marks[5].right, rows[5].left) << "the link mark leads the row";
  Hover(marks[5]);
  EXPECT_EQ(battle->GetHoverMark(), 5);
  Click(marks[5]);
  EXPECT_TRUE(battle->GetSlotRow(5).linked);
  EXPECT_EQ(battle->GetSlotCursor(), 3);
  const std::vector<Spot> play = DrawnSpots(kLayout, "BtnPlay");
  ASSERT_EQ(play.size(), 1u) << "only the cursor row plays";
  EXPECT_NEAR(play[0].y, rows[3].y, 20.0f);
  Click(play[0]);
  EXPECT_EQ(task_->GetTask(kScreenSelect), nullptr);
  EXPECT_STREQ(Sound::Specific::GetBgm().CurrentPath(), "data/sound/bgm/RO2ROV031.hqa");

  // The third row clicked: game track 10 picked for it and the linked row.
  GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
  Click(rows[2]);
  ASSERT_TRUE(RunUntil([&] {
    auto* select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  }));
  EXPECT_EQ(battle->GetSlotCursor(), 2);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenSelect) == nullptr &&
           battle->GetState() == EditBattleBGM::kStateSlots;
  }));
  for (int i = 0; i < EditBattleBGM::kSlots; ++i)
    EXPECT_EQ(record_->slots[i].Number(), i == 2 || i == 5 ? 10u : 31u) << i;
  Click(rows[2], Input::kSecondPointer);
  EXPECT_EQ(battle->GetState(), EditBattleBGM::kStateList);
}

// The list's remembered cursor, packed into one game flags word, comes
// back inside the roster whatever the word holds.
TEST(EditBattleBGMCursorTest, TheRememberedCursorComesBackInsideTheRoster) {
  struct Case {
    const char* what;
    uint32_t word;
    int count;
    int cursor;
    int top;
  };
  const Case cases[] = {
      {"as it was packed", EditBattleBGM::PackCursor(42, 5), 100, 42, 5},
      {"more than 255 rows down", EditBattleBGM::PackCursor(300 * 5 + 2, 296), 2000, 1502, 296},
      {"row and column past the window", 2u << 16 | 255u << 8 | 255u, 100, 44, 2},
      {"past the roster's end", 70000u << 16 | 3u << 8 | 1u, 12, 11, 0},
      {"no roster", 0xFFFFFFFFu, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int cursor = -1;
    int top = -1;
    EditBattleBGM::UnpackCursor(c.word, c.count, &cursor, &top);
    EXPECT_EQ(cursor, c.cursor);
    EXPECT_EQ(top, c.top);
  }
}

TEST_F(EditBattleBGMTest, APickIsSavedOnLeavingAndHoldsAfterTheSystemDataIsReadAgain) {
  Frame(Input::kConfirm);  // "Battle music"
  ASSERT_TRUE(RunUntil(
      [&] { return Battle() != nullptr && Battle()->GetState() == EditBattleBGM::kStateList; }));
  Frame(Input::kRight);    // the character with a record
  Frame(Input::kConfirm);  // its slots
  Frame(Input::kConfirm);  // the pick list of slot 1
  ASSERT_TRUE(RunUntil([&] {
    auto* s = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return s != nullptr && s->GetState() == EditBGMSelect::kStateBrowse;
  }));
  Frame(Input::kConfirm);  // game track 10
  ASSERT_TRUE(RunUntil([&] { return Battle()->GetState() == EditBattleBGM::kStateSlots; }));
  ASSERT_EQ(record_->slots[0].source, 10u << 2 | UserBgm::kGameTrackAlt);
  Frame(Input::kCancel);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Menu()->GetState() == EditBGMMenu::kStateInput; }));

  // Leaving shows the saving message until the system data is written.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    auto* save = dynamic_cast<EditBGMSave*>(task_->GetTask(kScreenSave));
    return save != nullptr && save->GetSave() != nullptr && save->GetSave()->GetDialog() != nullptr;
  }));
  EXPECT_EQ(
      dynamic_cast<EditBGMSave*>(task_->GetTask(kScreenSave))->GetSave()->GetDialog()->GetText(),
      "d00130");
  EXPECT_EQ(Menu()->GetState(), EditBGMMenu::kStateSaving);
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_TRUE(task_->IsEnded());
  EXPECT_EQ(Scene::NextScene(Scene::kEditBgm, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
  ASSERT_TRUE(std::filesystem::exists(SavedSystemData()));

  // A fresh start of the store, then the system data read as the boot
  // reads it: the pick is back.
  uint8_t id[8];
  std::memcpy(id, record_->specId, sizeof(id));
  UserBgm::Clear();
  UserBgm::Initialize();
  const UserBgm::CharacterMusicRecord* fresh = UserBgm::FindCharacterRecord(id);
  EXPECT_TRUE(fresh == nullptr || fresh->slots[0].Number() != 10u);
  SaveLoad::SystemDataLoad load;
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return load.IsFinished(); },
                                          [&] {
                                            LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
                                            Input::ButtonState buttons{};
                                            Input::MouseState mouse{};
                                            TaskUpdateParam param;
                                            param.buttons = &buttons;
                                            param.mouse = &mouse;
                                            param.deltaTime = kFrame;
                                            load.Update(param);
                                          }));
  EXPECT_TRUE(load.IsSucceeded());
  const UserBgm::CharacterMusicRecord* read = UserBgm::FindCharacterRecord(id);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->slots[0].source, 10u << 2 | UserBgm::kGameTrackAlt);
  EXPECT_EQ(read->slots[1].source, 31u << 2 | UserBgm::kGameTrackAlt);
}

// The battle music screen after a new game over the sample master data,
// scripts and music store as the game starts them.
class NewGameMusicTest : public EditBGMTest {
 protected:
  static void SetUpTestSuite() {
    EditBGMTest::SetUpTestSuite();
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_->Root(), "import masterdata, scripts; masterdata.build('.'); scripts.build('.')",
        &generated))
        << generated;
  }
  void SetUp() override {
    EditBGMTest::SetUp();
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    ASSERT_TRUE(BriefingConstants());
    allocateBriefingBuffers();
    UserBgm::Clear();
    UserBgm::SetMasterData(&Database::GetMusicMasterData());
    UserBgm::Initialize();
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameState::releasePools();
    EditBGMTest::TearDown();
  }
};

TEST_F(NewGameMusicTest, TheStartingCharactersAreListedWithTheirOwnMusicInEverySlot) {
  NewGame::InitNewGame scene;
  scene.Start();
  ASSERT_TRUE(
      testsupport::RunFramesUntil([&] { return scene.GetEndState() != BaseTaskHandler::kRunning; },
                                  [&] { scene.Update(TaskUpdateParam{}); }));
  ASSERT_TRUE(scene.GetReader()->IsSucceeded());

  task_->Start();
  ASSERT_NE(AwaitMenu(), nullptr);
  Frame(Input::kConfirm);  // "Battle music"
  EditBattleBGM* battle = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    battle = dynamic_cast<EditBattleBGM*>(task_->GetTask(kScreenBattle));
    return battle != nullptr && battle->GetState() == EditBattleBGM::kStateList;
  }));
  // The campaign's characters: those with music records play their own
  // music in every slot, by a track's name; the generic crew has no record
  // and shows no slots.
  struct Case {
    const char* name;
    bool slots;
  };
  const Case cases[] = {{"Ren Ashford", true},
                        {"Mira Solen", true},
                        {"Captain Hale", true},
                        {"Soldier", false},
                        {"Trainee", false}};
  ASSERT_EQ(battle->GetRoster().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(battle->Current(), nullptr);
    EXPECT_STREQ(battle->Current()->getName(), c.name);
    Frame(Input::kConfirm);
    ASSERT_EQ(battle->GetState(), EditBattleBGM::kStateSlots);
    const int32_t own = battle->Current()->getBgmNo();
    for (int s = 0; s < EditBattleBGM::kSlots; ++s) {
      const EditBattleBGM::SlotRow& row = battle->GetSlotRow(s);
      EXPECT_EQ(row.number, c.slots ? own : 0);
      EXPECT_EQ(row.valid, c.slots);
      EXPECT_EQ(row.name.empty(), !c.slots);
    }
    Frame(Input::kCancel);
    Frame(Input::kRight);
  }
}

TEST_F(EditBGMTest, WithoutItsPackageTheEditorSaysSoOnceAndGoesBackToTheTopMenu) {
  const std::string path = folder_->Root() + "/" + EditBGMTask::kPackagePath;
  const std::string kept = path + ".kept";
  ASSERT_EQ(std::rename(path.c_str(), kept.c_str()), 0);
  struct Restore {
    const std::string& from;
    const std::string& to;
    ~Restore() { std::rename(from.c_str(), to.c_str()); }
  } restore{kept, path};
  native::testing::LogCapture logged;
  task_->Start();
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
  const std::string line = "## EditBGM::EditBGMTask::Update - data/layout/editbgm/editbgm.zip";
  const std::string text = logged.Text();
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos);
  EXPECT_TRUE(task_->IsEnded());
  EXPECT_EQ(Scene::NextScene(Scene::kEditBgm, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
}

}  // namespace
}  // namespace EditBGM
