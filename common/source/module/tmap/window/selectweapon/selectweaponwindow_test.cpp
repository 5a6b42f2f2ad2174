#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/mapweaponarea.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/testsupport/commandinput.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displayhitrate.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/scenegraph/camera.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
constexpr float kFrame = 1.0f / 59.94f;

TEST(SelectWeaponWindowErrorTest, TheFirstReasonInOrderNamesTheRefusal) {
  struct Case {
    uint16_t error;
    bool mapWeapon;
    uint8_t tension;
    int32_t message;
  };
  const Case cases[] = {
      {0, false, 0, 0},
      {Unit::kWeaponLayer | Unit::kWeaponEn | Unit::kWeaponTension, false, 3, 100681},
      {Unit::kWeaponMapWeapon, true, 0, 106455},
      // Refused as a map weapon only when that is the whole word.
      {Unit::kWeaponMapWeapon | Unit::kWeaponEn, true, 0, 100570},
      {Unit::kWeaponTension | Unit::kWeaponRange, false, 5, 105740},
      {Unit::kWeaponTension, false, 4, 105730},
      {Unit::kWeaponRange | Unit::kWeaponMp | Unit::kWeaponEn, false, 0, 109070},
      {Unit::kWeaponMp | Unit::kWeaponEn, false, 0, 100770},
      {Unit::kWeaponEn, false, 0, 100570},
      {Unit::kWeaponTargetLayer, false, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectWeaponWindow::GetErrorMessageId(c.error, c.mapWeapon, c.tension), c.message)
        << "error 0x" << std::hex << c.error;
  }
}

// The player's unit P at (3, 3) of a 10 x 8 plain (its sample machine has
// a weapon of range 1 and one of range 2), enemies at (3, 4) and (5, 3),
// one at (9, 7) out of reach; the window
// on the sample layout, opened by the attack command's maker, and frames
// of input through the input layer.
class SelectWeaponWindowTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    map_ = MoveTest::BuildShownStage(*world_, MoveTest::PlainCells(10, 8), StageUnits());
    ASSERT_NE(map_, nullptr);
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    map_->SetCursorCell(unit_->cell);
    camera_ = std::make_unique<CameraControl>(&cameraNode_);
    SetCameraControl(camera_.get());
    UseHeldButtons();
    PutWindowParts();
    const std::string zip = LayoutSample::BuildSelectWeaponWindowPackage();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              SelectWeaponWindow::kLayoutName);
    ASSERT_TRUE(MoveTest::WaitForLayout(SelectWeaponWindow::kLayoutName));
  }
  virtual std::vector<MoveTest::MoveUnitRecord> StageUnits() const {
    return {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P"},
            {3, true, false, MoveTest::kEnemyUnit, 3, 4, "Near"},
            {3, true, false, MoveTest::kEnemyUnit, 5, 3, "Side"},
            {3, true, false, MoveTest::kEnemyUnit, 9, 7, "Far"}};
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
    camera_.reset();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(SelectWeaponWindow::kLayoutName, true);
    layouts.ResetTextureCache();
  }

  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kFrame);
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  // Idle frames until `done` holds; false past the wall-time bound.
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(done, [this] { Frame(0); });
  }
  // The window the attack command starts, once it has slid in.
  SelectWeaponWindow* Open() {
    Task* task = SelectWeaponWindow::Make(unit_, nullptr, 0);
    auto* window = dynamic_cast<SelectWeaponWindow*>(task);
    registry_.AddTask(task, Task::kPriorityLast);
    EXPECT_TRUE(RunUntil([&] { return !Live(window) || Settled(window); }));
    return window;
  }
  // Slid in, the camera still: the window reads input.
  bool Settled(const SelectWeaponWindow* window) const {
    return window->IsActive() && !window->IsSliding() && !window->IsHidden() &&
           registry_.FindTask(CameraAction::kTypeMove) == nullptr;
  }
  bool Live(const Task* task) const { return registry_.IsTaskAlive(task); }
  DisplayHitRate* HitRates() const {
    return dynamic_cast<DisplayHitRate*>(registry_.FindTask(DisplayHitRate::kTypeId));
  }
  // The units the hit-rate display shows, in its order.
  std::vector<const Unit*> RatedUnits() const {
    std::vector<const Unit*> units;
    if (const DisplayHitRate* rates = HitRates()) {
      for (const DisplayHitRate::Entry& e : rates->GetEntries()) units.push_back(e.unit);
    }
    return units;
  }
  LockonEffectRenderer* WeaponMarkers() const {
    return dynamic_cast<LockonEffectRenderer*>(registry_.FindTask(AttackWeaponSource::kMarkerType));
  }
  SelectAttackTarget* Selection() const {
    return dynamic_cast<SelectAttackTarget*>(registry_.FindTask(SelectAttackTarget::kTypeId));
  }

  Unit* unit_ = nullptr;
  dav::Camera cameraNode_;
  std::unique_ptr<CameraControl> camera_;
};

