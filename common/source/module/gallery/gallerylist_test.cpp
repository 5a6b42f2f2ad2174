// The gallery's collection lists and advice screens over the generated
// sample data, inside the gallery task as the scene switch makes it: the
// grid under the pad and under the pointer (through the window's events),
// the registration the cursor entry shows, and the organisation advice.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/detailcharacterstatus.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/buttonword.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/menuscreendata.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/gallery/galleryadvice.h"
#include "common/source/module/gallery/gallerylist.h"
#include "common/source/module/gallery/gallerymovie.h"
#include "common/source/module/gallery/galleryprofile.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/gallery/galleryseries.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/module/gallery/testsupport/galleryfixture.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Gallery {
namespace {

using TaskTest::kFrame;
// The sample series of the lists: "G1300".
const uint32_t kSeries = Database::MakeSpecId("G1300U00100").series;

class GalleryListTest : public GalleryFixture {
 protected:
  static void SetUpTestSuite() {
    SetUpData(
        "import languages, masterdata, menuimages; languages.build('.'); "
        "masterdata.build('.'); menuimages.build('.')");
  }
  // The sample data this generator code makes, with the gallery's layouts
  // and sounds.
  static void SetUpData(const char* code) {
    folder_ = new ScriptTest::DataFolder;
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(folder_->Root(), code, &generated))
        << generated;
    ASSERT_TRUE(LayoutSample::WriteGalleryData(folder_->Root()));
    testsupport::WriteCommonLayouts(*folder_);
    testsupport::WriteSystemSounds(*folder_, {{"sa00010.hqa", "HQA-decide"},
                                              {"sa00040.hqa", "HQA-cancel"},
                                              {"sa00070.hqa", "HQA-refuse"},
                                              {"sa00080.hqa", "HQA-step"},
                                              {"sa00140.hqa", "HQA-move"}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void TearDown() override {
    GalleryFixture::TearDown();
    SoundTest::TakePlayedEffects();
  }
  // The gallery as the scene switch makes it, up to its menu.
  void StartGallery() {
    for (const char* name : {"messagestring", "MachineSpecList", "CharacterSpecList_ps",
                             "StageList", "SpecProfileList", "MiscData", "AbilitySpecList"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(Database::loadResidentData());
    resetBriefingBuffers();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    RegisterScenes();
    Scene::Factory factory = Scene::GetFactory(Scene::kGallery);
    ASSERT_NE(factory, nullptr);
    task_.reset(dynamic_cast<GalleryTask*>(factory()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
    ASSERT_TRUE(RunUntil([&] {
      auto* menu = dynamic_cast<GalleryMenu*>(task_->GetTask(kScreenMenu));
      return menu != nullptr && menu->GetState() == GalleryMenu::kStateInputWait;
    }));
  }
  // A screen opened over the suspended menu, as the menu's own screens are.
  template <typename Screen>
  Screen* Open(Screen* screen, int16_t id) {
    task_->SuspendTask(kScreenMenu, -1);
    task_->AddTask(screen, id, true, kScreenMenu);
    return screen;
  }
  // The unit list of these entries, once it takes input.
  GalleryListBase* OpenList(GalleryListBase* list, int16_t id = kScreenListUnit) {
    Open(list, id);
    const bool ok = RunUntil([&] { return list->GetState() == GalleryListBase::kStateBrowse; });
    return ok ? list : nullptr;
  }
  // `count` entries of the kind's sample profiles, in turn; the first
  // `registered` of the kind's profiles registered.
  static std::vector<GalleryListEntry> Entries(int32_t (*profileCount)(),
                                               Database::SpecProfile (*profile)(int32_t), int count,
                                               int registered = 0) {
    std::vector<GalleryListEntry> entries;
    const int32_t kinds = profileCount();
    for (int i = 0; i < count && kinds > 0; ++i) {
      GalleryListEntry entry;
      entry.profile = profile(i % kinds);
      entry.registered = i % kinds < registered;
      entries.push_back(entry);
    }
    return entries;
  }
  void Frame(uint32_t pressed = 0, uint32_t pointer = 0) {
    testsupport::RunScreenFrame(*task_, kFrame, pressed, pointer);
    Sound::Update(kFrame);
  }
  // A direction held on from the frame before: it repeats, not newly
  // pressed.
  void HeldFrame(uint32_t held) { testsupport::RunHeldFrame(*task_, kFrame, held); }
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { Frame(); }, std::chrono::seconds(30));
  }
  std::string ListText(const char* node) const {
    LayoutAnime::LayAniPackage* package = task_->GetPackage();
    LayoutAnime::LayoutNodeText* text =
        package != nullptr ? package->GetNodeText(GalleryListBase::kLayoutName, node) : nullptr;
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  }

  static ScriptTest::DataFolder* folder_;
};

ScriptTest::DataFolder* GalleryListTest::folder_ = nullptr;

// The information texts: the value goes in as text, never as a format;
// the result holds in 255 bytes, cut before a character it would split;
// a format of anything but one text is shown as it is, with a diagnostic.
TEST(GalleryFormatTest, TheValueIsTextAndTheResultIsCutWhole) {
  const std::string star = "\u2605";  // three bytes
  const std::string longStars = [&] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += star;
    return s;
  }();
  const struct {
    const char* format;
    std::string value;
    std::string expected;
    bool reported;
  } cases[] = {
      {"Obtained in %s.", "Stage 3", "Obtained in Stage 3.", false},
      {"100%% of %s", "%s%n%d", "100% of %s%n%d", false},
      {"%s", std::string(300, 'a'), std::string(255, 'a'), false},
      // 2 + 3 * 84 = 254 bytes fit, the 85th star would split.
      {"> %s", longStars, "> " + longStars.substr(0, 3 * 84), false},
      {"%s and %s", "x", "%s and %s", true},
      {"%d units", "x", "%d units", true},
      {"ends in %", "x", "ends in %", true},
  };
  for (const auto& c : cases) {
    native::testing::LogCapture log;
    EXPECT_EQ(GalleryListBase::FormatInfoText(c.format, c.value.c_str()), c.expected) << c.format;
    EXPECT_EQ(!log.Messages().empty(), c.reported) << c.format;
  }
}

// The grid of 5 columns and 4 visible rows under the pad: a fresh press
// wraps, a held one stops at the end, the last row's short columns take
// the cursor in, and the window scrolls with it.
TEST_F(GalleryListTest, ThePadMovesTheCursorThroughTheGridWrappingOnlyOnAFreshPress) {
  StartGallery();
  struct Step {
    uint32_t pressed;
    bool held;
    int index;  // the cursor's entry after the step
    int top;
  };
  struct Case {
    const char* name;
    int entries;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // 12 entries: 3 rows, 2 cells in the last.
      {"short last row",
       12,
       {{Input::kLeft, false, 4, 0},  // a fresh press wraps within the row
        {Input::kDown, false, 9, 0},
        {Input::kDown, false, 11, 0},  // column 4 of a two-cell row: its last
        {Input::kRight, true, 11, 0},  // held: stops on the last cell
        {Input::kRight, false, 10, 0},
        {Input::kDown, true, 10, 0},  // held: stops on the last row
        {Input::kDown, false, 0, 0}}},
      // 27 entries: 6 rows, the window of 4 scrolls.
      {"scrolling window",
       27,
       {{Input::kUp, true, 0, 0},
        {Input::kUp, false, 25, 2},  // a fresh press wraps to the last row
        {Input::kUp, false, 20, 2},
        {Input::kUp, false, 15, 2},
        {Input::kUp, false, 10, 2},
        {Input::kUp, false, 5, 1},
        {Input::kDown, false, 10, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* list = OpenList(new GalleryListUnit(
        kSeries, Entries(&Database::GetUnitProfileCount, &Database::GetUnitProfile, c.entries)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRowCount(), (c.entries + 4) / 5);
    for (const Step& step : c.steps) {
      if (step.held)
        HeldFrame(step.pressed);
      else
        Frame(step.pressed);
      EXPECT_EQ(list->GetCursorIndex(), step.index) << step.pressed << (step.held ? " held" : "");
      EXPECT_EQ(list->GetTopRow(), step.top) << step.pressed;
    }
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenListUnit) == nullptr; }));
  }

  // An empty list: no rows, no entry under the cursor; decide and the
  // status button are refused.
  auto* empty = OpenList(new GalleryListWS(kSeries, {}), kScreenListWarship);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetRowCount(), 0);
  EXPECT_EQ(empty->GetEntry(), nullptr);
  EXPECT_EQ(ListText("MainName"), "");
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  Frame(Input::kShowDetail);
  Frame(Input::kDown);
  EXPECT_EQ(SoundTest::TakePlayedEffects(),
            (std::vector<std::string>{"sa00070.hqa", "sa00070.hqa"}));
  EXPECT_EQ(empty->GetCursorIndex(), 0);
  EXPECT_EQ(task_->GetTask(kScreenCommandMenu), nullptr);
}

// What the registration switch and the name tell of the cursor entry, by
// kind: the hidden-name message until the entry is registered; a unit or
// warship on the production list, a character who has joined.
TEST_F(GalleryListTest, TheCursorEntryShowsItsRegistrationAndItsNameOnlyOnceRegistered) {
  StartGallery();
  const std::string hidden = Database::GetMessageText(GalleryListBase::kHiddenName);
  struct Case {
    const char* name;
    GalleryListBase::Kind kind;
    bool registered;
    const char* produced;  // on the production list, or null
    int registration;
    const char* shownName;  // empty: the hidden-name message
  };
  const Case cases[] = {
      {"unregistered unit", GalleryListBase::kUnits, false, nullptr, 1, ""},
      {"registered unit", GalleryListBase::kUnits, true, nullptr, 1, "Vanguard"},
      {"produced unit", GalleryListBase::kUnits, true, "G1300U00100", 0, "Vanguard"},
      {"unregistered character", GalleryListBase::kCharacters, false, nullptr, 5, ""},
      {"joined character", GalleryListBase::kCharacters, true, "G1300C00100", 4, "Ren Ashford"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetBriefingBuffers();
    if (c.produced != nullptr) {
      const Database::SpecId id = Database::ParseSpecId(c.produced);
      ASSERT_TRUE(id.GetKind() == 'C' ? Briefing::ProductListCharas::AddList(id)
                                      : Briefing::ProductListUnits::AddList(id));
    }
    GalleryListBase* list = nullptr;
    if (c.kind == GalleryListBase::kUnits)
      list = OpenList(new GalleryListUnit(
          kSeries, Entries(&Database::GetUnitProfileCount, &Database::GetUnitProfile, 1,
                           c.registered ? 1 : 0)));
    else
      list = OpenList(new GalleryListChara(kSeries, Entries(&Database::GetCharacterProfileCount,
                                                            &Database::GetCharacterProfile, 1,
                                                            c.registered ? 1 : 0)),
                      kScreenListCharacter);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRegistration(), c.registration);
    const std::string name = *c.shownName != '\0' ? c.shownName : hidden;
    EXPECT_EQ(ListText("MainName"), name);
    EXPECT_EQ(ListText("ListName_T"), name);
    EXPECT_EQ(ListText("SeriesName"), "Mobile Frontier");
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] {
      return task_->GetTask(kScreenListUnit) == nullptr &&
             task_->GetTask(kScreenListCharacter) == nullptr;
    }));
  }
}

