// The gallery over the generated sample data, created as the scene switch
// creates it and driven by the player's buttons: the menu, its wrapping
// cursor, the screens it opens and their way back, the staff roll and
// leaving.

#include "common/source/module/gallery/gallerytask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/commonlayout/warrecords.h"
#include "common/source/module/credit/credittask.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/menuscreendata.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/gallery/galleryadvice.h"
#include "common/source/module/gallery/gallerydesign.h"
#include "common/source/module/gallery/gallerymovie.h"
#include "common/source/module/gallery/galleryprofile.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/gallery/galleryseries.h"
#include "common/source/module/gallery/testsupport/galleryfixture.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/movie/MovieVoiceTable.pb.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/movie/voicetable.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/moviesample/samplemovies.h"

namespace Gallery {
namespace {

using TaskTest::kFrame;
// The help line the status screen shows while it takes input.
constexpr int32_t kStatusHelp = 4030;
using Entry = GalleryMenu::Entry;

class GalleryTest : public GalleryFixture {
 protected:
  // The sample data is generated once for the suite: every case reads it
  // and the one that patches a file puts it back.
  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder;
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_->Root(),
        "import credits, languages, masterdata, menuimages; languages.build('.'); "
        "masterdata.build('.'); credits.build('.'); menuimages.build('.')",
        &generated))
        << generated;
    // The packages the gallery and the screens it opens read.
    ASSERT_TRUE(LayoutSample::WriteGalleryData(folder_->Root()));
    ASSERT_TRUE(LayoutSample::WriteCreditData(folder_->Root()));
    testsupport::WriteCommonLayouts(*folder_);
    folder_->Write(LayoutSample::kTutorialDialogPackagePath,
                   LayoutSample::BuildTutorialDialogPackage());
    folder_->Write(LayoutSample::kTutorialListPackagePath,
                   LayoutSample::BuildTutorialListPackage());
    folder_->Write(LayoutSample::kWarRecordPackagePath, LayoutSample::BuildWarRecordPackage());
    testsupport::WriteSystemSounds(*folder_, {{"sa00010.hqa", "HQA-decide"},
                                              {"sa00040.hqa", "HQA-cancel"},
                                              {"sa00070.hqa", "HQA-refuse"},
                                              {"sa00080.hqa", "HQA-step"},
                                              {"sa00140.hqa", "HQA-move"},
                                              {"sa00180.hqa", "HQA-deny"}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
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

  // One frame with these buttons newly pressed (and the pointer's).
  void Frame(uint32_t pressed = 0, uint32_t pointer = 0) {
    testsupport::RunScreenFrame(*task_, kFrame, pressed, pointer);
    Sound::Update(kFrame);
    ++frames_;
  }
  // A frame with a direction held on from the frame before: it repeats
  // without being newly pressed.
  void HeldFrame(uint32_t held) {
    testsupport::RunHeldFrame(*task_, kFrame, held);
    ++frames_;
  }
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { Frame(); }, std::chrono::seconds(30));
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
  // Starts the gallery with the movie `watched` registered as seen and
  // opens the movie list from the menu; null (the failure recorded) when the
  // list does not come up for browsing.
  GallerySeriesMovie* OpenMovieList(const char* watched) {
    StartGallery();
    if (!Briefing::BBMovieProfileList::AddMovie(watched)) {
      ADD_FAILURE() << "the movie is not registered: " << watched;
      return nullptr;
    }
    if (AwaitMenu() == nullptr) {
      ADD_FAILURE() << "the menu takes no input";
      return nullptr;
    }
    Choose(GalleryMenu::kEntryMovies);
    GallerySeriesMovie* screen = nullptr;
    if (!RunUntil([&] {
          screen = dynamic_cast<GallerySeriesMovie*>(task_->GetTask(kScreenSeriesMovie));
          return screen != nullptr && screen->GetState() == GallerySeriesMovie::kStateBrowse;
        })) {
      ADD_FAILURE() << "the movie list does not open";
      return nullptr;
    }
    return screen;
  }

  static ScriptTest::DataFolder* folder_;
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
  // The cursor row carries the moving cursor mark, which the menu plays.
  LayoutAnime::LayAniPackage* cursorMark = task_->GetPackage()->FindSubPackage("cursor_anime");
  ASSERT_NE(cursorMark, nullptr);
  EXPECT_TRUE(cursorMark->IsAnimePlaying(nullptr));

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

// The menu under the player's pointer, through the window's events and
// the input module, on a display of the design size where the buttons
// take the pointer where they are drawn.
class GalleryPointerTest : public GalleryTest, protected testsupport::PointerSpots {
 protected:
  GalleryPointerTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          display_.Frame(*task_, kFrame, x, y, pressed, released);
          Sound::Update(kFrame);
        }) {}
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    display_.Close();
    GalleryTest::TearDown();
  }
  // False without a graphics device.
  bool OpenDisplay() {
    if (!display_.Open()) return false;
    display_.UseEvents();
    return true;
  }

  testsupport::PointerScreen display_;
};

