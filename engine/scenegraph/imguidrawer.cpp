#include "engine/scenegraph/imguidrawer.h"

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/geometry.h"

namespace dav {

namespace {

// Pixel format of the glyph atlas (LUMINANCE_8): coverage in the red
// channel, drawn with the alpha-texture variant.
constexpr uint32_t kAlphaTextureFormat = 5;

}  // namespace

const VertexLayout& GetImguiVertexLayout() {
  static const VertexLayout layout = [] {
    VertexLayout l;
    l.AddAttribute(2, kVertexElementFloat, 0);
    l.AddAttribute(2, kVertexElementFloat, 8);
    l.AddAttribute(1, kVertexElementFloat, 6);
    return l;
  }();
  return layout;
}

ImguiDrawer::ImguiDrawer() {
  RenderState& s = renderObject.renderState;
  s.m_depth_test_enable = false;
  s.m_depth_mask = false;
  s.m_cull_face_enable = false;
  renderObject.GetMaterial().samplers.resize(1);
}

void ImguiDrawer::SetPriority(int32_t priority) {
  if (renderObject.priority == priority) return;
  renderObject.priority = priority;
  MarkDirty();
}

void ImguiDrawer::SetVertices(const void* vertices, uint32_t count) {
  if (vertices_ == vertices && vertexCount_ == count) return;
  vertices_ = vertices;
  vertexCount_ = count;
  MarkDirty();
}

void ImguiDrawer::SetIndices(const uint16_t* indices, uint32_t count) {
  if (indices_ == indices && indexCount_ == count) return;
  indices_ = indices;
  indexCount_ = count;
  MarkDirty();
}

void ImguiDrawer::SetTexture(Texture* texture) {
  if (texture_ == texture) return;
  texture_ = texture;
  MarkDirty();
}

void ImguiDrawer::Update() {
  DrawerBase::Update();
  Material& material = renderObject.GetMaterial();
  if (material.samplers.empty()) material.samplers.resize(1);
  material.samplers[0].texture = texture_;
  material.samplers[0].usage = kTextureUsageDiffuse;

  // A command too small to hold a triangle draws nothing (rather than the
  // previous command's geometry).
  renderObject.ownedGeometry.reset();
  renderObject.geometry = nullptr;
  renderObject.shader = nullptr;
  if (vertices_ == nullptr || indices_ == nullptr || vertexCount_ < 3 || indexCount_ < 3) return;

  auto* geometry = new Geometry;
  geometry->Build(kPrimitiveTriangles, GetImguiVertexLayout(), vertices_, vertexCount_, indices_,
                  indexCount_, sizeof(uint16_t));
  renderObject.ownedGeometry.reset(geometry);
  renderObject.geometry = geometry;

  // The debug UI always draws with a texture (its glyph atlas); the
  // vertex-colour program reads another vertex format, so a command
  // without a device texture is not drawn.
  const DeviceTexture* device = texture_ != nullptr ? texture_->Get() : nullptr;
  if (device == nullptr) return;
  const bool alpha = device->GetFormat() == kAlphaTextureFormat;
  // The alpha-texture variant writes premultiplied colour; the colour
  // variant writes straight alpha, blended by the source alpha.
  renderObject.renderState.m_blend_src_factor_rgb = alpha ? 1 : 6;
  renderObject.shader = GetImguiShaderProgram(alpha ? 1 : 0);
}

}  // namespace dav
