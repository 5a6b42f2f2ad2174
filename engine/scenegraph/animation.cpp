#include "engine/scenegraph/animation.h"

#include <algorithm>
#include <cmath>

#include "engine/scenegraph/material.h"
#include "engine/scenegraph/rendernode.h"

namespace dav {

void AnimationSourceValue::Build(const std::vector<float>& series) {
  const bool constant =
      std::all_of(series.begin(), series.end(), [&](float v) { return v == series.front(); });
  animated = constant ? 0 : 1;
  if (series.empty()) {
    values.assign(1, 0.0f);
  } else if (constant) {
    values.assign(1, series.front());
  } else {
    values = series;
  }
  constantValue = values.front();
}

bool AnimationSource::Build(const std::vector<float>& keys, const std::vector<float>& flatValues) {
  keyTimes.clear();
  values.clear();
  componentCount = 0;
  allConstant = true;
  if (keys.empty() || flatValues.size() % keys.size() != 0) return false;
  keyTimes = keys;
  componentCount = static_cast<uint32_t>(flatValues.size() / keys.size());
  values.resize(componentCount);
  std::vector<float> series(keys.size());
  for (uint32_t c = 0; c < componentCount; ++c) {
    for (size_t n = 0; n < keys.size(); ++n) series[n] = flatValues[n * componentCount + c];
    values[c].Build(series);
  }
  Finish();
  return true;
}

void AnimationSource::Finish() {
  allConstant = true;
  for (AnimationSourceValue& value : values) {
    value.constantValue = value.values.empty() ? 0.0f : value.values.front();
    if (value.animated != 0) allConstant = false;
  }
}

bool AnimationSource::IsValid() const {
  if (values.size() != componentCount) return false;
  for (const AnimationSourceValue& value : values) {
    if (value.values.empty()) return false;
    if (value.animated != 0 && value.values.size() != keyTimes.size()) return false;
  }
  return true;
}

void AnimationSource::Evaluate(float t, bool loop, float* out, uint32_t capacity) const {
  const uint32_t count = std::min({componentCount, capacity, static_cast<uint32_t>(values.size())});
  auto constantOf = [](const AnimationSourceValue& v) { return v.constantValue; };
  if (allConstant || keyTimes.empty()) {
    for (uint32_t c = 0; c < count; ++c) out[c] = constantOf(values[c]);
    return;
  }
  const float start = keyTimes.front();
  const float end = keyTimes.back();
  const float span = end - start;
  float at = t;
  if (loop && span > 0.0f) {
    if (t < start) {
      at = end - std::fmod(start - t, span);
    } else if (t > end) {
      at = start + std::fmod(t - end, span);
    }
  } else {
    // Without looping, and for a loop of no length, the time is clamped.
    at = std::clamp(t, start, end);
  }
  const auto next = std::upper_bound(keyTimes.begin(), keyTimes.end(), at);
  const size_t last = keyTimes.size() - 1;
  const size_t i = next == keyTimes.end() ? last : static_cast<size_t>(next - keyTimes.begin());
  const size_t j = i == 0 ? 0 : i - 1;
  const float keySpan = keyTimes[i] - keyTimes[j];
  for (uint32_t c = 0; c < count; ++c) {
    const AnimationSourceValue& value = values[c];
    // An animated component shorter than the key list (damaged data that
    // escaped validation) holds its constant rather than read past its end.
    if (value.animated == 0 || value.values.size() <= i) {
      out[c] = constantOf(value);
      continue;
    }
    const float vi = value.values[i];
    const float vj = value.values[j];
    out[c] = keySpan == 0.0f ? vi : vj + (vi - vj) * (1.0f - (keyTimes[i] - at) / keySpan);
  }
}

void Animation::AddChannel(std::unique_ptr<AnimationChannel> channel) {
  if (channel) channels.push_back(std::move(channel));
}

void Animation::ApplyToNode(RenderNode* node, float time, bool loop) const {
  if (!node) return;
  for (const auto& channel : channels) {
    if (channel->source) node->ApplyAnimationChannel(time, loop, *channel);
  }
}

void Animation::ApplyToMaterial(Material* material, float time, bool loop) const {
  if (!material) return;
  for (const auto& channel : channels) {
    if (!channel->source) continue;
    float v[kMaxAnimationComponents] = {};
    channel->source->Evaluate(time, loop, v, kMaxAnimationComponents);
    switch (channel->kind) {
      case kAnimationUvOffsetU:
        material->uvOffset.x = v[0];
        break;
      case kAnimationUvOffsetV:
        material->uvOffset.y = v[0];
        break;
      case kAnimationAmbient:
        material->ambient = {v[0], v[1], v[2]};
        break;
      case kAnimationDiffuse:
        material->diffuse = {v[0], v[1], v[2]};
        break;
      case kAnimationSpecular:
        material->specular = {v[0], v[1], v[2]};
        break;
      case kAnimationEmission:
        material->emission = {v[0], v[1], v[2]};
        break;
      case kAnimationAlpha:
        material->alpha = v[0];
        break;
      case kAnimationUvOffset2U:
        material->uvOffset2.x = v[0];
        break;
      case kAnimationUvOffset2V:
        material->uvOffset2.y = v[0];
        break;
      default:
        break;
    }
  }
}

}  // namespace dav
