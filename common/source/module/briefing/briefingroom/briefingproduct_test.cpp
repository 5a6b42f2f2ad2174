// The management menu over the bundled sample data: the scene task loads
// its sample layouts, the menu opens the production screens, and the
// player's buttons buy, refuse, filter and page through them.

#include "common/source/module/briefing/briefingroom/briefingproduct.h"
#include "common/source/module/briefing/briefingroom/briefinglist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/briefing/briefingroom/testsupport/roompackages.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/buttonword.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/design.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace BriefingRoom {
namespace {

using TaskTest::kFrame;
// Sample products and their costs (spec price x 100).
const Database::SpecId kVanguard = Database::ParseSpecId("G1300U00100");   // 12,000, size 2
const Database::SpecId kSentinel = Database::ParseSpecId("G1300U00200");   // 10,000, size 3
const Database::SpecId kArgo = Database::ParseSpecId("G1300W00100");       // 80,000
const Database::SpecId kSkyrider = Database::ParseSpecId("G1300U00300");   // carrier platform
const Database::SpecId kPrototype = Database::ParseSpecId("G1300U03300");  // 30,000, fixed form
constexpr uint16_t kArmorPart = 100;                                       // 1,000
constexpr int32_t kStartCapital = 50000;

class BriefingProductTest : public ::testing::Test, protected testsupport::PointerSpots {
 protected:
  BriefingProductTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          PointerFrame(x, y, pressed, released);
        }) {}
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(folder_.Root(), DataScript(), &generated))
        << generated;
    // One entry in each roster, so that a full list is one purchase away.
    folder_.Write(Briefing::kSystemConstantsPath,
                  "MS_ListMax = 1 WS_ListMax = 1 SFS_ListMax = 1 Chara_ListMax = 6 "
                  "OParts_ListMax = 4 Capture_ListMax = 3 StartCapital = 50000");
    BriefingTest::PutRoomPackages(folder_);
    for (const char* external : LayoutSample::kProductExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00070.hqa", "HQA-refuse"},
                                                                   {"sa00080.hqa", "HQA-move"},
                                                                   {"sa00110.hqa", "HQA-sort"},
                                                                   {"sb10240.hqa", "HQA-form"}}));
    Sound::LoadSystemBank();
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    Language::SetCurrentLanguage(Language::kJapanese);
    for (const char* name : {"AbilitySpecList", "MachineSpecList", "StageList", "messagestring",
                             "SpecProfileList", "MiscData"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    ASSERT_EQ(Briefing::GetCapital(), kStartCapital);
    ASSERT_TRUE(Briefing::RegisterUnitProduct(kVanguard, true));
    ASSERT_TRUE(Briefing::RegisterUnitProduct(kSentinel, true));
    ASSERT_TRUE(Briefing::RegisterWarshipProduct(kArgo, true));
    ASSERT_TRUE(Briefing::RegisterSfsProduct(kSkyrider, true));
    ASSERT_TRUE(Briefing::AddOptionPartProduct(kArmorPart, true));
    GameFlags::Clear(false);
    sortZip_ = LayoutSample::BuildSortTabPackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(sortZip_.data()), sortZip_.size(),
        BriefingSortTab::kPackageName);
    Scene::SetSceneResultCode(Scene::kResultBriefingRoom);
    task_ = std::make_unique<BriefingRoomTask>(0, 0);
    task_->Start();
  }
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    display_.Close();
    resetBriefingBuffers();
    GameState::SetEnvironment(nullptr);
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
    GameFlags::Clear(false);
    Language::ReleaseAllTables();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    Sound::Finalize();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  // The script that writes the tables of the test's data folder.
  virtual const char* DataScript() const {
    return "import languages, masterdata; languages.build('.'); masterdata.build('.')";
  }

  // One frame with these buttons newly pressed.
  void Frame(uint32_t pressed = 0) { testsupport::RunScreenFrame(*task_, kFrame, pressed); }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  template <typename T>
  T* Screen(int16_t id) const {
    return dynamic_cast<T*>(task_->GetTask(id));
  }
  // The screen once it takes input (null when it does not come).
  BriefingProductBase* AwaitInput(int16_t id) {
    BriefingProductBase* screen = nullptr;
    const bool ok = RunUntil([&] {
      screen = Screen<BriefingProductBase>(id);
      return screen != nullptr && screen->GetState() == BriefingProductBase::kStateInput &&
             screen->IsActive();
    });
    return ok ? screen : nullptr;
  }
  // The function button over a list: whether its sort tab opens and takes
  // input.
  bool OpenSortTab() {
    Frame(Input::kCallFunction);
    return RunUntil([&] {
      auto* tab = Screen<BriefingSortTabScreen>(kScreenSortTab);
      return tab != nullptr && tab->GetTab() != nullptr &&
             tab->GetTab()->GetState() == BriefingSortTab::kInput;
    });
  }
  // From the menu's first row down `row` rows into that entry's screen.
  BriefingProductBase* OpenEntry(int row, int16_t id) {
    if (!RunUntil([&] {
          auto* top = Screen<BriefingTop>(kScreenTop);
          return top != nullptr && top->IsActive() && !top->IsStarting();
        }))
      return nullptr;
    for (int i = 0; i < row; ++i) Frame(Input::kDown);
    Frame(Input::kConfirm);
    return AwaitInput(id);
  }
  // Decide on the cursor row and decide again in the confirmation.
  void BuyCursorRow() {
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] {
      return Screen<BriefingProductDialog>(kScreenProductDialog) &&
             Screen<BriefingProductDialog>(kScreenProductDialog)->IsActive();
    }));
    Frame();
    Frame(Input::kConfirm);
    Frame();
  }

  // After a purchase from the menu: the roster list `id` that opens on the
  // new record, closed with cancel once it takes input. Its cursor's
  // roster entry, -1 when it did not come or did not close.
  int32_t CloseResultList(int16_t id) {
    BriefingListBase* list = nullptr;
    if (!RunUntil([&] {
          list = Screen<BriefingListBase>(id);
          return list != nullptr && list->IsActive() && !list->IsStarting();
        }))
      return -1;
    const int32_t entry = list->GetCursorEntry();
    Frame(Input::kCancel);
    return RunUntil([&] { return task_->GetTask(id) == nullptr; }) ? entry : -1;
  }

  // False without a graphics device.
  bool OpenDisplay() { return display_.Open(); }
  // One drawn frame with the pointer at (x, y), these pointer buttons newly
  // down (and held) and these released.
  void PointerFrame(float x, float y, uint32_t pressed = 0, uint32_t released = 0) {
    display_.Frame(*task_, kFrame, x, y, pressed, released);
  }

  ScriptTest::DataFolder folder_;
  GameStateTest::FakeEnvironment environment_;
  std::string sortZip_;
  std::unique_ptr<BriefingRoomTask> task_;
  testsupport::PointerScreen display_;
};

