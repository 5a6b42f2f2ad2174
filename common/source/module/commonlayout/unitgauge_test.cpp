// The unit gauges: the fill width keeps a non-empty gauge visible, and the
// External node's callback fills the gauge of its kind (HP, EN, tension,
// unit and pilot experience) in a real gauge package for the unit shown.

#include "common/source/module/commonlayout/unitgauge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using dav::math::Size2;
using GameStateTest::FakeUnit;
namespace Pb = LayoutAnimakerPb;

TEST(UnitGaugeWidthTest, AValueAboveZeroNeverVanishes) {
  const struct {
    int64_t value, maximum;
    float width, fill;
  } cases[] = {
      {1, 99999, 96.0f, 1.0f},     // would round to nothing
      {0, 100, 96.0f, 0.0f},       // empty stays empty
      {50, 100, 96.0f, 48.0f},     // half
      {100, 100, 172.0f, 172.0f},  // full
      {5, 0, 96.0f, 0.0f},         // no maximum
      {150, 100, 96.0f, 96.0f},    // above the maximum: full, not past it
      {-20, 100, 96.0f, 0.0f},     // below zero: empty
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(CommonLayout::GaugeFillWidth(c.value, c.maximum, c.width), c.fill)
        << c.value << "/" << c.maximum;
}

class UnitGaugeTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildUnitGaugePackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              LayoutSample::kUnitGaugeLayoutName);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(LayoutSample::kUnitGaugeLayoutName);
         ++frame)
      manager.UpdateNoInput(0.0f);
    package_ = manager.FindPackage(LayoutSample::kUnitGaugeLayoutName);
    ASSERT_NE(package_, nullptr);
    ASSERT_TRUE(package_->IsReady());

    // One External node per gauge kind, and a plain folder.
    Pb::LayoutManager message;
    Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
    for (int kind = 0; kind <= 5; ++kind) {
      Pb::BaseItem* external =
          LayoutTest::Add(root, Pb::External, ("kind" + std::to_string(kind)).c_str());
      external->mutable_file_item()->set_file_name("gauge");
      external->mutable_file_item()->mutable_external_item()->set_external_value(kind);
    }
    LayoutTest::Add(root, Pb::Folder, "plain");
    holder_ = LayoutTest::Parse(message);
    ASSERT_NE(holder_, nullptr);
  }
  void TearDown() override {
    holder_.reset();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    GameStateFixture::TearDown();
  }

  // A unit of a member of the army, with a machine and a pilot, on a
  // group of its own.
  FakeUnit* Unit(uint8_t army, const Database::SpecId& machine) {
    Military::Member* member = NewMember(machine, GameStateTest::kPilot, 1);
    Military::Group* group = Pool(1)->allocGroup();
    group->setArmy(Army::get(army));
    group->teams[0].setMember(0, member);
    units_.push_back(std::make_unique<FakeUnit>());
    member->setUnit(units_.back().get());
    return units_.back().get();
  }
  LayoutAnime::LayoutNodeFolder* Node(const char* name) {
    // An External node is a folder of another node type.
    return dynamic_cast<LayoutAnime::LayoutNodeFolder*>(holder_->FindNode(name));
  }
  void Draw(const char* node, const FakeUnit* unit, Size2 size = {}) {
    CommonLayout::FillGaugeExternal(Node(node), package_, unit, size);
  }
  LayoutAnime::Size2 Rect(const char* name) {
    return package_->GetNodeFillRect(LayoutSample::kUnitGaugeLayoutName, name)->GetSize();
  }
  void ResetRects() {
    for (const char* name : {"BaseRect", "GaugeRect", "BlueRect", "GreenRect", "RedRect"})
      package_->GetNodeFillRect(LayoutSample::kUnitGaugeLayoutName, name)->SetSize(5, 5, true);
  }

  LayoutAnime::LayAniPackage* package_ = nullptr;
  std::unique_ptr<LayoutAnime::LayAniObject> holder_;
  std::vector<std::unique_ptr<FakeUnit>> units_;
};

