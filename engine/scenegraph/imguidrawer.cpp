#include "engine/scenegraph/imguidrawer.h"

#include <vector>

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/shaderset.h"

namespace dav {

namespace {

// Pixel format of the glyph atlas (LUMINANCE_8): coverage in the red
// channel, drawn with the alpha-texture variant.
constexpr uint32_t kAlphaTextureFormat = 5;
// A command needs a whole triangle.
constexpr int32_t kMinCount = 3;
constexpr uint8_t kFilterLinear = 1;
constexpr uint8_t kWrapClampToEdge = 2;
// Blend source factors: one (premultiplied colour) and source alpha.
constexpr uint8_t kBlendOne = 1;
constexpr uint8_t kBlendSourceAlpha = 6;

}  // namespace

ImguiDrawer::ImguiDrawer() {
  RenderState& s = renderObject.renderState;
  s.m_cull_face_enable = false;
  s.m_alpha_test_enable = false;
  s.m_blend_enable = true;
  s.m_depth_test_enable = false;
  s.m_depth_mask = false;
  textureBinding.usage = kTextureUsageDiffuse;
  textureBinding.minFilter = kFilterLinear;
  textureBinding.magFilter = kFilterLinear;
  textureBinding.wrapS = textureBinding.wrapT = textureBinding.wrapR = kWrapClampToEdge;
}

void ImguiDrawer::SetPriority(int32_t priority) {
  if (renderObject.priority == priority) return;
  renderObject.priority = priority;
  MarkDirty();
}

void ImguiDrawer::SetVertices(const void* vertices, int32_t count) {
  if (vertexData == vertices && vertexCount == count) return;
  vertexData = vertices;
  vertexCount = count;
  MarkDirty();
}

void ImguiDrawer::SetIndices(const uint16_t* indices, int32_t count) {
  if (indexData == indices && indexCount == count) return;
  indexData = indices;
  indexCount = count;
  MarkDirty();
}

void ImguiDrawer::SetTexture(Texture* texture) {
  if (textureBinding.texture == texture) return;
  textureBinding.texture = texture;
  MarkDirty();
}

void ImguiDrawer::Update() {
  std::vector<TextureSampler>& samplers = renderObject.GetMaterial().samplers;
  bool replaced = false;
  for (TextureSampler& sampler : samplers) {
    if (sampler.usage == textureBinding.usage) {
      sampler = textureBinding;
      replaced = true;
      break;
    }
  }
  if (!replaced) samplers.push_back(textureBinding);

  // A command too small to hold a triangle leaves the geometry and the
  // program of the command before (the back end does not draw it).
  if (vertexData == nullptr || indexData == nullptr || vertexCount < kMinCount ||
      indexCount < kMinCount) {
    return;
  }
  // A command whose geometry cannot be built (an index past its vertices)
  // draws nothing rather than the command before.
  renderObject.ownedGeometry.reset();
  renderObject.geometry = nullptr;
  renderObject.shader = nullptr;

  const DeviceTexture* device =
      textureBinding.texture != nullptr ? textureBinding.texture->Get() : nullptr;
  if (device == nullptr) {
    // Without a texture the triangles are drawn in their vertex colours.
    // The vertex-colour program reads the vertex-colour layout, so the
    // command's vertices are converted to it: y turned up as the debug-UI
    // program turns it, the packed colour opened into straight-alpha
    // floats.
    const auto* source = static_cast<const ImguiVertex*>(vertexData);
    std::vector<VertexColorVertex> vertices(static_cast<size_t>(vertexCount));
    for (size_t i = 0; i < vertices.size(); ++i) {
      const ImguiVertex& in = source[i];
      VertexColorVertex& out = vertices[i];
      out.x = in.x;
      out.y = -in.y;
      out.r = static_cast<float>(in.color & 0xFFu) / 255.0f;
      out.g = static_cast<float>((in.color >> 8) & 0xFFu) / 255.0f;
      out.b = static_cast<float>((in.color >> 16) & 0xFFu) / 255.0f;
      out.a = static_cast<float>((in.color >> 24) & 0xFFu) / 255.0f;
    }
    if (!BuildGeometry(kPrimitiveTriangles, GetVertexColorVertexLayout(), vertices.data(),
                       static_cast<uint32_t>(vertexCount), indexData,
                       static_cast<uint32_t>(indexCount))) {
      return;
    }
    renderObject.renderState.m_blend_src_factor_rgb = kBlendSourceAlpha;
    renderObject.shader = GetVertexColorShaderProgram(renderObject);
    return;
  }

  if (!SetGeometry(Geometry::BuildFromImguiCommand(kPrimitiveTriangles, vertexData,
                                                   static_cast<uint32_t>(vertexCount), indexData,
                                                   static_cast<uint32_t>(indexCount)))) {
    return;
  }
  const bool alpha = device->GetFormat() == kAlphaTextureFormat;
  // The alpha-texture variant writes premultiplied colour; the colour
  // variant writes straight alpha, blended by the source alpha.
  renderObject.renderState.m_blend_src_factor_rgb = alpha ? kBlendOne : kBlendSourceAlpha;
  renderObject.shader = GetImguiShaderProgram(alpha ? 1 : 0);
}

}  // namespace dav