TEST_F(BriefingProductTest, TheMenuOpensTheUnitScreenAndADecidedPurchaseAddsTheUnitForItsCost) {
  // The menu shows alone: no production list or dialog lies over it.
  ASSERT_TRUE(RunUntil([&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  const struct {
    const char* package;
    const char* layout;
    bool shown;
  } layouts[] = {{BriefingRoomTask::kTopPackage, BriefingTop::kLayoutName, true},
                 {BriefingRoomTask::kTopPackage, BriefingBG::kLayoutName, true},
                 {BriefingRoomTask::kTopPackage, BriefingDialog::kLayoutName, false},
                 {BriefingRoomTask::kProductPackage, BriefingProductBase::kBaseLayout, false},
                 {BriefingRoomTask::kProductPackage, BriefingProductBase::kStatusLayout, false},
                 {BriefingRoomTask::kProductPackage, BriefingProductDialog::kLayoutName, false}};
  for (const auto& c : layouts) {
    const LayoutAnime::LayAniObject* object = task_->GetPackage(c.package)->FindLayout(c.layout);
    ASSERT_NE(object, nullptr) << c.layout;
    EXPECT_EQ(object->IsVisible(), c.shown) << c.layout;
  }
  BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  // Cheapest first: Sentinel (10,000) before Vanguard (12,000).
  ASSERT_EQ(screen->GetSections().size(), 1u);
  ASSERT_EQ(screen->GetSections()[0].size(), 2u);
  EXPECT_EQ(screen->GetSections()[0][0].id, kSentinel);
  EXPECT_EQ(screen->GetSections()[0][1].id, kVanguard);
  EXPECT_EQ(task_->GetPackage(BriefingRoomTask::kProductPackage)
                ->GetNodeLoop(BriefingProductBase::kBaseLayout, "ItemLoop")
                ->GetLoopCount(),
            2);
  EXPECT_EQ(task_->GetMessageLine(), 1170);
  SoundTest::TakePlayedEffects();

  // Declining in the confirmation buys nothing.
  Frame(Input::kConfirm);
  ASSERT_TRUE(
      RunUntil([&] { return Screen<BriefingProductDialog>(kScreenProductDialog) != nullptr; }));
  Frame();
  Frame(Input::kCancel);
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital);
  EXPECT_EQ(Briefing::BBUnitList::GetCount(), 0);

  Frame(Input::kDown);  // Vanguard
  BuyCursorRow();
  // Bought from the menu, the unit roster opens on the new unit in place
  // of the production list, and its cancel brings the list back.
  BriefingListBase* roster = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    roster = Screen<BriefingListUnit>(kScreenListUnit);
    return roster != nullptr && roster->IsActive() && !roster->IsStarting();
  }));
  LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  EXPECT_TRUE(screen->IsSuspended());
  EXPECT_TRUE(room->FindLayout(BriefingListBase::kLayoutName)->IsVisible());
  EXPECT_FALSE(task_->GetPackage(BriefingRoomTask::kProductPackage)
                   ->FindLayout(BriefingProductBase::kBaseLayout)
                   ->IsVisible());
  EXPECT_EQ(roster->GetRows(), std::vector<int32_t>{0});
  EXPECT_EQ(roster->GetCursorEntry(), 0);
  Frame();
  EXPECT_EQ(room->GetNodeText(BriefingListBase::kLayoutName, "ListRowName")->GetText(),
            std::string(Database::FindMachineSpec(kVanguard).GetName()));
  EXPECT_EQ(
      std::string(room->GetNodeText(BriefingListBase::kLayoutName, "ListRowLevel")->GetText()),
      "1");
  EXPECT_EQ(room->GetNodeSwitch(BriefingListBase::kLayoutName, "SWListKind")->GetSwitchIndex(),
            BriefingListBase::kUnits);
  SoundTest::TakePlayedEffects();
  Frame(Input::kCancel);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  EXPECT_EQ(task_->GetTask(kScreenListUnit), nullptr);
  EXPECT_FALSE(room->FindLayout(BriefingListBase::kLayoutName)->IsVisible());
  EXPECT_TRUE(task_->GetPackage(BriefingRoomTask::kProductPackage)
                  ->FindLayout(BriefingProductBase::kBaseLayout)
                  ->IsVisible());
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 12000);
  ASSERT_EQ(Briefing::BBUnitList::GetCount(), 1);
  ASSERT_NE(Briefing::BBUnitList::GetMachine(0), nullptr);
  EXPECT_EQ(Briefing::BBUnitList::GetMachine(0)->getSpecId(), kVanguard);
  EXPECT_EQ(Briefing::BBUnitList::GetMachine(0)->lock, 0) << "its form follows the pilot";
  // The product stays on offer; the background rolls to the new capital.
  EXPECT_TRUE(Briefing::ProductListUnits::Get().Contains(kVanguard));
  ASSERT_TRUE(RunUntil(
      [&] { return Screen<BriefingBG>(kScreenBG)->GetShownCapital() == kStartCapital - 12000; }));
  // The list is full now: the next decide shows the list-full notice,
  // which holds the list's buttons until it is closed.
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  EXPECT_FALSE(screen->HasListRoom());
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  Frame();
  auto* notice = Screen<BriefingDialog>(kScreenDialog);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetShownText(), Database::GetMessageText(200212));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  const int32_t row = screen->GetCursorRow();
  Frame(Input::kUp);
  EXPECT_EQ(screen->GetCursorRow(), row) << "the notice holds the list";
  EXPECT_FALSE(screen->IsInputEnabled());
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  EXPECT_EQ(Screen<BriefingDialog>(kScreenDialog), nullptr);
  EXPECT_TRUE(screen->IsInputEnabled());
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 12000);
  EXPECT_EQ(Briefing::BBUnitList::GetCount(), 1);

  // The status button shows the selected unit in the common status screen
  // in place of the list; its cancel brings the list back.
  std::vector<std::string> zips;
  zips.reserve(4);
  for (const auto& [name, zip] :
       {std::pair{LayoutSample::kStatusBaseLayoutName, LayoutSample::BuildStatusBasePackage()},
        std::pair{LayoutSample::kDetailedStatusLayoutName,
                  LayoutSample::BuildDetailedStatusPackage()},
        std::pair{LayoutSample::kCharacterDetailedStatusLayoutName,
                  LayoutSample::BuildCharacterDetailedStatusPackage()},
        std::pair{LayoutSample::kRightDetailedStatusLayoutName,
                  LayoutSample::BuildRightDetailedStatusPackage()}}) {
    zips.push_back(zip);
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(zips.back().data()), zips.back().size(), name);
  }
  Frame(Input::kShowDetail);
  ASSERT_TRUE(RunUntil([&] {
    auto* panel = Screen<BriefingStatusPanel>(kScreenStatus);
    return panel != nullptr && panel->GetScreen() != nullptr &&
           panel->GetScreen()->GetState() == CommonLayout::StatusBase::kInput;
  }));
  EXPECT_TRUE(screen->IsSuspended());
  EXPECT_EQ(screen->GetState(), BriefingProductBase::kStateChild);
  Frame(Input::kCancel);
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  EXPECT_EQ(task_->GetTask(kScreenStatus), nullptr);
  EXPECT_FALSE(screen->IsSuspended());

  // Cancel closes the screen back to the menu, and the menu's cancel
  // leaves the scene for the top menu.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenProductUnit) == nullptr &&
           Screen<BriefingTop>(kScreenTop)->IsActive();
  }));
  Frame(Input::kCancel);
  EXPECT_EQ(task_->GetEndState(), BaseTaskHandler::kEndRequested);
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
}

// The confirmation takes the pointer: a click on its x (the button or the
// drawn word) or the pointer's second button declines with the cancel
// sound and buys nothing, a click on the drawn word OK buys the row for
// its cost; a click outside its buttons does nothing.
TEST_F(BriefingProductTest, TheConfirmationBuysOnItsOkAndDeclinesOnItsXOrTheSecondButton) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  LayoutAnime::LayAniPackage* product = task_->GetPackage(BriefingRoomTask::kProductPackage);
  const auto confirm = [&] {
    Frame(Input::kConfirm);
    return RunUntil([&] {
      auto* dialog = Screen<BriefingProductDialog>(kScreenProductDialog);
      return dialog != nullptr && dialog->IsActive() && !dialog->IsStarting();
    });
  };
  const struct {
    const char* button;  // null: the pointer's second button anywhere
    uint32_t mask;
    bool words;  // on the middle of the drawn label of that name
  } declines[] = {{"Btn2", 1, false}, {"CancelMark", 1, true}, {nullptr, 2, false}};
  for (const auto& c : declines) {
    SCOPED_TRACE(c.button != nullptr ? c.button : "second button");
    ASSERT_TRUE(confirm());
    EXPECT_TRUE(product->FindLayout(BriefingProductDialog::kLayoutName)->IsVisible());
    SoundTest::TakePlayedEffects();
    if (c.button != nullptr) {
      const std::vector<Spot> at = c.words
                                       ? DrawnWords(BriefingProductDialog::kLayoutName, c.button)
                                       : DrawnSpots(BriefingProductDialog::kLayoutName, c.button);
      ASSERT_EQ(at.size(), 1u);
      Click(at[0], c.mask);
    } else {
      Click({100.0f, 100.0f}, c.mask);
    }
    ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
    EXPECT_EQ(Screen<BriefingProductDialog>(kScreenProductDialog), nullptr);
    EXPECT_FALSE(product->FindLayout(BriefingProductDialog::kLayoutName)->IsVisible());
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
    EXPECT_EQ(Briefing::GetCapital(), kStartCapital);
    EXPECT_EQ(Briefing::BBUnitList::GetCount(), 0);
  }

  ASSERT_TRUE(confirm());
  // The first button outside the panel's buttons neither buys nor closes.
  Click({100.0f, 100.0f});
  EXPECT_NE(Screen<BriefingProductDialog>(kScreenProductDialog), nullptr);
  // The OK's words buy.
  const std::vector<Spot> ok = DrawnWords(BriefingProductDialog::kLayoutName, "DecideMark");
  ASSERT_EQ(ok.size(), 1u);
  SoundTest::TakePlayedEffects();
  Click(ok[0]);
  ASSERT_TRUE(RunUntil([&] { return Briefing::BBUnitList::GetCount() == 1; }));
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 10000);  // the Sentinel, first row
  EXPECT_EQ(Briefing::BBUnitList::GetMachine(0)->getSpecId(), kSentinel);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  // The roster that opens on the new unit closes on its Back button.
  BriefingListBase* roster = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    roster = Screen<BriefingListUnit>(kScreenListUnit);
    return roster != nullptr && roster->IsActive() && !roster->IsStarting();
  }));
  PointerFrame(0.0f, 0.0f);
  const std::vector<Spot> back = DrawnSpots(BriefingListBase::kLayoutName, "return");
  ASSERT_EQ(back.size(), 1u);
  Click(back[0]);
  EXPECT_EQ(AwaitInput(kScreenProductUnit), screen);
  EXPECT_EQ(task_->GetTask(kScreenListUnit), nullptr);
}

