#include "common/source/system/drawing/testsupport/drawingtest.h"

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/glpixelformat.h"
#include "engine/renderer/renderer.h"
#include "native/window.h"

namespace DrawingTest {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> MakeRaw(const RawImage& image) {
  std::vector<uint8_t> out(32, 0);
  out[0] = 0x20;
  out[1] = 0x58;
  out[2] = 0x45;
  out[3] = 0x54;
  Put32(out, 4, image.version);
  out[8] = image.code;
  // Bytes the reader ignores are filled so that reading one would show.
  out[9] = out[10] = out[11] = 0xEE;
  Put16(out, 12, image.width);
  Put16(out, 14, image.height);
  Put32(out, 16, 0xEEEEEEEE);
  Put32(out, 20, image.dataSize.value_or(static_cast<uint32_t>(image.pixels.size())));
  Put32(out, 24, 0xEEEEEEEE);
  Put32(out, 28, 0xEEEEEEEE);
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  return out;
}

std::vector<uint8_t> Ramp(size_t n, uint8_t start) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + i);
  return v;
}

std::vector<uint8_t> DevicePixels(const dav::Texture* texture) {
  if (texture == nullptr || texture->Get() == nullptr) return {};
  const dav::DeviceTexture* device = texture->Get();
  const uint8_t* p = device->GetPixels();
  const uint64_t n =
      dav::GetLevelByteSize(device->GetFormat(), device->GetWidth(), device->GetHeight());
  return std::vector<uint8_t>(p, p + n);
}

native::NativeWindow* GlTest::window_ = nullptr;

void GlTest::SetUpTestSuite() {
  window_ = native::NativeWindow::Create(64, 48, "texture test", nullptr, nullptr);
}

void GlTest::TearDownTestSuite() {
  native::NativeWindow::Destroy(window_);
  window_ = nullptr;
}

void GlTest::SetUp() {
  ASSERT_NE(window_, nullptr);
  ASSERT_TRUE(dav::Renderer::Create(window_));
}

void GlTest::TearDown() { dav::Renderer::Destroy(); }

}  // namespace DrawingTest