// The unit whose organisation is its commander's team: the commander
// screen toggles its two team rows, names an unregistered key unit with
// the hidden-name message, and closes on the second pointer button.
TEST_F(GalleryListTest, TheCommanderAdviceTogglesItsTeamRowsAndClosesOnTheSecondButton) {
  StartGallery();
  const Database::MachineSpec prototype =
      Database::FindMachineSpec(Database::MakeSpecId("G1300U03300"));
  ASSERT_TRUE(prototype);
  const GalleryAdviceSources sources = GalleryAdviceSources::Gather(prototype.GetId());
  ASSERT_EQ(sources.organisation.size(), 1u) << "its kind-8 conversion";
  EXPECT_EQ(Database::formatSpecId(sources.organisation[0].key), "G1300U03301");
  EXPECT_TRUE(sources.organisation[0].characters.empty()) << "so the commander screen opens";
  auto* advice = Open(new GalleryAdviceCommander(prototype, sources.organisation),
                      static_cast<int16_t>(kScreenAdviceCommander));
  ASSERT_TRUE(RunUntil([&] { return advice->GetState() == GalleryAdviceBase::kOrgBrowse; }));
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  auto text = [&](const char* node) {
    LayoutAnime::LayoutNodeText* t = package->GetNodeText("AdviceOrganization01", node);
    return t != nullptr && t->GetText() != nullptr ? std::string(t->GetText()) : std::string();
  };
  EXPECT_EQ(text("KeyUnitName"), Database::GetMessageText(GalleryAdviceBase::kHiddenName));
  LayoutAnime::LayoutNodeSwitch* shown =
      package->GetNodeSwitch("AdviceOrganization01", "SWDispType");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetSwitchIndex(), 0);
  SoundTest::TakePlayedEffects();
  for (const auto& [pressed, row] :
       {std::pair{Input::kDown, 1}, std::pair{Input::kDown, 0}, std::pair{Input::kUp, 1}}) {
    Frame(pressed);
    EXPECT_EQ(advice->GetDispType(), row) << pressed;
    EXPECT_EQ(shown->GetSwitchIndex(), row) << "the team the switch shows";
  }
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>(3, "sa00080.hqa"));
  // A held direction steps without wrapping past the end.
  HeldFrame(Input::kDown);
  EXPECT_EQ(advice->GetDispType(), 1) << "the last row, no wrap while held";
  Frame(0, Input::kSecondPointer);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  EXPECT_EQ(advice->GetState(), GalleryAdviceBase::kOrgReturn);
  Frame();
  EXPECT_EQ(advice->GetState(), GalleryAdviceBase::kOrgEnd);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenAdviceCommander) == nullptr; }));
}

