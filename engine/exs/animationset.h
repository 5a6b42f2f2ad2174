#pragma once
// The evaluated form of one EXS block: for every animation an array of
// part states (one per part entry, in entry order, parents before their
// children), and the texture the owner attached to each cell. Evaluating
// an animation at a time turns its key frames into each part's final
// visibility, transform, texture and source rectangle, corner colours and
// offsets, blend and stencil data and draw rank. Plain computation on the
// block: no rendering, no I/O.
//
// The block is not owned and must outlive the set (part names point into
// it). Part-state arrays live from Load to Clear; evaluation only rewrites
// their values, so pointers into them stay valid until then. One thread at
// a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/exs/exsfile.h"
#include "engine/math/matrix4x4.h"

namespace dav {
class Texture;
}

namespace Exs {

// Track attributes.
enum class Attribute : uint8_t {
  Cell = 0,
  PositionX = 1,
  PositionY = 2,
  PositionZ = 3,
  RotationX = 4,
  RotationY = 5,
  RotationZ = 6,
  ScaleX = 7,
  ScaleY = 8,
  Alpha = 9,
  Priority = 10,
  FlipH = 11,
  FlipV = 12,
  Hide = 13,
  Color = 14,
  Vertex = 15,
  AnchorX = 16,
  AnchorY = 17,
  ParentOffsetX = 18,
  ParentOffsetY = 19,
  Width = 20,
  Height = 21,
};

// Key curves, from a key to the next.
enum class Curve : uint8_t {
  Step = 0,
  Linear = 1,
  Hermite = 2,
  Bezier = 3,
  EaseIn = 4,
  EaseOut = 5
};

// "No colour key" and "no cell" markers of a part state.
constexpr uint8_t kNoColorBlendOp = 0xFF;
constexpr uint8_t kNoCell = 0xFF;
// Load-time kind and blend op of a part without a valid record.
constexpr uint8_t kNoPart = 0xFF;

struct PartState {
  // Evaluation results (rewritten by every evaluation).
  uint8_t hidden = 0;
  int32_t drawRank = 0;
  float quadOrigin[3] = {};
  float width = 0, height = 0;
  // Part-to-animation transform (row vectors, translation in row 3).
  dav::math::Matrix4x4 matrix;
  dav::Texture* texture = nullptr;
  float uvRect[4] = {};  // x, y, width, height in texels, times uvScale
  // Red, green, blue, alpha (0..1) and rate per corner: top-left,
  // top-right, bottom-left, bottom-right.
  float cornerColors[4][5] = {};
  float cornerOffsets[4][2] = {};
  uint8_t colorBlendOp = kNoColorBlendOp;
  float alpha = 1;
  uint8_t flipH = 0, flipV = 0;
  uint8_t wrap = kNoCell, filter = kNoCell;
  // Load-time values.
  const char* name = nullptr;  // inside the block; null without a valid name
  uint8_t blendOp = kNoPart;
  uint8_t kind = kNoPart;
  int32_t id = 0;
  uint32_t inheritFlags = 0;
  PartState* parent = nullptr;
  int32_t stencilRole = 0;
  int32_t stencilRef = 0;
  // Evaluated attributes.
  float position[3] = {};
  float rotation[3] = {};
  float scale[2] = {1, 1};
  int32_t priority = 0;

  // Per-evaluation defaults (every evaluation result above).
  void Reset();
  // Load-time defaults (name, blend op, kind, id, flags, parent, stencil).
  void ResetAll();
};

// The value of a curve between a (t = 0) and b (t = 1). P holds the four
// curve parameters of the earlier key, then, for Bezier, the frames of
// the two keys. Unknown curves give 0.
float Interpolate(uint8_t curve, const float* P, float t, float a, float b);
// The Bezier curve through (f0, a) and (f1, b) with the control points
// (f0 + P0, a + P1) and (f1 + P2, b + P3), at x = f0 + (f1 - f0) t: the
// curve parameter is found by eight halving comparisons (resolution 1/512).
float SolveBezier(float P0, float P1, float P2, float P3, float f0, float f1, float a, float b,
                  float t);

class AnimationSet {
 public:
  AnimationSet() = default;
  AnimationSet(const AnimationSet&) = delete;
  AnimationSet& operator=(const AnimationSet&) = delete;

  // Clear, then check the block (Data::Load) and build every animation's
  // part states (an animation without entries gets an empty array, so the
  // arrays stay aligned with the file's animations) and one texture slot
  // per cell. Returns a LoadResult; the set stays empty on failure.
  int Load(const uint8_t* block, size_t size);
  // Frees everything and restores the settings' defaults.
  void Clear();

  // Evaluates every part of the animation at `seconds` (frame = fps x
  // seconds, truncated and clamped to the animation), then the draw ranks.
  // Nothing for an index out of range or without data.
  void Evaluate(int index, float seconds);

  PartState* GetPartStates(int index);
  const PartState* GetPartStates(int index) const;
  int32_t GetPartCount(int index) const;
  int32_t GetAnimationCount() const { return static_cast<int32_t>(partStates_.size()); }
  float GetAnimationLength(int index) const;
  int32_t GetAnimationId(int index) const;
  int32_t GetCellCount() const;
  const char* GetCellName(int index) const;
  bool SetCellTexture(int index, dav::Texture* texture);
  dav::Texture* GetCellTexture(int index) const;
  // Index of the first part state of animation 0 named exactly `name`;
  // -1 when none.
  int FindPartIndex(const char* name) const;
  // Makes the named part a child of the other named part in every
  // animation that has both (their indices taken from animation 0).
  void ReparentPart(const char* childName, const char* parentName);

  bool IsLoaded() const { return data_.IsLoaded(); }
  const Data& GetData() const { return data_; }

  // Settings, reset by Load and Clear.
  float globalScale = 1;
  float uvScale = 1;
  uint8_t flipAll = 0;
  int32_t variant = 0;

 private:
  void EvaluatePart(PartState& state, const Entry& entry, int frame);
  void ComputeDrawRanks(PartState* states, int count);

  Data data_;
  std::vector<std::unique_ptr<PartState[]>> partStates_;
  std::vector<int32_t> partCounts_;
  std::vector<dav::Texture*> cellTextures_;
  std::vector<int32_t> order_;  // scratch of ComputeDrawRanks
};

}  // namespace Exs
