#include "common/source/module/flow/newgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace NewGame {
namespace {

using GameStateTest::kCarrier;
using GameStateTest::kCrew;
using GameStateTest::kPilot;
using GameStateTest::kShip;
using GameStateTest::kUnit;

// The starting campaign the sample script describes, in the fixture's
// master data: group 1 with a crewed warship, a master, one unit in
// slot 1 of team 1 and a carrier for slot 0 of team 2; group 2 without a
// warship (its crew and master are not read); products and unit levels.
constexpr const char* kScript = R"(
CharaList = { "G1300C00100" }
CharaAbilityList = { "1000", "4242" }
Group1 = {
  GroupName = "first",
  GroupWS = "G1300W00200",
  GroupCrew = { "G1300C00200", "0", "G0880N09100" },
  GroupMaster = { "G1300U00100", "G1300C00100" },
  GroupTeam1 = { "0", "0", "G1300U00100", "0" },
  GroupTeam2 = {},
  GroupSFS = { "0", "0", "0", "0", "0", "G1300U00700" },
}
Group2 = {
  GroupName = "second",
  GroupWS = "0",
  GroupCrew = { "G1300C00100" },
  GroupMaster = { "G1300U00100", "G1300C00100" },
  GroupTeam1 = { "G1300U00100", "0" },
  GroupTeam2 = {},
  GroupSFS = { "0" },
}
ProductUnit = { "G1300U00100", "G1300W00200" }
ProductWS = { "G1300W00200" }
ProductSFS = { "G1300U00700" }
ProductChara = { "G1300C00200" }
ProductOparts = { "opx", "op77777" }
ListUnitLevel = { "G1300U00100", "3", "G1300U00700", "5", "G1300W00200", "2" }
)";

class NewGameTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    // kUnit needs experience to level up, so that a starting level shows.
    std::string machines = GameStateTest::Machines();
    machines[32 + 70] = static_cast<char>(500 & 0xFF);
    machines[32 + 71] = static_cast<char>(500 >> 8);
    GameState::releasePools();
    Database::ReleaseResidentData();
    DatabaseTest::WriteResidentFiles(
        folder_, {{Database::kMachineSpecList, machines},
                  {Database::kMachineConversionList, GameStateTest::Conversions()},
                  {Database::kCharacterSpecList, GameStateTest::Characters()},
                  {Database::kCharacterGrowthList, GameStateTest::Growth()},
                  {Database::kSaqList, GameStateTest::SkillAcquisition()},
                  {Database::kAbilitySpecList, GameStateTest::Abilities()},
                  {Database::kCalcTable, GameStateTest::Formulas()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    folder_.Write(Briefing::kSystemConstantsPath,
                  "MS_ListMax = 20 WS_ListMax = 4 SFS_ListMax = 4 "
                  "Chara_ListMax = 10 OParts_ListMax = 6 "
                  "Capture_ListMax = 3 StartCapital = 500");
    ASSERT_TRUE(BriefingConstants());
    allocateBriefingBuffers();
    ResetCampaign();
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameStateFixture::TearDown();
  }

  static int CountCharacters(const Database::SpecId& id) {
    int count = 0;
    for (int slot = 0; slot < Briefing::BBCharaList::kCount; ++slot) {
      const Military::Character* c = Briefing::BBCharaList::GetCharacter(slot);
      if (c != nullptr && c->getSpecId() == id) ++count;
    }
    return count;
  }
  static Military::Group* Group(int i) { return Military::Buffers::get(0)->getGroup(i); }
  static bool Holds(const Military::Member* member, const Database::SpecId& machine,
                    const Database::SpecId& pilot) {
    if (member == nullptr) return false;
    const Military::Machine* m = member->getMachine();
    const Military::Character* c = member->getPilot();
    return (machine.IsNone() ? m == nullptr : m != nullptr && m->getSpecId() == machine) &&
           (pilot.IsNone() ? c == nullptr : c != nullptr && c->getSpecId() == pilot);
  }
  // Runs the scene until it asks to end (at most 2000 frames); the frames
  // it took.
  static int RunScene(InitNewGame& scene) {
    scene.Start();
    TaskUpdateParam param;
    int frames = 0;
    while (scene.GetEndState() == BaseTaskHandler::kRunning && frames < 2000) {
      scene.Update(param);
      ++frames;
      // The file thread reads meanwhile, as it would during a frame.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
  }
};

TEST_F(NewGameTest, TheSceneBuildsTheStartingCampaignFromTheParameterScript) {
  folder_.Write(kParameterPath, kScript);
  SaveLoad::SetPendingSaveLoadRequest(SaveLoad::MakeSaveBuffer(4), 4);
  GameFlags::SetWord(7, 0xFFFF);
  InitNewGame scene;
  native::testing::LogCapture logged;
  RunScene(scene);
  ASSERT_EQ(scene.GetEndState(), BaseTaskHandler::kEndRequested);
  ASSERT_TRUE(scene.GetReader()->IsSucceeded()) << logged.Text();
  EXPECT_FALSE(SaveLoad::HasPendingSaveLoadRequest());  // a pending load is discarded

  // Named once in the list and again as pilot: added once, found after.
  EXPECT_EQ(CountCharacters(kPilot), 1);
  EXPECT_EQ(CountCharacters(kCrew), 1);
  EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(GameStateTest::kShotEffect), 1);
  EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(4242), -1);  // no effect record

  Military::Group* first = Group(0);
  EXPECT_FALSE(first->isRaid());
  const Military::Member* ship = first->getWarship();
  ASSERT_NE(ship, nullptr);
  EXPECT_TRUE(Holds(ship, kShip, kCrew));
  EXPECT_EQ(ship->getCharacter(1), nullptr);
  ASSERT_NE(ship->getCharacter(2), nullptr);
  EXPECT_EQ(ship->getCharacter(2)->getSpecId(), GameStateTest::kGeneric);
  EXPECT_TRUE(Holds(first->getMaster(), kUnit, kPilot));
  EXPECT_EQ(first->teams[0].getMember(0, true), nullptr);  // "0", "0": slot 0 stays empty
  EXPECT_TRUE(Holds(first->teams[0].getMember(1, true), kUnit, Database::kNoSpecId));
  EXPECT_TRUE(Holds(first->teams[1].getSfsMember(0), kCarrier, Database::kNoSpecId));
  EXPECT_EQ(first->getMasterSfs(), nullptr);
  EXPECT_STREQ(Briefing::GroupRecords::GetGroupRecordName(0), "");  // no message table

  Military::Group* second = Group(1);
  EXPECT_TRUE(second->isRaid());  // no warship: neither crew nor master read
  EXPECT_EQ(second->getWarship(), nullptr);
  EXPECT_EQ(second->getMaster(), nullptr);
  EXPECT_TRUE(Holds(second->teams[0].getMember(0, true), kUnit, Database::kNoSpecId));
  EXPECT_FALSE(Group(2)->isRaid());
  EXPECT_TRUE(Group(3)->isRaid());

  // Units: the master, two team units and the levelled one; warships are
  // not created from the level list.
  EXPECT_EQ(Briefing::BBUnitList::GetCount(), 4);
  EXPECT_EQ(Briefing::BBWarshipList::GetCount(), 1);
  EXPECT_EQ(Briefing::BBSFSList::GetCount(), 2);
  int levelled = 0;
  for (int slot = 0; slot < Briefing::BBUnitList::kCount; ++slot) {
    const Military::Machine* m = Briefing::BBUnitList::GetMachine(slot);
    if (m != nullptr && m->level == 3) ++levelled;
  }
  EXPECT_EQ(levelled, 1);

  EXPECT_TRUE(Briefing::IsUnitInProductList(kUnit));
  EXPECT_TRUE(Briefing::IsWarshipProduced(kShip));
  EXPECT_TRUE(Briefing::IsSfsInProductList(kCarrier));
  EXPECT_TRUE(Briefing::ProductListCharas::Get().Contains(kCrew) ||
              Briefing::IsCharacterProduced(kCrew));
}

