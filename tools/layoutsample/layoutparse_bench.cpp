// Parsing a large layout file: a root with 100 folders of 100 animated
// sprites (about 5.5 MB), parsed into its arena with the item tree built.
#include <benchmark/benchmark.h>

#include <string>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

void BM_ParseLargeLayout(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0));
  const std::string bytes = LayoutSample::BuildLargeLayout(folders, 100).SerializeAsString();
  for (auto _ : state) {
    auto layout = LayoutAnime::LayoutFile::Parse(bytes.data(), bytes.size(), "large");
    benchmark::DoNotOptimize(layout.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  state.counters["items"] = static_cast<double>(folders) * 101 + 1;
}
BENCHMARK(BM_ParseLargeLayout)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadSamplePackage(benchmark::State& state) {
  const std::string image = LayoutSample::BuildSamplePackage();
  for (auto _ : state) {
    auto package = LayoutAnime::ReadLayoutPackage(image.data(), image.size(), "sample_ui");
    benchmark::DoNotOptimize(package.layouts.data());
  }
}
BENCHMARK(BM_ReadSamplePackage)->Unit(benchmark::kMicrosecond);

}  // namespace
