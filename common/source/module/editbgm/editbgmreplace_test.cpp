// The music editor under the player's pointer, through the window's
// events and the input module on a display of the design size: the
// menu's rows and its reset button with the question it asks, the
// management menu's music screen, and the own music browser's album rows
// sliding a long name.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/editbgm/editbgmlibrary.h"
#include "common/source/module/editbgm/editbgmreplace.h"
#include "common/source/module/editbgm/editbgmscreens.h"
#include "common/source/module/editbgm/editbgmselect.h"
#include "common/source/module/editbgm/editbgmtask.h"
#include "common/source/module/editbgm/editbgmuser.h"
#include "common/source/module/editbgm/testsupport/musictables.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/menuscreendata.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/samplegenerator.h"
#include "tools/layoutsample/samplelayouts.h"

namespace EditBGM {
namespace {

using TaskTest::kFrame;

class EditBGMPointerPathTest : public ::testing::Test, protected testsupport::PointerSpots {
 protected:
  EditBGMPointerPathTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          display_.Frame(*task_, kFrame, x, y, pressed, released);
          Sound::Update(kFrame);
        }) {}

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
                                              {"sa00070.hqa", "HQA-refused"},
                                              {"sa00140.hqa", "HQA-move"}});
    // The tables the editor reads, as in the editor's other tests: the
    // music tracks, the characters, a stage list.
    const DatabaseTest::Image t = SampleMusicTracks();
    folder_->Write(Briefing::kSystemConstantsPath, "Chara_ListMax = 6");
    DatabaseTest::Image stages = DatabaseTest::TableHeader(Database::kStageList, 12 + 104);
    stages.S32(8, 1).S32(12, 1010).U32(16, Database::parseSeriesCode("G2000", false));
    DatabaseTest::WriteResidentFiles(*folder_,
                                     {{Database::kMyCharaPartsList, t.Bytes()},
                                      {Database::kCharacterSpecList, GameStateTest::Characters()},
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
    ASSERT_TRUE(native::client::Init());
    SaveLoad::InstallSaveContent();
    ASSERT_TRUE(Database::loadResidentData());
    UserBgm::Clear();
    UserBgm::SetMasterData(&Database::GetMusicMasterData());
    UserBgm::Initialize();
    Scene::SetSceneResultCode(Scene::kResultEditBgm);
    RegisterScenes();
    task_.reset(dynamic_cast<EditBGMTask*>(Scene::GetFactory(Scene::kEditBgm)()));
    ASSERT_NE(task_, nullptr);
  }
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    display_.Close();
    UserBgm::SetMasterData(nullptr);
    UserBgm::Clear();
    Database::ReleaseResidentData();
    for (int word : {EditBGMSelect::kWordTabGame, 142, 143, 144, 145, 149})
      GameFlags::SetWord(word, 0);
    Scene::SetFactory(Scene::kEditBgm, nullptr);
    CommonDataManager::Release();
    testsupport::StopSceneServices();
    SaveLoad::SetSaveContent(nullptr);
    native::client::Shutdown();
  }
  // The editor on the display, its menu taking input; false without a
  // graphics device.
  bool Start() {
    if (!display_.Open()) return false;
    display_.UseEvents();
    task_->Start();
    return AwaitMenu() != nullptr;
  }
  void Frame(uint32_t pressed = 0) {
    testsupport::RunScreenFrame(*task_, kFrame, pressed);
    Sound::Update(kFrame);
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
  // Waits for the question of the menu's reset and answers it with a
  // click on `button`.
  void AnswerReset(const char* button) {
    EditBGMDialog* question = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      question = dynamic_cast<EditBGMDialog*>(task_->GetTask(kScreenDialog));
      return question != nullptr && question->GetDialog() != nullptr &&
             question->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
    }));
    const Spot at = DrawnSpot(CommonLayout::CommonDialog::kPackageName, button);
    ASSERT_NE(at.x, Input::kNoPointer) << "the answer is drawn and takes the pointer";
    Click(at);
    ASSERT_TRUE(RunUntil([&] {
      return task_->GetTask(kScreenDialog) == nullptr &&
             Menu()->GetState() == EditBGMMenu::kStateInput;
    }));
  }

  static ScriptTest::DataFolder* folder_;
  testsupport::TempDataHome home_;
  testsupport::PointerScreen display_;
  std::unique_ptr<EditBGMTask> task_;
};

ScriptTest::DataFolder* EditBGMPointerPathTest::folder_ = nullptr;