// The pilot advice of a unit with two dedicated pilots: an unregistered
// pilot reads as the hidden-name message, the cursor wraps on a fresh
// press, and cancel closes the screen.
TEST_F(GalleryListTest, ThePilotAdviceNamesRegisteredPilotsAndWrapsItsCursor) {
  StartGallery();
  ASSERT_TRUE(Briefing::ProfileListCharas::AddList(Database::MakeSpecId("G1300C00100")));
  const Database::MachineSpec unit = Database::FindMachineSpec(Database::MakeSpecId("G1300U00100"));
  ASSERT_TRUE(unit);
  GalleryAdviceSources::Organisation pilots{
      unit.GetId(), {Database::MakeSpecId("G1300C00100"), Database::MakeSpecId("G1300C00200")}};
  auto* advice =
      Open(new GalleryAdvicePersonal(unit, {pilots}), static_cast<int16_t>(kScreenAdvicePersonal));
  ASSERT_TRUE(RunUntil([&] { return advice->GetState() == GalleryAdviceBase::kOrgBrowse; }));
  EXPECT_EQ(advice->GetItemCount(), 2);
  // The pilots' and the key unit's pictures are asked for, and the sample
  // data has them.
  for (const char* path :
       {"data/images/chara_orga/m/G1300C00100_m.txd", "data/images/chara_orga/m/G1300C00200_m.txd",
        "data/images/unit_orga/m/G1300U00100_m.txd"}) {
    const std::string key = std::filesystem::path(path).stem().string();
    EXPECT_TRUE(task_->GetLayoutTexture()->HasDictionary(key)) << path;
    EXPECT_TRUE(std::filesystem::exists(folder_->Root() + "/" + path)) << path;
  }
  const std::string hidden = Database::GetMessageText(GalleryAdviceBase::kHiddenName);
  EXPECT_EQ(advice->GetRowTexts(), (std::vector<std::string>{"Ren", hidden}));
  LayoutAnime::LayoutNodeSwitch* unitName =
      task_->GetPackage()->GetNodeSwitch("AdviceOrganization02", "SWUnitName");
  ASSERT_NE(unitName, nullptr);
  EXPECT_EQ(unitName->GetSwitchIndex(), 1) << "the key unit is not registered";
  Frame(Input::kDown);
  EXPECT_EQ(advice->GetCursor(), 1);
  HeldFrame(Input::kDown);
  EXPECT_EQ(advice->GetCursor(), 1) << "a held step stops at the end";
  Frame(Input::kDown);
  EXPECT_EQ(advice->GetCursor(), 0) << "a fresh press wraps";
  SoundTest::TakePlayedEffects();
  Frame(Input::kCancel);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenAdvicePersonal) == nullptr; }));
}

