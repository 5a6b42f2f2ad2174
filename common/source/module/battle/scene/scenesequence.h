#pragma once
// Image sequence nodes: numbered frame pictures streamed out of the ".sra"
// package of the node's folder (the folder of its file path plus ".sra"),
// the frame of the node's local frame (key 2 x frame) shown on a 3-D
// sprite with the offset, size and scale its file name gives. Going back
// in time rewinds the package at once; past the last frame the last one
// stays. A package that cannot be read or holds no frame leaves the node
// ready at once, drawing nothing.

#include <cstdint>
#include <memory>

#include "common/source/module/battle/scene/scenefileholder.h"
#include "common/source/module/battle/scene/srapackage.h"
#include "engine/drawer/drawer3d.h"

namespace Scene {

class SceneSraBase : public SceneFileHolder {
 public:
  using SceneFileHolder::SceneFileHolder;
  ~SceneSraBase() override;
  void Setup() override;
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // Without a package, or with one ready, ended or failed; otherwise the
  // package is polled once.
  bool IsReady() override;

  const SraPackage* GetPackage() const { return package_.get(); }
  const Drawing::Texture* GetFrameTexture() const { return frame_; }

 protected:
  virtual dav::RenderNode* DrawFrame(SceneDrawParam& param) {
    (void)param;
    return nullptr;
  }
  void Release();

  std::unique_ptr<SraPackage> package_;
  Drawing::Texture* frame_ = nullptr;  // the package's
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  uint8_t* image_ = nullptr;  // the package's file, freed after it
  int32_t width_ = 0;
  int32_t height_ = 0;
  float scale_ = 0.0f;
};

class SceneSra final : public SceneSraBase {
 public:
  using SceneSraBase::SceneSraBase;
  const dav::Sprite3d& GetSprite() const { return sprite_; }

 protected:
  dav::RenderNode* DrawFrame(SceneDrawParam& param) override;

 private:
  dav::Sprite3d sprite_;
};

}  // namespace Scene
