#include "common/source/module/tmap/window/simplestatus.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/window/testsupport/simplestatuspackage.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {
namespace {

class SimpleStatusTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    ASSERT_NO_FATAL_FAILURE(TMapTest::AddStatusPackage(&package_));
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    GameStateFixture::TearDown();
  }
  const char* Text(const char* node) const {
    return package_->GetNodeText(SimpleStatus::kLayout, node)->GetText();
  }
  bool Visible(const char* node) const {
    return package_->GetNodeBase(SimpleStatus::kLayout, node)->IsVisible();
  }

  LayoutAnime::LayAniPackage* package_ = nullptr;
};

TEST_F(SimpleStatusTest, FillsTheMachineAndTheCrewMember) {
  Military::Member* member = NewMember(GameStateTest::kUnit, GameStateTest::kPilot);
  Military::Machine* machine = member->getMachine();
  machine->level = 12;
  member->getPilot()->level = 7;
  GameStateTest::FakeUnit unit;
  unit.maxHp = machine->getMaxHp();
  unit.hp = 1;
  member->setUnit(&unit);
  SimpleStatus::SetupStatus(package_, machine, member->getPilot());
  EXPECT_TRUE(Visible("UnitFolder"));
  EXPECT_TRUE(Visible("CharacterFolder"));
  EXPECT_STREQ(Text("UnitLevel"), "１２");
  EXPECT_STREQ(Text("HPValue"), "１");  // the live unit's HP
  EXPECT_STREQ(Text("CharacterLevel"), "７");
  EXPECT_STRNE(Text("MaxHP"), "");
  member->clearUnit();
}

TEST_F(SimpleStatusTest, MissingRecordsHideTheirHalfAndNoPackageIsHarmless) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  SimpleStatus::SetupStatus(package_, machine, nullptr);
  EXPECT_TRUE(Visible("UnitFolder"));
  EXPECT_FALSE(Visible("CharacterFolder"));
  SimpleStatus::SetupStatus(package_, nullptr, nullptr);
  EXPECT_FALSE(Visible("UnitFolder"));
  SimpleStatus::SetupStatus(nullptr, machine, nullptr);
}

// The map's units as the window shows them: a pilot-flown unit of the
// player P, an enemy E, the carrier platforms C (alone) and K (carrying
// the player's unit R), and the GUEST army's G (flown by a pilot), N (no
// pilot) and X (a machine the guest table does not list). The guest table
// asks 200 points for G's machine.
class SimpleStatusUnitTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() {
    // X's machine is taken out of the table (the sample's guests fly it).
    PrepareWorld("src['guest_units'] = [g for g in src['guest_units'] if g[0] != '" +
                 std::string(MoveTest::kEnemyUnit) + "']\n" + "src['guest_units'].append(['" +
                 std::string(MoveTest::kPlayerUnit) + "', " + std::to_string(kGuestPoints) + "])");
  }
  static constexpr int32_t kGuestPoints = 200;

  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::vector<uint16_t>> cells(6, std::vector<uint16_t>(8, MoveTest::kPlainCell));
    constexpr const char* kPlatform = "G1300U00300";  // the sample carrier platform
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 1, 1, "P", "G1300C00100"},
                             {0, false, false, kPlatform, 3, 1, "C"},
                             {0, false, false, kPlatform, 5, 1, "K"},
                             {0, false, false, MoveTest::kPlayerUnit, 5, 3, "R", "G1300C00100"},
                             {3, true, false, MoveTest::kEnemyUnit, 1, 3, "E", "G1300C00200"},
                             {1, true, false, MoveTest::kPlayerUnit, 7, 5, "G", "G1300C00100"},
                             {1, false, false, MoveTest::kPlayerUnit, 7, 3, "N"},
                             {1, false, false, MoveTest::kEnemyUnit, 3, 5, "X", "G1300C00200"}}),
              nullptr);
    ASSERT_NO_FATAL_FAILURE(TMapTest::AddStatusPackage(&package_));
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().RemoveLayout(SimpleStatus::kLayout, true);
    MoveStageTest::TearDown();
  }
  Unit* U(const char* label) const { return world_->Labelled(label); }
  bool Visible(const char* node) const {
    return package_->GetNodeBase(SimpleStatus::kLayout, node)->IsVisible();
  }
  int Switch(const char* node) const {
    return package_->GetNodeSwitch(SimpleStatus::kLayout, node)->GetSwitchIndex();
  }
  // A machine's name as a text node holds it (the world's machines may
  // have no name text).
  static const char* NameOf(const Unit* unit) {
    const char* name = unit->GetUnitRecord()->getName();
    return name != nullptr ? name : "";
  }
  float SkillRowY() const {
    return package_->GetNodeBase(SimpleStatus::kLayout, "SkillOffset")->GetPosition().y;
  }

  LayoutAnime::LayAniPackage* package_ = nullptr;
};