// The movie grid over the sample movie table (two movies of G1300, one of
// G1400): the series tab follows the cursor, and with the fast button held
// a series step is taken at once, without the tab's animation.
TEST_F(GalleryListTest, TheMovieTabFollowsTheCursorAndStepsAtOnceWhileTheFastButtonIsHeld) {
  StartGallery();
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  GallerySeriesMovie* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<GallerySeriesMovie*>(task_->GetTask(kScreenSeriesMovie));
    return screen != nullptr && screen->GetState() == GallerySeriesMovie::kStateBrowse;
  }));
  ASSERT_EQ(screen->GetMovies().size(), 3u);
  struct Step {
    uint32_t pressed;
    int cursor;
    int series;
  };
  const Step steps[] = {
      {Input::kRight, 1, 0},
      {Input::kRight, 2, 1},  // onto the next series' movie: the tab follows
      {Input::kRight, 0, 0},  // a fresh press wraps within the row of three
      {Input::kDown, 0, 0},   // one row only
      {GallerySeriesMovie::kNextSeries | Input::kAccelerate, 2, 1},
      {GallerySeriesMovie::kNextSeries | Input::kAccelerate, 0, 0},  // the last wraps
      {GallerySeriesMovie::kPreviousSeries | Input::kAccelerate, 2, 1},
  };
  for (const Step& step : steps) {
    Frame(step.pressed);
    EXPECT_EQ(screen->GetState(), GallerySeriesMovie::kStateBrowse) << step.pressed;
    EXPECT_EQ(screen->GetCursorIndex(), step.cursor) << step.pressed;
    EXPECT_EQ(screen->GetCurrentSeries(), step.series) << step.pressed;
  }
  EXPECT_EQ(screen->GetSeriesName(), "Star Lancers");
}

