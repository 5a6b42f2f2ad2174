#pragma once
// Effect nodes: a particle effect package of the scene's data played by
// one instance that the node drives frame by frame from its own clock
// (the instance's own clock stands still), drawn into the node's 3-D or
// 2-D layer. A 3-D effect may follow a named node of the scene; switching
// effects name their package by an effect code that the unit or the
// background may choose.
//
// Loading runs on the scene-loading thread; everything else on the main
// thread.

#include <memory>
#include <string>

#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/scenefileholder.h"

namespace dav {
class ModelDrawer;
}  // namespace dav

namespace dav::effect {
class EffectFactory;
class EffectDrawer;
class EffectDrawer2d;
class PlayingEffect;
}  // namespace dav::effect

namespace Scene {

class SceneEffectBase : public SceneFileHolder, public ISeHolder {
 public:
  // Takes the model of its last attach-model child as the model its
  // effect's model nodes show.
  SceneEffectBase(SceneEditorPb::BaseNode& message, SceneManager* owner);
  ~SceneEffectBase() override;

  // Hidden while the unit stands 13.1 or more above its ground, when the
  // node asks for that (variation_mask bit 23).
  bool IsVisible(SceneDrawParam& param) override;
  // Loads the package and makes the instance.
  void Setup() override;
  // Finds the node to follow and marks it referenced.
  void AfterSetup() override;
  void StopSe() override;

  // The stem of the file with ".fgv".
  std::string GetFileName() const override;
  // "data/" + the file's folder + GetFileName.
  std::string GetFilePath() const override;

  dav::effect::EffectFactory* GetEffectFactory() const { return effectFactory.get(); }
  virtual dav::effect::PlayingEffect* GetPlayingEffect() const = 0;
  SceneNodeContainer* GetLinkedNode() const { return linkedNull; }
  dav::ModelDrawer* GetAttachModel() const { return attachModel; }

 protected:
  // The package (or packages) of the node.
  virtual void LoadEffect();
  virtual void CreateEffectInstance() = 0;
  // Heat haze switch and scale, sound volume, at the local frame.
  void ApplyEffectParam(dav::effect::PlayingEffect& effect);
  // One 3-D instance drawn as the node: camera, parameters, transform and
  // layer; the render node the layer gives it.
  dav::RenderNode* DrawInstance(dav::effect::EffectDrawer& effect, SceneDrawParam& param);
  // The instance shows the node's content frame.
  void SetFrame(dav::effect::PlayingEffect& effect);

  std::shared_ptr<dav::effect::EffectFactory> effectFactory;
  dav::ModelDrawer* attachModel = nullptr;  // a child's
  SceneNodeContainer* linkedNull = nullptr;
};

class SceneEffect : public SceneEffectBase {
 public:
  using SceneEffectBase::SceneEffectBase;
  ~SceneEffect() override;

  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // Follows the linked node's world position.
  void AfterDraw() override;
  dav::effect::PlayingEffect* GetPlayingEffect() const override;

 protected:
  void CreateEffectInstance() override;

  std::unique_ptr<dav::effect::EffectDrawer> instance;
};

class SceneEffect2d : public SceneEffectBase {
 public:
  using SceneEffectBase::SceneEffectBase;
  ~SceneEffect2d() override;

  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  dav::effect::PlayingEffect* GetPlayingEffect() const override;

 protected:
  void CreateEffectInstance() override;

  std::unique_ptr<dav::effect::EffectDrawer2d> instance;
};

// The package below "data/battle/effects/" named by the effect code
// (group, number, type and variation of the message); the unit's effect
// codes and the background's numbers may rewrite it before loading.
class SceneSwitchingEffect : public SceneEffect {
 public:
  using SceneEffect::SceneEffect;

  // Unit code, background numbers, then: plays only with a code.
  void Prepare() override;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;

  // group x 1,000,000 + number x 10,000 + variation x 100.
  virtual uint32_t GetEffectCode() const;
  // The letter bits (27 to 31) are dropped.
  virtual void SetEffectCode(uint32_t code);
};

// A switching effect that plays only when the record asks for the
// special effect.
class ScenePrismveilCurtain : public SceneSwitchingEffect {
 public:
  using SceneSwitchingEffect::SceneSwitchingEffect;
  void Prepare() override;
};

}  // namespace Scene
