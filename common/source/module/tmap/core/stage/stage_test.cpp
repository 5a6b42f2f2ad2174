#include "common/source/module/tmap/core/stage/stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

// Little builders of stage-file bytes for the hand-made fixtures.
struct StageBytes {
  std::string b;
  StageBytes& U8(uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  StageBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  StageBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  StageBytes& Text(const std::string& t) {
    U8(static_cast<uint32_t>(t.size()));
    b += t;
    return *this;
  }
  // A map record of a w x h grid; `linkTo` >= 0 adds a same-position
  // move link to that map.
  StageBytes& Map(uint32_t w, uint32_t h, int linkTo = -1) {
    U8(2).U8(h).U8(w).Text("m").Text("").U16(100).U16(0).U16(0).U16(0).U32(1000).U32(0).U32(0);
    for (int i = 0; i < 16; ++i) U8(255);
    for (uint32_t i = 0; i < w * h; ++i) U16(1).U8(0).U8(0);
    U8(0);
    for (int i = 0; i < 3; ++i) U8(0).U16(0).U16(0).U16(0).U32(0xFFFFFFFF);
    if (linkTo < 0) return U8(0);
    return U8(1).U8(1).U32(0).U8(0).U8(static_cast<uint32_t>(linkTo));
  }
  StageBytes& Header(uint32_t version, uint32_t maps, uint32_t bonus = 0) {
    return U32(kStageFileMagic).U32(version).U32(maps).U8(bonus);
  }
  std::vector<uint8_t> Bytes() const { return {b.begin(), b.end()}; }
};

std::vector<uint8_t> ReadStageTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StageFileTest, FoldersAndCodesComeFromTheStageNumber) {
  struct Case {
    int32_t number;
    const char *stageFolder, *scriptFolder, *code, *baseCode;
  };
  for (const Case& c :
       {Case{12031, "data/tmap/stage/012_031", "data/tmap/stage/012_031", "012_031", "012_031"},
        Case{12032, "data/tmap/stage/012_031", "data/tmap/stage/012_032", "012_032", "012_031"},
        Case{1010, "data/tmap/stage/001_011", "data/tmap/stage/001_010", "001_010", "001_011"}}) {
    EXPECT_EQ(GetBaseStageFolder(c.number), c.stageFolder);
    EXPECT_EQ(GetStageFolder(c.number), c.scriptFolder);
    EXPECT_EQ(FormatStageCode(c.number), c.code);
    EXPECT_EQ(FormatBaseStageCode(c.number), c.baseCode);
  }
}

TEST(StageFileTest, SortiePositionsCarryTheirExtraByteFromVersion303) {
  for (uint32_t version : {302u, 303u}) {
    StageBytes s;
    s.Header(version, 1).Map(2, 2).U8(0).U8(2);
    s.U8(2).U8(1).U8(0).U8(2).U8(9);
    if (version >= 303) s.U8(1);
    s.U8(3).U8(1).U8(1).U8(7).U8(8).Text("spot");
    for (int32_t number : {1011, 90121}) {
      StageFile file;
      const auto bytes = s.Bytes();
      ASSERT_TRUE(ParseStageFile(bytes.data(), bytes.size(), number, false, &file)) << version;
      ASSERT_EQ(file.maps.size(), 1u);
      const MapInfo& map = file.maps[0];
      ASSERT_EQ(map.sortiePositions.size(), 1u);
      EXPECT_EQ(map.sortiePositions[0].slot, 9);
      EXPECT_EQ(map.sortiePositions[0].extra, version >= 303 ? 1 : 0);
      EXPECT_EQ(map.sortiePositions[0].direction, number == 90121 ? 3 : 2);
      ASSERT_EQ(map.irregularPositions.size(), 1u) << "the next record is read in step";
      EXPECT_EQ(map.irregularPositions[0].name, "spot");
      EXPECT_EQ(map.irregularPositions[0].value3, 8);
    }
  }
}

// A stage of one 1 x 1 map whose one unit record sets every field: its
// ability seal mask seals slots 0..4, its crew seal byte skills 0 and 2.
std::vector<uint8_t> MakeFullUnitStageBytes(const std::string& machine = "G1400U00100") {
  StageBytes s;
  s.Header(303, 1, 2).Map(1, 1).U8(0).U8(0).Text("units").U16(1);
  s.U8(2).U8(0).U8(1).Text(machine);
  s.Text("G1400C00100")
      .U8(4)
      .U16(50)
      .U16(110)
      .U16(120)
      .U16(130)
      .U16(140)
      .U16(150)
      .U16(160)
      .U8(10)
      .U8(5);
  s.U8(3)
      .U8(4)
      .Text("n")
      .Text("Boss")
      .U16(60)
      .U16(7)
      .U16(64)
      .U8(66)
      .U8(67)
      .U8(68)
      .U8(1)
      .U32(72)
      .U32(76)
      .U16(0x0882);
  s.U8(1).U8(3).U16(0xBEEF).U8(5).U8(80).U8(90);
  s.U16(150).U16(160).U16(170).U16(180).U16(190);
  s.U8(0xA0).U8(0xA1).U16(0x0102).U8(0x1F).U8(0x22);
  s.U8(1).U8(3).U16(500).U8(7).U16(12);  // one weapon upgrade
  s.U16(0x3344).U8(0xB0).U8(0xB5);
  for (uint32_t i = 0; i < 3; ++i) s.U8(0x60 + i).U16(0x1000 + i).U8(0x70 + i).U16(0x2000 + i);
  s.U8(0xB1).U8(0xB4).U8(0x42).U8(0xC3).U16(0x3636).U16(0x3838);
  for (uint32_t k = 0; k < 9; ++k) s.U8(k < 2 ? 1 : 0).U8(k < 2 ? 2 : 0).U8(k < 2 ? 3 : 0);
  s.U8(5).U8(0xC4).U16(0x4242).U8(0xC2).U16(0x3030).U16(0x3232);
  s.U8(6).U8(6).U8(2).U8(6).U8(6).U8(0x09).U8(0xD0).U8(0xD1).U8(0xD2).U16(0x0405);
  for (uint32_t i = 0; i < 5; ++i) s.U8(0xE0 + i).U16(0x5000 + i).U8(0xF0 + i);
  return s.Bytes();
}

