#pragma once
// Writes effect definition streams, current or legacy layout: the head
// with its version bytes and counts, then root, node and force-field
// records from the engine's own definition objects, so that what the
// parser reads back can be compared field by field. The primitives are
// public as well, for tests that build damaged streams by hand.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/effect/definition.h"

namespace EffectWriter {

namespace fx = dav::effect;

class StreamWriter {
 public:
  explicit StreamWriter(bool legacy) : legacy_(legacy) {}
  bool Legacy() const { return legacy_; }

  void Byte(uint8_t value) { bytes_.push_back(value); }
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F32(float value);
  void Vector3(const dav::math::Vector3& v);
  // A u32 length and the bytes.
  void String(const std::string& text);
  void Curve(const fx::KeyframeCurve& curve);
  void TextureSetting(const fx::TextureSetting& setting);
  void NodeCore(const fx::NodeCoreParameter& core);
  // The kind block of `kind`; `block` may be null for the kinds without
  // one (a model block is written only in the current layout).
  void KindBlock(fx::NodeKind kind, const fx::KindParameter* block);
  // Kind code and body (the record's own kind word and target are not
  // part of it).
  void ForceField(const fx::AbstractForceField& field);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  bool legacy_;
  std::vector<uint8_t> bytes_;
};

struct RootRecord {
  uint32_t lifetime = 0;  // 0: endless
  std::string userData;
  uint32_t preroll = 0;
  uint8_t depthSort = 0;
};

struct NodeRecord {
  fx::NodeKind kind = fx::NodeKind::kNull;
  fx::NodeCoreParameter core;
  std::shared_ptr<fx::KindParameter> block;  // null: an empty block of the kind
  uint32_t parent = 0;                       // entry index (the root's slot: top level)
};

struct ForceFieldRecord {
  std::shared_ptr<fx::AbstractForceField> field;
  uint32_t target = 0;  // entry index of a node
};

using Record = std::variant<RootRecord, NodeRecord, ForceFieldRecord>;

struct EffectStream {
  bool legacy = false;
  // Version bytes; the defaults are the two layouts' own (1.2.0.0, 1.1.0.7).
  int8_t version[4] = {1, 2, 0, 0};
  std::vector<Record> records;
  // Head counts; negative: counted from the records.
  int64_t entryCount = -1;
  int64_t forceFieldCount = -1;
};

std::vector<uint8_t> Encode(const EffectStream& stream);

// A top-level node of `kind` with one white, opaque particle of unit
// scale at the effect's place, born at frame 0 and living 1000 frames.
NodeRecord OneParticleNode(fx::NodeKind kind);

// A curve of one segment from frame 0: a0 + a1 d (per component).
fx::KeyframeCurve LinearCurve(int components, const dav::math::Vector3& a0,
                              const dav::math::Vector3& a1);

}  // namespace EffectWriter
