// The player's map-weapon aiming driven by pad input on a real stage of
// the sample data, from the weapon window's hand-over to the battle
// control: facings, aim points, paths, picked targets and random targets,
// the confirmation menu, cancel step by step and back to the window.

#include "common/source/module/tmap/playerturn/select/mapweaponoperation.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/playerturn/testsupport/mapweaponpatch.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
using MW = MapWeaponOperation;
using Cells = std::vector<CellPos>;
using namespace MoveTest::MapWeapons;
constexpr float kMwFrame = 1.0f / 59.94f;
// The hook shape over every unit, with the attribute that hits a target's
// carrier platform too.
constexpr uint8_t kSweep = 32;
constexpr const char* kSweepPatch =
    "w['t_sweep'] = dict(base, name='Sweep', shape=n, number=32, map_type=0, attribute=18)\n"
    "unit(src, 'G1300U00100')['map_weapons'].append('t_sweep')\n";
constexpr auto kMwWaitLimit = std::chrono::seconds(60);

// The weapon window under the aiming: it is suspended and resumed by it
// and counts the times it was asked to show itself again.
class AimedWeaponWindow final : public Task, public AttackWeaponSource {
 public:
  AimedWeaponWindow() : Task(kTypeId, false) {}
  void Update(const TaskParam&) override {}
  Military::MachineWeapon GetSelectedWeapon() const override { return {}; }
  const std::vector<Unit*>* GetSelectedWeaponTargets() const override { return nullptr; }
  bool IsInWeaponRange(CellPos) const override { return false; }
  bool IsGroupCell(CellPos) const override { return false; }
  void Reopen() override { ++reopened; }
  int reopened = 0;
};

