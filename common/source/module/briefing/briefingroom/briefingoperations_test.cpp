// The design, design list, development and exchange screens over the
// bundled sample data and the sample layouts, opened from the management
// menu's entries through the unit roster for the units the player picks
// there, and driven by the player's buttons.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdesign.h"
#include "common/source/module/briefing/briefingroom/briefingdevelop.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingroom/briefingexchange.h"
#include "common/source/module/briefing/briefingroom/briefinglist.h"
#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/briefing/briefingroom/briefingunitops.h"
#include "common/source/module/briefing/briefingroom/testsupport/roompackages.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/commonlayout/unitdevelopbase.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/core/assetreport.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/buttonclick.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace BriefingRoom {
namespace {

using TaskTest::kFrame;
const Database::SpecId kVanguard = Database::ParseSpecId("G1300U00100");
const Database::SpecId kSentinel = Database::ParseSpecId("G1300U00200");
const Database::SpecId kTitan = Database::ParseSpecId("G1300U01000");
const Database::SpecId kLancer = Database::ParseSpecId("G1400U00100");
const Database::SpecId kLancerHeavy = Database::ParseSpecId("G1400U00200");

// Runs the sample-data command in a fresh folder once and keeps every file it
// wrote (by its path in that folder); each test writes them into its own
// data folder, which spares the generator's start per test. Empty when the
// command failed.
std::vector<std::pair<std::string, std::string>> GenerateScreenData(const std::string& script) {
  char pattern[] = "/tmp/briefingdata-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  std::vector<std::pair<std::string, std::string>> files;
  if (made == nullptr) return files;
  const std::filesystem::path root = made;
  if (native::testing::GenerateSampleData(root.string(), script)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace_back(std::filesystem::relative(entry.path(), root).string(),
                         std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  std::filesystem::remove_all(root);
  return files;
}

class BriefingOperationsTest : public ::testing::Test, protected testsupport::PointerSpots {
 protected:
  BriefingOperationsTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          PointerFrame(x, y, pressed, released);
        }) {}
  void SetUp() override {
    static const std::vector<std::pair<std::string, std::string>> data = GenerateScreenData(
        "import languages, masterdata, menuimages; languages.build('.'); masterdata.build('.'); "
        "menuimages.build_machine_pictures('.')");
    ASSERT_FALSE(data.empty()) << "the sample data could not be generated";
    for (const auto& [path, bytes] : data) folder_.Write(path, bytes);
    folder_.Write(Briefing::kSystemConstantsPath, "MS_ListMax = 8");
    BriefingTest::PutRoomPackages(folder_);
    for (const char* external : {"develop_lv", "cursor_anime", "return_button"})
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    for (const char* external : LayoutSample::kProductExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00070.hqa", "HQA-refuse"},
                                                                   {"sa00080.hqa", "HQA-move"},
                                                                   {"sa00130.hqa", "HQA-step"},
                                                                   {"sa00140.hqa", "HQA-cursor"},
                                                                   {"sa00180.hqa", "HQA-locked"}}));
    Sound::LoadSystemBank();
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    Language::SetCurrentLanguage(Language::kJapanese);
    for (const char* name : {"AbilitySpecList", "MachineSpecList", "CharacterSpecList_ps",
                             "StageList", "messagestring", "SpecProfileList", "MiscData"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
    developZip_ = LayoutSample::BuildDevelopPackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(developZip_.data()), developZip_.size(),
        CommonLayout::UnitDevelopBase::kPackageName);
    Scene::SetSceneResultCode(Scene::kResultBriefingRoom);
  }
  void TearDown() override {
    AssetReport::SetObserver(nullptr);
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

  static Military::Machine* Add(const Database::SpecId& id) {
    const int32_t slot =
        Briefing::BBUnitList::CreateAddList(Database::FindMachineSpec(id), -1, false);
    EXPECT_GE(slot, 0);
    return Briefing::BBUnitList::GetMachine(slot);
  }
  static bool Producible(const Database::SpecId& id) {
    return Briefing::ProductListUnits::Get().ContainsMachine(id);
  }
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
  BriefingTop* Menu() { return dynamic_cast<BriefingTop*>(task_->GetTask(kScreenTop)); }
  bool MenuActive() {
    BriefingTop* top = Menu();
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }
  // Opens the menu (once) and chooses the entry with the cursor keys.
  void Choose(int32_t entry) {
    if (task_ == nullptr) {
      task_ = std::make_unique<BriefingRoomTask>(0, 0);
      task_->Start();
    }
    ASSERT_TRUE(RunUntil([&] { return MenuActive(); }));
    int row = 0;
    while (BriefingTop::kEntries[row] != entry) ++row;
    for (int i = 0; i < BriefingTop::kEntryCount && Menu()->GetCursor() != row; ++i)
      Frame(Input::kDown);
    ASSERT_EQ(Menu()->GetCursor(), row);
    Frame(Input::kConfirm);
  }
  BriefingListUnit* Roster() {
    return dynamic_cast<BriefingListUnit*>(task_->GetTask(kScreenListUnit));
  }
  bool RosterActive() {
    BriefingListUnit* roster = Roster();
    return roster != nullptr && roster->IsActive() && !roster->IsStarting() &&
           !roster->IsSuspended();
  }
  // Moves the roster's cursor to the row with the cursor keys and decides.
  void Pick(int32_t row) {
    for (int i = 0; i < 64 && Roster()->GetCursor() != row; ++i)
      Frame(Roster()->GetCursor() < row ? Input::kDown : Input::kUp);
    ASSERT_EQ(Roster()->GetCursor(), row);
    Frame(Input::kConfirm);
  }
  // Chooses an operation's entry and, in the unit roster it opens, decides
  // on these rows (a design takes two; the design list opens by itself).
  void Open(int32_t entry, std::vector<int32_t> rows) {
    Choose(entry);
    ASSERT_TRUE(RunUntil([&] { return RosterActive(); }));
    for (const int32_t row : rows) Pick(row);
  }
  void Open(int32_t entry) {
    Open(entry, entry == BriefingTop::kEntryDesign      ? std::vector<int32_t>{0, 1}
                : entry == BriefingTop::kEntryDesignAll ? std::vector<int32_t>{}
                                                        : std::vector<int32_t>{0});
  }
  // Once the operation's screen has handed the roster back: keeps the flag
  // byte the screen wrote and leaves the roster for the menu.
  bool Back() {
    if (!RunUntil([&] { return RosterActive(); })) return false;
    rosterResult_ = Roster()->GetOperationResult();
    Frame(Input::kCancel);
    return RunUntil([&] { return MenuActive(); });
  }
  // What the player reads in the open dialog (its layout's text node) once
  // it takes keys; "-" when none opens.
  std::string AwaitDialog() {
    if (!RunUntil([&] {
          auto* dialog = dynamic_cast<BriefingDialog*>(task_->GetTask(kScreenDialog));
          return dialog != nullptr && dialog->IsActive() && !dialog->IsStarting();
        }))
      return "-";
    const LayoutAnime::LayAniPackage* top = task_->GetPackage(BriefingRoomTask::kTopPackage);
    if (top == nullptr || !top->FindLayout(BriefingDialog::kLayoutName)->IsVisible()) return "-";
    return top->GetNodeText(BriefingDialog::kLayoutName, "Message")->GetText();
  }
  // Answers the open dialog with the key; the text of the dialog that
  // follows, "-" when none does.
  std::string Answer(uint32_t key) {
    const BriefingTask::BriefingTaskHandler* old = task_->GetTask(kScreenDialog);
    Frame(key);
    if (!RunUntil([&] { return task_->GetTask(kScreenDialog) != old; })) return "-";
    return AwaitDialog();
  }
  static std::string Text(const char* id) { return Database::GetLayStringById(id); }

  // One frame with the pointer at (x, y), these pointer buttons newly down
  // (and held) and these released; the screens' buttons test the pointer
  // where the draw puts them.
  void PointerFrame(float x, float y, uint32_t pressed = 0, uint32_t released = 0) {
    testsupport::RunPointerFrame(*task_, kFrame, x, y, pressed, released, [this] {
      if (display_.IsOpen())
        LayoutTest::Screen::Frame([this] { task_->Draw(); });
      else
        task_->Draw();
    });
  }
  // False without a graphics device.
  bool OpenDisplay() { return display_.Open(); }
  // The status view's layouts, resident as the game holds them.
  void AddStatusLayouts() {
    for (const auto& [name, zip] :
         {std::pair{LayoutSample::kStatusBaseLayoutName, LayoutSample::BuildStatusBasePackage()},
          std::pair{LayoutSample::kDetailedStatusLayoutName,
                    LayoutSample::BuildDetailedStatusPackage()},
          std::pair{LayoutSample::kCharacterDetailedStatusLayoutName,
                    LayoutSample::BuildCharacterDetailedStatusPackage()},
          std::pair{LayoutSample::kRightDetailedStatusLayoutName,
                    LayoutSample::BuildRightDetailedStatusPackage()}}) {
      statusZips_.push_back(std::make_unique<std::string>(zip));
      LayoutAnime::GetGlobalManager().AddResidentLayout(
          reinterpret_cast<const uint8_t*>(statusZips_.back()->data()), statusZips_.back()->size(),
          name);
    }
  }
  // The title of the tutorial the open tutorial screen shows; "-" when none
  // comes.
  std::string AwaitTutorial() {
    BriefingCommon::TutorialWindow* window = nullptr;
    if (!RunUntil([&] {
          window = dynamic_cast<BriefingCommon::TutorialWindow*>(task_->GetTask(kScreenTutorial));
          return window != nullptr && window->GetDialog() != nullptr &&
                 window->GetDialog()->GetState() == CommonLayout::TutorialDialog::kShown;
        }))
      return "-";
    return LayoutAnime::GetGlobalManager()
        .FindPackage(CommonLayout::kTutorialDialogPackage)
        ->GetNodeText(CommonLayout::kTutorialDialogPackage, "HeaderText")
        ->GetText();
  }

  ScriptTest::DataFolder folder_;
  GameStateTest::FakeEnvironment environment_;
  std::string developZip_;
  std::vector<std::unique_ptr<std::string>> statusZips_;
  std::unique_ptr<BriefingRoomTask> task_;
  testsupport::PointerScreen display_;
  uint8_t rosterResult_ = 0;
};

// The menu's cursor row is marked by its plate and the moving cursor mark,
// which the menu plays; the other rows show neither.
TEST_F(BriefingOperationsTest, TheMenusCursorRowShowsItsPlateAndThePlayingCursorMark) {
  task_ = std::make_unique<BriefingRoomTask>(0, 0);
  task_->Start();
  ASSERT_TRUE(RunUntil([&] { return MenuActive(); }));
  LayoutAnime::LayAniPackage* top = task_->GetPackage(BriefingRoomTask::kTopPackage);
  ASSERT_NE(top, nullptr);
  LayoutAnime::LayAniPackage* mark = top->FindSubPackage("cursor_anime");
  ASSERT_NE(mark, nullptr) << "the cursor row carries the resident cursor mark";
  EXPECT_TRUE(mark->IsAnimePlaying(nullptr));
  EXPECT_NE(top->FindNode("BriefingTop", "MenuCursorPlate"), nullptr);
}

TEST_F(BriefingOperationsTest, DesignRegistersTheDesignedUnitThenOnlyNoticesIt) {
  Military::Machine* vanguard = Add(kVanguard);
  Add(kLancer);
  // The question names the designed unit, on the design screen and on a
  // design list of that one unit; declining leaves every list as it was.
  for (const int32_t entry : {BriefingTop::kEntryDesign, BriefingTop::kEntryDesignAll}) {
    SCOPED_TRACE(entry);
    Open(entry);
    EXPECT_EQ(AwaitDialog(), "Titanを生産リストに登録しますか？");
    Frame(Input::kCancel);
    ASSERT_TRUE(Back());
    EXPECT_FALSE(Producible(kTitan));
    EXPECT_FALSE(Briefing::ProfileListUnits::Get().Contains(kTitan));
  }
  Open(BriefingTop::kEntryDesign);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenDesign) != nullptr; }));
  auto* design = dynamic_cast<BriefingDesign*>(task_->GetTask(kScreenDesign));
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(design->GetResult().GetId(), kTitan);
  const LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(AwaitDialog(), "Titanを生産リストに登録しますか？");
  EXPECT_EQ(room->GetNodeText(BriefingDesignBase::kLayoutName, "DstName")->GetText(),
            std::string("Titan"));
  EXPECT_EQ(room->GetNodeText(BriefingDesignBase::kLayoutName, "S_SrcA_Name")->GetText(),
            std::string("Vanguard"));
  EXPECT_EQ(Answer(Input::kConfirm), Text("d00181"));
  EXPECT_TRUE(Producible(kTitan));
  Frame(Input::kConfirm);
  ASSERT_TRUE(Back());
  EXPECT_EQ(task_->GetTask(kScreenDesign), nullptr);
  EXPECT_EQ(vanguard->getSpecId(), kVanguard);

  // Producible already: only the notice, and the lists stay as they are.
  const int16_t products = Briefing::ProductListUnits::Get().GetCount();
  Open(BriefingTop::kEntryDesign);
  EXPECT_EQ(AwaitDialog(), Text("d00185"));
  Frame(Input::kCancel);
  ASSERT_TRUE(Back());
  EXPECT_EQ(Briefing::ProductListUnits::Get().GetCount(), products);
}

