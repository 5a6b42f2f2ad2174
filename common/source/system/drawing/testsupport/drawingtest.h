#pragma once
// Test support for game textures: a hidden window with a render device made
// for it per test (its GL context current), raw texture images built byte
// by byte, and the bytes of a device texture read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace dav {
class Texture;
}
namespace native {
class NativeWindow;
}

namespace DrawingTest {

// A raw texture image (" XET"): 32-byte header, the pixel data, then the
// palette when given. dataSize replaces the header's pixel data size.
struct RawImage {
  uint8_t code = 0;
  uint16_t width = 1;
  uint16_t height = 1;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette = {};
  uint32_t version = 0x00020100;
  std::optional<uint32_t> dataSize = {};
};
std::vector<uint8_t> MakeRaw(const RawImage& image);

// n bytes counting up from start.
std::vector<uint8_t> Ramp(size_t n, uint8_t start = 1);

// Level 0 of the texture's device texture as the device holds it: pixels
// in the read-back layout of its format, or the compressed blocks.
std::vector<uint8_t> DevicePixels(const dav::Texture* texture);

// A small hidden window for the whole test suite and a render device made
// for it in every test.
class GlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static native::NativeWindow* window_;
};

}  // namespace DrawingTest
