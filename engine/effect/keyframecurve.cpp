#include "engine/effect/keyframecurve.h"

#include "engine/effect/definitionreader.h"

namespace dav::effect {

void KeyframeCurve::Read(DefinitionReader& reader) {
  segments_.clear();
  const uint32_t count = reader.U32();
  const uint64_t bytesEach = 4u + 16u * static_cast<uint64_t>(components_);
  if (!reader.CanHold(count, bytesEach)) return;
  segments_.resize(count);
  for (Segment& s : segments_) {
    s.start = reader.U32();
    s.a[3].w = 1.0f;
    for (int c = 0; c < components_; ++c) {
      float v[4];
      reader.Floats(v, 4);
      for (int k = 0; k < 4; ++k) {
        float* slot = c == 0 ? &s.a[k].x : c == 1 ? &s.a[k].y : &s.a[k].z;
        *slot = v[k];
      }
    }
  }
}

math::Vector4 KeyframeCurve::Evaluate(float t) const {
  if (segments_.empty()) return {};
  // The last segment whose start is not after t; before the first start
  // the first segment extends backwards.
  std::size_t index = 0;
  for (std::size_t i = 1; i < segments_.size(); ++i)
    if (static_cast<float>(segments_[i].start) <= t) index = i;
  const Segment& s = segments_[index];
  const float d = t - static_cast<float>(s.start);
  auto poly = [&](float a0, float a1, float a2, float a3) {
    return a0 + d * (a1 + d * (a2 + d * a3));
  };
  return {poly(s.a[0].x, s.a[1].x, s.a[2].x, s.a[3].x),
          poly(s.a[0].y, s.a[1].y, s.a[2].y, s.a[3].y),
          poly(s.a[0].z, s.a[1].z, s.a[2].z, s.a[3].z), 0.0f};
}

}  // namespace dav::effect
