#pragma once
// The nodes that turn one attack into pictures, camera shake and hit
// reports. A bullet action takes the shot of its slot from the scene
// record (which effect, which bullet model, which unit fired) and loads
// the bullet effect, the background's bomb effect and the bullet model;
// its bullet-trigger children play those where the shot lands, start the
// camera shake at the frames the effect names and report the hit once. A
// hit trigger reports a hit at its frame without any effect.
//
// Prepare and Setup run on the scene-loading thread; the rest on the main
// thread.

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/scenefirearm.h"
#include "common/source/module/battle/scene/scenerecord.h"

namespace dav {
class ModelDrawer;
}

namespace Scene {

// The shot tables a bullet node searches (flag bits 13 to 16) and the code
// letters it accepts (bits 17 to 22; 'c' is never accepted).
bool IsShotCategoryEnabled(uint32_t flags, int letterIndex);
// The shot draws its special variant.
bool IsSpecialShot(const ShotEntry& entry);
// The first entry of the tables the flags choose whose key matches and
// whose letter is enabled; `ok` tells whether it may play.
const ShotEntry* FindShotEntry(const SceneRecord& record, uint32_t flags, int32_t key, bool* ok);
// The text of a packed effect code ("INVALID_ID" for 0).
std::string EffectCodeText(uint32_t code);

class SceneBulletAction : public SceneSwitchingEffect {
 public:
  using SceneSwitchingEffect::SceneSwitchingEffect;
  ~SceneBulletAction() override;

  // Picks the shot entry; without a playable one the node (and its
  // children) stays inactive.
  void Prepare() override;
  // Bullet model, effect code, bomb effect, bullet effect.
  void Setup() override;
  // Gives its children the action's transform; draws nothing itself.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

  // "<letter><group>_<number>_<kind>_<variation>.fgv" below
  // "data/battle/effects/99_bullet/".
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  // With the letter bits of the message's letter.
  uint32_t GetEffectCode() const override;
  void SetEffectCode(uint32_t code) override;

  // The bullet kind of the file name: the message's kind turned by the
  // background and by a special shot.
  int GetBulletKind() const;
  // The bomb effect file of a code for the scene's background; empty when
  // the background has none.
  std::string GetBombPath(uint32_t code) const;

  const ShotEntry& GetShotEntry() const { return shotEntry; }
  const std::shared_ptr<dav::effect::EffectFactory>& GetBombFactory() const { return bombFactory; }
  dav::ModelDrawer* GetBulletModel() const { return bulletModel.get(); }
  float GetVolumeFactor() const { return volumeFactor; }
  // A trigger's instance drawn as the action's own effect would be:
  // camera, effect parameters, the action's transform and layer.
  void PrepareChildInstance(dav::effect::EffectDrawer& effect, SceneDrawParam& param);

 protected:
  // The action keeps no instance: each trigger makes its own.
  void CreateEffectInstance() override {}

 private:
  int32_t BombValue(uint32_t code) const;

  ShotEntry shotEntry;
  std::shared_ptr<dav::effect::EffectFactory> bombFactory;
  std::unique_ptr<dav::ModelDrawer> bulletModel;
  float volumeFactor = 1.0f;
};

class SceneBulletTrigger : public SceneNodeContainer, public SceneFirearm, public ISeHolder {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  ~SceneBulletTrigger() override;

  bool IsActiveFrame(int localFrame) const override;
  void OnStart() override { startedShakeFrames.clear(); }
  // Shows the hit frame, starts the shakes due and reports the hit.
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // Links to the parent bullet action; inactive without an active one.
  void Prepare() override;
  // Hit and bomb instances from the action's packages, and a copy of its
  // bullet model.
  void Setup() override;
  // Shifted by the hit frame when the message asks for it.
  int GetLocalFrame() const override;
  int GetContentFrame() const override;
  void StopSe() override;

  bool IsArmed() const override;
  bool IsPrimary() const override { return false; }
  int64_t GetAbsoluteFrame() const override { return GetAbsoluteStartFrame(); }
  int GetShotNo() const override;
  int GetUnitIndex() const override;
  void Fire() override;

  dav::effect::EffectDrawer* GetHitInstance() const { return hitInstance.get(); }
  dav::effect::EffectDrawer* GetBombInstance() const { return bombInstance.get(); }
  dav::ModelDrawer* GetBulletModelCopy() const { return bulletModelCopy.get(); }

 private:
  bool IsBombAllowed() const;
  int HitFrameShift() const;
  dav::RenderNode* DrawInstance(dav::effect::EffectDrawer& effect, SceneDrawParam& param);

  SceneBulletAction* bulletAction = nullptr;
  std::unique_ptr<dav::effect::EffectDrawer> hitInstance;
  std::unique_ptr<dav::effect::EffectDrawer> bombInstance;
  std::unique_ptr<dav::ModelDrawer> bulletModelCopy;
  std::vector<int> startedShakeFrames;
};

class SceneHitTrigger : public SceneNodeContainer, public SceneFirearm {
 public:
  using SceneNodeContainer::SceneNodeContainer;

  void OnStart() override { fired = false; }
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

  bool IsArmed() const override { return IsActive(); }
  bool IsPrimary() const override { return true; }
  int64_t GetAbsoluteFrame() const override { return GetAbsoluteStartFrame(); }
  int GetShotNo() const override;
  int GetUnitIndex() const override;
  void Fire() override;
};

}  // namespace Scene
