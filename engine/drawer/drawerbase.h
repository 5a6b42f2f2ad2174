#pragma once
// Base of everything drawable. A drawer keeps a render-object template
// and a dirty flag; Draw brings the template up to date (Update, when
// dirty) and instantiates a pooled copy of it into a scene for the current
// frame. The copy is deleted by the scene's deletion ring two frames
// later, so callers never delete it.
//
// Every setter compares before it writes and marks the drawer dirty only
// on a real change, so an unchanged drawer costs one pooled object and one
// template assignment per frame. Owners that write fields directly
// (colorCorrection, template fields) call MarkDirty themselves.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawer/colorcorrection.h"
#include "engine/renderer/vertexlayout.h"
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
  DrawerBase& operator=(const DrawerBase&) = delete;

  // When dirty: clears the flag, then runs Update (so a setter called
  // during Update makes the next frame rebuild again). Then copies the
  // template into a pooled render object linked under `parent` (the
  // scene's root when null), marks its subtree's world transforms dirty,
  // appends it to the scene's deletion ring and, when it has geometry and
  // a program, to the frame render list. Children drawn with the returned
  // object as parent follow its transform and visibility.
  virtual RenderObject* Draw(RenderNode* parent, Scene* scene);
  // Folds the colour correction into the template's colour matrix (an
  // identity matrix allocates no block). Subclasses extend it.
  virtual void Update();

  // Stores (r a, g a, b a) as ambient and a as alpha of the template's
  // material in use; dirty only on a change.
  void SetColor(float r, float g, float b, float a);
  // RenderObject::SetBlendMode on the template; dirty only on a change.
  void SetBlendMode(int mode);
  // The template's stencil function, reference and mask (the enable flag
  // is left alone); dirty only on a change.
  void SetStencilFunc(uint8_t function, uint32_t reference, uint32_t mask);
  void SetStencilOp(uint8_t fail, uint8_t depthFail, uint8_t depthPass);

  RenderObject& GetTemplate() { return renderObject; }
  const RenderObject& GetTemplate() const { return renderObject; }
  bool IsDirty() const { return dirty; }
  void MarkDirty() { dirty = true; }

  RenderObject renderObject;
  bool dirty = true;
  ColorCorrectionParameter colorCorrection;

 protected:
  // For subclasses that can be copied: the template (its geometry and
  // parameter blocks shared), the dirty flag, the colour correction and
  // what the shared geometry was built from.
  DrawerBase(const DrawerBase& other)
      : renderObject(other.renderObject),
        dirty(other.dirty),
        colorCorrection(other.colorCorrection),
        builtFrom_(other.builtFrom_) {}

  // The instantiation step of Draw for any template: a pooled copy of
  // `source` linked under `parent` (the scene's root when null), on the
  // scene's deletion ring and, with geometry and a program, on its render
  // list. Drawers with several templates (texts and their effects) draw
  // the others through it.
  static RenderObject* Instantiate(const RenderObject& source, RenderNode* parent, Scene* scene);

  // Makes `geometry` the template's geometry (frames still drawing the
  // previous one keep it alive); null leaves the template as it is and
  // answers false.
  bool SetGeometry(std::shared_ptr<Geometry> geometry);
  // Builds a new pooled geometry through the current device from vertices
  // in `layout` and 16-bit indices and makes it the template's geometry.
  // False, the template unchanged, when the build is refused (an index
  // past the vertices). A throw while building gives the block back to the
  // pool and deletes the device buffers already made.
  // The template's geometry is kept instead (true) when this drawer's last
  // build made it from the same primitive, layout, vertices and indices on
  // the same device and it is still the template's: a drawer marked dirty
  // for its transform or material alone (every frame, for some owners)
  // would otherwise make and free two device buffers each time. Only
  // builds of at most kReusableGeometryBytes are remembered.
  bool BuildGeometry(uint32_t primitive, const VertexLayout& layout, const void* vertices,
                     uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
  static constexpr size_t kReusableGeometryBytes = 4096;

 private:
  // What the last remembered BuildGeometry made the template's geometry
  // from (see there); `geometry` empty when nothing is remembered. Weak, so
  // that a later geometry in the same pool block is not taken for it.
  struct GeometrySource {
    std::weak_ptr<Geometry> geometry;
    uint64_t device = 0;
    uint32_t primitive = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    VertexLayout layout;
    std::vector<uint8_t> bytes;  // the vertices, then the indices
  };
  bool IsBuiltFrom(uint64_t device, uint32_t primitive, const VertexLayout& layout,
                   uint32_t vertexCount, uint32_t indexCount, const void* vertices,
                   size_t vertexBytes, const void* indices, size_t indexBytes) const;
  GeometrySource builtFrom_;
};

}  // namespace dav