// P (the player's unit, facing up) at (4, 4) of a 10 x 8 plain; enemies
// E1 (4, 1), E2 (7, 5), E3 (1, 3); a friend F (4, 6).
class MapWeaponOperationTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(std::string(kPatch) + kSweepPatch); }

  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(BuildPlain({{0, true, false, MoveTest::kPlayerUnit, 4, 4, "P"},
                                        {3, true, false, MoveTest::kEnemyUnit, 4, 1, "E1"},
                                        {3, true, false, MoveTest::kEnemyUnit, 7, 5, "E2"},
                                        {3, true, false, MoveTest::kEnemyUnit, 1, 3, "E3"},
                                        {2, true, false, MoveTest::kEnemyUnit, 4, 6, "F"}}));
    // The cursor stays where it is when the aiming opens.
    SystemBuffer::GetConfigParameter().Set(1, 1);
    UseHeldButtons();
    PutWindowParts();
    const std::string zip = LayoutSample::BuildCommandPackage("command");
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), "command");
    for (int frame = 0; frame < 10 && !layouts.IsPackageReady("command"); ++frame)
      layouts.UpdateNoInput(0.0f);
    ASSERT_TRUE(layouts.IsPackageReady("command"));
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    MoveStageTest::TearDown();
  }
  // The stage of `units` on a 10 x 8 plain, its user "P" facing up under
  // the cursor.
  void BuildPlain(const std::vector<MoveTest::MoveUnitRecord>& units) {
    ASSERT_NE(world_->Build(2,
                            std::vector<std::vector<uint16_t>>(
                                8, std::vector<uint16_t>(10, MoveTest::kPlainCell)),
                            units),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    user_ = world_->Labelled("P");
    ASSERT_NE(user_, nullptr);
    user_->SetDirection(0, true);
    map_->SetCursorCell(user_->cell);
  }

  // The window and the aiming with the user's map weapon `number`.
  MW* Open(uint8_t number) {
    int index = -1;
    for (int n = 1; n <= user_->CountUsableWeapons(); ++n) {
      if (user_->GetUsableWeapon(n).getWeaponNumber() == number) index = n - 1;
    }
    EXPECT_GE(index, 0) << "weapon " << static_cast<int>(number);
    window_ = new AimedWeaponWindow();
    registry_.AddTask(window_, Task::kPriorityLast);
    auto* op = new MW(user_, index, false);
    op->SetStage(world_->GetStage());
    registry_.AddTask(op, Task::kPriorityLast);
    Frame(0);
    Frame(0);
    return op;
  }
  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kMwFrame);
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  template <typename Pred>
  bool RunUntil(Pred done) {
    return testsupport::RunFramesUntil(
        done, [this] { Frame(0); }, kMwWaitLimit);
  }
  void PointAt(CellPos cell) {
    map_->SetCursorCell(cell);
    Frame(0);
    ASSERT_TRUE(RunUntil([this] {
      return map_->IsCursorIdle(true) && registry_.FindTask(MoveCursor::kTypeId) == nullptr;
    }));
  }
  CommandMenu* Menu() const {
    auto* menu = dynamic_cast<CommandMenu*>(registry_.FindTask(CommandMenu::kTypeId));
    return menu != nullptr && menu->IsOpened() ? menu : nullptr;
  }
  // The confirmation menu opens with its one item; `attack` decides it,
  // else cancel closes it.
  void AnswerMenu(bool attack) {
    ASSERT_TRUE(RunUntil([this] { return Menu() != nullptr; }));
    std::vector<uint16_t> items;
    for (const CommandMenu::Item& item : Menu()->GetItems()) items.push_back(item.id);
    EXPECT_EQ(items, std::vector<uint16_t>{MW::kAttackItem});
    Press(attack ? Op::kPadDecide : Op::kPadCancel);
    ASSERT_TRUE(RunUntil([this] { return registry_.FindTask(CommandMenu::kTypeId) == nullptr; }));
  }
  BattleControlTask* Control() const {
    return dynamic_cast<BattleControlTask*>(registry_.FindTask(TaskType::kBattleControl));
  }
  // The units of the resolved battle's target side.
  std::vector<Unit*> Defenders(const BattleControlTask& control) const {
    std::vector<Unit*> out;
    for (const Combat::BattleParticipant& p : control.GetResolver().GetSideB())
      out.push_back(dynamic_cast<Unit*>(p.GetUnit()));
    return out;
  }
  std::vector<Unit*> Labels(std::initializer_list<const char*> labels) const {
    std::vector<Unit*> out;
    for (const char* label : labels) out.push_back(world_->Labelled(label));
    return out;
  }
  static bool Bright(const Unit* unit) { return (unit->drawFlags & Unit::kDrawBright) != 0; }
  int32_t Help(MW* op) const {
    int32_t id = 0;
    int32_t hide = 0;
    op->GetInformationMessageId(&id, &hide);
    return id;
  }

  Unit* user_ = nullptr;
  AimedWeaponWindow* window_ = nullptr;
};

