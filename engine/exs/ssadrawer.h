#pragma once
// Drawers of an EXS animation: SsaDrawer2d for 2-D layers, SsaDrawer3d for
// flat quads in a 3-D scene and SsaDrawerBillboard for quads turned toward
// the 3-D camera. Draw instantiates the drawer's own (geometry-less)
// render object as the animation's placement, hands that placement and the
// drawer's render settings to the player as draw parameters and lets the
// player draw every visible part under the same parent. Whatever the owner
// sets on the drawer (position, rotation, scale, colour, colour
// correction, blending, stencil, depth and alpha test, fog, culling)
// applies to the whole animation: with the drawer's blending or stencil
// test on, every part uses the drawer's instead of its own.
//
// The player is not owned. One player must not be drawn by two drawers in
// the same frame with different settings: each Draw rewrites its
// parameters.

#include "engine/drawer/drawer2dbase.h"
#include "engine/drawer/drawer3d.h"

namespace dav {

class SsaPlayerWrapper;

// The player's draw parameters from a drawer's template and placement
// (the matrix of `placement`'s local transform; for 2-D with its y axis
// mirrored). A colour of alpha 0 gives transparent black instead of a
// division by zero.
void FillSsaDrawParams(SsaPlayerWrapper* player, const DrawerBase& drawer,
                       const RenderObject& placement, RenderNode* parent, Scene* scene,
                       bool twoDimensional);

class SsaDrawer2d : public Drawer2dBase {
 public:
  SsaDrawer2d() = default;
  ~SsaDrawer2d() override = default;
  // Null, drawing nothing, without a player.
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;

  SsaPlayerWrapper* player = nullptr;  // not owned
};

class SsaDrawer3d : public Drawer3dBase {
 public:
  SsaDrawer3d() = default;
  ~SsaDrawer3d() override = default;
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;

  SsaPlayerWrapper* player = nullptr;  // not owned
};

class SsaDrawerBillboard : public Drawer3dBase {
 public:
  SsaDrawerBillboard() = default;
  ~SsaDrawerBillboard() override = default;
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;

  SsaPlayerWrapper* player = nullptr;  // not owned
};

}  // namespace dav
