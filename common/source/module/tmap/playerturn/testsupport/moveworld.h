#pragma once
// Test and benchmark support for the player turn: a temporary working
// folder served by the real file layer, the sample master data built into
// it by the sample-data generator's cached sets (with an optional change
// of the master source first), and real stages built from stage-file bytes
// on that data. No test framework, so the benchmarks share it.

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"
#include "native/testsupport/samplegenerator.h"

namespace MoveTest {

// Cell attribute ids of the sample data.
// Layers: 0 space, 1 air, 2 ground, 3 water surface, 4 under water.
constexpr uint16_t kSpaceCell = 0;   // space
constexpr uint16_t kPlainCell = 1;   // air and ground, cost 10
constexpr uint16_t kForestCell = 2;  // air (cost 10) and ground (cost 20)
constexpr uint16_t kSeaCell = 3;     // air, surface and under water

// Machines of the sample data.
constexpr const char* kPlayerUnit = "G1300U00100";  // move 5, rides carrier platforms
constexpr const char* kPlayerShip = "G1300W00100";  // move 4; 120 % ahead, 80 % astern
constexpr const char* kEnemyUnit = "G1400U00100";   // move 5
constexpr const char* kEnemyShip = "G1400W00100";   // move 3

// One unit record of a stage file. A group is headed by its warship; a
// head record of any other machine is written as a group without warship
// (an empty head) with the unit in its first team.
struct MoveUnitRecord {
  MoveUnitRecord(uint8_t armyIndex, bool groupHead, bool startsTeam, std::string machineSpec,
                 uint8_t cellX, uint8_t cellY, std::string unitLabel, std::string pilotSpec = "")
      : army(armyIndex),
        head(groupHead),
        newTeam(startsTeam),
        machine(std::move(machineSpec)),
        x(cellX),
        y(cellY),
        label(std::move(unitLabel)),
        pilot(std::move(pilotSpec)) {}

