#include "common/source/module/battle/scene/sceneposteffect.h"

#include <algorithm>
#include <map>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/triage.h"
#include "engine/layer/layer.h"

namespace Scene {
namespace {

enum RequestBit : uint32_t {
  kBlur = 1u << 0,
  kOverglow = 1u << 1,
  kBloom = 1u << 2,
  kMotionBlur = 1u << 3,
  kRadialBlur = 1u << 4,
  kColorCorrection = 1u << 5,
  kHeatHaze = 1u << 6,
  kVignette = 1u << 7,
  kWindBlur = 1u << 8,
};

constexpr float kPi = 3.1415927f;

// The effects scene nodes turned on per layer since the last clear (main
// thread only, as every draw).
std::map<const dav::Layer*, uint32_t>& Requested() {
  static std::map<const dav::Layer*, uint32_t> requested;
  return requested;
}

// Sets the flag and notes it when it was clear; false when another request
// of this frame (or a setting of the layer) holds it.
bool Take(dav::Layer& layer, bool& flag, RequestBit bit) {
  if (flag) return false;
  flag = true;
  Requested()[&layer] |= bit;
  return true;
}

const SceneEditorPb::PostEffectNode& Effects(const SceneEditorPb::BaseNode& node) {
  return node.post_effect_node();
}

}  // namespace

void ClearPostEffectRequests() {
  const std::vector<dav::Layer*>& alive = dav::Layer::GetLayers();
  for (const auto& [key, bits] : Requested()) {
    const auto at = std::find(alive.begin(), alive.end(), key);
    if (at == alive.end()) continue;
    dav::Layer& layer = **at;
    if ((bits & kBlur) != 0) layer.blurFilter.enable = false;
    if ((bits & kOverglow) != 0) layer.overglowFilter.enable = false;
    if ((bits & kBloom) != 0) layer.glow.enable = false;
    if ((bits & kMotionBlur) != 0) layer.afterimage.enable = false;
    if ((bits & kRadialBlur) != 0) layer.concentratedBlur.enable = false;
    if ((bits & kColorCorrection) != 0) layer.colorAdjust = dav::ColorCorrectionParameter{};
    if ((bits & kHeatHaze) != 0) layer.heatHaze.enable = false;
    if ((bits & kVignette) != 0) layer.vignetting.enable = false;
    if ((bits & kWindBlur) != 0) layer.windBlur.enable = false;
  }
  Requested().clear();
}

dav::RenderNode* ScenePostEffect::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (dav::Layer* layer = GetLayer(param)) Request(*layer, param);
  return nullptr;
}

void SceneGaussianBlur::Request(dav::Layer& layer, const SceneDrawParam& param) {
  (void)param;
  if (!Take(layer, layer.blurFilter.enable, kBlur)) return;
  layer.blurFilter.parameters[0] =
      EvalFloat(Effects(*node).gaussian_blur_node().blur_strength(), Frame());
}

void SceneBloom::Request(dav::Layer& layer, const SceneDrawParam& param) {
  (void)param;
  if (!Take(layer, layer.glow.enable, kBloom)) return;
  const SceneEditorPb::GaussianBlurNode& blur = Effects(*node).gaussian_blur_node();
  layer.glow.threshold = EvalFloat(blur.bloom_node().bloom_strength(), Frame());
  layer.glow.blurAmount = EvalFloat(blur.blur_strength(), Frame());
}

void SceneMotionBlur::Request(dav::Layer& layer, const SceneDrawParam& param) {
  if (!Take(layer, layer.afterimage.enable, kMotionBlur)) return;
  layer.afterimage.alpha = EvalFloat(Effects(*node).motion_blur_node().blur_strength(), Frame());
  if (!param.motionBlurRequested) layer.afterimageRestart = true;
}

