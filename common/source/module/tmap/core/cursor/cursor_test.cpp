#include "common/source/module/tmap/core/cursor/cursor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kCursorTestFrame = 1.0f / 60.0f;

// A 5 x 4 map with cells of 10 world units on the running registry.
class CursorTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    folder_.Write(kMapConstantPath,
                  "GridSize = 10\nMarkerOffsetG = 4\nMarkerOffsetF = {1, 2, 3, 4, 5, 6, 7, 8}\n"
                  "ArmyColor = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 1, 1}, {2, 2, 2}, "
                  "{3, 3, 3}}");
    ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    map_ = MakeMap(5, 4);
    cursor_ = map_->GetCursor();
  }
  void TearDown() override {
    map_.reset();
    GetCursorDisplayState() = {};
    SetObjectOpacity(1.0f);
    ResetMapGlobals();
    ResetMapConstants();
    TaskRegistryFixture::TearDown();
  }
  static std::unique_ptr<Map> MakeMap(uint8_t width, uint8_t height) {
    MapInfo info;
    info.width = width;
    info.height = height;
    info.cells.resize(static_cast<size_t>(width) * height);
    return std::make_unique<Map>(std::move(info));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      RunRegistryFrame(kCursorTestFrame, 0);
      cursor_->Update(TaskParam{&buttons_, &mouse_, kCursorTestFrame, 0});
    }
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<Map> map_;
  Cursor* cursor_ = nullptr;
};

TEST_F(CursorTest, EveryMapOwnsOneCursorFirstInItsListWithItsLoopingTimings) {
  ASSERT_NE(cursor_, nullptr);
  ASSERT_FALSE(map_->GetObjects().empty());
  EXPECT_EQ(map_->GetObjects()[0], cursor_);
  EXPECT_EQ(cursor_->kind, MapObject::kCursor);
  EXPECT_EQ(cursor_->map, map_.get());
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{0, 0}));
  EXPECT_EQ(cursor_->mode, Cursor::kModeNormal);
  EXPECT_EQ(cursor_->GetMarkerTextureName(), "marker_N");
  EXPECT_FLOAT_EQ(cursor_->markerOffset.x, 5.0f) << "half a cell without the marker texture";
  EXPECT_EQ(std::vector<float>(cursor_->baseColor, cursor_->baseColor + 4),
            (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}))
      << "the player army's colour";
  EXPECT_NE(registry_.GetTiming(Cursor::kTimingBob, cursor_), nullptr);
  EXPECT_NE(registry_.GetTiming(Cursor::kTimingBlink, cursor_), nullptr);
  EXPECT_TRUE(cursor_->IsAtRest());

  // The loops animate the bob and the blink; the blink takes the object
  // opacity.
  SetObjectOpacity(0.5f);
  Frames(20);
  EXPECT_NE(cursor_->bobOffset, 0.0f);
  EXPECT_GT(cursor_->blinkColor[3], 0.0f);
  EXPECT_LE(cursor_->blinkColor[3], 0.5f);

  const Cursor* gone = cursor_;
  map_.reset();
  EXPECT_EQ(registry_.GetTiming(Cursor::kTimingBob, gone), nullptr) << "cancelled with the map";
  EXPECT_EQ(registry_.GetTiming(Cursor::kTimingBlink, gone), nullptr);
}

TEST_F(CursorTest, StepsClampToTheBoundsAndMoveOnlyTheAxesThatChange) {
  struct Case {
    CellPos from;
    int32_t dx, dy;
    CellPos to;
    bool stepX, stepY;
  };
  const Case cases[] = {
      {{2, 2}, 1, 0, {3, 2}, true, false},
      {{2, 2}, -1, 1, {1, 3}, true, true},
      {{4, 0}, 1, -1, {4, 0}, false, false},  // both clamped away
      {{3, 3}, 5, 0, {4, 3}, true, false},    // clamped to the last column
      {{2, 1}, 0, 0, {2, 1}, false, false},
      {{1, 1}, INT32_MAX, INT32_MIN, {4, 0}, true, true},  // hostile deltas
  };
  for (const Case& c : cases) {
    map_ = MakeMap(5, 4);
    cursor_ = map_->GetCursor();
    map_->SetCursorCell(c.from);
    map_->MoveCursorBy(c.dx, c.dy, 0.1f, false);
    EXPECT_EQ(map_->GetCursorCell(), c.to) << c.dx << "," << c.dy;
    EXPECT_EQ(registry_.GetTiming(Cursor::kTimingStepX, cursor_) != nullptr, c.stepX) << c.dx;
    EXPECT_EQ(registry_.GetTiming(Cursor::kTimingStepY, cursor_) != nullptr, c.stepY) << c.dy;
    EXPECT_EQ(cursor_->previousCell.x, c.stepX ? c.from.x : -1) << "untouched axis keeps none";
    EXPECT_EQ(cursor_->previousCell.y, c.stepY ? c.from.y : -1);
    EXPECT_FLOAT_EQ(cursor_->stepOffset.x, c.stepX ? -10.0f * (c.to.x - c.from.x) : 0.0f);
    EXPECT_EQ(map_->IsCursorIdle(false), !(c.stepX || c.stepY));
  }
  // A bad duration or a cursor without map starts nothing.
  map_->SetCursorCell({2, 2});
  map_->MoveCursorBy(1, 1, 0.0f, false);
  map_->MoveCursorBy(1, 1, -1.0f, true);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{2, 2}));
  Cursor loose;
  loose.MoveBy(1, 1, 0.1f, false);
  EXPECT_EQ(loose.cell, CellPos::None());
}

