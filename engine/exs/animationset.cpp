#include "engine/exs/animationset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace Exs {
namespace {

using dav::math::Matrix4x4;

constexpr uint8_t kMaxColorByte = 255;
constexpr float kColorScale = 1.0f / 255.0f;
constexpr int kCorners = 4;
// Halving steps of the Bezier search after the first guess (0.25 or 0.75).
constexpr float kBezierSteps[] = {0.125f,     0.0625f,     0.03125f,    0.015625f,
                                  0.0078125f, 0.00390625f, 0.001953125f};

// A key's colour entry as the evaluator mixes it: bytes as floats.
struct MixColor {
  float c[4] = {};
  float rate = 0;
};

MixColor ToMix(const ColorEntry& e) {
  return {{static_cast<float>(e.r), static_cast<float>(e.g), static_cast<float>(e.b),
           static_cast<float>(e.a)},
          e.rate};
}

// The value a track yields at a frame. `stamp` is the frame the value
// belongs to: the key's own frame for a key used alone, the current frame
// for an interpolated value.
struct TrackValue {
  ValueType type = ValueType::Float;
  int stamp = 0;
  float value = 0;
  int16_t cell = -1, region = -1;
  uint8_t colorOp = 0, colorMode = 0;
  MixColor color;
  MixColor corners[kCorners];
  float vertex[kCorners][2] = {};
};

// Binary search over the keys' frames: direction < 0 the last key at or
// before `frame`, direction > 0 the first key at or after it; -1 for none.
int FindKey(const Data& data, const Track& track, int frame, int direction) {
  int lo = 0;
  int hi = track.keyCount - 1;
  int remembered = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int keyFrame = data.GetKeyFrame(track, mid);
    if (keyFrame > frame) {
      hi = mid - 1;
      if (direction > 0) remembered = mid;
    } else if (keyFrame == frame) {
      return mid;
    } else {
      lo = mid + 1;
      if (direction < 0) remembered = mid;
    }
  }
  return remembered;
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Truncates a mixed colour channel to a byte value.
float ToByte(float v) { return std::trunc(Clamp(v, 0.0f, static_cast<float>(kMaxColorByte))); }

bool EvaluateTrack(const Data& data, const Track& track, int frame, TrackValue* out) {
  if (track.keyCount <= 0) return false;
  int prevIndex = FindKey(data, track, frame, -1);
  // Before the first key: the first key alone.
  const bool beforeFirst = prevIndex < 0;
  if (beforeFirst) prevIndex = 0;
  Key prev;
  if (!data.GetKey(track, prevIndex, &prev)) return false;
  Key next;
  bool hasNext = false;
  if (!beforeFirst && prev.frame != frame && prev.curve != static_cast<uint8_t>(Curve::Step)) {
    const int nextIndex = FindKey(data, track, frame, +1);
    hasNext = nextIndex >= 0 && data.GetKey(track, nextIndex, &next);
  }
  float t = 0;
  float params[6] = {
      prev.curveParams[0], prev.curveParams[1], prev.curveParams[2], prev.curveParams[3], 0, 0};
  if (hasNext) {
    t = static_cast<float>(frame - prev.frame) / static_cast<float>(next.frame - prev.frame);
    params[4] = static_cast<float>(prev.frame);
    params[5] = static_cast<float>(next.frame);
  }
  out->type = prev.valueType;
  out->stamp = hasNext ? frame : prev.frame;
  switch (prev.valueType) {
    case ValueType::Float:
      if (hasNext && next.valueType != ValueType::Float) return false;
      out->value =
          hasNext ? Interpolate(prev.curve, params, t, prev.value, next.value) : prev.value;
      return true;
    case ValueType::CellRef:
      out->cell = prev.cell;
      out->region = prev.region;
      return true;
    case ValueType::Color: {
      if (hasNext && next.valueType != ValueType::Color) return false;
      out->colorOp = prev.colorOp;
      if (!hasNext) {
        out->colorMode = prev.colorMode;
        out->color = ToMix(prev.color);
        for (int c = 0; c < kCorners; ++c) out->corners[c] = ToMix(prev.corners[c]);
        return true;
      }
      const float e = Interpolate(prev.curve, params, t, 0.0f, 1.0f);
      auto mix = [e](const MixColor& from, const MixColor& to) {
        MixColor m;
        for (int i = 0; i < 4; ++i) m.c[i] = ToByte(from.c[i] + (to.c[i] - from.c[i]) * e);
        m.rate = Clamp(from.rate + (to.rate - from.rate) * e, 0.0f, 1.0f);
        return m;
      };
      // A one-colour key gives its colour to every corner.
      auto corner = [](const Key& key, int c) {
        return ToMix(key.colorMode == 0 ? key.color : key.corners[c]);
      };
      if (prev.colorMode == 0 && next.colorMode == 0) {
        out->colorMode = 0;
        out->color = mix(ToMix(prev.color), ToMix(next.color));
      } else {
        out->colorMode = 1;
        for (int c = 0; c < kCorners; ++c) out->corners[c] = mix(corner(prev, c), corner(next, c));
      }
      return true;
    }
    case ValueType::Vertex:
      if (hasNext && next.valueType != ValueType::Vertex) return false;
      for (int c = 0; c < kCorners; ++c) {
        for (int i = 0; i < 2; ++i) {
          out->vertex[c][i] =
              hasNext ? Interpolate(prev.curve, params, t, prev.vertex[c][i], next.vertex[c][i])
                      : prev.vertex[c][i];
        }
      }
      return true;
  }
  return false;
}

Matrix4x4 ScaleMatrix(float x, float y) {
  Matrix4x4 m;
  m(0, 0) = x;
  m(1, 1) = y;
  return m;
}

// Row-vector rotations about one axis; sine and cosine in double.
Matrix4x4 RotationMatrix(int axis, float angle) {
  const auto c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const auto s = static_cast<float>(std::sin(static_cast<double>(angle)));
  Matrix4x4 m;
  const int a = (axis + 1) % 3;  // the two axes the rotation turns
  const int b = (axis + 2) % 3;
  m(a, a) = c;
  m(a, b) = s;
  m(b, a) = -s;
  m(b, b) = c;
  return m;
}

}  // namespace

