// Building the design list over a full roster of 2,000 units: every pair
// of roster slots is looked up in the design table (about two million
// bisections), once per opening of the design list.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/source/module/briefing/briefingroom/briefingunitops.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/benchworld.h"
#include "common/source/module/database/testsupport/rulesdataset.h"
#include "common/source/module/database/testsupport/tablebytes.h"
#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"

namespace {

constexpr int kUnits = 2000;

// Three designs among the data set's units, sorted by their pair.
std::string Designs() {
  using Database::SpecId;
  std::array<std::array<SpecId, 3>, 3> designs = {
      {{RulesTest::kUnit, RulesTest::kHeavy, RulesTest::kBig},
       {RulesTest::kHeavy, RulesTest::kGuardian, RulesTest::kSupport},
       {RulesTest::kUnit, RulesTest::kGuardian, RulesTest::kBig}}};
  std::sort(designs.begin(), designs.end(), [](const auto& a, const auto& b) {
    const int first = Database::compareSpecId(a[0], b[0]);
    return first != 0 ? first < 0 : Database::compareSpecId(a[1], b[1]) < 0;
  });
  return DatabaseTest::CountedTable(Database::kMachineDesignList, 3, 28,
                                    [&](DatabaseTest::Image& t, size_t at, int i) {
                                      const auto& d = designs[static_cast<size_t>(i)];
                                      t.Id(at, d[0]).Id(at + 8, d[1]).Id(at + 16, d[2]);
                                    })
      .Bytes();
}

class World {
 public:
  World() {
    char pattern[] = "/tmp/designbench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof(previous)) != nullptr) previous_ = previous;
    if (chdir(root_.c_str()) != 0) std::abort();
    RulesBench::Write(Briefing::kSystemConstantsPath, RulesTest::kConstants);
    auto tables = RulesTest::Tables();
    tables[Database::kMachineDesignList] = Designs();
    for (const auto& [path, bytes] : DatabaseTest::ResidentFiles(tables))
      RulesBench::Write(path, bytes);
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

void BM_BuildDesignList(benchmark::State& state) {
  static World world;
  resetBriefingBuffers();
  const Database::MachineSpec specs[] = {Database::FindMachineSpec(RulesTest::kUnit),
                                         Database::FindMachineSpec(RulesTest::kHeavy),
                                         Database::FindMachineSpec(RulesTest::kGuardian)};
  for (int i = 0; i < kUnits; ++i) {
    if (Briefing::BBUnitList::CreateAddList(specs[i % 3], -1, false) < 0) std::abort();
  }
  size_t entries = 0;
  for (auto _ : state) {
    entries = BriefingRoom::BuildDesignEntries().size();
    benchmark::DoNotOptimize(entries);
  }
  if (entries == 0) state.SkipWithError("no designable unit");
  state.SetItemsProcessed(state.iterations() * kUnits);
  resetBriefingBuffers();
  Military::Buffers::get(0)->clear();
}
BENCHMARK(BM_BuildDesignList)->Unit(benchmark::kMillisecond);

}  // namespace
