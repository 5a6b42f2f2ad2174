#include "common/source/module/tmap/window/simplestatus.h"

#include <gtest/gtest.h>

#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

class SimpleStatusTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildSimpleStatusPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              SimpleStatus::kLayout);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(SimpleStatus::kLayout); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(SimpleStatus::kLayout));
    package_ = manager.FindPackage(SimpleStatus::kLayout);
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
  SimpleStatus::Fill(package_, machine, member->getPilot());
  EXPECT_TRUE(Visible("UnitFolder"));
  EXPECT_TRUE(Visible("CharacterFolder"));
  EXPECT_STREQ(Text("UnitLevel"), "１２");
  EXPECT_STREQ(Text("CurrentHP"), "１");  // the live unit's HP
  EXPECT_STREQ(Text("CharacterLevel"), "７");
  EXPECT_STRNE(Text("MaxHP"), "");
  member->clearUnit();
}

TEST_F(SimpleStatusTest, MissingRecordsHideTheirHalfAndNoPackageIsHarmless) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  SimpleStatus::Fill(package_, machine, nullptr);
  EXPECT_TRUE(Visible("UnitFolder"));
  EXPECT_FALSE(Visible("CharacterFolder"));
  SimpleStatus::Fill(package_, nullptr, nullptr);
  EXPECT_FALSE(Visible("UnitFolder"));
  SimpleStatus::Fill(nullptr, machine, nullptr);
}

}  // namespace
}  // namespace TMap
