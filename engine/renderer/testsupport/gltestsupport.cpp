#include "engine/renderer/testsupport/gltestsupport.h"

namespace dav::testing {
namespace {

thread_local std::vector<std::string>* t_calls = nullptr;

void Record(const char* name) {
  if (t_calls) t_calls->push_back(name);
}

}  // namespace

GlCallRecorder::GlCallRecorder() {
  t_calls = &calls_;
  gl::SetTraceHook(Record);
}

GlCallRecorder::~GlCallRecorder() {
  gl::SetTraceHook(nullptr);
  t_calls = nullptr;
}

std::vector<std::string> GlCallRecorder::Take() {
  std::vector<std::string> calls;
  calls.swap(calls_);
  return calls;
}

std::array<uint8_t, 4> ReadPixel(int x, int y) {
  std::array<uint8_t, 4> pixel{};
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

GLint GetInteger(GLenum name) { return GetIntegers<1>(name)[0]; }

native::NativeWindow* GlRendererTest::window_ = nullptr;

void GlRendererTest::SetUpTestSuite() {
  window_ = native::NativeWindow::Create(kWidth, kHeight, "renderer test", nullptr, nullptr);
}

void GlRendererTest::TearDownTestSuite() {
  native::NativeWindow::Destroy(window_);
  window_ = nullptr;
}

void GlRendererTest::SetUp() {
  ASSERT_NE(window_, nullptr);
  ASSERT_TRUE(Renderer::Create(window_));
  renderer_ = static_cast<GlRenderer*>(Renderer::GetInstance());
  ASSERT_NE(renderer_, nullptr);
}

void GlRendererTest::TearDown() {
  Renderer::Destroy();
  renderer_ = nullptr;
}

}  // namespace dav::testing