void PartState::Reset() {
  hidden = 0;
  drawRank = 0;
  std::fill(std::begin(quadOrigin), std::end(quadOrigin), 0.0f);
  width = height = 0;
  matrix = Matrix4x4();
  texture = nullptr;
  std::fill(std::begin(uvRect), std::end(uvRect), 0.0f);
  for (auto& corner : cornerColors) {
    for (int i = 0; i < 4; ++i) corner[i] = 1.0f;
    corner[4] = 0.0f;
  }
  for (auto& offset : cornerOffsets) offset[0] = offset[1] = 0.0f;
  colorBlendOp = kNoColorBlendOp;
  alpha = 1;
  flipH = flipV = 0;
  wrap = filter = kNoCell;
  std::fill(std::begin(position), std::end(position), 0.0f);
  std::fill(std::begin(rotation), std::end(rotation), 0.0f);
  scale[0] = scale[1] = 1;
  priority = 0;
}

void PartState::ResetAll() {
  name = nullptr;
  blendOp = kNoPart;
  kind = kNoPart;
  id = 0;
  inheritFlags = 0;
  parent = nullptr;
  stencilRole = 0;
  stencilRef = 0;
}

float SolveBezier(float P0, float P1, float P2, float P3, float f0, float f1, float a, float b,
                  float t) {
  const float x = f0 + (f1 - f0) * t;
  auto cubic = [](float u, float p0, float p1, float p2, float p3) {
    const float v = 1.0f - u;
    return v * v * v * p0 + 3.0f * v * v * u * p1 + 3.0f * v * u * u * p2 + u * u * u * p3;
  };
  const float cx1 = f0 + P0, cx2 = f1 + P2;
  const float cy1 = a + P1, cy2 = b + P3;
  const float half = 0.125f * f0 + 0.375f * cx1 + 0.375f * cx2 + 0.125f * f1;
  float u = half > x ? 0.25f : 0.75f;
  for (float step : kBezierSteps) {
    if (cubic(u, f0, cx1, cx2, f1) > x) {
      u -= step;
    } else {
      u += step;
    }
  }
  return cubic(u, a, cy1, cy2, b);
}

float Interpolate(uint8_t curve, const float* P, float t, float a, float b) {
  switch (static_cast<Curve>(curve)) {
    case Curve::Step:
      return a;
    case Curve::Linear:
      return a + (b - a) * t;
    case Curve::Hermite: {
      const float t2 = t * t, t3 = t2 * t;
      return (2 * t3 - 3 * t2 + 1) * a + (3 * t2 - 2 * t3) * b + (t3 - 2 * t2 + t) * (P[1] - a) +
             (t3 - t2) * (P[3] - b);
    }
    case Curve::Bezier:
      return SolveBezier(P[0], P[1], P[2], P[3], P[4], P[5], a, b, t);
    case Curve::EaseIn:
      return a + (b - a) * t * t;
    case Curve::EaseOut:
      return a + (b - a) * (1 - (1 - t) * (1 - t));
  }
  return 0;
}

