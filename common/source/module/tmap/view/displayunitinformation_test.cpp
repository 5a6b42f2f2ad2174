#include "common/source/module/tmap/view/displayunitinformation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/gridstagebytes.h"
#include "common/source/module/tmap/testsupport/mapresourcefixture.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "native/window.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

// The mode byte written by one overlay and read into another.
uint8_t RoundTripDisplayMode(uint8_t written, uint8_t readerBefore) {
  DisplayUnitInformation writer;
  writer.displayMode = written;
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  writer.Write(out);
  EXPECT_EQ(out.GetUsed(), 1u);
  SaveLoad::SaveStream in;
  in.Begin(out.GetBuffer(), SaveLoad::kSaveTypeMap);
  in.SetReading(true);
  DisplayUnitInformation reader;
  reader.displayMode = readerBefore;
  reader.Load(in);
  EXPECT_EQ(in.GetUsed(), 1u);
  return reader.displayMode;
}

TEST(DisplayUnitInformationTest, TheDisplayModeIsSavedAsOneByteAndABadByteIsRefused) {
  EXPECT_EQ(DisplayUnitInformation().displayMode, DisplayUnitInformation::kModeEffect)
      << "a fresh stage shows the effect";
  for (uint8_t mode = 0; mode <= 3; ++mode) {
    EXPECT_EQ(RoundTripDisplayMode(mode, mode == 3 ? 0 : 3), mode);
  }
  native::testing::LogCapture log;
  EXPECT_EQ(RoundTripDisplayMode(9, 1), 1) << "kept";
  EXPECT_TRUE(log.Contains("[DisplayUnitInformation] 表示モードが不正です。(9)\n")) << log.Text();

  // A state that ends before the byte leaves the mode alone.
  SaveLoad::SaveStream empty;
  empty.Create(SaveLoad::kSaveTypeMap);
  empty.SetReadableLength(0);
  empty.SetReading(true);
  DisplayUnitInformation reader;
  reader.displayMode = 2;
  reader.Serialize(empty);
  EXPECT_TRUE(empty.HasOverflowed());
  EXPECT_EQ(reader.displayMode, 2);
}

TEST(DisplayUnitInformationTest, StepCellsAndBarWidthsFollowTheirSheets) {
  struct StepCase {
    int32_t count;
    UnitInformationRect remaining, full;
  };
  for (const StepCase& c : {StepCase{0, {4, 4, 44, 48}, {4, 108, 36, 44}},
                            StepCase{3, {148, 4, 44, 48}, {124, 108, 36, 44}},
                            StepCase{5, {4, 56, 44, 48}, {4, 156, 36, 44}},
                            StepCase{9, {196, 56, 44, 48}, {164, 156, 36, 44}}}) {
    EXPECT_EQ(RemainingStepCell(c.count), c.remaining) << c.count;
    EXPECT_EQ(FullStepCell(c.count), c.full) << c.count;
  }
  struct BarCase {
    int32_t value, maximum, width;
  };
  for (const BarCase& c : {BarCase{0, 100, 48}, BarCase{100, 100, 148}, BarCase{50, 100, 98},
                           BarCase{1, 3, 48 + 32}, BarCase{-5, 100, 48}, BarCase{250, 100, 148},
                           BarCase{10, 0, 48}, BarCase{2000000000, 2000000000, 148}}) {
    EXPECT_EQ(BarFillWidth(c.value, c.maximum), c.width) << c.value << "/" << c.maximum;
  }
}

class DisplayUnitInformationBlinkTest : public TMapTest::TaskRegistryFixture {};