// One unit record of every field, in file order, and the values derived
// from it.
TEST(StageFileTest, AUnitRecordFillsItsPlacementAndOverrideBlocks) {
  const auto bytes = MakeFullUnitStageBytes();
  StageFile file;
  ASSERT_TRUE(ParseStageFile(bytes.data(), bytes.size(), 1011, true, &file));
  EXPECT_EQ(file.baseBonus, 2);
  ASSERT_EQ(file.unitBlocks.size(), 1u);
  EXPECT_EQ(file.maps[0].unitText, "units");
  ASSERT_EQ(file.unitBlocks[0].units.size(), 1u);
  const StageUnitRecord& u = file.unitBlocks[0].units[0];
  EXPECT_EQ(u.army, 3);
  EXPECT_FALSE(u.groupHead);
  EXPECT_TRUE(u.newTeam);
  EXPECT_EQ(u.machineSpec, "G1400U00100");
  ASSERT_EQ(u.crew.size(), 1u);
  EXPECT_EQ(u.crew[0].spec, "G1400C00100");
  EXPECT_EQ(u.crew[0].mpPercent, 50);
  EXPECT_EQ(u.crew[0].statPercent, (std::array<uint16_t, 6>{110, 120, 130, 140, 150, 160}));
  EXPECT_EQ(u.crew[0].genericClass, 10);
  EXPECT_EQ(u.crew[0].skillSeal, 5);
  EXPECT_EQ(u.setting.mapIndex, 0);
  EXPECT_EQ((CellPos{u.setting.cellX, u.setting.cellY}), (CellPos{3, 4}));
  EXPECT_EQ(u.setting.label, "Boss");
  EXPECT_EQ(u.setting.tag, 7);
  EXPECT_EQ(u.setting.carrierSlot, 1);
  EXPECT_EQ(u.setting.value76, 76u);
  EXPECT_EQ(u.setting.flags, 0x0882u);
  EXPECT_EQ(u.direction, 1);
  EXPECT_EQ(u.auxWord, 3);
  EXPECT_EQ(u.restrictions, 0xBEEFu);
  EXPECT_EQ(u.machineLevelAdded, 5);
  EXPECT_EQ(u.hpPercent, 80);
  EXPECT_EQ(u.mobilityPercent, 190);
  EXPECT_EQ(u.sealedWeapons, 0x0102);
  EXPECT_EQ(u.abilitySeal, 0x1F);
  ASSERT_EQ(u.weaponUpgrades.size(), 1u);
  EXPECT_EQ(u.weaponUpgrades[0].value2, 500);
  EXPECT_EQ(u.weaponUpgrades[0].rangeShape, 12);
  EXPECT_EQ(u.overridesA[0], 0xA0);
  EXPECT_EQ(u.overridesA[2], 0x22) << "word 2 from one byte";
  EXPECT_EQ(u.overridesA[4], 0x44);
  EXPECT_EQ(u.overridesA[5], 0x33);
  EXPECT_EQ(u.overridesB[5], 0xB5);
  EXPECT_EQ(u.overridesB[8], 0x62);
  EXPECT_EQ(u.overridesB[14], 0x02) << "word at 10 + 2 x 2";
  EXPECT_EQ(u.overridesB[15], 0x10);
  EXPECT_EQ(u.overridesB[18], 0x72);
  EXPECT_EQ(u.overridesB[24], 0x02);
  EXPECT_EQ(u.overridesB[2], 0x42);
  EXPECT_EQ(u.overridesC[34], 0xC3);
  EXPECT_EQ(u.overridesC[0], 1);
  EXPECT_EQ(u.overridesC[10], 2);
  EXPECT_EQ(u.overridesC[19], 3);
  EXPECT_EQ(u.overridesC[40], 0xC4);
  EXPECT_EQ(u.overridesC[28], 0xC2);
  EXPECT_EQ(u.overridesC[46], 2) << "terrain layer 2";
  EXPECT_EQ(u.overridesC[50], 0x09);
  EXPECT_EQ(u.overridesD[2], 0xD2);
  EXPECT_EQ(u.overridesD[4], 0x05);
  EXPECT_EQ(u.overridesD[10], 0xE4);
  EXPECT_EQ(u.overridesD[20], 0x04);
  EXPECT_EQ(u.overridesD[26], 0xF4);
  // Derived: F bit 0, byte 27 set, two leading triples, F bit 3.
  EXPECT_EQ(u.overridesD[28], 1);
  EXPECT_EQ(u.overridesD[32], 1);
  EXPECT_EQ(u.overridesD[33], 2);
  EXPECT_EQ(u.overridesD[38], 1);

  // One byte less is a damaged file.
  StageFile cut;
  EXPECT_FALSE(ParseStageFile(bytes.data(), bytes.size() - 1, 1011, true, &cut));
  EXPECT_TRUE(cut.maps.empty());
}

// Damaged and hostile files: never a crash, never a map from a file that
// is not whole, and one diagnostic.
TEST(StageFileTest, DamagedOrHostileFilesGiveAStageWithoutMaps) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    const char* diagnostic;
  };
  auto bytes = [](const StageBytes& s) { return s.Bytes(); };
  const std::vector<Case> cases = {
      {"wrong magic", bytes(StageBytes().U32(0x544D5358).U32(303).U32(0).U8(0)), false,
       "違うタイプ"},
      {"empty", {}, false, "違うタイプ"},
      {"old version", bytes(StageBytes().Header(301, 5)), true, ""},
      {"map count beyond the file", bytes(StageBytes().Header(303, 0x7FFFFFFF)), false, "マップ数"},
      {"grid beyond the file",
       bytes(StageBytes()
                 .Header(303, 1)
                 .U8(0)
                 .U8(255)
                 .U8(255)
                 .Text("m")
                 .Text("")
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)
                 .U32(0)),
       false, "[TMapMap]"},
      {"goal cells beyond the file",
       bytes(StageBytes().Header(303, 1).Map(1, 1).U8(0).U8(1).U8(1).U16(0xFFFF)), false,
       "途中で切れて"},
      {"unit count beyond the file",
       bytes(StageBytes().Header(303, 1).Map(1, 1).U8(0).U8(0).Text("u").U16(0xFFFF)), false,
       "ユニット数"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    StageFile file;
    EXPECT_EQ(ParseStageFile(c.bytes.data(), c.bytes.size(), 1011, true, &file), c.ok);
    EXPECT_TRUE(file.maps.empty());
    EXPECT_TRUE(file.unitBlocks.empty());
    if (*c.diagnostic != '\0') {
      EXPECT_NE(logged.Text().find(c.diagnostic), std::string::npos) << logged.Text();
    } else {
      EXPECT_EQ(logged.Text(), "");
    }
  }
}