// The menu's rows follow the pointer and a click opens what it names:
// the replace entry's sub-menu, then the management menu's music, whose
// single row opens the pick list; a right click leaves the screen. The
// reset button asks first: the second answer keeps the settings, the
// first puts them back.
TEST_F(EditBGMPointerPathTest, TheMenuRowsTheMenuMusicScreenAndTheResetButtonTakeThePointer) {
  ASSERT_TRUE(Start()) << "no graphics device";
  EditBGMMenu* menu = Menu();
  constexpr const char* kMenu = EditBGMMenu::kLayoutName;
  const std::vector<Spot> mains = DrawnSpots(kMenu, "MainMPanel");
  ASSERT_EQ(mains.size(), 3u);
  EXPECT_TRUE(DrawnSpots(kMenu, "MidMPanel").empty()) << "no sub-menu at the first level";
  SoundTest::TakePlayedEffects();
  Hover(mains[2]);
  EXPECT_EQ(menu->GetTree().hovered, 2);
  EXPECT_EQ(menu->GetTree().selected, 0) << "hovering marks, it does not choose";
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  Click(mains[1]);  // "Replace music"
  EXPECT_EQ(menu->GetLevel(), 1);
  EXPECT_EQ(menu->GetTree().selected, 1);
  const std::vector<Spot> mids = DrawnSpots(kMenu, "MidMPanel");
  ASSERT_EQ(mids.size(), 3u);

  // The management menu's music: one row for the menu's scene slot.
  Click(mids[0]);
  EditBGMReplaceBase* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<EditBGMBriefing*>(task_->GetTask(kScreenBriefing));
    return screen != nullptr && screen->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  ASSERT_EQ(screen->GetRows().size(), 1u);
  EXPECT_EQ(screen->GetRows()[0].assignment, UserBgm::GetSceneSlot(0));
  const std::vector<Spot> rows = DrawnSpots(EditBGMReplaceBase::kLayoutName, "BtnBGM");
  ASSERT_EQ(rows.size(), 1u);
  GameFlags::SetWord(EditBGMSelect::kWordTabGame, 0);
  Click(rows[0]);
  ASSERT_TRUE(RunUntil([&] {
    auto* select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  })) << "a click on the row opens the pick list";
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenSelect) == nullptr &&
           screen->GetState() == EditBGMReplaceBase::kStateInput;
  }));
  Click(rows[0], Input::kSecondPointer);
  ASSERT_EQ(AwaitMenu(), menu) << "a right click leaves";
  EXPECT_EQ(task_->GetTask(kScreenBriefing), nullptr);

  // The reset button.
  UserBgm::MusicSlot& menuMusic = UserBgm::GetMenuSlots()[0];
  const uint32_t changed = 99u << 2 | UserBgm::kGameTrackAlt;
  menuMusic.source = changed;
  const Spot reset = DrawnSpot(kMenu, "BtnInit");
  ASSERT_NE(reset.x, Input::kNoPointer) << "the reset button is drawn and takes the pointer";
  Click(reset);
  EXPECT_EQ(menu->GetState(), EditBGMMenu::kStateResetQuestion);
  ASSERT_NO_FATAL_FAILURE(AnswerReset("Btn2"));
  EXPECT_EQ(menuMusic.source, changed) << "no: nothing changes";
  Click(reset);
  ASSERT_NO_FATAL_FAILURE(AnswerReset("Btn1"));
  EXPECT_EQ(menuMusic.source, static_cast<uint32_t>(UserBgm::kMenuDefaults[0]) << 2);
}

