#pragma once
// Test support for the marks drawn over units: the rules data set with a
// unit of size class 2 (one cell) and a large form of size class 6 whose
// footprint is the two cells (0, 0) and (1, 0), on a 6 x 4 grid of cells
// 10 world units wide. Units are built linked to their member, as a stage
// builds them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/tengrid.h"

namespace TMapTest {

inline const Database::SpecId kMarkLargeForm = Database::MakeSpecId("G1300U00600");

class UnitMarkFixture : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    RulesTest::MachineRecord unit = RulesTest::PlainUnit();
    RulesTest::MachineRecord large = unit;
    large.id = large.profile = kMarkLargeForm;
    large.size = 6;
    RulesTest::MachineRecord ship = unit;
    ship.id = ship.profile = RulesTest::kShip;
    ship.size = 7;
    tables[Database::kMachineSpecList] = RulesTest::Machines({unit, large}, {ship});
    return tables;
  }

  void SetUp() override {
    RulesTest::RulesFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadTenUnitGrid(&folder_));
    TMap::MapInfo info;
    info.width = 6;
    info.height = 4;
    info.cells.resize(24);
    map_ = std::make_unique<TMap::Map>(std::move(info));
  }

  void TearDown() override {
    for (auto& u : units_) {
      if (u->map != nullptr) u->map->RemoveObject(u.get(), TMap::Map::kNotPlaced, false);
    }
    units_.clear();
    map_.reset();
    TMap::ResetMapConstants();
    RulesTest::RulesFixture::TearDown();
  }

  // Gives the unit's group a warship (a member of its own, not on the map).
  void GiveGroupWarship(TMap::Unit* unit) {
    Military::Member* ship = Pool(1)->allocMember();
    ship->setMachine(NewMachine(RulesTest::kShip, 1), false, nullptr, false);
    ASSERT_TRUE(unit->GetGroupRecord()->setWarship(ship));
  }

  // A unit of `machine` in `army`, placed at the cell.
  TMap::Unit* NewUnit(const Database::SpecId& machine, uint8_t army, TMap::CellPos cell) {
    units_.push_back(std::make_unique<TMap::Unit>(NewMember(machine, RulesTest::kPilot, army)));
    TMap::Unit* u = units_.back().get();
    EXPECT_TRUE(map_->PlaceObject(u, cell.x, cell.y, true, 5, false, false));
    u->terrainLayer = 0;
    return u;
  }

  std::unique_ptr<TMap::Map> map_;
  std::vector<std::unique_ptr<TMap::Unit>> units_;
};

}  // namespace TMapTest
