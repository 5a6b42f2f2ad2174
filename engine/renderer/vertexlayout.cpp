#include "engine/renderer/vertexlayout.h"

#include "engine/renderer/murmurhash3.h"
#include "native/log.h"

namespace dav {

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

bool VertexLayout::AddAttribute(uint8_t elementCount, uint8_t elementType, uint8_t semantic) {
  if (count >= kMaxAttributes) {
    native::Log(
        "## dav::VertexLayout::AddAttribute - all %u attribute slots are in use (semantic %u "
        "refused)\n",
        kMaxAttributes, semantic);
    return false;
  }
  if (stride > kMaxOffset) {
    native::Log(
        "## dav::VertexLayout::AddAttribute - offset %u is beyond %u bytes (semantic %u "
        "refused)\n",
        stride, kMaxOffset, semantic);
    return false;
  }
  VertexAttribute& a = attributes[count];
  a.count = elementCount;
  a.offset = static_cast<uint8_t>(stride);
  a.type = elementType;
  a.semantic = semantic;
  ++count;
  stride += elementCount * GetVertexElementSize(elementType);
  // The attribute words in use, as little-endian bytes.
  uint8_t bytes[kMaxAttributes * 4];
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t word = attributes[i].Word();
    for (uint32_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
  }
  hash = HashBytes(bytes, count * 4);
  return true;
}

}  // namespace dav
