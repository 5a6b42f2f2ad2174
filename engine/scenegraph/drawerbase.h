#pragma once
// Base of everything drawable. A drawer keeps a render-object template
// and a dirty flag; Draw brings the template up to date (Update, when
// dirty) and instantiates a pooled copy of it into a scene for the current
// frame. The copy is deleted by the scene's deletion ring two frames
// later, so callers never delete it.

#include "engine/scenegraph/renderobject.h"

namespace dav {

class RenderNode;
class Scene;

class DrawerBase {
 public:
  // The template: no sort keys, opaque white (premultiplied) material,
  // premultiplied-alpha blending (add; one, one minus source alpha) and
  // depth writes off.
  DrawerBase();
  virtual ~DrawerBase() = default;
  DrawerBase(const DrawerBase&) = delete;
  DrawerBase& operator=(const DrawerBase&) = delete;

  // Runs Update when dirty, then copies the template into a pooled render
  // object linked under `parent` (the scene's root when null), marks its
  // world transform dirty, appends it to the scene's deletion ring and,
  // when it has geometry and a program, to the frame render list.
  virtual RenderObject* Draw(RenderNode* parent, Scene* scene);
  // Rebuilds the template; clears the dirty flag.
  virtual void Update();

  // Stores (r a, g a, b a) as ambient and a as alpha of the template's
  // material in use; dirty only on a change.
  void SetColor(float r, float g, float b, float a);
  // RenderObject::SetBlendMode on the template; dirty only on a change.
  void SetBlendMode(int mode);
  void SetStencilFunc(uint8_t function, uint32_t reference, uint32_t mask);
  void SetStencilOp(uint8_t fail, uint8_t depthFail, uint8_t depthPass);

  RenderObject& GetTemplate() { return renderObject; }
  bool IsDirty() const { return dirty; }
  void MarkDirty() { dirty = true; }

  RenderObject renderObject;
  bool dirty = true;
};

}  // namespace dav