TEST(StageFileTest, LevelBonusesFollowTheDifficultyAndTheNoBonusFlag) {
  uint8_t record[Database::Stage::kSize] = {};
  record[28] = 5;  // level bonus of difficulty 2
  const Database::Stage stage(record);
  const StageLevelBonus bonus = StageLevelBonus::Compute(2, stage, 1, false);
  EXPECT_EQ(bonus.MachineLevel(10, 3, false), 16) << "enemy unit";
  EXPECT_EQ(bonus.MachineLevel(10, 3, true), 16) << "enemy warship";
  EXPECT_EQ(bonus.MachineLevel(10, 1, true), 46) << "guest warship";
  EXPECT_EQ(bonus.MachineLevel(10, 2, true), 46) << "friend warship";
  EXPECT_EQ(bonus.CrewLevel(10), 16);
  EXPECT_EQ(bonus.stats, 150);
  const StageLevelBonus none = StageLevelBonus::Compute(2, stage, 1, true);
  EXPECT_EQ(none.MachineLevel(10, 3, false), 10);
  EXPECT_EQ(none.MachineLevel(10, 2, true), 10);
  const StageLevelBonus easy = StageLevelBonus::Compute(-4, stage, 1, false);
  EXPECT_EQ(easy.MachineLevel(10, 2, true), 11) << "difficulty clamped to 0: B only";
  EXPECT_EQ(easy.stats, 0);
  EXPECT_EQ(StageLevelBonus::Compute(2, Database::Stage(), 1, false).MachineLevel(10, 2, true), 11)
      << "no record: no R and no W";
}

TEST(StageFileTest, ARandomGenericClassAvoidsTheExcludedAndSlotZerosClass) {
  StageUnitBuilder builder(7);
  for (int32_t c = 0; c < kGenericClassCount; ++c) {
    const auto size = static_cast<int32_t>(GetGenericClass(c + 1).size());
    EXPECT_GE(builder.GetGenericNext()[static_cast<size_t>(c)], 0);
    EXPECT_LT(builder.GetGenericNext()[static_cast<size_t>(c)], size);
  }
  int seen[10] = {};
  for (int i = 0; i < 2000; ++i) {
    const int32_t c = builder.DrawRandomClass(2);
    ASSERT_GE(c, 1);
    ASSERT_LE(c, 9);
    ++seen[c];
  }
  for (int c : {2, 4, 6, 7, 9}) EXPECT_EQ(seen[c], 0) << c;
  for (int c : {1, 3, 5, 8}) EXPECT_GT(seen[c], 0) << c;
}

// The counters and the random classes come from the builder's own
// Mersenne Twister in a fixed order (the counters of classes 1..9, the
// one-entry lists without a draw, then each class draw), so a map's seed
// gives the same crews on every platform, and the shared engine the
// battles draw from does not move.
TEST(StageFileTest, TheSeedFixesTheGenericCountersAndRandomClasses) {
  MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
  const struct {
    uint32_t seed;
    std::array<int32_t, 9> counters;
    std::vector<int32_t> classes;  // drawn with slot 0's class 2
  } cases[] = {
      {5489u, {2, 0, 2, 2, 0, 0, 1, 2, 0}, {3, 1, 5, 3, 5, 1, 5, 8}},
      {7u, {0, 0, 2, 0, 0, 0, 1, 2, 0}, {5, 3, 5, 3, 5, 1, 1, 3}},
  };
  for (const auto& c : cases) {
    StageUnitBuilder builder(c.seed);
    EXPECT_EQ(builder.GetGenericNext(), c.counters) << c.seed;
    std::vector<int32_t> classes;
    for (size_t i = 0; i < c.classes.size(); ++i) classes.push_back(builder.DrawRandomClass(2));
    EXPECT_EQ(classes, c.classes) << c.seed;
  }
  MersenneTwister untouched;
  EXPECT_EQ(MersenneTwister::Next(GetSharedRandom()), MersenneTwister::Next(untouched));
  MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
}

TEST(StageFileTest, HiddenAreasCutThePlayableBounds) {
  struct Case {
    std::vector<std::array<uint8_t, 4>> hidden;  // x, y, w, h
    CellPos min, max;
  };
  const std::vector<Case> cases = {
      {{}, {0, 0}, {5, 3}},
      {{{4, 0, 2, 4}}, {0, 0}, {3, 3}},                // right strip
      {{{0, 0, 6, 1}, {0, 3, 6, 1}}, {0, 1}, {5, 2}},  // top and bottom rows
      {{{0, 0, 1, 4}, {1, 0, 5, 1}}, {1, 1}, {5, 3}},  // left column, top row
      {{{0, 0, 6, 4}}, {0, 0}, CellPos::None()},       // everything hidden: no cell inside
  };
  for (const Case& c : cases) {
    MapInfo info;
    info.width = 6;
    info.height = 4;
    info.cells.resize(24);
    for (const auto& h : c.hidden) {
      auto area = std::make_unique<NonUnitSettings::HiddenAreaInfo>();
      area->x = h[0];
      area->y = h[1];
      area->width = h[2];
      area->height = h[3];
      info.areas.push_back(std::move(area));
    }
    Map map(std::move(info));
    map.SetCursorCell({5, 3});
    map.ComputeVisibleBounds();
    EXPECT_EQ((CellPos{map.GetXMin(), map.GetYMin()}), c.min);
    EXPECT_EQ((CellPos{map.GetXMax(), map.GetYMax()}), c.max);
    if (c.max != CellPos::None()) {
      EXPECT_EQ(map.GetCursorCell(), c.max) << "clamped inside";
    } else {
      EXPECT_FALSE(map.HasCell(-1, -1));
      EXPECT_FALSE(map.HasCell(0, 0));
    }
  }
}

