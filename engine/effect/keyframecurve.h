#pragma once
// A piecewise cubic curve of one, two or three components over effect
// frames. Each segment starts at a frame and holds the coefficients
// a0..a3 of every component; the value at frame t comes from the last
// segment that starts at or before t (the first one before that), with
// d = t - start: a0 + a1 d + a2 d^2 + a3 d^3. An empty curve is zero.

#include <cstdint>
#include <vector>

#include "engine/math/vector.h"

namespace dav::effect {

class DefinitionReader;

class KeyframeCurve {
 public:
  struct Segment {
    uint32_t start = 0;
    // a[k] holds coefficient k of every component (x, y, z); unused
    // components are 0, except the fourth component of a[3], which is 1.
    math::Vector4 a[4];
  };

  KeyframeCurve() = default;
  explicit KeyframeCurve(int components) : components_(components) {}

  // A u32 segment count, then per segment a u32 start frame and four
  // coefficients per component, grouped by component. The count is
  // checked against the data left before anything is allocated.
  void Read(DefinitionReader& reader);

  math::Vector4 Evaluate(float t) const;
  float Evaluate1(float t) const { return Evaluate(t).x; }
  math::Vector3 Evaluate3(float t) const {
    const math::Vector4 v = Evaluate(t);
    return {v.x, v.y, v.z};
  }

  // Appends a segment (for writers and tools; the stream's order is kept).
  void Add(const Segment& segment) { segments_.push_back(segment); }

  int Components() const { return components_; }
  const std::vector<Segment>& Segments() const { return segments_; }
  bool Empty() const { return segments_.empty(); }

 private:
  int components_ = 1;
  std::vector<Segment> segments_;
};

}  // namespace dav::effect