// An entry under the pointer shows its information without moving the
// cursor, and the cursor entry's comes back when the pointer leaves; a
// click opens the entry, a right click leaves the gallery.
TEST_F(GalleryPointerTest, TheMenuShowsTheEntryUnderThePointerAndOpensTheOneClicked) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  StartGallery();
  GalleryMenu* menu = AwaitMenu();
  ASSERT_NE(menu, nullptr);
  const std::vector<Spot> entries = DrawnSpots(GalleryMenu::kLayoutName, "BtnMenu");
  ASSERT_EQ(entries.size(), 5u);
  SoundTest::TakePlayedEffects();
  Hover(entries[1]);
  EXPECT_EQ(menu->GetHover(), 1);
  EXPECT_EQ(menu->GetCursor(), 0);
  EXPECT_EQ(InformationId(), 3741) << "the movies' line";
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  // Off the buttons, to the left of the rows.
  Hover(Spot{entries[0].left - 20.0f, entries[0].y});
  EXPECT_EQ(menu->GetHover(), -1);
  EXPECT_EQ(InformationId(), 3601) << "the cursor entry's line again";

  Click(entries[2]);  // the tutorials
  ASSERT_TRUE(RunUntil([&] {
    auto* tutorials = dynamic_cast<GalleryTutorial*>(task_->GetTask(kScreenTutorial));
    return tutorials != nullptr && tutorials->GetPanel() != nullptr &&
           tutorials->GetPanel()->GetState() == 2;  // browsing
  }));
  EXPECT_EQ(menu->GetCursor(), 2);
  Frame(Input::kCancel);
  ASSERT_EQ(AwaitMenu(), menu);
  display_.Frame(*task_, kFrame, entries[0].x, entries[0].y, Input::kSecondPointer);
  display_.Frame(*task_, kFrame, entries[0].x, entries[0].y, 0, Input::kSecondPointer);
  EXPECT_EQ(menu->GetState(), GalleryMenu::kStateLeaving);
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