// The sample data's generator writes the stages; the stage reads them
// with the sample master data through a real resource manager.
class SampleStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DecompressionPool::Start();
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(folder_.Root()));
    SetRoot(&registry_);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    registry_.DestroyTasks({registry_.FindTask(TaskType::kResourceManager)});
    registry_.DestroyTasks();
    SetRoot(nullptr);
    TMapTest::ReleaseSampleMasterData();
    DecompressionPool::Stop();
  }
  // Runs map frames until the stage is ready or gone, a minute at most.
  bool RunUntilSettled(Stage* stage) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (registry_.IsTaskAlive(stage) && !stage->IsReady() &&
           std::chrono::steady_clock::now() < until) {
      registry_.MergeNewTasks();
      registry_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !registry_.IsTaskAlive(stage) || stage->IsReady();
  }
  // Runs map frames until a map switch has completed (the second sample
  // map loads a background of its own first), a minute at most.
  bool RunUntilSwitched(Stage* stage) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (registry_.IsTaskAlive(stage) && stage->IsSwitchPending() &&
           std::chrono::steady_clock::now() < until) {
      registry_.MergeNewTasks();
      registry_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return registry_.IsTaskAlive(stage) && !stage->IsSwitchPending();
  }
  int CountUsedGroups() const {
    int n = 0;
    const Military::Buffers* pool = Military::Buffers::get(1);
    for (uint16_t i = 0; i < pool->capacities().groups; ++i) {
      if (pool->getGroup(i)->flags & Military::kInUse) ++n;
    }
    return n;
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
};

TEST_F(SampleStageTest, TheFirstStageLoadsItsMapsAreasAndUnitsThroughTheResourceManager) {
  native::testing::LogCapture logged;
  const int32_t number = NormalizeStageNumber(1010);
  EXPECT_EQ(number, 1011) << "the record's id + 1 (its variant field is positive)";
  auto* manager = new ResourceManager;
  registry_.AddTask(manager, 100);
  // The start-up's minimap dictionary, still loading while the stage file
  // is read: the stage looks its maps' pictures up once it is in.
  GetCurrentStageRecord().stageNumber = number;
  auto miniMap =
      manager->LoadTextureDictionary("001_011", true, false, ResourceManager::kDictionaryMiniMap);
  auto* stage = new Stage(Stage::Options{number, 0, false, 3});
  registry_.AddTask(stage, Task::kPriorityLast);
  const bool settled = RunUntilSettled(stage);
  if (!settled) GetCurrentStageRecord().stageNumber = 0;
  ASSERT_TRUE(settled);
  ASSERT_TRUE(registry_.IsTaskAlive(stage)) << logged.Text();
  ASSERT_TRUE(stage->IsReady());
  // (Without a render device the minimap pictures are not decoded; the
  // engine says so. The map itself reports nothing.)
  EXPECT_FALSE(logged.Contains("[TMap")) << logged.Text();

  const auto image = ReadStageTestFile("data/tmap/stage/001_011/stage.dat");
  EXPECT_EQ(stage->GetStageFileChecksum(), ComputeStageChecksum(image.data(), image.size()));
  size_t scriptSize = 0;
  ASSERT_NE(stage->GetScriptImage(&scriptSize), nullptr);
  EXPECT_GT(scriptSize, 0u);
  EXPECT_EQ(stage->GetFileVersion(), 303u);
  EXPECT_EQ(stage->GetBaseBonus(), 1);
  ASSERT_EQ(stage->GetMapCount(), 2);
  EXPECT_EQ(stage->GetMapLinks(), (std::vector<int32_t>{0, 1, -1, 1, 0, -1}));
  // Switching to map 1 carries the cursor over.
  EXPECT_EQ(stage->GetCurrentMapIndex(), -1);
  registry_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
  EXPECT_EQ(stage->GetCurrentMapIndex(), 0);
  stage->SwitchMap(1);
  ASSERT_TRUE(RunUntilSwitched(stage));
  EXPECT_EQ(stage->GetCurrentMapIndex(), 1);
  stage->SwitchMap(1);
  EXPECT_FALSE(stage->IsSwitchPending()) << "the current map: nothing";

  const Map* map = stage->GetMap(0);
  const MapInfo& info = map->GetInfo();
  EXPECT_EQ(info.mapName, "map0");
  EXPECT_EQ(info.width, 12);
  EXPECT_EQ(info.height, 10);
  EXPECT_EQ(info.cells.size(), 120u);
  EXPECT_EQ((CellPos{map->GetXMax(), map->GetYMax()}), (CellPos{9, 9})) << "hidden right edge";
  ASSERT_EQ(info.areas.size(), 2u);
  EXPECT_EQ(info.areas[1]->kind, NonUnitSettings::kGoal);
  EXPECT_EQ(info.areas[1]->enabled, 0);
  EXPECT_EQ(static_cast<const NonUnitSettings::GoalAreaInfo&>(*info.areas[1]).tag, -2);
  EXPECT_EQ(info.sortiePositions.size(), 3u);
  ASSERT_EQ(info.irregularPositions.size(), 1u);
  EXPECT_EQ(info.irregularPositions[0].name, "entry");
  EXPECT_EQ(info.unitText, "block0");
  EXPECT_EQ(info.populated, 1);

  // Per map: the enemy warship's slot unit, the warship, the master, a
  // team member, a friendly warship with a team member, and a guest's
  // warship with a team member.
  const auto& units = stage->GetUnits();
  ASSERT_EQ(units.size(), 16u);
  auto labelled = [&](const char* label) -> const Unit* {
    for (const auto& unit : units) {
      if (unit->settings.label == label) return unit.get();
    }
    return nullptr;
  };
  const Unit* ship = labelled("EnemyWS");
  ASSERT_NE(ship, nullptr);
  const Military::Member* shipMember = ship->GetMember();
  ASSERT_NE(shipMember, nullptr);
  EXPECT_TRUE(shipMember->isWarship());
  EXPECT_EQ(Army::indexOf(shipMember->getArmy()), 3);
  EXPECT_EQ(shipMember->getGroup()->getWarship(), shipMember);
  EXPECT_FALSE(shipMember->getGroup()->isRaid());
  EXPECT_EQ(shipMember->getMachineLevel(), 3 + 1) << "level added + base bonus";
  EXPECT_EQ(ship->settings.label, "EnemyWS");
  EXPECT_EQ(ship->settings.mapIndex, 0);
  // The first stage's fleet opens worn: the record's hundredth of its HP.
  EXPECT_EQ(ship->GetHp(), ship->GetMaxHp() / 100);
  EXPECT_EQ(ship->GetAptitudeOverride(0), GameState::kNoAptitudeOverride);
  // The slot unit joined the map's units before its warship.
  const Military::Member* slotMember = units[0]->GetMember();
  EXPECT_EQ(slotMember->getGroup(), shipMember->getGroup());
  EXPECT_EQ(slotMember->getTeamSlot(), 1);
  EXPECT_EQ(units[0]->settings.mapIndex, 0);
  const Unit* master = labelled("EnemyMaster");
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetMember()->getGroup()->getMaster(), master->GetMember());
  EXPECT_EQ(master->settings.label, "EnemyMaster");
  const Unit* generic = labelled("EnemyMS");
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(generic->GetMember()->getGroup(), shipMember->getGroup());
  const int32_t randomClass = generic->overridesD[42];
  EXPECT_TRUE(randomClass == 1 || randomClass == 2 || randomClass == 3 || randomClass == 5 ||
              randomClass == 8)
      << randomClass;
  EXPECT_FALSE(generic->specSlots[0].IsNone()) << "a generic pilot gets a picture spec";
  const Unit* friendly = labelled("FriendMS");
  ASSERT_NE(friendly, nullptr);
  const Unit* friendShip = labelled("FriendWS");
  ASSERT_NE(friendShip, nullptr);
  EXPECT_EQ(Army::indexOf(friendly->GetMember()->getArmy()), 2);
  EXPECT_EQ(friendly->GetMember()->getGroup(), friendShip->GetMember()->getGroup());
  EXPECT_FALSE(friendly->GetMember()->getGroup()->isRaid());
  EXPECT_EQ(friendly->overridesD[42], 1);
  const Unit* guest = labelled("GuestWS");
  ASSERT_NE(guest, nullptr);
  EXPECT_EQ(Army::indexOf(guest->GetMember()->getArmy()), 1);
  EXPECT_EQ(guest->GetMember()->getGroup()->getWarship(), guest->GetMember());
  EXPECT_EQ(CountUsedGroups(), 6);
  EXPECT_EQ(units[7]->settings.mapIndex, 0);
  EXPECT_EQ(units[8]->settings.mapIndex, 1);
  EXPECT_EQ(units[15]->settings.mapIndex, 1);

  // The minimap pictures, once their dictionary is in.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!miniMap->IsReady() && !miniMap->IsFailed() && std::chrono::steady_clock::now() < until) {
    registry_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  registry_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
  GetCurrentStageRecord().stageNumber = 0;
  EXPECT_TRUE(miniMap->IsReady());
  EXPECT_EQ(stage->GetMiniMapTextures().size(), 2u) << "one picture per map";
  miniMap.reset();

  // The stage gives its pool records back when it goes.
  registry_.DestroyTasks({registry_.FindTask(TaskType::kResourceManager)});
  EXPECT_EQ(CountUsedGroups(), 0);
}