int AnimationSet::Load(const uint8_t* block, size_t size) {
  Clear();
  const int result = data_.Load(block, size);
  if (result != kLoaded) return result;
  const int animations = data_.GetAnimationCount();
  partStates_.reserve(static_cast<size_t>(animations));
  partCounts_.reserve(static_cast<size_t>(animations));
  for (int n = 0; n < animations; ++n) {
    Animation animation;
    data_.GetAnimation(n, &animation);
    const int count = std::max<int>(animation.entryCount, 0);
    auto states = std::make_unique<PartState[]>(static_cast<size_t>(count));
    // The first state of each part id so far.
    std::unordered_map<int32_t, int> firstOfId;
    for (int k = 0; k < count; ++k) {
      PartState& state = states[k];
      state.ResetAll();
      state.Reset();
      Entry entry;
      Part part;
      if (!data_.GetEntry(animation, k, &entry) || !data_.GetPart(entry.partIndex, &part)) continue;
      state.name = data_.GetNameString(part.nameIndex);
      state.kind = static_cast<uint8_t>(part.kind);
      state.blendOp = part.blendOp;
      state.id = part.id;
      state.inheritFlags = part.inheritFlags;
      if (part.parentId >= 0) {
        auto parent = firstOfId.find(part.parentId);
        if (parent != firstOfId.end()) {
          state.parent = &states[parent->second];
          if (part.explicitFlags == 0) state.inheritFlags = state.parent->inheritFlags;
        }
      }
      if (state.kind != kNoPart) firstOfId.emplace(state.id, k);
      if (state.name) {
        uint32_t reference = 0;
        state.stencilRole = static_cast<int32_t>(GetStencilRole(state.name, &reference));
        state.stencilRef = static_cast<int32_t>(reference);
      }
    }
    partStates_.push_back(std::move(states));
    partCounts_.push_back(count);
  }
  cellTextures_.assign(static_cast<size_t>(std::max<int>(data_.GetCellCount(), 0)), nullptr);
  return kLoaded;
}

void AnimationSet::Clear() {
  data_ = Data();
  partStates_.clear();
  partCounts_.clear();
  cellTextures_.clear();
  variant = 0;
  globalScale = 1;
  uvScale = 1;
  flipAll = 0;
}

void AnimationSet::Evaluate(int index, float seconds) {
  const int count = GetPartCount(index);
  if (count <= 0) return;
  Animation animation;
  if (!data_.GetAnimation(index, &animation)) return;
  float frameValue = static_cast<float>(animation.fps) * seconds;
  frameValue = std::trunc(frameValue);
  const int last = std::max(animation.frameCount - 1, 0);
  int frame = 0;
  if (frameValue > 0)
    frame = frameValue >= static_cast<float>(last) ? last : static_cast<int>(frameValue);
  PartState* states = partStates_[static_cast<size_t>(index)].get();
  for (int k = 0; k < count; ++k) {
    Entry entry;
    if (!data_.GetEntry(animation, k, &entry)) continue;
    EvaluatePart(states[k], entry, frame);
  }
  ComputeDrawRanks(states, count);
}

