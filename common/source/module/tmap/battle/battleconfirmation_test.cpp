#include "common/source/module/tmap/battle/battleconfirmation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/battle/counteraction.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using RulesTest::kPilot;
using RulesTest::kRifle;
using RulesTest::kUnit;
using Conf = BattleConfirmation;

constexpr uint8_t kPlayer = 0;
constexpr uint8_t kFriend = 2;
constexpr uint8_t kEnemy = 3;
constexpr uint16_t kSelection = 88;
constexpr auto kWaitLimit = std::chrono::seconds(30);
constexpr int16_t kMapSide = 8;
constexpr uint8_t kGroundLayer = 0;
constexpr size_t kWeaponRecords = 7;
constexpr size_t kWeaponsAt = 28;
constexpr size_t kWeaponSize = 36;
constexpr size_t kWeaponLayersAt = 26;
constexpr char kAllLayers = 0x0F;
constexpr int32_t kFullEn = 100;
constexpr uint16_t kFullMp = 200;  // tension level above 0

// Layout updates until the package `name` is ready, 30 seconds of wall
// time at most.
bool LoadPackage(LayoutAnime::LayAniManager& layouts, const char* name) {
  return testsupport::RunFramesUntil([&] { return layouts.IsPackageReady(name); },
                                     [&] { layouts.UpdateNoInput(0.0f); }, kWaitLimit);
}

// A task standing for one the started battle ends (the target selection).
class Idle final : public Task {
 public:
  explicit Idle(uint16_t type) : Task(type, false) {}
  void Update(const TaskParam&) override {}
};