TEST_F(SampleStageTest, MapsSwitchOnlyToEnabledMapsAndCellsScaleBetweenMaps) {
  StageBytes s;
  s.Header(303, 3).Map(4, 4).U8(0).U8(0).Map(8, 6).U8(0).U8(0).Map(4, 4).U8(0).U8(0);
  folder_.Write("data/tmap/stage/005_011/stage.dat", s.b);
  folder_.Write("data/tmap/stage/005_012/script.luac", "-- script");
  registry_.AddTask(new ResourceManager, 100);
  auto* stage = new Stage(Stage::Options{5012, 0, true, 1});
  registry_.AddTask(stage, Task::kPriorityLast);
  ASSERT_TRUE(RunUntilSettled(stage));
  ASSERT_TRUE(stage->IsReady());
  ASSERT_EQ(stage->GetMapCount(), 3);
  const TaskParam frame{&buttons_, &mouse_, 0.0f, 0};
  stage->Update(frame);
  ASSERT_EQ(stage->GetCurrentMapIndex(), 0) << "the first map once running";
  stage->GetMap(1)->SetEnabled(false);
  stage->UpdateMapLinks();
  EXPECT_EQ(stage->GetMapLinks(), (std::vector<int32_t>{0, -1, 2, -1}));
  std::vector<Map*> enabled;
  stage->CollectEnabledMaps(&enabled);
  EXPECT_EQ(enabled, (std::vector<Map*>{stage->GetMap(0), stage->GetMap(2)}));
  struct Step {
    int32_t index;
    int32_t expected;
  };
  // 0 -> 1 (disabled) goes on to 2; 2 -> -1 starts at the last map (2, the
  // current one) and goes down past 1 to 0; 0 -> -1 starts at the last
  // map, 2; 2 -> 3 (beyond the count) starts at 0; 0 -> 0 does nothing.
  for (const Step& step : {Step{1, 2}, Step{-1, 0}, Step{-1, 2}, Step{3, 0}, Step{0, 0}}) {
    stage->SwitchMap(step.index);
    EXPECT_EQ(stage->GetCurrentMap(), stage->GetMap(step.expected)) << step.index;
    stage->Update(frame);
    EXPECT_EQ(stage->GetCurrentMapIndex(), step.expected) << step.index;
  }
  EXPECT_EQ(stage->GetMapIndex(stage->GetMap(2)), 2);
  EXPECT_EQ(stage->GetMapIndex(nullptr), -1);
  EXPECT_EQ(stage->GetMap(3), nullptr);

  // The corners of B's bounds land on A's corners; a one-cell-wide B maps
  // onto A's first column.
  const Map* a = stage->GetMap(1);
  const Map* b = stage->GetMap(0);
  EXPECT_EQ(MapCellOnOtherMap(a, b, CellPos{0, 0}), (CellPos{0, 0}));
  EXPECT_EQ(MapCellOnOtherMap(a, b, CellPos{b->GetXMax(), b->GetYMax()}),
            (CellPos{a->GetXMax(), a->GetYMax()}));
  EXPECT_EQ(MapCellOnOtherMap(a, nullptr, CellPos{1, 1}), CellPos::None());
  EXPECT_EQ(MapCellOnOtherMap(a, b, CellPos{-1, 0}), CellPos::None());
  Map thin(MapInfo{});
  thin.SetBounds(3, 0, 3, 0);
  EXPECT_EQ(MapCellOnOtherMap(a, &thin, CellPos{3, 0}), (CellPos{a->GetXMin(), a->GetYMin()}));
}

