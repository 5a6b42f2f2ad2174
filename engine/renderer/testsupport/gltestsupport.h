#pragma once
// Test support for the GL device: a hidden window with a renderer made for
// it per test, a recorder of the GL calls made on the calling thread, and
// pixel reads.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer/glfunctions.h"
#include "engine/renderer/glrenderer.h"
#include "native/window.h"

namespace dav::testing {

// Records the name of every GL call made on the constructing thread while
// it lives.
class GlCallRecorder {
 public:
  GlCallRecorder();
  ~GlCallRecorder();
  GlCallRecorder(const GlCallRecorder&) = delete;
  GlCallRecorder& operator=(const GlCallRecorder&) = delete;

  // The calls recorded since the last Take.
  std::vector<std::string> Take();

 private:
  std::vector<std::string> calls_;
};

// RGBA bytes of one pixel of the current read buffer.
std::array<uint8_t, 4> ReadPixel(int x, int y);

GLint GetInteger(GLenum name);

// A 64 x 48 hidden window for the whole test suite and a renderer made for
// it by Renderer::Create for each test, with its main context current.
class GlRendererTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static native::NativeWindow* window_;
  GlRenderer* renderer_ = nullptr;
};

}  // namespace dav::testing