// The series screen over the sample master data: G1300 (six units, a
// warship, two characters), G1400 (two units only) and the own-character
// series G9982. One unit and one character of G1300 are registered.
TEST_F(GalleryTest, TheSeriesScreenCountsItsSeriesAndOpensTheUnitListWithItsCommands) {
  StartGallery();
  ASSERT_TRUE(Briefing::ProfileListUnits::AddList(Database::MakeSpecId("G1300U00100")));
  ASSERT_TRUE(Briefing::ProfileListCharas::AddList(Database::MakeSpecId("G1300C00100")));
  ASSERT_NE(AwaitMenu(), nullptr);
  Choose(GalleryMenu::kEntrySeries);
  GallerySeries* series = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    series = dynamic_cast<GallerySeries*>(task_->GetTask(kScreenSeries));
    return series != nullptr && series->GetState() == GallerySeries::kStateSeries;
  }));
  EXPECT_TRUE(Menu()->IsSuspended());
  EXPECT_EQ(InformationId(), 3550);
  std::vector<std::string> codes;
  for (const GallerySeriesEntry& entry : series->GetSeries()) codes.push_back(entry.GetCode());
  EXPECT_EQ(codes, (std::vector<std::string>{"G1300", "G1400", "G9982"}));
  const GallerySeriesEntry& first = series->GetSeries()[0];
  EXPECT_EQ(first.total[0], 6u);
  EXPECT_EQ(first.registered[0], 1u);
  EXPECT_EQ(first.total[1], 1u);
  EXPECT_EQ(first.total[2], 2u);
  EXPECT_EQ(first.registered[2], 1u);
  EXPECT_EQ(series->GetRateText(), "０２２％") << "2 of 9 registered";

  // G1400 lists units, none registered, and no warship or character:
  // those two categories are refused, and its series profile opens, with
  // the background's information line off while it shows.
  Frame(Input::kDown);
  EXPECT_EQ(series->GetSeries()[1].total[0], 2u);
  EXPECT_EQ(series->GetRateText(), "０００％");
  Frame(Input::kConfirm);
  EXPECT_EQ(series->GetState(), GallerySeries::kStateCategory);
  EXPECT_TRUE(series->IsCategoryAllowed(0));
  Frame(Input::kDown);
  SoundTest::TakePlayedEffects();
  for (int c = 1; c < GallerySeries::kCategories - 1; ++c) {
    EXPECT_FALSE(series->IsCategoryAllowed(c)) << c;
    Frame(Input::kConfirm);
    Frame(Input::kDown);
  }
  const std::vector<std::string> refused = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(refused.begin(), refused.end(), "sa00070.hqa"), 2);
  ASSERT_TRUE(series->IsCategoryAllowed(GallerySeries::kCategories - 1));
  Frame(Input::kConfirm);
  GalleryProfileSeries* profile = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    profile = dynamic_cast<GalleryProfileSeries*>(task_->GetTask(kScreenSeriesProfile));
    return profile != nullptr && profile->GetState() == CommonLayout::ProfileMain::kInput;
  }));
  EXPECT_TRUE(series->IsSuspended());
  EXPECT_EQ(profile->GetText(), "The lancer fleet from beyond the belt.");
  EXPECT_FALSE(Background()->IsShowingInformation());
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenSeriesProfile) == nullptr &&
           series->GetState() == GallerySeries::kStateCategory;
  }));
  EXPECT_TRUE(Background()->IsShowingInformation());
  Frame(Input::kCancel);
  EXPECT_EQ(series->GetState(), GallerySeries::kStateSeries);
  Frame(Input::kUp);

  // G1300's units open their list.
  Frame(Input::kConfirm);
  Frame(Input::kConfirm);
  GalleryListUnit* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = dynamic_cast<GalleryListUnit*>(task_->GetTask(kScreenListUnit));
    return list != nullptr && list->GetState() == GalleryListBase::kStateBrowse;
  }));
  EXPECT_TRUE(series->IsSuspended());
  EXPECT_EQ(InformationId(), 3640);
  ASSERT_EQ(list->GetEntries().size(), 6u);
  EXPECT_EQ(list->GetRowCount(), 2);
  // The registered frame: its name, not yet produced, obtained in stage
  // 1010; no guest, so no acquisition gauge.
  EXPECT_TRUE(list->GetEntry()->registered);
  EXPECT_EQ(list->GetRegistration(), 1);
  EXPECT_EQ(list->GetInfoShown(), 1);
  EXPECT_NE(list->GetContentText().find("Stage \""), std::string::npos) << list->GetContentText();
  EXPECT_FALSE(list->IsGaugeShown());
  // The second, the guest of stage 2010: its gauge shows, full since the
  // guest table asks no points of it.
  Frame(Input::kRight);
  EXPECT_EQ(list->GetCursorIndex(), 1);
  EXPECT_FALSE(list->GetEntry()->registered);
  EXPECT_TRUE(list->IsGaugeShown());
  EXPECT_FLOAT_EQ(list->GetGaugeFill(), 1.0f);
  // The third: unregistered, obtained through quest 2; developed from the
  // first and made by a design record, which its advice cell and command
  // menu offer.
  Frame(Input::kRight);
  EXPECT_EQ(list->GetCursorIndex(), 2);
  EXPECT_FALSE(list->GetEntry()->registered);
  EXPECT_FALSE(list->IsGaugeShown());
  EXPECT_NE(list->GetContentText().find("Quest \""), std::string::npos) << list->GetContentText();
  EXPECT_TRUE(list->IsAdviceEnabled(0));
  EXPECT_TRUE(list->IsAdviceEnabled(1)) << "a design record makes it";
  EXPECT_FALSE(list->IsAdviceEnabled(2));
  // The prototype, which no workshop builds, and its form under its
  // pilot: each obtained through an organisation.
  Frame(Input::kRight);
  EXPECT_EQ(list->GetRegistration(), 3) << "never produced";
  EXPECT_TRUE(list->IsAdviceEnabled(2));
  Frame(Input::kRight);
  EXPECT_EQ(list->GetCursorIndex(), 4);
  EXPECT_TRUE(list->IsAdviceEnabled(2));
  HeldFrame(Input::kRight);
  EXPECT_EQ(list->GetCursorIndex(), 4) << "a held repeat stops on the last cell";
  Frame(Input::kRight);
  EXPECT_EQ(list->GetCursorIndex(), 0) << "a fresh press wraps within the row";

  // The command menu of the registered frame offers its profile; cancel
  // brings the list back with its help line.
  Frame(Input::kConfirm);
  EXPECT_FALSE(list->IsReady());
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  std::vector<int32_t> commands;
  for (const auto& entry : list->GetCommandMenu()->GetEntries()) commands.push_back(entry.command);
  EXPECT_EQ(commands, (std::vector<int32_t>{GalleryListBase::kCommandProfile,
                                            GalleryListBase::kCommandStatus}));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenCommandMenu) == nullptr; }));
  EXPECT_TRUE(list->IsReady());
  EXPECT_EQ(InformationId(), 3640);

  // Its status command: the status screen over the suspended list, its
  // help on the gallery's line; cancel brings the list back.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  BriefingRoom::BriefingStatusPanel* status = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    status = dynamic_cast<BriefingRoom::BriefingStatusPanel*>(task_->GetTask(kScreenStatus));
    return status != nullptr && status->GetScreen() != nullptr &&
           status->GetScreen()->GetState() == CommonLayout::StatusBase::kInput;
  }));
  EXPECT_TRUE(list->IsSuspended());
  EXPECT_EQ(InformationId(), kStatusHelp);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenStatus) == nullptr &&
           list->GetState() == GalleryListBase::kStateBrowse;
  }));
  EXPECT_FALSE(list->IsSuspended());
  EXPECT_TRUE(list->IsReady());
  EXPECT_EQ(InformationId(), 3640);

  // The unregistered third has no status: the action button is refused.
  Frame(Input::kRight);
  Frame(Input::kRight);
  SoundTest::TakePlayedEffects();
  Frame(Input::kShowDetail);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(task_->GetTask(kScreenStatus), nullptr);

  // The third's development advice: the frame it develops from.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  commands.clear();
  for (const auto& entry : list->GetCommandMenu()->GetEntries()) commands.push_back(entry.command);
  ASSERT_EQ(commands, (std::vector<int32_t>{GalleryListBase::kCommandDevelopment,
                                            GalleryListBase::kCommandDesign}));
  Frame(Input::kConfirm);
  GalleryAdviceDevelop* advice = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    advice = dynamic_cast<GalleryAdviceDevelop*>(task_->GetTask(kScreenAdviceDevelop));
    return advice != nullptr && advice->GetState() == GalleryAdviceBase::kStateBrowse;
  }));
  EXPECT_EQ(advice->GetItemCount(), 1);
  EXPECT_FALSE(advice->IsUnitRegistered());
  ASSERT_FALSE(advice->GetRowTexts().empty());
  EXPECT_EQ(advice->GetRowTexts()[0].rfind("Vanguard", 0), 0u) << advice->GetRowTexts()[0];
  SoundTest::TakePlayedEffects();
  Frame(0, Input::kSecondPointer);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenAdviceDevelop) == nullptr &&
           list->GetState() == GalleryListBase::kStateBrowse;
  }));

  // Back out: the list, the categories, the series, the menu.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenListUnit) == nullptr &&
           series->GetState() == GallerySeries::kStateCategory;
  }));
  Frame(Input::kCancel);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSeries) == nullptr; }));
  ASSERT_NE(AwaitMenu(), nullptr);
}