// The same stage on difficulty 2: the stage record's bonus for it lifts
// the enemy, the friendly warship gets 35 levels, and every character
// 150 points on its stats.
TEST_F(SampleStageTest, TheDifficultyRaisesLevelsAndCharacterStats) {
  const auto image = ReadStageTestFile("data/tmap/stage/001_011/stage.dat");
  const Database::Stage record = Database::FindStage(1011, true);
  ASSERT_TRUE(record);
  const int32_t r = record.GetLevelValue(1);
  ASSERT_GT(r, 0);
  for (int32_t difficulty : {0, 2}) {
    SCOPED_TRACE(difficulty);
    Stage stage(Stage::Options{1011, difficulty, false, 5});
    ASSERT_TRUE(stage.Build(image.data(), image.size()));
    const Unit* enemy = nullptr;
    const Unit* friendShip = nullptr;
    for (const auto& unit : stage.GetUnits()) {
      if (unit->settings.label == "EnemyMaster" && enemy == nullptr) enemy = unit.get();
      if (unit->settings.label == "FriendWS" && friendShip == nullptr) friendShip = unit.get();
    }
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(friendShip, nullptr);
    const int32_t bonus = difficulty == 2 ? r : 0;
    EXPECT_EQ(enemy->GetMember()->getMachineLevel(), std::min(2 + 1 + bonus, 99));
    EXPECT_EQ(friendShip->GetMember()->getMachineLevel(), 1 + (difficulty == 2 ? 35 : 0));
    const Military::Character* pilot = enemy->GetMember()->getPilot();
    ASSERT_NE(pilot, nullptr);
    EXPECT_EQ(pilot->level, std::min(1 + 1 + bonus, 99));
    EXPECT_EQ(pilot->training[Military::Character::kShot], difficulty == 2 ? 150 : 0)
        << "100 % of the stat adds nothing; the difficulty adds 150";
    EXPECT_EQ(enemy->GetHp(), enemy->GetMaxHp() / 100) << "the record's share of the raised HP";
  }
  EXPECT_EQ(CountUsedGroups(), 0);
}

TEST_F(SampleStageTest, AMissingStageFileEndsTheStageWithOneDiagnostic) {
  native::testing::LogCapture logged;
  registry_.AddTask(new ResourceManager, 100);
  auto* stage = new Stage(Stage::Options{77011, 0, false, 3});
  registry_.AddTask(stage, Task::kPriorityLast);
  ASSERT_TRUE(RunUntilSettled(stage));
  EXPECT_FALSE(registry_.IsTaskAlive(stage));
  EXPECT_NE(logged.Text().find("[TMapStage]"), std::string::npos) << logged.Text();
  EXPECT_NE(logged.Text().find("077_011/stage.dat"), std::string::npos) << logged.Text();
}

// Every cut of the sample stage file is refused whole: no maps, no units,
// nothing left in the pool.
TEST_F(SampleStageTest, EveryTruncationOfTheSampleStageGivesNoMapsAndNoUnits) {
  const auto image = ReadStageTestFile("data/tmap/stage/001_011/stage.dat");
  ASSERT_GT(image.size(), 100u);
  for (size_t cut = 0; cut < image.size(); ++cut) {
    native::testing::LogCapture logged;
    Stage stage(Stage::Options{1011, 0, false, 1});
    const std::vector<uint8_t> part(image.begin(), image.begin() + static_cast<long>(cut));
    ASSERT_FALSE(stage.Build(part.data(), part.size())) << cut;
    ASSERT_EQ(stage.GetMapCount(), 0) << cut;
    ASSERT_TRUE(stage.GetUnits().empty()) << cut;
    ASSERT_NE(logged.Text().find("[TMap"), std::string::npos) << cut;
  }
  EXPECT_EQ(CountUsedGroups(), 0);
}

// Building fresh sums the values of the units of hostile armies (the
// friendly ones do not count) and enters the machines and crews of the
// units placed at the start in the gallery's profiles, and only those.
TEST_F(SampleStageTest, ABuiltStageSumsItsHostileUnitsAndProfilesThePlacedOnes) {
  const auto image = ReadStageTestFile("data/tmap/stage/001_011/stage.dat");
  Stage stage(Stage::Options{1011, 0, false, 5});
  ASSERT_TRUE(stage.Build(image.data(), image.size()));
  int64_t enemy = 0;
  int64_t friendly = 0;
  std::vector<Database::SpecId> placed, notPlaced;
  for (const auto& unit : stage.GetUnits()) {
    const Military::Member* member = unit->GetMember();
    const uint8_t army = Army::indexOf(member->getArmy());
    const int32_t value = Database::CalcTable::ComputeDefeatExperience(unit.get());
    (army >= 3 ? enemy : friendly) += value;
    (unit->settings.flags & Setting1::kFlagPlaceAtStart ? placed : notPlaced)
        .push_back(member->getMachine()->getSpecId());
    if (unit->settings.flags & Setting1::kFlagPlaceAtStart) {
      const Military::Character* pilot = member->getPilot();
      if (pilot != nullptr && !pilot->spec.IsGeneric()) {
        EXPECT_TRUE(Briefing::ProfileListCharas::Get().Contains(pilot->getSpecId()));
      }
    }
  }
  EXPECT_GT(enemy, 0);
  EXPECT_GT(friendly, 0) << "the friendly units have values that must not count";
  EXPECT_EQ(stage.GetDifficultyPower(), enemy);
  ASSERT_FALSE(placed.empty());
  ASSERT_FALSE(notPlaced.empty());
  auto profiled = [](const Database::SpecId& id) {
    return Briefing::ProfileListUnits::Get().ContainsMachine(id) ||
           Briefing::ProfileListWSs::Get().ContainsMachine(id);
  };
  for (const Database::SpecId& id : placed) EXPECT_TRUE(profiled(id)) << Database::formatSpecId(id);
  for (const Database::SpecId& id : notPlaced) {
    if (std::find(placed.begin(), placed.end(), id) == placed.end()) {
      EXPECT_FALSE(profiled(id)) << Database::formatSpecId(id) << " is not placed at the start";
    }
  }
}

