#pragma once
// Model animations: sampled key-frame curves, evaluated linearly.
//
// An animation is a list of channels; each channel drives one kind of
// target (a node's whole transform, a camera's field of view or one
// material property) from one source. A source holds the key times
// (seconds, ascending) and, per value component, either one constant or
// one value per key. Animations are shared through std::shared_ptr by the
// animation libraries of scenes; a scene binds each animation of its
// library to the node or material of the same name
// (Scene::RebuildAnimationBounds) and applies the bounds every frame
// (Scene::Update). Evaluation keeps no state, so one animation can drive
// any number of targets at different times.

#include <cstdint>
#include <memory>
#include <vector>

namespace dav {

struct Material;
class RenderNode;

// Target kinds of a channel, with the components each reads.
enum AnimationTarget : int32_t {
  kAnimationTransform = 0,    // the node's local matrix (16, row vectors)
  kAnimationUvOffsetU = 1,    // material UV offset x (1)
  kAnimationUvOffsetV = 2,    // material UV offset y (1)
  kAnimationAmbient = 3,      // material ambient colour (3)
  kAnimationDiffuse = 4,      // (3)
  kAnimationSpecular = 5,     // (3)
  kAnimationEmission = 6,     // (3)
  kAnimationAlpha = 7,        // (1)
  kAnimationFieldOfView = 8,  // camera horizontal field of view, radians (1)
  kAnimationUvOffset2U = 10,  // material second UV offset x (1)
  kAnimationUvOffset2V = 11,  // (1)
};
// The most components any target reads.
constexpr uint32_t kMaxAnimationComponents = 16;

// One value component of a source: a constant, or one value per key.
struct AnimationSourceValue {
  int32_t animated = 0;        // 0 constant, 1 animated
  std::vector<float> values;   // one per key when animated, else one
  float constantValue = 0.0f;  // the first value

  // Stores the series as constant (only the first value) when every value
  // equals the first one, else as animated. An empty series is a constant
  // 0.
  void Build(const std::vector<float>& series);
};

class AnimationSource {
 public:
  // Key times, and the values key by key (all components of key 0, then
  // of key 1, ...): component count = values / keys. False, the source
  // emptied, without keys or with a value count that is no whole multiple
  // of the key count.
  bool Build(const std::vector<float>& keys, const std::vector<float>& flatValues);
  // Recomputes the derived fields (each component's constant value, the
  // all-constant flag) after the stored fields were set directly.
  void Finish();
  // Whether the stored fields are consistent: one value component per
  // component count, every component with at least one value and an
  // animated one with one value per key.
  bool IsValid() const;

  // Writes min(component count, capacity) floats: the constant values
  // when nothing is animated; otherwise the values at time t (wrapped into
  // the key range with loop, else clamped to it), interpolated linearly
  // between the neighbouring keys. A zero key span gives the later key's
  // value.
  void Evaluate(float t, bool loop, float* out, uint32_t capacity) const;

  std::vector<float> keyTimes;
  std::vector<AnimationSourceValue> values;
  uint32_t componentCount = 0;
  bool allConstant = true;
};

struct AnimationChannel {
  std::unique_ptr<AnimationSource> source;
  int32_t kind = kAnimationTransform;
};

class Animation {
 public:
  Animation() = default;
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  void AddChannel(std::unique_ptr<AnimationChannel> channel);
  // Offers every channel, in order, to the node's ApplyAnimationChannel.
  void ApplyToNode(RenderNode* node, float time, bool loop) const;
  // Writes every channel of a material kind into the material.
  void ApplyToMaterial(Material* material, float time, bool loop) const;

  std::vector<std::unique_ptr<AnimationChannel>> channels;
};

}  // namespace dav