// The list's profile command opens the pages of its registered entries
// from the cursor's on; a unit page offers its development panel, whose
// action button opens the status of a registered target and refuses an
// unregistered one, and its design recipes, here two: the sample's
// design with Lancer and one more with Sentinel. Cancel steps back to the
// page, then to the list.
TEST_F(GalleryTest, TheProfileCommandShowsTheRegisteredPagesDevelopmentAndDesignRecipes) {
  const std::string path = folder_->Root() + "/data/resident/MachineSpecList.pkd";
  std::ifstream in(path, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  in.close();
  struct Restore {
    const std::string& image;
    ~Restore() { folder_->Write("data/resident/MachineSpecList.pkd", image); }
  } restore{original};
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_->Root(),
      "import os, json; import masterdata; "
      "s = json.load(open(os.path.join(masterdata.HERE, 'master', 'masterdata.json'))); "
      "s['machine_designs'].append(['G1300U00100', 'G1300U00200', 'G1300U00300']); "
      "masterdata.write('data/resident/MachineSpecList.pkd', "
      "masterdata.MasterData(s).machine_tables())",
      &generated))
      << generated;
  StartGallery();
  ASSERT_TRUE(Briefing::ProfileListUnits::AddList(Database::MakeSpecId("G1300U00100")));
  ASSERT_NE(AwaitMenu(), nullptr);
  Choose(GalleryMenu::kEntrySeries);
  GallerySeries* series = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    series = dynamic_cast<GallerySeries*>(task_->GetTask(kScreenSeries));
    return series != nullptr && series->GetState() == GallerySeries::kStateSeries;
  }));
  Frame(Input::kConfirm);
  Frame(Input::kConfirm);
  GalleryListUnit* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = dynamic_cast<GalleryListUnit*>(task_->GetTask(kScreenListUnit));
    return list != nullptr && list->GetState() == GalleryListBase::kStateBrowse;
  }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  Frame(Input::kConfirm);
  GalleryProfile* profile = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    profile = dynamic_cast<GalleryProfile*>(task_->GetTask(kScreenProfile));
    return profile != nullptr && profile->GetState() == CommonLayout::ProfileMain::kInput;
  }));
  EXPECT_TRUE(list->IsSuspended());
  ASSERT_EQ(profile->GetEntryCount(), 1) << "only the registered frame has a page";
  EXPECT_EQ(profile->GetEntrySpecId(0), Database::MakeSpecId("G1300U00100"));
  EXPECT_TRUE(profile->IsDevelopAvailable());
  EXPECT_TRUE(profile->IsDesignAvailable());

  // The development panel: its second target, the Titan, is not
  // registered yet (the first, the Sentinel, came in with the Vanguard as
  // its other form).
  Frame(Input::kShowDetail);
  GalleryDevelop* develop = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    develop = dynamic_cast<GalleryDevelop*>(task_->GetTask(kScreenDevelop));
    return develop != nullptr && develop->GetState() == CommonLayout::UnitDevelopBase::kInput;
  }));
  EXPECT_EQ(InformationId(), 3610);
  ASSERT_EQ(develop->GetTargetCount(), 2);
  EXPECT_EQ(develop->GetTarget(0)->id, Database::MakeSpecId("G1300U00200"));
  EXPECT_EQ(develop->GetTarget(1)->id, Database::MakeSpecId("G1300U01000"));
  Frame(Input::kRight);
  ASSERT_EQ(develop->GetCursor(), 1);
  SoundTest::TakePlayedEffects();
  Frame(Input::kShowDetail);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00180.hqa"});
  EXPECT_EQ(develop->GetState(), CommonLayout::UnitDevelopBase::kInput);

  // The registered Sentinel opens its status over the panel; the status
  // closes back to the panel.
  Frame(Input::kLeft);
  ASSERT_EQ(develop->GetCursor(), 0);
  Frame(Input::kShowDetail);
  BriefingRoom::BriefingStatusPanel* status = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    status = dynamic_cast<BriefingRoom::BriefingStatusPanel*>(task_->GetTask(kScreenStatus));
    return status != nullptr && status->GetScreen() != nullptr &&
           status->GetScreen()->GetState() == CommonLayout::StatusBase::kInput;
  }));
  EXPECT_TRUE(develop->IsSuspended());
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenStatus) == nullptr &&
           develop->GetState() == CommonLayout::UnitDevelopBase::kInput;
  }));
  EXPECT_FALSE(develop->IsSuspended());

  // Cancel: the panel, then the page, then the list.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenDevelop) == nullptr &&
           profile->GetState() == CommonLayout::ProfileMain::kInput;
  }));

  // The design button: the wheel starts on the second of two recipes
  // (with the unregistered Lancer, designing the unregistered Titan); the
  // unregistered read as the hidden name, the picture is black.
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  GalleryDesign* design = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    design = dynamic_cast<GalleryDesign*>(task_->GetTask(kScreenDesign));
    return design != nullptr && design->GetState() == GalleryDesign::kStateBrowse;
  }));
  EXPECT_EQ(InformationId(), 3620);
  ASSERT_EQ(design->GetRecipes().size(), 2u);
  EXPECT_EQ(design->GetCursor(), 1);
  const GalleryDesignRecipe& recipe = design->GetRecipes()[1];
  EXPECT_EQ(recipe.sourceA.GetId(), Database::MakeSpecId("G1300U00100"));
  EXPECT_TRUE(recipe.sourceARegistered);
  EXPECT_EQ(recipe.sourceB.GetId(), Database::MakeSpecId("G1400U00100"));
  EXPECT_FALSE(recipe.sourceBRegistered);
  EXPECT_EQ(recipe.result.GetId(), Database::MakeSpecId("G1300U01000"));
  EXPECT_FALSE(recipe.resultRegistered);
  EXPECT_EQ(design->GetRecipes()[0].result.GetId(), Database::MakeSpecId("G1300U00300"));
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  const auto text = [&](const char* node) {
    return package->GetNodeText(GalleryDesign::kLayoutName, node)->GetShownText();
  };
  const auto node = [&](const char* name) {
    return package->GetNodeBase(GalleryDesign::kLayoutName, name);
  };
  EXPECT_EQ(text("L_SrcA_Name"), "Vanguard");
  EXPECT_EQ(text("L_SrcB_Name"), "?????");
  EXPECT_EQ(text("DstName"), "?????");
  EXPECT_TRUE(node("UpArrow")->IsVisible());
  EXPECT_FLOAT_EQ(node("IconProduct")->GetColor().a, GalleryDesign::kDimmed);
  EXPECT_FLOAT_EQ(node("IconProfile")->GetColor().a, GalleryDesign::kDimmed);
  EXPECT_EQ(design->GetRowAlphas(),
            (std::array<float, GalleryDesign::kRows>{-1, 1, 1, -1, -1, -1}));
  ASSERT_TRUE(RunUntil([&] { return node("DstImage")->IsVisible(); }));
  EXPECT_EQ(node("DstImage")->GetVertexColor(0).r, 0.0f);

  // Up turns the wheel with its slide; at the first recipe a held repeat
  // stops, a fresh press wraps at once (no slide on a two-recipe wheel).
  SoundTest::TakePlayedEffects();
  Frame(Input::kUp);
  EXPECT_EQ(design->GetCursor(), 0);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  EXPECT_FALSE(design->IsSlideEnded());
  ASSERT_TRUE(RunUntil([&] { return design->IsSlideEnded(); }));
  Frame();
  EXPECT_EQ(design->GetRowAlphas(),
            (std::array<float, GalleryDesign::kRows>{-1, -1, 1, 1, -1, -1}));
  EXPECT_EQ(text("L_SrcB_Name"), "Sentinel") << "registered with the development panel above";
  HeldFrame(Input::kUp);
  EXPECT_EQ(design->GetCursor(), 0);
  Frame(Input::kUp);
  EXPECT_EQ(design->GetCursor(), 1);
  EXPECT_TRUE(design->IsSlideEnded());
  SoundTest::TakePlayedEffects();
  Frame(Input::kCancel);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenDesign) == nullptr &&
           profile->GetState() == CommonLayout::ProfileMain::kInput;
  }));
  EXPECT_FALSE(package->FindLayout(GalleryDesign::kLayoutName)->IsVisible());
  Frame(0, Input::kSecondPointer);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenProfile) == nullptr &&
           list->GetState() == GalleryListBase::kStateBrowse;
  }));
  EXPECT_FALSE(list->IsSuspended());
  EXPECT_TRUE(list->IsReady());
  EXPECT_EQ(InformationId(), 3640);
}