TEST_F(MapWeaponOperationTest, ADirectionalWeaponTurnsThroughTheFacingsAndFiresTheChosenOne) {
  MW* op = Open(kHook);
  EXPECT_EQ(op->GetPlan(), (std::vector<int>{MW::kChooseFirst, MW::kConfirm, MW::kFinished}));
  EXPECT_EQ(window_->GetState(), Task::kSuspended) << "the window waits underneath";
  EXPECT_NE(map_->GetCursor()->flags & Cursor::kFlagTurnButtons, 0) << "turning buttons";
  EXPECT_NE(op->operationFlags & Op::kFlagCursorLocked, 0);
  EXPECT_EQ(Help(op), MW::kHelpDirection);
  EXPECT_EQ(op->GetActiveArea()->targets, Labels({"E1"}));
  EXPECT_TRUE(Bright(world_->Labelled("E1")));
  EXPECT_FALSE(Bright(world_->Labelled("E2")));
  // The pad does not move the locked cursor.
  Press(Op::kPadRight);
  EXPECT_EQ(map_->GetCursorCell(), user_->cell);

  struct Turn {
    uint32_t button;
    uint8_t direction;
    std::vector<const char*> lit;
  } turns[] = {{Op::kPadNextA, 1, {"E2"}},
               {Op::kPadPrevA, 0, {"E1"}},
               {Op::kPadPrevA, 3, {"E3"}},
               {Op::kPadPrevA, 2, {}}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(static_cast<int>(t.direction));
    Press(t.button);
    EXPECT_EQ(op->GetDirection(), t.direction);
    std::vector<Unit*> lit;
    for (const char* label : t.lit) lit.push_back(world_->Labelled(label));
    EXPECT_EQ(op->GetActiveArea()->targets, lit);
    for (Unit* enemy : Labels({"E1", "E2", "E3"})) {
      EXPECT_EQ(Bright(enemy), std::find(lit.begin(), lit.end(), enemy) != lit.end());
    }
  }
  EXPECT_EQ(user_->direction, 0) << "only the pieces turn until the attack is confirmed";
  Press(Op::kPadNextA);  // back to the left: E3
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetStep(), MW::kConfirm);
  EXPECT_EQ(map_->GetCursor()->flags & Cursor::kFlagTurnButtons, 0);
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(true));
  ASSERT_TRUE(RunUntil([this] { return Control() != nullptr; }));
  BattleControlTask* control = Control();
  EXPECT_TRUE(control->IsMapWeapon());
  EXPECT_EQ(Defenders(*control), Labels({"E3"}));
  ASSERT_EQ(control->GetResolver().GetSideA().size(), 1u);
  EXPECT_EQ(control->GetResolver().GetSideA()[0].GetUnit(), user_);
  EXPECT_EQ(user_->direction, 3) << "the user fires facing left";
  EXPECT_FALSE(registry_.IsTaskAlive(op));
  EXPECT_FALSE(registry_.IsTaskAlive(window_)) << "the window ends with the attack";
  EXPECT_EQ(window_->reopened, 0);
}

TEST_F(MapWeaponOperationTest, CancelGoesBackOneStepAndFromTheFirstBackToTheWindow) {
  MW* op = Open(kBarrage);
  EXPECT_EQ(op->GetPlan(),
            (std::vector<int>{MW::kChooseFirst, MW::kImpactArea, MW::kConfirm, MW::kFinished}));
  EXPECT_EQ(Help(op), MW::kHelpAimPoint);
  // A cell outside the reach (the user's own) is refused.
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst);
  // The aim point at E2: the plus lands there and the user turns to it.
  ASSERT_NO_FATAL_FAILURE(PointAt({7, 5}));
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetStep(), MW::kImpactArea);
  EXPECT_EQ(Help(op), MW::kHelpImpactArea);
  EXPECT_EQ(user_->direction, 1);
  EXPECT_EQ(op->GetActiveArea()->cells, (Cells{{7, 4}, {6, 5}, {7, 5}, {8, 5}, {7, 6}}));
  EXPECT_EQ(op->GetActiveArea()->targets, Labels({"E2"}));
  Press(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(false));
  EXPECT_EQ(op->GetStep(), MW::kImpactArea) << "the menu's cancel steps back once";
  Press(Op::kPadCancel);
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst);
  EXPECT_EQ(op->GetFlags() & MW::kFlagImpactActive, 0) << "the reach shows again";
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return !registry_.IsTaskAlive(op); }));
  EXPECT_EQ(user_->direction, 0) << "the user faces as before";
  EXPECT_NE(window_->GetState(), Task::kSuspended);
  EXPECT_TRUE(registry_.IsTaskAlive(window_));
  EXPECT_EQ(window_->reopened, 1);
  EXPECT_EQ(Control(), nullptr) << "nothing was resolved";
}