void AnimationSet::EvaluatePart(PartState& state, const Entry& entry, int frame) {
  state.Reset();
  float anchorX = 0, anchorY = 0, parentOffsetX = 0, parentOffsetY = 0, width = 0, height = 0;
  bool visibilitySeen = false;
  bool regionFound = false;
  float pivotX = 0, pivotY = 0;
  for (int t = 0; t < entry.trackCount; ++t) {
    Track track;
    if (!data_.GetTrack(entry, t, &track) || track.attribute > kMaxAttribute) continue;
    TrackValue v;
    if (!EvaluateTrack(data_, track, frame, &v)) continue;
    const auto attribute = static_cast<Attribute>(track.attribute);
    // The attribute reads the value in its own form: a Float attribute
    // needs a Float value and so on.
    const bool isFloat = v.type == ValueType::Float;
    switch (attribute) {
      case Attribute::Cell: {
        if (v.type != ValueType::CellRef) break;
        Cell cell;
        if (!data_.GetCell(v.cell, &cell)) break;
        state.texture = cellTextures_[static_cast<size_t>(v.cell)];
        state.wrap = cell.wrap;
        state.filter = cell.filter;
        Region region;
        if (!data_.GetRegion(cell, v.region, &region)) break;
        state.uvRect[0] = region.x * uvScale;
        state.uvRect[1] = region.y * uvScale;
        state.uvRect[2] = region.width * uvScale;
        state.uvRect[3] = region.height * uvScale;
        width = region.width;
        height = region.height;
        pivotX = region.pivotX;
        pivotY = region.pivotY;
        regionFound = true;
        break;
      }
      case Attribute::PositionX:
      case Attribute::PositionY:
      case Attribute::PositionZ:
        if (isFloat) state.position[track.attribute - 1] = v.value;
        break;
      case Attribute::RotationX:
      case Attribute::RotationY:
      case Attribute::RotationZ:
        if (isFloat) state.rotation[track.attribute - 4] = v.value;
        break;
      case Attribute::ScaleX:
      case Attribute::ScaleY:
        if (isFloat) state.scale[track.attribute - 7] = v.value;
        break;
      case Attribute::Alpha:
        if (isFloat) state.alpha = v.value;
        break;
      case Attribute::Priority:
        if (isFloat) state.priority = static_cast<int32_t>(v.value);
        break;
      case Attribute::FlipH:
        if (isFloat) state.flipH = v.value != 0 ? 1 : 0;
        break;
      case Attribute::FlipV:
        if (isFloat) state.flipV = v.value != 0 ? 1 : 0;
        break;
      case Attribute::Hide:
        if (!isFloat) break;
        state.hidden = v.value != 0 ? 1 : 0;
        // A key is not used before its frame.
        if (v.stamp > frame) {
          state.hidden = 1;
        } else {
          visibilitySeen = true;
        }
        break;
      case Attribute::Color:
        if (v.type != ValueType::Color) break;
        state.colorBlendOp = v.colorOp;
        if (v.colorMode == 0 || v.colorMode == 1) {
          for (int c = 0; c < kCorners; ++c) {
            const MixColor& m = v.colorMode == 0 ? v.color : v.corners[c];
            for (int i = 0; i < 4; ++i) state.cornerColors[c][i] = m.c[i] * kColorScale;
            state.cornerColors[c][4] = m.rate;
          }
        }
        break;
      case Attribute::Vertex:
        if (v.type == ValueType::Vertex)
          std::memcpy(state.cornerOffsets, v.vertex, sizeof(v.vertex));
        break;
      case Attribute::AnchorX:
        if (isFloat) anchorX = v.value;
        break;
      case Attribute::AnchorY:
        if (isFloat) anchorY = v.value;
        break;
      case Attribute::ParentOffsetX:
        if (isFloat) parentOffsetX = v.value;
        break;
      case Attribute::ParentOffsetY:
        if (isFloat) parentOffsetY = v.value;
        break;
      case Attribute::Width:
        if (isFloat) width = v.value;
        break;
      case Attribute::Height:
        if (isFloat) height = v.value;
        break;
    }
  }

  if (flipAll) state.flipH ^= 1;
  if (const PartState* parent = state.parent) {
    if (state.inheritFlags & kInheritAlpha) state.alpha = parent->alpha * state.alpha;
    if (state.inheritFlags & kInheritFlipH) state.flipH ^= parent->flipH;
    if (state.inheritFlags & kInheritFlipV) state.flipV ^= parent->flipV;
    if (state.inheritFlags & kInheritHide) state.hidden = parent->hidden;
  }
  // A part without a Hide key at or before the frame is never visible.
  if (!visibilitySeen) state.hidden = 1;
  if (entry.variant != -1 && entry.variant != variant) state.hidden = 1;
  // Entries without a valid part record are neither drawn nor published.
  if (state.kind != static_cast<uint8_t>(PartKind::Null) &&
      state.kind != static_cast<uint8_t>(PartKind::Sprite)) {
    state.hidden = 1;
  }

  if (state.kind == static_cast<uint8_t>(PartKind::Sprite)) {
    state.width = width;
    state.height = height;
    float qx = 0.5f * width, qy = 0.5f * height;
    if (regionFound) {
      qx = (pivotX + 0.5f) * width;
      if (state.flipH) qx = (1 - (pivotX + 0.5f)) * width;
      qy = (0.5f - pivotY) * height;
      if (state.flipV) qy = (1 - (0.5f - pivotY)) * height;
    }
    state.quadOrigin[0] = anchorX * width + qx;
    state.quadOrigin[1] = qy - anchorY * height;
    state.quadOrigin[2] = 0;
  }

  // The part matrix: S(scale) Rz Ry Rx T(position) Base.
  Matrix4x4 base;
  if (const PartState* parent = state.parent) {
    base = parent->matrix;
    state.position[0] += parent->width * parentOffsetX;
    state.position[1] += parent->height * parentOffsetY;
  } else {
    base = ScaleMatrix(globalScale, globalScale);
  }
  Matrix4x4 m = ScaleMatrix(state.scale[0], state.scale[1]);
  for (int axis = 2; axis >= 0; --axis) {
    if (state.rotation[axis] != 0)
      m = Matrix4x4::Multiply(m, RotationMatrix(axis, state.rotation[axis]));
  }
  m(3, 0) = m(3, 0) + state.position[0];
  m(3, 1) = m(3, 1) + state.position[1];
  m(3, 2) = m(3, 2) + state.position[2];
  state.matrix = Matrix4x4::Multiply(m, base);
}