TEST(GalleryMoviePath, OnlyPlainShortNamesBecomePathsInTheEventFolder) {
  struct Case {
    const char* name;
    const char* path;  // null: refused
  };
  const Case cases[] = {
      {"EVBTL001", "data/movie/event/EVBTL001.umv"},
      {"A_15_characters", "data/movie/event/A_15_characters.umv"},
      {"Sixteen_letters_", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
      {"../EVBTL001", nullptr},
      {"sub/EVBTL001", nullptr},
      {"sub\\EVBTL001", nullptr},
      {"C:EVBTL001", nullptr},
      {"EVBTL001.umv", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    std::string path = "kept";
    EXPECT_EQ(MakeEventMoviePath(c.name, &path), c.path != nullptr);
    EXPECT_EQ(path, c.path != nullptr ? c.path : "kept");
  }
}

// The movie cells show their thumbnails whole; a click on a watched
// movie's cell plays it, as Confirm on it does, one on a locked movie's
// cell is refused.
TEST_F(GalleryPointerTest, MovieCellsShowTheirWholeThumbnailAndPlayTheMovieClicked) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  Movie::testing::FrameSourceFactory movies{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(600)}}};
  GallerySeriesMovie* screen = OpenMovieList("EVBTL001");
  ASSERT_NE(screen, nullptr);
  Frame(0);
  // Each thumbnail shows the whole of its picture, not its corner.
  auto* thumbnail =
      task_->GetPackage()->GetNodeSprite(GallerySeriesMovie::kLayoutName, "ImageMovie");
  ASSERT_NE(thumbnail, nullptr);
  ASSERT_TRUE(thumbnail->GetTexture() != nullptr && thumbnail->GetTexture()->Get() != nullptr)
      << "the thumbnail has no picture";
  EXPECT_FLOAT_EQ(thumbnail->GetTextureSize().width,
                  static_cast<float>(thumbnail->GetTexture()->Get()->GetWidth()));
  EXPECT_FLOAT_EQ(thumbnail->GetTextureSize().height,
                  static_cast<float>(thumbnail->GetTexture()->Get()->GetHeight()));
  const std::vector<Spot> cells = DrawnSpots(GallerySeriesMovie::kLayoutName, "BtnMovie");
  ASSERT_GE(cells.size(), 2u) << "the first series' two movie cells";
  SoundTest::TakePlayedEffects();
  Click(cells[1]);
  EXPECT_EQ(screen->GetCursorIndex(), 1);
  EXPECT_EQ(screen->GetState(), GallerySeriesMovie::kStateBrowse) << "a locked movie plays";
  Click(cells[0]);
  EXPECT_EQ(screen->GetCursorIndex(), 0);
  GalleryMoviePlayer* player = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    player = dynamic_cast<GalleryMoviePlayer*>(task_->GetTask(kScreenMoviePlayer));
    return player != nullptr && player->GetState() == GalleryMoviePlayer::kStatePlaying;
  })) << "the clicked movie never plays";
  EXPECT_EQ(player->GetPath(), "data/movie/event/EVBTL001.umv");
}