  uint8_t army;  // 0 player .. 5
  bool head;     // starts a group (its first record)
  bool newTeam;
  std::string machine;
  uint8_t x;
  uint8_t y;
  std::string label;
  // The pilot's spec id; empty for none.
  std::string pilot;
};

// Stage-file bytes: one map of the given cell attribute ids (rows of
// cells[y][x]) and the unit records, as the stage reader takes them.
inline std::vector<uint8_t> MakeMoveStageBytes(uint8_t mapType,
                                               const std::vector<std::vector<uint16_t>>& cells,
                                               const std::vector<MoveUnitRecord>& units) {
  std::string b;
  auto u8 = [&b](uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); };
  auto u16 = [&u8](uint32_t v) {
    u8(v);
    u8(v >> 8);
  };
  auto u32 = [&u16](uint32_t v) {
    u16(v);
    u16(v >> 16);
  };
  auto text = [&](const std::string& t) {
    u8(static_cast<uint32_t>(t.size()));
    b += t;
  };
  auto crew = [&](const std::string& spec) {
    text(spec);
    u8(0);
    for (int i = 0; i < 7; ++i) u16(100);
    u8(0);
    u8(0);
  };
  u32(TMap::kStageFileMagic);
  u32(303);
  u32(1);
  u8(0);
  // The map record.
  const auto h = static_cast<uint32_t>(cells.size());
  const auto w = static_cast<uint32_t>(cells.empty() ? 0 : cells[0].size());
  u8(mapType);
  u8(h);
  u8(w);
  text("grid");
  text("");
  u16(100);
  u16(0);
  u16(0);
  u16(0);
  u32(1000);
  u32(7);
  u32(0);
  for (int i = 0; i < 16; ++i) u8(255);
  for (const auto& row : cells) {
    for (uint16_t id : row) {
      u16(id);
      u8(0);
      u8(0);
    }
  }
  u8(0);  // no exempt specs
  for (int i = 0; i < 3; ++i) {
    u8(0);
    u16(0);
    u16(0);
    u16(0);
    u32(0xFFFFFFFF);
  }
  u8(0);  // no other settings
  u8(0);  // no sortie positions
  u8(0);  // no areas
  std::vector<MoveUnitRecord> records;
  for (const MoveUnitRecord& r : units) {
    if (r.head && (r.machine.size() < 6 || r.machine[5] != 'W')) {
      records.push_back({r.army, true, false, "", r.x, r.y, ""});
      records.push_back({r.army, false, true, r.machine, r.x, r.y, r.label, r.pilot});
    } else {
      records.push_back(r);
    }
  }
  text("units");
  u16(static_cast<uint32_t>(records.size()));
  for (const MoveUnitRecord& r : records) {
    u8(r.army - 1u);
    u8(r.head ? 1 : 0);
    u8(r.newTeam ? 1 : 0);
    text(r.machine);
    crew(r.pilot);
    if (r.head) {
      for (int i = 0; i < 5; ++i) crew("");
      for (int i = 0; i < 8; ++i) text("");
    }
    u8(r.x);
    u8(r.y);
    text("");
    text(r.label);
    for (int i = 0; i < 3; ++i) u16(0);
    for (int i = 0; i < 3; ++i) u8(0);
    u8(0xFF);
    u32(0);
    u32(0);
    u16(0x80);
    u8(2);
    u8(0);
    u16(0);
    u8(1);
    u8(100);
    u8(100);
    for (int i = 0; i < 5; ++i) u16(100);
    u8(0);
    u8(0);
    u16(0);
    u8(0);
    u8(0);
    u8(0);
    u16(0);
    u8(0);
    u8(0);
    for (int i = 0; i < 3; ++i) {
      u8(0);
      u16(0);
      u8(0);
      u16(0);
    }
    for (int i = 0; i < 4; ++i) u8(0);
    u16(0);
    u16(0);
    for (int i = 0; i < 27; ++i) u8(0);
    u8(0);
    u8(0);
    u16(0);
    u8(0);
    u16(0);
    u16(0);
    for (int i = 0; i < 5; ++i) u8(6);
    for (int i = 0; i < 4; ++i) u8(0);
    u16(0);
    for (int i = 0; i < 5; ++i) {
      u8(0);
      u16(0);
      u8(0);
    }
  }
  return {b.begin(), b.end()};
}

// The repository's root: TAVIS_SOURCE_DIR when set, else the first folder
// above the running program that holds the sample-data tools.
inline std::string FindMoveSourceDir() {
  if (const char* env = std::getenv("TAVIS_SOURCE_DIR"); env != nullptr && *env != '\0') return env;
  std::error_code failed;
  std::filesystem::path at = std::filesystem::read_symlink("/proc/self/exe", failed).parent_path();
  for (; !at.empty() && at != at.root_path(); at = at.parent_path()) {
    if (std::filesystem::exists(at / "tools" / "sampledata" / "masterdata.py")) return at.string();
  }
  return "";
}

class MoveWorld {
 public:
  MoveWorld() = default;
  MoveWorld(const MoveWorld&) = delete;
  MoveWorld& operator=(const MoveWorld&) = delete;
  ~MoveWorld() { Release(); }