// The attention mark toggles each time a tenth of a second has passed and
// stops by itself, off, after seven toggles; starting again restarts the
// count.
TEST_F(DisplayUnitInformationBlinkTest, TheAttentionMarkBlinksSevenTimesAndStops) {
  auto* overlay = new DisplayUnitInformation;
  registry_.AddTask(overlay, 0);
  RunRegistryFrame(0.06f, 0);
  ASSERT_EQ(registry_.FindTask(TaskType::kDisplayUnitInformation), overlay);
  EXPECT_FALSE(overlay->blinkOn) << "not blinking until started";

  const Unit* target = reinterpret_cast<const Unit*>(overlay);  // any address, never read
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    overlay->StartBlink(round == 0 ? nullptr : target);
    EXPECT_EQ(overlay->blinkTarget, round == 0 ? nullptr : target);
    std::string states;
    for (int frame = 0; frame < 18; ++frame) {
      RunRegistryFrame(0.06f, 0);
      states += overlay->blinkOn ? '1' : '0';
    }
    // 0.06 s frames: a toggle every second frame; off after the seventh.
    EXPECT_EQ(states, "011001100110000000");
    EXPECT_FALSE(overlay->blinkActive);
    EXPECT_EQ(overlay->blinkCount, DisplayUnitInformation::kBlinkToggles);
  }
}

// The overlay with its held-ability effect over a data folder, a GL device
// and the map's resource manager.
class DisplayUnitInformationEffectTest : public TMapTest::MapResourceFixture {};

// The overlay is ready, and its attention mark blinks, once its effect
// plays; an effect that cannot load, or that has ended, counts as ready
// too, so the map's start-up never waits for it without end.
TEST_F(DisplayUnitInformationEffectTest, TheOverlayIsReadyOnceItsEffectPlaysFailsOrEnds) {
  folder_.Write("data/effect/fx_hold.zip", TMapTest::MapEffectPackage(50, ""));
  folder_.Write("data/effect/fx_once.zip", TMapTest::MapEffectPackage(2, ""));
  struct Case {
    const char* name;
    EffectHandle::Outcome outcome;  // once ready
    bool diagnostic;
  };
  for (const Case& c :
       {Case{"fx_hold", EffectHandle::kRunning, false},
        Case{"fx_missing", EffectHandle::kFailed, true}, Case{"", EffectHandle::kFailed, true}}) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture log;
    auto* overlay = new DisplayUnitInformation(c.name);
    overlay->StartBlink(nullptr);
    EXPECT_FALSE(overlay->IsReady()) << "the effect has not started";
    registry_.AddTask(overlay, 0);
    ASSERT_TRUE(RunUntil([&] { return overlay->IsReady(); }));
    EXPECT_EQ(overlay->GetEffectHandle().GetOutcome(), c.outcome);
    EXPECT_EQ(log.Contains("[TMapEffectPlayer]"), c.diagnostic) << log.Text();
    // The blinking ran only from the frame the overlay became ready.
    EXPECT_LE(overlay->blinkCount, 1);
    ASSERT_TRUE(RunUntil([&] { return !overlay->blinkActive; }));
    EXPECT_EQ(overlay->blinkCount, DisplayUnitInformation::kBlinkToggles);
    overlay->End();
    RunRegistryFrame(0.1f, 0);
  }

  // A short effect plays out: the overlay stays ready.
  auto* overlay = new DisplayUnitInformation("fx_once");
  registry_.AddTask(overlay, 0);
  ASSERT_TRUE(RunUntil([&] { return overlay->GetEffectHandle().IsDone(); }));
  EXPECT_TRUE(overlay->GetEffectHandle().IsFinished());
  EXPECT_TRUE(overlay->IsReady());
}

// The sample data's effect list names the held-ability effect every map
// start asks for, and the package the model sample tool writes under that
// name plays: the start-up logs nothing about the effect.
TEST_F(DisplayUnitInformationEffectTest, TheSampleDataHoldsTheHeldAbilityEffect) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import tmapdata; tmapdata.build('.')", &generated))
      << generated;
  ASSERT_TRUE(ModelSample::WriteSampleExs(folder_.Root()));
  std::ifstream in(folder_.Absolute(EffectList::kEffectListPath), std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  native::testing::LogCapture log;
  EffectList list;
  ASSERT_TRUE(list.ReadEffectList(image.data(), image.size()));
  auto* overlay =
      new DisplayUnitInformation(list.GetEffectName(DisplayUnitInformation::kHeldAbilityEffect));
  registry_.AddTask(overlay, 0);
  ASSERT_TRUE(RunUntil([&] { return overlay->IsReady(); }));
  EXPECT_EQ(overlay->GetEffectHandle().GetOutcome(), EffectHandle::kRunning);
  // (The label fonts come with the map's common scripts, not loaded here.)
  EXPECT_FALSE(log.Contains("[TMapEffectList]")) << log.Text();
  EXPECT_FALSE(log.Contains("[TMapEffectPlayer]")) << log.Text();
}