// The stage's part of a map save goes back into a stage restored from the
// same stage file and comes out again byte for byte: turn, difficulty
// power, quests and the current map.
TEST_F(SampleStageTest, TheStageStateSavesAndRestoresByteForByte) {
  {
    native::testing::LogCapture refused;  // the status table takes some ids only
    for (int32_t i = 0; i < Database::GetQuestCount(); ++i)
      Briefing::QuestStatusBuffer::SetStatus(Database::GetQuest(i).GetId(), 1);
  }
  registry_.AddTask(new ResourceManager, 100);
  auto* saved = new Stage(Stage::Options{1011, 2, false, 3});
  registry_.AddTask(saved, Task::kPriorityLast);
  ASSERT_TRUE(RunUntilSettled(saved));
  ASSERT_TRUE(saved->IsReady());
  const TaskParam frame{&buttons_, &mouse_, 0.0f, 0};
  saved->Update(frame);
  saved->SwitchMap(1);
  ASSERT_TRUE(RunUntilSwitched(saved));
  for (int i = 0; i < 3; ++i) saved->AddTurn();
  ASSERT_FALSE(saved->GetQuests().empty()) << "the sample names quests of the stage's series";
  ASSERT_GT(saved->GetDifficultyPower(), 0);
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  saved->Write(out);
  ASSERT_FALSE(out.HasOverflowed());
  const size_t size = out.GetUsed();
  // The quest list sits before the closing current map.
  const size_t quests = saved->GetQuests().size();
  const size_t countAt = size - 4 - 2 * quests - 4;
  const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + size);

  auto restored = [&](std::vector<uint8_t> image, size_t readable) {
    auto* stage = new Stage(Stage::Options{1011, 0, true, 3});
    registry_.AddTask(stage, Task::kPriorityLast);
    EXPECT_TRUE(RunUntilSettled(stage));
    stage->Update(frame);
    image.resize(SaveLoad::kMainDataCapacity);
    SaveLoad::SaveStream in;
    in.Begin(image.data(), SaveLoad::kSaveTypeMap);
    in.SetReadableLength(readable);
    in.SetReading(true);
    stage->Serialize(in);
    stage->Update(frame);
    RunUntilSwitched(stage);
    return stage;
  };
  Stage* back = restored(bytes, size);
  ASSERT_FALSE(back->IsLoadFailed());
  EXPECT_TRUE(back->GetUnits().empty()) << "a restored stage reads no units";
  EXPECT_EQ(back->GetTurn(), 3);
  EXPECT_EQ(back->GetDifficultyPower(), saved->GetDifficultyPower());
  EXPECT_EQ(back->GetQuests(), saved->GetQuests());
  EXPECT_EQ(back->GetCurrentMapIndex(), 1);
  SaveLoad::SaveStream again;
  again.Create(SaveLoad::kSaveTypeMap);
  back->Write(again);
  EXPECT_EQ(std::vector<uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetUsed()), bytes);
  // An unknown quest id is left out.
  std::vector<uint8_t> unknown = bytes;
  unknown[countAt + 4] = 0xFF;
  unknown[countAt + 5] = 0xFF;
  Stage* lessQuests = restored(unknown, size);
  ASSERT_FALSE(lessQuests->IsLoadFailed());
  EXPECT_EQ(lessQuests->GetQuests().size(), saved->GetQuests().size() - 1);

  // Damaged saves: another stage file, a quest count the save cannot hold,
  // and every cut short. Each is refused with one diagnostic and takes
  // nothing.
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
    size_t readable;
  };
  std::vector<Damage> damages = {{"checksum", 0, static_cast<uint8_t>(bytes[0] ^ 1), size},
                                 {"quest count", countAt + 3, 0x7F, size}};
  for (size_t cut = 0; cut < size; ++cut) damages.push_back({"cut", 0, bytes[0], cut});
  for (const Damage& d : damages) {
    SCOPED_TRACE(std::string(d.what) + " " + std::to_string(d.readable));
    std::vector<uint8_t> image = bytes;
    image[d.at] = d.value;
    native::testing::LogCapture logged;
    Stage* stage = restored(image, d.readable);
    EXPECT_TRUE(stage->IsLoadFailed());
    EXPECT_EQ(stage->GetTurn(), 0);
    EXPECT_EQ(stage->GetDifficultyPower(), 0) << "nothing taken";
    EXPECT_EQ(stage->GetCurrentMapIndex(), 0);
    EXPECT_NE(logged.Text().find("[TMapStage]"), std::string::npos) << logged.Text();
    registry_.DestroyTasks({registry_.FindTask(TaskType::kResourceManager)});
  }
}

// Writes the unit's save record and reads it back into `restored`.
bool SaveAndRestoreUnit(const Unit& built, Unit* restored) {
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  if (!built.SaveRecord(out) || out.HasOverflowed()) return false;
  std::vector<uint8_t> image(out.GetBuffer(), out.GetBuffer() + out.GetUsed());
  const size_t used = image.size();
  image.resize(SaveLoad::kMainDataCapacity);
  SaveLoad::SaveStream in;
  in.Begin(image.data(), SaveLoad::kSaveTypeMap);
  in.SetReadableLength(used);
  in.SetReading(true);
  return restored->LoadRecord(in);
}