// The battle unit stack and its forecast window on a registry of their
// own, the options read from a table, frames of input handed in.
class BattleConfirmationTest : public RulesTest::RulesFixture {
 protected:
  // Every weapon (36-byte records from offset 28) may be used from layers
  // 0..3.
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> t = RulesTest::Tables();
    std::string& weapons = t[Database::kWeaponSpecList];
    for (size_t i = 0; i < kWeaponRecords; ++i) {
      weapons[kWeaponsAt + kWeaponSize * i + kWeaponLayersAt] = kAllLayers;
    }
    return t;
  }
  void SetUp() override {
    RulesFixture::SetUp();
    if (HasFatalFailure()) return;
    SetRoot(&registry_);
    PhaseFlowFactories factories;
    factories.readOption = [this](int index) -> uint8_t {
      return index >= 0 && index < static_cast<int>(sizeof(options_)) ? options_[index] : 0;
    };
    SetPhaseFlowFactories(std::move(factories));
    MapInfo info;
    info.width = kMapSide;
    info.height = kMapSide;
    info.cells.resize(kMapSide * kMapSide);
    map_ = std::make_unique<Map>(std::move(info));
  }
  void TearDown() override {
    Clear();
    if (panelAdded_) {
      LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
      layouts.RemoveLayout(BattleUnitStack::kLayoutName, true);
      layouts.ResetTextureCache();
    }
    map_.reset();
    SetRoot(nullptr);
    SetPhaseFlowFactories({});
    units_.clear();
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    RulesFixture::TearDown();
  }

  // The tasks ended and the units taken off the map, for the next case.
  void Clear() {
    registry_.DestroyTasks();
    for (auto& u : units_) {
      if (u->map != nullptr) u->map->RemoveObject(u.get(), Map::kNotPlaced, false);
    }
    units_.clear();
  }
  // A unit of the army at full HP, EN and tension, on the next cell of a
  // column (each in its neighbours' rifle reach), linked to its member.
  Unit* Make(uint8_t army, const Database::SpecId& pilot = kPilot) {
    Military::Member* member = NewMember(kUnit, pilot, army);
    units_.push_back(std::make_unique<Unit>());
    Unit* unit = units_.back().get();
    member->setUnit(unit);
    const auto y = static_cast<int16_t>(units_.size());
    EXPECT_TRUE(map_->PlaceObject(unit, 2, y, true, 5, false, false));
    unit->terrainLayer = kGroundLayer;
    unit->hp = unit->GetMaxHp();
    unit->SetEn(kFullEn);
    unit->SetMp(kFullMp);
    return unit;
  }
  static BattleStackEntry Entry(Unit* unit, bool armed) {
    BattleStackEntry e;
    e.unit = unit;
    if (armed) e.weapon = unit->GetMember()->getMachine()->findWeapon(kRifle);
    return e;
  }
  // The stack of an armed attacker against the targets, and its window,
  // once the panel has turned to the forecast. With `rates` the stack
  // forecasts the hit rates as the last target joins.
  Conf* Open(Unit* attacker, std::vector<Unit*> targets, bool groupA = false, bool rates = false,
             Unit* supporter = nullptr) {
    stack_ = new BattleUnitStack(3, 3, groupA, true, false);
    stack_->PushAttacker(Entry(attacker, true), false);
    if (supporter != nullptr) stack_->PushAttacker(Entry(supporter, true), false);
    for (size_t i = 0; i < targets.size(); ++i)
      stack_->PushTarget(Entry(targets[i], false), rates && i + 1 == targets.size());
    registry_.AddTask(stack_, Task::kPriorityLast);
    selection_ = new Idle(kSelection);
    registry_.AddTask(selection_, 0);
    auto* window = new Conf;
    registry_.AddTask(window, Task::kPriorityLast);
    Frame(0);
    FramesUntil([&] { return !registry_.IsTaskAlive(window) || window->GetStep() != 0; });
    return window;
  }
  void Frame(uint32_t pressed, uint32_t pointer = 0) {
    Input::ButtonState buttons;
    Input::MouseState mouse;
    Input::ClearButtonState(buttons);
    Input::ClearMouseState(mouse);
    buttons.triggered = pressed;
    mouse.triggered = pointer;
    TaskParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = 1.0f / 59.94f;
    registry_.MergeNewTasks();
    registry_.RunPass(param);
  }
  // Frames without input until `done` holds, 30 seconds of wall time at
  // most.
  template <typename Done>
  bool FramesUntil(Done done) {
    return testsupport::RunFramesUntil([&] { return static_cast<bool>(done()); },
                                       [this] { Frame(0); }, kWaitLimit);
  }
  // Frames without input until the window takes input and the panel has
  // faded in.
  bool RunUntilPanel(const Conf* window) {
    const auto ready = [&] {
      return window->GetStep() == 3 && stack_ != nullptr && !stack_->IsRootFading() &&
             (stack_->GetFlags2() & BattleUnitStack::kFlag2PanelHidden) == 0;
    };
    FramesUntil([&] { return !registry_.IsTaskAlive(window) || ready(); });
    return ready();
  }
  // Frames without input until the window has ended.
  bool RunOut(const Conf* window) {
    return FramesUntil([&] { return !registry_.IsTaskAlive(window); });
  }
  // The forecast panel's sample layout, its close button and the action
  // texts, for the tests that look at the panel.
  LayoutAnime::LayAniPackage* AddPanelLayout() {
    folder_.Write("data/layout/external/Xmark_button.zip",
                  LayoutSample::BuildExternalPackage("Xmark_button"));
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{104800, "Evade"}}));
    EXPECT_TRUE(Language::LoadTable("messagestring"));
    const std::string zip = LayoutSample::BuildBattleConfirmationPackage();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              BattleUnitStack::kLayoutName);
    LoadPackage(layouts, BattleUnitStack::kLayoutName);
    panelAdded_ = true;
    return layouts.IsPackageReady(BattleUnitStack::kLayoutName)
               ? layouts.FindPackage(BattleUnitStack::kLayoutName)
               : nullptr;
  }
  const BattleControlTask* Control() const {
    return dynamic_cast<const BattleControlTask*>(registry_.FindTask(TaskType::kBattleControl));
  }

  TaskRegistry registry_;
  std::unique_ptr<Map> map_;
  uint8_t options_[32] = {};
  BattleUnitStack* stack_ = nullptr;
  Task* selection_ = nullptr;
  std::vector<std::unique_ptr<Unit>> units_;
  bool panelAdded_ = false;
};

// The first node of the name below `parent`: both halves of the panel
// use the same names.
LayoutAnime::LayoutNodeBase* Below(LayoutAnime::LayoutNodeBase* parent, const std::string& name) {
  if (parent == nullptr) return nullptr;
  for (LayoutAnime::LayoutNodeBase* child : parent->GetChildren()) {
    if (child->GetName() == name) return child;
    if (LayoutAnime::LayoutNodeBase* found = Below(child, name)) return found;
  }
  return nullptr;
}

