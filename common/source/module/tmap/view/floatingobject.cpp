#include "common/source/module/tmap/view/floatingobject.h"

#include <algorithm>

#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/view/backgroundmodel.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"
#include "native/log.h"

namespace TMap {

namespace {
constexpr const char* kFloatingFolder = "data/tmap/bg/";
}  // namespace

FloatingObject::FloatingObject() = default;

FloatingObject::~FloatingObject() {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
}

bool FloatingObject::SetName(const std::string& name) {
  if (state_ < kIdle) return false;
  if (name.empty()) {
    if (name_.empty() && model_ == nullptr) return true;
    name_.clear();
    TaskRegistry* root = GetRoot();
    if (root == nullptr ||
        root->StartTiming(kTimingOut, 0.0f, kOutSeconds, this, false, true) == nullptr) {
      Drop();
    }
    state_ = kFading;
    return true;
  }
  if (name != name_) {
    name_ = name;
    state_ = kStart;
  }
  return true;
}

void FloatingObject::Drop() {
  model_.reset();
  partAlpha_.clear();
  alpha_ = 0.0f;
}

void FloatingObject::Update() {
  switch (state_) {
    case kStart: {
      if (name_.empty()) {
        Drop();
        state_ = kIdle;
        break;
      }
      ResourceManager* manager = FindResourceManager(GetRoot());
      const std::string path = kFloatingFolder + name_ + ".zip";
      package_ = manager != nullptr ? manager->LoadZip(path.c_str(), nullptr, 0, false) : nullptr;
      state_ = package_ != nullptr ? kWaitPackage : kFailed;
      break;
    }
    case kWaitPackage:
      if (package_ == nullptr || package_->IsFailed()) {
        state_ = kFailed;
      } else if (package_->IsReady()) {
        state_ = kStartModel;
      }
      break;
    case kStartModel: {
      // The model shown before goes with its fade state.
      if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
      Drop();
      model_ = std::make_unique<dav::ModelDrawer>();
      uint32_t size = 0;
      const uint8_t* data = package_->GetEntryData(0, &size);
      std::string error;
      // Reading builds device buffers: it runs here, on the main thread.
      const bool read = ReadBackgroundModel(data, size, model_.get(), &error);
      if (!error.empty()) {
        native::Log("[TMapFloatingObject] %s: %s\n", name_.c_str(), error.c_str());
      }
      const bool loaded = read && model_->GetScene() != nullptr;
      if (!loaded) {
        package_.reset();
        Drop();
        state_ = kFailed;
        break;
      }
      FinishModel();
      package_.reset();
      TaskRegistry* root = GetRoot();
      if (root == nullptr ||
          root->StartTiming(kTimingIn, 0.0f, kInSeconds, this, false, true) == nullptr) {
        alpha_ = 1.0f;
      }
      state_ = kFading;
      break;
    }
    case kFading: {
      TaskRegistry* root = GetRoot();
      if (root == nullptr ||
          (!root->IsTimingActive(kTimingIn, this) && !root->IsTimingActive(kTimingOut, this))) {
        state_ = kIdle;
      }
      break;
    }
    case kIdle:
      break;
    case kFailed:
    default:
      native::Log("[TMapFloatingObject] マップ背景浮遊物(%s)の読み込みに失敗しました。\n",
                  name_.c_str());
      package_.reset();
      state_ = kIdle;
      break;
  }
}

void FloatingObject::FinishModel() {
  dav::Scene* scene = model_->GetScene();
  scene->animate = true;
  BindPackageTextures(package_.get(), scene, {});
  model_->SetPosition(0.0f, 0.0f, 0.0f);
  model_->renderObject.priority = kDrawPriority;
  partAlpha_.clear();
  for (const dav::RenderObject* object : scene->renderObjects) {
    partAlpha_.push_back(object != nullptr ? object->GetMaterial().alpha : 0.0f);
  }
  alpha_ = 0.0f;
  model_->MarkDirty();
}

void FloatingObject::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  const float t = timing->progress;
  const bool done = timing->IsFinished() || t >= 1.0f;
  if (timing->key.id == kTimingIn) {
    alpha_ = done ? 1.0f : t;
  } else if (timing->key.id == kTimingOut) {
    alpha_ = 1.0f - t;
    if (done) Drop();
  }
}

bool FloatingObject::Draw() {
  if (model_ == nullptr || state_ < kFading || state_ > kIdle) return false;
  dav::Scene* scene = model_->GetScene();
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (scene == nullptr || layer == nullptr || layer->scene == nullptr) return false;
  const size_t count = std::min(scene->renderObjects.size(), partAlpha_.size());
  for (size_t i = 0; i < count; ++i) {
    if (dav::RenderObject* object = scene->renderObjects[i]) {
      object->GetMaterial().alpha = alpha_ * partAlpha_[i];
    }
  }
  model_->MarkDirty();
  layer->Draw(model_.get());
  return true;
}

}  // namespace TMap
