#pragma once
// The marker of a heat-haze area. Effects queue a HeatHazeSphere into a
// layer's heat-haze list; the heat-haze pass of the layer's post-effect
// chain draws the list and distorts the image only where the stencil
// buffer holds kStencilMark.
//
// The sphere shows nothing: its colour is transparent black under
// premultiplied blending, it writes no depth, and wherever it passes the
// depth test it replaces the stencil value with kStencilMark. Its size is
// the template's scale (a unit sphere scaled per axis), its place the
// template's position.

#include <cstdint>

#include "engine/drawer/drawerbase.h"
#include "engine/math/vector.h"

namespace dav {

class HeatHazeSphere final : public DrawerBase {
 public:
  static constexpr uint32_t kStencilMark = 255;
  // Segments of the sphere around its axis and from pole to pole.
  static constexpr uint32_t kSlices = 16;
  static constexpr uint32_t kStacks = 12;

  HeatHazeSphere();

  // The sphere's centre and radius, in the space of the node it is drawn
  // under.
  void SetPosition(const math::Vector3& position) { renderObject.SetPosition(position); }
  void SetRadius(float radius);
  // Radii per axis (an ellipsoid).
  void SetExtent(const math::Scale3& radii);

  // Takes the shared unit sphere (or, while there is none, builds one of
  // its own) and the simple program; stays dirty (and retries at the next
  // draw) while either is missing, e.g. before the built-in shaders exist.
  // Main thread (it runs in the draw).
  void Update() override;

  // The unit sphere every marker shares, built on the thread that owns the
  // render context (the effect system builds it when it starts, so a
  // marker made on a loader thread never builds one). True when it is
  // there.
  static bool BuildSharedGeometry();
  // Drops the shared sphere (markers that took it keep it until they go).
  static void ReleaseSharedGeometry();
  static bool HasSharedGeometry();
};

// Guards the layers' heat-haze lists: effects append their spheres under
// it (from worker threads) and the post-effect chain reads and empties
// the lists under it. A one-bit spin lock. A waiter retries at once 4 times, then pauses the
// processor until its 16th attempt, yields until its 32nd and sleeps 1 ms
// between later attempts.
class HeatHazeListLock {
 public:
  HeatHazeListLock();
  ~HeatHazeListLock();
  HeatHazeListLock(const HeatHazeListLock&) = delete;
  HeatHazeListLock& operator=(const HeatHazeListLock&) = delete;
};

}  // namespace dav
