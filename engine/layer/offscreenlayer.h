#pragma once
// A layer that renders its scene into a texture instead of the screen, on
// request, through its own post-effect chain.
//
// Use: create it, draw drawers into GetLayer() and call RequestDraw in the
// frame; DrawManager::Draw renders every requested layer, in request
// order, before the default layers. From then on GetTexture (owned by the
// layer) or GetSharedTexture (a reference-counted owner that outlives the
// layer) reads the image. Layers are never deleted directly: Release hands
// one to the draw manager, which deletes it at the end of the second frame
// after (so a release in frame N is deleted at the end of frame N + 2), or
// at graphics shutdown.
//
// Creation, RequestDraw and drawing are main-thread only; Release may be
// called from any thread.

#include <cstddef>

#include "engine/layer/posteffectchain.h"
#include "engine/renderer/devicetexture.h"

namespace dav {

class Layer;
class Renderer;

class OffscreenLayer {
 public:
  // Size (x1 - x0) x (y1 - y0), camera orthographic over exactly that
  // rectangle of the design area (y down).
  static OffscreenLayer* Create(float x0, float y0, float x1, float y1, bool depth, bool stencil);
  // Size width x height with the default 3-D camera.
  static OffscreenLayer* Create3d(float width, float height, bool depth, bool stencil);
  // Hands the layer to the deletion ring (any thread). A layer must be
  // released once.
  static void Release(OffscreenLayer* layer);

  OffscreenLayer(const OffscreenLayer&) = delete;
  OffscreenLayer& operator=(const OffscreenLayer&) = delete;

  // Records the layer the chain will leave this frame's image in and
  // queues this layer for the next DrawManager::Draw. Requested twice, it
  // is drawn twice.
  void RequestDraw();
  // Colour texture 0 of the output layer's frame buffer, still owned by
  // it; null before RequestDraw or when the output has no view or target.
  Texture* GetTexture() const;
  // The same texture as an owner of its own: every call returns another
  // owner of the one texture, which lives on after the layer is deleted
  // until the last owner goes. Null when there is no texture. Once taken,
  // the texture leaves the frame buffer after the next draw of the layer,
  // which must not be drawn into again.
  TexturePtr GetSharedTexture();
  // Renders the layer and draws the chain (draw manager only).
  void Draw(Renderer* renderer);

  // The layer to draw drawers into.
  Layer* GetLayer() const { return layer_; }
  PostEffectChain& GetChain() { return chain_; }
  Layer* GetOutputLayer() const { return outputLayer_; }

  // Off-screen layers alive (created and not yet deleted).
  static size_t GetLiveCount();
  // Queued for this frame's draw.
  static size_t GetQueuedCount();

  // Draw-manager steps.
  // Draws every queued layer in queue order, then empties the queue.
  static void DrawQueued(Renderer* renderer);
  // Empties the queue without drawing (no device this frame).
  static void DiscardQueue();
  // End of frame, under the draw lock: the deletion ring turns and the
  // layers released two frames ago are deleted.
  static void EndFrame();
  // Shutdown: deletes every layer still in the ring and empties the queue.
  static void DeleteAll();

 private:
  OffscreenLayer(float width, float height, bool depth, bool stencil);
  ~OffscreenLayer();

  Layer* layer_ = nullptr;
  PostEffectChain chain_;
  Layer* outputLayer_ = nullptr;
  TexturePtr sharedTexture_;
};

}  // namespace dav
