#include "common/source/module/battle/scene/scenesequence.h"

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/drawerstore.h"
#include "common/source/module/battle/scene/srapackage.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/file/file.h"
#include "engine/layer/layer.h"
#include "native/log.h"

namespace Scene {
namespace {

// The longest a backwards rewind waits for frames still being inflated:
// ten seconds of frames; a package that never settles is dropped.
constexpr int kRewindFrameLimit = 600;

}  // namespace

SceneSraBase::~SceneSraBase() { Release(); }

void SceneSraBase::Release() {
  package_.reset();
  if (image_ != nullptr) File::FreeBuffer(image_);
  image_ = nullptr;
  frame_ = nullptr;
}

void SceneSraBase::Setup() {
  Release();
  Btl::SraLoad load = Btl::LoadSra(GetFilePath());
  package_ = std::move(load.package);
  image_ = load.buffer;
  if (package_ == nullptr || package_->GetState() == SraPackage::kFailed) {
    Release();
    return;
  }
  package_->Request(2 * GetLocalFrame());
}

void SceneSraBase::Advance(float step) {
  (void)step;
  if (package_ == nullptr) return;
  const int32_t key = 2 * GetLocalFrame();
  if (key < package_->GetWantedKey() && package_->GetState() != SraPackage::kIdle) {
    package_->Rewind();
    int frames = 0;
    while (package_->GetState() != SraPackage::kIdle &&
           package_->GetState() != SraPackage::kFailed) {
      if (++frames > kRewindFrameLimit) {
        native::Log("DataWarning !!! : image sequence %s did not rewind\n", GetFilePath().c_str());
        Release();
        return;
      }
      package_->Poll();
      if (package_->GetState() == SraPackage::kIdle) break;
      WaitFrame();
    }
    package_->Request(key);
    frame_ = nullptr;
  }
  if (package_->GetState() == SraPackage::kReady) {
    frame_ = package_->GetFrame(key, &offsetX_, &offsetY_, &width_, &height_, &scale_);
  }
  package_->Poll();
}

dav::RenderNode* SceneSraBase::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (package_ == nullptr || frame_ == nullptr) return nullptr;
  return DrawFrame(param);
}

bool SceneSraBase::IsReady() {
  if (package_ == nullptr) return true;
  const int32_t state = package_->GetState();
  if (state == SraPackage::kReady || state == SraPackage::kEnded || state == SraPackage::kFailed)
    return true;
  package_->Poll();
  return false;
}

dav::RenderNode* SceneSra::DrawFrame(SceneDrawParam& param) {
  ApplyTransform3d(sprite_, param, false, true);
  sprite_.SetTexture(frame_->texture);
  Store(sprite_.pivot,
        dav::math::Vector3{static_cast<float>(offsetX_), 0.0f, static_cast<float>(offsetY_)},
        sprite_);
  Store(sprite_.size, dav::math::Vector2{static_cast<float>(width_), static_cast<float>(height_)},
        sprite_);
  const dav::math::Scale3 scaled{sprite_.scale.x * scale_, sprite_.scale.y * scale_,
                                 sprite_.scale.z * scale_};
  Store(sprite_.scale, scaled, sprite_);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&sprite_, param.parentRenderNode);
}

}  // namespace Scene