TEST_F(MapWeaponOperationTest, PickedTargetsAreTakenOnceAndTheMenusCancelDropsTheLast) {
  MW* op = Open(kPick);
  EXPECT_EQ(op->GetPlan(), (std::vector<int>{MW::kChooseFirst, MW::kPickTarget, MW::kPickTarget,
                                             MW::kConfirm, MW::kFinished}));
  EXPECT_EQ(Help(op), MW::kHelpPickTarget);
  ASSERT_NO_FATAL_FAILURE(PointAt({4, 1}));
  EXPECT_EQ(op->GetLockonUnit(), world_->Labelled("E1"));
  EXPECT_TRUE(op->HasLockonMarker());
  EXPECT_EQ(map_->GetCursor()->mode, Cursor::kModeSkill);
  Press(Op::kPadDecide);
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetPicked(), (Cells{{4, 1}})) << "the same cell is not picked twice";
  EXPECT_EQ(op->GetStep(), MW::kPickTarget);
  ASSERT_NO_FATAL_FAILURE(PointAt({7, 5}));
  Press(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(PointAt({1, 3}));
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetStep(), MW::kConfirm);
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(false));
  Frame(0);
  EXPECT_EQ(op->GetStep(), MW::kPickTarget);
  EXPECT_EQ(op->GetPicked(), (Cells{{4, 1}, {7, 5}}));
  EXPECT_EQ(op->GetActiveArea()->targets, Labels({"E1", "E2"}));
  Press(Op::kPadCancel);
  EXPECT_EQ(op->GetPicked(), (Cells{{4, 1}}));
  Press(Op::kPadDecide);  // E3 again (the cursor stayed on it)
  // A cell of the reach is taken even without an opponent on it: the
  // friend there is no target.
  ASSERT_NO_FATAL_FAILURE(PointAt({4, 6}));
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetStep(), MW::kConfirm);
  EXPECT_EQ(op->GetActiveArea()->targets, Labels({"E1", "E3"}));
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(true));
  ASSERT_TRUE(RunUntil([this] { return Control() != nullptr; }));
  EXPECT_EQ(Defenders(*Control()), Labels({"E1", "E3"}));
  EXPECT_EQ(Control()->IsMapWeapon(), true);
}

TEST_F(MapWeaponOperationTest, ALineWeaponSwitchesBetweenItsTwoPaths) {
  MW* op = Open(kLine);
  EXPECT_EQ(Help(op), MW::kHelpPathCell);
  ASSERT_NO_FATAL_FAILURE(PointAt({6, 2}));
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetStep(), MW::kChoosePath);
  EXPECT_EQ(Help(op), MW::kHelpChoosePath);
  EXPECT_NE(map_->GetCursor()->flags & Cursor::kFlagTurnButtons, 0);
  const Cells xThenY{{4, 4}, {5, 4}, {6, 4}, {6, 3}, {6, 2}};
  const Cells yThenX{{4, 4}, {4, 3}, {4, 2}, {5, 2}, {6, 2}};
  EXPECT_EQ(op->GetActiveArea()->cells, xThenY);
  Press(Op::kPadNextA);
  EXPECT_EQ(op->GetPathIndex(), 1);
  EXPECT_EQ(op->GetActiveArea()->cells, yThenX);
  // A path along a row has no second path: nothing to switch.
  Press(Op::kPadCancel);
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst);
  ASSERT_NO_FATAL_FAILURE(PointAt({8, 4}));
  Press(Op::kPadDecide);
  EXPECT_EQ(Help(op), MW::kHelpConfirmPath);
  Press(Op::kPadNextA);
  EXPECT_EQ(op->GetPathIndex(), 0);
  EXPECT_EQ(op->GetActiveArea()->cells, (Cells{{4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}}));
  Press(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(true));
  ASSERT_TRUE(RunUntil([this] { return Control() != nullptr; }));
  EXPECT_TRUE(Defenders(*Control()).empty()) << "no opponent on that row";
}

