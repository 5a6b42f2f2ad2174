// The whole battle director for ten units against ten: the set-up block
// checked and expanded into scene requests, the scene plans matched over
// the animation table, every record filled with its files, units, shots,
// cut-ins and voice cast, and the closing scenes, as the launcher does at
// the start of a battle. The battle tables and the battle voice table are
// the generated sample data's, read as the map's start-up reads them; each
// side's ten slots copy that side's sample units.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/log.h"
#include "native/testsupport/samplegenerator.h"

namespace {

// A working folder holding the sample battle tables, served by the file
// layer, for the whole run.
class BattleData {
 public:
  BattleData() {
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof(previous)) != nullptr) previous_ = previous;
    std::string pattern = "/tmp/slatebench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    if (chdir(root_.c_str()) != 0) return;
    MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly);
    File::Manager::Start();
    std::string error;
    if (!native::testing::GenerateSampleData(
            root_,
            "import os, battletables, sounds; battletables.build('.'); "
            "sounds.write(os.path.join('data', 'sound', 'voice', 'btl', 'voice_table.tbl'), "
            "sounds.voice_table())",
            &error)) {
      error_ = "sample data: " + error;
      return;
    }
    Btl::BattlePreset group;
    if (!Btl::LoadPresetFile(Btl::PresetPath("sample_group").c_str(), &group)) {
      error_ = "no sample group preset";
      return;
    }
    Btl::RequestBattleTables();
    Btl::AdoptBattleTables(true);
    if (!Btl::AreBattleTablesLoaded()) {
      error_ = "the battle tables did not load";
      return;
    }
    // Slot i of a side copies that side's sample unit i mod 3.
    std::array<uint8_t, Btl::BattlePreset::kSize> bytes;
    std::memcpy(bytes.data(), group.Bytes(), bytes.size());
    for (int side = 0; side < 2; ++side) {
      const size_t first = Btl::BattlePreset::kSideOffset[side];
      for (int i = 3; i < Btl::BattlePreset::kSlotsPerSide; ++i) {
        std::memcpy(&bytes[first + Btl::BattlePreset::kSlotSize * static_cast<size_t>(i)],
                    &bytes[first + Btl::BattlePreset::kSlotSize * static_cast<size_t>(i % 3)],
                    Btl::BattlePreset::kSlotSize);
      }
    }
    if (!block_.CopyFrom(bytes.data(), bytes.size())) error_ = "the block was refused";
  }
  ~BattleData() {
    Btl::GetSlate().Clear();
    Btl::ResetBattleTables();
    File::Manager::Stop();
    MwCore::Finalize();
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) return;
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }

  const std::string& Error() const { return error_; }
  const Btl::BattlePreset& Block() const { return block_; }

 private:
  std::string previous_;
  std::string root_;
  std::string error_ = {};
  Btl::BattlePreset block_;
};

void BM_DirectorTenAgainstTen(benchmark::State& state) {
  BattleData data;
  if (!data.Error().empty()) {
    state.SkipWithError(data.Error().c_str());
    return;
  }
  // The director's diagnostics are not what is measured.
  native::LogSink previous = native::SetLogSink([](std::string_view) {});
  size_t records = 0;
  for (auto _ : state) {
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    if (!Btl::BuildSlate(&data.Block())) {
      state.SkipWithError("no slate was built");
      break;
    }
    records = Btl::GetSlate().records.size();
    benchmark::DoNotOptimize(records);
  }
  native::SetLogSink(std::move(previous));
  state.counters["records"] = static_cast<double>(records);
  state.counters["requests"] =
      static_cast<double>(Btl::GetSlate().requests[0].size() + Btl::GetSlate().requests[1].size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectorTenAgainstTen)->Unit(benchmark::kMicrosecond);

}  // namespace