// The list's return button shows its word, and a click of the first
// pointer button on it closes the screen.
TEST_F(BriefingProductTest, TheReturnButtonShowsItsWordAndClosesTheScreen) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  const LayoutTest::ButtonWord back =
      LayoutTest::WordOnButton([&] { PointerFrame(Input::kNoPointer, Input::kNoPointer); },
                               BriefingProductBase::kBaseLayout, "return");
  EXPECT_TRUE(back.drawn && back.acts);
  EXPECT_EQ(back.word, "Back");
  SoundTest::TakePlayedEffects();
  Click({back.x, back.y});
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  EXPECT_TRUE(RunUntil([&] { return task_->GetTask(kScreenProductUnit) == nullptr; }));
}

// The first visit explains the screen before the list takes input; a
// fixed-form unit is bought with its form locked (the lock byte: bit 0 of
// the flag byte only marks a record in use).
TEST_F(BriefingProductTest, TheFirstVisitShowsTheTutorialAndAFixedFormUnitComesFormLocked) {
  folder_.Write(CommonLayout::kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
  Tutorials::ResetFlags();
  ASSERT_TRUE(Briefing::RegisterUnitProduct(kPrototype, true));
  ASSERT_TRUE(RunUntil([&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  Frame(Input::kConfirm);
  BriefingCommon::TutorialWindow* window = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    window = Screen<BriefingCommon::TutorialWindow>(kScreenTutorial);
    return window != nullptr && window->GetDialog() != nullptr &&
           window->GetDialog()->GetState() == CommonLayout::TutorialDialog::kShown;
  }));
  EXPECT_EQ(LayoutAnime::GetGlobalManager()
                .FindPackage(CommonLayout::kTutorialDialogPackage)
                ->GetNodeText(CommonLayout::kTutorialDialogPackage, "HeaderText")
                ->GetText(),
            std::string("生産"));
  EXPECT_TRUE(Tutorials::IsSeen(600270));
  auto* screen = Screen<BriefingProductBase>(kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->GetState(), BriefingProductBase::kStateInput);
  Frame(Input::kConfirm);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  EXPECT_EQ(Screen<BriefingCommon::TutorialWindow>(kScreenTutorial), nullptr);

  // Cheapest first: Sentinel, Vanguard, then the prototype.
  ASSERT_EQ(screen->GetSections()[0].size(), 3u);
  ASSERT_EQ(screen->GetSections()[0][2].id, kPrototype);
  Frame(Input::kDown);
  Frame(Input::kDown);
  BuyCursorRow();
  EXPECT_EQ(CloseResultList(kScreenListUnit), 0);
  ASSERT_EQ(Briefing::BBUnitList::GetCount(), 1);
  const Military::Machine* machine = Briefing::BBUnitList::GetMachine(0);
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(machine->getSpecId(), kPrototype);
  EXPECT_EQ(machine->lock, 1);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 30000);
}

// The menu's rows take the pointer: entering a row moves the cursor onto
// it, a click opens the row under the pointer, and a click of the second
// pointer button leaves the menu.
TEST_F(BriefingProductTest, TheMenuRowsFollowThePointerAndAClickOpensTheRowUnderIt) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  auto topReady = [&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  };
  ASSERT_TRUE(RunUntil(topReady));
  BriefingTop* top = Screen<BriefingTop>(kScreenTop);
  const std::vector<Spot> rows = DrawnSpots(BriefingTop::kLayoutName, "MenuButton");
  ASSERT_EQ(rows.size(), static_cast<size_t>(BriefingTop::kEntryCount));
  SoundTest::TakePlayedEffects();

  PointerFrame(rows[3].x, rows[3].y);
  PointerFrame(rows[3].x, rows[3].y);
  EXPECT_EQ(top->GetCursor(), 3);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00080.hqa"});
  EXPECT_EQ(Screen<BriefingProductBase>(kScreenProductSFS), nullptr) << "entering opens nothing";

  // The warship entry, clicked from another row: its screen opens.
  Click(rows[1]);
  EXPECT_EQ(top->GetCursor(), 1);
  BriefingProductBase* warships = AwaitInput(kScreenProductWarship);
  ASSERT_NE(warships, nullptr);
  EXPECT_FALSE(top->IsActive());
  // The menu is hidden under the screen: its rows take no clicks there.
  Click(rows[0]);
  EXPECT_EQ(Screen<BriefingProductBase>(kScreenProductUnit), nullptr);
  EXPECT_EQ(Screen<BriefingProductBase>(kScreenProductWarship), warships);

  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil(
      [&] { return Screen<BriefingProductBase>(kScreenProductWarship) == nullptr && topReady(); }));
  EXPECT_EQ(task_->GetEndState(), 0);
  // The second pointer button over a row does not open it: it leaves.
  Click(rows[0], 2);
  EXPECT_EQ(Screen<BriefingProductBase>(kScreenProductUnit), nullptr);
  EXPECT_NE(task_->GetEndState(), 0);
}

// Refusals leave capital and rosters as they were; the page buttons walk
// unit -> warship -> carrier platform -> option part.
TEST_F(BriefingProductTest, EachProductionScreenBuysOrRefusesByCapitalAndPagesOnToTheNext) {
  ASSERT_NE(OpenEntry(0, kScreenProductUnit), nullptr);
  struct Case {
    int16_t screen;
    bool affordable;
    int32_t cost;
    std::function<int32_t()> owned;
    int16_t list;
  };
  const Case cases[] = {
      {kScreenProductWarship, false, 80000, [] { return Briefing::BBWarshipList::GetCount(); },
       kScreenListWarship},
      {kScreenProductSFS, true, 6000, [] { return Briefing::BBSFSList::GetCount(); },
       kScreenListSFS},
      {kScreenProductOParts, true, 1000, [] { return Briefing::BBOPartsList::GetCount(); },
       kScreenListOParts},
  };
  int16_t previous = kScreenProductUnit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Frame(Input::kRight2);
    BriefingProductBase* screen = AwaitInput(c.screen);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(previous) == nullptr; }));
    previous = c.screen;
    // The screen left behind hands its layouts on shown.
    for (const char* layout : {BriefingProductBase::kBaseLayout, BriefingProductBase::kStatusLayout,
                               BriefingProductBase::kFilterLayout})
      EXPECT_TRUE(
          task_->GetPackage(BriefingRoomTask::kProductPackage)->FindLayout(layout)->IsVisible())
          << layout;
    ASSERT_EQ(screen->GetSections()[0].size(), 1u);
    SoundTest::TakePlayedEffects();
    const int32_t capital = Briefing::GetCapital();
    if (c.affordable) {
      BuyCursorRow();
      EXPECT_EQ(CloseResultList(c.list), 0) << "the kind's roster opens on the new record";
      EXPECT_EQ(Briefing::GetCapital(), capital - c.cost);
      EXPECT_EQ(c.owned(), 1);
    } else {
      Frame(Input::kConfirm);
      Frame();
      EXPECT_EQ(task_->GetTask(kScreenProductDialog), nullptr);
      EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
      EXPECT_EQ(Briefing::GetCapital(), capital);
      EXPECT_EQ(c.owned(), 0);
    }
    ASSERT_NE(AwaitInput(c.screen), nullptr);
  }
  // From the option parts forward again to the units, and the screen left
  // behind is gone.
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  EXPECT_EQ(task_->GetTask(kScreenProductOParts), nullptr);
  Frame(Input::kLeft2);
  EXPECT_NE(AwaitInput(kScreenProductOParts), nullptr);
}