void AnimationSet::ComputeDrawRanks(PartState* states, int count) {
  order_.resize(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) order_[static_cast<size_t>(k)] = k;
  // Priority, then id; parts equal in both keep their entry order.
  std::sort(order_.begin(), order_.end(), [states](int a, int b) {
    if (states[a].priority != states[b].priority) return states[a].priority < states[b].priority;
    if (states[a].id != states[b].id) return states[a].id < states[b].id;
    return a < b;
  });
  for (int k = 0; k < count; ++k) states[order_[static_cast<size_t>(k)]].drawRank = k;
}

PartState* AnimationSet::GetPartStates(int index) {
  if (index < 0 || index >= GetAnimationCount()) return nullptr;
  return partStates_[static_cast<size_t>(index)].get();
}

const PartState* AnimationSet::GetPartStates(int index) const {
  if (index < 0 || index >= GetAnimationCount()) return nullptr;
  return partStates_[static_cast<size_t>(index)].get();
}

int32_t AnimationSet::GetPartCount(int index) const {
  if (index < 0 || index >= GetAnimationCount()) return 0;
  return partCounts_[static_cast<size_t>(index)];
}

float AnimationSet::GetAnimationLength(int index) const {
  Animation animation;
  if (!data_.GetAnimation(index, &animation)) return 0;
  return animation.Length();
}

int32_t AnimationSet::GetAnimationId(int index) const {
  Animation animation;
  if (!data_.GetAnimation(index, &animation)) return -1;
  return animation.id;
}

int32_t AnimationSet::GetCellCount() const { return data_.IsLoaded() ? data_.GetCellCount() : 0; }

const char* AnimationSet::GetCellName(int index) const {
  Cell cell;
  if (!data_.GetCell(index, &cell)) return nullptr;
  return cell.name.data();
}

bool AnimationSet::SetCellTexture(int index, dav::Texture* texture) {
  if (index < 0 || static_cast<size_t>(index) >= cellTextures_.size()) return false;
  cellTextures_[static_cast<size_t>(index)] = texture;
  return true;
}

dav::Texture* AnimationSet::GetCellTexture(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= cellTextures_.size()) return nullptr;
  return cellTextures_[static_cast<size_t>(index)];
}

int AnimationSet::FindPartIndex(const char* name) const {
  if (!name) return -1;
  const PartState* states = GetPartStates(0);
  const int count = GetPartCount(0);
  for (int k = 0; k < count; ++k) {
    if (states[k].name && std::strcmp(states[k].name, name) == 0) return k;
  }
  return -1;
}

void AnimationSet::ReparentPart(const char* childName, const char* parentName) {
  if (!data_.IsLoaded()) return;
  const int child = FindPartIndex(childName);
  const int parent = FindPartIndex(parentName);
  if (child < 0 || parent < 0) return;
  Animation first;
  Entry entry;
  Part part;
  if (!data_.GetAnimation(0, &first) || !data_.GetEntry(first, child, &entry) ||
      !data_.GetPart(entry.partIndex, &part)) {
    return;
  }
  for (int n = 0; n < GetAnimationCount(); ++n) {
    const int count = GetPartCount(n);
    if (child >= count || parent >= count) continue;
    PartState* states = partStates_[static_cast<size_t>(n)].get();
    states[child].parent = &states[parent];
    if (part.explicitFlags == 0) states[child].inheritFlags = states[parent].inheritFlags;
  }
}

}  // namespace Exs
