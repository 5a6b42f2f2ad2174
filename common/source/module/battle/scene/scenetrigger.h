#pragma once
// Nodes that carry no picture but mark moments of the scene's timeline.
//
// A UI trigger tells the battle's display, once per play, to switch or
// animate (its kind: 0 "On", 1 "Off", 2 "FadeIn", 3 "FadeOut", 4
// "SlideIn", 5 "SlideOut"); it fires from the draw traversal, so only
// while the node is shown. Stop-in and stop-out triggers are plain frame
// markers that single cut-ins read (the manager keeps the first of each).
// Chapters end the scene: from its start on, an end chapter asks the top
// manager to end on the first frame no voice plays; a result chapter asks
// for the result at once and then ends like an end chapter. The manager
// answers each request once per play. Children of these nodes are never
// drawn.

#include "common/source/module/battle/scene/scenenode.h"

namespace Scene {

class SceneUiTrigger : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void OnStart() override { fired = false; }
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // UITriggerNode.ui_trigger_kind as the file holds it, also a value
  // outside the kinds above.
  int32_t GetUiKind() const;
  bool HasFired() const { return fired; }

 private:
  bool fired = false;
};

class SceneStopTriggerBase : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
};

class SceneStopInTrigger : public SceneStopTriggerBase {
 public:
  using SceneStopTriggerBase::SceneStopTriggerBase;
};

class SceneStopOutTrigger : public SceneStopTriggerBase {
 public:
  using SceneStopTriggerBase::SceneStopTriggerBase;
};

class SceneEndChapter : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void OnStart() override { fired = false; }
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

 protected:
  // The first frame at or after the chapter's start while unfired.
  virtual void OnReached() { fired = true; }
  bool fired = false;
};

class SceneResultChapter : public SceneEndChapter {
 public:
  using SceneEndChapter::SceneEndChapter;

 protected:
  // Asks for the result on every frame until the end (the manager answers
  // once).
  void OnReached() override;
};

}  // namespace Scene