TEST_F(SimpleStatusUnitTest, ShowsEachKindOfUnitWithItsMarksAndLines) {
  Unit* platform = U("K");
  Unit* rider = U("R");
  ASSERT_NE(platform, nullptr);
  ASSERT_NE(rider, nullptr);
  ASSERT_TRUE(platform->GetMember()->isSfs()) << "the sample platform is a carrier platform";
  platform->rider = rider;
  rider->mount = platform;

  struct Case {
    const char* what;
    const char* unit;
    int32_t hp;          // -1 keeps the unit's own
    uint32_t placement;  // the placement option word
    int onlySfs;         // "IsOnlySfs"
    int character;       // "IsVisibleCharacter"
    bool level, score, riderLine, gameOver, leader;
    int unknownHp;  // "IsUnknownHP"
    float skillY;   // where the skill row stands
  };
  const Case cases[] = {
      {"a player's unit", "P", -1, 0, 1, 0, true, false, false, false, false, 1,
       SimpleStatus::kSkillRowAlone},
      {"a player's unit with very much HP", "P", 100000, 0, 1, 0, true, false, false, false, false,
       1, SimpleStatus::kSkillRowAlone},
      {"an enemy with very much HP", "E", 100000, 0, 1, 0, false, true, false, false, false, 0,
       SimpleStatus::kSkillRowAlone},
      {"an enemy just below it", "E", 99999, 0, 1, 0, false, true, false, false, false, 1,
       SimpleStatus::kSkillRowAlone},
      {"the game-over mark", "P", -1, 1u << 4, 1, 0, true, false, false, true, false, 1,
       SimpleStatus::kSkillRowAlone},
      {"the secret leader", "E", -1, 1u << 9, 1, 0, false, true, false, false, true, 1,
       SimpleStatus::kSkillRowAlone},
      {"a carrier platform alone", "C", -1, 0, 0, 2, false, false, false, false, false, 1,
       SimpleStatus::kSkillRowOnlySfs},
      {"a platform carrying the player's unit", "K", -1, 0, 1, 0, true, false, true, false, false,
       1, SimpleStatus::kSkillRowBelowRider},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* unit = U(c.unit);
    ASSERT_NE(unit, nullptr);
    Unit* shown = unit->GetRiderOrSelf();
    const int32_t hp = shown->hp;
    if (c.hp >= 0) shown->hp = c.hp;
    shown->settings.flags = c.placement;
    // Every case starts from the same picture: all shown.
    for (const char* node : {"UnitFolder", "Level", "Score", "IsRider", "BikkuriTex", "LeaderStar",
                             "Character", "SkillOffset"})
      package_->GetNodeBase(SimpleStatus::kLayout, node)->SetVisible(true, false);
    SimpleStatus::Refresh(package_, unit);
    EXPECT_EQ(Switch("IsOnlySfs"), c.onlySfs);
    EXPECT_EQ(Switch("IsVisibleCharacter"), c.character);
    EXPECT_EQ(Switch("UnitArmyTypeSwitch"), GetUnitColorIndex(shown));
    EXPECT_EQ(Visible("Level"), c.level);
    EXPECT_EQ(Visible("Score"), c.score);
    EXPECT_EQ(Visible("IsRider"), c.riderLine);
    EXPECT_EQ(Visible("BikkuriTex"), c.gameOver);
    EXPECT_EQ(Visible("LeaderStar"), c.leader);
    EXPECT_EQ(Switch("IsUnknownHP"), c.unknownHp);
    EXPECT_FLOAT_EQ(SkillRowY(), c.skillY);
    EXPECT_FALSE(Visible("Get")) << "only a GUEST unit has a get gauge";
    if (c.character == 0) {
      EXPECT_TRUE(Visible("Character"));
      EXPECT_EQ(Switch("CharacterArmyTypeSwitch"), GetUnitColorIndex(shown));
      EXPECT_STREQ(package_->GetNodeText(SimpleStatus::kLayout, "CharacterName")->GetText(),
                   shown->GetCharacter(0)->getName());
    }
    if (c.onlySfs == 0) {
      EXPECT_STREQ(package_->GetNodeText(SimpleStatus::kLayout, "OnlySfsName")->GetText(),
                   NameOf(unit));
      // Its HP stays in view.
      EXPECT_TRUE(Visible("UnitFolder"));
      EXPECT_STREQ(package_->GetNodeText(SimpleStatus::kLayout, "HPValue")->GetText(),
                   Language::ToFullWidthNumber(unit->GetHp(), 0, false, true).c_str());
    } else {
      EXPECT_STREQ(package_->GetNodeText(SimpleStatus::kLayout, "UnitName")->GetText(),
                   NameOf(shown));
    }
    if (c.riderLine) {
      EXPECT_STREQ(package_->GetNodeText(SimpleStatus::kLayout, "SfsName")->GetText(),
                   NameOf(unit));
      // The platform's HP bar at its share of the platform's HP.
      EXPECT_FLOAT_EQ(
          package_->GetNodeFillRect(SimpleStatus::kLayout, "SfsHPFillRect")->GetSize().width,
          SimpleStatus::SfsBarWidth(unit->GetUnitRecord()));
    }
    shown->hp = hp;
    shown->settings.flags = 0;
  }
  platform->rider = nullptr;
  rider->mount = nullptr;
}