// The own-character series lists the player's own characters, registered
// and not counted, and its character category opens them although no
// profile record belongs to it; an own character's profile pages its own
// record and its status shows the character the player has raised.
TEST_F(GalleryListTest, TheOwnCharacterSeriesOpensTheOwnCharactersInTheCharacterList) {
  StartGallery();
  Database::BBMyCharacterParam own = Database::GetMyCharacterParam(3);
  ASSERT_NE(own.Data(), nullptr);
  own.SetSpecId(Database::MakeSpecId("G1300C00200"));
  own.SetName("Kai Brand");
  Frame(Input::kConfirm);  // the menu's first entry: the series
  GallerySeries* series = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    series = dynamic_cast<GallerySeries*>(task_->GetTask(kScreenSeries));
    return series != nullptr && series->GetState() == GallerySeries::kStateSeries;
  }));
  while (series->GetSelected() != nullptr && series->GetSelected()->GetCode() != "G9982" &&
         series->GetSelected() != &series->GetSeries().back())
    Frame(Input::kDown);
  ASSERT_EQ(series->GetSelected()->GetCode(), "G9982");
  EXPECT_EQ(series->GetSelected()->total[2], 0u) << "own characters are not counted";
  ASSERT_EQ(series->GetSelected()->entries[2].size(), 1u);
  Frame(Input::kConfirm);
  EXPECT_FALSE(series->IsCategoryAllowed(0));
  EXPECT_TRUE(series->IsCategoryAllowed(2));
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  GalleryListBase* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = dynamic_cast<GalleryListChara*>(task_->GetTask(kScreenListCharacter));
    return list != nullptr && list->GetState() == GalleryListBase::kStateBrowse;
  }));
  ASSERT_NE(list->GetEntry(), nullptr);
  EXPECT_TRUE(list->GetEntry()->IsOwnCharacter());
  EXPECT_TRUE(list->GetEntry()->registered);
  EXPECT_EQ(ListText("MainName"), "Kai Brand");
  EXPECT_EQ(list->GetRegistration(), 5) << "a gallery character who has not joined";
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  std::vector<int32_t> commands;
  for (const auto& entry : list->GetCommandMenu()->GetEntries()) commands.push_back(entry.command);
  EXPECT_EQ(commands, (std::vector<int32_t>{GalleryListBase::kCommandProfile,
                                            GalleryListBase::kCommandStatus}));

  // Profile: the viewer pages the own character's record, not a profile.
  Frame(Input::kConfirm);
  GalleryProfile* profile = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    profile = dynamic_cast<GalleryProfile*>(task_->GetTask(kScreenProfile));
    return profile != nullptr;
  }));
  ASSERT_EQ(profile->GetEntryCount(), 1);
  EXPECT_EQ(profile->GetEntryName(0), "Kai Brand");
  ASSERT_TRUE(RunUntil([&] { return profile->GetState() == CommonLayout::ProfileMain::kInput; }));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenProfile) == nullptr && list->IsReady() &&
           list->GetState() == GalleryListBase::kStateBrowse;
  }));

  // Status: the player's own character as saved in the pool, not a
  // scratch character of its spec.
  struct Pools {
    Pools() { created = GameState::initPools(); }
    ~Pools() { GameState::releasePools(); }
    bool created;
  } pools;
  ASSERT_TRUE(pools.created);
  Military::Buffers* pool = Military::Buffers::get(0);
  ASSERT_NE(pool, nullptr);
  // The pool's record of own character 3, as a loaded campaign has it.
  Military::Character* raised = pool->getMyCharacter(3);
  ASSERT_NE(raised, nullptr);
  raised->setSpec(Database::FindCharacterSpec(own.GetSpecId()), false);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  BriefingRoom::BriefingStatusPanel* status = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    status = dynamic_cast<BriefingRoom::BriefingStatusPanel*>(task_->GetTask(kScreenStatus));
    return status != nullptr && status->GetScreen() != nullptr &&
           status->GetScreen()->GetCharacterWindow() != nullptr;
  }));
  EXPECT_EQ(status->GetScreen()->GetCharacterWindow()->GetCharacter(), raised);
  EXPECT_EQ(status->GetScreen()->GetMachineWindow(), nullptr) << "a character alone";
  ASSERT_TRUE(RunUntil(
      [&] { return status->GetScreen()->GetState() == CommonLayout::StatusBase::kInput; }));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenStatus) == nullptr && list->IsReady() &&
           list->GetState() == GalleryListBase::kStateBrowse;
  }));
}

// The list under the player's pointer, through the window's events, on a
// display of the design size.
class GalleryListPointerTest : public GalleryListTest, protected testsupport::PointerSpots {
 protected:
  GalleryListPointerTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          display_.Frame(*task_, kFrame, x, y, pressed, released);
          Sound::Update(kFrame);
        }) {}
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    display_.Close();
    GalleryListTest::TearDown();
  }
  testsupport::PointerScreen display_;
};