void SceneConcentratedBlur::Request(dav::Layer& layer, const SceneDrawParam& param) {
  (void)param;
  if (!Take(layer, layer.concentratedBlur.enable, kRadialBlur)) return;
  const SceneEditorPb::ConcentratedBlurNode& blur = Effects(*node).concentrated_blur_node();
  layer.concentratedBlur.amount = EvalFloat(blur.blur_strength(), Frame());
  const Vec2 center = EvalVec2(blur.focus_point(), Frame());
  layer.concentratedBlur.center[0] = center.x;
  layer.concentratedBlur.center[1] = center.y;
}

void SceneWindBlur::Request(dav::Layer& layer, const SceneDrawParam& param) {
  (void)param;
  if (!Take(layer, layer.windBlur.enable, kWindBlur)) return;
  const SceneEditorPb::WindBlurNode& wind = Effects(*node).wind_blur_node();
  layer.windBlur.amounts[0] = EvalFloat(wind.smear_weight(), Frame());
  layer.windBlur.amounts[1] = EvalFloat(wind.first_pass_amount(), Frame());
  layer.windBlur.angle = EvalFloat(wind.direction(), Frame()) * kPi / 180.0f;
}

void SceneLayerColorCorrection::Request(dav::Layer& layer, const SceneDrawParam& param) {
  (void)param;
  if (layer.colorAdjust.enable) return;
  layer.colorAdjust = EvalOwnBlend(*this, Frame());
  if (layer.colorAdjust.enable) Requested()[&layer] |= kColorCorrection;
}

void SceneHeatHazeOption::Request(dav::Layer& layer, const SceneDrawParam& param) {
  (void)param;
  if (!Take(layer, layer.heatHaze.enable, kHeatHaze)) return;
  const SceneEditorPb::HeatHazeOptionNode& haze = Effects(*node).heat_haze_option_node();
  layer.heatHaze.speed = EvalInt(haze.haze_option(), Frame());
  layer.heatHaze.strength = EvalFloat(haze.haze_amount_percent(), Frame()) * 0.01f;
}

void SceneVignetting::Request(dav::Layer& layer, const SceneDrawParam& param) {
  (void)param;
  if (!Take(layer, layer.vignetting.enable, kVignette)) return;
  const SceneEditorPb::VignettingNode& v = Effects(*node).vignetting_node();
  const float frame = Frame();
  const Vec2 center = EvalVec2(v.center(), frame);
  const Vec2 radius = EvalVec2(v.radius(), frame);
  const Color3 color = Evaluate(v.color(), frame);
  layer.vignetting.points[0] = center.x;
  layer.vignetting.points[1] = center.y;
  layer.vignetting.points[2] = radius.x;
  layer.vignetting.points[3] = radius.y;
  layer.vignetting.color[0] = color.r;
  layer.vignetting.color[1] = color.g;
  layer.vignetting.color[2] = color.b;
  layer.vignetting.variant = v.blend_variant();
  layer.vignetting.value = EvalFloat(v.smoothness(), frame);
}

void SceneOverglow::Request(dav::Layer& layer, const SceneDrawParam& param) {
  if (!Take(layer, layer.overglowFilter.enable, kOverglow)) return;
  const SceneEditorPb::OverglowNode& glow = Effects(*node).overglow_node();
  const float frame = Frame();
  layer.overglowFilter.alpha = EvalFloat(glow.glow_strength(), frame);
  layer.overglowFilter.interval = EvalInt(glow.glow_level(), frame);
  const Color3 first = Evaluate(glow.first_color(), frame);
  const Color3 second = Evaluate(glow.second_color(), frame);
  const float tint[4] = {first.r, first.g, first.b, 1.0f};
  const float add[4] = {second.r, second.g, second.b, 1.0f};
  std::copy(tint, tint + 4, layer.overglowFilter.tint);
  std::copy(add, add + 4, layer.overglowFilter.addColor);
  if (!param.overglowRequested) layer.overglowRestart = true;
}

}  // namespace Scene
