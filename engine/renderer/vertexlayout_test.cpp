#include "engine/renderer/vertexlayout.h"

#include <gtest/gtest.h>

#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

TEST(VertexLayoutTest, AttributesPackInOrder) {
  VertexLayout layout;
  EXPECT_EQ(layout.count, 0u);
  EXPECT_EQ(layout.stride, 0u);
  EXPECT_EQ(layout.hash, 0u);
  for (const VertexAttribute& a : layout.attributes) {
    EXPECT_EQ(a.Word(), 0x12060000u);  // count 0, offset 0, type 6, semantic 18
  }

  layout.AddAttribute(3, kVertexElementFloat, 0);
  layout.AddAttribute(4, kVertexElementUnsignedByte, 3);
  layout.AddAttribute(2, kVertexElementShort, 8);
  layout.AddAttribute(1, 9, 9);  // unknown type: no bytes
  layout.AddAttribute(2, kVertexElementFloat, 14);
  EXPECT_EQ(layout.count, 5u);
  const uint8_t offsets[] = {0, 12, 16, 20, 20};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(layout.attributes[i].offset, offsets[i]) << i;
  EXPECT_EQ(layout.stride, 28u);
  EXPECT_EQ(layout.attributes[1].Word(), 0x03010C04u);

  // Ten slots at most: an eleventh attribute is refused with a diagnostic
  // and changes nothing.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(layout.AddAttribute(1, kVertexElementFloat, 1));
  const VertexLayout full = layout;
  native::testing::LogCapture log;
  EXPECT_FALSE(layout.AddAttribute(1, kVertexElementFloat, 2));
  EXPECT_EQ(log.Text(),
            "## dav::VertexLayout::AddAttribute - all 10 attribute slots are in use (semantic 2 "
            "refused)\n");
  EXPECT_EQ(layout.count, 10u);
  EXPECT_EQ(layout.stride, full.stride);
  EXPECT_EQ(layout.hash, full.hash);
}

// Offsets are one byte: an attribute may start at byte 255 but not beyond.
TEST(VertexLayoutTest, OffsetsBeyondOneByteAreRefused) {
  VertexLayout layout;
  EXPECT_TRUE(layout.AddAttribute(255, kVertexElementUnsignedByte, 0));
  EXPECT_TRUE(layout.AddAttribute(1, kVertexElementFloat, 1));
  EXPECT_EQ(layout.attributes[1].offset, 255);
  native::testing::LogCapture log;
  EXPECT_FALSE(layout.AddAttribute(1, kVertexElementFloat, 2));
  EXPECT_EQ(log.Text(),
            "## dav::VertexLayout::AddAttribute - offset 259 is beyond 255 bytes (semantic 2 "
            "refused)\n");
  EXPECT_EQ(layout.count, 2u);
  EXPECT_EQ(layout.stride, 259u);
}

TEST(VertexLayoutTest, HashIdentifiesTheAttributesInUse) {
  // MurmurHash3 (x86, 32-bit, seed 0) of one all-zero word.
  VertexLayout zero;
  zero.AddAttribute(0, kVertexElementByte, 0);
  EXPECT_EQ(zero.hash, 0x2362F9DEu);

  VertexLayout a, b;
  a.AddAttribute(3, kVertexElementFloat, 0);
  b.AddAttribute(3, kVertexElementFloat, 0);
  EXPECT_EQ(a.hash, b.hash);
  uint32_t one = a.hash;
  a.AddAttribute(2, kVertexElementFloat, 8);
  b.AddAttribute(2, kVertexElementFloat, 9);
  EXPECT_NE(a.hash, one);
  EXPECT_NE(a.hash, b.hash);
}

}  // namespace
}  // namespace dav
