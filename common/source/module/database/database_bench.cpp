// Keyed lookups of the master data: binary searches over record arrays in
// place, for machine specs by spec id and by text, character specs
// (characters then generics), stages by id and abilities by id, on tables
// of a full game's size loaded through the start-up load.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/system/file/file.h"
#include "common/source/system/mwcore/mwcore.h"

namespace {

using Database::SpecId;

constexpr int kBenchUnits = 2000;
constexpr int kCharacters = 800;
constexpr int kStages = 600;
constexpr int kAbilities = 1500;

struct Bytes {
  std::string data;
  void Put(size_t at, uint64_t v, int width) {
    if (data.size() < at + static_cast<size_t>(width)) data.resize(at + static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
      data[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
  void Id(size_t at, const SpecId& id) {
    Put(at, id.series, 4);
    Put(at + 4, id.second, 4);
  }
};

SpecId UnitId(int i) {
  return SpecId{'G' << 16 | static_cast<uint32_t>(1000 + i / 100),
                static_cast<uint32_t>(i % 100) << 16 | 'U'};
}
SpecId CharacterId(int i) {
  return SpecId{'G' << 16 | static_cast<uint32_t>(1000 + i / 100),
                static_cast<uint32_t>(i % 100) << 16 | 'C'};
}

void Header(Bytes& b, const char (&code)[5], uint32_t version) {
  b.Put(0, Database::MakeMagic(code), 4);
  b.Put(4, version, 4);
}

std::string Package(const std::vector<std::string>& blobs) {
  Bytes out;
  out.Put(0, 0x504B4420u, 4);
  out.Put(4, 0x00030100u, 4);
  out.Put(8, blobs.size(), 4);
  size_t at = 20 + 12 * blobs.size() + 4;
  for (size_t i = 0; i < blobs.size(); ++i) {
    out.Put(20 + 12 * i, at, 4);
    out.Put(24 + 12 * i, blobs[i].size(), 4);
    out.Put(28 + 12 * i, 12 * blobs.size(), 4);  // all named "" (the byte after the table)
    at += (blobs[i].size() + 3) / 4 * 4;
  }
  out.data.resize(20 + 12 * blobs.size() + 4, '\0');
  for (const std::string& blob : blobs) {
    out.data += blob;
    out.data.resize((out.data.size() + 3) / 4 * 4, '\0');
  }
  return out.data;
}

// An empty table: header and zero counts, array offsets at `end`.
std::string Empty(const char (&code)[5], uint32_t version, size_t end,
                  std::initializer_list<size_t> offsets, bool versionFirst = false) {
  Bytes b;
  if (versionFirst) {
    b.Put(0, version, 4);
    b.Put(4, Database::MakeMagic(code), 4);
  } else {
    Header(b, code, version);
  }
  b.Put(end - 4, 0, 4);
  for (size_t at : offsets) b.Put(at, end, 4);
  return b.data;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A data folder of full-size tables, loaded once for every benchmark.
class LoadedTables {
 public:
  LoadedTables() {
    char pattern[] = "/tmp/dbbench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/data/resident");
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof(previous)) != nullptr) previous_ = previous;
    if (chdir(root_.c_str()) != 0) std::abort();
    WriteTables();
    if (!MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly)) std::abort();
    File::Manager::Start();
    if (!Database::loadResidentData()) std::abort();
  }
  ~LoadedTables() {
    Database::ReleaseResidentData();
    File::Manager::Stop();
    MwCore::Finalize();
    if (chdir(previous_.c_str()) != 0) std::abort();
    std::filesystem::remove_all(root_);
  }

