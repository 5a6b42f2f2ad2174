#include "common/source/module/tmap/battle/play/simplebattle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/newdamageeffect.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/script/multieffectaround.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/file/zip.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"
#include "native/window.h"

namespace TMap {
namespace {

using Combat::AttackFlag::kCritical;
using Combat::AttackFlag::kMissed;

// The effect numbers the tests name (each plays "e<number>").
constexpr uint32_t kBattleEffectsListed[] = {40002, 40003, 40005, 40008, 40009, 40010, 40011,
                                             40012, 40015, 40037, 40038, 40039, 40043, 40067,
                                             40068, 40069, 40070, 40071, 40072, 40074, 40079};

constexpr float kBattleFrame = 1.0f / 59.94f;
// Generous: the battle of the running test lasts a few seconds and its
// effects load on threads.
constexpr auto kBattleTimeLimit = std::chrono::seconds(60);

// Sample abilities: a machine-stat correction (shown once per attack) and a
// damage reduction (the no-mark class, which still brings the extra hit).
constexpr uint16_t kStatAbility = 100;
constexpr uint16_t kReductionAbility = 150;

std::string DescribeBattleChild(Task* task);

std::string DescribeBattleChildren(const SimpleTaskManager& manager) {
  std::string out;
  for (size_t i = 0; i < manager.GetPendingCount(); ++i) {
    if (!out.empty()) out += " ";
    out += DescribeBattleChild(manager.GetPending(i));
  }
  return out;
}

std::string BattleCellText(CellPos cell) {
  return std::to_string(cell.x) + "," + std::to_string(cell.y);
}

// One token per child: cursor moves with their cell and duration, effects
// by name, shakes, damage numbers with the damage, gauges by kind,
// disappearances, and nested managers in brackets with their interval.
std::string DescribeBattleChild(Task* task) {
  if (auto* move = dynamic_cast<MoveCursor*>(task)) {
    char duration[16];
    std::snprintf(duration, sizeof duration, "%g", move->GetDuration());
    return "cur" + BattleCellText(move->GetTarget()) + "/" + duration;
  }
  if (auto* shake = dynamic_cast<ShakeUnitTask*>(task)) {
    return "shake:" + (shake->GetEffect() != nullptr ? shake->GetEffect()->GetName() : "-");
  }
  if (auto* scaled = dynamic_cast<ScaledEffectPlayer*>(task)) return "scaled:" + scaled->GetName();
  if (auto* scatter = dynamic_cast<MultiEffectAroundUnit*>(task)) {
    const EffectPlayer* copy =
        scatter->GetEffects().empty() ? nullptr : scatter->GetEffects()[0].Get();
    char values[64];
    std::snprintf(values, sizeof values, "r%dx%zu/%g/%g/%g", scatter->GetRadius(),
                  scatter->GetCount(), scatter->GetInterval(), scatter->GetScale(),
                  scatter->GetPlaySpeed());
    return "scatter:" + (copy != nullptr ? copy->GetName() : "-") + ":" + values;
  }
  if (auto* effect = dynamic_cast<EffectPlayer*>(task)) return effect->GetName();
  if (auto* number = dynamic_cast<NewDamageEffect*>(task)) {
    return "dmg" + std::to_string(number->GetDamage());
  }
  if (auto* bar = dynamic_cast<AnimateHpBar*>(task)) {
    static const char* const kKinds[] = {"hp", "en", "mp"};
    return kKinds[bar->GetKind()];
  }
  if (auto* gone = dynamic_cast<DisappearUnit*>(task)) {
    return "gone:" + (gone->GetUnit() != nullptr ? gone->GetUnit()->settings.label : "-");
  }
  if (auto* group = dynamic_cast<SimpleTaskManager*>(task)) {
    char interval[16];
    std::snprintf(interval, sizeof interval, "%g", group->GetInterval());
    return std::string("[") + interval + ": " + DescribeBattleChildren(*group) + "]";
  }
  return "?";
}

// The player's unit P (with a pilot) at (3, 3), enemies E at (5, 3), F at
// (6, 4) and, far away, G at (38, 3), on a 40 x 8 plain; effect numbers
// named "e<number>".
class SimpleBattleTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(40, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P", "G1300C00100"},
                             {3, true, false, MoveTest::kEnemyUnit, 5, 3, "E"},
                             {3, false, false, MoveTest::kEnemyUnit, 6, 4, "F"},
                             {3, true, false, MoveTest::kEnemyUnit, 38, 3, "G"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(static_cast<uint32_t>(std::size(kBattleEffectsListed)));
    for (uint32_t number : kBattleEffectsListed)
      list.U32(number).Text("e" + std::to_string(number));
    list.U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
  }
  void TearDown() override {
    SetMapEffectList(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
  }

  // A participant of `label`'s unit with the unit's first weapon (none
  // with `armed` false) and the unit's HP.
  std::unique_ptr<Combat::BattleParticipant> Participant(const std::string& label, bool armed,
                                                         uint8_t action = Combat::kWeaponAttack) {
    Unit* unit = world_->Labelled(label);
    auto p = std::make_unique<Combat::BattleParticipant>();
    if (unit == nullptr) return p;
    p->member = unit->GetMember();
    if (armed) p->weapon = unit->GetWeaponView(0);
    p->action = action;
    p->hp = unit->hp;
    return p;
  }

  EffectList effects_;
};

TEST_F(SimpleBattleTest, TheTimelineFollowsTheRecordsAndTheOptions) {
  auto p = Participant("P", true);
  auto e = Participant("E", true);
  auto f = Participant("F", false);
  auto g = Participant("G", false);
  ASSERT_NE(p->member, nullptr);
  ASSERT_TRUE(static_cast<bool>(p->weapon)) << "the sample unit has a weapon";
  const Military::MachineWeapon armedP = p->weapon;
  // The same weapon with the explosive attribute.
  std::array<uint8_t, Database::WeaponSpec::kSize> explosiveBytes{};
  std::copy_n(armedP.spec.Data(), explosiveBytes.size(), explosiveBytes.begin());
  explosiveBytes[23] = 32;
  const Military::MachineWeapon explosive(Database::WeaponSpec(explosiveBytes.data()),
                                          armedP.machine);
  auto record = [](Combat::BattleParticipant* from, Combat::BattleParticipant* to, int32_t damage,
                   uint8_t flags) {
    Combat::CombatAttackRecord r;
    r.attacker = from;
    r.defender = to;
    r.hits = 1;
    r.damage = damage;
    r.flags = flags;
    return r;
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool afterScene;
    SimpleBattle::Options options;
    std::vector<Combat::CombatAttackRecord> records;
    std::string expected;
    // G fights on the attacking side.
    bool withHelper = false;
  };
  auto reset = [&] {
    for (auto* x : {p.get(), e.get(), f.get(), g.get()}) {
      x->damageTaken = 0;
      x->enLoss = 0;
      x->mpLoss = 0;
      x->statusInflicted = 0;
      x->action = Combat::kWeaponAttack;
    }
    p->weapon = armedP;
    for (auto* x : {p.get(), e.get()}) {
      x->formChangeTarget = nullptr;
      dynamic_cast<Unit*>(x->GetUnit())->settings.flags &=
          ~BattleControlTask::kRoleKeptWhenDestroyed;
    }
  };
  const std::vector<Case> cases = {
      {"a hit: cursor to both, attacker mark, shake, number, HP bar",
       [&] { e->damageTaken = 300; },
       false,
       {},
       {record(p.get(), e.get(), 300, 0)},
       "cur3,3/-1 e40037 cur5,3/-1 shake:e40011 dmg300 hp"},
      {"a counter by the target: its own mark; a critical; EN and MP bars",
       [&] {
         p->damageTaken = 100;
         p->enLoss = 5;
         p->mpLoss = 2;
       },
       false,
       {},
       {record(e.get(), p.get(), 100, kCritical)},
       "cur5,3/-1 e40043 cur3,3/-1 shake:e40011 e40008 dmg100 hp en mp"},
      {"two attacks on one target: the bars after the second only",
       [&] { e->damageTaken = 500; },
       false,
       {},
       {record(p.get(), e.get(), 200, 0), record(p.get(), e.get(), 300, 0)},
       "cur3,3/-1 e40037 cur5,3/-1 shake:e40011 dmg200 "
       "cur3,3/-1 e40037 cur5,3/-1 shake:e40011 dmg300 hp"},
      {"abilities that acted: a stat correction once; marks, the reduction mark, extra hits",
       [&] { e->damageTaken = 10; },
       false,
       {},
       {[&] {
         auto r = record(p.get(), e.get(), 10, Combat::AttackFlag::kReduced);
         for (uint16_t id : {kStatAbility, kStatAbility, kReductionAbility}) {
           Military::OptionPart part;
           part.spec = Database::FindAbilitySpec(id);
           r.partsUsed.push_back(part);
         }
         return r;
       }()},
       "cur3,3/-1 e40037 cur5,3/-1 e40068 e40015 e40079 e40068 shake:e40011 dmg10 hp"},
      {"an explosive hit: blasts scattered three times, the explosion with its number",
       [&] {
         p->weapon = explosive;
         e->damageTaken = 700;
       },
       false,
       {},
       {record(p.get(), e.get(), 700, 0)},
       "cur3,3/-1 e40037 cur5,3/-1 shake:e40011 dmg200 "
       "scatter:sy018_bom_3d:r0x3/0.035/0.6/1.25 e40067 dmg500 hp"},
      {"an explosive hit at speed 1: one scattered blast at the target's speed",
       [&] {
         p->weapon = explosive;
         e->damageTaken = 10;
       },
       false,
       {1, false},
       {record(p.get(), e.get(), 10, 0)},
       "cur3,3/0.1 e40037 cur5,3/0.1 shake:e40011 dmg0 "
       "scatter:sy018_bom_3d:r0x1/0.035/0.6/3.75 e40067 dmg10 hp"},
      {"an explosive hit at speed 2 or after the scene: the explosion without blasts",
       [&] {
         p->weapon = explosive;
         e->damageTaken = 10;
       },
       false,
       {2, false},
       {record(p.get(), e.get(), 10, 0)},
       "cur3,3/0 e40037 cur5,3/0 shake:e40011 dmg0 e40067 dmg10"},
      {"a miss: the miss mark alone, no shake, no number",
       [] {},
       false,
       {},
       {record(p.get(), e.get(), 0, kMissed)},
       "cur3,3/-1 e40037 cur5,3/-1 e40039"},
      {"an unarmed attacker without a support action: nothing",
       [] {},
       false,
       {},
       {record(f.get(), p.get(), 0, 0)},
       ""},
      {"33 cells apart: the cursor jumps",
       [&] { g->damageTaken = 1; },
       false,
       {},
       {record(p.get(), g.get(), 1, 0)},
       "cur3,3/0 e40037 cur38,3/0 shake:e40011 dmg1 hp"},
      {"speed 1: fixed cursor moves, bars",
       [&] { e->damageTaken = 10; },
       false,
       {1, false},
       {record(p.get(), e.get(), 10, 0)},
       "cur3,3/0.1 e40037 cur5,3/0.1 shake:e40011 dmg10 hp"},
      {"speed 2: cursor moves of 0, no bars",
       [&] { e->damageTaken = 10; },
       false,
       {2, false},
       {record(p.get(), e.get(), 10, 0)},
       "cur3,3/0 e40037 cur5,3/0 shake:e40011 dmg10"},
      {"a destroyed enemy leaves the map after its last attack",
       [&] { e->damageTaken = e->hp; },
       false,
       {2, false},
       {record(p.get(), e.get(), e->hp, 0)},
       "cur3,3/0 e40037 cur5,3/0 shake:e40011 dmg" + std::to_string(e->hp) + " gone:E"},
      {"a destroyed PLAYER unit with a pilot stays",
       [&] { p->damageTaken = p->hp; },
       false,
       {2, false},
       {record(e.get(), p.get(), p->hp, 0)},
       "cur5,3/0 e40043 cur3,3/0 shake:e40011 dmg" + std::to_string(p->hp)},
      {"a destroyed enemy the stage keeps stays",
       [&] {
         e->damageTaken = e->hp;
         world_->Labelled("E")->settings.flags |= BattleControlTask::kRoleKeptWhenDestroyed;
       },
       false,
       {2, false},
       {record(p.get(), e.get(), e->hp, 0)},
       "cur3,3/0 e40037 cur5,3/0 shake:e40011 dmg" + std::to_string(e->hp)},
      {"a destroyed PLAYER unit that turns into its defeat form leaves",
       [&] {
         p->damageTaken = p->hp;
         p->formChangeTarget = p->GetMachine();
       },
       false,
       {2, false},
       {record(e.get(), p.get(), p->hp, 0)},
       "cur5,3/0 e40043 cur3,3/0 shake:e40011 dmg" + std::to_string(p->hp) + " gone:P"},
      {"after the scene with the replay off: only the destroyed unit leaves",
       [&] { e->damageTaken = e->hp; },
       true,
       {0, true},
       {record(p.get(), e.get(), e->hp, 0)},
       "gone:E"},
      {"a support action: marks together, targets leave together at the end",
       [&] {
         p->weapon = {};
         p->action = Combat::kCrewAttack;
         e->damageTaken = e->hp;
         f->damageTaken = f->hp;
       },
       false,
       {2, false},
       {record(p.get(), e.get(), e->hp, 0), record(p.get(), f.get(), f->hp, 0)},
       "cur3,3/0 [0: e40005 scaled:e40037] cur5,3/0 shake:e40011 dmg" + std::to_string(e->hp) +
           " cur6,4/0 shake:e40011 dmg" + std::to_string(f->hp) + " [0.2: gone:E gone:F]",
       true},
      {"after the scene with the replay on: results only, cursor moves of 0, no bars",
       [&] { e->damageTaken = 10; },
       true,
       {0, false},
       {record(p.get(), e.get(), 10, 0)},
       "cur3,3/0 e40037 cur5,3/0 shake:e40011 dmg10"},
  };
  for (const Case& c : cases) {
    reset();
    c.arrange();
    SimpleBattle::Exchange exchange;
    exchange.attackers = {p.get()};
    exchange.defenders = {e.get(), f.get()};
    (c.withHelper ? exchange.attackers : exchange.defenders).push_back(g.get());
    for (const auto& r : c.records) exchange.records.push_back(&r);
    SimpleBattle battle(exchange, c.afterScene, c.options);
    EXPECT_EQ(DescribeBattleChildren(battle), c.expected) << c.what;
    registry_.DestroyTasks();  // the shakes' effects wait in the root
  }
  // A battle reaped before it played ends the hit effects it prepared,
  // the blasts it would scatter among them.
  for (const Military::MachineWeapon& weapon : {armedP, explosive}) {
    reset();
    p->weapon = weapon;
    e->damageTaken = 10;
    const Combat::CombatAttackRecord hit = record(p.get(), e.get(), 10, 0);
    SimpleBattle::Exchange exchange;
    exchange.attackers = {p.get()};
    exchange.defenders = {e.get()};
    exchange.records = {&hit};
    auto battle = std::make_unique<SimpleBattle>(exchange, false, SimpleBattle::Options{});
    ASSERT_NE(registry_.FindTask(EffectPlayer::kType), nullptr);
    battle->Terminate(TaskParam{&buttons_, &mouse_, 0.0f, 0});
    EXPECT_EQ(registry_.FindTask(EffectPlayer::kType), nullptr);
  }
}

// The real path: a resolved exchange (P always hits E, left with 1 HP) is
// played on the map to its end: the hit shakes E while the hit effect
// plays, the shake is over with it, E leaves the map and the battle ends.
TEST_F(SimpleBattleTest, AResolvedBattlePlaysToItsEndOnTheMap) {
  // Both hit shakes (ordinary and special) have a package.
  std::filesystem::create_directories("data/effect");
  for (int32_t shake : {SimpleBattle::kEffectShake, SimpleBattle::kEffectShakeSpecial}) {
    std::ofstream("data/effect/e" + std::to_string(shake) + ".zip", std::ios::binary)
        << TMapTest::MapEffectPackage(5, "");
  }
  PhaseFlowFactories factories;
  factories.readOption = [](int index) -> uint8_t {
    return index == SimpleBattle::kOptionBattleSpeed ? 1 : 0;
  };
  SetPhaseFlowFactories(factories);
  Unit* attacker = world_->Labelled("P");
  Unit* target = world_->Labelled("E");
  ASSERT_NE(attacker, nullptr);
  ASSERT_NE(target, nullptr);
  target->hp = 1;
  Combat::BattleUnitStack stack;
  stack.attackers.push_back({attacker, attacker->GetWeaponView(0)});
  stack.targets.push_back({target, {}});
  Combat::CombatResolver resolver(stack);
  resolver.Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kAlwaysHit);
  ASSERT_GE(resolver.GetAttackRecordCount(), 1);
  ASSERT_TRUE(resolver.GetDefender(0)->IsDestroyed());

  // Effects load through the map's resource manager and draw on a device.
  DecompressionPool::Start();
  struct Device {
    ~Device() {
      if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
      DecompressionPool::Stop();
    }
  } device;
  auto window = std::make_unique<dav::Window>(320, 180, "map");
  ASSERT_NE(window->GetHandle(), nullptr);
  if (!dav::DrawManager::Initialize(window->GetHandle(), {320.0f, 180.0f})) {
    GTEST_SKIP() << "no graphics device";
  }
  registry_.AddTask(new ResourceManager(), 0);

  // The map's camera looks at G, far from the battle (the attacker's cell
  // is not in its view): the battle brings its first cell, the attacker's,
  // into view when it starts.
  // (The control gives the layer's camera back, so it goes before the
  // device.)
  auto control =
      std::make_unique<CameraControl>(dav::DrawManager::Get3dLayers().defaultLayer->view->camera);
  CameraControl& camera = *control;
  SetCameraControl(&camera);
  struct CameraGuard {
    ~CameraGuard() { SetCameraControl(nullptr); }
  } cameraGuard;
  constexpr float kNarrowView = 2.0f * 3.14159265f / 180.0f;  // a few cells of ground
  camera.SetFieldOfView(kNarrowView);
  camera.ClampToMap(map_);
  const CellPos far = world_->Labelled("G")->cell;
  camera.MoveTo((far.x + 0.5f) * kStageGridSize, CameraControl::kMinHeight,
                (far.y + 0.5f) * kStageGridSize, false);
  ASSERT_FALSE(camera.IsCellInView(attacker->cell, -2, 0.0f, 0.0f));

  auto* battle = new SimpleBattle(resolver, false);
  registry_.AddTask(battle, Task::kPriorityLast);
  RunStageFrame(TaskParam{&buttons_, &mouse_, kBattleFrame, 0});
  // Brought over the attacker's cell.
  const dav::math::Vector3 at = camera.GetPosition();
  EXPECT_FLOAT_EQ(at.x, (attacker->cell.x + 0.5f) * kStageGridSize);

  bool shaken = false;
  const auto until = std::chrono::steady_clock::now() + kBattleTimeLimit;
  while (registry_.HoldsTask(battle) && std::chrono::steady_clock::now() < until) {
    RunStageFrame(TaskParam{&buttons_, &mouse_, kBattleFrame, 0});
    shaken = shaken || (target->pieceFlags & Unit::kPieceShake) != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(registry_.HoldsTask(battle)) << "the battle never ended";
  registry_.DestroyTasks();
  SetCameraControl(nullptr);
  control.reset();
  dav::DrawManager::Finalize();
  window.reset();
  while (!native::PumpEvents()) {
  }
  EXPECT_TRUE(shaken);
  EXPECT_EQ(target->pieceFlags & Unit::kPieceShake, 0);
  EXPECT_NE(target->placement, Unit::kPlaced);
  EXPECT_EQ(attacker->placement, Unit::kPlaced);
}

}  // namespace
}  // namespace TMap
