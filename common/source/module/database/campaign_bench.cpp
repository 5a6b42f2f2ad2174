// The campaign lists at full size: sorting a roster of 2,000 units by
// strength, and one evaluation of 500 open quests in the top menu.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <string>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/questconditions.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/rostersort.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/benchworld.h"
#include "common/source/module/database/testsupport/rulesdataset.h"
#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"

namespace {

constexpr int kUnits = 2000;
constexpr int kQuests = 500;

using RulesBench::Write;

// 500 open menu quests that stay open: each wants a unit of an id no list
// holds (kind 2), or one of two (kind 3), or a stage never cleared (91).
std::string Quests() {
  constexpr size_t kRecord = 108;
  const size_t tail = 12 + kRecord * kQuests;
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kQuestList, tail + 16 * kQuests);
  t.S32(8, kQuests);
  for (int i = 0; i < kQuests; ++i) {
    const size_t at = 12 + kRecord * static_cast<size_t>(i);
    const size_t list = tail + 16 * static_cast<size_t>(i);
    const uint8_t kinds[] = {2, 3, 91};
    const uint8_t kind = kinds[i % 3];
    t.U8(at + 38, kind).U16(at + 92, static_cast<uint16_t>(1000 + i));
    if (kind == 91) {
      t.S32(at + 28, static_cast<int32_t>(list - at)).S32(at + 32, 1).S32(list, 9000 + i);
    } else {
      t.S32(at, static_cast<int32_t>(list - at)).S32(at + 4, 2);
      t.Id(list, RulesTest::kUnit).Id(list + 8, Database::MakeSpecId("G0001U00001"));
    }
  }
  return t.Bytes();
}

// The rules data set with the quests, the pools and the campaign block.
class World {
 public:
  World() {
    char pattern[] = "/tmp/campaignbench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof(previous)) != nullptr) previous_ = previous;
    if (chdir(root_.c_str()) != 0) std::abort();
    Write(Briefing::kSystemConstantsPath, RulesTest::kConstants);
    auto tables = RulesTest::Tables();
    tables[Database::kQuestList] = Quests();
    for (const auto& [path, bytes] : DatabaseTest::ResidentFiles(tables)) Write(path, bytes);
    if (!MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly)) std::abort();
    File::Manager::Start();
    if (!BriefingConstants() || !Database::loadResidentData()) std::abort();
    Army::initTable();
    if (!GameState::initPools()) std::abort();
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  ~World() {
    GameState::releasePools();
    Database::ReleaseResidentData();
    File::Manager::Stop();
    MwCore::Finalize();
    if (chdir(previous_.c_str()) != 0) std::abort();
    std::filesystem::remove_all(root_);
  }

 private:
  std::string root_;
  std::string previous_;
};

World& GetWorld() {
  static World world;
  return world;
}

void BM_SortUnitsByStrength(benchmark::State& state) {
  GetWorld();
  resetBriefingBuffers();
  const Database::MachineSpec specs[] = {Database::FindMachineSpec(RulesTest::kUnit),
                                         Database::FindMachineSpec(RulesTest::kHeavy),
                                         Database::FindMachineSpec(RulesTest::kBig)};
  for (int i = 0; i < kUnits; ++i) {
    if (Briefing::BBUnitList::CreateAddList(specs[i % 3], -1, false) < 0) std::abort();
    Briefing::BBUnitList::GetMachine(i)->level = static_cast<int16_t>(1 + (i * 37) % 99);
  }
  const uint32_t keys[] = {107100};
  bool ascending = true;
  for (auto _ : state) {
    Briefing::SortUnitList(keys, ascending);
    ascending = !ascending;
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
  resetBriefingBuffers();
  Military::Buffers::get(0)->clear();
}
BENCHMARK(BM_SortUnitsByStrength)->Unit(benchmark::kMillisecond);

void BM_EvaluateOpenQuests(benchmark::State& state) {
  GetWorld();
  resetBriefingBuffers();
  if (Briefing::QuestStatusBuffer::GetCount() != kQuests) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(Quests::checkQuestConditions(nullptr, nullptr));
  state.SetItemsProcessed(state.iterations() * kQuests);
}
BENCHMARK(BM_EvaluateOpenQuests)->Unit(benchmark::kMicrosecond);

}  // namespace