 private:
  void WriteTables() {
    const std::string r = root_ + "/data/resident/";
    Write(r + "CellAttributeList.pkd",
          Package({Empty("CATL", 0x01030000, 12, {}), Empty("BTBG", 0x01000000, 12, {})}));
    Bytes mcsl;
    Header(mcsl, "MCSL", 0x02050003);
    const size_t warships = 32 + 108 * static_cast<size_t>(kBenchUnits);
    mcsl.Put(8, kBenchUnits, 4);
    mcsl.Put(24, warships, 4);
    mcsl.Put(28, warships, 4);
    for (int i = 0; i < kBenchUnits; ++i) mcsl.Id(32 + 108 * static_cast<size_t>(i), UnitId(i));
    mcsl.Put(warships, 0, 4);
    // Growth points for levels 2..99 from 28, no level bonuses after them.
    Bytes mcgr;
    mcgr.data = Empty("MCGR", 0x01010000, 28 + 392, {24}, true);
    mcgr.Put(20, 28, 4);
    // The weapon tables' counts share the word at 28.
    Bytes wpsl;
    wpsl.data = Empty("WPSL", 0x01000000, 32, {});
    for (size_t at : {16, 20, 24}) wpsl.Put(at, 28, 4);
    Write(r + "MachineSpecList.pkd",
          Package({Empty("RNGL", 0x01000001, 16, {12}), mcgr.data, wpsl.data, mcsl.data,
                   Empty("MCNV", 0x01020000, 12, {}), Empty("PMCL", 0x01000000, 12, {}),
                   Empty("MDEV", 0x01020000, 12, {}), Empty("MDSI", 0x01020000, 12, {})}));
    Bytes chsl;
    Header(chsl, "CHSL", 0x02070000);
    const size_t generics = 28 + 112 * static_cast<size_t>(kCharacters);
    chsl.Put(8, kCharacters, 4);
    chsl.Put(16, generics, 4);
    chsl.Put(20, generics, 4);
    for (int i = 0; i < kCharacters; ++i)
      chsl.Id(28 + 112 * static_cast<size_t>(i), CharacterId(i));
    chsl.Put(generics, 0, 4);
    Write(r + "CharacterSpecList_ps.pkd", Package({chsl.data, Empty("CHGR", 0x01000000, 20, {16}),
                                                   Empty("SAQL", 0x01000000, 12, {}),
                                                   Empty("MCHC", 0x01020001, 40, {28, 32, 36})}));
    Bytes stgl;
    Header(stgl, "STGL", 0x010B0000);
    stgl.Put(8, kStages, 4);
    for (int i = 0; i < kStages; ++i) stgl.Put(12 + 104 * static_cast<size_t>(i), 1000 + 10 * i, 4);
    stgl.Put(12 + 104 * static_cast<size_t>(kStages) - 1, 0, 1);
    Write(r + "StageList.pkd", Package({stgl.data, Empty("QETL", 0x01020000, 12, {}),
                                        Empty("GUTL", 0x01000000, 12, {}, true)}));
    Bytes abll;
    Header(abll, "ABLL", 0x010C0001);
    const size_t effects = 48 + 40 * static_cast<size_t>(kAbilities);
    abll.Put(12, kAbilities, 4);
    abll.Put(32, 48, 4);
    for (size_t at : {36, 40, 44}) abll.Put(at, effects, 4);
    for (int i = 0; i < kAbilities; ++i) abll.Put(48 + 40 * static_cast<size_t>(i), 10 * i, 2);
    abll.Put(effects - 1, 0, 1);
    Write(r + "AbilitySpecList.cdb", abll.data);
    Write(r + "SpecProfileList.cdb", Empty("SPPL", 0x01030000, 20, {}));
    Bytes calc;
    Header(calc, "CALC", 0x01060000);
    for (size_t k = 0; k < 14; ++k) calc.Put(68 + 4 * k, 124, 4);
    Write(r + "MiscData.pkd",
          Package({calc.data, Empty("SERL", 0x01020001, 12, {}), Empty("GPSL", 0x01070000, 12, {}),
                   Empty("TUTO", 0x01010000, 12, {})}));
  }

  std::string root_;
  std::string previous_;
};

LoadedTables& Tables() {
  static LoadedTables tables;
  return tables;
}

void BM_FindMachineSpec(benchmark::State& state) {
  Tables();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Database::FindMachineSpec(UnitId(i)));
    i = (i + 7919) % kBenchUnits;
  }
}
BENCHMARK(BM_FindMachineSpec);

void BM_FindMachineSpecByText(benchmark::State& state) {
  Tables();
  std::vector<std::string> texts;
  for (int i = 0; i < kBenchUnits; ++i) texts.push_back(Database::formatSpecId(UnitId(i)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Database::FindMachineSpecByText(texts[i].c_str()));
    i = (i + 7919) % texts.size();
  }
}
BENCHMARK(BM_FindMachineSpecByText);

// Generic characters are searched after a miss in the character array.
void BM_FindCharacterSpecMiss(benchmark::State& state) {
  Tables();
  const SpecId missing = Database::MakeSpecId("Z9999N00100");
  for (auto _ : state) benchmark::DoNotOptimize(Database::FindCharacterSpec(missing));
}
BENCHMARK(BM_FindCharacterSpecMiss);

void BM_FindStage(benchmark::State& state) {
  Tables();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Database::FindStage(1000 + 10 * i + 3, true));
    i = (i + 211) % kStages;
  }
}
BENCHMARK(BM_FindStage);

void BM_FindAbilitySpec(benchmark::State& state) {
  Tables();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Database::FindAbilitySpec(static_cast<uint16_t>(10 * i)));
    i = (i + 997) % kAbilities;
  }
}
BENCHMARK(BM_FindAbilitySpec);

}  // namespace
