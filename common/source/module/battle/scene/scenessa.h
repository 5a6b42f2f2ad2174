#pragma once
// Sprite animation nodes: an EXS animation of a package (the node's
// directory path below "data/" plus ".zip"; a mirrored scene prefers the
// "_r" textures) played in step with the scene's frames, drawn in 3-D, in
// 2-D or turned to the camera. The animation id is fixed when the node is
// built; the mouth pattern follows the node's pattern timeline, or, for a
// face (a package whose folder ends with "_lip") a cut-in has given a
// voice, the level of that voice's channel. The content frame (local
// frame plus the node's frame offset) may loop over a frame range for a
// number of frames before running on. A package or animation that does not
// load leaves the node drawing nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/battle/lipsync.h"
#include "common/source/module/battle/scene/scenefileholder.h"
#include "common/source/module/battle/scene/scenenode.h"
#include "engine/exs/ssadrawer.h"
#include "engine/exs/ssaplayerwrapper.h"

namespace Scene {

class ILipSyncVoice;

// The frame an animation shows at content frame f: with the loop on,
// frames s .. s + n - 1 (s the loop start, n the frames spent looping)
// repeat the range s .. e - 1, and later frames run on after it.
int32_t SsaLoopFrame(int32_t f, bool loop, int32_t start, int32_t end, int32_t count);

class SceneSsaBase : public SceneDirectoryHolder {
 public:
  SceneSsaBase(SceneEditorPb::BaseNode& node, SceneManager* manager);
  ~SceneSsaBase() override;
  void Setup() override;
  void Advance(float step) override;
  dav::RenderNode* FindRenderNode(const std::string& name) override;
  bool CanFlip() const override { return IsUnitAssigned(); }

  dav::SsaPlayerWrapper* GetPlayer() const { return player_.get(); }
  // The package's folder ends with "_lip": the animation is a face whose
  // mouth a voice can drive.
  bool IsLipSync() const { return lipSyncFace_; }
  int32_t GetAnimationId() const { return animationId_; }
  // Attaches the voice whose level moves the mouth (none detaches it); a
  // voice attached is marked as a cut-in voice. Not owned: the voice
  // belongs to the same scene tree.
  void SetLipSyncVoice(ILipSyncVoice* voice);
  ILipSyncVoice* GetLipSyncVoice() const { return lipSyncVoice_; }
  const Btl::LipSyncController& GetLipSync() const { return lipSync_; }

 protected:
  virtual void OnPlayerLoaded() {}
  // The drawer classes make (and drop) their drawer bound to the player.
  virtual void MakeDrawer() {}
  virtual void DropDrawer() {}

  std::unique_ptr<dav::SsaPlayerWrapper> player_;
  ILipSyncVoice* lipSyncVoice_ = nullptr;
  Btl::LipSyncController lipSync_;
  int32_t animationId_ = 0;
  bool lipSyncFace_ = false;
};

class SceneSsa final : public SceneSsaBase {
 public:
  using SceneSsaBase::SceneSsaBase;
  ~SceneSsa() override { DropDrawer(); }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

 protected:
  void MakeDrawer() override;
  void DropDrawer() override { drawer_.reset(); }

 private:
  std::unique_ptr<dav::SsaDrawer3d> drawer_;
};

class SceneSsa2d : public SceneSsaBase {
 public:
  using SceneSsaBase::SceneSsaBase;
  ~SceneSsa2d() override { DropDrawer(); }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

 protected:
  void MakeDrawer() override;
  void DropDrawer() override { drawer_.reset(); }

 private:
  std::unique_ptr<dav::SsaDrawer2d> drawer_;
};

// The face of a general cut-in: the lip-sync package of a character
// ("data/battle/cutin/general_chara/<name>_lip"), whose part "chara_top"
// carries the part of the cut-in's situation (its clip name).
class SceneGeneralCharaSsa final : public SceneSsa2d {
 public:
  using SceneSsa2d::SceneSsa2d;
  std::string GetFileName() const override { return charaName_; }
  std::string GetFilePath() const override;
  void SetCharaName(const std::string& value) { charaName_ = value; }
  void SetSituation(int value) { situation_ = value; }
  const std::string& GetCharaName() const { return charaName_; }
  int GetSituation() const { return situation_; }

 protected:
  void OnPlayerLoaded() override;

 private:
  int situation_ = 0;
  std::string charaName_;
};

class SceneSsaBillboard final : public SceneSsaBase {
 public:
  using SceneSsaBase::SceneSsaBase;
  ~SceneSsaBillboard() override { DropDrawer(); }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

 protected:
  void MakeDrawer() override;
  void DropDrawer() override { drawer_.reset(); }

 private:
  std::unique_ptr<dav::SsaDrawerBillboard> drawer_;
};

}  // namespace Scene