// The page bar's arrows take the pointer as the page keys: from the menu
// a click opens the neighbouring screen, and the bar's key marks show
// there only.
TEST_F(BriefingProductTest, ThePageBarsArrowsOpenTheNeighbouringScreensUnderThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  ASSERT_NE(OpenEntry(0, kScreenProductUnit), nullptr);
  LayoutAnime::LayAniPackage* bar = task_->GetPackage(BriefingRoomTask::kProductPackage)
                                        ->FindSubPackage(LayoutSample::kProductSwitchLayoutName);
  ASSERT_NE(bar, nullptr);
  for (const char* mark : {"L2", "R2"})
    EXPECT_TRUE(bar->GetNodeBase(LayoutSample::kProductSwitchLayoutName, mark)->IsVisible())
        << mark;
  const struct {
    const char* arrow;
    int16_t screen;
    int16_t left;
  } steps[] = {{"list_cursor2_R", kScreenProductWarship, kScreenProductUnit},
               {"list_cursor2_L", kScreenProductUnit, kScreenProductWarship},
               {"list_cursor2_L", kScreenProductOParts, kScreenProductUnit}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.screen);
    const Spot arrow = DrawnSpot(step.arrow, "Button");
    ASSERT_GE(arrow.x, 0.0f) << "the arrow takes the pointer";
    Click(arrow);
    ASSERT_NE(AwaitInput(step.screen), nullptr);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(step.left) == nullptr; }));
  }
}

// The game's menu hosts a panel of layout forms (the group states) that
// it updates without a pointer while a production screen lies over it:
// the frame's click still reaches the page bar's arrow.
class QuietFormPanel final : public MenuPanel {
 public:
  void Initialize() override {}
  void Finalize() override {}
  void Update(const TaskUpdateParam& param) override {
    TaskUpdateParam quiet;
    quiet.deltaTime = param.deltaTime;
    form_.Update(quiet);
  }
  void Draw() override { form_.Draw(); }
  void SetShown(bool) override {}

 private:
  Design::Form form_{LayoutSample::kBriefingTopPackagePath, BriefingTop::kLayoutName};
};

TEST_F(BriefingProductTest, APanelOfFormsUpdatedQuietlyUnderTheScreenLeavesItThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  task_.reset();
  SetMenuPanelFactory([] { return std::make_unique<QuietFormPanel>(); });
  task_ = std::make_unique<BriefingRoomTask>(0, 0);
  task_->Start();
  SetMenuPanelFactory(nullptr);
  ASSERT_NE(OpenEntry(0, kScreenProductUnit), nullptr);
  const Spot arrow = DrawnSpot("list_cursor2_R", "Button");
  ASSERT_GE(arrow.x, 0.0f);
  Click(arrow);
  EXPECT_NE(AwaitInput(kScreenProductWarship), nullptr);
}

// What the player reads at the top and in the cursor row: the page bar
// names this screen between the two it leads to, and no two words of the
// bar or of the row lie over each other.
TEST_F(BriefingProductTest, ThePageBarNamesItsScreensAndTheWordsOfTheBarAndRowKeepApart) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  ASSERT_NE(OpenEntry(0, kScreenProductUnit), nullptr);
  std::vector<LayoutAnime::DrawnText> bar;
  std::vector<LayoutAnime::DrawnText> row;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    if (t.text.empty() || t.alpha <= 0.0f) return;
    if (t.layout == LayoutSample::kProductSwitchLayoutName) bar.push_back(t);
    // The cursor row (the first): its words share its line.
    if (t.layout == BriefingProductBase::kBaseLayout && t.node != "ProductName" &&
        (row.empty() || (t.top < row.front().bottom && row.front().top < t.bottom)))
      row.push_back(t);
  });
  Frame();
  LayoutAnime::SetTextDrawObserver(nullptr);
  std::vector<std::string> names;
  for (const LayoutAnime::DrawnText& t : bar)
    if (t.node.rfind("TextList", 0) == 0) names.push_back(t.text);
  // Option parts before the units, warships after them.
  EXPECT_EQ(names, (std::vector<std::string>{Database::GetMessageText(108903),
                                             Database::GetMessageText(108900),
                                             Database::GetMessageText(108901)}));
  std::vector<std::string> rowNodes;
  for (const LayoutAnime::DrawnText& t : row) rowNodes.push_back(t.node);
  for (const char* node : {"NEW", "ItemName_T", "CostNum"})
    EXPECT_NE(std::find(rowNodes.begin(), rowNodes.end(), node), rowNodes.end()) << node;
  for (const std::vector<LayoutAnime::DrawnText>* words : {&bar, &row})
    for (size_t i = 0; i < words->size(); ++i)
      for (size_t j = i + 1; j < words->size(); ++j) {
        const LayoutAnime::DrawnText& a = (*words)[i];
        const LayoutAnime::DrawnText& b = (*words)[j];
        const bool apart =
            a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
        EXPECT_TRUE(apart) << a.node << " \"" << a.text << "\" over " << b.node << " \"" << b.text
                           << "\"";
      }
}

// The detail panel is shared: paged on from a carrier platform, the
// option-part screen shows no machine stats, none of the platform's.
TEST_F(BriefingProductTest, TheOptionPartScreenShowsNoStatsOfTheMachineSeenBefore) {
  ASSERT_NE(OpenEntry(2, kScreenProductSFS), nullptr);
  LayoutAnime::LayAniPackage* product = task_->GetPackage(BriefingRoomTask::kProductPackage);
  const std::string none = Database::GetMessageText(BriefingProductBase::kNoValueText);
  const auto shown = [&](const char* node) {
    const char* text = product->GetNodeText(BriefingProductBase::kStatusLayout, node)->GetText();
    return std::string(text != nullptr ? text : "");
  };
  ASSERT_NE(shown("ParamHP"), none);
  ASSERT_TRUE(product->GetNodeBase(BriefingProductBase::kStatusLayout, "HPGauge")->IsVisible());
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(kScreenProductOParts), nullptr);
  for (const char* node : {"ParamHP", "ParamEN", "ParamMov"}) EXPECT_EQ(shown(node), none) << node;
  for (const char* gauge : {"HPGauge", "ENGauge"})
    EXPECT_FALSE(product->GetNodeBase(BriefingProductBase::kStatusLayout, gauge)->IsVisible())
        << gauge;
}

