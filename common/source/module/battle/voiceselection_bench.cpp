// The relay-voice search: three speakers of 40 lines each, lengths spread
// so that few triples fit the window, searched as a relay asks (filters,
// shuffles on the shared engine, sort, then the nested search).

#include <benchmark/benchmark.h>

#include <string_view>
#include <utility>
#include <vector>

#include "common/source/module/battle/voiceselection.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/log.h"

namespace {

std::vector<Btl::SpeakerGroup> Groups(int linesPerGroup) {
  std::vector<Btl::SpeakerGroup> groups;
  for (int g = 0; g < 3; ++g) {
    Btl::SpeakerGroup group;
    group.voiceId = 0x80000000u | static_cast<uint32_t>(130000100 + g * 100);
    group.unitNumber = 1;
    group.crewIndex = g;
    for (int i = 0; i < linesPerGroup; ++i) {
      Btl::VoiceTable::Record line;
      line.code = (uint32_t{'A'} << 16) | static_cast<uint32_t>((g + 1) << 8) |
                  static_cast<uint32_t>(i + 1);
      line.length = 1.5f + 0.11f * static_cast<float>((i * 7 + g * 3) % 23);
      line.useCount = static_cast<uint16_t>(i % 3);
      group.lines.push_back(line);
      group.lineIndexes.push_back(i);
    }
    groups.push_back(group);
  }
  return groups;
}

void BM_RelayVoiceSearch(benchmark::State& state) {
  const std::vector<Btl::SpeakerGroup> groups = Groups(static_cast<int>(state.range(0)));
  const Btl::VoiceCast cast;
  MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
  // The choice's log lines are not what is measured.
  native::LogSink previous = native::SetLogSink([](std::string_view) {});
  for (auto _ : state) {
    // A window only long triples reach: most of the search runs.
    benchmark::DoNotOptimize(Btl::BuildRelayVoiceSlate(cast, groups, 11.5f, 11.6f, 0.4f));
  }
  native::SetLogSink(std::move(previous));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayVoiceSearch)->Arg(10)->Arg(40)->ArgName("lines");

}  // namespace