TEST_F(SelectWeaponWindowTest, ListsUsableWeaponsFirstAndHandsTheChoiceToTheTargetSelection) {
  CameraControl* camera = GetCameraControl();
  ASSERT_NE(camera, nullptr);
  const dav::math::Vector3 before = camera->GetStoredPosition();
  SelectWeaponWindow* window = Open();
  ASSERT_TRUE(Live(window));
  ASSERT_EQ(window->GetEntryCount(), unit_->CountUsableWeapons());
  ASSERT_GT(window->GetEntryCount(), 0);
  // Normal weapons by minimum, then maximum range; map weapons last.
  for (int i = 1; i < window->GetEntryCount(); ++i) {
    const Military::MachineWeapon a = window->GetEntryWeapon(i - 1);
    const Military::MachineWeapon b = window->GetEntryWeapon(i);
    ASSERT_LE(a.isMapWeapon(), b.isMapWeapon()) << "row " << i;
    if (a.isMapWeapon() || b.isMapWeapon()) continue;
    ASSERT_TRUE(a.getMinRange() < b.getMinRange() ||
                (a.getMinRange() == b.getMinRange() && a.getMaxRange() <= b.getMaxRange()))
        << "row " << i;
  }
  const int first = window->GetCursor();
  EXPECT_EQ(window->GetEntryError(first), 0) << "the cursor starts on the first usable weapon";
  for (int i = 0; i < first; ++i) EXPECT_NE(window->GetEntryError(i), 0) << "row " << i;
  // The weapon under the cursor shows its reach and lights the units in
  // it; the rest of the map dims.
  // The sample's Vanguard: the Beam Saber reaches 1 cell, the Beam Rifle
  // 1 to 4; "Near" stands 1 cell away, "Side" 2, "Far" 10.
  struct Reach {
    int row;
    int maxRange;
    std::vector<const char*> reached;
  };
  for (const Reach& r : {Reach{0, 1, {"Near"}}, Reach{1, 4, {"Near", "Side"}}}) {
    ASSERT_EQ(window->GetEntryWeapon(r.row).getMaxRange(), r.maxRange) << "the sample's weapons";
    if (window->GetCursor() != r.row) Press(Op::kPadDown);
    ASSERT_EQ(window->GetCursor(), r.row);
    std::vector<const Unit*> reached;
    for (const char* label : r.reached) reached.push_back(world_->Labelled(label));
    for (const char* label : {"Near", "Side", "Far"}) {
      const Unit* u = world_->Labelled(label);
      const bool expected = std::find(reached.begin(), reached.end(), u) != reached.end();
      EXPECT_EQ(window->IsInWeaponRange(u->cell), expected) << label << " row " << r.row;
      EXPECT_EQ((u->drawFlags & Unit::kDrawBright) != 0, expected) << label << " row " << r.row;
    }
    // The hit rates stand over exactly the units the weapon reaches.
    std::vector<const Unit*> rated = RatedUnits();
    std::sort(rated.begin(), rated.end());
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(rated, reached) << "row " << r.row;
    ASSERT_NE(HitRates(), nullptr);
    for (const DisplayHitRate::Entry& e : HitRates()->GetEntries()) {
      EXPECT_GT(e.rate, 0) << "row " << r.row;
      EXPECT_LE(e.rate, 100) << "row " << r.row;
    }
    // Lock-on markers stand over the same units, and only over them.
    const LockonEffectRenderer* markers = WeaponMarkers();
    ASSERT_NE(markers, nullptr) << "row " << r.row;
    EXPECT_EQ(markers->GetTargets().size(), reached.size()) << "row " << r.row;
    for (const Unit* u : reached) EXPECT_TRUE(markers->HasTarget(u)) << "row " << r.row;
  }
  const LockonEffectRenderer* markers = WeaponMarkers();
  const DisplayHitRate* rates = HitRates();

  // Decide: the window slides out under the target selection.
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return Selection() != nullptr && window->IsHidden(); }));
  EXPECT_NE(camera->GetStoredPosition().x, before.x) << "the window's shift";
  EXPECT_TRUE(Live(window));
  EXPECT_EQ(Selection()->GetAttacker(), unit_);
  EXPECT_TRUE(Live(rates)) << "the rates stay over the targets while one is chosen";

  // The unit under the selection's cursor (the nearest reached) wears the
  // target's marker instead of the weapon's; the other keeps the weapon's.
  ASSERT_TRUE(RunUntil([&] { return Selection()->HasFocus(); }));
  Unit* pointed = world_->Labelled("Near");
  ASSERT_TRUE(
      RunUntil([&] { return map_->GetUnitAtCursor(true) == pointed && map_->IsCursorIdle(true); }));
  Frame(0);
  ASSERT_TRUE(Live(markers));
  EXPECT_EQ(WeaponMarkers(), markers);
  EXPECT_TRUE(markers->IsUnitHidden(pointed));
  EXPECT_FALSE(markers->IsUnitHidden(world_->Labelled("Side")));

  // Cancel in the selection: back in the window, which takes input again;
  // the weapon's marker is back on the unit.
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return Selection() == nullptr && Settled(window); }));
  EXPECT_FALSE(markers->IsUnitHidden(pointed));

  // Cancel in the window: it slides out, then ends, every unit bright again.
  Press(Op::kPadCancel);
  EXPECT_TRUE(Live(window)) << "the slide out comes first";
  ASSERT_TRUE(RunUntil([&] { return !Live(window); }));
  EXPECT_FALSE(Live(rates));
  EXPECT_EQ(WeaponMarkers(), nullptr) << "the markers end with the window";
  EXPECT_TRUE(world_->Labelled("Far")->drawFlags & Unit::kDrawBright);
  // The camera looked past the unit while the window was open and comes
  // back to where it was.
  ASSERT_TRUE(RunUntil([&] { return registry_.FindTask(CameraAction::kTypeMove) == nullptr; }));
  EXPECT_FLOAT_EQ(camera->GetStoredPosition().x, before.x);
  EXPECT_FLOAT_EQ(camera->GetStoredPosition().z, before.z);
}

