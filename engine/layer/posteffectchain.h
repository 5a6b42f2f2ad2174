#pragma once
// The post-effect chain of a layer: full-screen passes that turn the image
// the layer rendered into its final image, in this order: overglow trail,
// glow, motion blur (afterimage), heat haze, Gaussian blur with focus
// shapes, concentrated blur, vignetting, wind blur, mirror, anti-aliasing
// (FXAA in one pass, or SMAA in three over two full-size layers of its
// own, made when SMAA first runs). Each
// pass reads the current image through its colour texture and draws
// full-screen drawers into another off-screen layer of the chain, which
// it renders; the next pass reads that one.
//
// A pass runs when the layer's own switch for it is on and, for five of
// them, the draw manager's global switch too (Gaussian blur, glow, motion
// blur, concentrated blur, heat haze). Heat haze also needs drawers queued
// this frame, and the overglow trail a layer with an overglow mask (a
// second colour target). A layer nothing was drawn into (its image is
// transparent black) is left as it is: no pass runs over it.
//
// Two kinds of owner: the draw manager's pair of 3-D layers and every
// off-screen layer. The owner sets the chain up with its layer and size,
// renders the layer, calls Draw and then shows or samples the output
// layer. Main thread (the render thread) only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/size2.h"

namespace dav {

class ConcentratedBlurDrawer;
class FullScreenQuad;
class FxaaDrawer;
class GaussianBlurDrawer;
class GaussianBlurFilterDrawer;
class HighBrightnessFilterDrawer;
class Layer;
class Renderer;
class VignettingDrawer;

// The blur levels of the glow and Gaussian blur passes for a strength:
// `start` is the first of the three levels whose limit lies below the
// strength (0 when none does), `previous` the one before it (start at
// 0), and `weight` the share of the start level, (s - limit(previous)) /
// (limit(start) - limit(previous)), at most 1 (1 when the limits agree).
struct BlurLevelChoice {
  int start = 0;
  int previous = 0;
  float weight = 1.0f;
};
BlurLevelChoice ChooseBlurLevels(const float (&limits)[3], float strength);

// The weights of the wind blur's streak copies: w, w^2, ... with w the
// weight clamped to 0..1, while the next is at least 0.1 and at most 100
// of them; the first copy is always drawn.
std::vector<float> WindBlurCopyWeights(float weight);

class PostEffectChain {
 public:
  PostEffectChain();
  ~PostEffectChain();
  PostEffectChain(const PostEffectChain&) = delete;
  PostEffectChain& operator=(const PostEffectChain&) = delete;

  // Attaches the chain to the layer whose image it processes, at that
  // size, with empty pools of idle layers at 1/2, 1/4, 1/8 and 1/16 of the
  // size. The spare full-size layer (with a depth-stencil buffer, so that
  // heat haze can mark its areas when it draws there) is made when a pass
  // first needs it: a layer without post effects costs no second layer.
  void Setup(Layer* layer, const math::Size2& size);
  // Creates idle layers ahead of use: 4 at 1/2, 2 at 1/4, 2 at 1/8.
  void Finish();
  // The full-size layer that will hold the image of this frame's Draw
  // (the layer itself or the spare), from the passes that will run.
  Layer* PrepareTarget();
  // Runs the passes over the layer's image, clears the layer's one-shot
  // restart requests, empties its heat-haze list and records the output
  // layer; an output other than the layer takes over its compositing
  // parameters (corner colours, colour adjustment, blend mode, screen
  // scale).
  void Draw(Renderer* renderer);
  // The layer holding the chain's result: the layer itself while no pass
  // wrote elsewhere; null before Setup. While anti-aliasing is deferred,
  // the image it is to be run over.
  Layer* GetOutputLayer() const { return output_; }

  // FXAA, the last pass, left to the compositor (SMAA always runs as a
  // pass). While on, Draw
  // runs every pass but that one and records its input; the compositor
  // then either draws it straight into its own target (DrawDeferredInto),
  // saving a full-size target and one composition, or has it run as a
  // pass (RunDeferred). Off by default: the output is then always the
  // finished image.
  void SetDeferAntiAliasing(bool defer) { deferAntiAliasing_ = defer; }
  bool HasDeferredAntiAliasing() const { return deferred_ != nullptr; }
  // Queues the deferred anti-aliasing into `target` (drawn by the target's
  // next render), bounded like the pass; the target must be the size of
  // the chain, and its pixels the pass can write must be transparent
  // black, over which premultiplied blending would leave the pass's
  // colour as it is: the pass writes it unblended. When the target's view
  // clears a stencil buffer of its frame buffer, the pass goes in two
  // parts that use it (FxaaDrawer::Part): nothing drawn before them may
  // have changed that stencil. With `intoWindow` the target's view renders
  // into the window instead (View::RenderIntoWindow), whose rows run the
  // other way and whose own stencil buffer (Renderer::WindowHasStencil) is
  // the one used. Ends the deferral; the output stays the image it read.
  void DrawDeferredInto(Layer* target, bool intoWindow = false);
  // Queues the anti-aliasing that DrawDeferredInto queued last into another
  // target, as DrawDeferredInto would have queued it there (without
  // `intoWindow`); until the chain draws again, its input keeps the image.
  // Nothing happens when nothing was queued since the chain last drew.
  void RedrawDeferredInto(Layer* target);
  // Runs the deferred anti-aliasing as a pass now; its target becomes the
  // output.
  void RunDeferred(Renderer* renderer);
  // Releases the trails, the drawers, the spare layer and the pools with
  // their layers, and detaches from the layer.
  void Release();

