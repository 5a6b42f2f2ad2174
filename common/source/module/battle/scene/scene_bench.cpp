// The per-frame cost of a battle scene's node tree: the advance traversal
// and the draw traversal over 2,000 nodes (40 groups of 49 transform-only
// nodes under the root), each node evaluating its timelines and placing its
// null drawer into a layer's scene, whose frame is then turned as the
// render core turns it. And the load of that scene's file from memory (parse
// into an arena, node tree, scene-wide lists) beside protobuf's own parse of
// the same bytes into an arena, the floor any reader of the format has.

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <limits>
#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenenode.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "engine/layer/layer.h"
#include "engine/scenegraph/scene.h"

namespace Scene {
namespace {

constexpr int kGroups = 40;
constexpr int kNodesPerGroup = 49;

SceneEditorPb::SceneManager TreeMessage() {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = testing::MakeRoot(scene, std::numeric_limits<int32_t>::max());
  for (int g = 0; g < kGroups; ++g) {
    SceneEditorPb::BaseNode* group =
        testing::AddNode(root, 3, "g" + std::to_string(g), 0, std::numeric_limits<int32_t>::max());
    testing::AddKey(group->mutable_position(), 0, static_cast<float>(g), 0, 0);
    for (int n = 0; n < kNodesPerGroup; ++n) {
      SceneEditorPb::BaseNode* node = testing::AddNode(group, 8, "n", n % 5, 1000000);
      testing::AddKey(node->mutable_position(), 0, 0, static_cast<float>(n), 0);
      testing::AddKey(node->mutable_position(), 30, 0, static_cast<float>(n), 1);
      testing::AddKey(node->mutable_rotation(), 0, 0, 15.0f * n, 0);
      testing::AddKey(node->mutable_draw_priority(), 0, static_cast<float>(n));
    }
  }
  return scene;
}

std::unique_ptr<testing::PlayedScene> BuildTree() { return testing::SetUpScene(TreeMessage()); }

void BM_AdvanceAndDrawSceneTree(benchmark::State& state) {
  auto played = BuildTree();
  dav::Layer* layer = dav::Layer::Create();
  layer->SetScene(new dav::Scene("scene bench"));
  dav::Scene::UpdateAll(0.0f);
  SceneManager& manager = *played->manager;
  for (auto _ : state) {
    manager.Advance(1.0f / 30);
    SceneDrawParam param;
    param.layerOverride = layer;
    manager.DrawTree(param, {});
    layer->scene->renderList.clear();
    layer->scene->EndFrame();
  }
  state.SetItemsProcessed(state.iterations() * (1 + kGroups * (1 + kNodesPerGroup)));
  dav::Layer::Destroy(layer);
  dav::Scene::UpdateAll(0.0f);
}
BENCHMARK(BM_AdvanceAndDrawSceneTree)->Unit(benchmark::kMicrosecond);

void BM_LoadSceneFromMemory(benchmark::State& state) {
  const std::string bytes = TreeMessage().SerializeAsString();
  SceneLoader loader;
  for (auto _ : state) {
    std::unique_ptr<SceneManager> manager =
        loader.LoadFromMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    if (manager == nullptr) state.SkipWithError("the scene did not load");
    benchmark::DoNotOptimize(manager.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadSceneFromMemory)->Unit(benchmark::kMicrosecond);

void BM_ProtobufParseOnly(benchmark::State& state) {
  const std::string bytes = TreeMessage().SerializeAsString();
  for (auto _ : state) {
    google::protobuf::ArenaOptions options;
    options.start_block_size = 256;
    options.max_block_size = 8192;
    google::protobuf::Arena arena(options);
    auto* message = google::protobuf::Arena::Create<SceneEditorPb::SceneManager>(&arena);
    if (!message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
      state.SkipWithError("the scene did not parse");
    }
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ProtobufParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Scene
