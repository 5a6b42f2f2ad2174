#include "engine/renderer/vertexlayout.h"

namespace dav {
namespace {

uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// MurmurHash3, x86 32-bit variant, over whole little-endian words.
uint32_t HashWords(const uint32_t* words, uint32_t count, uint32_t seed) {
  const uint32_t c1 = 0xcc9e2d51u;
  const uint32_t c2 = 0x1b873593u;
  uint32_t h = seed;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = words[i];
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl(h, 13);
    h = h * 5 + 0xe6546b64u;
  }
  h ^= count * 4;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

}  // namespace

uint32_t GetVertexElementSize(uint8_t elementType) {
  switch (elementType) {
    case kVertexElementByte:
    case kVertexElementUnsignedByte:
      return 1;
    case kVertexElementShort:
    case kVertexElementUnsignedShort:
      return 2;
    case kVertexElementInt:
    case kVertexElementUnsignedInt:
    case kVertexElementFloat:
      return 4;
    default:
      return 0;
  }
}

void VertexLayout::AddAttribute(uint8_t elementCount, uint8_t elementType, uint8_t semantic) {
  if (count >= kMaxAttributes) return;
  VertexAttribute& a = attributes[count];
  a.count = elementCount;
  a.offset = static_cast<uint8_t>(stride);
  a.type = elementType;
  a.semantic = semantic;
  ++count;
  stride += elementCount * GetVertexElementSize(elementType);
  uint32_t words[kMaxAttributes];
  for (uint32_t i = 0; i < count; ++i) words[i] = attributes[i].Word();
  hash = HashWords(words, count, 0);
}

}  // namespace dav