// The movie grid under the pointer: a thumbnail under it takes the
// cursor (and the tab follows), a click on a locked one is refused, and
// the tab's next button steps the series through its animation.
TEST_F(GalleryListPointerTest, TheMovieGridTakesTheCursorUnderThePointerAndTheTabSteps) {
  ASSERT_TRUE(display_.Open()) << "no graphics device";
  display_.UseEvents();
  StartGallery();
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  GallerySeriesMovie* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<GallerySeriesMovie*>(task_->GetTask(kScreenSeriesMovie));
    return screen != nullptr && screen->GetState() == GallerySeriesMovie::kStateBrowse;
  }));
  const std::vector<Spot> cells = DrawnSpots(GallerySeriesMovie::kLayoutName, "BtnMovie");
  ASSERT_EQ(cells.size(), 4u) << "a row of four cells";
  SoundTest::TakePlayedEffects();
  Hover(cells[2]);
  EXPECT_EQ(screen->GetCursorIndex(), 2);
  EXPECT_EQ(screen->GetCurrentSeries(), 1);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  Click(cells[2]);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(task_->GetTask(kScreenMoviePlayer), nullptr);

  const Spot next = DrawnSpot(GallerySeriesMovie::kTabPackage, "BtnNextR2");
  ASSERT_NE(next.x, Input::kNoPointer) << "the tab's next button is drawn";
  Click(next);
  EXPECT_EQ(screen->GetState(), GallerySeriesMovie::kStateStepWait) << "through the animation";
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == GallerySeriesMovie::kStateBrowse; }));
  EXPECT_EQ(screen->GetCurrentSeries(), 0) << "from the second series the next is the first";
  EXPECT_EQ(screen->GetCursorIndex(), 0);

  // Back stands apart from the tab and the grid, and a click on it leaves
  // for the menu.
  const Spot back = DrawnSpot(GallerySeriesMovie::kLayoutName, "return");
  ASSERT_NE(back.x, Input::kNoPointer) << "the return button is drawn";
  for (const Spot& cell : DrawnSpots(GallerySeriesMovie::kLayoutName, "BtnMovie"))
    EXPECT_GE(back.top, cell.bottom) << "below the grid";
  EXPECT_GE(back.top, next.bottom) << "below the tab";
  SoundTest::TakePlayedEffects();
  Click(back);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(RunUntil([&] {
    auto* menu = dynamic_cast<GalleryMenu*>(task_->GetTask(kScreenMenu));
    return task_->GetTask(kScreenSeriesMovie) == nullptr && menu != nullptr &&
           menu->GetState() == GalleryMenu::kStateInputWait;
  }));
}

// From the series to a unit's command menu under the pointer alone: a
// click on a series row enters its categories, a click on a category
// opens its list; in the list a cell under the pointer is the hover cell,
// a click on a cell that is not the cursor's only moves the cursor there
// and a second click opens its command menu; the second button leaves.
TEST_F(GalleryListPointerTest, ClicksLeadFromASeriesToTheCommandMenuOfAUnit) {
  ASSERT_TRUE(display_.Open()) << "no graphics device";
  display_.UseEvents();
  StartGallery();
  Frame(Input::kConfirm);
  GallerySeries* series = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    series = dynamic_cast<GallerySeries*>(task_->GetTask(kScreenSeries));
    return series != nullptr && series->GetState() == GallerySeries::kStateSeries;
  }));
  const std::vector<Spot> rows = DrawnSpots(GallerySeries::kLayoutName, "BtnSeries");
  ASSERT_EQ(rows.size(), series->GetSeries().size());
  Frame(Input::kDown);  // the cursor on the second series
  SoundTest::TakePlayedEffects();
  Click(rows[0]);
  EXPECT_EQ(series->GetState(), GallerySeries::kStateCategory);
  EXPECT_EQ(series->GetSelected()->GetCode(), "G1300") << "the series clicked";
  const std::vector<Spot> categories = DrawnSpots(GallerySeries::kLayoutName, "BtnScore");
  ASSERT_EQ(categories.size(), 4u) << "every category of G1300 can be chosen";
  Click(categories[0]);
  GalleryListBase* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = dynamic_cast<GalleryListUnit*>(task_->GetTask(kScreenListUnit));
    return list != nullptr && list->GetState() == GalleryListBase::kStateBrowse;
  }));
  ASSERT_EQ(list->GetEntries().size(), 6u);

  const std::vector<Spot> cells = DrawnSpots(GalleryListBase::kLayoutName, "BtnList");
  ASSERT_EQ(cells.size(), 6u) << "a cell for each unit of the series";
  SoundTest::TakePlayedEffects();
  // The third, unregistered, offers its development and design advice.
  Hover(cells[2]);
  EXPECT_EQ(list->GetHoverColumn(), 2);
  EXPECT_EQ(list->GetHoverRow(), 0);
  EXPECT_EQ(list->GetCursorIndex(), 0);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
  Click(cells[2]);
  EXPECT_EQ(list->GetCursorIndex(), 2);
  EXPECT_EQ(ListText("MainName"), Database::GetMessageText(GalleryListBase::kHiddenName));
  EXPECT_EQ(task_->GetTask(kScreenCommandMenu), nullptr);
  const std::vector<std::string> moved = SoundTest::TakePlayedEffects();
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "sa00010.hqa"), 1);
  Click(cells[2]);
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  EXPECT_FALSE(list->IsReady());
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenCommandMenu) == nullptr; }));
  EXPECT_TRUE(list->IsReady());
  display_.Frame(*task_, kFrame, cells[0].x, cells[0].y, Input::kSecondPointer);
  display_.Frame(*task_, kFrame, cells[0].x, cells[0].y, 0, Input::kSecondPointer);
  EXPECT_EQ(list->GetState(), GalleryListBase::kStateLeaving);
}