TEST_F(NewGameTest, AMissingOrMalformedItemIsSkippedWithItsMessage) {
  struct Case {
    const char* what;
    std::string script;
    const char* message;
  };
  const std::string group =
      "GroupName = 'g', GroupWS = 'G1300W00200', GroupCrew = {}, "
      "GroupMaster = { 'G1300U00100', 'G1300C00100' }, GroupTeam1 = {}, GroupTeam2 = {}, "
      "GroupSFS = { '0' }";
  const Case cases[] = {
      {"a product list of the wrong type", "ProductUnit = 5",
       "[NewGameParams] ProductUnit の展開に失敗\n"},
      {"no group name", "Group1 = { GroupWS = '0', GroupSFS = {'0'} }",
       "[NewGameParams] グループ名の展開に失敗\n"},
      // Reading the results runs no script code.
      {"a group whose fields are a trap",
       "Group1 = setmetatable({}, {__index = function() while true do end end})",
       "[NewGameParams] グループ名の展開に失敗\n"},
      {"no warship field", "Group1 = { GroupName = 'g', GroupSFS = {'0'} }",
       "[NewGameParams] グループ戦艦の展開に失敗\n"},
      {"a warship without crew",
       "Group1 = { GroupName = 'g', GroupWS = 'G1300W00200', GroupSFS = {'0'} }",
       "[NewGameParams] グループ クルーの展開に失敗\n"},
      {"no master", "Group1 = { GroupName = 'g', GroupWS = 'G1300W00200', GroupCrew = {} }",
       "[NewGameParams] マスター の展開に失敗\n"},
      {"a master nobody knows",
       "Group1 = { GroupName = 'g', GroupWS = 'G1300W00200', GroupCrew = {}, "
       "GroupMaster = { 'G1300U09900', 'G1300C00100' } }",
       "[NewGameParams] マスター の展開に失敗(2)\n"},
      {"no carriers", "Group1 = { GroupName = 'g', GroupWS = '0' }",
       "[NewGameParams] SFS の展開に失敗\n"},
      {"an empty carrier list", "Group1 = { GroupName = 'g', GroupWS = '0', GroupSFS = {} }",
       "[NewGameParams] SFS の展開に失敗(2)\n"},
      {"no second team", "Group1 = { " + group + " } Group1.GroupTeam2 = nil",
       "[NewGameParams] チーム2 の展開に失敗\n"},
      {"a team pilot nobody knows",
       "Group1 = { " + group + " } Group1.GroupTeam1 = { 'G1300U00100', 'G1300C09900' }",
       "[NewGameParams] チーム1 の展開に失敗(2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetCampaign();
    const std::string& script = c.script;
    NewGameParams reader;
    native::testing::LogCapture logged;
    EXPECT_TRUE(
        reader.SetNewGameParameter(reinterpret_cast<const uint8_t*>(script.data()), script.size()));
    EXPECT_NE(logged.Text().find(c.message), std::string::npos) << logged.Text();
  }
  // The rest of a file is still applied after a skipped item.
  ResetCampaign();
  const std::string script = "ProductWS = 'x' CharaList = { 'G1300C00200' }";
  NewGameParams reader;
  EXPECT_TRUE(
      reader.SetNewGameParameter(reinterpret_cast<const uint8_t*>(script.data()), script.size()));
  EXPECT_EQ(CountCharacters(kCrew), 1);
}

TEST_F(NewGameTest, AFailedSetUpEndsTheSceneOnceWithItsDiagnostic) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no file
    const char* message;
    size_t luaErrors;  // "## lua_error" lines
  };
  const Case cases[] = {
      {"no parameter file", std::nullopt, "[NewGameParams] ファイル読み込み失敗\n", 0},
      {"a chunk that fails while it runs", "CharaList = { 'G1300C00100' } error('broken')",
       "[NewGameParams] lua展開に失敗\n", 1},
      {"bytes that are no chunk", "\x1bLua garbage", "[NewGameParams] lua展開に失敗\n", 1},
      {"a precompiled chunk", ScriptTest::CompileChunk("CharaList = { 'G1300C00100' }"),
       "[NewGameParams] lua展開に失敗\n", 1},
      {"a chunk that never ends", "CharaList = { 'G1300C00100' } while true do end",
       "[NewGameParams] lua展開に失敗\n", 1},
      {"a chunk that would hang its state's close",
       "CharaList = { 'G1300C00100' } "
       "setmetatable({}, {__gc = function() while true do end end})",
       "[NewGameParams] lua展開に失敗\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file) {
      folder_.Write(kParameterPath, *c.file);
    } else {
      std::remove((folder_.Root() + "/" + kParameterPath).c_str());
    }
    InitNewGame scene;
    native::testing::LogCapture logged;
    RunScene(scene);
    EXPECT_EQ(scene.GetEndState(), BaseTaskHandler::kEndRequested);
    EXPECT_FALSE(scene.GetReader()->IsSucceeded());
    // Later frames do not run the set-up again.
    TaskUpdateParam param;
    scene.Update(param);
    scene.Update(param);
    const std::string text = logged.Text();
    size_t count = 0;
    for (size_t at = text.find(c.message); at != std::string::npos;
         at = text.find(c.message, at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << text;
    EXPECT_EQ(ScriptTest::ErrorLines(text).size(), c.luaErrors) << text;
    // The campaign stays as reset: nothing of the failed chunk was built.
    EXPECT_EQ(CountCharacters(kPilot), 0);
    EXPECT_EQ(Briefing::BBUnitList::GetCount(), 0);
  }
}

}  // namespace
}  // namespace NewGame

