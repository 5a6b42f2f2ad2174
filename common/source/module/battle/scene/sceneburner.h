#pragma once
// Effects of three parts (start, main and end) and the burners that play
// them: a burner trigger on an action scene's timeline drives every burner
// source of its pair in that action scene, frame by frame: the start
// effect from its first frame for the start effect's own length, the main
// effect through the trigger's duration, then the end effect for its
// length. Normal and accel burners only pair with their own kind.

#include <climits>
#include <memory>

#include "common/source/module/battle/scene/sceneeffect.h"

namespace Scene {

class SceneTriEffectSource : public SceneEffect {
 public:
  using SceneEffect::SceneEffect;
  ~SceneTriEffectSource() override;

  void StopSe() override;
  // The lifetime of the start or end effect in frames: INT_MAX for an
  // endless one, 0 without it.
  int GetStartLength() const;
  int GetEndLength() const;

  dav::effect::EffectDrawer* GetStartInstance() const { return startInstance.get(); }
  dav::effect::EffectDrawer* GetEndInstance() const { return endInstance.get(); }

 protected:
  void LoadEffect() override;
  void CreateEffectInstance() override;

  std::shared_ptr<dav::effect::EffectFactory> startFactory;
  std::shared_ptr<dav::effect::EffectFactory> endFactory;
  std::unique_ptr<dav::effect::EffectDrawer> startInstance;
  std::unique_ptr<dav::effect::EffectDrawer> endInstance;
};

// Loads its three effects but plays and draws none: no trigger drives it.
class SceneTriEffect : public SceneTriEffectSource {
 public:
  using SceneTriEffectSource::SceneTriEffectSource;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
};

class SceneBurnerSource : public SceneTriEffectSource {
 public:
  enum Part { kStart, kMain, kEnd, kPartCount };

  using SceneTriEffectSource::SceneTriEffectSource;

  // The three parts follow the attach model; their frames come from the
  // triggers.
  void Advance(float step) override;
  // The frames the triggers set this frame become the shown ones; a part
  // no trigger set shows nothing.
  void AfterAdvance() override;
  // Start, end, then main; the main effect's render node.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

  void SetPendingFrame(Part part, int frame) { pending[part] = frame; }
  // -1 while the part shows nothing.
  int GetShownFrame(Part part) const { return shown[part]; }

 private:
  int pending[kPartCount] = {-1, -1, -1};
  int shown[kPartCount] = {-1, -1, -1};
};

class SceneNormalBurnerSource : public SceneBurnerSource {
 public:
  using SceneBurnerSource::SceneBurnerSource;
};

class SceneAccelBurnerSource : public SceneBurnerSource {
 public:
  using SceneBurnerSource::SceneBurnerSource;
};

class SceneBurnerTrigger : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;

  // The burner sources of its pair in the nearest action scene above it.
  void AfterSetup() override;
  // While shown: tells each source which part shows which frame.
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

  virtual int GetSourceKind() const = 0;
  const SceneNodeList& GetSources() const { return sources; }
  int GetEndLength() const { return endLength; }

 private:
  SceneNodeList sources;
  int endLength = 0;
};

class SceneNormalBurnerTrigger : public SceneBurnerTrigger {
 public:
  using SceneBurnerTrigger::SceneBurnerTrigger;
  int GetSourceKind() const override { return 70; }
};

class SceneAccelBurnerTrigger : public SceneBurnerTrigger {
 public:
  using SceneBurnerTrigger::SceneBurnerTrigger;
  int GetSourceKind() const override { return 72; }
};

}  // namespace Scene
