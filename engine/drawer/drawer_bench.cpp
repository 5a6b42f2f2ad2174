// The per-frame cost of an unchanged drawer: DrawerBase::Draw takes a
// pooled render object, assigns the template, links it and lists it; the
// deletion ring turns every frame as in the render core. A sprite with a
// texture binding and a colour-corrected one (whose frame objects each get
// their own colour-matrix block) are measured.

#include <benchmark/benchmark.h>

#include "engine/drawer/sprite.h"
#include "engine/renderer/devicetexture.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

constexpr int kDrawsPerFrame = 1000;

void BM_DrawUnchangedSprite(benchmark::State& state) {
  auto* scene = new Scene("drawer bench");
  Scene::UpdateAll(0.0f);
  Texture texture;
  Sprite sprite;
  sprite.textureBinding.texture = &texture;
  sprite.SetSize(64, 64);
  sprite.SetPosition(10, 20);
  if (state.range(0) != 0) {
    sprite.colorCorrection.enable = true;
    sprite.colorCorrection.brightness = 0.5f;
  }
  sprite.Draw(nullptr, scene);  // the one rebuild
  int drawn = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sprite.Draw(nullptr, scene));
    if (++drawn == kDrawsPerFrame) {
      scene->renderList.clear();
      scene->EndFrame();
      drawn = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  Scene::DeleteLater(scene);
  Scene::UpdateAll(0.0f);
}
BENCHMARK(BM_DrawUnchangedSprite)->Arg(0)->Arg(1)->ArgName("colorCorrected");

}  // namespace
}  // namespace dav