TEST_F(BriefingOperationsTest, DesignListBrowsesWhileAskingAndRegistersEveryEntry) {
  Add(kVanguard);
  Add(kSentinel);
  Add(kLancer);
  Open(BriefingTop::kEntryDesignAll);
  EXPECT_EQ(AwaitDialog(), "設計できる2機のユニットをすべて生産リストに登録しますか？");
  auto* list = dynamic_cast<BriefingDesignAll*>(task_->GetTask(kScreenDesignAll));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetEntries().size(), 2u);
  ASSERT_TRUE(RunUntil([&] { return list->GetState() == BriefingDesignBase::kWaiting; }));
  EXPECT_EQ(list->GetCursor(), 1);  // two entries: the second first
  Frame(Input::kDown);              // from the second forwards: a jump to the first
  EXPECT_EQ(list->GetCursor(), 0);
  const LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  EXPECT_EQ(room->GetNodeText(BriefingDesignBase::kLayoutName, "DstName")->GetText(),
            std::string("Titan"));
  EXPECT_EQ(Answer(Input::kConfirm), Text("d00181"));
  EXPECT_TRUE(Producible(kTitan));
  EXPECT_TRUE(Producible(kLancerHeavy));
  Frame(Input::kConfirm);
  ASSERT_TRUE(Back());
  // Nothing left to design: the roster refuses the design list.
  SoundTest::TakePlayedEffects();
  Open(BriefingTop::kEntryDesignAll);
  Frame();
  EXPECT_TRUE(RosterActive());
  EXPECT_EQ(task_->GetTask(kScreenDesignAll), nullptr);
  const std::vector<std::string> played = SoundTest::TakePlayedEffects();
  EXPECT_NE(std::find(played.begin(), played.end(), "sa00070.hqa"), played.end());
}

