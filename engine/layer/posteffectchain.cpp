#include "engine/layer/posteffectchain.h"

#include "engine/layer/layer.h"

namespace dav {

void PostEffectChain::Setup(Layer* layer, const math::Size2& size) {
  layer_ = layer;
  output_ = layer;
  size_ = size;
}

void PostEffectChain::Finish() {}

void PostEffectChain::Draw(Renderer* /*renderer*/) {
  if (!layer_) return;
  // The passes go here, each writing into a work layer of the chain; the
  // output is whichever layer holds the last result.
  output_ = layer_;
  layer_->overglowRestart = false;
  layer_->afterimageRestart = false;
  layer_->heatHaze.drawers.clear();
}

void PostEffectChain::Release() {
  layer_ = nullptr;
  output_ = nullptr;
}

}  // namespace dav
