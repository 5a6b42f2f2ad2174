#pragma once
// Test support for the sortie screen and its rules: a real stage of the
// sample data with the player's four groups and a set of sortie points.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/window/sally/sallyrules.h"

namespace TMap {

inline constexpr uint16_t kNoTerrainCell = 99;  // an id the cell attribute table lacks
inline constexpr const char* kSortiePilot = "G1300C00100";

// A 10 x 8 plain of the sample data with the player's four groups in the
// player's pool: 0 an ordinary group (warship "Argo", here of the largest
// size class: a footprint of two cells along x when facing 0), 1 a raid group of one unit, 2 an
// ordinary group out on a dispatch, 3 a warship without pilot (not valid). The sortie points:
//   P0 (1, 1) and P1 (1, 4): ordinary points of ordinals 0 and 1;
//   R0 (4, 1)+(5, 1) and R1 (4, 4)+(5, 4): raid points of ordinals 0 and 1;
//   T (8, 6): an ordinary point of ordinal 3 on a cell without terrain.
// Other units wait parked on row 7 until a case moves them: an allied
// warship (army 2), three enemies, a player-army unit and a player-army
// warship that belong to none of the player's groups.
class SortieStageTest : public MoveTest::MoveStageTest {
 protected:
  // The warship takes the largest size class, whose footprint is its
  // machine's own shape: the cell and the one ahead of it.
  static void SetUpTestSuite() { PrepareWorld("unit(src, 'G1300W00100')['size'] = 6"); }

  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    allocateBriefingBuffers();
    resetBriefingBuffers();
    std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(10, MoveTest::kPlainCell));
    cells[6][8] = kNoTerrainCell;
    ASSERT_NE(
        world_->Build(2, cells,
                      {{2, true, false, MoveTest::kPlayerShip, 0, 7, "Ally", kSortiePilot},
                       {3, true, false, MoveTest::kEnemyUnit, 3, 7, "E1", kSortiePilot},
                       {3, true, false, MoveTest::kEnemyUnit, 4, 7, "E2", kSortiePilot},
                       {3, true, false, MoveTest::kEnemyUnit, 5, 7, "E3", kSortiePilot},
                       {0, true, false, MoveTest::kPlayerUnit, 6, 7, "Stranger", kSortiePilot},
                       {0, true, false, MoveTest::kPlayerShip, 8, 7, "Friend", kSortiePilot}}),
        nullptr);
    map_ = world_->GetMap();
    for (const char* label : {"Ally", "E1", "E2", "E3", "Stranger", "Friend"}) {
      units_[label] = world_->Labelled(label);
      ASSERT_NE(units_[label], nullptr) << label;
    }
    Military::Buffers* pool = Military::Buffers::get(0);
    const auto group = [pool](int i, Military::Member* member, bool raid) {
      Military::Group* g = pool->getGroup(static_cast<uint16_t>(i));
      g->setArmy(Army::get(0));
      if (raid) {
        g->setRaid(true);
        g->teams[0].setMember(0, member);
      } else {
        g->setWarship(member);
      }
    };
    group(0, NewMember(MoveTest::kPlayerShip, kSortiePilot), false);
    group(1, NewMember(MoveTest::kPlayerUnit, kSortiePilot), true);
    group(2, NewMember(MoveTest::kPlayerShip, kSortiePilot), false);
    group(3, NewMember(MoveTest::kPlayerShip, nullptr), false);
    Briefing::GroupRecords::StartDispatch(2, 1, 0, 0, 0, 0);
    ASSERT_TRUE(IsSortieGroupDispatched(2));
    for (int i : {0, 1}) {
      owned_.push_back(std::make_unique<Unit>(Leader(i)));
      units_["g" + std::to_string(i)] = owned_.back().get();
    }
    const auto point = [](int x, int y, uint8_t ordinal, bool raid, std::vector<SallyCell> more) {
      SallyPoint p;
      p.x = static_cast<uint8_t>(x);
      p.y = static_cast<uint8_t>(y);
      p.ordinal = ordinal;
      p.isNormal = raid ? 0 : 1;
      p.isRaid = raid ? 1 : 0;
      p.cells.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 0});
      for (const SallyCell& c : more) p.cells.push_back(c);
      return p;
    };
    store_ = {point(1, 1, 0, false, {}), point(1, 4, 1, false, {}),
              point(4, 1, 0, true, {{5, 1, 0}}), point(4, 4, 1, true, {{5, 4, 0}}),
              point(8, 6, 3, false, {})};
    for (SallyPoint& p : store_) {
      p.map = map_;
      points_.push_back(&p);
    }
  }
  void TearDown() override {
    owned_.clear();
    Briefing::GroupRecords::EndDispatch(2);
    Military::Buffers::get(0)->clear();
    MoveStageTest::TearDown();
  }

  Military::Member* NewMember(const char* machine, const char* pilot) {
    Military::Buffers* pool = Military::Buffers::get(0);
    Military::Member* member = pool->allocMember();
    Military::Machine* m = pool->allocMachine();
    m->setSpec(Database::FindMachineSpec(Database::ParseSpecId(machine)), false);
    member->setMachine(m, false, nullptr, false);
    if (pilot != nullptr) {
      Military::Character* c = pool->allocCharacter();
      c->setSpec(Database::FindCharacterSpec(Database::ParseSpecId(pilot)), false);
      member->setCharacter(c, 0, false);
    }
    return member;
  }
  Military::Member* Leader(int group) const {
    return GetSortieLeader(Military::Buffers::get(0)->getGroup(static_cast<uint16_t>(group)));
  }
  // Moves the named unit onto the cell (facing 0).
  void Put(const std::string& who, int x, int y) {
    Unit* unit = units_.at(who);
    if (unit->map != nullptr) map_->RemoveObject(unit, Map::kNotPlaced, false);
    ASSERT_TRUE(map_->PlaceObject(unit, x, y, true, 5, false, false)) << who;
    ASSERT_EQ(unit->cell, (CellPos{static_cast<int16_t>(x), static_cast<int16_t>(y)})) << who;
  }
  struct Placement {
    const char* who;
    int x, y;
  };
  void PutAll(const std::vector<Placement>& list) {
    for (const Placement& p : list) ASSERT_NO_FATAL_FAILURE(Put(p.who, p.x, p.y));
  }
  SallyPoint* Point(const char* name) {
    static const char* const kNames[] = {"P0", "P1", "R0", "R1", "T"};
    for (size_t i = 0; i < store_.size(); ++i) {
      if (std::strcmp(kNames[i], name) == 0) return &store_[i];
    }
    return nullptr;
  }
  const char* Name(const SallyPoint* point) const {
    static const char* const kNames[] = {"P0", "P1", "R0", "R1", "T"};
    for (size_t i = 0; i < store_.size(); ++i) {
      if (&store_[i] == point) return kNames[i];
    }
    return point == nullptr ? "none" : "foreign";
  }

  std::vector<SallyPoint> store_;
  std::vector<SallyPoint*> points_;
  std::map<std::string, Unit*> units_;
  std::vector<std::unique_ptr<Unit>> owned_;
};

}  // namespace TMap