  Layer* GetLayer() const { return layer_; }
  const math::Size2& GetSize() const { return size_; }
  Layer* GetSpareLayer() const { return spare_; }

  // Idle layers of a pool (0: 1/2, 1: 1/4, 2: 1/8, 3: 1/16 of the size)
  // and the pool's layer size; for tests and diagnostics.
  size_t GetIdleCount(int pool) const;
  math::Size2 GetPoolSize(int pool) const;
  // Whether a trail layer (overglow, motion blur) is held.
  bool HasOverglowTrail() const { return overglowTrail_.has_value(); }
  bool HasMotionTrail() const { return motionTrail_.has_value(); }

 private:
  struct LayerPool {
    std::vector<Layer*> idle;  // last in, first out
    float width = 0;
    float height = 0;
  };
  struct LayerHandle {
    Layer* layer = nullptr;
    LayerPool* pool = nullptr;
  };
  enum PoolIndex { kHalf = 0, kQuarter = 1, kEighth = 2, kSixteenth = 3, kPoolCount = 4 };

  static Layer* CreateOffscreenLayer(float width, float height, bool stencil);
  LayerHandle Acquire(PoolIndex pool);
  static void ReleaseHandle(LayerHandle& handle);
  void DestroyPools();
  Layer* Other(Layer* current);
  Layer* Spare();
  // Whether the layer has an image to process.
  bool SourceHasContent() const;
  // Queues the anti-aliasing of `source` into `target` (DrawDeferredInto).
  void Queue(Layer* source, Layer* target, bool intoWindow);

  Layer* OverglowPass(Layer* current, Renderer* renderer, bool enable);
  Layer* GlowPass(Layer* current, Renderer* renderer);
  Layer* MotionBlurPass(Layer* current, Renderer* renderer, bool enable);
  Layer* HeatHazePass(Layer* current, Renderer* renderer, bool enable);
  Layer* GaussianBlurPass(Layer* current, Renderer* renderer);
  Layer* ConcentratedBlurPass(Layer* current, Renderer* renderer);
  Layer* VignettingPass(Layer* current, Renderer* renderer);
  Layer* WindBlurPass(Layer* current, Renderer* renderer);
  Layer* MirrorPass(Layer* current, Renderer* renderer);
  Layer* FxaaPass(Layer* current, Renderer* renderer);
  // Edges into the first SMAA layer, blending weights into the second,
  // then the blended image into the other full-size layer.
  Layer* SmaaPass(Layer* current, Renderer* renderer);
  // Makes `current` the output; an output other than the layer takes
  // over its compositing parameters.
  void SetOutput(Layer* current);

  Layer* layer_ = nullptr;
  Layer* output_ = nullptr;
  Layer* spare_ = nullptr;
  Layer* smaaEdges_ = nullptr;
  Layer* smaaWeights_ = nullptr;
  math::Size2 size_;
  std::unique_ptr<LayerPool> pools_[kPoolCount];
  std::optional<LayerHandle> overglowTrail_;
  std::optional<LayerHandle> motionTrail_;
  std::unique_ptr<HighBrightnessFilterDrawer> brightPass_;
  std::unique_ptr<GaussianBlurDrawer> gaussianBlur_;
  std::unique_ptr<GaussianBlurFilterDrawer> gaussianBlurFilter_;
  std::unique_ptr<ConcentratedBlurDrawer> concentratedBlur_;
  std::unique_ptr<FullScreenQuad> copyQuad_;
  int32_t heatHazeFrame_ = 0;
  std::unique_ptr<VignettingDrawer> vignetting_;
  bool deferAntiAliasing_ = false;
  Layer* deferred_ = nullptr;  // the deferred anti-aliasing's input
  Layer* queued_ = nullptr;    // the input DrawDeferredInto queued last
  // Drawn into the compositor's target after Draw returns, so they live
  // here: the whole pass, or its two parts.
  std::unique_ptr<FxaaDrawer> deferredFxaa_[2];
};

}  // namespace dav
