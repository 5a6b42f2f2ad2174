#include "engine/drawer/drawerbase.h"

#include <cstring>

#include "engine/renderer/renderer.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

// RenderObject::SetBlendMode's premultiplied-alpha blending (add; one, one
// minus source alpha), depth writes off.
constexpr int kPremultipliedBlend = 1;

}  // namespace

DrawerBase::DrawerBase() {
  SetColor(1.0f, 1.0f, 1.0f, 1.0f);
  renderObject.SetBlendMode(kPremultipliedBlend);
  dirty = true;
}

RenderObject* DrawerBase::Draw(RenderNode* parent, Scene* scene) {
  if (!scene) return nullptr;
  if (dirty) {
    dirty = false;
    Update();
  }
  return Instantiate(renderObject, parent, scene);
}

RenderObject* DrawerBase::Instantiate(const RenderObject& source, RenderNode* parent,
                                      Scene* scene) {
  auto* instance = new RenderObject;
  scene->releaseLists[0].push_back(instance);
  *instance = source;
  (parent ? parent : scene->GetRoot())->AddChild(instance);
  RenderNode::UpdateSubtree(instance, false);
  if (instance->geometry && instance->shader) scene->renderList.push_back(instance);
  return instance;
}

void DrawerBase::Update() { renderObject.SetColorMatrix(ColorCorrectionMatrix(colorCorrection)); }

void DrawerBase::SetColor(float r, float g, float b, float a) {
  Material& material = renderObject.GetMaterial();
  const ColorRGB ambient{r * a, g * a, b * a};
  if (material.ambient == ambient && material.alpha == a) return;
  material.ambient = ambient;
  material.alpha = a;
  dirty = true;
}

void DrawerBase::SetBlendMode(int mode) {
  if (renderObject.SetBlendMode(mode)) dirty = true;
}

void DrawerBase::SetStencilFunc(uint8_t function, uint32_t reference, uint32_t mask) {
  RenderState& s = renderObject.renderState;
  if (s.m_stencil_test_func == function && s.m_stencil_test_ref == reference &&
      s.m_stencil_test_mask == mask) {
    return;
  }
  s.m_stencil_test_func = function;
  s.m_stencil_test_ref = reference;
  s.m_stencil_test_mask = mask;
  dirty = true;
}

void DrawerBase::SetStencilOp(uint8_t fail, uint8_t depthFail, uint8_t depthPass) {
  RenderState& s = renderObject.renderState;
  if (s.m_stencil_op_fail == fail && s.m_stencil_op_depth_fail == depthFail &&
      s.m_stencil_op_depth_pass == depthPass) {
    return;
  }
  s.m_stencil_op_fail = fail;
  s.m_stencil_op_depth_fail = depthFail;
  s.m_stencil_op_depth_pass = depthPass;
  dirty = true;
}

bool DrawerBase::SetGeometry(std::shared_ptr<Geometry> geometry) {
  if (!geometry) return false;
  renderObject.geometry = geometry.get();
  renderObject.ownedGeometry = std::move(geometry);
  return true;
}

namespace {

bool SameLayout(const VertexLayout& a, const VertexLayout& b) {
  if (a.count != b.count || a.stride != b.stride || a.hash != b.hash) return false;
  for (uint32_t i = 0; i < a.count && i < VertexLayout::kMaxAttributes; ++i) {
    if (a.attributes[i].Word() != b.attributes[i].Word()) return false;
  }
  return true;
}

}  // namespace

bool DrawerBase::IsBuiltFrom(uint64_t device, uint32_t primitive, const VertexLayout& layout,
                             uint32_t vertexCount, uint32_t indexCount, const void* vertices,
                             size_t vertexBytes, const void* indices, size_t indexBytes) const {
  const GeometrySource& from = builtFrom_;
  const std::shared_ptr<Geometry> built = from.geometry.lock();
  if (built == nullptr || renderObject.geometry != built.get() ||
      renderObject.ownedGeometry != built || from.device != device || from.primitive != primitive ||
      from.vertexCount != vertexCount || from.indexCount != indexCount ||
      !SameLayout(from.layout, layout)) {
    return false;
  }
  if (from.bytes.size() != vertexBytes + indexBytes) return false;
  if (vertexBytes != 0 && std::memcmp(from.bytes.data(), vertices, vertexBytes) != 0) return false;
  return indexBytes == 0 || std::memcmp(from.bytes.data() + vertexBytes, indices, indexBytes) == 0;
}

bool DrawerBase::BuildGeometry(uint32_t primitive, const VertexLayout& layout, const void* vertices,
                               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
  const Renderer* renderer = Renderer::GetInstance();
  const uint64_t device = renderer != nullptr ? renderer->GetSerial() : 0;
  const size_t vertexBytes = size_t{vertexCount} * layout.stride;
  const size_t indexBytes = size_t{indexCount} * sizeof(uint16_t);
  const bool remembered = device != 0 && (vertexBytes == 0 || vertices != nullptr) &&
                          (indexBytes == 0 || indices != nullptr) &&
                          vertexBytes + indexBytes <= kReusableGeometryBytes;
  if (remembered && IsBuiltFrom(device, primitive, layout, vertexCount, indexCount, vertices,
                                vertexBytes, indices, indexBytes)) {
    return true;
  }
  // Owned from the start, so a throw inside Build deletes the half-built
  // geometry (its device buffers) and returns its block to the pool.
  std::shared_ptr<Geometry> geometry(new Geometry);
  if (!geometry->Build(primitive, layout, vertices, vertexCount, indices, indexCount,
                       sizeof(uint16_t))) {
    return false;
  }
  GeometrySource& from = builtFrom_;
  from.geometry = remembered ? geometry : nullptr;
  SetGeometry(std::move(geometry));
  if (!remembered) return true;
  from.bytes.resize(vertexBytes + indexBytes);
  if (vertexBytes != 0) std::memcpy(from.bytes.data(), vertices, vertexBytes);
  if (indexBytes != 0) std::memcpy(from.bytes.data() + vertexBytes, indices, indexBytes);
  from.device = device;
  from.primitive = primitive;
  from.vertexCount = vertexCount;
  from.indexCount = indexCount;
  from.layout = layout;
  return true;
}

}  // namespace dav
