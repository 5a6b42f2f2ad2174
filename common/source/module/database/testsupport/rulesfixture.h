#pragma once
// Test support for the game rules: the rules data set (rulesdataset.h)
// loaded through the start-up load from a real data folder, with the
// armies, the four pools, the campaign block and a fake environment.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/rulesdataset.h"
#include "common/source/system/language/language.h"

namespace RulesTest {

using GameStateTest::FakeEnvironment;
using GameStateTest::FakeUnit;

class RulesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write(Briefing::kSystemConstantsPath, kConstants);
    ASSERT_TRUE(BriefingConstants());
    DatabaseTest::WriteResidentFiles(folder_, Data());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
    // The block is allocated once per program; other tests may have
    // detached the own-character section since.
    allocateBriefingBuffers();
    Database::SetMyCharacterSection(Briefing::GetSection(Briefing::kMyCharacterParams));
    resetBriefingBuffers();
  }
  void TearDown() override {
    GameState::SetEnvironment(nullptr);
    Language::ReleaseAllTables();
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
  }

  // The table images the fixture loads: the rules data set; fixtures that
  // need more tables add theirs.
  virtual std::map<Database::Table, std::string> Data() { return Tables(); }

  Military::Buffers* Pool(uint8_t i) { return Military::Buffers::get(i); }
  Military::Machine* NewMachine(const SpecId& id, uint8_t pool = 0) {
    Military::Machine* m = Pool(pool)->allocMachine();
    m->setSpec(Database::FindMachineSpec(id), false);
    return m;
  }
  Military::Character* NewCharacter(const SpecId& id, uint8_t pool = 0) {
    Military::Character* c = Pool(pool)->allocCharacter();
    c->setSpec(Database::FindCharacterSpec(id), false);
    return c;
  }
  // A member with a machine of the spec and a pilot of the character spec
  // (none for the none id), in a group of its own of the army; pool 1
  // unless given (pool 0 has only four groups).
  Military::Member* NewMember(const SpecId& machine, const SpecId& pilot, uint8_t army = 0,
                              uint8_t pool = 1) {
    Military::Group* g = Pool(pool)->allocGroup();
    g->setArmy(Army::get(army));
    Military::Member* m = Pool(pool)->allocMember();
    if (!machine.IsNone()) m->setMachine(NewMachine(machine, pool), false, nullptr, false);
    if (!pilot.IsNone()) m->setCharacter(NewCharacter(pilot, pool), 0, false);
    if (m->isWarship()) {
      g->setWarship(m);
    } else {
      g->teams[0].setMember(0, m);
    }
    return m;
  }
  Military::OptionPart* NewPart(uint16_t id, uint8_t pool = 0) {
    Military::OptionPart* p = Pool(pool)->allocOptionPart();
    p->spec = Database::FindAbilitySpec(id);
    return p;
  }

  ScriptTest::DataFolder folder_;
  FakeEnvironment environment_;
};

}  // namespace RulesTest