// The menu's, the series screen's and a list's return buttons show their
// word, each apart from the screen's other buttons, and the list's click
// leaves the list.
TEST_F(GalleryListPointerTest, EachScreensReturnButtonShowsItsWord) {
  ASSERT_TRUE(display_.Open()) << "no graphics device";
  display_.UseEvents();
  StartGallery();
  const auto back = [&](const char* layout) {
    return LayoutTest::WordOnButton(
        [&] { display_.Frame(*task_, kFrame, Input::kNoPointer, Input::kNoPointer); }, layout,
        "return");
  };
  const auto apart = [&](const char* layout, const char* other) {
    const Spot at = DrawnSpot(layout, "return");
    for (const Spot& o : DrawnSpots(layout, other))
      EXPECT_TRUE(at.top >= o.bottom || at.bottom <= o.top || at.left >= o.right ||
                  at.right <= o.left)
          << layout << ": the return button over " << other;
  };
  LayoutTest::ButtonWord word = back(GalleryMenu::kLayoutName);
  EXPECT_TRUE(word.drawn && word.acts);
  EXPECT_EQ(word.word, "Back");
  apart(GalleryMenu::kLayoutName, "BtnMenu");

  Frame(Input::kConfirm);
  GallerySeries* series = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    series = dynamic_cast<GallerySeries*>(task_->GetTask(kScreenSeries));
    return series != nullptr && series->GetState() == GallerySeries::kStateSeries;
  }));
  word = back(GallerySeries::kLayoutName);
  EXPECT_TRUE(word.drawn && word.acts);
  EXPECT_EQ(word.word, "Back");
  apart(GallerySeries::kLayoutName, "BtnSeries");
  Click(DrawnSpots(GallerySeries::kLayoutName, "BtnSeries").at(0));
  Click(DrawnSpots(GallerySeries::kLayoutName, "BtnScore").at(0));
  GalleryListBase* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = dynamic_cast<GalleryListUnit*>(task_->GetTask(kScreenListUnit));
    return list != nullptr && list->GetState() == GalleryListBase::kStateBrowse;
  }));
  word = back(GalleryListBase::kLayoutName);
  EXPECT_TRUE(word.drawn && word.acts);
  EXPECT_EQ(word.word, "Back");
  apart(GalleryListBase::kLayoutName, "BtnList");
  Click(DrawnSpot(GalleryListBase::kLayoutName, "return"));
  EXPECT_EQ(list->GetState(), GalleryListBase::kStateLeaving);
}

// The sample data with the name of the form the prototype takes under its
// dedicated pilot too long for the rows of the advice screens.
class GalleryPilotFormTest : public GalleryListPointerTest {
 protected:
  static void SetUpTestSuite() {
    SetUpData(
        "import json, languages, masterdata, menuimages\n"
        "load = json.load\n"
        "def form(f, **k):\n"
        "    s = load(f, **k)\n"
        "    if 'profiles' in s:\n"
        "        for u in s['units']:\n"
        "            if u['id'] == 'G1300U03301':\n"
        "                u['name'] = 'Prototype Zero Custom of the Frontier Corps Vanguard'\n"
        "    return s\n"
        "json.load = form\n"
        "languages.build('.'); masterdata.build('.'); menuimages.build('.')\n");
  }
};