// A held key scrolls the design list (every frame with the fast button,
// at the key's repeat otherwise) but stops at either end; only a new
// press wraps past it.
TEST_F(BriefingOperationsTest, DesignListHeldKeysStopAtTheEndsWhereANewPressWraps) {
  Add(kVanguard);
  Add(kSentinel);
  Add(kLancer);
  Open(BriefingTop::kEntryDesignAll);
  EXPECT_NE(AwaitDialog(), "-");
  auto* list = dynamic_cast<BriefingDesignAll*>(task_->GetTask(kScreenDesignAll));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(RunUntil([&] { return list->GetState() == BriefingDesignBase::kWaiting; }));
  ASSERT_EQ(list->GetCursor(), 1);  // the last of two
  const auto held = [this](uint32_t triggered, uint32_t down, uint32_t repeat) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    buttons.held = down;
    buttons.repeat = repeat;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task_->Update(param);
    task_->Draw();
  };
  const uint32_t fast = Input::kDown | Input::kAccelerate;
  for (int i = 0; i < 5; ++i) held(0, fast, 0);
  EXPECT_EQ(list->GetCursor(), 1) << "held at the end: no wrap";
  held(0, Input::kDown, Input::kDown);
  EXPECT_EQ(list->GetCursor(), 1) << "a repeat at the end: no wrap";
  held(Input::kDown, fast, Input::kDown);
  EXPECT_EQ(list->GetCursor(), 0) << "a new press wraps";
  held(0, fast, 0);
  EXPECT_EQ(list->GetCursor(), 1) << "the fast button steps every frame, without a slide";
  held(0, Input::kUp | Input::kAccelerate, 0);
  EXPECT_EQ(list->GetCursor(), 0);
  held(0, Input::kUp | Input::kAccelerate, 0);
  EXPECT_EQ(list->GetCursor(), 0);
  Frame(Input::kCancel);
  ASSERT_TRUE(Back());
  EXPECT_FALSE(Producible(kTitan));
}

TEST_F(BriefingOperationsTest, DevelopmentTurnsTheUnitIntoTheTargetAtLevelOne) {
  Military::Machine* machine = Add(kVanguard);
  machine->level = 4;
  machine->experience = 200;
  Open(BriefingTop::kEntryDevelop);
  BriefingDevelop* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<BriefingDevelop*>(task_->GetTask(kScreenDevelop));
    return screen != nullptr && screen->GetState() == CommonLayout::UnitDevelopBase::kInput;
  }));
  // The Titan needs level 5: refused without a question.
  EXPECT_EQ(task_->GetMessageLine(), 1340);
  Frame(Input::kRight);
  ASSERT_EQ(screen->GetCursor(), 1);
  EXPECT_EQ(task_->GetMessageLine(), 1330);
  Frame(Input::kConfirm);
  Frame();
  EXPECT_EQ(task_->GetTask(kScreenDialog), nullptr);
  Frame(Input::kLeft);
  ASSERT_EQ(screen->GetCursor(), 0);
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをSentinelに開発しますか？");
  Frame(Input::kConfirm);
  ASSERT_TRUE(Back());
  EXPECT_EQ(machine->getSpecId(), kSentinel);
  EXPECT_EQ(machine->level, 1);
  EXPECT_EQ(machine->experience, 0);
  EXPECT_TRUE(Producible(kSentinel));
  EXPECT_EQ(rosterResult_, 1);
}

// A seated unit developed into one that needs two team slots, in a group
// with none to spare, loses its seat: the screen tells so with its
// notice and the refusal sound, and the unit stays on the roster.
TEST_F(BriefingOperationsTest, DevelopmentTellsWhenTheUnitLosesItsSeat) {
  Military::Buffers* pool = Military::Buffers::get(0);
  Military::Machine* machine = Add(kVanguard);
  machine->level = 5;
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < 4; ++slot) {
      Military::Member* member = pool->allocMember();
      ASSERT_NE(member, nullptr);
      member->setMachine(team == 0 && slot == 0 ? machine : Add(kLancer), false, nullptr, false);
      ASSERT_TRUE(pool->getGroup(0)->teams[team].setMember(slot, member));
    }
  ASSERT_NE(machine->getMember(), nullptr);
  Open(BriefingTop::kEntryDevelop);
  BriefingDevelop* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<BriefingDevelop*>(task_->GetTask(kScreenDevelop));
    return screen != nullptr && screen->GetState() == CommonLayout::UnitDevelopBase::kInput;
  }));
  Frame(Input::kRight);
  ASSERT_EQ(screen->GetCursor(), 1);
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをTitanに開発しますか？");
  SoundTest::TakePlayedEffects();
  EXPECT_EQ(Answer(Input::kConfirm), Text("d01228"));
  const std::vector<std::string> played = SoundTest::TakePlayedEffects();
  EXPECT_NE(std::find(played.begin(), played.end(), "sa00070.hqa"), played.end());
  EXPECT_EQ(machine->getSpecId(), kTitan);
  EXPECT_EQ(machine->getMember(), nullptr);
  EXPECT_EQ(Briefing::BBUnitList::GetMachine(0), machine);
  EXPECT_NE(task_->GetTask(kScreenDevelop), nullptr) << "the screen waits for the notice";
  Frame(Input::kConfirm);
  ASSERT_TRUE(Back());
  EXPECT_EQ(task_->GetTask(kScreenDevelop), nullptr);
  EXPECT_EQ(rosterResult_, 1);
}

