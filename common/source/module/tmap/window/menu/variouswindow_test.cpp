#include "common/source/module/tmap/window/menu/variouswindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <string>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/sally/testsupport/sortiestage.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/fonteddevice.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kCycleFrame = 1.0f / 59.94f;
constexpr auto kCycleWaitLimit = std::chrono::seconds(30);
// Pad bits.
constexpr uint32_t kCycleUp = 0x04;
constexpr uint32_t kCycleNextPage = 0x08;
constexpr uint32_t kCycleDown = 0x10;
constexpr uint32_t kCyclePreviousPage = 0x20;
constexpr uint32_t kCycleStatus = 0x40;
constexpr uint32_t kCycleDecide = 0x80;
constexpr uint32_t kCycleModifier = 0x200;
constexpr uint32_t kCyclePreviousArmy = 0x400;
constexpr uint32_t kCycleNextArmy = 0x800;
// The options field of the modified first shoulder button's shortcut.
constexpr size_t kCycleFirstShoulderShortcut = 28;

// The sortie stage in the player phase: group 0's warship at (2, 4) with
// its master out at (6, 3); an allied warship (army 2) and three enemies
// (army 3) each head a group of their own. The top input state runs, the
// troops table is resident, and the modified first shoulder button opens
// the information cycle.
class InformationCycleTest : public SortieStageTest {
 protected:
  void SetUp() override {
    SortieStageTest::SetUp();
    if (HasFatalFailure()) return;
    world_->GetStage()->SwitchMap(0);
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      b.triggered = held_ & ~previous_;
      b.repeat = b.triggered;
      b.released = previous_ & ~held_;
      b.held = held_;
      previous_ = held_;
      Input::ClearMouseState(m);
    });
    shortcut_ = SystemBuffer::GetConfigParameter().Get(kCycleFirstShoulderShortcut);
    SystemBuffer::GetConfigParameter().Set(kCycleFirstShoulderShortcut, VariousWindow::kShortcut);
    // The list's row layout, scroll bar and marks come from the external
    // folder.
    ASSERT_TRUE(LayoutSample::PutSampleData("."));
    zip_ = LayoutSample::BuildTroopsTablePackage();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip_.data()), zip_.size(),
                              TroopsInformation::kLayoutName);
    for (int i = 0; i < 600 && !layouts.IsPackageReady(TroopsInformation::kLayoutName); ++i)
      layouts.UpdateNoInput(0.0f);
    ASSERT_TRUE(layouts.IsPackageReady(TroopsInformation::kLayoutName));

    Military::Group* group = Military::Buffers::get(0)->getGroup(0);
    Military::Member* master = NewMember(MoveTest::kPlayerUnit, kSortiePilot);
    owned_.push_back(std::make_unique<Unit>(master));
    units_["M"] = owned_.back().get();
    ASSERT_TRUE(group->setMaster(master));
    ASSERT_NO_FATAL_FAILURE(Put("g0", 2, 4));
    ASSERT_NO_FATAL_FAILURE(PutAll({{"M", 6, 3}, {"Ally", 8, 1}, {"E1", 7, 6}}));
    map_->SetCursorCell({0, 0});
    first_ = new FirstCommandOperation();
    first_->SetStage(world_->GetStage());
    registry_.AddTask(first_, Task::kPriorityLast);
    registry_.MergeNewTasks();
  }
  void TearDown() override {
    registry_.DestroyTasks();
    if (loadedMessages_) Language::UnloadTable("messagestring");
    SystemBuffer::GetConfigParameter().Set(kCycleFirstShoulderShortcut, shortcut_);
    MapControllerOperation::ClearCommandTaskFactories();
    Input::SetDeviceSource(nullptr);
    SortieStageTest::TearDown();
    LayoutAnime::GetGlobalManager().RemoveLayout(TroopsInformation::kLayoutName, true);
  }

  void Frame(uint32_t held) {
    held_ = held;
    Input::Update(&buttons_, &mouse_, 1.0f);
    LayoutAnime::GetGlobalManager().Update(kCycleFrame, mouse_);
    RunStageFrame(TaskParam{&buttons_, &mouse_, kCycleFrame, 0});
    if (Task* window = registry_.FindTask(TroopsInformation::kTypeId))
      window->Draw(TaskParam{nullptr, nullptr, 0.0f, 0});
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  bool RunUntil(const std::function<bool()>& done, uint32_t held = 0) {
    const auto until = std::chrono::steady_clock::now() + kCycleWaitLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame(held);
    }
    return true;
  }
  TroopsInformation* Troops() const {
    return dynamic_cast<TroopsInformation*>(registry_.FindTask(TroopsInformation::kTypeId));
  }
  VariousWindow* Cycle() const {
    for (Task* t : registry_.GetLiveTasks()) {
      auto* cycle = dynamic_cast<VariousWindow*>(t);
      if (cycle != nullptr && cycle->GetState() != Task::kEnded) return cycle;
    }
    return nullptr;
  }
  // The modifier held and the first shoulder button pressed under it.
  void Switch() {
    Frame(kCycleModifier);
    Frame(kCycleModifier | kCyclePreviousArmy);
    Frame(kCycleModifier);
  }
  // The shortcut switched and let go: the troops information takes the
  // pad once it has opened. Call as ASSERT_NO_FATAL_FAILURE(OpenTroops(&t)).
  void OpenTroops(TroopsInformation** troops) {
    Switch();
    Frame(0);
    *troops = Troops();
    ASSERT_NE(*troops, nullptr);
    TroopsInformation* list = *troops;
    ASSERT_TRUE(RunUntil([list] { return list->state == TroopsInformation::kInput; }));
  }
  std::string Text(const char* node) const {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(TroopsInformation::kLayoutName);
    auto* text =
        package != nullptr ? package->GetNodeText(TroopsInformation::kLayoutName, node) : nullptr;
    const char* words = text != nullptr ? text->GetText() : nullptr;
    return words != nullptr ? words : "";
  }

  // A node of the list's layout ("unitTable") or of its row layout.
  LayoutAnime::LayoutNodeText* TextNode(const char* layout, const char* node) const {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(TroopsInformation::kLayoutName);
    if (package != nullptr && layout != std::string(TroopsInformation::kLayoutName))
      package = package->FindSubPackage(layout);
    return package != nullptr ? package->GetNodeText(layout, node) : nullptr;
  }
  bool Visible(const char* layout, const char* node) const {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(TroopsInformation::kLayoutName);
    if (package != nullptr && layout != std::string(TroopsInformation::kLayoutName))
      package = package->FindSubPackage(layout);
    const LayoutAnime::LayoutNodeBase* n =
        package != nullptr ? package->FindNode(layout, node) : nullptr;
    return n != nullptr && n->IsVisible();
  }

  FirstCommandOperation* first_ = nullptr;
  bool loadedMessages_ = false;
  std::string zip_;
  uint8_t shortcut_ = 0;
};

