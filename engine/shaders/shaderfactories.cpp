#include "engine/shaders/builtinshaders.h"
#include "engine/shaders/postshaders.h"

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
  SetShaderFamilyFactory(Slot::kDownSampling2x, Make<DownSampling2xShader>);
  SetShaderFamilyFactory(Slot::kGaussianBlur, Make<GaussianBlurShader>);
  SetShaderFamilyFactory(Slot::kGaussianBlurFilter, Make<GaussianBlurFilterShader>);
  SetShaderFamilyFactory(Slot::kHighBrightnessFilter, Make<HighBrightnessFilterShader>);
  SetShaderFamilyFactory(Slot::kConcentratedBlur, Make<ConcentratedBlurShader>);
  SetShaderFamilyFactory(Slot::kHeatHaze, Make<HeatHazeShader>);
  SetShaderFamilyFactory(Slot::kVignetting, Make<VignettingShader>);
  SetShaderFamilyFactory(Slot::kWindBlur1, Make<WindBlur1Shader>);
  SetShaderFamilyFactory(Slot::kWindBlur2, Make<WindBlur2Shader>);
  SetShaderFamilyFactory(Slot::kTextureBlend, Make<TextureBlendShader>);
  SetShaderFamilyFactory(Slot::kCopyAlphaToRgb, Make<CopyAlphaToRgbShader>);
  SetShaderFamilyFactory(Slot::kFatten, Make<FattenShader>);
  SetShaderFamilyFactory(Slot::kOverglowFilter, Make<OverglowFilterShader>);
  SetShaderFamilyFactory(Slot::kFxaa, Make<FxaaShader>);
  SetShaderFamilyFactory(Slot::kSmaa, Make<SmaaShader>);
}

}  // namespace dav