TEST_F(CursorTest, AStepSlidesSettlesAndBlocksItsAxisUntilItHasFinished) {
  map_->SetCursorCell({1, 1});
  map_->MoveCursorTo({2, 1}, 0.1f, false);
  EXPECT_FALSE(cursor_->IsFastMoving());
  Frames(1);
  EXPECT_FALSE(map_->IsCursorIdle(false));
  EXPECT_EQ(cursor_->settleTime, 0.0f);
  EXPECT_LT(cursor_->stepOffset.x, 0.0f);
  EXPECT_GT(cursor_->stepOffset.x, -10.0f);
  // A second step on the running axis is ignored, even continuous; the
  // other axis is free.
  map_->MoveCursorBy(1, 1, 0.1f, true);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{2, 2}));
  EXPECT_EQ(cursor_->planePosition.x, 20.0f + 5.0f + cursor_->stepOffset.x);

  Frames(6);  // 0.1 s: both steps reach their cell
  EXPECT_TRUE(map_->IsCursorIdle(false));
  EXPECT_FLOAT_EQ(cursor_->stepOffset.x, 0.0f);
  EXPECT_FLOAT_EQ(cursor_->stepOffset.y, 0.0f);
  EXPECT_FALSE(map_->IsCursorIdle(true)) << "still settling";
  EXPECT_GE(cursor_->settleTime, 0.0f);
  Frames(4);
  EXPECT_TRUE(map_->IsCursorIdle(true)) << "three frames after the step";
  EXPECT_EQ(cursor_->settleTime, -1.0f);

  // A finished step still blocks a plain step on its axis until it is
  // gone, not a continuous one.
  map_->MoveCursorBy(1, 0, 0.05f, false);
  Frames(3);
  ASSERT_NE(registry_.GetTiming(Cursor::kTimingStepX, cursor_), nullptr);
  EXPECT_TRUE(cursor_->IsStill());
  map_->MoveCursorBy(1, 0, 0.1f, false);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{3, 2}));
  map_->MoveCursorBy(1, 0, 0.02f, true);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{4, 2}));
  EXPECT_TRUE(cursor_->IsFastMoving()) << "a two-frame step";
  Frames(2);
  EXPECT_TRUE(cursor_->IsStill());
  Frames(4);
  EXPECT_TRUE(map_->IsCursorIdle(true));
  EXPECT_EQ(cursor_->settleTime, -1.0f);
}

TEST_F(CursorTest, LettingGoEarlyTakesBackOnlyTheShortAxes) {
  struct Case {
    int frames;  // of a 0.6 s step on both axes, 36 frames long
    bool back;
  };
  for (const Case& c : {Case{3, true}, Case{10, true}, Case{11, false}, Case{30, false}}) {
    map_ = MakeMap(5, 4);
    cursor_ = map_->GetCursor();
    map_->SetCursorCell({1, 1});
    map_->MoveCursorBy(1, 1, 0.6f, false);
    Frames(c.frames);
    cursor_->RevertShortStep();
    EXPECT_EQ(map_->GetCursorCell(), c.back ? (CellPos{1, 1}) : (CellPos{2, 2})) << c.frames;
    EXPECT_EQ(cursor_->IsStill(), c.back) << c.frames;
    if (c.back) {
      EXPECT_EQ(cursor_->previousCell, (CellPos{1, 1}));
      EXPECT_EQ(cursor_->stepOffset.x, 0.0f);
    }
  }
  // Only the x step is short: y completes.
  map_->SetCursorCell({1, 1});
  Frames(40);
  map_->MoveCursorBy(0, 1, 0.6f, false);
  Frames(20);
  map_->MoveCursorBy(1, 0, 0.6f, false);
  Frames(2);
  cursor_->RevertShortStep();
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{1, 2}));
  EXPECT_FALSE(cursor_->IsStill());
}