// A seated unit worth enough for the Titan, exchanged for it in a group
// with no team slot to spare, loses its seat: the screen tells so before
// it closes, and the unit stays on the roster.
TEST_F(BriefingOperationsTest, ExchangeTellsWhenTheUnitLosesItsSeat) {
  Military::Buffers* pool = Military::Buffers::get(0);
  Military::Machine* machine = Add(kVanguard);
  machine->level = 5;
  Briefing::BBUnitList::SetUnitGetPoint(machine, 30000);
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < 4; ++slot) {
      Military::Member* member = pool->allocMember();
      ASSERT_NE(member, nullptr);
      member->setMachine(team == 0 && slot == 0 ? machine : Add(kLancer), false, nullptr, false);
      ASSERT_TRUE(pool->getGroup(0)->teams[team].setMember(slot, member));
    }
  Open(BriefingTop::kEntryExchange);
  BriefingExchange* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<BriefingExchange*>(task_->GetTask(kScreenExchange));
    return screen != nullptr && screen->GetState() == BriefingExchange::kInput;
  }));
  ASSERT_FALSE(screen->GetOffers().empty());
  ASSERT_EQ(screen->GetOffers()[0].GetId(), kTitan);
  ASSERT_EQ(screen->GetCursor(), 0);
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをTitanと交換しますか？");
  SoundTest::TakePlayedEffects();
  EXPECT_EQ(Answer(Input::kConfirm), Text("d00189"));
  const std::vector<std::string> played = SoundTest::TakePlayedEffects();
  EXPECT_NE(std::find(played.begin(), played.end(), "sa00070.hqa"), played.end());
  EXPECT_EQ(machine->getSpecId(), kTitan);
  EXPECT_EQ(machine->getMember(), nullptr);
  EXPECT_EQ(Briefing::BBUnitList::GetMachine(0), machine);
  EXPECT_NE(task_->GetTask(kScreenExchange), nullptr) << "the screen waits for the notice";
  Frame(Input::kConfirm);
  ASSERT_TRUE(Back());
  EXPECT_EQ(task_->GetTask(kScreenExchange), nullptr);
  EXPECT_EQ(rosterResult_, 1);
}

TEST_F(BriefingOperationsTest, ExchangeOffersOnePerSeriesGroupAndTradesTheChosenOne) {
  Military::Machine* machine = Add(kVanguard);
  machine->level = 1;
  Briefing::AddUnitProfile(kVanguard);
  Open(BriefingTop::kEntryExchange);
  BriefingExchange* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<BriefingExchange*>(task_->GetTask(kScreenExchange));
    return screen != nullptr && screen->GetState() == BriefingExchange::kInput;
  }));
  // Worth 0: each group's lowest pool group.
  ASSERT_EQ(screen->GetOffers().size(), 2u);
  EXPECT_EQ(screen->GetOffers()[0].GetId(), kSentinel);
  EXPECT_EQ(screen->GetOffers()[1].GetId(), kLancer);
  const LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  const auto text = [room](const char* layout, const char* node) {
    return std::string(room->GetNodeText(layout, node)->GetText());
  };
  const auto number = [](int64_t value) { return Language::ToFullWidthNumber(value); };
  // The machine's status beside the offers: its stats (the Vanguard's
  // sample values at level 1), its experience towards the next level.
  const struct {
    const char* node;
    std::string shown;
  } status[] = {{"ParamHP", number(3200)},
                {"ParamHPMax", number(3200)},
                {"ParamEN", number(120)},
                {"ParamENMax", number(120)},
                {"ParamAtk", number(140)},
                {"ParamDef", number(110)},
                {"ParamMob", number(105)},
                {"ParamMov", number(5)},
                {"ParamEXP", number(0)},
                {"ParamEXPMax", number(machine->getNextLevelExp())},
                {"LevelNum", Language::ToFullWidthNumber(1, 2)}};
  for (const auto& row : status)
    EXPECT_EQ(text(BriefingExchange::kStatusLayout, row.node), row.shown) << row.node;
  EXPECT_GT(machine->getNextLevelExp(), 0);
  EXPECT_FALSE(room->GetNodeBase(BriefingExchange::kStatusLayout, "SubAtk")->IsVisible())
      << "no bonus, no sub value";
  Frame(Input::kRight);
  EXPECT_EQ(screen->GetCursor(), 1);
  EXPECT_EQ(room->GetNodeText(BriefingExchange::kLayoutName, "PicupName")->GetText(),
            std::string("Lancer"));
  // Declining returns to the offers with nothing changed.
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをLancerと交換しますか？");
  EXPECT_EQ(room->GetNodeText(BriefingExchange::kLayoutName, "DstName")->GetText(),
            std::string("Lancer"));
  EXPECT_EQ(room->GetNodeText(BriefingExchange::kLayoutName, "SrcName")->GetText(),
            std::string("Vanguard"));
  // The comparison: the machine's stats against the offer's (the
  // Lancer's sample values), with what either is registered for.
  const struct {
    const char* node;
    std::string shown;
  } compare[] = {{"SrcAtk", number(140)}, {"DstAtk", number(120)}, {"SrcDef", number(110)},
                 {"DstDef", number(100)}, {"SrcMob", number(105)}, {"DstMob", number(100)},
                 {"SrcMov", number(5)},   {"DstMov", number(5)},   {"DstHP", number(2800)}};
  for (const auto& row : compare)
    EXPECT_EQ(text(BriefingExchange::kLayoutName, row.node), row.shown) << row.node;
  const auto alpha = [room](const char* node) {
    return room->GetNodeBase(BriefingExchange::kLayoutName, node)->GetColor().a;
  };
  EXPECT_FLOAT_EQ(alpha("SrcIconProfile"), 1.0f);
  EXPECT_LT(alpha("SrcIconProduct"), 1.0f);
  EXPECT_LT(alpha("DstIconProfile"), 1.0f);
  EXPECT_LT(alpha("DstIconProduct"), 1.0f);
  Frame(Input::kCancel);
  EXPECT_TRUE(RunUntil([&] { return screen->GetState() == BriefingExchange::kDeclined; }));
  EXPECT_TRUE(room->GetNodeBase(BriefingExchange::kLayoutName, "PicupCompare")->IsVisible())
      << "the comparison fades out first";
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == BriefingExchange::kInput; }));
  EXPECT_FALSE(room->GetNodeBase(BriefingExchange::kLayoutName, "PicupCompare")->IsVisible());
  EXPECT_EQ(machine->getSpecId(), kVanguard);
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをLancerと交換しますか？");
  Frame(Input::kConfirm);
  ASSERT_TRUE(Back());
  EXPECT_EQ(machine->getSpecId(), kLancer);
  EXPECT_EQ(machine->level, 1);
  EXPECT_TRUE(Briefing::ProfileListUnits::Get().Contains(kLancer));
  EXPECT_FALSE(Producible(kLancer));
  EXPECT_EQ(rosterResult_, 1);
}