// The conditions join in slot order by the previous counted slot's
// operator; empty slots are skipped and keep the pending operator.
TEST(BattleConfirmationRules, ReactionConditionsJoinInSlotOrder) {
  using Slot = Conf::ReactionSlot;
  struct Case {
    const char* name;
    Slot slots[Conf::kReactionSlots];
    int supporters;
    float hp;
    bool noCounter;
    bool expected;
  };
  const Case cases[] = {
      {"no slot counts", {}, 2, 10.0f, true, false},
      {"supporters at least", {{1, 2, 0}}, 2, 100.0f, false, true},
      {"supporters too few", {{1, 2, 0}}, 1, 100.0f, false, false},
      {"HP at most holds at the bound", {{4, 30, 0}}, 0, 30.0f, false, true},
      {"HP at least fails below", {{3, 50, 0}}, 0, 49.5f, false, false},
      {"AND needs both", {{4, 30, 0}, {5, 0, 0}}, 0, 20.0f, false, false},
      {"OR takes either", {{4, 30, 1}, {5, 0, 0}}, 0, 90.0f, true, true},
      {"an empty slot keeps the OR", {{4, 30, 1}, {0, 0, 0}, {5, 0, 0}}, 0, 90.0f, true, true},
      {"an unknown kind is false", {{2, 0, 0}}, 5, 100.0f, true, false},
      {"left to right: (a OR b) AND c", {{5, 0, 1}, {1, 9, 0}, {3, 80, 0}}, 0, 50.0f, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Conf::EvaluateReactionConditions(c.slots, c.supporters, c.hp, c.noCounter),
              c.expected)
        << c.name;
  }
}