// The movie list over the sample movie table: EVBTL001 and EVCPT001 of
// G1300, EVBTL002 of G1400; only EVBTL001 has been watched.
TEST_F(GalleryTest, TheMovieListPlaysWatchedMoviesRefusesLockedOnesAndStepsSeries) {
  MovieVoiceTablePb::MovieVoiceTable table;
  auto* battle = table.add_evbtl_movies();
  battle->set_key(1);
  battle->mutable_value()->set_start_bgm("RO2ROV004");
  folder_->Write(Movie::kVoiceTablePath, table.SerializeAsString());
  Movie::testing::FrameSourceFactory movies{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(600)}}};
  GallerySeriesMovie* screen = OpenMovieList("EVBTL001");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(InformationId(), 3744);
  ASSERT_EQ(screen->GetMovies().size(), 3u);
  ASSERT_EQ(screen->GetSeries().size(), 2u);
  EXPECT_EQ(screen->GetSeriesName(), "Mobile Frontier");
  EXPECT_EQ(GallerySeriesMovie::FormatNumber(3), "No.　３");

  // A locked movie is refused.
  Frame(Input::kRight);
  EXPECT_EQ(screen->GetCursorIndex(), 1);
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(screen->GetState(), GallerySeriesMovie::kStateBrowse);

  // The watched one plays over a black screen with its own music; a click
  // skips it and the gallery's music and list come back.
  Frame(Input::kLeft);
  const int kept = BriefingTask::GetPlayingBgmNo();
  Frame(Input::kConfirm);
  GalleryMoviePlayer* player = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    player = dynamic_cast<GalleryMoviePlayer*>(task_->GetTask(kScreenMoviePlayer));
    return player != nullptr && player->GetState() == GalleryMoviePlayer::kStatePlaying;
  }));
  EXPECT_EQ(player->GetPath(), "data/movie/event/EVBTL001.umv");
  EXPECT_EQ(player->GetMovieMusic(), 4);
  EXPECT_TRUE(screen->IsSuspended());
  EXPECT_FALSE(Background()->IsShowingInformation());
  Frame(0, Input::kFirstPointer);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenMoviePlayer) == nullptr &&
           screen->GetState() == GallerySeriesMovie::kStateBrowse;
  }));
  EXPECT_EQ(BriefingTask::GetPlayingBgmNo(), kept);
  EXPECT_TRUE(Background()->IsShowingInformation());
  EXPECT_FALSE(screen->IsSuspended());

  // The next series: after the tab's animation, on its first movie; the
  // last series steps on to the first.
  Frame(GallerySeriesMovie::kNextSeries);
  EXPECT_EQ(screen->GetState(), GallerySeriesMovie::kStateStep);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == GallerySeriesMovie::kStateBrowse; }));
  EXPECT_EQ(screen->GetCurrentSeries(), 1);
  EXPECT_EQ(screen->GetCursorIndex(), 2);
  EXPECT_EQ(screen->GetSeriesName(), "Star Lancers");
  Frame(GallerySeriesMovie::kNextSeries);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == GallerySeriesMovie::kStateBrowse; }));
  EXPECT_EQ(screen->GetCurrentSeries(), 0);
  EXPECT_EQ(screen->GetCursorIndex(), 0);

  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSeriesMovie) == nullptr; }));
  ASSERT_NE(AwaitMenu(), nullptr);
}

