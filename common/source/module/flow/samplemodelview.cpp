#include "common/source/module/flow/samplemodelview.h"

#include <vector>

#include "common/source/module/flow/sampledatafile.h"
#include "engine/collada/colladaimport.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"
#include "native/log.h"

namespace {

// Where the imported model stands: to the right of the cube, on the
// default camera's line of sight.
constexpr float kImportedX = 95.0f;
constexpr float kImportedY = 50.0f;

}  // namespace

SampleModelView::SampleModelView() = default;
SampleModelView::~SampleModelView() = default;

void SampleModelView::Start() {
  StartImportedModel();
  const std::vector<uint8_t> model = ReadSampleDataFile(kModelPath);
  if (model.empty()) return;
  auto drawer = std::make_unique<dav::ModelDrawer>();
  try {
    if (!dav::ReadModel(model.data(), model.size(), drawer.get())) return;
    const std::vector<uint8_t> animations = ReadSampleDataFile(kAnimationPath);
    if (!animations.empty()) {
      dav::ApplyAnimationLibrary(drawer.get(),
                                 dav::ReadAnimationLibrary(animations.data(), animations.size()));
    }
  } catch (const std::exception& e) {
    native::Log("## SampleModelView::Start - %s (%s)\n", e.what(), kModelPath);
    return;
  }
  drawer->GetScene()->animate = true;
  drawer_ = std::move(drawer);
}

void SampleModelView::StartImportedModel() {
  const std::vector<uint8_t> document = ReadSampleDataFile(kColladaPath);
  if (document.empty()) return;
  // Damage is reported by the importer; identical vertices are merged.
  dav::Scene* scene = dav::collada::Import(document.data(), document.size(), true);
  if (scene == nullptr) return;
  scene->animate = true;
  imported_ = std::make_unique<dav::ModelDrawer>();
  imported_->SetScene(scene);
  imported_->SetPosition(kImportedX, kImportedY, 0.0f);
}

void SampleModelView::Draw() {
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (!layer || !layer->scene) return;
  if (drawer_) layer->Draw(drawer_.get());
  if (imported_) layer->Draw(imported_.get());
}

void SampleModelView::End() {
  drawer_.reset();
  imported_.reset();
}