TEST_F(BriefingProductTest, TheSortTabRegroupsTheUnitsBySizeAndTheDirectionButtonReversesThem) {
  // A remembered "new" view with nothing new left opens by cost.
  Briefing::ProductListUnits::Get().ClearNew();
  GameFlags::SetWord(51, static_cast<uint32_t>(BriefingProductBase::kFilterNew));
  GameFlags::SetWord(52, 0x10000u);
  BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetFilter(), BriefingProductBase::kFilterCost);
  ASSERT_EQ(screen->GetSections().size(), 1u);
  EXPECT_EQ(screen->GetSections()[0].size(), 2u);
  ASSERT_TRUE(OpenSortTab());
  // Rows: new, cost (in use), terrain, stats, size, name.
  for (int i = 0; i < 3; ++i) Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  EXPECT_EQ(screen->GetFilter(), BriefingProductBase::kFilterSize);
  EXPECT_EQ(GameFlags::GetWord(51), static_cast<uint32_t>(BriefingProductBase::kFilterSize));
  // Sections by size class 1, 2, 3, 5, 6.
  const auto& sections = screen->GetSections();
  ASSERT_EQ(sections.size(), 5u);
  ASSERT_EQ(sections[1].size(), 1u);
  EXPECT_EQ(sections[1][0].id, kVanguard);
  ASSERT_EQ(sections[2].size(), 1u);
  EXPECT_EQ(sections[2][0].id, kSentinel);
  EXPECT_TRUE(sections[0].empty() && sections[3].empty() && sections[4].empty());
  // A section step turns the title over; the list waits for it, a second
  // step meanwhile goes unheard, and then takes steps again.
  ASSERT_EQ(screen->GetSectionIndex(), 0);
  Frame(Input::kRight1);
  EXPECT_EQ(screen->GetSectionIndex(), 1);
  EXPECT_EQ(screen->GetState(), BriefingProductBase::kStateFilterTab);
  EXPECT_TRUE(task_->GetPackage(BriefingRoomTask::kProductPackage)
                  ->IsAnimePlaying(BriefingProductBase::kFilterLayout));
  Frame(Input::kRight1);
  EXPECT_EQ(screen->GetSectionIndex(), 1);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  Frame(Input::kLeft1);
  EXPECT_EQ(screen->GetSectionIndex(), 0);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);

  // The stats view holds every unit in each of its seven sections; the
  // direction button turns each section over.
  screen = nullptr;
  auto* unit = Screen<BriefingProductBase>(kScreenProductUnit);
  ASSERT_TRUE(OpenSortTab());
  Frame(Input::kUp);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  ASSERT_EQ(unit->GetFilter(), BriefingProductBase::kFilterStats);
  ASSERT_EQ(unit->GetSections().size(), 7u);
  const std::vector<ProductItem> before = unit->GetSections()[1];
  ASSERT_EQ(before.size(), 2u);
  EXPECT_TRUE(unit->IsAscending());
  const auto shownMark = [this] {
    LayoutAnime::LayAniPackage* toggle = task_->GetPackage(BriefingRoomTask::kProductPackage)
                                             ->FindSubPackage(LayoutSample::kOrderToggleLayoutName);
    if (toggle == nullptr) return std::string("no toggle");
    const bool up =
        toggle->GetNodeBase(LayoutSample::kOrderToggleLayoutName, "Text_up")->IsVisible();
    const bool down =
        toggle->GetNodeBase(LayoutSample::kOrderToggleLayoutName, "Text_down")->IsVisible();
    return std::string(up ? "up" : "") + (down ? "down" : "");
  };
  EXPECT_EQ(shownMark(), "up");
  Frame(Input::kSwitch);
  EXPECT_FALSE(unit->IsAscending());
  EXPECT_EQ(unit->GetSections()[1][0].id, before[1].id);
  EXPECT_EQ(unit->GetSections()[1][1].id, before[0].id);
  EXPECT_EQ(shownMark(), "down") << "the toggle's own mark shows the order";

  // The series view: a section per series of the table, both units in
  // their series' section, under the series' name.
  ASSERT_TRUE(OpenSortTab());
  Frame(Input::kDown);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(kScreenProductUnit), nullptr);
  ASSERT_EQ(unit->GetFilter(), BriefingProductBase::kFilterSeries);
  const std::vector<int32_t>& series = unit->GetSectionTitles();
  ASSERT_EQ(unit->GetSections().size(), series.size());
  const auto at = std::find(series.begin(), series.end(), static_cast<int32_t>(kVanguard.series));
  ASSERT_NE(at, series.end());
  const size_t section = static_cast<size_t>(at - series.begin());
  EXPECT_EQ(unit->GetSections()[section].size(), 2u);
  EXPECT_EQ(unit->GetSectionTitleText(static_cast<int32_t>(section)),
            Database::GetSeriesName(Database::FindSeries(kVanguard.series)));
}

// The title tab's step buttons take the pointer: a click on "R1Button" or
// "L1Button" steps the sections (wrapping) with the title's turn, and the
// list takes input again once it has turned. A view of one title hides
// them, and a notice over the list holds them as it holds the keys.
TEST_F(BriefingProductTest, TheTitleTabsStepButtonsStepTheSectionsUnderThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  // The roster is full, so that a decide shows the list-full notice.
  ASSERT_GE(Briefing::BBUnitList::CreateAddList(Database::FindMachineSpec(kSentinel), -1, false),
            0);
  BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetFilter(), BriefingProductBase::kFilterCost);
  EXPECT_TRUE(DrawnSpots(BriefingProductBase::kFilterLayout, "L1Button").empty());
  EXPECT_TRUE(DrawnSpots(BriefingProductBase::kFilterLayout, "R1Button").empty());
  // The size view: five sections.
  ASSERT_TRUE(OpenSortTab());
  for (int i = 0; i < 3; ++i) Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  ASSERT_EQ(screen->GetFilter(), BriefingProductBase::kFilterSize);
  ASSERT_EQ(screen->GetSections().size(), 5u);
  ASSERT_EQ(screen->GetSectionIndex(), 0);
  LayoutAnime::LayAniPackage* product = task_->GetPackage(BriefingRoomTask::kProductPackage);
  const struct {
    const char* button;
    int32_t section;  // after the click
  } steps[] = {{"R1Button", 1}, {"R1Button", 2}, {"L1Button", 1}, {"L1Button", 0},
               {"L1Button", 4}, {"R1Button", 0}, {"R1Button", 1}};
  for (const auto& c : steps) {
    SCOPED_TRACE(testing::Message() << c.button << " to " << c.section);
    const std::vector<Spot> at = DrawnSpots(BriefingProductBase::kFilterLayout, c.button);
    ASSERT_EQ(at.size(), 1u);
    SoundTest::TakePlayedEffects();
    Click(at[0]);
    EXPECT_EQ(screen->GetSectionIndex(), c.section);
    EXPECT_EQ(screen->GetCursorRow(), 0);
    EXPECT_EQ(screen->GetSeriesTab(), 0) << "the tab's place waits for the next click";
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00080.hqa"});
    EXPECT_EQ(product->GetNodeText(BriefingProductBase::kFilterLayout, "Text_all")->GetText(),
              screen->GetSectionTitleText(c.section));
    ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  }
  // The list-full notice (on the Vanguard, size class 2) holds the tab
  // until it is closed.
  ASSERT_EQ(screen->GetListItem().id, kVanguard);
  Frame(Input::kConfirm);
  Frame();
  ASSERT_NE(Screen<BriefingDialog>(kScreenDialog), nullptr);
  const std::vector<Spot> right = DrawnSpots(BriefingProductBase::kFilterLayout, "R1Button");
  ASSERT_EQ(right.size(), 1u);
  Click(right[0]);
  EXPECT_EQ(screen->GetSectionIndex(), 1) << "the notice holds the tab";
  EXPECT_NE(Screen<BriefingDialog>(kScreenDialog), nullptr);
  Frame(Input::kConfirm);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  Click(right[0]);
  EXPECT_EQ(screen->GetSectionIndex(), 2);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);

  // The series view's tab steps from series to series under their names.
  ASSERT_TRUE(OpenSortTab());
  Frame(Input::kDown);  // size, then series
  Frame(Input::kConfirm);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  ASSERT_EQ(screen->GetFilter(), BriefingProductBase::kFilterSeries);
  ASSERT_GE(screen->GetSectionTitles().size(), 2u);
  EXPECT_EQ(screen->GetSeriesTab(), 1);
  Click(right[0]);
  EXPECT_EQ(screen->GetSectionIndex(), 1);
  EXPECT_EQ(
      std::string(product->GetNodeText(BriefingProductBase::kFilterLayout, "Text_all")->GetText()),
      std::string(Database::GetSeriesName(
          Database::FindSeries(static_cast<uint32_t>(screen->GetSectionTitles()[1])))));
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
}

// The title tab's place travels with the view state: the series view opens
// on the place it was left at, any other view (or a place out of range)
// on the shown title.
TEST_F(BriefingProductTest, TheTitleTabsPlaceIsKeptForTheSeriesViewOnly) {
  const struct {
    int32_t filter;
    uint32_t place;
    int32_t opened;
  } cases[] = {{BriefingProductBase::kFilterSeries, 2, 2},
               {BriefingProductBase::kFilterSeries, 0, 0},
               {BriefingProductBase::kFilterSeries, 7, 1},
               {BriefingProductBase::kFilterSize, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << " place " << c.place);
    GameFlags::SetWord(51, static_cast<uint32_t>(c.filter));
    GameFlags::SetWord(52, 0x10000u | (c.place << 24));
    GameFlags::SetWord(53, 0);
    BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetFilter(), c.filter);
    EXPECT_EQ(screen->GetSeriesTab(), c.opened);
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenProductUnit) == nullptr; }));
    EXPECT_EQ(GameFlags::GetWord(52) >> 24, static_cast<uint32_t>(c.opened));
  }
}

