#include "common/source/system/debugui/testsupport/debuguitest.h"

#include <unistd.h>

#include <string>

#include "common/source/system/debugui/ime.h"
#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/input/input.h"
#include "common/source/system/platform/platform_window.h"
#include "engine/font/fontcache.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/renderer/deviceframebuffer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"

namespace DebugUiTest {

namespace ts = native::testsupport;

namespace {

SDL_Window* Sdl() { return Platform::GetWindowHandle()->GetSdlWindow(); }

}  // namespace

void Fixture::SetUp() {
  // Glyph caches made without a renderer have no atlas texture.
  dav::FontCache::ClearRegistry();
  Platform::SetWindowSettingsPath(::testing::TempDir() + "debugui_test_config_" +
                                  std::to_string(::getpid()) + ".ini");
  ASSERT_TRUE(Platform::CreateMainWindow());
  ts::HideWindow(Sdl());
  Platform::SetClientSize(kWidth, kHeight);
  native::PumpEvents();
  RestartInput();
}

void Fixture::RestartInput() {
  Input::Finalize();
  Input::Initialize(Platform::GetWindow(), dav::math::Size2{1920.0f, 1080.0f});
  ASSERT_TRUE(ts::PushFocus(Sdl(), true));
  native::PumpEvents();
}

void Fixture::TearDown() {
  Ime::Close();
  ImguiBackend::Shutdown();
  Ime::ClearFrameHook();
  Input::Finalize();
  if (graphics_) dav::DrawManager::Finalize();
  dav::FontCache::ClearRegistry();
  Platform::DestroyMainWindow();
  while (!native::PumpEvents()) {
  }
}

bool Fixture::StartGraphics() {
  if (!dav::DrawManager::Initialize(Platform::GetWindowHandle(),
                                    {static_cast<float>(kWidth), static_cast<float>(kHeight)})) {
    dav::DrawManager::Finalize();
    return false;
  }
  graphics_ = true;
  return true;
}

void Fixture::Key(native::Scancode key, bool down) {
  ASSERT_TRUE(ts::PushKey(Sdl(), static_cast<SDL_Scancode>(key), down));
}

void Fixture::Tap(native::Scancode key) {
  Key(key, true);
  Frame();
  Key(key, false);
  Frame();
}

void Fixture::Text(const char* utf8) { ASSERT_TRUE(ts::PushText(Sdl(), utf8)); }

void Fixture::Frame(const std::function<void()>& tasks, const Input::ButtonState* buttons,
                    const Input::MouseState* mouse) {
  native::PumpEvents();
  Input::Update(&buttons_, &mouse_, 1.0f);
  if (buttons != nullptr) buttons_ = *buttons;
  if (mouse != nullptr) mouse_ = *mouse;
  param_ = TaskUpdateParam{&buttons_, &mouse_, 1.0f / 60.0f};
  if (graphics_) dav::DrawManager::Update(param_.deltaTime);
  ImguiBackend::NewFrame(&param_);
  if (everyFrame_) everyFrame_();
  if (tasks) tasks();
  Ime::CallFrameHook(&param_);
  ImguiBackend::Render();
  if (graphics_) {
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::DrawManager::EndFrame();
  }
}

std::array<uint8_t, 4> Fixture::Texel2d(int x, int y) {
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  dav::DeviceTexture* texture = layer->view->GetFrameBuffer()->GetColorTexture(0)->Get();
  const uint8_t* p = texture->GetPixels() + static_cast<size_t>(y) * texture->GetRowBytes() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace DebugUiTest