// A computer target chooses its reaction from its weapons, its HP and the
// forecast; supporters evade; a unit that cannot act takes no action.
TEST_F(BattleConfirmationTest, ComputerTargetsChooseTheirReactions) {
  struct Case {
    const char* name;
    int32_t hpOf10000;  // of the maximum HP
    bool unarmedAttacker;
    uint32_t state;
    uint8_t expected;
    uint8_t retreatPercent = 0;  // the stage data's retreat threshold
    uint8_t conditionKind = 0;   // the stage data's first reaction condition
    uint16_t conditionValue = 0;
  };
  const Case cases[] = {
      {"armed and whole: counters with its best weapon", 10000, false, 0, Conf::kActionCounter},
      {"below one percent: no counter: evades", 1, false, 0, Conf::kActionEvade},
      {"cannot act: no action", 10000, false, Unit::kStateNoAction, Conf::kActionNone},
      {"at its retreat threshold: no counter: evades", 5000, false, 0, Conf::kActionEvade, 50},
      {"above its retreat threshold: counters", 5100, false, 0, Conf::kActionCounter, 50},
      {"its condition HP at most 60 holds: gives up", 5000, false, 0, Conf::kActionGiveUp, 0, 4,
       60},
      {"its condition HP at most 40 fails: counters", 5000, false, 0, Conf::kActionCounter, 0, 4,
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(kPlayer);
    Unit* target = Make(kEnemy);
    Unit* supporter = Make(kEnemy);
    target->hp =
        static_cast<int32_t>(static_cast<int64_t>(target->GetMaxHp()) * c.hpOf10000 / 10000);
    target->state |= c.state;
    target->com.retreatHpPercent = c.retreatPercent;
    target->overridesD[6] = c.conditionKind;
    target->overridesD[12] = static_cast<uint8_t>(c.conditionValue & 0xFF);
    target->overridesD[13] = static_cast<uint8_t>(c.conditionValue >> 8);
    Conf* window = Open(attacker, {target, supporter});
    EXPECT_NE(window->GetConfirmationFlags() & Conf::kFlagComputerTarget, 0);
    EXPECT_EQ(window->GetConfirmationFlags() & Conf::kFlagNoCancel, 0) << "the player may cancel";
    const BattleStackEntry* reaction = stack_->GetTargetSideEntry(0);
    ASSERT_NE(reaction, nullptr);
    EXPECT_EQ(reaction->action, c.expected);
    EXPECT_EQ(static_cast<bool>(reaction->weapon), c.expected == Conf::kActionCounter);
    EXPECT_EQ(stack_->GetTargetSideEntry(1)->action, Conf::kActionEvade) << "the supporter";
    Clear();
  }
}

// The player's cancel is refused while not allowed; the buttons confirm on
// the map (0x200) or with the animation (0x80): the battle control gets
// the resolved exchange and the stack and the selection end. A cancel the
// window may make ends the window only, or the stack as well when asked.
TEST_F(BattleConfirmationTest, PlayerConfirmsOrCancelsTheForecast) {
  struct Case {
    const char* name;
    uint32_t button;
    uint32_t pointer;
    bool playerTarget;  // a player-side target that takes no action: no cancel
    bool endStack;
    bool battle;
    bool onMap;
  };
  const Case cases[] = {
      {"0x200 confirms on the map", Conf::kButtonOnMap, 0, false, false, true, true},
      {"0x80 confirms with the animation", Conf::kButtonAnimation, 0, false, false, true, false},
      {"cancel keeps the stack for its creator", Conf::kButtonCancel, 0, false, false, false,
       false},
      {"the second pointer button cancels", 0, 2, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(kEnemy);
    Unit* target = Make(kPlayer);
    Conf* window = Open(attacker, {target});
    if (c.endStack) window->EndStackOnCancel();
    EXPECT_EQ(window->GetStep(), 3);
    int32_t help = -9;
    int32_t hide = 0;
    window->GetInformationMessageId(&help, &hide);
    EXPECT_EQ(help, Conf::kHelpForecast);
    Frame(c.button, c.pointer);
    ASSERT_TRUE(RunOut(window));
    const BattleControlTask* control = Control();
    EXPECT_EQ(control != nullptr, c.battle);
    if (control != nullptr) {
      EXPECT_EQ(control->IsOnMap(), c.onMap);
      EXPECT_GT(control->GetResolver().GetAttackRecordCount(), 0);
    }
    EXPECT_EQ(registry_.IsTaskAlive(stack_), !c.battle && !c.endStack);
    EXPECT_EQ(registry_.IsTaskAlive(selection_), !c.battle);
    Clear();
  }

  // Cancel refused for a player-side target that takes no action; the
  // confirm buttons still work.
  Unit* attacker = Make(kEnemy);
  Unit* target = Make(kPlayer);
  stack_ = new BattleUnitStack(3, 3, false, true, false);
  stack_->PushAttacker(Entry(attacker, true), false);
  BattleStackEntry none = Entry(target, false);
  none.action = Conf::kActionNone;
  stack_->PushTarget(none, false);
  registry_.AddTask(stack_, Task::kPriorityLast);
  auto* window = new Conf;
  registry_.AddTask(window, Task::kPriorityLast);
  ASSERT_TRUE(FramesUntil([&] { return window->GetStep() == 3; }));
  EXPECT_NE(window->GetConfirmationFlags() & Conf::kFlagNoCancel, 0);
  Frame(Conf::kButtonCancel);
  Frame(0, 2);
  EXPECT_EQ(window->GetStep(), 3) << "cancel refused";
  Frame(Conf::kButtonAnimation);
  ASSERT_TRUE(RunOut(window));
  ASSERT_NE(Control(), nullptr);
  EXPECT_FALSE(Control()->IsOnMap());
}

// Two computer armies with the option to watch them off fight at once, on
// the map; with the option on the forecast waits and cannot be cancelled.
// A window without a stack, or whose stack ends, ends without a battle.
TEST_F(BattleConfirmationTest, ComputerBattlesStartAtOnceUnlessWatched) {
  Conf* window = new Conf;
  registry_.AddTask(window, Task::kPriorityLast);
  Frame(0);
  Frame(0);
  EXPECT_FALSE(registry_.IsTaskAlive(window)) << "no stack";
  window = Open(Make(kPlayer), {Make(kEnemy)});
  stack_->End();
  Frame(0);
  Frame(0);
  EXPECT_FALSE(registry_.IsTaskAlive(window)) << "the stack ended under the window";
  EXPECT_EQ(Control(), nullptr);
  Clear();

  for (const uint8_t watch : {0, 1}) {
    SCOPED_TRACE(watch);
    options_[3] = watch;
    window = Open(Make(kFriend), {Make(kEnemy)});
    EXPECT_NE(window->GetConfirmationFlags() & Conf::kFlagNoCancel, 0);
    if (watch != 0) {
      for (int i = 0; i < 5; ++i) Frame(0);
      EXPECT_TRUE(registry_.IsTaskAlive(window)) << "the forecast waits for the player";
      Frame(Conf::kButtonCancel);
      EXPECT_EQ(window->GetStep(), 3) << "cancel refused";
      Frame(Conf::kButtonAnimation);
    }
    ASSERT_TRUE(RunOut(window));
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(Control()->IsOnMap(), watch == 0);
    Clear();
  }
}

// A group attack marks its attacking unit as having attacked.
TEST_F(BattleConfirmationTest, GroupAttackMarksTheAttacker) {
  Unit* attacker = Make(kPlayer);
  Conf* window = Open(attacker, {Make(kEnemy)}, true);
  int32_t help = 0;
  int32_t hide = 0;
  window->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, -3) << "the group form hides the help line";
  ASSERT_TRUE(FramesUntil([&] { return window->GetStep() == 3; }));
  Frame(Conf::kButtonOnMap);
  EXPECT_NE(attacker->state & (1u << 17), 0u);
  ASSERT_TRUE(RunOut(window));
  ASSERT_NE(Control(), nullptr);
  EXPECT_TRUE(Control()->IsOnMap());
}

// The group form draws its own panel: both main units, the further units
// of each side in their loops, faded in before the input and out after a
// cancel; the stack's own panel stays dark.
TEST_F(BattleConfirmationTest, TheGroupFormShowsItsOwnPanel) {
  folder_.Write("data/layout/external/Xmark_button.zip",
                LayoutSample::BuildExternalPackage("Xmark_button"));
  const std::string zip = LayoutSample::BuildGroupAttackPackage();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const char* layout = LayoutSample::kGroupAttackLayoutName;
  layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), layout);
  struct Remove {
    ~Remove() {
      LayoutAnime::GetGlobalManager().RemoveLayout(LayoutSample::kGroupAttackLayoutName, true);
      LayoutAnime::GetGlobalManager().ResetTextureCache();
    }
  } remove;
  ASSERT_TRUE(LoadPackage(layouts, layout));
  LayoutAnime::LayAniPackage* package = layouts.FindPackage(layout);
  ASSERT_NE(package, nullptr);
  const auto text = [&](const char* part, const char* name) -> std::string {
    auto* t = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(
        Below(package->FindNode(layout, part), name));
    return t != nullptr && t->GetText() != nullptr ? t->GetText() : "<none>";
  };
  const auto alpha = [&] {
    LayoutAnime::LayoutNodeBase* root = package->FindNode(layout, "Root");
    return root != nullptr ? root->GetColor().a : -1.0f;
  };

  Unit* attacker = Make(kPlayer);
  Unit* member = Make(kPlayer);
  Unit* first = Make(kEnemy);
  Unit* second = Make(kEnemy);
  // Told apart by their HP.
  member->hp = member->GetMaxHp() - 3;
  first->hp = first->GetMaxHp() - 7;
  second->hp = second->GetMaxHp() - 9;
  Conf* window = Open(attacker, {first, second}, true, true, member);
  ASSERT_TRUE(registry_.IsTaskAlive(window));
  ASSERT_TRUE(FramesUntil([&] { return window->GetStep() == 3; }));
  EXPECT_FLOAT_EQ(alpha(), 1.0f) << "faded in before the input";
  registry_.DrawTasks(0);
  const Military::MachineWeapon weapon = stack_->GetAttackerSideEntry(0)->weapon;
  ASSERT_TRUE(weapon);
  const char* weaponName = weapon.spec.GetName();
  EXPECT_EQ(text("playerMain", "WeaponName"), weaponName != nullptr ? weaponName : "");
  EXPECT_EQ(text("playerMain", "HPValue"), ToFullWidthNumber(attacker->GetHp(), 0));
  EXPECT_EQ(text("playerMain", "PowerValue"), ToFullWidthNumber(weapon.getPower(false), 0));
  EXPECT_EQ(text("playerMain", "Accuracy"),
            ToFullWidthNumber(stack_->GetAttackerSideEntry(0)->shownOwnHitRate, 0) + "％");
  EXPECT_EQ(text("enemyMain", "HPValue"), ToFullWidthNumber(first->GetHp(), 0));
  EXPECT_EQ(text("PlayerSupportLoop", "HPValue"), ToFullWidthNumber(member->GetHp(), 0));
  EXPECT_EQ(text("PlayerSupportLoop", "GroupNumber"), ToFullWidthNumber(2, 0));
  EXPECT_EQ(text("EnemySupportLoop", "HPValue"), ToFullWidthNumber(second->GetHp(), 0));
  EXPECT_NE(stack_->GetFlags2() & BattleUnitStack::kFlag2PanelHidden, 0)
      << "the stack's stays dark";

  Frame(Conf::kButtonCancel);
  ASSERT_TRUE(RunOut(window));
  EXPECT_FLOAT_EQ(alpha(), 0.0f) << "faded out";
  EXPECT_EQ(Control(), nullptr);
}