// Opened for a machine, the option-part screen refuses a part that cannot
// go onto it with the reason, and offers the rest for purchase.
TEST_F(BriefingProductTest, OpenedForAMachineTheOptionPartScreenRefusesPartsThatCannotGoOnIt) {
  constexpr uint16_t kTargetingUnit = 140;  // units only, 1,200
  ASSERT_TRUE(Briefing::AddOptionPartProduct(kTargetingUnit, true));
  Military::Buffers* pool = Military::Buffers::get(0);
  Military::Machine* warship = pool->allocMachine();
  warship->setSpec(Database::FindMachineSpec(kArgo), false);
  Military::Machine* unit = pool->allocMachine();
  unit->setSpec(Database::FindMachineSpec(kVanguard), false);
  Military::Machine* armoured = pool->allocMachine();
  armoured->setSpec(Database::FindMachineSpec(kSentinel), false);
  const int32_t fitted =
      Briefing::BBOPartsList::CreateAddList(Database::FindAbilitySpec(kArmorPart), -1);
  ASSERT_GE(fitted, 0);
  armoured->fitOptionPart(Briefing::BBOPartsList::GetOptionPart(fitted), 1);
  ASSERT_TRUE(armoured->hasOptionPart(kArmorPart));
  ASSERT_TRUE(RunUntil([&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  struct Case {
    Military::Machine* target;
    int row;             // 0 armour, 1 targeting unit (by cost)
    const char* notice;  // null: offered for purchase
  };
  const Case cases[] = {
      {warship, 1, "d00183"}, {armoured, 0, "d00220"}, {unit, 1, nullptr}, {warship, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << (c.notice ? c.notice : "-"));
    task_->AddTask(new BriefingProductOParts(c.target, BriefingProductBase::kModeList, -1),
                   kScreenProductOParts, true, kScreenTop);
    BriefingProductBase* screen = AwaitInput(kScreenProductOParts);
    ASSERT_NE(screen, nullptr);
    // The screen opens on the row it was left on: up to the top first.
    Frame(Input::kUp);
    for (int i = 0; i < c.row; ++i) Frame(Input::kDown);
    ASSERT_EQ(screen->GetCursorRow(), c.row);
    SoundTest::TakePlayedEffects();
    Frame(Input::kConfirm);
    Frame();
    if (c.notice != nullptr) {
      auto* notice = Screen<BriefingDialog>(kScreenDialog);
      ASSERT_NE(notice, nullptr);
      EXPECT_EQ(notice->GetShownText(), Database::GetLayStringById(c.notice));
      EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
    } else {
      EXPECT_NE(Screen<BriefingProductDialog>(kScreenProductDialog), nullptr);
    }
    Frame(c.notice != nullptr ? Input::kConfirm : Input::kCancel);
    ASSERT_NE(AwaitInput(kScreenProductOParts), nullptr);
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenProductOParts) == nullptr; }));
  }
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital);
  EXPECT_EQ(Briefing::BBOPartsList::GetCount(), 1);
}

// Opened from a list on an empty entry, the screen buys into that entry,
// hands the new machine back and closes; from the menu it stays open.
TEST_F(BriefingProductTest, OpenedFromAListTheScreenBuysIntoItsEntryAndCloses) {
  ASSERT_TRUE(RunUntil([&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  Military::Machine* bought = nullptr;
  task_->AddTask(new BriefingProductWarship(&bought, BriefingProductBase::kModeList, 0),
                 kScreenProductWarship, true, kScreenTop);
  ASSERT_NE(AwaitInput(kScreenProductWarship), nullptr);
  Briefing::SetCapital(80000);
  BuyCursorRow();
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenProductWarship) == nullptr &&
           Screen<BriefingTop>(kScreenTop)->IsActive();
  }));
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(bought, Briefing::BBWarshipList::GetMachine(0));
  EXPECT_EQ(bought->getSpecId(), kArgo);
  EXPECT_EQ(Briefing::GetCapital(), 0) << "a capital equal to the cost buys";
}

// Opened by the organisation board for an empty team slot, the screen
// holds to the units that fit the room the group has there: a larger one
// is refused with the size notice, the page buttons stay on this screen,
// and a fitting one is bought, handed back and the screen closes.
TEST_F(BriefingProductTest, OpenedForATeamSlotTheScreenBuysOnlyWhatFits) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  const Database::SpecId titan = Database::ParseSpecId("G1300U01000");  // 40,000, size 5
  ASSERT_TRUE(Briefing::RegisterUnitProduct(titan, true));
  Military::Buffers* pool = Military::Buffers::get(0);
  // Every slot but the target (team 0, slot 0) is taken: one slot of room.
  for (int team = 0; team < 2; ++team)
    for (int slot = team == 0 ? 1 : 0; slot < 4; ++slot) {
      Military::Machine* lancer = pool->allocMachine();
      ASSERT_NE(lancer, nullptr);
      lancer->setSpec(Database::FindMachineSpec(Database::ParseSpecId("G1400U00100")), false);
      Military::Member* member = pool->allocMember();
      ASSERT_NE(member, nullptr);
      member->setMachine(lancer, false, nullptr, false);
      ASSERT_TRUE(pool->getGroup(0)->teams[team].setMember(slot, member));
    }
  ASSERT_TRUE(RunUntil([&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  Military::Machine* bought = nullptr;
  task_->AddTask(new BriefingProductUnit(&bought, 0, 0, 0, BriefingProductBase::kModeBoard, -1),
                 kScreenProductUnit, true, kScreenTop);
  BriefingProductBase* screen = AwaitInput(kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetSections()[0].size(), 3u);
  Frame(Input::kRight2);
  Frame();
  EXPECT_EQ(task_->GetTask(kScreenProductWarship), nullptr) << "no paging from the board";
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  {
    // Nor by the page bar: its marks are hidden and its arrows take nothing.
    LayoutAnime::LayAniPackage* bar = task_->GetPackage(BriefingRoomTask::kProductPackage)
                                          ->FindSubPackage(LayoutSample::kProductSwitchLayoutName);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->GetNodeBase(LayoutSample::kProductSwitchLayoutName, "R2")->IsVisible());
    EXPECT_TRUE(DrawnSpots("list_cursor2_R", "Button").empty());
    const std::vector<Spot> arrows = DrawnSpots("list_cursor2_R", "Button", false);
    ASSERT_EQ(arrows.size(), 1u);
    Click(arrows[0]);
    EXPECT_EQ(task_->GetTask(kScreenProductWarship), nullptr);
    ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  }
  Frame(Input::kDown);
  Frame(Input::kDown);
  ASSERT_EQ(screen->GetListItem().id, titan);
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  Frame();
  auto* notice = Screen<BriefingDialog>(kScreenDialog);
  ASSERT_NE(notice, nullptr);
  // The label of size class 3, the most one slot holds.
  const std::string label = Database::GetMessageText(101251);
  ASSERT_FALSE(label.empty());
  EXPECT_NE(notice->GetShownText().find(label), std::string::npos) << notice->GetShownText();
  EXPECT_EQ(notice->GetShownText().find("%s"), std::string::npos);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(task_->GetTask(kScreenProductDialog), nullptr);
  Frame(Input::kConfirm);
  ASSERT_EQ(AwaitInput(kScreenProductUnit), screen);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital);

  Frame(Input::kUp);  // the Vanguard, size 2
  BuyCursorRow();
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenProductUnit) == nullptr &&
           Screen<BriefingTop>(kScreenTop)->IsActive();
  }));
  EXPECT_EQ(task_->GetTask(kScreenListUnit), nullptr) << "the board seats it, no roster opens";
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(bought, Briefing::BBUnitList::GetMachine(0));
  EXPECT_EQ(bought->getSpecId(), kVanguard);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 12000);
}

// A production package that cannot be read leaves the menu usable: the
// entry hands straight back to it, with one diagnostic.
TEST_F(BriefingProductTest, WithoutItsPackageAProductionScreenHandsBackToTheMenu) {
  task_.reset();
  LayoutAnime::GetGlobalManager().RemoveLayout(BriefingRoomTask::kProductPackage, true);
  folder_.Write(LayoutSample::kProductPackagePath, "not a package");
  native::testing::LogCapture logged;
  task_ = std::make_unique<BriefingRoomTask>(0, 0);
  task_->Start();
  ASSERT_TRUE(RunUntil([&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return logged.Contains("production screen 0 without its layouts") &&
           task_->GetTask(kScreenProductUnit) == nullptr &&
           Screen<BriefingTop>(kScreenTop)->IsActive();
  }));
  EXPECT_TRUE(logged.Contains("data/layout/briefing/Product.zip could not be loaded"));
  Frame(Input::kCancel);
  EXPECT_EQ(task_->GetEndState(), BaseTaskHandler::kEndRequested);
}