// A stage of the sample master data on a registry of the test's own, its
// map current, and the overlay beside it: a unit riding a carrier platform,
// a platform standing alone and a plain unit.
class DisplayUnitInformationRiderTest : public TMapTest::TaskRegistryFixture {
 protected:
  static constexpr uint16_t kForest = 2;  // air and ground
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(folder_.Root()));
    std::ifstream in(MapTypeTable::kPath, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    mapTypes_ = MapTypeTable::Check(image.data(), image.size());
    ASSERT_NE(mapTypes_, nullptr);
    // One friendly group: its warship, then in its team the rider and its
    // platform, a lone platform and a plain unit, each on a cell of its own.
    TMapTest::GridStageBytes s;
    s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
    s.Map(2, std::vector<std::vector<uint16_t>>(6, std::vector<uint16_t>(8, kForest)));
    s.U8(0).U8(0).Text("units").U16(5);
    s.Unit(2, true, false, "G1300W00100", 0, 0, "W");
    s.Unit(2, false, true, "G1300U00200", 2, 2, "R");
    s.Unit(2, false, false, "G1300U00300", 2, 3, "C");
    s.Unit(2, false, false, "G1300U00300", 5, 2, "S");
    s.Unit(2, false, false, "G1300U00100", 5, 4, "P");
    Stage::Options options;
    options.stageNumber = 1011;
    options.mapTypes = &mapTypes_;
    stage_ = new Stage(options);
    registry_.AddTask(stage_, Task::kPriorityLast);
    overlay_ = new DisplayUnitInformation;
    registry_.AddTask(overlay_, 0);
    registry_.MergeNewTasks();
    const std::vector<uint8_t> bytes = s.Bytes();
    ASSERT_TRUE(stage_->Build(bytes.data(), bytes.size()));
    stage_->SwitchMap(0);
    for (const auto& unit : stage_->GetUnits()) units_[unit->settings.label] = unit.get();
    for (const char* label : {"R", "C", "S", "P"}) ASSERT_NE(units_[label], nullptr) << label;
    units_["C"]->SetRider(units_["R"]);
    ASSERT_EQ(units_["R"]->mount, units_["C"]);
    ASSERT_TRUE(units_["C"]->IsCarrierPlatform());
    ASSERT_TRUE(units_["S"]->IsCarrierPlatform());
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    TMapTest::ReleaseSampleMasterData();
  }
  // The overlay's sprites of one draw over `label`'s unit: texture name
  // (or "label<n>"), corner and priority.
  struct Drawn {
    std::string name;
    float x, z;
    int32_t priority;
  };
  std::vector<Drawn> Over(const char* label) {
    std::vector<Drawn> drawn;
    for (const DisplayUnitInformation::Quad& q : overlay_->GetDrawQuads()) {
      if (q.unit != units_[label]) continue;
      drawn.push_back({q.texture != nullptr ? q.texture : "label" + std::to_string(q.label),
                       q.position.x, q.position.z, q.priority});
    }
    return drawn;
  }
  static std::vector<std::string> Names(const std::vector<Drawn>& drawn) {
    std::vector<std::string> names;
    for (const Drawn& d : drawn) names.push_back(d.name);
    return names;
  }
  void Draw() { overlay_->Draw(TaskParam{&buttons_, &mouse_, 0.0f, 0}); }
  // The anchor of a unit's marks: its cell's centre and offset.
  float AnchorX(const char* label) {
    const Unit* u = units_[label];
    return (u->cell.x + 0.5f) * GetMapConstants().gridSize + u->cellOffset[0];
  }
  float AnchorZ(const char* label) {
    const Unit* u = units_[label];
    return (u->cell.y + 0.5f) * GetMapConstants().gridSize + u->cellOffset[1];
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<MapTypeTable> mapTypes_;
  Stage* stage_ = nullptr;
  DisplayUnitInformation* overlay_ = nullptr;
  std::map<std::string, Unit*> units_;
};