// The sample data's event movie as the sample stage registers it when
// its opening plays it ("EVBTL001", movie 1 of the battle events): the
// gallery plays the real file through the decoder to its end, and the
// music that played before it plays again after it (the sample movie has
// no music of its own).
TEST_F(GalleryTest, TheSampleStagesEventMoviePlaysFromTheGalleryToItsEnd) {
  // The build's sample movie and voice table, decoded by the movie
  // library whose server runs each frame as the game's loop runs it.
  std::vector<std::pair<std::string, std::string>> kept;
  // The suite works in its own data folder: the build's data is found
  // beside the test program's folder.
  const std::filesystem::path bin =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
  for (const char* file : {MovieSample::kSampleEventMovie, MovieSample::kSampleVoiceTable}) {
    std::ifstream in(bin / file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty()) << "the build writes " << file;
    std::ifstream old(folder_->Root() + "/" + file, std::ios::binary);
    kept.emplace_back(
        file, std::string{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()});
    folder_->Write(file, bytes);
  }
  struct Restore {
    const std::vector<std::pair<std::string, std::string>>& files;
    ~Restore() {
      for (const auto& [file, bytes] : files) {
        if (bytes.empty())
          std::filesystem::remove(folder_->Root() + "/" + file);
        else
          folder_->Write(file, bytes);
      }
    }
  } restore{kept};
  const auto run = [&](const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done,
        [&] {
          MwCore::ExecuteServer();
          Frame();
        },
        std::chrono::seconds(60));
  };
  GallerySeriesMovie* screen = OpenMovieList("EVBTL001");
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetCursorIndex(), 0);
  ASSERT_TRUE(screen->GetMovies()[0].registered);
  const int music = BriefingTask::GetPlayingBgmNo();
  Frame(Input::kConfirm);
  GalleryMoviePlayer* player = nullptr;
  bool played = false;
  ASSERT_TRUE(run([&] {
    player = dynamic_cast<GalleryMoviePlayer*>(task_->GetTask(kScreenMoviePlayer));
    played =
        played || (player != nullptr && player->GetState() == GalleryMoviePlayer::kStatePlaying &&
                   player->GetPlayer()->IsPlaying());
    return played;
  }));
  EXPECT_EQ(player->GetPath(), MovieSample::kSampleEventMovie);
  EXPECT_EQ(player->GetMovieMusic(), -1);
  EXPECT_FALSE(player->GetPlayer()->IsError());
  // Drawn over the whole screen with its aspect kept, as the map draws
  // its movies: the sample's small picture is scaled up, alike both ways.
  const Movie::MovieInfo& info = player->GetPlayer()->GetMovieInfo();
  ASSERT_GT(info.width, 0);
  EXPECT_FLOAT_EQ(player->GetPlayer()->GetScaleX(),
                  std::min(1920.0f / static_cast<float>(info.width),
                           1080.0f / static_cast<float>(info.height)));
  EXPECT_FLOAT_EQ(player->GetPlayer()->GetScaleY(), player->GetPlayer()->GetScaleX());
  // No skip: the movie ends by itself and the list comes back.
  ASSERT_TRUE(run([&] {
    return task_->GetTask(kScreenMoviePlayer) == nullptr &&
           screen->GetState() == GallerySeriesMovie::kStateBrowse;
  }));
  EXPECT_EQ(BriefingTask::GetPlayingBgmNo(), music);
  EXPECT_TRUE(Background()->IsShowingInformation());
}