// Texts that need no screen flow: the size notice puts the label in for
// the "%s" of message 200195 and nothing else of the text is a format;
// aptitude ranks past the label list read its last label.
TEST_F(BriefingProductTest, TheSizeNoticeSubstitutesItsLabelLiterallyAndRanksStayInTheLabelList) {
  Language::ReleaseAllTables();
  folder_.Write("data/language/japanese/messagestring.tbl",
                LanguageTest::BuildTable({{200195, "%n%d[%s]%x%s"},
                                          {101241, "S2"},
                                          {101251, "M"},
                                          {101261, "L"},
                                          {101271, "XL"},
                                          {100922, "-"},
                                          {100919, "S"}}));
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  const BriefingProductUnit unit(1);
  const struct {
    int32_t size;
    const char* text;
  } cases[] = {{3, "%n%d[M]%x%s"}, {5, "%n%d[L]%x%s"}, {6, "%n%d[XL]%x%s"}, {7, "%n%d[XL]%x%s"}};
  for (const auto& c : cases) EXPECT_EQ(unit.SizeNoticeText(c.size), c.text) << c.size;
  EXPECT_EQ(unit.GetRankName(0), "-");
  for (int rank : {5, 6, 7}) EXPECT_EQ(unit.GetRankName(rank), "S") << rank;
  EXPECT_EQ(unit.GetSizeName(9), "S2");
}

// The sample tables with a unit that has two forms (the prototype and
// its custom form turn into each other, kind 2), the armour part owned at
// most twice and listed under two effect categories beside the targeting
// unit under one, and the reactive armour giving the machine ability 10,
// which the Vanguard has of its own.
class BriefingProductFormsTest : public BriefingProductTest {
 protected:
  const char* DataScript() const override {
    return "import json, languages, masterdata\n"
           "load = json.load\n"
           "def patch(f, **k):\n"
           "    s = load(f, **k)\n"
           "    if 'machine_conversions' in s:\n"
           "        s['machine_conversions'] += [['G1300U03300', 'G1300U03301', 2],\n"
           "                                     ['G1300U03301', 'G1300U03300', 2]]\n"
           "        for a in s['abilities']:\n"
           "            if a['id'] == 100:\n"
           "                a['own_limit'] = 2\n"
           "                a['description']['menu_bits'] = 0x04 | 0x10\n"
           "            if a['id'] == 140:\n"
           "                a['description']['menu_bits'] = 0x10\n"
           "            if a['id'] == 150:\n"
           "                a['description']['value'] = 1010\n"
           "    return s\n"
           "json.load = patch\n"
           "languages.build('.'); masterdata.build('.')\n";
  }
  LayoutAnime::LayAniPackage* Product() const {
    return task_->GetPackage(BriefingRoomTask::kProductPackage);
  }
  int32_t StatusIconCount() const {
    return Product()
        ->GetNodeLoop(BriefingProductBase::kStatusLayout, "IconStatusLoop")
        ->GetLoopCount();
  }
};

// The change button shows the cursor row in the unit's other form and
// back again, with the form-change sound and the form's own detail; the
// purchase then buys the form on show. A unit with no other form keeps
// its row and plays nothing.
TEST_F(BriefingProductFormsTest,
       TheChangeButtonCyclesTheRowThroughTheUnitsFormsAndBuysTheOneShown) {
  const Database::SpecId custom = Database::ParseSpecId("G1300U03301");
  ASSERT_TRUE(Briefing::RegisterUnitProduct(kPrototype, true));
  BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetSections()[0].size(), 3u);
  // Sentinel: no other form; its one status icon boards a carrier.
  SoundTest::TakePlayedEffects();
  Frame(Input::kAccelerate);
  EXPECT_EQ(screen->GetListItem().id, kSentinel);
  EXPECT_TRUE(SoundTest::TakePlayedEffects().empty());
  EXPECT_EQ(StatusIconCount(), 1);

  Frame(Input::kDown);
  Frame(Input::kDown);
  ASSERT_EQ(screen->GetListItem().id, kPrototype);
  const struct { Database::SpecId shown; } steps[] = {{custom}, {kPrototype}, {custom}};
  for (const auto& step : steps) {
    SCOPED_TRACE(Database::formatSpecId(step.shown));
    SoundTest::TakePlayedEffects();
    Frame(Input::kAccelerate);
    EXPECT_EQ(screen->GetListItem().id, step.shown);
    EXPECT_EQ(screen->GetCursorRow(), 2);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sb10240.hqa"});
    EXPECT_EQ(Product()->GetNodeText(BriefingProductBase::kBaseLayout, "ProductName")->GetText(),
              std::string(Database::FindMachineSpec(step.shown).GetName()));
    // An alternative form and a carrier-platform seat.
    EXPECT_EQ(StatusIconCount(), 2);
    Frame();
    EXPECT_TRUE(
        Product()->GetNodeBase(BriefingProductBase::kBaseLayout, "ChangeIcon")->IsVisible());
  }
  BuyCursorRow();
  EXPECT_EQ(CloseResultList(kScreenListUnit), 0);
  ASSERT_EQ(Briefing::BBUnitList::GetCount(), 1);
  EXPECT_EQ(Briefing::BBUnitList::GetMachine(0)->getSpecId(), custom);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - Database::FindMachineSpec(custom).GetPrice());
}

// The effect-category view lists a part under each category its effect
// carries; a part owned up to its limit is refused with its notice, which
// holds the list's buttons (the return button too) until it is closed.
TEST_F(BriefingProductFormsTest, OptionPartsGroupByEffectCategoryAndTheOwnLimitNoticeHoldsTheList) {
  constexpr uint16_t kTargetingUnit = 140;
  ASSERT_TRUE(Briefing::AddOptionPartProduct(kTargetingUnit, true));
  GameFlags::SetWord(63, static_cast<uint32_t>(BriefingProductBase::kFilterPartCategory));
  GameFlags::SetWord(64, 0x10000u);
  BriefingProductBase* screen = OpenEntry(3, kScreenProductOParts);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetFilter(), BriefingProductBase::kFilterPartCategory);
  const auto& sections = screen->GetSections();
  ASSERT_EQ(sections.size(), 6u);
  const std::vector<std::vector<uint16_t>> expected = {
      {kArmorPart}, {}, {kArmorPart, kTargetingUnit}, {}, {}, {}};
  for (size_t i = 0; i < sections.size(); ++i) {
    std::vector<uint16_t> parts;
    for (const ProductItem& item : sections[i]) parts.push_back(item.partId);
    EXPECT_EQ(parts, expected[i]) << "section " << i;
  }

  // The armour (section 0) twice, then its limit.
  ASSERT_EQ(screen->GetListItem().partId, kArmorPart);
  for (int i = 0; i < 2; ++i) {
    BuyCursorRow();
    // The part roster opens on the new part's entry.
    EXPECT_EQ(CloseResultList(kScreenListOParts), i);
    ASSERT_NE(AwaitInput(kScreenProductOParts), nullptr);
  }
  EXPECT_EQ(Briefing::BBOPartsList::GetCount(), 2);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 2000);
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  Frame();
  auto* notice = Screen<BriefingDialog>(kScreenDialog);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetShownText(), Database::GetLayStringById("d00200"));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(task_->GetTask(kScreenProductDialog), nullptr);
  EXPECT_FALSE(screen->IsInputEnabled()) << "the notice holds the list's buttons";
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(kScreenProductOParts), nullptr);
  EXPECT_TRUE(screen->IsInputEnabled());
  EXPECT_EQ(Briefing::BBOPartsList::GetCount(), 2);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 2000);
}

// The sample tables with the machines' status pictures.
class BriefingProductPictureTest : public BriefingProductTest {
 protected:
  const char* DataScript() const override {
    return "import languages, masterdata, menuimages\n"
           "languages.build('.'); masterdata.build('.'); menuimages.build('.')\n";
  }
};

