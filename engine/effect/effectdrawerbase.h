#pragma once
// What the effect manager asks of one playing effect. A drawer registers
// itself (under the effect list lock) for as long as it lives; the
// manager then advances it once per frame on a worker thread, and when a
// screen drew it into a layer during the frame, prepares and builds its
// render data at the start of the engine's render.

namespace dav {
class DrawerBase;
class RenderObject;
}  // namespace dav

namespace dav::effect {

class EffectDrawerBase {
 public:
  virtual ~EffectDrawerBase() = default;

  // Worker thread, once per frame: advances the effect's clock by the
  // frame's seconds and simulates it up to its new frame. Runs with no
  // lock held; must touch nothing but this effect (the stop hook aside).
  virtual void TimeStep(float seconds) = 0;
  // Effect time; negative while the effect is not playing. A negative
  // time is neither prepared nor built and its sounds do not expire.
  virtual float GetTime() const = 0;
  // Whether the effect's instance has played to its end.
  virtual bool IsRootFinished() const = 0;

  // Main thread, in the manager's draw: stops the sounds whose stop frame
  // has come; prepares the frame (camera, transform, batches, vertices);
  // starts the sounds due this frame and builds and submits the batches.
  virtual void ExpireSounds() = 0;
  virtual void PrepareFrame() = 0;
  virtual void BuildFrame() = 0;
  // Main thread, from the build: draws a copy of `object` (a render batch
  // or a depth slice of this effect) into the scene the effect was drawn
  // into this frame. Effects that are not drawn ignore it.
  virtual void SubmitRenderObject(const RenderObject&) {}
  // Main thread, from the build: draws `drawer` (a model of one of the
  // effect's model particles) into the effect's layer this frame.
  virtual void DrawIntoLayer(DrawerBase&) {}
};

}  // namespace dav::effect