TEST_F(MapWeaponOperationTest, RandomTargetsAreAsManyAsTheCountAndFollowTheSeed) {
  std::vector<std::vector<Unit*>> drawn;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    MW* op = Open(kRandom);
    op->SetShuffleSeed(12345u);
    EXPECT_EQ(op->GetActiveArea()->targets.size(), 3u) << "all three enemies are in reach";
    Press(Op::kPadDecide);
    ASSERT_NO_FATAL_FAILURE(AnswerMenu(true));
    ASSERT_TRUE(RunUntil([this] { return Control() != nullptr; }));
    const std::vector<Unit*> targets = Defenders(*Control());
    EXPECT_EQ(targets.size(), 2u);
    for (Unit* t : targets) EXPECT_TRUE(op->GetArea(0, false)->HasTarget(t));
    EXPECT_NE(targets.front(), targets.back());
    drawn.push_back(targets);
    registry_.DestroyTasks();
  }
  EXPECT_EQ(drawn[0], drawn[1]);
}

// The pointer on a stage where P stands at (4, 0): without a 3-D camera a
// click's x is the ground's x, so a click at x lands on cell (x / 10, 0).
TEST_F(MapWeaponOperationTest, ClicksAimAndAClickOnADirectionalWeaponDecidesThreeFramesLater) {
  std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(10, MoveTest::kPlainCell));
  ASSERT_NE(world_->Build(2, cells,
                          {{0, true, false, MoveTest::kPlayerUnit, 4, 0, "P"},
                           {3, true, false, MoveTest::kEnemyUnit, 7, 1, "E"}}),
            nullptr);
  map_ = world_->GetMap();
  world_->GetStage()->SwitchMap(0);
  user_ = world_->Labelled("P");
  user_->SetDirection(1, true);
  map_->SetCursorCell(user_->cell);
  uint32_t pointer = 0;
  uint32_t pointerBefore = 0;
  float pointerX = 0.0f;
  Input::SetDeviceSource([&](Input::ButtonState& b, Input::MouseState& m, float) {
    b.triggered = held_ & ~previous_;
    b.repeat = b.triggered;
    b.released = previous_ & ~held_;
    b.held = held_;
    previous_ = held_;
    Input::ClearMouseState(m);
    m.released = pointerBefore & ~pointer;
    m.held = pointer;
    m.x = pointerX;
    m.y = 0.0f;
    pointerBefore = pointer;
  });
  const auto click = [&](float x) {
    pointerX = x;
    pointer = 0x1;
    Frame(0);
    pointer = 0;
    Frame(0);
  };
  Op::SetPointerDragState(0);

  MW* op = Open(kHook);
  click(45.0f);
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst) << "the decide waits";
  EXPECT_EQ(op->GetPendingDecide(), MW::kPendingFrames - 1);
  Frame(0);
  Frame(0);
  EXPECT_EQ(op->GetStep(), MW::kConfirm);
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(false));
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst);
  // A turn between the click and its decide calls the decide off.
  click(45.0f);
  Press(Op::kPadNextA);
  for (int i = 0; i < 4; ++i) Frame(0);
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst);
  EXPECT_EQ(op->GetDirection(), 2);
  // The cursor's turning buttons turn the aim like the shoulder buttons;
  // only the primary pointer button counts.
  Cursor::OnTurnButton(1, 0x1);
  EXPECT_EQ(op->GetDirection(), 3);
  Cursor::OnTurnButton(0, 0x1);
  Cursor::OnTurnButton(0, 0x2);
  EXPECT_EQ(op->GetDirection(), 2);
  registry_.DestroyTasks();

  // An aim point: a click on another cell moves the cursor there, a click
  // on the cursor's cell aims at once.
  op = Open(kBarrage);
  click(75.0f);
  ASSERT_TRUE(RunUntil([&] {
    return map_->GetCursorCell() == CellPos{7, 0} && map_->IsCursorIdle(true);
  }));
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst);
  click(75.0f);
  EXPECT_EQ(op->GetStep(), MW::kImpactArea);
  EXPECT_EQ(op->GetActiveArea()->cells, (Cells{{6, 0}, {7, 0}, {8, 0}, {7, 1}}));
  EXPECT_EQ(op->GetActiveArea()->targets, Labels({"E"}));
}

