#pragma once
// Test support for the GL device: a hidden window with a renderer made for
// it per test, a recorder of the GL calls made on the calling thread, and
// pixel reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// State queries. GL writes as many values as the query names (four for
// GL_VIEWPORT, two for GL_POLYGON_MODE, sixteen for a matrix) into the
// buffer it is given, so each query here names its count. The values are
// read into a buffer with room for the largest answer; a query that wrote
// past the count asked for fails the test, so a multi-value query read as
// one value shows in every build, not only as a stack overwrite in an
// optimized one.
template <typename T, size_t N>
std::array<T, N> GetStateValues(GLenum name, void (*get)(GLenum, T*)) {
  constexpr size_t kMostStateValues = 16;  // a 4 x 4 matrix
  constexpr unsigned char kUnwritten = 0xA5;
  static_assert(N >= 1 && N <= kMostStateValues);
  T buffer[kMostStateValues];
  std::memset(buffer, kUnwritten, sizeof(buffer));
  get(name, buffer);
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
  for (size_t i = N * sizeof(T); i < sizeof(buffer); ++i) {
    if (bytes[i] != kUnwritten) {
      ADD_FAILURE() << "GL state query 0x" << std::hex << name << " answers more than " << std::dec
                    << N << " value(s)";
      break;
    }
  }
  std::array<T, N> values{};
  std::copy(buffer, buffer + N, values.begin());
  return values;
}

template <size_t N>
std::array<GLint, N> GetIntegers(GLenum name) {
  return GetStateValues<GLint, N>(name, &gl::GetIntegerv);
}
template <size_t N>
std::array<GLfloat, N> GetFloats(GLenum name) {
  return GetStateValues<GLfloat, N>(name, &gl::GetFloatv);
}
template <size_t N>
std::array<GLboolean, N> GetBooleans(GLenum name) {
  return GetStateValues<GLboolean, N>(name, &gl::GetBooleanv);
}
// A query that answers one integer.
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