// The shortcut opens the cycle on the troops information, which takes no
// input while the modifier is held; the next switch waits until the list
// can close, then opens the quest list; letting go of the modifier ends
// the cycle and hands the input to the window on screen.
TEST_F(InformationCycleTest, TheModifiedShortcutCyclesTheWindowsAndReleaseHandsOverTheInput) {
  InstallInformationPanelTasks();
  Switch();
  VariousWindow* cycle = Cycle();
  ASSERT_NE(cycle, nullptr);
  TroopsInformation* troops = Troops();
  ASSERT_NE(troops, nullptr);
  EXPECT_FALSE(troops->IsInputEnabled());
  EXPECT_EQ(cycle->step, VariousWindow::kTroops);
  // Still fading in: the list refuses to close and the cycle stays.
  ASSERT_NE(troops->state, TroopsInformation::kInput);
  Frame(kCycleModifier | kCyclePreviousArmy);
  Frame(kCycleModifier);
  EXPECT_EQ(cycle->step, VariousWindow::kTroops);
  ASSERT_TRUE(
      RunUntil([troops] { return troops->state == TroopsInformation::kInput; }, kCycleModifier));
  // The pad does not reach the list while the cycle holds it.
  Frame(kCycleModifier | kCycleDown);
  EXPECT_EQ(troops->cursor[0], 0);
  Frame(kCycleModifier);
  Frame(kCycleModifier | kCyclePreviousArmy);
  EXPECT_EQ(cycle->step, VariousWindow::kQuests);
  EXPECT_GE(troops->state, TroopsInformation::kFadeOutStart);
  Task* quests = registry_.FindTask(QuestList::kTypeId);
  ASSERT_NE(quests, nullptr);
  EXPECT_FALSE(quests->IsInputEnabled());
  // Released: the cycle ends; the list fades out and goes.
  Frame(0);
  EXPECT_EQ(Cycle(), nullptr);
  EXPECT_TRUE(RunUntil(
      [this] { return Troops() == nullptr && registry_.FindTask(QuestList::kTypeId) == nullptr; }));

  // Released on the first window: the troops information takes the pad.
  Switch();
  ASSERT_NE(Troops(), nullptr);
  Frame(0);
  EXPECT_EQ(Cycle(), nullptr);
  EXPECT_TRUE(Troops()->IsInputEnabled());
  ASSERT_TRUE(RunUntil([this] { return Troops()->state == TroopsInformation::kInput; }));
  Press(0x100);
  EXPECT_TRUE(RunUntil([this] { return Troops() == nullptr; }));
}