// A whole-map weapon (no cells, area kind 1, every unit): every unit on the
// map that is neither aboard nor flagged (state bit 1), the user too,
// shown with the all-range renderer, and all of them go to the battle.
TEST_F(MapWeaponOperationTest, AWholeMapWeaponTakesEveryUnitNotAboardOrFlagged) {
  Unit* aboard = world_->Labelled("E1");
  Unit* flagged = world_->Labelled("E3");
  aboard->state |= Unit::kStateAboard;
  flagged->state |= 1u << 1;
  MW* op = Open(kStorm);
  EXPECT_TRUE(op->GetActiveArea()->IsWholeMap());
  const auto sorted = [](std::vector<Unit*> units) {
    std::sort(units.begin(), units.end());
    return units;
  };
  const std::vector<Unit*> hit = Labels({"P", "E2", "F"});
  EXPECT_EQ(sorted(op->GetActiveArea()->targets), sorted(hit));
  EXPECT_NE(dynamic_cast<const CommandAllRangeRenderer*>(op->GetShownRenderer()), nullptr)
      << "the whole map is drawn, not a list of cells";
  aboard->state &= ~Unit::kStateAboard;
  flagged->state &= ~(1u << 1);
  Press(Op::kPadDecide);
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(true));
  ASSERT_TRUE(RunUntil([this] { return Control() != nullptr; }));
  EXPECT_EQ(sorted(Defenders(*Control())), sorted(hit));
}

// A rider on its carrier platform in the hook (the platform stands for it
// in the area): the battle takes the rider, and for a weapon that hits
// mounts too the platform right after it.
TEST_F(MapWeaponOperationTest, AWeaponHittingMountsAlsoTakesTheTargetsCarrierIntoTheBattle) {
  struct Case {
    uint8_t weapon;
    std::vector<const char*> defenders;
  } cases[] = {
      {kEveryone, {"S", "R"}},
      {kSweep, {"S", "R", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.weapon));
    registry_.DestroyTasks();
    ASSERT_NO_FATAL_FAILURE(BuildPlain({{0, true, false, MoveTest::kPlayerUnit, 4, 4, "P"},
                                        {3, true, false, "G1300U00200", 5, 0, "R"},
                                        {3, false, false, "G1300U00300", 5, 1, "C"},
                                        {3, true, false, MoveTest::kEnemyUnit, 4, 2, "S"}}));
    Unit* carrier = world_->Labelled("C");
    carrier->SetRider(world_->Labelled("R"));
    ASSERT_TRUE(carrier->IsCarrierPlatform());
    MW* op = Open(c.weapon);
    EXPECT_EQ(op->GetActiveArea()->targets, Labels({"S", "R"}));
    Press(Op::kPadDecide);
    ASSERT_NO_FATAL_FAILURE(AnswerMenu(true));
    ASSERT_TRUE(RunUntil([this] { return Control() != nullptr; }));
    const std::vector<Unit*> expected = [&] {
      std::vector<Unit*> out;
      for (const char* label : c.defenders) out.push_back(world_->Labelled(label));
      return out;
    }();
    EXPECT_EQ(Defenders(*Control()), expected);
  }
}