TEST_F(UnitGaugeTest, EachKindFillsItsGaugeAtItsDefaultSize) {
  FakeUnit* own = Unit(0, GameStateTest::kUnit);
  Military::Member* member = own->GetMember();
  Military::Machine* machine = member->getMachine();
  Military::Character* pilot = member->getCharacter(0);
  ASSERT_GT(machine->getMaxHp(), 96);
  own->hp = 1;
  own->tension = 200;

  // HP: 1 left shows a sliver, at 96 x 8; the given size wins.
  Draw("kind0", own);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 1.0f);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").height, 8.0f);
  own->hp = machine->getMaxHp() / 2;
  Draw("kind0", own, {200.0f, 12.0f});
  EXPECT_NEAR(Rect("GaugeRect").width, 100.0f, 0.1f);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").height, 12.0f);
  // A node without gauge data is an HP gauge.
  own->hp = machine->getMaxHp();
  Draw("plain", own);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 96.0f);

  // Tension 200 of 400 with zones at 40, 30 and 30 %, 172 wide.
  Draw("kind2", own);
  EXPECT_FLOAT_EQ(Rect("BlueRect").width, 68.8f);
  EXPECT_FLOAT_EQ(Rect("GreenRect").width, 120.4f);
  EXPECT_FLOAT_EQ(Rect("RedRect").width, 172.0f);
  EXPECT_FLOAT_EQ(package_->GetNodeBase("unitGauge", "MPCursor")->GetPosition().x, 86.0f);
  EXPECT_FLOAT_EQ(package_->GetNodeBase("unitGauge", "MPCursor")->GetPosition().y, 10.0f);
  EXPECT_STREQ(package_->GetNodeText("unitGauge", "MPValue")->GetText(), "２００");

  // A top-level machine's experience gauge is full.
  machine->level = Military::Machine::kMaxLevel;
  machine->experience = 0;
  ASSERT_GT(machine->getNextLevelExp(), 0);
  Draw("kind3", own);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 172.0f);
  EXPECT_FLOAT_EQ(Rect("BaseRect").width, 172.0f);
  // The pilot a quarter of the way.
  ASSERT_GT(pilot->getNextLevelExp(), 3);
  pilot->experience = pilot->getNextLevelExp() / 4;
  Draw("kind4", own);
  EXPECT_NEAR(Rect("GaugeRect").width,
              172.0f * pilot->experience / static_cast<float>(pilot->getNextLevelExp()), 0.01f);

  // No unit, an unknown kind: nothing drawn.
  ResetRects();
  Draw("kind0", nullptr);
  Draw("kind5", own);
  for (const char* name : {"BaseRect", "GaugeRect", "RedRect"})
    EXPECT_FLOAT_EQ(Rect(name).width, 5.0f) << name;
}

TEST_F(UnitGaugeTest, AnEnemyShowsNoExperienceAndAPlatformShowsItsRider) {
  FakeUnit* enemy = Unit(3, GameStateTest::kUnit);
  EXPECT_FALSE(CommonLayout::IsPlayerForceUnit(enemy));
  ResetRects();
  Draw("kind3", enemy);
  Draw("kind4", enemy);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 5.0f);
  EXPECT_FLOAT_EQ(Rect("BaseRect").width, 5.0f);
  enemy->hp = 0;
  Draw("kind0", enemy);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 0.0f);

  FakeUnit* platform = Unit(0, GameStateTest::kCarrier);
  FakeUnit* rider = Unit(0, GameStateTest::kUnit);
  EXPECT_TRUE(CommonLayout::IsPlayerForceUnit(platform));
  platform->hp = platform->GetMember()->getMachine()->getMaxHp();
  rider->hp = 1;
  platform->rider = rider;
  Draw("kind0", platform);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 1.0f);
  // A unit that is no platform shows itself, whatever rides it.
  rider->rider = platform;
  Draw("kind0", rider);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 1.0f);
}

TEST_F(UnitGaugeTest, GaugesWithoutMachineOrCharacterShowTheirEmptyForm) {
  ResetRects();
  CommonLayout::SetHpGauge(package_, nullptr, {96.0f, 8.0f});
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 96.0f);  // 1 of 1
  CommonLayout::SetUnitExpGauge(package_, nullptr, {172.0f, 8.0f});
  EXPECT_FLOAT_EQ(Rect("BaseRect").width, 172.0f);
  EXPECT_FLOAT_EQ(Rect("GaugeRect").width, 0.0f);
  CommonLayout::SetTensionGauge(package_, nullptr, {172.0f, 8.0f});
  EXPECT_FLOAT_EQ(Rect("RedRect").width, 172.0f);
  EXPECT_FLOAT_EQ(Rect("BlueRect").width, 5.0f);
  EXPECT_FLOAT_EQ(package_->GetNodeBase("unitGauge", "MPCursor")->GetPosition().x, 0.0f);
  EXPECT_STREQ(package_->GetNodeText("unitGauge", "MPValue")->GetText(), "０");
  // Without a package nothing happens.
  CommonLayout::SetGauge(nullptr, 1, 2, {10.0f, 1.0f});
  CommonLayout::SetTensionGauge(nullptr, nullptr, {10.0f, 1.0f});
}

}  // namespace
