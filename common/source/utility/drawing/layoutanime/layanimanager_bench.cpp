// The layout manager's main paths: loading a package from memory (inflating
// its entries, parsing its layouts and building their node trees), the
// per-frame update of 50 loaded packages, and the update plus draw
// traversal of a layout of about 1,000 nodes.
#include <benchmark/benchmark.h>

#include <string>

#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

using TaskTest::kFrame;

// A package of one layout of `folders` folders of `sprites` animated
// sprites each, deflated.
std::string LargePackage(int folders, int sprites) {
  LayoutSample::ZipWriter zip;
  zip.Add("large.lab", LayoutSample::BuildLargeLayout(folders, sprites).SerializeAsString());
  return zip.Finish();
}

const uint8_t* Bytes(const std::string& image) {
  return reinterpret_cast<const uint8_t*>(image.data());
}

void Settle(LayoutAnime::LayAniManager& manager, const char* name) {
  while (!manager.IsPackageReady(name) && !manager.IsPackageFailed(name)) {
    manager.UpdateNoInput(kFrame);
  }
}

void BM_LoadPackage(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0));
  const std::string image = LargePackage(folders, 25);
  LayoutAnime::LayAniManager manager;
  for (auto _ : state) {
    manager.AddLayout(Bytes(image), image.size(), "large");
    Settle(manager, "large");
    manager.RemoveLayout("large", true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(image.size()));
  state.counters["nodes"] = static_cast<double>(folders) * 26 + 1;
}
BENCHMARK(BM_LoadPackage)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_ManagerUpdate50Packages(benchmark::State& state) {
  constexpr int kPackages = 50;
  const std::string image = LargePackage(2, 5);
  LayoutAnime::LayAniManager manager;
  for (int i = 0; i < kPackages; ++i) {
    const std::string name = "package" + std::to_string(i);
    manager.AddLayout(Bytes(image), image.size(), name.c_str());
    Settle(manager, name.c_str());
    manager.FindPackage(name.c_str())->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
  Input::MouseState mouse{};
  for (auto _ : state) benchmark::DoNotOptimize(manager.Update(kFrame, mouse));
}
BENCHMARK(BM_ManagerUpdate50Packages)->Unit(benchmark::kMicrosecond);

void BM_UpdateAndDraw1000Nodes(benchmark::State& state) {
  const std::string image = LargePackage(40, 24);  // 1,001 nodes
  LayoutAnime::LayAniManager manager;
  manager.AddLayout(Bytes(image), image.size(), "large");
  Settle(manager, "large");
  LayoutAnime::LayAniPackage* package = manager.FindPackage("large");
  package->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  Input::MouseState mouse{};
  for (auto _ : state) {
    manager.Update(kFrame, mouse);
    package->Draw();
  }
}
BENCHMARK(BM_UpdateAndDraw1000Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