TEST_F(CursorTest, ModesChooseTheLookAndTheGlowAndBadModesAreRefused) {
  struct Case {
    uint8_t mode;
    const char* marker;
    const char* overlay;
    bool glow;
  };
  const Case cases[] = {
      {Cursor::kModeAttack, "marker_A", "marker_AL", true},
      {Cursor::kModeSkill, "marker_T", "marker_TL", true},  // the glow is left as it was
      {Cursor::kModeWeaponAim, "marker_T", "marker_TL", true},
      {Cursor::kModeNormal, "marker_N", "marker_NL", false},
      {Cursor::kModeWeaponAim, "marker_N", "marker_NL", false},  // textures stay
      {Cursor::kModeWeaponFollow, "marker_T", "marker_TL", false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(cursor_->SetMode(c.mode));
    EXPECT_EQ(cursor_->mode, c.mode);
    EXPECT_EQ(cursor_->GetMarkerTextureName(), c.marker) << int{c.mode};
    EXPECT_EQ(cursor_->GetOverlayTextureName(), c.overlay) << int{c.mode};
    EXPECT_EQ(registry_.IsTimingActive(Cursor::kTimingGlow, cursor_), c.glow) << int{c.mode};
  }
  EXPECT_FALSE(cursor_->SetMode(5));
  EXPECT_FALSE(cursor_->SetMode(255));
  EXPECT_EQ(cursor_->mode, Cursor::kModeWeaponFollow);

  // A lock flashes the glow once, then the pulse comes back; in mode 0 a
  // lock does nothing.
  cursor_->SetMode(Cursor::kModeNormal);
  cursor_->PulseLock();
  EXPECT_EQ(registry_.GetTiming(Cursor::kTimingFlash, cursor_), nullptr);
  cursor_->SetMode(Cursor::kModeAttack);
  cursor_->PulseLock();
  EXPECT_FALSE(registry_.IsTimingActive(Cursor::kTimingGlow, cursor_));
  Frames(9);
  EXPECT_GT(cursor_->glowAlpha, 0.5f) << "the flash peaks at 1";
  Frames(12);
  EXPECT_TRUE(registry_.IsTimingActive(Cursor::kTimingGlow, cursor_));
  EXPECT_LE(cursor_->glowAlpha, 0.5f);
}

TEST_F(CursorTest, WithoutTheOverlayPackagesTheTurnSetUpEndsAndTheHealPreviewStaysOff) {
  // No resource manager gives "warShipTurn" or "hpEnHeal": the turning
  // set-up is over after one update, the heal preview never sets up and
  // refuses its values.
  EXPECT_EQ(cursor_->flags & Cursor::kFlagTurnLayoutSet, 0);
  Frames(1);
  EXPECT_NE(cursor_->flags & Cursor::kFlagTurnLayoutSet, 0);
  EXPECT_EQ(cursor_->flags & Cursor::kFlagHealLayoutSet, 0);
  cursor_->SetHealValues(120, 30);
  cursor_->SetHealVisible(true);
  EXPECT_EQ(cursor_->GetHealHp(), 0);
  EXPECT_EQ(cursor_->flags & Cursor::kFlagHealShown, 0);
}

// The map's resource manager as the cursor sees it: the two overlay
// packages of the sample layouts.
class CursorLayoutSource : public Task, public LayoutPackageSource {
 public:
  CursorLayoutSource()
      : Task(TaskType::kResourceManager, false),
        heal_(LayoutSample::BuildHpEnHealPackage()),
        turn_(LayoutSample::BuildWarShipTurnPackage()) {}
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    const std::string& zip = std::string(name) == "hpEnHeal" ? heal_ : turn_;
    *size = zip.size();
    return reinterpret_cast<const uint8_t*>(zip.data());
  }

 private:
  std::string heal_;
  std::string turn_;
};