// An album name wider than its row slides on the cursor row only, from
// where it rests, and starts again from there when the cursor comes back.
TEST_F(EditBGMPointerPathTest, TheCursorAlbumsLongNameSlidesInItsRow) {
  const std::string longName(120, 'W');
  const struct {
    int index;
    const char* path;
    std::string album;
  } tracks[] = {{0, "short/a.mp3", "Short"}, {1, "long/b.mp3", longName}};
  for (const auto& t : tracks) {
    UserBgm::UserMusicEntry& e = UserBgm::GetUserMusicList()[t.index];
    std::strncpy(e.path, t.path, sizeof(e.path) - 1);
    std::strncpy(e.album, t.album.c_str(), sizeof(e.album) - 1);
    std::strncpy(e.fileName, t.path, sizeof(e.fileName) - 1);
    e.volume = 1.0f;
  }
  ASSERT_TRUE(Start()) << "no graphics device";
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kConfirm);  // "Own music settings"
  UserBGMControl* browser = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    browser = dynamic_cast<UserBGMControl*>(task_->GetTask(kScreenUserControl));
    return browser != nullptr && browser->GetState() == UserBGMControl::kAlbums;
  }));
  ASSERT_EQ(browser->GetAlbums(), (std::vector<std::string>{"Other", "Short", longName}));
  const CommonLayout::ScrollText* marquee = browser->GetAlbumRowMarquee();
  ASSERT_NE(marquee, nullptr);
  EXPECT_LE(marquee->GetOverflow(), 0.0f) << "\"Other\" fits its row";

  // Onto the long album, once the pane has slid in: it slides leftwards,
  // the other rows rest.
  ASSERT_TRUE(
      RunUntil([&] { return !task_->GetPackage()->IsAnimePlaying(UserBGMControl::kLayoutName); }));
  const std::vector<Spot> albums = DrawnSpots(UserBGMControl::kLayoutName, "AlbumButton");
  ASSERT_EQ(albums.size(), 3u);
  Hover(albums[2]);
  ASSERT_EQ(browser->GetAlbumCursor(), 2);
  ASSERT_GT(marquee->GetOverflow(), 0.0f) << "the name is wider than its row";
  const std::vector<Spot> resting = DrawnWords(UserBGMControl::kLayoutName, "AlbumTitle");
  ASSERT_EQ(resting.size(), 3u);
  // The pointer stays on the row meanwhile.
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] {
        return marquee->GetState() == CommonLayout::ScrollText::kSliding &&
               marquee->GetCurrentX() < marquee->GetRestX() - 10.0f;
      },
      [&] { Hover(albums[2]); }, std::chrono::seconds(30)));
  const std::vector<Spot> sliding = DrawnWords(UserBGMControl::kLayoutName, "AlbumTitle");
  ASSERT_EQ(sliding.size(), 3u);
  EXPECT_LT(sliding[2].left, resting[2].left - 10.0f) << "the cursor row's name has moved left";
  for (int row : {0, 1}) EXPECT_FLOAT_EQ(sliding[row].left, resting[row].left) << row;

  // Away and back: it starts again from where it rests.
  Hover(albums[1]);
  EXPECT_LE(marquee->GetOverflow(), 0.0f);
  Hover(albums[2]);
  EXPECT_NEAR(marquee->GetCurrentX(), marquee->GetRestX(), 1.0f);
}

// A failed save says so and waits for the player; the changes stay in
// the game and the screen goes on as after a save: the removal of the own
// music ends, leaving the editor ends it.
TEST_F(EditBGMPointerPathTest, AFailedSaveIsReportedAndTheChangesStay) {
  UserBgm::UserMusicEntry& own = UserBgm::GetUserMusicList()[3];
  std::strncpy(own.path, "a/one.mp3", sizeof(own.path) - 1);
  ASSERT_TRUE(Start()) << "no graphics device";
  // Without the platform's storage the system data cannot be written.
  native::client::Shutdown();
  // The answer to the notice of the save of `save` (a task's getter).
  const auto answerNotice = [&](const std::function<SaveLoad::SystemDataSave*()>& save) {
    ASSERT_TRUE(RunUntil([&] {
      const SaveLoad::SystemDataSave* s = save();
      return s != nullptr && s->GetDialog() != nullptr && s->GetDialog()->GetText() == "d00580" &&
             s->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
    }));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_NE(save(), nullptr) << "the notice waits for its answer";
    Frame(Input::kConfirm);
  };

  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);  // "Own music"
  Frame(Input::kDown);
  Frame(Input::kDown);  // "Remove own music"
  Frame(Input::kConfirm);
  UserBGMRemove* remove = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    remove = dynamic_cast<UserBGMRemove*>(task_->GetTask(kScreenUserRemove));
    return remove != nullptr && remove->GetDialog() != nullptr &&
           remove->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  Frame(Input::kConfirm);
  ASSERT_NO_FATAL_FAILURE(answerNotice([&] {
    auto* screen = dynamic_cast<UserBGMRemove*>(task_->GetTask(kScreenUserRemove));
    return screen != nullptr ? screen->GetSave() : nullptr;
  }));
  ASSERT_NE(AwaitMenu(), nullptr);
  EXPECT_EQ(task_->GetTask(kScreenUserRemove), nullptr);
  EXPECT_EQ(own.path[0], '\0') << "the removal is kept";

  UserBgm::MusicSlot& menuMusic = UserBgm::GetMenuSlots()[0];
  const uint32_t changed = 99u << 2 | UserBgm::kGameTrackAlt;
  menuMusic.source = changed;
  Frame(Input::kCancel);  // the first level
  Frame(Input::kCancel);  // leaving
  ASSERT_NO_FATAL_FAILURE(answerNotice([&] {
    auto* screen = dynamic_cast<EditBGMSave*>(task_->GetTask(kScreenSave));
    return screen != nullptr ? screen->GetSave() : nullptr;
  }));
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_EQ(menuMusic.source, changed) << "the change is kept";
  ASSERT_TRUE(native::client::Init());
}

}  // namespace
}  // namespace EditBGM
