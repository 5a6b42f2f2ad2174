#include "engine/shaders/builtinshaders.h"

namespace dav {
namespace {

template <typename Family>
std::unique_ptr<ShaderFamily> Make() {
  return std::make_unique<Family>();
}

}  // namespace

void InstallBuiltinShaderFactories() {
  using Slot = BuiltinShaderSlot;
  SetShaderFamilyFactory(Slot::kClear, Make<ClearShader>);
  SetShaderFamilyFactory(Slot::kFragmentLighting, Make<FragmentLightingShader>);
  SetShaderFamilyFactory(Slot::kFullScreenQuad, Make<FullScreenQuadShader>);
  SetShaderFamilyFactory(Slot::kFullScreenRect, Make<FullScreenRectShader>);
  SetShaderFamilyFactory(Slot::kAlphaTexture, Make<AlphaTextureShader>);
  SetShaderFamilyFactory(Slot::kIndexedTexture, Make<IndexedTextureShader>);
  SetShaderFamilyFactory(Slot::kSimple, Make<SimpleShader>);
  SetShaderFamilyFactory(Slot::kTexture, Make<TextureShader>);
  SetShaderFamilyFactory(Slot::kVertexColor, Make<VertexColorShader>);
  SetShaderFamilyFactory(Slot::kVertexLighting, Make<VertexLightingShader>);
  SetShaderFamilyFactory(Slot::kLine, Make<LineShader>);
  SetShaderFamilyFactory(Slot::kY_UV420P2, Make<Y_UV420P2Shader>);
  SetShaderFamilyFactory(Slot::kY_U_V420P3, Make<Y_U_V420P3Shader>);
  SetShaderFamilyFactory(Slot::kSsa, Make<SsaShader>);
  SetShaderFamilyFactory(Slot::kImgui, Make<ImguiShader>);
}

}  // namespace dav
