#pragma once
// Post-effect nodes: requests for full-screen effects of the layer they
// draw into (blur, bloom, motion blur, radial blur, wind blur, colour
// correction, heat haze, vignette and the overdrive glow). They draw
// nothing, nor their children; each draw evaluates the node's timelines
// at its local frame and writes them into the layer's post-effect
// parameters, whose chain renders them.
//
// Every effect but the colour correction has a requested flag (the
// effect's enable switch of the layer); a node writes only while it is
// clear and sets it, so the first node drawn in a frame wins. The colour
// correction is skipped while the layer's correction is already on. Each
// top-level scene draw first turns off what scene nodes requested in the
// previous draw, so an effect lasts exactly as long as a node asks for it
// and settings made by others are left alone.

#include "common/source/module/battle/scene/scenenode.h"

namespace Scene {

// Turns off the effects scene nodes requested since the last call, on
// the layers still alive. Main thread: the scene manager calls it before
// each scene draw and when a top-level scene is discarded there, the
// battle when it stops drawing scenes.
void ClearPostEffectRequests();

class ScenePostEffect : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) final;

 protected:
  virtual void Request(dav::Layer& layer, const SceneDrawParam& param) = 0;
  float Frame() const { return static_cast<float>(GetLocalFrame()); }
};

class SceneGaussianBlur : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

// Sets the bloom (the layer's glow) with its blur from the Gaussian
// message, not the plain blur.
class SceneBloom final : public SceneGaussianBlur {
 public:
  using SceneGaussianBlur::SceneGaussianBlur;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

// The layer's afterimage; its history restarts when the previous draw had
// no motion blur.
class SceneMotionBlur final : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

class SceneConcentratedBlur final : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

// The angle is given in degrees and sent in radians.
class SceneWindBlur final : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

// The node's own blend values (switches and values) become the layer's.
class SceneLayerColorCorrection final : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

// The strength is given in percent.
class SceneHeatHazeOption final : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

class SceneVignetting final : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

// The overdrive glow; its accumulation restarts when the previous draw
// had none.
class SceneOverglow final : public ScenePostEffect {
 public:
  using ScenePostEffect::ScenePostEffect;

 protected:
  void Request(dav::Layer& layer, const SceneDrawParam& param) override;
};

}  // namespace Scene
