// A pilot with the sortie-tension skill in a machine made for it starts
// at tension level 3 once its unit has appeared on the map.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/motion/appearunit.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/testsupport/samplestagefixture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace TMap {
namespace {

// The sample master data with the skill and every machine of the units'
// list made for it (flag bit 0 of its spec).
std::string PatchedSampleCode() {
  return "import json, os\n"
         "import languages, masterdata, scripts, tmapdata\n"
         "src = json.load(open(r'" +
         native::testing::SourceDir() +
         "/tools/sampledata/master/masterdata.json', encoding='utf-8'))\n"
         "src['effects'].append({'code': 3640, 'name': 'Sortie Spirit', 'group': 0,"
         " 'description': {'text': 'Starts at a raised tension.'}})\n"
         "for m in src['units']:\n"
         "    m['flags100'] = ['extra_action']\n"
         "os.makedirs('master', exist_ok=True)\n"
         "json.dump(src, open('master/masterdata.json', 'w', encoding='utf-8'))\n"
         "masterdata.HERE = os.getcwd()\n"
         "languages.build('.'); scripts.build('.'); masterdata.build('.'); "
         "tmapdata.build('.')\n";
}

class AppearTensionTest : public TMapTest::SampleStageFixture {
 protected:
  void SetUp() override {
    DecompressionPool::Start();
    std::string error;
    ASSERT_TRUE(native::testing::GenerateSampleData(folder_.Root(), PatchedSampleCode(), &error))
        << error;
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadMasterData());
    ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    TaskRegistryFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartSampleStage());
  }
  Unit* Labelled(const char* label) const {
    for (const auto& unit : stage_->GetUnits()) {
      if (unit->settings.label == label && unit->map == stage_->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  // The appearance run until it has gone (ten seconds of wall time at
  // most).
  bool RunAppearance(AppearUnit* task) {
    registry_.AddTask(task, Task::kPriorityLast);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (registry_.HoldsTask(task) && std::chrono::steady_clock::now() < limit) {
      StageFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !registry_.HoldsTask(task);
  }
};

// The team member leaves the map and appears again at its cell (with its
// effect, or plainly): with the skill its pilot ends at level 3; without
// the skill, or when the appearance fails on a taken cell, the level
// stays.
TEST_F(AppearTensionTest, TheSkillRaisesTheTensionOnceTheUnitHasAppeared) {
  Unit* member = Labelled("EnemyMS");
  Unit* master = Labelled("EnemyMaster");
  ASSERT_TRUE(member != nullptr && master != nullptr);
  Military::Character* pilot = member->GetCharacter(0);
  ASSERT_NE(pilot, nullptr);
  ASSERT_NE(member->GetUnitRecord(), nullptr);
  ASSERT_NE(member->GetUnitRecord()->spec.GetFlags100() & 1u, 0u) << "the machine is made for it";
  const CellPos home = member->cell;
  int slot = 0;
  while (slot < Military::GetAbilitySlotCount() && !pilot->getEquippedAbility(slot).isEmpty())
    ++slot;
  ASSERT_TRUE(pilot->equipAbility(AppearUnit::kSortieTensionSkill));
  ASSERT_TRUE(pilot->hasEffect(AppearUnit::kSortieTensionSkill));
  struct Case {
    const char* what;
    bool skill;
    int32_t style;
    bool taken;  // the target cell is the master's
    int level;
  } cases[] = {
      {"with its effect", true, 1, false, AppearUnit::kSortieTensionLevel},
      {"plainly", true, 0, false, AppearUnit::kSortieTensionLevel},
      {"without the skill", false, 1, false, 0},
      {"on a taken cell", true, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.skill) pilot->setAbilitySlot(0, slot);
    ASSERT_EQ(pilot->hasEffect(AppearUnit::kSortieTensionSkill), c.skill);
    member->SetTensionLevel(0);
    ASSERT_EQ(pilot->getTensionLevel(), 0);
    stage_->GetMap(0)->RemoveObject(member, Map::kNotPlaced, false);
    ASSERT_NE(member->placement, Unit::kPlaced);
    ASSERT_TRUE(RunAppearance(new AppearUnit(member, c.taken ? master->cell : home, c.style, 0)));
    EXPECT_EQ(member->placement == Unit::kPlaced, !c.taken);
    EXPECT_EQ(pilot->getTensionLevel(), c.level);
    if (c.taken) {
      ASSERT_TRUE(stage_->GetMap(0)->PlaceObjectAt(member, home, false, 0, false, false));
    }
    if (!c.skill) {
      ASSERT_TRUE(pilot->equipAbility(AppearUnit::kSortieTensionSkill));
    }
  }
}

}  // namespace
}  // namespace TMap