// The stage file's seals become the unit's sealed ability ids and crew
// skill bits, which a unit save carries to the restored unit.
TEST_F(SampleStageTest, StageFileSealsSurviveAUnitSave) {
  const auto bytes = MakeFullUnitStageBytes("G1300U00200");  // a machine with two abilities
  Stage stage(Stage::Options{1011, 0, false, 3});
  ASSERT_TRUE(stage.Build(bytes.data(), bytes.size()));
  ASSERT_EQ(stage.GetUnits().size(), 1u);
  const Unit& built = *stage.GetUnits()[0];
  const Military::Machine* machine = built.GetUnitRecord();
  ASSERT_NE(machine, nullptr);
  std::vector<uint16_t> ids;
  for (int j = 0; j < 5; ++j) {
    const Database::MachineAbility ability = built.GetMember()->getMachineSpec().GetAbility(j);
    if (ability) ids.push_back(ability.GetId());
  }
  ASSERT_EQ(ids.size(), 2u) << "the sample machine's abilities";

  Unit restored(built.GetMember());
  ASSERT_TRUE(SaveAndRestoreUnit(built, &restored));
  for (const Unit* u : {&built, static_cast<const Unit*>(&restored)}) {
    SCOPED_TRACE(u == &built ? "built" : "restored");
    for (uint16_t id : ids) EXPECT_TRUE(u->IsAbilitySealed(id)) << id;
    EXPECT_FALSE(machine->hasActiveAbility(ids[0])) << "the machine answers the seal";
    EXPECT_TRUE(u->IsCrewSkillSealed(0, 0));
    EXPECT_FALSE(u->IsCrewSkillSealed(0, 1));
    EXPECT_TRUE(u->IsCrewSkillSealed(0, 2));
    EXPECT_TRUE(u->IsInnateSkillSuppressed(0, 2));
    EXPECT_FALSE(u->IsCrewSkillSealed(1, 0));
  }
}

// The computer player's settings of a placed unit come from its record's
// override blocks and order value; what the stage then changes of them
// (a script, the planner, the turns) comes back from the unit's save.
TEST_F(SampleStageTest, AStageUnitsComputerSettingsComeFromItsRecordAndLiveOnInASave) {
  const auto bytes = MakeFullUnitStageBytes();
  Stage stage(Stage::Options{1011, 0, false, 3});
  ASSERT_TRUE(stage.Build(bytes.data(), bytes.size()));
  ASSERT_EQ(stage.GetUnits().size(), 1u);
  Unit& built = *stage.GetUnits()[0];
  const ComSettings& com = built.com;
  EXPECT_EQ(com.actionOrder, 60);
  EXPECT_EQ(built.GetStageNumber(), 7);
  EXPECT_EQ(com.retreatHpPercent, 0xB1);
  EXPECT_EQ(com.targetRules, 0x42);
  EXPECT_EQ(com.guardRange, 0xB4);
  EXPECT_EQ(com.attackKinds, (std::array<uint8_t, 3>{0x60, 0x61, 0x62}));
  EXPECT_EQ(com.attackNumbers, (std::array<int16_t, 3>{0x1000, 0x1001, 0x1002}));
  EXPECT_EQ(com.avoidKinds, (std::array<uint8_t, 3>{0x70, 0x71, 0x72}));
  EXPECT_EQ(com.avoidNumbers, (std::array<int16_t, 3>{0x2000, 0x2001, 0x2002}));
  EXPECT_EQ(com.stayRelease, 0xC3);
  EXPECT_EQ(com.stayTurns, 0x3636);
  EXPECT_EQ(com.stayValue, 0x3838);
  EXPECT_EQ(com.loopMaps[1], 1);
  EXPECT_EQ(com.loopX[1], 2);
  EXPECT_EQ(com.loopY[1], 3);
  EXPECT_EQ(com.loopY[2], 0);
  EXPECT_EQ(com.loopCount, 2) << "two points before the first empty one";
  EXPECT_EQ(com.loopCountLimit, 5);
  EXPECT_TRUE(com.patrol) << "a lap limit patrols";
  EXPECT_EQ(com.followKind, 0xC4);
  EXPECT_EQ(com.followNumber, 0x4242);
  EXPECT_EQ(com.halfMoveRelease, 0xC2);
  EXPECT_EQ(com.halfMoveTurns, 0x3030);
  EXPECT_EQ(com.halfMoveValue, 0x3232);
  EXPECT_EQ(com.aiFlags, 0x09);
  EXPECT_TRUE(com.stay) << "AI flag bit 0";
  EXPECT_TRUE(com.halfMove) << "AI flag bit 3";
  EXPECT_EQ(com.stayCounter, 0);
  EXPECT_EQ(com.preferKind, built.overridesD[42]) << "the pilot's class";

  // The stage goes on: a script and the planner change the settings.
  built.com.stay = false;
  built.com.stayCounter = 3;
  built.com.loopIndex = 4;
  built.com.loopRounds = 1;
  built.com.halfMoveCounter = 2;
  built.com.halfMove = false;
  built.com.attackKinds[0] = ComSettings::kTargetUnitNumber;
  built.com.attackNumbers[0] = -2;
  built.com.followKind = 3;
  built.com.guardRange = 9;
  built.com.loopX[8] = 11;
  Unit restored(built.GetMember());
  ASSERT_TRUE(SaveAndRestoreUnit(built, &restored));
  const ComSettings& back = restored.com;
  EXPECT_FALSE(back.stay);
  EXPECT_EQ(back.stayCounter, 3);
  EXPECT_EQ(back.loopIndex, 4);
  EXPECT_EQ(back.loopRounds, 1);
  EXPECT_EQ(back.halfMoveCounter, 2);
  EXPECT_FALSE(back.halfMove);
  EXPECT_EQ(back.attackKinds[0], ComSettings::kTargetUnitNumber);
  EXPECT_EQ(back.attackNumbers[0], -2);
  EXPECT_EQ(back.followKind, 3);
  EXPECT_EQ(back.guardRange, 9);
  EXPECT_EQ(back.loopX[8], 11);
  EXPECT_EQ(back.actionOrder, 60);
  EXPECT_TRUE(back.patrol);
  EXPECT_EQ(back.loopCount, 2);
  EXPECT_EQ(back.stayTurns, 0x3636);
  EXPECT_EQ(back.halfMoveValue, 0x3232);
  EXPECT_EQ(back.avoidNumbers[2], 0x2002);
  EXPECT_EQ(back.aiFlags, 0x09);
  EXPECT_EQ(back.preferKind, com.preferKind);
  // The aptitude overrides share the third block and keep their bytes.
  EXPECT_EQ(restored.overridesC[46], 2);
}

TEST(StageFileTest, OnlyTheSplitFinalStagesRestoreWhateverTheirFileChecksum) {
  for (int32_t n : {150010, 150012, 150019}) EXPECT_TRUE(IsStageChecksumExempt(n)) << n;
  for (int32_t n : {150011, 150020, 1011, 150009}) EXPECT_FALSE(IsStageChecksumExempt(n)) << n;
}

}  // namespace
}  // namespace TMap
