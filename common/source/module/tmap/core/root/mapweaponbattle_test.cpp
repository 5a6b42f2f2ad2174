// Map-weapon attacks on the running sample map, through the battle control
// the player's aiming (or the computer player) hands them to: the stage
// script's "MapWeaponEffect" runs first (the sample shakes the camera),
// then the area shows until the closing steps, the hits and numbers play,
// and the destroyed targets the battle may remove leave the map. A weapon
// whose list entry tracks the hits plays its camera package with the
// numbers, and the map's camera follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapweapontrackdamage.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/playerturn/command/mapweaponeffect.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/shakecamera.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "native/log.h"

namespace TMap {
namespace {

constexpr char kBrokenEffect[] = "function MapWeaponEffect() error('broken shot') end\n";

// Puts the map's effect list back when a case that replaced it ends.
class EffectListSwap {
 public:
  explicit EffectListSwap(const EffectList* list) : previous_(GetMapEffectList()) {
    SetMapEffectList(list);
  }
  ~EffectListSwap() { SetMapEffectList(previous_); }
  EffectListSwap(const EffectListSwap&) = delete;
  EffectListSwap& operator=(const EffectListSwap&) = delete;

 private:
  const EffectList* previous_;
};

class MapWeaponBattleTest : public TMapTest::ScriptedMapTest {
 protected:
  void SetUp() override {
    TMapTest::ScriptedMapTest::SetUp();
    if (HasFatalFailure()) return;
    previousSink_ = native::SetLogSink([this](std::string_view message) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.emplace_back(message);
    });
  }
  void TearDown() override {
    native::SetLogSink(previousSink_);
    TMapTest::ScriptedMapTest::TearDown();
  }
  Unit* Labelled(const std::string& label) const {
    auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
    for (const auto& unit : stage->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  static Military::MachineWeapon MapWeaponOf(const Unit* unit) {
    const Military::Machine* machine =
        unit->GetMember() != nullptr ? unit->GetMember()->getMachine() : nullptr;
    for (int i = 0; machine != nullptr && i < machine->getWeaponCount(); ++i) {
      Military::MachineWeapon weapon = machine->getWeapon(i);
      if (weapon.isMapWeapon()) return weapon;
    }
    return {};
  }
  std::vector<std::string> ErrorLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    std::vector<std::string> lines;
    for (const std::string& line : log_) {
      if (line.rfind("[TMapMapWeaponBattle] error : ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  native::LogSink previousSink_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(MapWeaponBattleTest, TheScriptRunsThenTheAreaHitsAndRemovalsPlay) {
  Unit* ship = Labelled("EnemyWS");
  ASSERT_NE(ship, nullptr);
  const Military::MachineWeapon weapon = MapWeaponOf(ship);
  ASSERT_TRUE(weapon.isMapWeapon()) << "the sample enemy warship carries a map weapon";
  // The battle's own rule on a destroyed player unit is tested with a
  // friendly group taken into the player's army.
  Unit* friendly = Labelled("FriendMS");
  ASSERT_NE(friendly, nullptr);
  ASSERT_NE(friendly->GetCharacter(0), nullptr);
  Army::get(0)->addGroup(friendly->GetMember()->getGroup());
  ASSERT_EQ(Army::indexOf(friendly->GetForce()), 0);

  // The tracking case's list: the sample's effects and the ship's map
  // weapon of the tracking kind, whose camera package stands 40 units
  // left of and 20 below its origin.
  constexpr float kPartX = -40.0f;
  constexpr float kPartY = 20.0f;
  EffectList trackingList;
  {
    std::ifstream in(data_.Folder().Absolute("data/tmap/resident/effectList.dat"),
                     std::ios::binary);
    const std::string effects{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(trackingList.ReadEffectList(reinterpret_cast<const uint8_t*>(effects.data()),
                                            effects.size()));
    TMapTest::ListBytes weapons;
    weapons.Magic("TMMW").U32(1).Text(
        Database::formatSpecId(ship->GetMember()->getMachineSpecId()));
    weapons.Text("mw_track").U8(0).U8(MapWeaponBattle::kCameraTracksHits).U8(0).U8(0);
    ASSERT_TRUE(trackingList.ReadMapWeaponList(weapons.Data(), weapons.Size()));
    const TMapTest::CameraPart part{kPartX, kPartY};
    data_.Folder().Write("data/effect/mw_track_camera.zip",
                         TMapTest::MapEffectPackage(10, "", &part));
  }

  struct Case {
    const char* name;
    const char* target;  // null: the area holds no unit
    bool brokenScript;
    bool removed;
    bool tracking;  // the ship's list entry tracks the hits
  } cases[] = {
      {"no defenders", nullptr, false, false, false},
      {"a camera that tracks the hits", nullptr, false, false, true},
      {"a destroyed enemy", "EnemyMS", false, true, false},
      {"a destroyed player unit with a pilot", "FriendMS", false, false, false},
      {"a script that fails", "EnemyMaster", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EffectListSwap list(c.tracking ? &trackingList : GetMapEffectList());
    if (c.brokenScript) {
      ASSERT_NO_FATAL_FAILURE(LoadScript(kBrokenEffect, "broken effect"));
    }
    Unit* target = c.target != nullptr ? Labelled(c.target) : nullptr;
    ASSERT_EQ(c.target != nullptr, target != nullptr);
    ship->state &= ~(Unit::kStateFinished | UnitSetFinishedAction::kStateActed);
    Combat::BattleUnitStack stack;
    stack.attackers.push_back({ship, weapon});
    if (target != nullptr) {
      target->SetHp(1);
      stack.targets.push_back({target, {}});
    }
    auto resolver = std::make_unique<Combat::CombatResolver>(stack);
    resolver->Resolve(Combat::kWithAftermath,
                      Combat::ResolveFlag::kContributions | Combat::ResolveFlag::kAlwaysHit);
    if (target != nullptr) {
      ASSERT_TRUE(resolver->GetSideB()[0].IsDestroyed()) << "the shot destroys the target";
    }
    const std::vector<CellPos> area = {{4, 1}, {5, 2}, {6, 1}, {5, 3}, {6, 3}};
    Map()->AddTask(new BattleControlTask(std::move(resolver), area, false), Task::kPriorityLast);

    int areaFrames = 0;
    bool shook = false;
    bool areaBeforeScriptEnded = false;
    std::vector<Unit*> removed;
    EffectHandle track;
    std::string trackName;
    bool followed = false;
    ASSERT_TRUE(RunUntil([&] {
      auto* battle = dynamic_cast<MapWeaponBattle*>(Map()->FindTask(MapWeaponBattle::kTypeId));
      const bool area = Map()->FindTask(MapWeaponBattle::kAreaTypeId) != nullptr;
      if (battle != nullptr) {
        removed = battle->GetRemovedUnits();
        if (area && battle->GetPhase() == 0) areaBeforeScriptEnded = true;
        // The presentation is built before it plays: the track waits
        // among the steps.
        for (size_t i = 0; trackName.empty() && i < battle->GetStepCount(); ++i) {
          const auto* step = dynamic_cast<const SimpleTaskManager*>(battle->GetStep(i));
          for (size_t j = 0; step != nullptr && j < step->GetPendingCount(); ++j) {
            if (auto* found = dynamic_cast<MapWeaponTrackDamage*>(step->GetPending(j))) {
              track = found->GetHandle();
              trackName = found->GetName();
            }
          }
        }
      }
      // While the track plays the camera moves to the package's camera
      // part, turned to the ship's facing, from where the track began (as
      // far as the map's bounds let it).
      const auto* playing = dynamic_cast<const MapWeaponTrackDamage*>(track.Get());
      if (playing != nullptr && playing->IsPlaying() && playing->HasCameraPart()) {
        const CameraControl* camera = GetCameraControl();
        float dx = 0.0f;
        float dz = 0.0f;
        MapWeaponTrackDamage::TurnOffset(kPartX, kPartY, ship->direction, &dx, &dz);
        const dav::math::Vector3 at = camera->GetStoredPosition();
        const dav::math::Vector3& from = playing->GetCameraStart();
        const GroundRect& bounds = camera->GetClampRect();
        const float x =
            std::clamp(from.x + dx, bounds.minX, bounds.maxX + camera->GetExtraRightMargin());
        const float z = std::clamp(from.z + dz, bounds.minZ, bounds.maxZ);
        const bool moved = at.x != from.x || at.z != from.z;
        followed = followed || (moved && std::fabs(at.x - x) < 0.5f && std::fabs(at.z - z) < 0.5f &&
                                at.y == from.y);
      }
      if (area) ++areaFrames;
      shook = shook || Map()->FindTask(ShakeCamera::kType) != nullptr;
      return Map()->FindTask(TaskType::kBattleControl) == nullptr;
    }));
    ASSERT_TRUE(RunUntil([&] {
      return Map()->FindTask(UnitSetFinishedAction::kTypeId) == nullptr &&
             !runner_->IsRunningHook();
    }));
    EXPECT_FALSE(areaBeforeScriptEnded) << "the area shows once the script's effect is over";
    EXPECT_GT(areaFrames, 0);
    if (target == nullptr) {
      EXPECT_GE(areaFrames * kFrameSeconds, 1.0f) << "the area shows for a second";
    }
    EXPECT_EQ(Map()->FindTask(MapWeaponBattle::kAreaTypeId), nullptr) << "the area is gone";
    EXPECT_EQ(shook, !c.brokenScript) << "the sample's effect function shakes the camera";
    EXPECT_EQ(ErrorLines().size(), c.brokenScript ? 1u : 0u);
    if (c.brokenScript && !ErrorLines().empty()) {
      EXPECT_NE(ErrorLines()[0].find("broken shot"), std::string::npos) << ErrorLines()[0];
    }
    if (target != nullptr) {
      EXPECT_EQ(removed, c.removed ? std::vector<Unit*>{target} : std::vector<Unit*>{});
      EXPECT_EQ(target->placement == Unit::kPlaced, !c.removed);
    } else {
      EXPECT_TRUE(removed.empty());
    }
    EXPECT_NE(ship->state & UnitSetFinishedAction::kStateActed, 0u) << "the attacker's action ends";
    EXPECT_EQ(trackName, c.tracking ? "mw_track_camera" : "");
    EXPECT_EQ(track.IsFinished(), c.tracking) << "the camera package plays to its end";
    EXPECT_EQ(followed, c.tracking);
  }

  // The sample data's own tracking weapon, the Titan's: its list entry
  // tracks the hits and its camera package plays on the map with the part
  // the camera follows.
  const EffectList* list = GetMapEffectList();
  ASSERT_NE(list, nullptr);
  constexpr const char* kTitan = "G1300U01000";
  EXPECT_EQ(list->GetMapWeaponKind(kTitan), MapWeaponBattle::kCameraTracksHits);
  auto* sampleTrack = new MapWeaponTrackDamage(
      list->GetMapWeaponEffectName(kTitan) + MapWeaponBattle::kTrackSuffix, ship->cell, 2);
  const EffectHandle sample = sampleTrack->GetHandle();
  Map()->AddTask(sampleTrack, Task::kPriorityLast);
  bool cameraPart = false;
  ASSERT_TRUE(RunUntil([&] {
    const auto* playing = dynamic_cast<const MapWeaponTrackDamage*>(sample.Get());
    if (playing != nullptr && playing->IsPlaying()) cameraPart = playing->HasCameraPart();
    return sample.IsDone();
  }));
  EXPECT_TRUE(sample.IsFinished()) << "the package loads and plays to its end";
  EXPECT_TRUE(cameraPart);
}

// The sample script's shot plays the weapon's own effect on the firing
// ship (the package the map-weapon list names for it), held on its first
// frame until the script lets it run to its end; it stands on the ship's
// cell lifted by the ship's offset, and the battle goes on once it has
// played. A package that cannot load ends as failed with one line and the
// battle still goes on. (On the small sample map the battle's camera
// height leaves the camera no room to move: its following is shown by
// MapWeaponEffectTest.)
TEST_F(MapWeaponBattleTest, TheShotPlaysTheWeaponsEffectOnTheShip) {
  Unit* ship = Labelled("EnemyWS");
  ASSERT_NE(ship, nullptr);
  const Military::MachineWeapon weapon = MapWeaponOf(ship);
  ASSERT_TRUE(weapon.isMapWeapon());
  const std::string key = Database::formatSpecId(ship->GetMember()->getMachineSpecId());
  std::string sampleName = "mw_" + key;
  for (char& ch : sampleName) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_EQ(GetMapEffectList()->GetMapWeaponEffectName(key), sampleName);
  // The sample's effects and the ship's map weapon: once with the sample's
  // package, once with one that does not exist.
  std::ifstream in(data_.Folder().Absolute("data/tmap/resident/effectList.dat"), std::ios::binary);
  const std::string effects{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EffectList lists[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        lists[i].ReadEffectList(reinterpret_cast<const uint8_t*>(effects.data()), effects.size()));
    TMapTest::ListBytes weapons;
    weapons.Magic("TMMW").U32(1).Text(key).Text(i == 0 ? sampleName : "mw_none");
    weapons.U8(0).U8(1).U8(0).U8(0);
    ASSERT_TRUE(lists[i].ReadMapWeaponList(weapons.Data(), weapons.Size()));
  }
  struct Case {
    const char* what;
    bool missing;
  } cases[] = {{"the sample's package", false}, {"a missing package", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EffectListSwap list(&lists[c.missing ? 1 : 0]);
    const size_t linesBefore = [&] {
      std::lock_guard<std::mutex> lock(logMutex_);
      return log_.size();
    }();
    ship->state &= ~(Unit::kStateFinished | UnitSetFinishedAction::kStateActed);
    Combat::BattleUnitStack stack;
    stack.attackers.push_back({ship, weapon});
    auto resolver = std::make_unique<Combat::CombatResolver>(stack);
    resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kAlwaysHit);
    Map()->AddTask(new BattleControlTask(std::move(resolver), {{4, 1}}, false),
                   Task::kPriorityLast);
    EffectHandle shot;
    std::string name;
    bool ran = false;
    bool cameraPart = false;
    dav::math::Vector3 base{-1.0f, -1.0f, -1.0f};
    dav::math::Vector3 placed{-1.0f, -1.0f, -1.0f};
    dav::math::Vector3 offset{-1.0f, -1.0f, -1.0f};
    ASSERT_TRUE(RunUntil([&] {
      if (shot.IsDone() && name.empty()) {
        for (Task* task : Map()->GetLiveTasks()) {
          if (auto* found = dynamic_cast<MapWeaponEffect*>(task)) {
            shot = found->GetHandle();
            name = found->GetName();
          }
        }
      }
      const auto* effect = dynamic_cast<const MapWeaponEffect*>(shot.Get());
      if (effect != nullptr && effect->IsPlaying()) {
        const EffectPlayerBase* engine = effect->GetEnginePlayer();
        ran = ran || engine->GetTime() > 0.0f;
        base = effect->GetBasePosition();
        placed = engine->position;
        offset = effect->GetUnitOffset();
        cameraPart = cameraPart || effect->HasCameraPart();
      }
      return Map()->FindTask(TaskType::kBattleControl) == nullptr;
    }));
    ASSERT_TRUE(RunUntil([&] {
      return Map()->FindTask(UnitSetFinishedAction::kTypeId) == nullptr &&
             !runner_->IsRunningHook();
    }));
    std::vector<std::string> lines;
    {
      std::lock_guard<std::mutex> lock(logMutex_);
      lines.assign(log_.begin() + static_cast<std::ptrdiff_t>(linesBefore), log_.end());
    }
    const auto effectLines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("[TMapEffectPlayer]") != std::string::npos;
    });
    EXPECT_EQ(name, c.missing ? "mw_none" : sampleName);
    EXPECT_TRUE(ErrorLines().empty());
    if (c.missing) {
      EXPECT_TRUE(shot.IsFailed());
      EXPECT_EQ(effectLines, 1) << "one line for the missing package";
      continue;
    }
    EXPECT_TRUE(shot.IsFinished()) << "the script let it run to its end";
    EXPECT_TRUE(ran);
    EXPECT_EQ(effectLines, 0);
    const float grid = GetMapConstants().gridSize;
    EXPECT_EQ(base, (dav::math::Vector3{(ship->cell.x + 0.5f) * grid, MapWeaponEffect::kHeight,
                                        (ship->cell.y + 0.5f) * grid}));
    EXPECT_EQ(offset, ship->GetPieceOffset(ship->GetTerrainLayer()));
    EXPECT_EQ(placed, base + offset);
    EXPECT_TRUE(cameraPart) << "the sample's package has the part the camera follows";
  }
}

// A moving map weapon's script runs a unit along the battle's cells, the
// last of them its destination, a quarter of a second a cell, turning to
// each step; without a battle or a unit there is no move.
TEST_F(MapWeaponBattleTest, TheScriptMovesAUnitAlongTheBattlesCells) {
  Unit* ship = Labelled("EnemyWS");
  Unit* runner = Labelled("FriendMS");
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(runner, nullptr);
  const auto& units = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage))->GetUnits();
  const auto listed = std::find_if(units.begin(), units.end(),
                                   [&](const auto& unit) { return unit.get() == runner; });
  ASSERT_NE(listed, units.end());
  const std::string id = std::to_string(listed - units.begin());
  EXPECT_EQ(Eval("System.FindProcedure(System.MoveUnitWithMapWeapon(" + id + ", false))"), "false")
      << "no map-weapon battle runs";

  // Three free cells in a row beside the unit, in one of the four ways.
  const CellPos ways[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const uint8_t facings[] = {1, 3, 2, 0};
  std::vector<CellPos> area;
  uint8_t facing = 0;
  for (int w = 0; w < 4 && area.empty(); ++w) {
    std::vector<CellPos> line;
    for (int16_t step = 1; step <= 3; ++step) {
      const CellPos c{static_cast<int16_t>(runner->cell.x + ways[w].x * step),
                      static_cast<int16_t>(runner->cell.y + ways[w].y * step)};
      const Cell* cell = runner->map->GetCell(c);
      if (cell == nullptr || cell->occupant != nullptr ||
          !cell->HasLayerFlag(static_cast<uint8_t>(1u << runner->terrainLayer)))
        break;
      line.push_back(c);
    }
    if (line.size() == 3) {
      area = line;
      facing = facings[w];
    }
  }
  ASSERT_EQ(area.size(), 3u) << "the sample map has room beside the unit";
  runner->SetDirection(static_cast<uint8_t>((facing + 2) % 4), true);
  // The unit stands on a layer the route's end forbids: the move puts it
  // on the lowest layer that cell allows and the machine can use.
  const Cell* end = runner->map->GetCell(area.back());
  uint8_t forbidden = 0;
  while (forbidden <= 4 && end->HasLayerFlag(static_cast<uint8_t>(1u << forbidden))) ++forbidden;
  ASSERT_LE(forbidden, 4) << "the sample ground forbids a layer";
  uint8_t fitted = 0;
  while (fitted <= 4 && (!end->HasLayerFlag(static_cast<uint8_t>(1u << fitted)) ||
                         runner->GetTerrainAptitude(fitted, runner->map->IsWaterMap()) == 0))
    ++fitted;
  ASSERT_LE(fitted, 4);
  const uint8_t layerBefore = runner->terrainLayer;
  runner->ChangeTerrainLayer(forbidden, true);

  ASSERT_NO_FATAL_FAILURE(
      LoadScript(("function MapWeaponEffect()\n"
                  "  cells = table.concat(System.GetMoveRangeWithMapWeapon(), ',')\n"
                  "  none = System.FindProcedure(System.MoveUnitWithMapWeapon(-1, false))\n"
                  "  local move = System.MoveUnitWithMapWeapon(" +
                  id +
                  ", false)\n"
                  "  while System.FindProcedure(move) do coroutine.yield() end\n"
                  "end\n")
                     .c_str(),
                 "moving weapon"));
  Combat::BattleUnitStack stack;
  stack.attackers.push_back({ship, MapWeaponOf(ship)});
  auto resolver = std::make_unique<Combat::CombatResolver>(stack);
  resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kContributions);
  Map()->AddTask(new BattleControlTask(std::move(resolver), area, false), Task::kPriorityLast);
  float speed = 0.0f;
  bool turning = false;
  int moveFrames = 0;
  uint8_t layerAtStart = 0xFF;
  ASSERT_TRUE(RunUntil([&] {
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (Task* task : *list)
        if (auto* move = dynamic_cast<const NormalMoveUnit*>(task); move != nullptr) {
          speed = move->GetSpeed();
          turning = move->IsTurning();
          if (moveFrames++ == 0) layerAtStart = runner->terrainLayer;
        }
    return Map()->FindTask(TaskType::kBattleControl) == nullptr;
  }));
  ASSERT_TRUE(RunUntil([&] { return !runner_->IsRunningHook(); }));
  std::string cells;
  for (const CellPos& c : area)
    cells += (cells.empty() ? "" : ",") + std::to_string(c.x) + "," + std::to_string(c.y);
  EXPECT_EQ(Eval("cells"), cells);
  EXPECT_EQ(Eval("none"), "false");
  EXPECT_FLOAT_EQ(speed, 0.3f);
  EXPECT_TRUE(turning);
  EXPECT_GE(moveFrames * kFrameSeconds, 0.5f) << "three cells at a quarter of a second each";
  EXPECT_EQ(runner->cell, area.back());
  EXPECT_EQ(runner->direction, facing);
  EXPECT_EQ(layerAtStart, fitted) << "fitted as the move sets off";
  EXPECT_EQ(runner->terrainLayer, fitted);
  runner->ChangeTerrainLayer(layerBefore, true);
}

}  // namespace
}  // namespace TMap