// Each screen explains itself the first time it opens, before it takes
// input; its tutorial is then seen and does not come again.
TEST_F(BriefingOperationsTest, EachScreenShowsItsTutorialOnTheFirstVisitOnly) {
  folder_.Write(CommonLayout::kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
  Tutorials::ResetFlags();
  Add(kVanguard)->level = 4;
  Add(kLancer);
  const auto active = [this](int16_t id) {
    const BriefingTask::BriefingTaskHandler* screen = task_->GetTask(id);
    return screen != nullptr && screen->IsActive() && !screen->IsStarting();
  };
  const struct {
    int32_t entry;
    int32_t tutorial;
    const char* title;
    // The screen takes input (for the design screens: their question).
    std::function<bool()> ready;
  } cases[] = {
      {BriefingTop::kEntryDesign, BriefingDesign::kTutorial, "設計",
       [&] { return active(kScreenDialog); }},
      {BriefingTop::kEntryDevelop, BriefingDevelop::kTutorial, "開発",
       [&] {
         auto* screen = dynamic_cast<BriefingDevelop*>(task_->GetTask(kScreenDevelop));
         return screen != nullptr && screen->GetState() == CommonLayout::UnitDevelopBase::kInput;
       }},
      {BriefingTop::kEntryExchange, BriefingExchange::kTutorial, "交換",
       [&] {
         auto* screen = dynamic_cast<BriefingExchange*>(task_->GetTask(kScreenExchange));
         return screen != nullptr && screen->GetState() == BriefingExchange::kInput;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    for (const bool first : {true, false}) {
      Open(c.entry);
      if (first) {
        EXPECT_EQ(AwaitTutorial(), c.title);
        EXPECT_TRUE(Tutorials::IsSeen(c.tutorial));
        EXPECT_FALSE(c.ready()) << "no input behind the tutorial";
        Frame(Input::kConfirm);
        ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenTutorial) == nullptr; }));
      }
      ASSERT_TRUE(RunUntil(c.ready));
      EXPECT_EQ(task_->GetTask(kScreenTutorial), nullptr);
      Frame(Input::kCancel);
      ASSERT_TRUE(Back());
    }
  }
}

// The pointer: a row under it becomes the offer, a click on a row asks to
// exchange it, the selected row's status button shows the offer with the
// screen suspended meanwhile, and "return" leaves.
TEST_F(BriefingOperationsTest, ExchangeOffersArePickedAndViewedWithThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  AddStatusLayouts();
  Military::Machine* machine = Add(kVanguard);
  Open(BriefingTop::kEntryExchange);
  BriefingExchange* screen = nullptr;
  const auto browsing = [&] {
    screen = dynamic_cast<BriefingExchange*>(task_->GetTask(kScreenExchange));
    return screen != nullptr && screen->GetState() == BriefingExchange::kInput;
  };
  ASSERT_TRUE(RunUntil(browsing));
  LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  // The machine's and the selected offer's status pictures (and their
  // shadows) and the rows' pictures come as their dictionaries are read;
  // the comparison's chips stay out while it is hidden.
  const auto visible = [room](const char* layout, const char* node) {
    const LayoutAnime::LayoutNodeSprite* sprite = room->GetNodeSprite(layout, node);
    return sprite->IsVisible() && sprite->GetTexture() != nullptr;
  };
  EXPECT_TRUE(RunUntil([&] {
    PointerFrame(0.0f, 0.0f);
    return visible(BriefingExchange::kStatusLayout, "ImageL") &&
           visible(BriefingExchange::kStatusLayout, "ImageL_Shadow") &&
           visible(BriefingExchange::kLayoutName, "PicupImage") &&
           visible(BriefingExchange::kLayoutName, "PicupShadow") &&
           visible(BriefingExchange::kLayoutName, "ListImage");
  }));
  const auto picked = [&] {
    return std::string(room->GetNodeText(BriefingExchange::kLayoutName, "PicupName")->GetText());
  };
  const std::vector<Spot> rows = DrawnSpots(BriefingExchange::kLayoutName, "ExchangeListBtn");
  ASSERT_EQ(rows.size(), 2u) << "one row per offer";
  // The rows' words stand apart: the name, the marks and the selected
  // row's status button overlap none of the others.
  {
    std::vector<std::pair<std::string, Spot>> words;
    for (const char* node : {"ListNameNormal", "ListNameScroll", "ListNewMark", "OfferProductMark",
                             "OfferProfileMark", "ProfileBtnMark"})
      for (const Spot& at : DrawnWords(BriefingExchange::kLayoutName, node))
        words.emplace_back(node, at);
    EXPECT_GE(words.size(), 7u);
    for (size_t i = 0; i < words.size(); ++i)
      for (size_t j = i + 1; j < words.size(); ++j) {
        const Spot& a = words[i].second;
        const Spot& b = words[j].second;
        EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
                    b.bottom <= a.top)
            << words[i].first << " [" << a.left << ", " << a.right << "] over " << words[j].first
            << " [" << b.left << ", " << b.right << "]";
      }
  }
  // The machine's status entered once; the selected row's name runs in
  // its marquee, the other rows' rest.
  const LayoutAnime::LayAniObject* entrance = room->FindLayout(BriefingExchange::kStatusLayout);
  EXPECT_EQ(entrance->GetAnimeIndex(), 1);
  EXPECT_FALSE(entrance->IsLooping());
  const auto rowName = [&](const char* node) {
    return std::string(room->GetNodeText(BriefingExchange::kLayoutName, node)->GetText());
  };
  EXPECT_EQ(DrawnWords(BriefingExchange::kLayoutName, "ListNameScroll").size(), 1u);
  EXPECT_EQ(DrawnWords(BriefingExchange::kLayoutName, "ListNameNormal").size(), 1u);
  EXPECT_EQ(rowName("ListNameScroll"), picked());
  Hover(rows[1]);
  EXPECT_EQ(rowName("ListNameScroll"), "Lancer");
  EXPECT_EQ(screen->GetCursor(), 1);
  EXPECT_EQ(picked(), "Lancer");
  EXPECT_EQ(task_->GetTask(kScreenDialog), nullptr) << "hovering only selects";

  // Only the selected row carries the status button.
  const std::vector<Spot> status = DrawnSpots(BriefingExchange::kLayoutName, "BtnProfile");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_NEAR(status[0].y, rows[1].y, 1.0f);
  Click(status[0]);
  BriefingStatusPanel* panel = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    panel = dynamic_cast<BriefingStatusPanel*>(task_->GetTask(kScreenStatus));
    return panel != nullptr && panel->GetScreen() != nullptr &&
           panel->GetScreen()->GetState() == CommonLayout::StatusBase::kInput;
  }));
  EXPECT_TRUE(screen->IsSuspended());
  EXPECT_FALSE(room->FindLayout(BriefingExchange::kLayoutName)->IsVisible());
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil(browsing));
  EXPECT_FALSE(screen->IsSuspended());
  EXPECT_TRUE(room->FindLayout(BriefingExchange::kLayoutName)->IsVisible());
  EXPECT_EQ(screen->GetCursor(), 1);

  // A click on the other row takes that offer and asks; declined, nothing
  // changes.
  Click(rows[0]);
  EXPECT_EQ(AwaitDialog(), "VanguardをSentinelと交換しますか？");
  EXPECT_FALSE(task_->GetPackage(BriefingRoomTask::kTopPackage)
                   ->GetNodeBase(BriefingDialog::kLayoutName, "PickupPanel")
                   ->IsVisible())
      << "the exchange question has no pickup";
  EXPECT_EQ(screen->GetCursor(), 0);
  EXPECT_EQ(room->GetNodeText(BriefingExchange::kLayoutName, "DstName")->GetText(),
            std::string("Sentinel"));
  // The aptitude rows are drawn per terrain: after a draw each loop's
  // nodes hold its last terrain (space), where the Vanguard has rank 1
  // and the Sentinel too, each row lit.
  PointerFrame(0.0f, 0.0f);
  const std::string spaceName = Database::GetMessageText(100330);
  const std::string rankOne = Database::GetMessageText(100915);
  for (const auto& [layout, name, rank, folder] :
       {std::tuple{BriefingExchange::kStatusLayout, "AptiName", "AptiRank", "Aptitude"},
        std::tuple{BriefingExchange::kLayoutName, "AptiSrcName", "AptiSrcRank", "AptitudeSrc"},
        std::tuple{BriefingExchange::kLayoutName, "AptiDstName", "AptiDstRank", "AptitudeDst"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(room->GetNodeText(layout, name)->GetText(), spaceName);
    EXPECT_EQ(room->GetNodeText(layout, rank)->GetText(), rankOne);
    EXPECT_FLOAT_EQ(room->GetNodeBase(layout, folder)->GetColor().a, 1.0f);
  }
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil(browsing));
  EXPECT_EQ(machine->getSpecId(), kVanguard);
  // The Lancer has no aptitude in space: its row is dimmed.
  Hover(rows[1]);
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをLancerと交換しますか？");
  PointerFrame(0.0f, 0.0f);
  EXPECT_EQ(std::string(room->GetNodeText(BriefingExchange::kLayoutName, "AptiDstRank")->GetText()),
            Database::GetMessageText(100922));
  EXPECT_FLOAT_EQ(room->GetNodeBase(BriefingExchange::kLayoutName, "AptitudeDst")->GetColor().a,
                  0.5f);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil(browsing));

  LayoutTest::ClickButton(room, BriefingExchange::kLayoutName, "return");
  ASSERT_TRUE(Back());
  EXPECT_EQ(machine->getSpecId(), kVanguard);
  EXPECT_EQ(rosterResult_, 0);
}