// Through the pad: the armies with units in turn, the rows wrapping only
// on a new press, the column pages, the status panel, and decide moving
// the map cursor to the unit.
TEST_F(InformationCycleTest, TheTroopsListFollowsThePad) {
  TroopsInformation* troops = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTroops(&troops));
  // Player: the warship heading group 1, then its master.
  ASSERT_EQ(troops->army, 0);
  ASSERT_EQ(troops->counts[0], 2);
  EXPECT_EQ(troops->lists[0][0].unit, units_.at("g0"));
  EXPECT_EQ(troops->lists[0][1].unit, units_.at("M"));
  EXPECT_EQ(Text("MaxIndex"), ToFullWidthNumber(2, 0));
  int32_t help = 0;
  int32_t hide = 0;
  troops->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, 4780);
  // Only the player's army has units in this registry (no stage task
  // lists the computer armies): the army keys keep it and say nothing.
  for (uint32_t key : {kCycleNextArmy, kCyclePreviousArmy}) {
    Press(key);
    EXPECT_EQ(troops->army, 0) << key;
  }
  // Rows: up on the first row wraps to the last only on a new press.
  Press(kCycleDown);
  EXPECT_EQ(troops->cursor[0], 1);
  EXPECT_EQ(Text("CurrentIndex"), ToFullWidthNumber(2, 0));
  Frame(kCycleDown);
  EXPECT_EQ(troops->cursor[0], 0) << "a new press on the last row wraps";
  Frame(0);
  Press(kCycleUp);
  EXPECT_EQ(troops->cursor[0], 1);
  EXPECT_EQ(troops->top[0], 0);
  // Pages: the master rides no platform, so the platform page is passed
  // over going forward (to the machine page) and backward (to the pilot's).
  struct PageStep {
    uint32_t key;
    uint8_t page;
  } const pages[] = {{kCycleNextPage, TroopsInformation::kPagePilot},
                     {kCycleNextPage, TroopsInformation::kPageMachine},
                     {kCyclePreviousPage, TroopsInformation::kPagePilot},
                     {kCyclePreviousPage, TroopsInformation::kPageMachine}};
  for (const PageStep& s : pages) {
    Press(s.key);
    EXPECT_EQ(troops->page, s.page) << s.key;
  }
  // The status panel of the cursor's unit hides the list until it ends;
  // the list comes back with the same cursor.
  Frame(kCycleStatus);
  EXPECT_EQ(troops->state, TroopsInformation::kStatusOpen);
  Frame(kCycleDown);
  EXPECT_EQ(troops->cursor[0], 1) << "no input while the panel is open";
  registry_.EndTask(StatusPanel::kTypeId);
  ASSERT_TRUE(RunUntil([troops] { return troops->state == TroopsInformation::kInput; }));
  EXPECT_EQ(troops->cursor[0], 1);
  // Decide: the map cursor goes to the master and the list closes.
  Frame(kCycleDecide);
  const auto* move = dynamic_cast<const MoveCursor*>(registry_.FindTask(MoveCursor::kTypeId));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetTarget(), units_.at("M")->cell);
  EXPECT_TRUE(RunUntil([this] { return Troops() == nullptr; }));
}

