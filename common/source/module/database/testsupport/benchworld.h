#pragma once
// Benchmark support for the game rules: the rules data set (rulesdataset.h)
// loaded once into a temporary data folder with the pools and the campaign
// block, and members with live map units made from it. Header only: the
// benchmarks of the library share one world per program.

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/rulesdataset.h"
#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"

namespace RulesBench {

// A unit on the map with plain values.
class BenchUnit : public GameState::MapUnit {
 public:
  Military::Member* member = nullptr;
  int32_t hp = 0;
  int32_t maxHp = 1;
  int16_t tension = 200;

  Military::Member* GetMember() const override { return member; }
  void SetMember(Military::Member* m) override { member = m; }
  int16_t GetTension() const override { return tension; }
  int32_t GetStageDestroyCount() const override { return 0; }
  uint8_t GetCommandOverride() const override { return 0; }
  uint32_t GetFlags() const override { return 0; }
  uint8_t GetSortieMark() const override { return 0; }
  int16_t GetMusicOverride() const override { return 0; }
  Database::SpecId GetPilotPictureOverride() const override { return {}; }
  Database::SpecId GetSecondPictureOverride() const override { return {}; }
  Database::SpecId GetCrewPictureOverride(int) const override { return {}; }
  bool IsInnateSkillSuppressed(int, int) const override { return false; }
  const char* GetPilotNameOverride() const override { return nullptr; }
  bool SuppressesCommand() const override { return false; }
  bool IsExcludedFromGroupCommand() const override { return false; }
  int16_t GetPerTurnCount() const override { return 2; }
  void SetPerTurnCount(int16_t) override {}
  int16_t CalcPerTurnCount() const override { return 2; }
  int32_t GetHp() const override { return hp; }
  int32_t GetEn() const override { return 100; }
  int32_t GetMaxHp() const override { return maxHp; }
};

inline void Write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The rules data set loaded once, the pools and the campaign block.
class World {
 public:
  World() {
    char pattern[] = "/tmp/rulesbench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof(previous)) != nullptr) previous_ = previous;
    if (chdir(root_.c_str()) != 0) std::abort();
    Write(Briefing::kSystemConstantsPath, RulesTest::kConstants);
    for (const auto& [path, bytes] : DatabaseTest::ResidentFiles(RulesTest::Tables()))
      Write(path, bytes);
    if (!MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly)) std::abort();
    File::Manager::Start();
    if (!BriefingConstants() || !Database::loadResidentData()) std::abort();
    Army::initTable();
    if (!GameState::initPools()) std::abort();
    allocateBriefingBuffers();
  }
  ~World() {
    GameState::releasePools();
    Database::ReleaseResidentData();
    File::Manager::Stop();
    MwCore::Finalize();
    if (chdir(previous_.c_str()) != 0) std::abort();
    std::filesystem::remove_all(root_);
  }

  // A member of the army with its live unit, in a group of its own.
  Combat::BattleStackEntry Entry(const Database::SpecId& machine, uint8_t army, uint8_t weapon) {
    Military::Buffers* pool = Military::Buffers::get(1);
    Military::Group* group = pool->allocGroup();
    group->setArmy(Army::get(army));
    Military::Member* m = pool->allocMember();
    Military::Machine* machineRecord = pool->allocMachine();
    machineRecord->setSpec(Database::FindMachineSpec(machine), false);
    m->setMachine(machineRecord, false, nullptr, false);
    Military::Character* pilot = pool->allocCharacter();
    pilot->setSpec(Database::FindCharacterSpec(RulesTest::kCrew), false);
    m->setCharacter(pilot, 0, false);
    group->teams[0].setMember(0, m);
    units_.push_back(std::make_unique<BenchUnit>());
    BenchUnit* unit = units_.back().get();
    m->setUnit(unit);
    unit->maxHp = machineRecord->getMaxHp();
    unit->hp = unit->maxHp;
    Combat::BattleStackEntry e;
    e.unit = unit;
    e.weapon = machineRecord->findWeapon(weapon);
    return e;
  }

 private:
  std::string root_;
  std::string previous_;
  std::vector<std::unique_ptr<BenchUnit>> units_;
};

inline World& TheWorld() {
  static World world;
  return world;
}

}  // namespace RulesBench