// The pointer on the development screen: a target row under it becomes the
// cursor, a click on a reachable row asks (and one on an unreachable row
// does not), the question's x declines, the row's status button shows the
// target, and "return" leaves.
TEST_F(BriefingOperationsTest, DevelopmentTargetsAndItsQuestionTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  AddStatusLayouts();
  Military::Machine* machine = Add(kVanguard);
  machine->level = 4;
  BriefingDevelop* screen = nullptr;
  const auto browsing = [&] {
    screen = dynamic_cast<BriefingDevelop*>(task_->GetTask(kScreenDevelop));
    return screen != nullptr && screen->GetState() == CommonLayout::UnitDevelopBase::kInput;
  };
  Open(BriefingTop::kEntryDevelop);
  ASSERT_TRUE(RunUntil(browsing));
  const std::vector<Spot> rows = DrawnSpots(CommonLayout::UnitDevelopBase::kLayout, "ItemBtn");
  ASSERT_EQ(rows.size(), 2u) << "one row per target";
  Hover(rows[1]);
  EXPECT_EQ(screen->GetCursor(), 1);
  EXPECT_EQ(task_->GetMessageLine(), 1330);
  Click(rows[1]);  // the Titan is out of reach: no question
  Frame();
  EXPECT_EQ(task_->GetTask(kScreenDialog), nullptr);
  EXPECT_EQ(screen->GetState(), CommonLayout::UnitDevelopBase::kInput);
  const std::vector<Spot> status = DrawnSpots(CommonLayout::UnitDevelopBase::kLayout, "BtnProfile");
  ASSERT_EQ(status.size(), 2u);
  EXPECT_GT(status[0].y, rows[0].y + 32.0f) << "the status button stands clear of the row's";

  // The question's pickup shows the target, marked NEW until its product
  // is on the production list; its x declines.
  const LayoutAnime::LayAniPackage* top = task_->GetPackage(BriefingRoomTask::kTopPackage);
  const auto shown = [&](const char* node) {
    return top->GetNodeBase(BriefingDialog::kLayoutName, node)->IsVisible();
  };
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "on the production list" : "not on the production list");
    if (listed) {
      ASSERT_TRUE(Briefing::RegisterUnitProduct(kSentinel, false));
    }
    ASSERT_EQ(Producible(kSentinel), listed);
    Click(rows[0]);
    EXPECT_EQ(AwaitDialog(), "VanguardをSentinelに開発しますか？");
    EXPECT_EQ(screen->GetCursor(), 0);
    EXPECT_TRUE(shown("PickupPanel"));
    EXPECT_EQ(std::string(top->GetNodeText(BriefingDialog::kLayoutName, "PickupName")->GetText()),
              "Sentinel");
    EXPECT_EQ(shown("PickupNew"), !listed);
    const std::vector<Spot> no = DrawnSpots(BriefingDialog::kLayoutName, "Btn2");
    ASSERT_EQ(no.size(), 1u);
    Click(no[0]);
    ASSERT_TRUE(RunUntil(browsing));
    EXPECT_EQ(task_->GetTask(kScreenDialog), nullptr);
    EXPECT_EQ(machine->getSpecId(), kVanguard);
  }
  // The row's status button shows the target in the status panel, with its
  // help line; the panel's own return button hands back. Every text and
  // node the panel asks for, from opening to closing, is in the data.
  std::vector<std::string> missing;
  AssetReport::SetObserver(
      [&](AssetReport::Kind kind, const std::string& name, const std::string& where) {
        if (kind == AssetReport::Kind::kTextId || kind == AssetReport::Kind::kLayoutNode)
          missing.push_back(std::string(AssetReport::KindName(kind)) + " " + name + " in " + where);
      });
  Click(status[0]);
  ASSERT_TRUE(RunUntil([&] {
    auto* panel = dynamic_cast<BriefingStatusPanel*>(task_->GetTask(kScreenStatus));
    return panel != nullptr && panel->GetScreen() != nullptr &&
           panel->GetScreen()->GetState() == CommonLayout::StatusBase::kInput;
  }));
  EXPECT_TRUE(screen->IsSuspended());
  EXPECT_EQ(task_->GetMessageLine(), 4030);
  // The head bar and the right window's tabs: every button there on a spot
  // of its own, with its words on it.
  {
    const std::vector<std::string> names = {"ProfileButton",    "UnitInformationButton",
                                            "DevelopButton",    "Button",
                                            "TopWeaponButton",  "TopOptionPartsButton",
                                            "TopAbilityButton", "TopSkillButton",
                                            "L1Button",         "R1Button"};
    std::vector<LayoutAnime::DrawnButton> bar;
    std::vector<LayoutAnime::DrawnText> words;
    LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& drawn) {
      if ((drawn.layout == "HeadInformation" || drawn.layout == "msRightWindow") && drawn.acts &&
          std::find(names.begin(), names.end(), drawn.node) != names.end())
        bar.push_back(drawn);
    });
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& drawn) {
      if (!drawn.text.empty() && drawn.alpha > 0.5f) words.push_back(drawn);
    });
    PointerFrame(Input::kNoPointer, Input::kNoPointer);
    LayoutAnime::SetButtonDrawObserver(nullptr);
    LayoutAnime::SetTextDrawObserver(nullptr);
    EXPECT_GE(bar.size(), 5u) << "the return button and the four tabs";
    for (size_t i = 0; i < bar.size(); ++i) {
      const LayoutAnime::DrawnButton& a = bar[i];
      for (size_t j = i + 1; j < bar.size(); ++j) {
        const LayoutAnime::DrawnButton& b = bar[j];
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
            << a.node << " overlaps " << b.node;
      }
      const bool named = std::any_of(words.begin(), words.end(), [&](const auto& t) {
        const float x = (t.left + t.right) * 0.5f;
        const float y = (t.top + t.bottom) * 0.5f;
        return x > a.left && x < a.right && y > a.top && y < a.bottom;
      });
      EXPECT_TRUE(named) << a.node << " shows no words on (" << a.left << ", " << a.top << ") - ("
                         << a.right << ", " << a.bottom << ")";
    }
  }
  const std::vector<Spot> close = DrawnSpots("HeadInformation", "Button");
  ASSERT_EQ(close.size(), 1u);
  Click(close[0]);
  ASSERT_TRUE(RunUntil(browsing));
  EXPECT_EQ(task_->GetTask(kScreenStatus), nullptr);
  AssetReport::SetObserver(nullptr);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  const std::vector<Spot> back = DrawnSpots("return_button", "Button");
  ASSERT_EQ(back.size(), 1u);
  Click(back[0]);
  ASSERT_TRUE(Back());
  EXPECT_EQ(machine->getSpecId(), kVanguard);
  EXPECT_EQ(rosterResult_, 0);
}