  // Builds the sample data into a fresh working folder and loads it.
  // `patch` is Python run on the master source `src` (a dict) before it is
  // written, e.g. "unit(src, 'G1300U00100')['move'] = 20". False with
  // `error` set when any step fails.
  bool Prepare(const std::string& sourceDir, const std::string& patch, std::string* error) {
    char pattern[] = "/tmp/tavis_move_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return Fail(error, "mkdtemp failed");
    root_ = pattern;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return Fail(error, "getcwd failed");
    previous_ = cwd;
    if (::chdir(root_.c_str()) != 0) return Fail(error, "chdir failed");
    // The generator writes (and caches per build) the patched master data;
    // its set is copied into the working folder.
    const std::string code =
        "import json, os\n"
        "import languages, masterdata, scripts, tmapdata\n"
        "src = json.load(open(" +
        Quote(sourceDir + "/tools/sampledata/master/masterdata.json") +
        ", encoding='utf-8'))\n"
        "def unit(src, ident):\n"
        "    return next(m for m in src['units'] + src['warships'] if m['id'] == ident)\n" +
        patch +
        "\n"
        "os.makedirs('master', exist_ok=True)\n"
        "json.dump(src, open('master/masterdata.json', 'w', encoding='utf-8'))\n"
        "masterdata.HERE = os.getcwd()\n"
        "languages.build('.'); scripts.build('.'); masterdata.build('.'); tmapdata.build('.')\n";
    if (!native::testing::GenerateSampleData(root_, code, error)) return false;
    if (!MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly)) return Fail(error, "MwCore failed");
    fileLayer_ = true;
    File::Manager::Start();
    if (!BriefingConstants()) return Fail(error, "the briefing constants failed");
    if (!Database::loadResidentData()) return Fail(error, "the resident data failed");
    Army::initTable();
    if (!GameState::initPools()) return Fail(error, "the pools failed");
    std::ifstream in(TMap::MapTypeTable::kPath, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    mapTypes_ = TMap::MapTypeTable::Check(image.data(), image.size());
    if (mapTypes_ == nullptr) return Fail(error, "the map types table failed");
    return true;
  }

  // A fresh stage of one map (the previous one is dropped first); null
  // when the stage file is refused.
  TMap::Stage* Build(uint8_t mapType, const std::vector<std::vector<uint16_t>>& cells,
                     const std::vector<MoveUnitRecord>& units) {
    DropStage();
    TMap::Stage::Options options;
    options.stageNumber = 1011;
    options.mapTypes = &mapTypes_;
    stage_ = std::make_unique<TMap::Stage>(options);
    const std::vector<uint8_t> bytes = MakeMoveStageBytes(mapType, cells, units);
    if (!stage_->Build(bytes.data(), bytes.size())) stage_.reset();
    return stage_.get();
  }
  TMap::Unit* Labelled(const std::string& label) const {
    if (stage_ == nullptr) return nullptr;
    for (const auto& unit : stage_->GetUnits()) {
      if (unit->settings.label == label) return unit.get();
    }
    return nullptr;
  }
  TMap::Map* GetMap() const { return stage_ != nullptr ? stage_->GetMap(0) : nullptr; }
  TMap::Stage* GetStage() const { return stage_.get(); }
  // Hands the stage to `registry` as its stage task, as the map's root
  // holds it (the tasks that look the stage up find it there); the
  // registry deletes it, the world keeps reading it until then.
  void GiveStageTo(TMap::TaskRegistry& registry) {
    if (stage_ == nullptr || stageGiven_) return;
    registry.AddTask(stage_.get(), TMap::Task::kPriorityLast);
    stageGiven_ = true;
  }

 private:
  static std::string Quote(const std::string& s) { return "r'" + s + "'"; }
  static bool Fail(std::string* error, const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  }
  void DropStage() {
    if (stageGiven_) (void)stage_.release();
    stage_.reset();
    stageGiven_ = false;
  }
  void Release() {
    DropStage();
    mapTypes_.reset();
    if (fileLayer_) {
      GameState::releasePools();
      Database::ReleaseResidentData();
      Briefing::ResetConstants();
      File::Manager::Stop();
      MwCore::Finalize();
      fileLayer_ = false;
    }
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) std::abort();
    previous_.clear();
    if (!root_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(root_, ignored);
      root_.clear();
    }
  }

  std::string root_;
  std::string previous_;
  bool fileLayer_ = false;
  std::unique_ptr<TMap::MapTypeTable> mapTypes_;
  std::unique_ptr<TMap::Stage> stage_;
  // The stage belongs to a task registry (GiveStageTo).
  bool stageGiven_ = false;
};

}  // namespace MoveTest