// A unit riding a carrier platform has the platform page; the status
// panel it opens there is the platform's, and it shows the rider: the
// same unit as the machine page's panel.
TEST_F(InformationCycleTest, ThePlatformPagesStatusPanelShowsThePlatformsRider) {
  owned_.push_back(std::make_unique<Unit>(NewMember("G1300U00300", nullptr)));
  Unit* deck = owned_.back().get();
  Unit* master = units_.at("M");
  ASSERT_TRUE(deck->GetMember()->isSfs());
  struct Carry {
    Unit* platform;
    Unit* rider;
    Carry(Unit* p, Unit* r) : platform(p), rider(r) {
      platform->rider = rider;
      rider->mount = platform;
    }
    ~Carry() {
      platform->rider = nullptr;
      rider->mount = nullptr;
    }
  } const carry(deck, master);
  TroopsInformation* troops = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTroops(&troops));
  Press(kCycleDown);
  ASSERT_EQ(troops->CursorEntry()->unit, master);
  const auto shown = [this]() -> const Unit* {
    const auto* panel = dynamic_cast<const StatusPanel*>(registry_.FindTask(StatusPanel::kTypeId));
    return panel != nullptr ? panel->GetShownUnit() : nullptr;
  };
  for (const uint8_t page : {TroopsInformation::kPagePilot, TroopsInformation::kPagePlatform}) {
    SCOPED_TRACE(page);
    Press(kCycleNextPage);
    ASSERT_EQ(troops->page, page);
    Frame(kCycleStatus);
    ASSERT_EQ(troops->state, TroopsInformation::kStatusOpen);
    EXPECT_EQ(shown(), master);
    registry_.EndTask(StatusPanel::kTypeId);
    ASSERT_TRUE(RunUntil([troops] { return troops->state == TroopsInformation::kInput; }));
  }
}