TEST_F(SelectWeaponWindowTest, RefusedWeaponsNameTheirReasonAndCannotBeChosen) {
  // No EN: every weapon that costs EN is refused.
  unit_->en = 0;
  SelectWeaponWindow* window = Open();
  ASSERT_TRUE(Live(window));
  int refused = -1;
  for (int i = 0; i < window->GetEntryCount(); ++i) {
    if (window->GetEntryWeapon(i).getConsumeEn() > 0) {
      EXPECT_EQ(window->GetEntryError(i) & Unit::kWeaponEn, Unit::kWeaponEn) << "row " << i;
      if (refused < 0) refused = i;
    }
  }
  ASSERT_GE(refused, 0) << "the sample unit has a weapon that costs EN";
  // Step to the refused row and decide: nothing opens.
  for (int i = 0; i < window->GetEntryCount() && window->GetCursor() != refused; ++i)
    Press(Op::kPadDown);
  ASSERT_EQ(window->GetCursor(), refused);
  Press(Op::kPadDecide);
  Frame(0);
  EXPECT_EQ(Selection(), nullptr);
  EXPECT_TRUE(Settled(window)) << "a refused weapon does not close the window";
}

// The sample warship P (its map weapons last) at (3, 3) with enemies
// ahead of it, beside it and behind it.
class SelectMapWeaponWindowTest : public SelectWeaponWindowTest {
 protected:
  std::vector<MoveTest::MoveUnitRecord> StageUnits() const override {
    return {{0, true, false, MoveTest::kPlayerShip, 3, 4, "P"},
            {3, true, false, MoveTest::kEnemyUnit, 3, 1, "Ahead"},
            {3, true, false, MoveTest::kEnemyUnit, 1, 4, "Beside"},
            {3, true, false, MoveTest::kEnemyUnit, 3, 7, "Behind"}};
  }
};