TEST_F(CursorTest, TheHealPreviewShowsItsAmountsOnceItsPackageIsReady) {
  auto* source = new CursorLayoutSource();
  registry_.AddTask(source, 0);
  registry_.MergeNewTasks();
  map_ = MakeMap(5, 4);
  cursor_ = map_->GetCursor();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  ASSERT_NE(layouts.FindPackage("hpEnHeal"), nullptr);
  ASSERT_NE(layouts.FindPackage("warShipTurn"), nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const uint8_t both = Cursor::kFlagHealLayoutSet | Cursor::kFlagTurnLayoutSet;
  while ((cursor_->flags & both) != both && std::chrono::steady_clock::now() < until) {
    layouts.UpdateNoInput(kCursorTestFrame);
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(cursor_->flags & both, both);
  LayoutAnime::LayAniPackage* heal = layouts.FindPackage("hpEnHeal");
  EXPECT_FALSE(heal->GetNodeFolder("hpEnHeal", "Root")->IsVisible()) << "hidden until shown";

  cursor_->SetHealValues(120, 0);
  EXPECT_TRUE(heal->GetNodeFolder("hpEnHeal", "IsHealHP")->IsVisible());
  EXPECT_FALSE(heal->GetNodeFolder("hpEnHeal", "IsHealEN")->IsVisible());
  EXPECT_EQ(std::string(heal->GetNodeText("hpEnHeal", "HealHP")->GetText()),
            Language::ToFullWidthNumber(120));
  cursor_->SetHealVisible(true);
  EXPECT_NE(cursor_->flags & Cursor::kFlagHealShown, 0);
  EXPECT_TRUE(heal->GetNodeFolder("hpEnHeal", "Root")->IsVisible());
  // Drawn beside the marker (no camera here: the world x stays).
  map_->SetCursorCell({2, 1});
  cursor_->Draw(TaskParam{&buttons_, &mouse_, kCursorTestFrame, 0});
  EXPECT_FLOAT_EQ(heal->GetNodeFolder("hpEnHeal", "Root")->GetPosition().x,
                  cursor_->GetDrawQuads()[0].position.x + 11.0f);
  cursor_->SetHealVisible(false);
  EXPECT_FALSE(heal->GetNodeFolder("hpEnHeal", "Root")->IsVisible());

  // The packages go with the last cursor, not before.
  auto other = MakeMap(2, 2);
  map_.reset();
  EXPECT_NE(layouts.FindPackage("hpEnHeal"), nullptr);
  other.reset();
  EXPECT_EQ(layouts.FindPackage("hpEnHeal"), nullptr);
  EXPECT_EQ(layouts.FindPackage("warShipTurn"), nullptr);
  layouts.ResetTextureCache();
}

TEST_F(CursorTest, TheCursorsCellTravelsWithTheMapSaveAndHostileCellsAreClamped) {
  map_->SetCursorCell({3, 2});
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  map_->Write(out);
  const size_t used = out.GetUsed();
  struct Case {
    uint32_t word;
    CellPos expected;
  };
  // The cell word sits before the state flags byte.
  uint8_t* bytes = out.GetBuffer();
  for (const Case& c : {Case{0, {3, 2}}, Case{0xFFFF'FFFFu, {0, 0}}, Case{0x7FFF'0002u, {2, 3}},
                        Case{0x0001'0004u, {4, 1}}}) {
    if (c.word != 0) {
      for (int i = 0; i < 4; ++i) bytes[used - 5 + i] = static_cast<uint8_t>(c.word >> (8 * i));
    }
    auto fresh = MakeMap(5, 4);
    SaveLoad::SaveStream in;
    in.Begin(bytes, SaveLoad::kSaveTypeMap);
    in.SetReading(true);
    in.SetReadableLength(used);
    ASSERT_TRUE(fresh->Serialize(in)) << c.word;
    EXPECT_EQ(in.GetUsed(), used);
    EXPECT_EQ(fresh->GetCursorCell(), c.expected) << std::hex << c.word;
  }
  // A cut cursor record refuses the load and leaves the cursor alone.
  auto fresh = MakeMap(5, 4);
  SaveLoad::SaveStream cut;
  cut.Begin(bytes, SaveLoad::kSaveTypeMap);
  cut.SetReading(true);
  cut.SetReadableLength(used - 3);
  EXPECT_FALSE(fresh->Serialize(cut));
  EXPECT_EQ(fresh->GetCursorCell(), (CellPos{0, 0}));
}

TEST_F(CursorTest, DrawingPlacesTheMarkerFrameAndLockCount) {
  map_->SetCursorCell({2, 1});
  const TaskParam param{&buttons_, &mouse_, kCursorTestFrame, 0};
  cursor_->baseColor[0] = 0.25f;
  cursor_->frameWidth = 136.0f;
  cursor_->frameHeight = 68.0f;
  cursor_->Draw(param);
  const auto& quads = cursor_->GetDrawQuads();
  // Marker, overlay, frame, frame glow.
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0].texture, "marker_N");
  EXPECT_FLOAT_EQ(quads[0].position.x, 5.0f + 20.0f);
  EXPECT_FLOAT_EQ(quads[0].position.z, 5.0f + 10.0f + cursor_->bobOffset);
  EXPECT_FLOAT_EQ(quads[0].colour[0], 0.25f) << "mode 0 takes the base colour";
  EXPECT_EQ(quads[1].texture, "marker_NL");
  EXPECT_EQ(quads[1].blend, 2);
  EXPECT_EQ(quads[2].texture, "cursor");
  EXPECT_FLOAT_EQ(quads[2].source[2], 68.0f);
  EXPECT_FLOAT_EQ(quads[2].position.x, 20.0f - 34.0f);
  EXPECT_EQ(quads[2].priority, Cursor::kPriorityFrame);
  EXPECT_FLOAT_EQ(quads[3].source[0], 68.0f);

  // The stage script's lift and colour.
  GetCursorDisplayState().groundLift = true;
  GetScriptCursorColor() = {{0.0f, 1.0f, 0.0f, 1.0f}, true};
  cursor_->Draw(param);
  EXPECT_FLOAT_EQ(cursor_->GetDrawQuads()[0].position.z, 5.0f + 10.0f + 4.0f + cursor_->bobOffset);
  EXPECT_FLOAT_EQ(cursor_->GetDrawQuads()[0].colour[1], 1.0f);

  // An invalid cell: a red frame without its glow half; mode 3 draws no
  // marker; the lock count needs a maximum.
  cursor_->flags |= Cursor::kFlagInvalidCell;
  cursor_->SetMode(Cursor::kModeWeaponAim);
  cursor_->lockCount = 7;
  cursor_->Draw(param);
  ASSERT_EQ(cursor_->GetDrawQuads().size(), 1u);
  EXPECT_FLOAT_EQ(cursor_->GetDrawQuads()[0].colour[1], 0.0f);
  cursor_->lockMax = 12;
  cursor_->Draw(param);
  const auto& lock = cursor_->GetDrawQuads();
  ASSERT_EQ(lock.size(), 4u);
  // 7: column 2, row 1; 12: column 2, row 2.
  EXPECT_FLOAT_EQ(lock[1].source[0], (2 * 24 + 2) * 2.0f);
  EXPECT_FLOAT_EQ(lock[1].source[1], (1 * 26 + 2) * 2.0f);
  EXPECT_FLOAT_EQ(lock[2].source[0], 204.0f);
  EXPECT_FLOAT_EQ(lock[3].source[3], (2 * 24 + 76) * 2.0f);
  EXPECT_FLOAT_EQ(lock[3].position.x, lock[1].position.x + 44.0f);

  // A unit on the cursor's cell: the ground lift for a unit off the air
  // layer; under the event fade the marker takes the unit's side colour.
  GetScriptCursorColor() = {};
  cursor_->SetMode(Cursor::kModeNormal);
  GetCursorDisplayState().groundLift = false;
  Unit unit;
  unit.terrainLayer = 0;
  map_->GetCell({2, 1})->occupant = &unit;
  ASSERT_NE(unit.GetSideColor()[0], 0.25f) << "the fixture must tell the colours apart";
  EXPECT_FLOAT_EQ(cursor_->ComputeMarkerLift(), 4.0f);
  TaskParam covered = param;
  covered.flags = TaskParam::kFlagCovered;
  cursor_->Draw(covered);
  EXPECT_FLOAT_EQ(cursor_->GetDrawQuads()[0].colour[0], unit.GetSideColor()[0]);
  EXPECT_FLOAT_EQ(cursor_->GetDrawQuads()[0].colour[2], unit.GetSideColor()[2]);
  cursor_->Draw(param);
  EXPECT_FLOAT_EQ(cursor_->GetDrawQuads()[0].colour[0], 0.25f);
  map_->GetCell({2, 1})->occupant = nullptr;

  GetCursorDisplayState().visible = false;
  cursor_->Draw(param);
  EXPECT_TRUE(cursor_->GetDrawQuads().empty());
}

}  // namespace
}  // namespace TMap