// The player's lines, group slot by group slot: the warship heading
// group 1, its master, then the master's carrier platform that carries
// nobody; the raid group 2 in team-slot order (its first member heads it),
// then the one of its members' platforms that is crewed and free (a
// platform with a rider shows on the rider's line, a piloted one is no
// carrier); group 3, whose warship is not on the map, has no lines though
// its member is. The pad walks the rows and decide takes the map cursor to
// the free platform.
TEST_F(InformationCycleTest, ThePlayersListHasGroupsInSlotOrderWithRaidMembersAndFreePlatforms) {
  Military::Buffers* pool = Military::Buffers::get(0);
  Military::Group* first = pool->getGroup(0);
  Military::Group* raid = pool->getGroup(1);
  Military::Group* outOnDispatch = pool->getGroup(2);
  ASSERT_TRUE(raid->isRaid());
  const auto add = [this](const std::string& name, Military::Member* member) {
    ASSERT_NE(member, nullptr) << name;
    owned_.push_back(std::make_unique<Unit>(member));
    units_[name] = owned_.back().get();
  };
  constexpr const char* kPlatform = "G1300U00300";
  ASSERT_NO_FATAL_FAILURE(add("MasterDeck", NewMember(kPlatform, nullptr)));
  ASSERT_NO_FATAL_FAILURE(add("R2", NewMember(MoveTest::kPlayerUnit, kSortiePilot)));
  ASSERT_NO_FATAL_FAILURE(add("Deck1", NewMember(kPlatform, nullptr)));
  ASSERT_NO_FATAL_FAILURE(add("Deck2", NewMember(kPlatform, nullptr)));
  ASSERT_NO_FATAL_FAILURE(add("PilotedDeck", NewMember(kPlatform, kSortiePilot)));
  ASSERT_NO_FATAL_FAILURE(add("R3", NewMember(MoveTest::kPlayerUnit, kSortiePilot)));
  ASSERT_NO_FATAL_FAILURE(add("Rider", NewMember(MoveTest::kPlayerUnit, kSortiePilot)));
  ASSERT_NO_FATAL_FAILURE(add("g2", Leader(2)));
  ASSERT_NO_FATAL_FAILURE(add("Crew2", NewMember(MoveTest::kPlayerUnit, kSortiePilot)));
  for (const char* deck : {"MasterDeck", "Deck1", "Deck2", "PilotedDeck"})
    ASSERT_TRUE(units_.at(deck)->GetMember()->isSfs()) << deck;
  ASSERT_TRUE(first->setMasterSfs(units_.at("MasterDeck")->GetMember()));
  ASSERT_TRUE(raid->teams[0].setMember(1, units_.at("R2")->GetMember()));
  ASSERT_TRUE(raid->teams[0].setMember(2, units_.at("R3")->GetMember()));
  ASSERT_TRUE(raid->teams[0].setSfsMember(0, units_.at("Deck1")->GetMember()));
  ASSERT_TRUE(raid->teams[0].setSfsMember(1, units_.at("Deck2")->GetMember()));
  ASSERT_TRUE(raid->teams[0].setSfsMember(2, units_.at("PilotedDeck")->GetMember()));
  ASSERT_TRUE(outOnDispatch->teams[0].setMember(0, units_.at("Crew2")->GetMember()));
  ASSERT_NO_FATAL_FAILURE(PutAll({{"MasterDeck", 0, 6},
                                  {"g1", 1, 1},
                                  {"R2", 1, 2},
                                  {"Deck1", 3, 1},
                                  {"Deck2", 3, 2},
                                  {"PilotedDeck", 5, 5},
                                  {"R3", 0, 3},
                                  {"Crew2", 9, 5}}));
  // The second platform carries a rider of its own group (let go before
  // the units go, whatever the outcome).
  struct Carry {
    Unit* platform;
    Unit* rider;
    Carry(Unit* p, Unit* r) : platform(p), rider(r) {
      platform->rider = rider;
      rider->mount = platform;
    }
    ~Carry() {
      platform->rider = nullptr;
      rider->mount = nullptr;
    }
  } const carry(units_.at("Deck2"), units_.at("Rider"));

  TroopsInformation* troops = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTroops(&troops));
  ASSERT_EQ(troops->army, 0);
  struct Line {
    const char* unit;
    uint8_t head;
    uint8_t group;
  } const expected[] = {{"g0", 1, 1}, {"M", 0, 1},  {"MasterDeck", 0, 1}, {"g1", 1, 2},
                        {"R2", 0, 2}, {"R3", 0, 2}, {"Deck1", 0, 2}};
  ASSERT_EQ(troops->counts[0], static_cast<int>(std::size(expected)));
  EXPECT_EQ(Text("MaxIndex"), ToFullWidthNumber(static_cast<int>(std::size(expected)), 0));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TroopsInformation::Entry& entry = troops->lists[0][i];
    EXPECT_EQ(entry.unit, units_.at(expected[i].unit)) << i;
    EXPECT_EQ(entry.head, expected[i].head) << expected[i].unit;
    EXPECT_EQ(entry.groupNumber, expected[i].group) << expected[i].unit;
  }
  // Up from the first row wraps to the last: the free platform.
  Press(kCycleUp);
  EXPECT_EQ(troops->cursor[0], static_cast<int>(std::size(expected)) - 1);
  Frame(kCycleDecide);
  const auto* move = dynamic_cast<const MoveCursor*>(registry_.FindTask(MoveCursor::kTypeId));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetTarget(), units_.at("Deck1")->cell);
  EXPECT_TRUE(RunUntil([this] { return Troops() == nullptr; }));
}

