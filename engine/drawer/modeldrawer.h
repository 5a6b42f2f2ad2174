#pragma once
// Draws a 3-D model: a whole scene (node tree, meshes, lights, animation
// library) placed like every 3-D drawer. Each frame the model's root hangs
// under the drawer's newly drawn render object, so the model follows the
// drawer's transform; the model's own render objects (not copies) go to
// the destination scene's draw list and its lights to the frame's light
// list, for that frame only (Scene::EndFrame; deleting the model takes
// them out of every list). The drawer's template is the model's master render state: Update
// pushes its sort key, render state and parameter blocks down to every
// mesh, decides each mesh's translucency and picks its lighting program.

#include "engine/drawer/drawer3d.h"

namespace dav {

class Scene;

class ModelDrawer : public Drawer3dBase {
 public:
  ModelDrawer() = default;
  // The model scene goes to deferred deletion: the frame being drawn may
  // still use its render objects.
  ~ModelDrawer() override;
  ModelDrawer(const ModelDrawer&) = delete;
  ModelDrawer& operator=(const ModelDrawer&) = delete;

  // The drawer's own render object, with the model linked under it and its
  // drawable meshes and lights handed to `scene`.
  RenderObject* Draw(RenderNode* parent, Scene* scene) override;
  // Transform, texture rebinding of the model, then per mesh: sort key,
  // render state and parameter blocks from the template, blend mode 1 for
  // a translucent mesh (a loaded transparency texture or an alpha other
  // than 1) or 0 for an opaque one (a change marks the drawer dirty
  // again), and the FragmentLightingShader program, or the
  // VertexLightingShader one when that did not build.
  void Update() override;

  // Stores the block and marks the drawer dirty when a field differs.
  void SetColorCorrection(const ColorCorrectionParameter& correction);
  // Replaces the model scene (the previous one goes to deferred deletion)
  // and marks the drawer dirty.
  void SetScene(Scene* scene);
  Scene* GetScene() const { return modelScene; }

  // A new drawer with a clone of the model scene, the template assigned
  // from this one's, and this one's rim light, hemisphere light and colour
  // correction; default placement. Null without a scene.
  ModelDrawer* Clone() const;

  Scene* modelScene = nullptr;  // owned
};

}  // namespace dav