// The detail shows the selected machine's status picture in its kind's
// folder, and changes it with the cursor; the option-part screen shows no
// machine picture.
TEST_F(BriefingProductPictureTest, TheDetailShowsTheSelectedMachinesStatusPicture) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  ASSERT_NE(OpenEntry(0, kScreenProductUnit), nullptr);
  LayoutAnime::LayAniPackage* product = task_->GetPackage(BriefingRoomTask::kProductPackage);
  auto shown = [&](const char* folder) {
    return product->GetNodeBase(BriefingProductBase::kStatusLayout, folder)->IsVisible();
  };
  auto picture = [&](const char* sprite) {
    return product->GetNodeSprite(BriefingProductBase::kStatusLayout, sprite)->GetTexture();
  };
  ASSERT_TRUE(RunUntil([&] { return shown("MS") && picture("ImageMS") != nullptr; }));
  EXPECT_EQ(picture("ImageMS_Shadow"), picture("ImageMS"));
  EXPECT_FALSE(shown("WS"));
  EXPECT_FALSE(shown("SFS"));
  const dav::Texture* sentinel = picture("ImageMS");
  Frame(Input::kDown);
  ASSERT_TRUE(
      RunUntil([&] { return picture("ImageMS") != nullptr && picture("ImageMS") != sentinel; }));
  const dav::Texture* vanguard = picture("ImageMS");

  // With both pictures read, a step restarts the detail panel's entrance,
  // through whose first frames the picture of the item left stays; then
  // the new item's shows.
  const auto played = [&] { return product->GetPlayedFrames(BriefingProductBase::kStatusLayout); };
  const struct {
    uint32_t key;
    const dav::Texture* left;
    const dav::Texture* next;
  } steps[] = {{Input::kUp, vanguard, sentinel}, {Input::kDown, sentinel, vanguard}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    const dav::Texture* left = step.left;
    const uint32_t key = step.key;
    const dav::Texture* next = step.next;
    ASSERT_TRUE(RunUntil([&] {
      return played() > BriefingProductBase::kDetailPictureDelay && picture("ImageMS") == left;
    }));
    Frame(key);
    EXPECT_LE(played(), 1) << "the entrance starts again";
    for (int frames = 0; played() <= BriefingProductBase::kDetailPictureDelay && frames < 10;
         ++frames) {
      EXPECT_EQ(picture("ImageMS"), left) << "at frame " << played();
      Frame();
    }
    Frame();
    EXPECT_EQ(picture("ImageMS"), next);
  }

  Frame(Input::kLeft2);
  ASSERT_NE(AwaitInput(kScreenProductOParts), nullptr);
  for (const char* folder : {"MS", "WS", "SFS"}) EXPECT_FALSE(shown(folder)) << folder;
}

// A machine that already has the ability a part would give refuses the
// part with its notice; the part is not bought.
TEST_F(BriefingProductFormsTest, APartGivingAnAbilityTheMachineHasIsRefused) {
  constexpr uint16_t kReactiveArmor = 150;  // 2,000
  ASSERT_TRUE(Briefing::AddOptionPartProduct(kReactiveArmor, true));
  Military::Machine* vanguard = Military::Buffers::get(0)->allocMachine();
  vanguard->setSpec(Database::FindMachineSpec(kVanguard), false);
  ASSERT_TRUE(RunUntil([&] {
    auto* top = Screen<BriefingTop>(kScreenTop);
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  task_->AddTask(new BriefingProductOParts(vanguard, BriefingProductBase::kModeList, -1),
                 kScreenProductOParts, true, kScreenTop);
  BriefingProductBase* screen = AwaitInput(kScreenProductOParts);
  ASSERT_NE(screen, nullptr);
  Frame(Input::kDown);
  ASSERT_EQ(screen->GetListItem().partId, kReactiveArmor);
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  Frame();
  auto* notice = Screen<BriefingDialog>(kScreenDialog);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetShownText(), Database::GetLayStringById("d00881"));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
  EXPECT_EQ(task_->GetTask(kScreenProductDialog), nullptr);
  // The armour gives no ability: it is offered.
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(kScreenProductOParts), nullptr);
  Frame(Input::kUp);
  Frame(Input::kConfirm);
  Frame();
  EXPECT_NE(Screen<BriefingProductDialog>(kScreenProductDialog), nullptr);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital);
}

}  // namespace
}  // namespace BriefingRoom

namespace BriefingRoom {
namespace {

// The sample tables with ten more units of the Vanguard's kind (ids
// G1300U05000 to G1300U05900, one price step dearer each), so that the
// unit list runs past its page of nine rows.
class BriefingProductLongListTest : public BriefingProductTest {
 protected:
  static constexpr int kClones = 10;
  const char* DataScript() const override {
    return "import copy, json, languages, masterdata\n"
           "load = json.load\n"
           "def patch(f, **k):\n"
           "    s = load(f, **k)\n"
           "    if 'units' in s:\n"
           "        first = s['units'][0]\n"
           "        for i in range(10):\n"
           "            u = copy.deepcopy(first)\n"
           "            u['id'] = 'G1300U05%d00' % i\n"
           "            u['name'] = 'Vanguard %d' % i\n"
           "            u['price'] = first['price'] + 1 + i\n"
           "            s['units'].append(u)\n"
           "    return s\n"
           "json.load = patch\n"
           "languages.build('.'); masterdata.build('.')\n";
  }
  static Database::SpecId Clone(int i) {
    return Database::ParseSpecId(("G1300U05" + std::to_string(i) + "00").c_str());
  }
};

// A list longer than its page shows the scroll bar beside its rows: its
// arrows move the page under the pointer, the cursor kept in the page (and
// the detail on the cursor's item), and the keys' paging moves the bar.
TEST_F(BriefingProductLongListTest, TheScrollBarPagesALongListUnderThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  for (int i = 0; i < kClones; ++i) ASSERT_TRUE(Briefing::RegisterUnitProduct(Clone(i), false));
  BriefingProductBase* screen = OpenEntry(0, kScreenProductUnit);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetSections().size(), 1u);
  ASSERT_EQ(screen->GetSections()[0].size(), 12u);
  auto* machines = dynamic_cast<BriefingProductMachine*>(screen);
  ASSERT_NE(machines, nullptr);
  const CommonLayout::CommonScrollBar* bar = screen->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetTotal(), 12);
  EXPECT_EQ(bar->GetVisible(), BriefingProductBase::kRowsPerPage);
  const char* barLayout = CommonLayout::CommonScrollBar::GetLayoutName();
  const std::vector<Spot> rows = DrawnSpots(BriefingProductBase::kBaseLayout, "ItemPanelBtn",
                                            /*acting=*/false);
  ASSERT_EQ(rows.size(), 9u);
  const Spot up = DrawnSpot(barLayout, "UpButton");
  const Spot down = DrawnSpot(barLayout, "DownButton");
  EXPECT_GE(up.left, rows[0].right) << "the bar stands right of the rows";
  EXPECT_NEAR(up.top, rows[0].top, 40.0f);
  EXPECT_GT(down.bottom, rows[8].top);

  ASSERT_EQ(screen->GetCursorRow(), 0);
  Click(down);
  const int32_t top = screen->GetPageTop();
  EXPECT_GT(top, 0) << "the down arrow pages the list";
  EXPECT_EQ(bar->GetTop(), top);
  EXPECT_EQ(screen->GetCursorRow(), top) << "the cursor stays in the page";
  EXPECT_EQ(machines->GetSelectedId(), screen->GetListItem().id);
  // The keys move the cursor within the page, and past its foot the page.
  for (int i = 0; i < BriefingProductBase::kRowsPerPage; ++i) Frame(Input::kDown);
  EXPECT_EQ(screen->GetCursorRow(), top + BriefingProductBase::kRowsPerPage);
  EXPECT_EQ(screen->GetPageTop(), top + 1);
  Frame();
  EXPECT_EQ(bar->GetTop(), top + 1);
  // Back up with the up arrow until the page is at the top: the cursor
  // comes along with the page's foot.
  for (int i = 0; i < 8 && screen->GetPageTop() > 0; ++i) Click(up);
  EXPECT_EQ(screen->GetPageTop(), 0);
  EXPECT_EQ(screen->GetCursorRow(), BriefingProductBase::kRowsPerPage - 1);
  EXPECT_EQ(machines->GetSelectedId(), screen->GetListItem().id);
  EXPECT_EQ(screen->GetState(), BriefingProductBase::kStateInput);
  // The pointer's second button anywhere closes the list, as cancel does.
  SoundTest::TakePlayedEffects();
  Click({100.0f, 100.0f}, Input::kSecondPointer);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenProductUnit) == nullptr &&
           Screen<BriefingTop>(kScreenTop)->IsActive();
  }));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
}

}  // namespace
}  // namespace BriefingRoom