TEST_F(GalleryTest, AMovieNameThatWouldLeaveTheEventFolderIsNeverOpened) {
  // The table's second name, "EVCPT001", becomes "../PT001" (same length:
  // every offset of the table stays valid) and is registered as watched.
  const std::string path = folder_->Root() + "/data/resident/GalleryMovieList.cdb";
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string original = image;
  const size_t at = image.find("EVCPT001");
  ASSERT_NE(at, std::string::npos);
  image.replace(at, 8, "../PT001");
  folder_->Write("data/resident/GalleryMovieList.cdb", image);
  struct Restore {
    const std::string& image;
    ~Restore() { folder_->Write("data/resident/GalleryMovieList.cdb", image); }
  } restore{original};
  Movie::testing::FrameSourceFactory movies{{}};
  GallerySeriesMovie* screen = OpenMovieList("../PT001");
  ASSERT_NE(screen, nullptr);
  Frame(Input::kRight);
  ASSERT_TRUE(screen->GetMovies()[1].registered);
  native::testing::LogCapture logged;
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == GallerySeriesMovie::kStateBrowse; }));
  EXPECT_EQ(task_->GetTask(kScreenMoviePlayer), nullptr);
  EXPECT_TRUE(movies.Opened().empty());
  const std::string line =
      "## Gallery::GallerySeriesMovie::PlaySequence - a movie name is not valid";
  const std::string text = logged.Text();
  const size_t found = text.find(line);
  ASSERT_NE(found, std::string::npos) << text;
  EXPECT_EQ(text.find(line, found + 1), std::string::npos);
  EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f);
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
  ASSERT_TRUE(RunUntil([&] { return task_->GetEndState() != BaseTaskHandler::kRunning; }));
  const std::string line = "## Gallery::GalleryTask::Update - data/layout/gallery/gallery.zip";
  const std::string text = logged.Text();
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos);
  EXPECT_EQ(Scene::NextScene(Scene::kGallery, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
}

}  // namespace
}  // namespace Gallery