// A charge runs to a free cell of its reach along one of the two L-paths
// (a cell with a unit on it is refused); the path's opponents are hit.
TEST_F(MapWeaponOperationTest, AChargeNeedsAFreeEndCellAndHitsTheOpponentsOnItsPath) {
  MW* op = Open(kCharge);
  EXPECT_EQ(op->GetPlan(),
            (std::vector<int>{MW::kChooseFirst, MW::kChoosePath, MW::kConfirm, MW::kFinished}));
  EXPECT_EQ(Help(op), MW::kHelpPathCell);
  EXPECT_NE(dynamic_cast<const CommandRangeRenderer*>(op->GetShownRenderer()), nullptr);
  struct Refused {
    CellPos cell;
    const char* why;
  } refused[] = {{{7, 5}, "an enemy stands there"},
                 {{4, 6}, "a friend stands there"},
                 {{9, 7}, "out of reach"}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.why);
    ASSERT_NO_FATAL_FAILURE(PointAt(r.cell));
    Press(Op::kPadDecide);
    EXPECT_EQ(op->GetStep(), MW::kChooseFirst);
  }
  // To (7, 6): along x first it passes E2 at (7, 5); along y first it
  // passes only the friend at (4, 6).
  ASSERT_NO_FATAL_FAILURE(PointAt({7, 6}));
  Press(Op::kPadDecide);
  EXPECT_EQ(op->GetStep(), MW::kChoosePath);
  EXPECT_EQ(Help(op), MW::kHelpChoosePath);
  EXPECT_EQ(op->GetActiveArea()->cells, (Cells{{4, 4}, {5, 4}, {6, 4}, {7, 4}, {7, 5}, {7, 6}}));
  EXPECT_EQ(op->GetActiveArea()->targets, Labels({"E2"}));
  EXPECT_TRUE(Bright(world_->Labelled("E2")));
  EXPECT_NE(op->operationFlags & Op::kFlagCursorLocked, 0) << "the path step holds the cursor";
  Press(Op::kPadPrevA);
  EXPECT_EQ(op->GetPathIndex(), 1);
  EXPECT_TRUE(op->GetActiveArea()->targets.empty());
  EXPECT_FALSE(Bright(world_->Labelled("E2")));
  Press(Op::kPadNextA);
  EXPECT_EQ(op->GetActiveArea()->targets, Labels({"E2"}));
  Press(Op::kPadDecide);
  EXPECT_EQ(op->operationFlags & Op::kFlagCursorLocked, 0);
  ASSERT_NO_FATAL_FAILURE(AnswerMenu(true));
  ASSERT_TRUE(RunUntil([this] { return Control() != nullptr; }));
  EXPECT_EQ(Defenders(*Control()), Labels({"E2"}));
}

// A weapon that picks its targets from its area: with the options' "cursor
// to the target" the cursor starts on the next target in reading order
// after the user; releasing the first shoulder pair steps through the
// targets (wrapping), the second pair only under its own option.
TEST_F(MapWeaponOperationTest, TheShoulderButtonsStepThroughThePickableTargets) {
  SystemBuffer::ConfigParameter& config = SystemBuffer::GetConfigParameter();
  const uint8_t keep = config.Get(1);
  const uint8_t cycleA = config.Get(26);
  const uint8_t cycleB = config.Get(27);
  config.Set(1, 0);
  config.Set(26, 1);
  config.Set(27, 0);
  MW* op = Open(kPick);
  const auto settled = [this] {
    return RunUntil([this] {
      return map_->IsCursorIdle(true) && registry_.FindTask(MoveCursor::kTypeId) == nullptr;
    });
  };
  ASSERT_TRUE(settled());
  // In reading order: E1 (4, 1), E3 (1, 3), the user (4, 4), E2 (7, 5).
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{7, 5}));
  struct Step {
    uint32_t button;
    uint8_t optionB;
    CellPos cursor;
  } steps[] = {{Op::kPadNextA, 0, {4, 1}}, {Op::kPadNextA, 0, {1, 3}}, {Op::kPadPrevA, 0, {4, 1}},
               {Op::kPadPrevA, 0, {7, 5}}, {Op::kPadNextB, 0, {7, 5}}, {Op::kPadNextB, 1, {4, 1}},
               {Op::kPadPrevB, 1, {7, 5}}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "button " << s.button << " option " << int{s.optionB});
    config.Set(27, s.optionB);
    Press(s.button);
    ASSERT_TRUE(settled());
    EXPECT_EQ(map_->GetCursorCell(), s.cursor);
  }
  EXPECT_EQ(op->GetStep(), MW::kChooseFirst) << "stepping picks nothing";
  EXPECT_TRUE(op->GetPicked().empty());
  config.Set(1, keep);
  config.Set(26, cycleA);
  config.Set(27, cycleB);
}

}  // namespace
}  // namespace TMap
