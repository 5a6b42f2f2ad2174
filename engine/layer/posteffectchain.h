#pragma once
// The post-effect chain of a layer: the passes that run over the layer's
// rendered image (overglow filter, glow, afterimage, heat haze, blur
// filter, concentrated blur, vignetting, wind blur, flip, FXAA, in that
// order), each enabled by the layer's own fields and, for five of them, by
// the draw manager's global switches.
//
// This is the frame of the chain that the draw manager and the off-screen
// layers drive: set up for a layer and a size, drawn once per frame after
// the layer has been rendered, asked for the layer holding its result, and
// released before the layer goes. No pass is implemented yet, so the
// result is always the layer's own image; a draw still consumes the
// layer's one-shot requests and its heat-haze drawers, as a full chain
// does.

#include "engine/math/size2.h"

namespace dav {

class Layer;
class Renderer;

class PostEffectChain {
 public:
  PostEffectChain() = default;
  ~PostEffectChain() = default;
  PostEffectChain(const PostEffectChain&) = delete;
  PostEffectChain& operator=(const PostEffectChain&) = delete;

  // Attaches the chain to the layer whose image it processes, at that size.
  void Setup(Layer* layer, const math::Size2& size);
  // Completes the set-up of a chain of a 3-D default layer.
  void Finish();
  // Runs the enabled passes over the layer's image, clears the layer's
  // one-shot restart requests and empties its heat-haze list, and records
  // the output layer.
  void Draw(Renderer* renderer);
  // The layer holding the chain's result: the layer itself while no pass
  // writes elsewhere; null before Setup.
  Layer* GetOutputLayer() const { return output_; }
  // Frees the pass resources and detaches from the layer.
  void Release();

  Layer* GetLayer() const { return layer_; }
  const math::Size2& GetSize() const { return size_; }

 private:
  Layer* layer_ = nullptr;
  Layer* output_ = nullptr;
  math::Size2 size_;
};

}  // namespace dav