// A platform that carries a unit gets no sprites; its rider is drawn 0.15
// of a cell nearer, with the platform's action-done mark beside it once
// the platform has acted; a lone platform shows an HP bar and no EN bar.
TEST_F(DisplayUnitInformationRiderTest, TheRiderStandsInForItsPlatform) {
  const float g = GetMapConstants().gridSize;
  const float d = std::trunc(0.1f * g);
  Unit* rider = units_["R"];
  Unit* platform = units_["C"];
  overlay_->displayMode = DisplayUnitInformation::kModeNone;
  rider->state |= Unit::kStateFinished;
  platform->state |= Unit::kStateFinished;
  units_["S"]->state |= Unit::kStateFinished;
  Draw();
  EXPECT_TRUE(Over("C").empty()) << "a carrying platform draws nothing";
  const std::vector<Drawn> riding = Over("R");
  ASSERT_EQ(Names(riding), (std::vector<std::string>{"E_mark_SFS", "E_mark"}));
  const float z = AnchorZ("R") - 0.15f * g;
  EXPECT_FLOAT_EQ(riding[0].x, AnchorX("R") + d);
  EXPECT_FLOAT_EQ(riding[0].z, z);
  EXPECT_EQ(riding[0].priority, DisplayUnitInformation::kPriorityPlatformMark);
  EXPECT_FLOAT_EQ(riding[1].x, AnchorX("R") + d);
  EXPECT_FLOAT_EQ(riding[1].z, z - 0.5f * g);
  EXPECT_EQ(riding[1].priority, DisplayUnitInformation::kPriorityMark);
  const std::vector<Drawn> lone = Over("S");
  ASSERT_EQ(Names(lone), std::vector<std::string>{"E_mark"});
  EXPECT_FLOAT_EQ(lone[0].z, AnchorZ("S") - 0.5f * g) << "a lone platform is not moved";

  // The platform still to act: no platform mark.
  platform->state &= ~Unit::kStateFinished;
  Draw();
  EXPECT_EQ(Names(Over("R")), std::vector<std::string>{"E_mark"});

  // Bars: the rider's labels 0.15 of a cell nearer, the lone platform's HP
  // only (the textures are not loaded here: the labels stand for the bars).
  rider->state &= ~Unit::kStateFinished;
  units_["S"]->state &= ~Unit::kStateFinished;
  overlay_->displayMode = DisplayUnitInformation::kModeBars;
  Draw();
  const std::vector<Drawn> bars = Over("R");
  ASSERT_EQ(Names(bars), (std::vector<std::string>{"label0", "label1"}));
  EXPECT_FLOAT_EQ(bars[0].z, z + 0.12f * g);
  EXPECT_FLOAT_EQ(bars[1].z, z + 0.26f * g);
  EXPECT_EQ(Names(Over("S")), std::vector<std::string>{"label0"}) << "a platform has no EN bar";
  EXPECT_EQ(Names(Over("P")), (std::vector<std::string>{"label0", "label1"}));
  EXPECT_TRUE(Over("C").empty());

  // Let go, the platform shows its own bar and the unit stands on its cell.
  platform->SetRider(nullptr);
  Draw();
  EXPECT_EQ(Names(Over("C")), std::vector<std::string>{"label0"});
  const std::vector<Drawn> alone = Over("R");
  ASSERT_EQ(Names(alone), (std::vector<std::string>{"label0", "label1"}));
  EXPECT_FLOAT_EQ(alone[0].z, AnchorZ("R") + 0.12f * g);
}

}  // namespace
}  // namespace TMap