// The columns of the pages, read back from the layouts after the pad
// moved the cursor to the master and the pages: the aptitude letters of
// its machine, the pilot's stats and counts, the row's tension text at a
// high level, and the mark of the unit whose loss ends the stage, in the
// detail area and its row.
TEST_F(InformationCycleTest, EachPageShowsItsColumnsForTheCursorsUnit) {
  ASSERT_EQ(Language::FindTable("messagestring"), nullptr);
  loadedMessages_ = Language::LoadTable("messagestring");
  ASSERT_TRUE(loadedMessages_);
  Unit* master = units_.at("M");
  master->settings.flags |= Setting1::kFlagGameOverMark;
  master->SetTensionLevel(4);
  const Military::Character* pilot = master->GetCharacter(0);
  ASSERT_NE(pilot, nullptr);
  ASSERT_TRUE(pilot->isRegularCharacter());
  ASSERT_EQ(master->GetMember()->getPilotTensionLevel(), 4);
  TroopsInformation* troops = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTroops(&troops));
  const char* table = TroopsInformation::kLayoutName;
  const char* row = LayoutSample::kTroopsRowLayoutName;
  LayoutAnime::LayAniPackage* tablePackage = LayoutAnime::GetGlobalManager().FindPackage(table);
  const auto teamLine = [tablePackage, table] {
    const auto* line = tablePackage->GetNodeSwitch(table, "TeamTextSwitch");
    return line != nullptr ? line->GetSwitchIndex() : -1;
  };
  EXPECT_FALSE(Visible(table, "IsBikkuri")) << "the warship carries no mark";
  EXPECT_EQ(teamLine(), 0) << "the warship's line";
  Press(kCycleDown);
  ASSERT_EQ(troops->CursorEntry()->unit, master);
  EXPECT_EQ(teamLine(), 1) << "the master's line";
  EXPECT_FALSE(Visible(table, "IsLeader"));
  EXPECT_TRUE(Visible(table, "IsBikkuri"));
  // The row layout is filled anew per row: the master's is the last.
  EXPECT_TRUE(Visible(row, "IsBikkuri"));
  EXPECT_FALSE(Visible(table, "IsVisibleGet")) << "a player's unit has no get gauge";
  // The bar knows the list; the cursor row's name has its marquee.
  ASSERT_NE(troops->scrollBar, nullptr);
  EXPECT_EQ(troops->scrollBar->GetTotal(), 2);
  EXPECT_EQ(troops->scrollBar->GetVisible(), 2);
  EXPECT_NE(troops->marquee, nullptr);
  const Military::Machine* machine = master->GetMember()->getMachine();
  const char* aptitudes[] = {"SpaceValue", "SkyValue", "GroundValue", "SurfaceValue", "WaterValue"};
  for (int t = 0; t < 5; ++t) {
    const int a = machine->getAptitude(t, false);
    ASSERT_NE(TextNode(table, aptitudes[t]), nullptr) << aptitudes[t];
    EXPECT_EQ(TextNode(table, aptitudes[t])->GetStringId(),
              a >= 1 && a <= 5 ? 100915 + a - 1 : 100922)
        << aptitudes[t];
  }

  Press(kCycleNextPage);
  ASSERT_EQ(troops->page, TroopsInformation::kPagePilot);
  const struct {
    const char* node;
    int stat;
  } stats[] = {{"CommandValue", Military::Character::kCommand},
               {"ShootingValue", Military::Character::kShot},
               {"FightValue", Military::Character::kMartial},
               {"CharacterDefenseValue", Military::Character::kDefense},
               {"ReactionValue", Military::Character::kResponse},
               {"AwakeValue", Military::Character::kAwake},
               {"AssistanceValue", Military::Character::kAssistance},
               {"CommunicationValue", Military::Character::kCommunication},
               {"MaintenanceValue", Military::Character::kMaintenance},
               {"SteeringValue", Military::Character::kSteering},
               {"CharmValue", Military::Character::kCharm}};
  for (const auto& s : stats) {
    ASSERT_NE(TextNode(table, s.node), nullptr) << s.node;
    EXPECT_EQ(Text(s.node), ToFullWidthNumber(pilot->getStat(s.stat), 0)) << s.node;
  }
  EXPECT_EQ(Text("TotalDestroyCount"), ToFullWidthNumber(pilot->getTotalDestroyCount(), 0));
  ASSERT_NE(TextNode(row, "HighTensionText"), nullptr);
  EXPECT_EQ(TextNode(row, "HighTensionText")->GetStringId(), 105730);
  EXPECT_TRUE(Visible(row, "IsVisibleTension"));
  LayoutAnime::LayAniPackage* rows =
      LayoutAnime::GetGlobalManager().FindPackage(table)->FindSubPackage(row);
  ASSERT_NE(rows->GetNodeSwitch(row, "IsHighTension"), nullptr);
  EXPECT_EQ(rows->GetNodeSwitch(row, "IsHighTension")->GetSwitchIndex(), 0);
  // Every id the columns name has its words in the sample texts.
  ASSERT_FALSE(std::string(Database::GetMessageText(100922)).empty()) << "the texts are loaded";
  for (int32_t id : {105690, 105700, 105710, 105720, 105730, 105740, 100915, 100919})
    EXPECT_FALSE(std::string(Database::GetMessageText(id)).empty()) << id;
  Press(0x100);
  EXPECT_TRUE(RunUntil([this] { return Troops() == nullptr; }));
}