// A form a unit takes under its dedicated pilot gathers the pilot list as
// its organisation source, and the unit list's organisation advice opens
// the pilot advice on it: the key unit and its pilot.
TEST_F(GalleryPilotFormTest, TheFormsOrganisationAdviceOpensItsPilots) {
  StartGallery();
  ASSERT_TRUE(Briefing::ProfileListCharas::AddList(Database::MakeSpecId("G1300C00100")));
  const Database::SpecId form = Database::MakeSpecId("G1300U03301");
  const Database::SpecId key = Database::MakeSpecId("G1300U03300");
  const GalleryAdviceSources sources = GalleryAdviceSources::Gather(form);
  ASSERT_EQ(sources.organisation.size(), 1u);
  EXPECT_EQ(sources.organisation[0].key, key);
  EXPECT_EQ(sources.organisation[0].characters,
            std::vector<Database::SpecId>{Database::MakeSpecId("G1300C00100")});
  const GalleryAdviceSources base = GalleryAdviceSources::Gather(key);
  ASSERT_EQ(base.organisation.size(), 1u);
  EXPECT_TRUE(base.organisation[0].characters.empty())
      << "the key unit is no form of a pilot: its commander's source stays";

  Frame(Input::kConfirm);  // the series
  GallerySeries* series = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    series = dynamic_cast<GallerySeries*>(task_->GetTask(kScreenSeries));
    return series != nullptr && series->GetState() == GallerySeries::kStateSeries;
  }));
  ASSERT_EQ(series->GetSelected()->GetCode(), "G1300");
  Frame(Input::kConfirm);  // its units
  Frame(Input::kConfirm);
  GalleryListBase* list = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    list = dynamic_cast<GalleryListUnit*>(task_->GetTask(kScreenListUnit));
    return list != nullptr && list->GetState() == GalleryListBase::kStateBrowse;
  }));
  while (list->GetEntry() != nullptr && list->GetEntry()->GetShownSpec() != form &&
         list->GetCursorIndex() + 1 < static_cast<int>(list->GetEntries().size()))
    Frame(Input::kRight);
  ASSERT_EQ(list->GetEntry()->GetShownSpec(), form);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return list->GetCommandMenu() != nullptr; }));
  const auto& entries = list->GetCommandMenu()->GetEntries();
  const auto organisation = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.command == GalleryListBase::kCommandOrganisation;
  });
  ASSERT_NE(organisation, entries.end());
  for (auto at = entries.begin(); at != organisation; ++at) Frame(Input::kDown);
  Frame(Input::kConfirm);
  GalleryAdvicePersonal* advice = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    advice = dynamic_cast<GalleryAdvicePersonal*>(task_->GetTask(kScreenAdvicePersonal));
    return advice != nullptr && advice->GetState() == GalleryAdviceBase::kOrgBrowse;
  }));
  EXPECT_EQ(advice->GetRowTexts(), std::vector<std::string>{"Ren"});
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenAdvicePersonal) == nullptr &&
           list->GetState() == GalleryListBase::kStateBrowse;
  }));
}

// The design advice rows share their name nodes: a name too long for its
// place scrolls on the cursor row only, and starts over on the row the
// cursor moves to.
TEST_F(GalleryPilotFormTest, TheCursorRowsNameScrollsAloneAndFollowsTheCursor) {
  ASSERT_TRUE(display_.Open()) << "no graphics device";
  display_.UseEvents();
  StartGallery();
  const Database::MachineSpec unit = Database::FindMachineSpec(Database::MakeSpecId("G1300U00100"));
  ASSERT_TRUE(unit);
  const Database::SpecId custom = Database::MakeSpecId("G1300U03301");  // the long name
  auto* advice =
      Open(new GalleryAdviceDesign(unit, {{custom, unit.GetId()}, {custom, unit.GetId()}}),
           static_cast<int16_t>(kScreenAdviceDesign));
  ASSERT_TRUE(RunUntil([&] { return advice->GetState() == GalleryAdviceBase::kStateBrowse; }));
  const CommonLayout::ScrollText* marquee = advice->GetRowMarquee(0);
  ASSERT_NE(marquee, nullptr);
  ASSERT_GT(marquee->GetOverflow(), 0.0f) << "the name is wider than its place";
  EXPECT_EQ(advice->GetRowMarquee(1)->GetOverflow(), 0.0f) << "a short name stays";
  const auto lefts = [&] {
    std::vector<float> at;
    for (const Spot& word : DrawnWords("AdviceDesign", "BeforeUnitName")) at.push_back(word.left);
    return at;
  };
  for (int cursor : {0, 1}) {
    ASSERT_TRUE(
        RunUntil([&] { return marquee->GetState() == CommonLayout::ScrollText::kWaitEnd; }));
    const std::vector<float> slid = lefts();
    ASSERT_EQ(slid.size(), 2u);
    const float rest = slid[static_cast<size_t>(1 - cursor)];
    EXPECT_LT(slid[static_cast<size_t>(cursor)], rest) << "the cursor row " << cursor;
    Frame(Input::kDown);
    EXPECT_EQ(advice->GetCursor(), 1 - cursor);
    EXPECT_EQ(lefts(), std::vector<float>(2, rest)) << "the marquee starts over on its new row";
  }
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenAdviceDesign) == nullptr; }));
}

}  // namespace
}  // namespace Gallery
