#pragma once
// Vertex formats: up to ten attributes packed in the order they are added,
// each feeding the shader input whose location equals its semantic.

#include <cstdint>

namespace dav {

// Element types of a vertex attribute.
enum VertexElementType : uint8_t {
  kVertexElementByte = 0,
  kVertexElementUnsignedByte = 1,
  kVertexElementShort = 2,
  kVertexElementUnsignedShort = 3,
  kVertexElementInt = 4,
  kVertexElementUnsignedInt = 5,
  kVertexElementFloat = 6,
};

// Semantics beyond the plain input locations 0 to 15.
constexpr uint8_t kVertexSemanticTangent = 16;
constexpr uint8_t kVertexSemanticBinormal = 17;

struct VertexAttribute {
  uint8_t count = 0;   // components
  uint8_t offset = 0;  // bytes from the start of a vertex
  uint8_t type = kVertexElementFloat;
  uint8_t semantic = 18;  // 18: none (an empty slot)

  // The attribute as one word: count, offset, type, semantic from the low
  // byte up.
  uint32_t Word() const {
    return uint32_t{count} | uint32_t{offset} << 8 | uint32_t{type} << 16 |
           uint32_t{semantic} << 24;
  }
};

struct VertexLayout {
  static constexpr uint32_t kMaxAttributes = 10;
  // An attribute's offset is one byte.
  static constexpr uint32_t kMaxOffset = 255;

  VertexAttribute attributes[kMaxAttributes];
  uint32_t count = 0;   // slots in use, from the front
  uint32_t stride = 0;  // bytes per vertex
  uint32_t hash = 0;    // identifies the format; 0 for a new layout

  // Appends an attribute at the current stride and grows the stride by
  // count x component size; the hash is recomputed. Refused with a
  // diagnostic (false, the layout unchanged) when all ten slots are in use
  // or the current stride no longer fits an offset byte.
  bool AddAttribute(uint8_t elementCount, uint8_t elementType, uint8_t semantic);
};

// Bytes of one component of an element type; 0 for an unknown type.
uint32_t GetVertexElementSize(uint8_t elementType);

}  // namespace dav