// A map weapon under the cursor shows its area in the unit's facing and
// lights the units it would hit, with neither hit rates nor markers
// (it aims with its own operation once chosen).
TEST_F(SelectMapWeaponWindowTest, AMapWeaponShowsItsAreaAndWhomItHits) {
  SelectWeaponWindow* window = Open();
  ASSERT_TRUE(Live(window));
  int row = -1;
  for (int i = 0; i < window->GetEntryCount() && row < 0; ++i)
    if (window->GetEntryWeapon(i).isMapWeapon()) row = i;
  ASSERT_GE(row, 0) << "the sample warship has map weapons";
  while (window->GetCursor() < row) {
    const int was = window->GetCursor();
    Press(Op::kPadDown);
    ASSERT_NE(window->GetCursor(), was);
  }
  const MapWeaponArea area(unit_, window->GetEntryWeapon(row));
  ASSERT_FALSE(area.GetCells().empty());
  ASSERT_NE(window->GetEntryCells(row), nullptr);
  EXPECT_EQ(*window->GetEntryCells(row), area.GetCells());
  EXPECT_NE(window->GetEntryRange(row), nullptr) << "its area is drawn";
  for (const char* label : {"Ahead", "Beside", "Behind"}) {
    const Unit* u = world_->Labelled(label);
    const bool hit = std::find(area.GetHitUnits().begin(), area.GetHitUnits().end(), u) !=
                     area.GetHitUnits().end();
    EXPECT_EQ(window->IsInWeaponRange(u->cell), hit) << label;
    EXPECT_EQ((u->drawFlags & Unit::kDrawBright) != 0, hit) << label;
  }
  EXPECT_FALSE(area.GetHitUnits().empty()) << "the enemy ahead stands in the beam";
  EXPECT_EQ(WeaponMarkers(), nullptr);
  EXPECT_TRUE(RatedUnits().empty());
  // Back on a normal weapon, its own reach replaces the area.
  Press(Op::kPadUp);
  EXPECT_FALSE(window->GetEntryWeapon(window->GetCursor()).isMapWeapon());
  EXPECT_NE(window->GetEntryRange(window->GetCursor()), nullptr);
}

// P's own side stands in reach too: a unit of its army beside it and one
// of a friendly army two cells off; the enemy "Near" two cells below it.
class SelectWeaponAmongFriendsTest : public SelectWeaponWindowTest {
 protected:
  std::vector<MoveTest::MoveUnitRecord> StageUnits() const override {
    return {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P"},
            {0, true, false, MoveTest::kPlayerUnit, 2, 3, "Mate"},
            {2, true, false, MoveTest::kPlayerUnit, 3, 1, "Ally"},
            {3, true, false, MoveTest::kEnemyUnit, 3, 5, "Near"}};
  }
};

// Friends in a weapon's reach are no targets: only the enemy is lit,
// marked and rated, and the target selection's cursor goes to it; the
// friends' cells are still in reach.
TEST_F(SelectWeaponAmongFriendsTest, OnlyOpponentsInReachAreMarkedAsTargets) {
  const Unit* mate = world_->Labelled("Mate");
  const Unit* ally = world_->Labelled("Ally");
  Unit* near = world_->Labelled("Near");
  ASSERT_FALSE(unit_->IsOpponent(mate));
  ASSERT_FALSE(unit_->IsOpponent(ally));
  ASSERT_TRUE(unit_->IsOpponent(near));
  SelectWeaponWindow* window = Open();
  ASSERT_TRUE(Live(window));
  // The 1-to-4 weapon reaches all three.
  int row = -1;
  for (int i = 0; i < window->GetEntryCount() && row < 0; ++i)
    if (window->GetEntryWeapon(i).getMaxRange() >= 2 && window->GetEntryError(i) == 0) row = i;
  ASSERT_GE(row, 0) << "the sample's weapons";
  while (window->GetCursor() < row) Press(Op::kPadDown);
  ASSERT_EQ(window->GetCursor(), row);
  for (const Unit* u : {mate, ally, static_cast<const Unit*>(near)})
    EXPECT_TRUE(window->IsInWeaponRange(u->cell)) << u->cell.x << "," << u->cell.y;
  ASSERT_NE(window->GetSelectedWeaponTargets(), nullptr);
  EXPECT_EQ(*window->GetSelectedWeaponTargets(), std::vector<Unit*>{near});
  EXPECT_EQ(RatedUnits(), std::vector<const Unit*>{near});
  const LockonEffectRenderer* markers = WeaponMarkers();
  ASSERT_NE(markers, nullptr);
  EXPECT_EQ(markers->GetTargets().size(), 1u);
  EXPECT_TRUE(markers->HasTarget(near));
  EXPECT_FALSE(mate->drawFlags & Unit::kDrawBright);
  EXPECT_FALSE(ally->drawFlags & Unit::kDrawBright);
  // Decide: the selection's cursor goes to the enemy, not to the nearer
  // friend beside the attacker.
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return Selection() != nullptr && Selection()->HasFocus(); }));
  EXPECT_TRUE(
      RunUntil([&] { return map_->GetUnitAtCursor(true) == near && map_->IsCursorIdle(true); }));
}