// The stack's panel shows the forecast the window opened: each half's
// main unit with its name, HP, weapon and power (or the action it takes)
// and its hit rate, the attacker on the player half unless the target is
// the player's, and the supporters in their loop. Confirming fades the
// panel out before the battle starts.
TEST_F(BattleConfirmationTest, ThePanelShowsBothSidesOfTheForecast) {
  LayoutAnime::LayAniPackage* package = AddPanelLayout();
  ASSERT_NE(package, nullptr);
  const char* layout = BattleUnitStack::kLayoutName;
  const auto node = [&](const char* half, const char* name) {
    return Below(package->FindNode(layout, half), name);
  };
  const auto text = [&](const char* half, const char* name) -> std::string {
    auto* t = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(node(half, name));
    return t != nullptr && t->GetText() != nullptr ? t->GetText() : "<none>";
  };
  // Names of the rules data set may be missing (no name tables): empty.
  const auto str = [](const char* name) { return std::string(name != nullptr ? name : ""); };
  const auto shown = [&](const char* half, const char* name) {
    LayoutAnime::LayoutNodeBase* n = node(half, name);
    return n != nullptr && n->IsVisible();
  };
  const Military::MachineWeapon rifle = [&] {
    Unit* probe = Make(kPlayer);
    Military::MachineWeapon w = probe->GetMember()->getMachine()->findWeapon(kRifle);
    Clear();
    return w;
  }();
  ASSERT_TRUE(rifle);

  struct Case {
    const char* name;
    uint8_t attackerArmy;
    uint8_t targetArmy;
    bool supporter;
    bool attackerOnPlayerHalf;
    const char* targetAction;  // the target's action text; null: it counters
    // The target's machine is fitted with a reduction of the attackers'
    // rifle; the attacker holds the ability seal; the target shows the
    // status marker.
    bool reduction = false;
    bool seal = false;
    bool marker = false;
    // The target's loss loses the stage: its half shows the mark.
    bool lossMark = false;
  };
  const Case cases[] = {
      {"the player's attack: a computer target counters", kPlayer, kEnemy, false, true, nullptr},
      {"with a supporter under the attacker", kPlayer, kEnemy, true, true, nullptr, true},
      {"an enemy's attack: the player's target on the player half", kEnemy, kPlayer, false, false,
       "Evade", true},
      {"a sealing attacker: only the supporter's line", kPlayer, kEnemy, true, true, nullptr, true,
       true},
      {"a marked target of the player's", kEnemy, kPlayer, false, false, "Evade", true, false, true,
       true},
  };
  constexpr uint16_t kRifleReduction = 107;
  constexpr uint16_t kAbilitySeal = 730;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* attacker = Make(c.attackerArmy);
    Unit* supporter = c.supporter ? Make(c.attackerArmy) : nullptr;
    Unit* target = Make(c.targetArmy);
    // Told apart by their HP.
    target->hp = target->GetMaxHp() - 7;
    if (supporter != nullptr) supporter->hp = supporter->GetMaxHp() - 3;
    if (c.reduction)
      target->GetMember()->getMachine()->fitOptionPart(NewPart(kRifleReduction, 1), 0);
    if (c.seal) attacker->extraAbilities[0] = kAbilitySeal;
    if (c.marker) target->state |= Unit::kStateStatusMarker;
    if (c.lossMark) target->settings.flags |= Setting1::kFlagGameOverMark;
    stack_ = nullptr;
    Conf* window;
    if (c.targetAction != nullptr) {
      // The player's unit evades the enemy's attack.
      stack_ = new BattleUnitStack(3, 3, false, true, false);
      stack_->PushAttacker(Entry(attacker, true), false);
      BattleStackEntry evade = Entry(target, false);
      evade.action = Conf::kActionEvade;
      stack_->PushTarget(evade, true);
      registry_.AddTask(stack_, Task::kPriorityLast);
      window = new Conf;
      registry_.AddTask(window, Task::kPriorityLast);
    } else {
      window = Open(attacker, {target}, false, true, supporter);
    }
    ASSERT_TRUE(RunUntilPanel(window));
    registry_.DrawTasks(0);

    const char* attackerHalf = c.attackerOnPlayerHalf ? "PlayerSide" : "EnemySide";
    const char* targetHalf = c.attackerOnPlayerHalf ? "EnemySide" : "PlayerSide";
    EXPECT_TRUE(package->FindNode(layout, "PlayerSide")->IsVisible());
    EXPECT_TRUE(package->FindNode(layout, "EnemySide")->IsVisible());
    EXPECT_TRUE(package->FindNode(layout, "SelectAnimationWindow")->IsVisible());
    EXPECT_FLOAT_EQ(package->FindNode(layout, "Root")->GetColor().a, 1.0f) << "faded in";

    const BattleStackEntry* own = stack_->GetAttackerSideEntry(0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(text(attackerHalf, "UnitName"), str(attacker->GetUnitRecord()->getName()));
    EXPECT_EQ(text(attackerHalf, "HPValue"), ToFullWidthNumber(attacker->GetHp(), 0));
    EXPECT_EQ(text(attackerHalf, "WeaponName"), str(rifle.spec.GetName()));
    EXPECT_EQ(text(attackerHalf, "PowerValue"), ToFullWidthNumber(rifle.getPower(false), 0));
    EXPECT_GT(own->shownOwnHitRate, 0);
    const char* ownRate = c.attackerOnPlayerHalf ? "PlayerAccuracy" : "EnemyAccuracy";
    EXPECT_EQ(text(attackerHalf, ownRate), ToFullWidthNumber(own->shownOwnHitRate, 0) + "％");

    EXPECT_EQ(shown(targetHalf, "IsBikkuri"), c.lossMark);
    EXPECT_FALSE(shown(attackerHalf, "IsBikkuri"));

    const BattleStackEntry* answer = stack_->GetTargetSideEntry(0);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(text(targetHalf, "HPValue"), ToFullWidthNumber(target->GetHp(), 0));
    EXPECT_EQ(text(targetHalf, "UnitName"), str(target->GetUnitRecord()->getName()));
    const char* targetRate =
        c.attackerOnPlayerHalf ? "EnemyAccuracyFolder" : "PlayerAccuracyFolder";
    if (c.targetAction == nullptr) {
      ASSERT_TRUE(answer->weapon) << "the computer target counters";
      EXPECT_EQ(text(targetHalf, "WeaponName"), str(answer->weapon.spec.GetName()));
      EXPECT_TRUE(shown(targetHalf, targetRate));
      EXPECT_EQ(text(targetHalf, "EnemyAccuracy"),
                ToFullWidthNumber(answer->shownOwnHitRate, 0) + "％");
    } else {
      EXPECT_EQ(text(targetHalf, "ActionName"), c.targetAction);
      EXPECT_FALSE(shown(targetHalf, targetRate)) << "no hit rate without an attack";
    }
    // Each half's unit name runs in that half's own marquee.
    for (const char* half : {attackerHalf, targetHalf}) {
      const CommonLayout::ScrollText* marquee =
          stack_->GetNameMarquee(std::string(half) == "PlayerSide");
      ASSERT_NE(marquee, nullptr) << half;
      EXPECT_EQ(static_cast<LayoutAnime::LayoutNodeBase*>(marquee->GetNode()),
                node(half, "UnitName"))
          << half;
    }
    auto* supporters = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(
        node(attackerHalf, c.attackerOnPlayerHalf ? "PlayerSupportLoop" : "EnemySupportLoop"));
    ASSERT_NE(supporters, nullptr);
    EXPECT_EQ(supporters->GetLoopCount(), c.supporter ? 1 : 0);
    if (supporter != nullptr) {
      EXPECT_EQ(text(attackerHalf, "SupportNumber"), "１");
      auto* hp =
          LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(Below(supporters, "HPValue"));
      ASSERT_NE(hp, nullptr);
      EXPECT_EQ(str(hp->GetText()), ToFullWidthNumber(supporter->GetHp(), 0));
      auto* known = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSwitch>(
          Below(supporters, "IsUnknownHP"));
      ASSERT_NE(known, nullptr);
      EXPECT_EQ(known->GetSwitchIndex(), 1) << "the player's supporter shows its HP";
    }

    // The ability lines: each half has one per entry of the other half;
    // the target's lines light where its part acts on that entry's rifle.
    const bool targetOnPlayerHalf = !c.attackerOnPlayerHalf;
    const size_t attackers = c.supporter ? 2 : 1;
    auto* targetLines =
        LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(node(targetHalf, "AbilityLoop"));
    auto* attackerLines =
        LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(node(attackerHalf, "AbilityLoop"));
    ASSERT_NE(targetLines, nullptr);
    ASSERT_NE(attackerLines, nullptr);
    EXPECT_EQ(targetLines->GetLoopCount(), static_cast<int>(attackers));
    EXPECT_EQ(attackerLines->GetLoopCount(), 1);
    const bool firstLine = c.reduction && !c.seal && !c.marker;
    EXPECT_EQ(stack_->IsAbilityLineEnabled(targetOnPlayerHalf, 0), firstLine);
    if (c.supporter) {
      EXPECT_EQ(stack_->IsAbilityLineEnabled(targetOnPlayerHalf, 1), c.reduction);
    }
    EXPECT_FALSE(stack_->IsAbilityLineEnabled(targetOnPlayerHalf, static_cast<int>(attackers)));
    EXPECT_FALSE(stack_->IsAbilityLineEnabled(!targetOnPlayerHalf, 0))
        << "nothing of the attacker's acts on the target's weapon";
    // The loop draws its lines in order: the nodes hold the last one.
    auto* lit = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSwitch>(
        Below(targetLines, "IsEnableAbility"));
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->GetSwitchIndex(), (c.supporter ? c.reduction : firstLine) ? 1 : 0);
    const std::string number = ToFullWidthNumber(static_cast<int32_t>(attackers), 0);
    EXPECT_EQ(str(LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(
                      Below(targetLines, "AbilityNumber0"))
                      ->GetText()),
              number);
    EXPECT_EQ(str(LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(
                      Below(targetLines, "AbilityNumber1"))
                      ->GetText()),
              number);

    // Confirmed: the panel fades out, then the battle starts.
    Frame(Conf::kButtonOnMap);
    Frame(0);
    EXPECT_TRUE(registry_.IsTaskAlive(window)) << "the panel fades first";
    EXPECT_EQ(Control(), nullptr);
    ASSERT_TRUE(RunOut(window));
    EXPECT_NE(Control(), nullptr);
    Clear();
  }
}

