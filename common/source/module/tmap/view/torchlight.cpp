#include "common/source/module/tmap/view/torchlight.h"

#include <cmath>
#include <numbers>

#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/view/background.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/math/quaternion.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"

namespace TMap {

namespace {

dav::Scene* TorchScene() {
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  return layer != nullptr ? layer->scene : nullptr;
}

// Marks `light` changed and brings its world transform up to date.
void MarkTorchChanged(dav::Light* light) {
  light->worldDirty = true;
  light->Invalidate();
  dav::RenderNode::UpdateSubtree(light, false);
}

// Straight down: -90 degrees about x turns the light's -z onto -y.
dav::math::Quaternion TorchDownward() {
  const float half = -std::numbers::pi_v<float> / 4.0f;
  return {std::sin(half), 0.0f, 0.0f, std::cos(half)};
}

}  // namespace

TorchLight::TorchLight(CellPos cell) : Task(kTypeId, false), cell_(cell) {}

TorchLight::TorchLight(Unit* unit) : Task(kTypeId, false), unit_(unit) {}

TorchLight::~TorchLight() = default;

dav::Light* TorchLight::FindLight() {
  dav::Scene* scene = TorchScene();
  return scene != nullptr ? scene->FindLight(kLightName) : nullptr;
}

void TorchLight::SetupTorch() {
  dav::Scene* scene = TorchScene();
  if (scene == nullptr) return;
  scene->DeleteAllLights();
  dav::Light* light = scene->CreateLight(kLightName);
  if (light == nullptr) return;
  light->type = dav::Light::kSpot;
  light->color = {1.0f, 1.0f, 1.0f};
  light->intensity = 1.0f;
  light->decayStart = 1000.0f;
  light->nearAttenuationStart = 0.0f;
  light->nearAttenuationEnd = kHeight;
  light->farAttenuationStart = 0.0f;
  light->farAttenuationEnd = kHeight;
  light->innerConeAngle = std::numbers::pi_v<float> / 24.0f;
  light->outerConeAngle = std::numbers::pi_v<float> / 12.0f;
  const dav::math::Vector3 origin{0.0f, kHeight, 0.0f};
  if (!(light->position == origin)) light->position = origin;
  const dav::math::Quaternion down = TorchDownward();
  if (!(light->orientation == down)) light->orientation = down;
  MarkTorchChanged(light);
}

void TorchLight::Initialize(const TaskParam& param) {
  (void)param;
  if (unit_ != nullptr || (cell_.x >= 0 && cell_.y >= 0)) {
    SetupTorch();
  } else {
    End();
  }
}

void TorchLight::Update(const TaskParam& param) {
  (void)param;
  if (GetState() == kEnded) return;
  dav::Light* light = FindLight();
  const dav::Scene* scene = TorchScene();
  if (light == nullptr || (scene != nullptr && scene->lights.size() > 1)) {
    // The map's own lights came back: another torch ended, or the
    // background lit the map it switched to after the stage had set the
    // torch up (its lights join the scene's instead of replacing them).
    SetupTorch();
    return;
  }
  dav::math::Vector3 point;
  if (unit_ != nullptr) {
    point = unit_->cell.ToWorld(true);
    point.x += unit_->cellOffset[0];
    point.z += unit_->cellOffset[1];
  } else {
    point = cell_.ToWorld(true);
  }
  const dav::math::Vector3 above{point.x, kHeight, point.z};
  if (light->position == above) return;
  light->position = above;
  MarkTorchChanged(light);
}

void TorchLight::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  TaskRegistry* root = GetRoot();
  auto* stage = root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  Background* background = stage != nullptr ? stage->GetBackground() : nullptr;
  if (dav::Scene* scene = TorchScene(); scene != nullptr && background != nullptr) {
    // The map's lights alone, as its light records give them.
    scene->DeleteAllLights();
    background->SetupLights();
  }
}

}  // namespace TMap