// The gauges of the rows and of the detail area draw for their own unit at
// their own sizes (the master's row, the cursor's, is drawn last): HP and
// EN on the machine page, tension and the pilot's experience on the
// pilot's. An enemy's row tells whether its machine can be produced: the
// plate for a machine with a product id, the mark once the player's
// product lists hold it; the player's rows show neither.
TEST_F(InformationCycleTest, TheRowsDrawTheirGaugesAndAnEnemysProductionMarks) {
  Unit* master = units_.at("M");
  master->hp = master->GetMaxHp() / 4;
  ASSERT_GT(master->GetMaxHp(), 0);
  // With the stage in the registry the computer armies are listed too.
  world_->GiveStageTo(registry_);
  TroopsInformation* troops = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTroops(&troops));
  Press(kCycleDown);
  ASSERT_EQ(troops->CursorEntry()->unit, master);
  const char* table = TroopsInformation::kLayoutName;
  const char* row = LayoutSample::kTroopsRowLayoutName;
  LayoutAnime::LayAniPackage* tablePackage = LayoutAnime::GetGlobalManager().FindPackage(table);
  ASSERT_NE(tablePackage, nullptr);
  LayoutAnime::LayAniPackage* rows = tablePackage->FindSubPackage(row);
  ASSERT_NE(rows, nullptr);
  // The width of a rectangle of a gauge sub-layout of `owner`.
  const auto width = [](LayoutAnime::LayAniPackage* owner, const char* gauge, const char* rect) {
    LayoutAnime::LayAniPackage* p = owner->FindSubPackage(gauge);
    const auto* r = p != nullptr ? p->GetNodeFillRect(gauge, rect) : nullptr;
    return r != nullptr ? r->GetSize().width : -1.0f;
  };
  EXPECT_FLOAT_EQ(width(rows, "HPGauge", "BaseRect"), 182.0f);
  EXPECT_NEAR(width(rows, "HPGauge", "GaugeRect"),
              182.0f * static_cast<float>(master->hp) / static_cast<float>(master->GetMaxHp()),
              0.01f);
  EXPECT_FLOAT_EQ(width(rows, "ENGauge", "BaseRect"), 92.0f);
  EXPECT_FLOAT_EQ(width(rows, "EXPGauge", "BaseRect"), 86.0f);
  EXPECT_TRUE(Visible(table, "IsVisibleExp")) << "the player's machine experience";
  EXPECT_FLOAT_EQ(width(tablePackage, "EXPGauge", "BaseRect"), 86.0f);
  EXPECT_FALSE(Visible(row, "RegistrationBg"));
  EXPECT_FALSE(Visible(row, "RegistrationIcon"));

  Press(kCycleNextPage);
  ASSERT_EQ(troops->page, TroopsInformation::kPagePilot);
  Frame(0);
  EXPECT_TRUE(Visible(row, "CharacterExpExternal"));
  EXPECT_FALSE(Visible(row, "UnitExpExternal"));
  EXPECT_FALSE(Visible(table, "IsVisibleExp")) << "only on the machine page";
  const Military::Character* pilot = master->GetCharacter(0);
  ASSERT_NE(pilot, nullptr);
  ASSERT_GT(pilot->getTensionMax(), 0);
  LayoutAnime::LayAniPackage* tension = rows->FindSubPackage("MPGauge");
  ASSERT_NE(tension, nullptr);
  const LayoutAnime::LayoutNodeBase* cursor = tension->FindNode("MPGauge", "MPCursor");
  ASSERT_NE(cursor, nullptr);
  EXPECT_NEAR(cursor->GetPosition().x,
              static_cast<float>(pilot->getTension()) / pilot->getTensionMax() * 173.0f, 0.01f);
  Press(kCyclePreviousPage);
  ASSERT_EQ(troops->page, TroopsInformation::kPageMachine);

  // On to the enemies (past the ally): three of one machine.
  Press(kCycleNextArmy);
  Press(kCycleNextArmy);
  ASSERT_EQ(troops->army, 3);
  Frame(0);
  const Unit* enemy = troops->CursorEntry()->unit;
  ASSERT_NE(enemy, nullptr);
  const Database::SpecId product = enemy->GetMember()->getMachine()->getProductId();
  ASSERT_FALSE(product.IsNone());
  EXPECT_TRUE(Visible(row, "RegistrationBg"));
  EXPECT_FALSE(Visible(row, "RegistrationIcon"));
  EXPECT_FALSE(Visible(row, "UnitExpExternal")) << "an enemy has no experience gauge";
  ASSERT_TRUE(Briefing::RegisterUnitProduct(product, false));
  Frame(0);
  EXPECT_TRUE(Visible(row, "RegistrationIcon"));
  Press(kCycleNextPage);
  Frame(0);
  EXPECT_FALSE(Visible(row, "RegistrationBg")) << "the pilot page tells of pilots";
  resetBriefingBuffers();
  Press(0x100);
  EXPECT_TRUE(RunUntil([this] { return Troops() == nullptr; }));
}