namespace NewGame {
namespace {

// The sample data's own parameter script over the sample master data: the
// starting campaign is built without a skipped item.
class SampleNewGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(),
        "import languages, masterdata, scripts; languages.build('.'); "
        "scripts.build('.'); masterdata.build('.')",
        &generated))
        << generated;
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(SampleNewGameTest, TheSampleScriptSetsUpTheFirstTwoGroups) {
  InitNewGame scene;
  native::testing::LogCapture logged;
  scene.Start();
  TaskUpdateParam param;
  for (int frame = 0; frame < 2000 && scene.GetEndState() == BaseTaskHandler::kRunning; ++frame) {
    scene.Update(param);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(scene.GetReader()->IsSucceeded()) << logged.Text();
  EXPECT_EQ(logged.Text().find("[NewGameParams]"), std::string::npos) << logged.Text();
  const Military::Group* first = Military::Buffers::get(0)->getGroup(0);
  ASSERT_NE(first->getWarship(), nullptr);
  EXPECT_NE(first->getMaster(), nullptr);
  EXPECT_NE(first->getMasterSfs(), nullptr);
  EXPECT_NE(first->teams[0].getMember(0, true), nullptr);
  EXPECT_TRUE(Military::Buffers::get(0)->getGroup(1)->isRaid());
  EXPECT_GE(Briefing::BBUnitList::GetCount(), 4);
  EXPECT_TRUE(Briefing::IsOptionPartInProductList(100));
}

}  // namespace
}  // namespace NewGame