TEST_F(SimpleStatusUnitTest, ThePlatformsHpBarKeepsASliverWhileHpIsLeft) {
  Unit* platform = U("C");
  ASSERT_NE(platform, nullptr);
  Military::Machine* machine = platform->GetUnitRecord();
  ASSERT_NE(machine, nullptr);
  const int32_t maximum = machine->getMaxHp();
  ASSERT_GT(maximum, 96) << "one point is less than one unit of the bar";
  struct Case {
    int32_t hp;
    float width;
  };
  const Case cases[] = {
      {maximum, 96.0f}, {maximum / 2, 96.0f * (maximum / 2) / maximum}, {1, 1.0f}, {0, 0.0f}};
  const int32_t hp = platform->hp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hp);
    platform->hp = c.hp;
    ASSERT_EQ(machine->getCurrentHp(), c.hp) << "the platform's machine reads the map's HP";
    EXPECT_FLOAT_EQ(SimpleStatus::SfsBarWidth(machine), c.width);
  }
  platform->hp = hp;
  EXPECT_FLOAT_EQ(SimpleStatus::SfsBarWidth(nullptr), 96.0f);
}

// The running map as the units' rules ask for it.
class RunningMapEnvironment final : public GameState::Environment {
 public:
  uint32_t GetFlagWord(int) const override { return 0; }
  void SetFlagWord(int, uint32_t) const override {}
  bool IsMapRunning() const override { return running; }
  int32_t GetStageId() const override { return 0; }
  int16_t GetStageBgmNo() const override { return 0; }
  bool running = true;
};

// The get gauge shows for a GUEST unit flown by a regular pilot while the
// map runs: filled to its share of the points the guest table asks for,
// full once the machine has been produced; a unit of another army, a
// guest without a pilot or with a machine the table does not list, or a
// unit outside a running map shows none.
TEST_F(SimpleStatusUnitTest, AGuestsGetGaugeFillsToItsShareOfTheRequiredPoints) {
  // The campaign's gauge points and product lists, fresh.
  allocateBriefingBuffers();
  resetBriefingBuffers();
  RunningMapEnvironment environment;
  GameState::SetEnvironment(&environment);
  const Database::SpecId machine = Database::ParseSpecId(MoveTest::kPlayerUnit);
  struct Case {
    const char* what;
    const char* unit;
    int32_t points;
    bool produced;
    bool running;
    bool shown;
    float share;  // of the gauge's base width
    int notFull;  // "IsGetGaugeMax"
  };
  const Case cases[] = {
      {"no points yet", "G", 0, false, true, true, 0.0f, 1},
      {"three quarters of them", "G", 150, false, true, true, 0.75f, 1},
      {"all of them", "G", kGuestPoints, false, true, true, 1.0f, 0},
      {"the machine produced", "G", 0, true, true, true, 1.0f, 0},
      {"outside a running map", "G", 150, false, false, false, 0.0f, 0},
      {"a guest without a pilot", "N", 150, false, true, false, 0.0f, 0},
      {"a machine the table does not list", "X", 150, false, true, false, 0.0f, 0},
      {"the player's unit of the same machine", "P", 150, false, true, false, 0.0f, 0},
  };
  const float baseWidth =
      package_->GetNodeFillRect(SimpleStatus::kLayout, "GetGaugeBase")->GetSize().width;
  ASSERT_GT(baseWidth, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* unit = U(c.unit);
    ASSERT_NE(unit, nullptr);
    environment.running = c.running;
    ASSERT_TRUE(Briefing::BBGetGaugePointList::SetPoint(machine, c.points));
    if (c.produced) {
      ASSERT_TRUE(Briefing::ProductListUnits::AddList(machine));
    }
    package_->GetNodeBase(SimpleStatus::kLayout, "Get")->SetVisible(true, false);
    package_->GetNodeFillRect(SimpleStatus::kLayout, "GetGauge")->SetSize(-1.0f, 1.0f, false);
    SimpleStatus::Refresh(package_, unit);
    EXPECT_EQ(Visible("Get"), c.shown);
    if (c.shown) {
      EXPECT_NEAR(package_->GetNodeFillRect(SimpleStatus::kLayout, "GetGauge")->GetSize().width,
                  c.share * baseWidth, 1e-3f);
      EXPECT_EQ(Switch("IsGetGaugeMax"), c.notFull);
    }
    if (c.produced) {
      ASSERT_TRUE(Briefing::ProductListUnits::Get().Remove(machine));
    }
  }
  GameState::SetEnvironment(nullptr);
  resetBriefingBuffers();
}

}  // namespace
}  // namespace TMap