// The pointer on the design list: the arrows browse while the question is
// open, its OK registers every entry and the notice's OK closes.
TEST_F(BriefingOperationsTest, DesignListArrowsAndItsQuestionTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  Add(kVanguard);
  Add(kSentinel);
  Add(kLancer);
  Open(BriefingTop::kEntryDesignAll);
  ASSERT_NE(AwaitDialog(), "-");
  auto* list = dynamic_cast<BriefingDesignAll*>(task_->GetTask(kScreenDesignAll));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(RunUntil([&] { return list->GetState() == BriefingDesignBase::kWaiting; }));
  const LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  const auto shown = [&] {
    return std::string(room->GetNodeText(BriefingDesignBase::kLayoutName, "DstName")->GetText());
  };
  const std::vector<Spot> up = DrawnSpots(BriefingDesignBase::kLayoutName, "BtnUp");
  const std::vector<Spot> down = DrawnSpots(BriefingDesignBase::kLayoutName, "BtnDown");
  ASSERT_EQ(up.size(), 1u);
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(list->GetCursor(), 1);
  const std::string second = shown();
  Click(down[0]);
  EXPECT_EQ(list->GetCursor(), 0);
  EXPECT_EQ(shown(), "Titan");
  // The designed unit's picture comes once its dictionary is read.
  EXPECT_TRUE(RunUntil([&] {
    const LayoutAnime::LayoutNodeSprite* picture =
        room->GetNodeSprite(BriefingDesignBase::kLayoutName, "DstImage");
    return picture->IsVisible() && picture->GetTexture() != nullptr;
  }));
  Click(up[0]);
  EXPECT_EQ(list->GetCursor(), 1);
  EXPECT_EQ(shown(), second);

  const std::vector<Spot> yes = DrawnSpots(BriefingDialog::kLayoutName, "Btn1");
  ASSERT_EQ(yes.size(), 1u);
  const std::vector<Spot> no = DrawnSpots(BriefingDialog::kLayoutName, "Btn2");
  ASSERT_EQ(no.size(), 1u);
  // The question stands where the screen puts it, clear of the designed
  // unit: none of the result panel's words lies in its box (from its
  // message to its buttons).
  const std::vector<Spot> message = DrawnWords(BriefingDialog::kLayoutName, "Message");
  ASSERT_EQ(message.size(), 1u);
  const Spot box{0.0f,
                 0.0f,
                 std::min(message[0].left, yes[0].left),
                 message[0].top,
                 std::max(message[0].right, no[0].right),
                 no[0].bottom};
  EXPECT_GE(box.top, 700.0f);
  for (const char* node : {"DstName", "ParamHP", "ParamEN", "ParamAtk", "ParamDef", "ParamMob",
                           "ParamMov", "DstSize", "AptiName", "AptiRank"}) {
    const std::vector<Spot> words = DrawnWords(BriefingDesignBase::kLayoutName, node);
    EXPECT_FALSE(words.empty()) << node;
    for (const Spot& w : words)
      EXPECT_TRUE(w.right <= box.left || w.left >= box.right || w.bottom <= box.top ||
                  w.top >= box.bottom)
          << node << " at " << w.left << "," << w.top;
  }
  Click(yes[0]);
  EXPECT_EQ(AwaitDialog(), Text("d00181"));
  EXPECT_TRUE(Producible(kTitan));
  EXPECT_TRUE(Producible(kLancerHeavy));
  // A notice has no x to click.
  EXPECT_TRUE(DrawnSpots(BriefingDialog::kLayoutName, "Btn2").empty());
  Click(DrawnSpots(BriefingDialog::kLayoutName, "Btn1").at(0));
  ASSERT_TRUE(Back());
}

// Each operation's entry opens the unit roster in that operation's mode,
// with its own help line; on an empty roster decide is refused and opens
// nothing, and cancel goes back to the menu.
TEST_F(BriefingOperationsTest, WithoutUnitsTheRosterRefusesEveryOperation) {
  const struct {
    int32_t entry;
    int32_t help;
    int16_t screen;
  } cases[] = {
      {BriefingTop::kEntryDesign, BriefingListBase::kHelpDesignFirst, kScreenDesign},
      {BriefingTop::kEntryDesignAll, BriefingListBase::kHelpDesignFirst, kScreenDesignAll},
      {BriefingTop::kEntryDevelop, BriefingListBase::kHelpDevelop, kScreenDevelop},
      {BriefingTop::kEntryExchange, BriefingListBase::kHelpExchange, kScreenExchange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Open(c.entry, {});
    EXPECT_EQ(task_->GetMessageLine(), c.help - 300000);
    EXPECT_EQ(Roster()->GetCursorEntry(), -1);
    SoundTest::TakePlayedEffects();
    Frame(Input::kConfirm);
    Frame(Input::kCallFunction);
    Frame();
    const std::vector<std::string> played = SoundTest::TakePlayedEffects();
    EXPECT_NE(std::find(played.begin(), played.end(), "sa00070.hqa"), played.end());
    EXPECT_EQ(task_->GetTask(c.screen), nullptr);
    EXPECT_TRUE(RosterActive());
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return MenuActive(); }));
    EXPECT_EQ(task_->GetTask(kScreenListUnit), nullptr);
    EXPECT_EQ(task_->GetMessageLine(), BriefingTop::kHelp - 300000);
  }
}