// The reactions offered to an attacked unit and their hand-over to the
// stack the forecast resolves.
TEST_F(BattleConfirmationTest, AttackedPlayerUnitChoosesItsReaction) {
  Unit* player = Make(kPlayer);
  Unit* enemy = Make(kEnemy);
  EXPECT_TRUE(BuildCounterChoices(enemy).empty());
  EXPECT_TRUE(BuildCounterChoices(nullptr).empty());
  const std::vector<CounterChoice> choices = BuildCounterChoices(player);
  ASSERT_GE(choices.size(), 2u);
  EXPECT_EQ(choices.front().kind, CounterActionKind::Counter);
  EXPECT_EQ(choices.front().labelId, 104760);
  EXPECT_EQ(choices.back().kind, CounterActionKind::Evade);
  EXPECT_EQ(choices.back().labelId, 104800);
  // Against an attacker none of its weapons reaches, the unit is not
  // offered the counter-attack (its list would refuse every row); the
  // other reactions stay.
  const auto kinds = [](const std::vector<CounterChoice>& list) {
    std::vector<uint8_t> out;
    for (const CounterChoice& c : list) out.push_back(c.kind);
    return out;
  };
  EXPECT_EQ(kinds(BuildCounterChoices(player, enemy)), kinds(choices)) << "the attacker stands by";
  const CellPos near = enemy->cell;
  ASSERT_TRUE(map_->PlaceObject(enemy, kMapSide - 1, kMapSide - 1, true, 5, false, false));
  ASSERT_FALSE(player->HasTargetInRange(enemy, false, true)) << "the fixture's far corner";
  std::vector<uint8_t> withoutCounter = kinds(choices);
  withoutCounter.erase(withoutCounter.begin());
  EXPECT_EQ(kinds(BuildCounterChoices(player, enemy)), withoutCounter);
  ASSERT_TRUE(map_->PlaceObject(enemy, near.x, near.y, true, 5, false, false));

  const struct {
    uint8_t kind;
    int32_t help;
  } helps[] = {{CounterActionKind::Counter, 5470},
               {CounterActionKind::Defend, 5480},
               {CounterActionKind::Evade, 5490},
               {CounterActionKind::None, -1},
               {1, -1}};
  for (const auto& h : helps) EXPECT_EQ(GetCounterHelpLine(h.kind), h.help) << int{h.kind};

  stack_ = new BattleUnitStack(3, 3, false, true, false);
  stack_->PushAttacker(Entry(enemy, true), false);
  stack_->PushTarget(Entry(player, false), false);
  registry_.AddTask(stack_, Task::kPriorityLast);
  const Military::MachineWeapon rifle = Entry(player, true).weapon;
  ASSERT_TRUE(rifle);
  SetDefenderReaction(nullptr, CounterActionKind::Evade, rifle);  // no stack: nothing to write

  const struct {
    uint8_t kind;
    bool armed;
  } cases[] = {{CounterActionKind::Evade, false},
               {CounterActionKind::Counter, true},
               {CounterActionKind::Defend, false},
               {CounterActionKind::None, false}};
  for (const auto& c : cases) {
    SetDefenderReaction(stack_, c.kind, rifle);
    const BattleStackEntry* defender = stack_->GetTargetSideEntry(0);
    ASSERT_NE(defender, nullptr);
    EXPECT_EQ(defender->unit, player);
    EXPECT_EQ(defender->action, c.kind);
    EXPECT_EQ(static_cast<bool>(defender->weapon), c.armed) << int{c.kind};
    EXPECT_EQ(stack_->GetTargetSideEntry(1), nullptr);
    EXPECT_EQ(stack_->GetAttackerSideEntry(0)->unit, enemy);
  }
}

}  // namespace
}  // namespace TMap