TEST_F(SelectWeaponWindowTest, HitRateDigitsStandOverTheirTarget) {
  const Unit* near = world_->Labelled("Near");
  Unit* target = const_cast<Unit*>(near);
  const float g = GetMapConstants().gridSize;
  const float bx = (static_cast<float>(near->cell.x) + 0.5f) * g + near->cellOffset[0];
  const float bz = (static_cast<float>(near->cell.y) + 0.5f) * g + near->cellOffset[1];
  struct Case {
    int32_t rate;
    bool shown[3];
    int digits[3];
    float shift;  // of the digits' row, left of the unit
  };
  const Case cases[] = {
      {5, {false, false, true}, {0, 0, 5}, 10.0f}, {100, {true, true, true}, {1, 0, 0}, 0.0f},
      {0, {false, false, true}, {0, 0, 0}, 10.0f}, {47, {false, true, true}, {0, 4, 7}, 10.0f},
      {1000, {true, true, true}, {9, 9, 9}, 0.0f},  // held to three digits
  };
  std::vector<Unit*> targets;
  std::vector<int32_t> rates;
  for (const Case& c : cases) {
    targets.push_back(target);
    rates.push_back(c.rate);
  }
  DisplayHitRate display(targets, rates);
  ASSERT_EQ(display.GetEntries().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.rate);
    const DisplayHitRate::Entry& e = display.GetEntries()[i];
    EXPECT_EQ(e.unit, near);
    for (int k = 0; k < 3; ++k) {
      const DisplayHitRate::Quad& q = e.quads[static_cast<size_t>(k)];
      const bool empty = q.source[2] <= q.source[0];
      ASSERT_EQ(!empty, c.shown[k]) << "digit " << k;
      EXPECT_FLOAT_EQ(q.position.x, bx - c.shift - 0.6f * g + 23.0f * static_cast<float>(k) + 4.0f);
      EXPECT_FLOAT_EQ(q.position.z, bz - 18.0f);
      if (empty) continue;
      const int d = c.digits[k];
      EXPECT_FLOAT_EQ(q.source[0], 44.0f * static_cast<float>(d % 5) + 4.0f) << "digit " << k;
      EXPECT_FLOAT_EQ(q.source[1], 48.0f * static_cast<float>(d / 5) + 4.0f) << "digit " << k;
      EXPECT_FLOAT_EQ(q.source[2] - q.source[0], 40.0f);
      EXPECT_FLOAT_EQ(q.source[3] - q.source[1], 44.0f);
    }
    EXPECT_FLOAT_EQ(e.quads[DisplayHitRate::kPercent].position.x, bx - c.shift + 0.35f * g);
  }
  // Hiding keeps the entry and its place; a unit without entry changes
  // nothing.
  display.SetEntryVisible(false, near);
  display.SetEntryVisible(true, world_->Labelled("Far"));
  for (const DisplayHitRate::Entry& e : display.GetEntries()) EXPECT_TRUE(e.hidden);
  display.SetEntryVisible(true, near);
  for (const DisplayHitRate::Entry& e : display.GetEntries()) EXPECT_FALSE(e.hidden);
  display.Rebuild({}, {});
  EXPECT_TRUE(display.GetEntries().empty());
}

}  // namespace
}  // namespace TMap