// The table as the player reads it, on each page of each army with units:
// no two words drawn in one frame cross each other (the rows of the list,
// their group headers and the detail area of the cursor's unit).
TEST_F(InformationCycleTest, NoTwoWordsOfTheTableCrossOnAnyPageOfAnyArmy) {
  // Texts are laid out only with a graphics device and the fonts (the
  // resident test fonts, so that full-width words have their widths).
  LanguageTest::FontedDevice device;
  if (!device.Start(1920.0f, 1080.0f, "troops table")) GTEST_SKIP() << "no graphics device";
  struct Layouts {
    TaskRegistry& registry;
    // The windows let go of their layouts before the fonts go.
    ~Layouts() {
      registry.DestroyTasks();
      LayoutAnime::SetTextDrawObserver(nullptr);
      LayoutAnime::GetGlobalManager().RemoveLayout(TroopsInformation::kLayoutName, true);
      LayoutAnime::GetGlobalManager().ResetTextureCache();
    }
  } layouts{registry_};
  loadedMessages_ = Language::LoadTable("messagestring");
  ASSERT_TRUE(loadedMessages_);
  world_->GiveStageTo(registry_);
  TroopsInformation* troops = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTroops(&troops));
  std::vector<LayoutAnime::DrawnText> words;
  LayoutAnime::SetTextDrawObserver([&words](const LayoutAnime::DrawnText& drawn) {
    if (!drawn.text.empty() && drawn.alpha > 0.5f && drawn.right > drawn.left)
      words.push_back(drawn);
  });
  std::vector<int> armies;
  int pagesSeen = 0;
  for (int a = 0; a < 6 && (armies.empty() || troops->army != armies.front()); ++a) {
    armies.push_back(troops->army);
    // The machine page first; the next-page key comes back to it.
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(testing::Message() << "army " << troops->army << " page " << int(troops->page));
      words.clear();
      Frame(0);
      ++pagesSeen;
      EXPECT_GE(words.size(), 10u) << "the table's words are drawn";
      for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = i + 1; j < words.size(); ++j) {
          const LayoutAnime::DrawnText& x = words[i];
          const LayoutAnime::DrawnText& y = words[j];
          EXPECT_FALSE(x.left < y.right && y.left < x.right && x.top < y.bottom && y.top < x.bottom)
              << x.layout << "/" << x.node << " \"" << x.text << "\" (" << x.left << ", " << x.top
              << ") - (" << x.right << ", " << x.bottom << ") crosses " << y.layout << "/" << y.node
              << " \"" << y.text << "\" (" << y.left << ", " << y.top << ") - (" << y.right << ", "
              << y.bottom << ")";
        }
      }
      Press(kCycleNextPage);
      if (troops->page == TroopsInformation::kPageMachine) break;
    }
    Press(kCycleNextArmy);
  }
  EXPECT_EQ(armies, (std::vector<int>{0, 2, 3})) << "the player, the ally and the enemies";
  EXPECT_GE(pagesSeen, 6);
  LayoutAnime::SetTextDrawObserver(nullptr);
  Press(0x100);
  EXPECT_TRUE(RunUntil([this] { return Troops() == nullptr; }));
}

}  // namespace
}  // namespace TMap