// The roster opens each operation for the unit under its cursor, not for
// the first one that would do: a unit without targets or offers is
// refused where it stands, and the roster shows the operation's result.
TEST_F(BriefingOperationsTest, TheRosterOperatesOnTheUnitUnderItsCursor) {
  Military::Machine* lancer = Add(kLancerHeavy);
  Military::Machine* vanguard = Add(kVanguard);
  vanguard->level = 4;
  ASSERT_TRUE(GetDevelopTargets(lancer).empty());
  // Development: the first row develops into nothing and is refused.
  Open(BriefingTop::kEntryDevelop, {0});
  Frame();
  EXPECT_EQ(task_->GetTask(kScreenDevelop), nullptr);
  EXPECT_TRUE(RosterActive());
  Pick(1);
  BriefingDevelop* develop = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    develop = dynamic_cast<BriefingDevelop*>(task_->GetTask(kScreenDevelop));
    return develop != nullptr && develop->GetState() == CommonLayout::UnitDevelopBase::kInput;
  }));
  EXPECT_TRUE(Roster()->IsSuspended()) << "the roster waits behind the screen";
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをSentinelに開発しますか？");
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return RosterActive(); }));
  EXPECT_EQ(vanguard->getSpecId(), kSentinel);
  EXPECT_EQ(Roster()->GetCursor(), 1) << "the roster comes back where it was";
  EXPECT_EQ(Roster()->GetOperationResult(), 1);
  EXPECT_EQ(task_->GetMessageLine(), BriefingListBase::kHelpDevelop - 300000);
  ASSERT_TRUE(Back());
  EXPECT_EQ(lancer->getSpecId(), kLancerHeavy);

  // Exchange: the machine under the cursor is the one offered for.
  Open(BriefingTop::kEntryExchange, {1});
  BriefingExchange* exchange = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    exchange = dynamic_cast<BriefingExchange*>(task_->GetTask(kScreenExchange));
    return exchange != nullptr && exchange->GetState() == BriefingExchange::kInput;
  }));
  const auto ids = [](const std::vector<Database::MachineSpec>& specs) {
    std::vector<Database::SpecId> out;
    for (const Database::MachineSpec& spec : specs) out.push_back(spec.GetId());
    return out;
  };
  EXPECT_EQ(ids(exchange->GetOffers()), ids(DrawOffers(vanguard, task_->GetExchangePool())));
  EXPECT_FALSE(exchange->GetOffers().empty());
  Frame(Input::kCancel);
  ASSERT_TRUE(Back());
  EXPECT_EQ(rosterResult_, 0);
  EXPECT_EQ(vanguard->getSpecId(), kSentinel);
}

// Design mode: the first decide picks a unit (decide on it again or cancel
// forgets it), a pair that designs nothing is refused with the pick kept,
// and a pair that designs a unit opens the design screen for both; the
// function key opens the design list.
TEST_F(BriefingOperationsTest, TheDesignRosterPairsThePickedUnitWithTheOneUnderTheCursor) {
  Add(kLancerHeavy);
  Add(kVanguard);
  Add(kLancer);
  ASSERT_FALSE(
      FindDesignResult(Briefing::BBUnitList::GetMachine(0), Briefing::BBUnitList::GetMachine(1)));
  Open(BriefingTop::kEntryDesign, {1});
  BriefingListUnitDesign* roster = dynamic_cast<BriefingListUnitDesign*>(Roster());
  ASSERT_NE(roster, nullptr);
  EXPECT_EQ(roster->GetPicked(), 1);
  EXPECT_EQ(task_->GetMessageLine(), BriefingListBase::kHelpDesignSecond - 300000);
  Pick(1);
  EXPECT_EQ(roster->GetPicked(), -1) << "decide on the picked unit forgets it";
  EXPECT_EQ(task_->GetMessageLine(), BriefingListBase::kHelpDesignFirst - 300000);
  Pick(1);
  Frame(Input::kCancel);
  EXPECT_EQ(roster->GetPicked(), -1) << "cancel forgets the pick";
  ASSERT_TRUE(RosterActive()) << "and leaves the roster open";
  // The function key: the design list, whose end hands the roster back.
  Frame(Input::kCallFunction);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenDesignAll) != nullptr; }));
  EXPECT_EQ(AwaitDialog(), "Titanを生産リストに登録しますか？");
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return RosterActive(); }));
  EXPECT_FALSE(Producible(kTitan));
  Pick(1);
  SoundTest::TakePlayedEffects();
  Pick(0);
  const std::vector<std::string> played = SoundTest::TakePlayedEffects();
  EXPECT_NE(std::find(played.begin(), played.end(), "sa00070.hqa"), played.end());
  EXPECT_EQ(roster->GetPicked(), 1);
  EXPECT_EQ(task_->GetTask(kScreenDesign), nullptr);
  Pick(2);
  EXPECT_EQ(AwaitDialog(), "Titanを生産リストに登録しますか？");
  const LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  EXPECT_EQ(room->GetNodeText(BriefingDesignBase::kLayoutName, "S_SrcA_Name")->GetText(),
            std::string("Vanguard"));
  EXPECT_EQ(room->GetNodeText(BriefingDesignBase::kLayoutName, "S_SrcB_Name")->GetText(),
            std::string("Lancer"));
  EXPECT_EQ(Answer(Input::kConfirm), Text("d00181"));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return RosterActive(); }));
  EXPECT_EQ(roster->GetPicked(), -1) << "the pick is spent";
  EXPECT_TRUE(Producible(kTitan));
  ASSERT_TRUE(Back());
}

// The roster's rows take the pointer: a row under it becomes the cursor,
// a click on a row decides on it, the second button closes the roster.
TEST_F(BriefingOperationsTest, TheRosterRowsTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  Add(kLancerHeavy);
  Add(kVanguard)->level = 4;
  Open(BriefingTop::kEntryDevelop, {});
  const std::vector<Spot> rows = DrawnSpots(BriefingListBase::kLayoutName, "ListRowBtn");
  ASSERT_EQ(rows.size(), 2u);
  Hover(rows[1]);
  EXPECT_EQ(Roster()->GetCursor(), 1);
  Hover(rows[0]);
  EXPECT_EQ(Roster()->GetCursor(), 0);
  Click(rows[1]);
  BriefingDevelop* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<BriefingDevelop*>(task_->GetTask(kScreenDevelop));
    return screen != nullptr && screen->GetState() == CommonLayout::UnitDevelopBase::kInput;
  }));
  Frame(Input::kConfirm);
  EXPECT_EQ(AwaitDialog(), "VanguardをSentinelに開発しますか？");
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenDialog) == nullptr; }));
  ASSERT_TRUE(
      RunUntil([&] { return screen->GetState() == CommonLayout::UnitDevelopBase::kInput; }));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return RosterActive(); }));
  EXPECT_EQ(Roster()->GetCursor(), 1);
  PointerFrame(Input::kNoPointer, Input::kNoPointer, Input::kSecondPointer);
  PointerFrame(Input::kNoPointer, Input::kNoPointer, 0, Input::kSecondPointer);
  ASSERT_TRUE(RunUntil([&] { return MenuActive(); }));
}

}  // namespace
}  // namespace BriefingRoom
