#include "engine/platform/window.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/platform/cursor.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/cursorbuilder.h"
#include "native/window.h"

namespace dav {
namespace {

// Pumps until `done` holds or about a second has passed.
bool PumpUntil(Window& window, const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    window.PumpMessages();
    if (done()) return true;
    SDL_Delay(10);
  }
  return false;
}

void PushWindowEvent(native::NativeWindow* handle, uint8_t kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(handle->GetSdlWindow());
  e.window.event = kind;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// What the hook saw, and which messages it claims.
uint32_t g_claim = 0;
int g_sizeW = -1, g_sizeH = -1;
bool RecordingHook(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == native::kMsgSize) {
    g_sizeW = static_cast<int>(wParam);
    g_sizeH = static_cast<int>(lParam);
  }
  return message == g_claim;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_claim = 0;
    g_sizeW = g_sizeH = -1;
    window_ = new Window(800, 600, "Window test");
    ASSERT_NE(window_->GetHandle(), nullptr);
  }
  void TearDown() override {
    Window::SetMessageHook(nullptr);
    delete window_;
    // Destroying a window posts the quit message; take it off the queue.
    while (!native::PumpEvents()) {
    }
    DrawManager::SetPixelAspect(1.0f);
  }
  Window* window_ = nullptr;
};

TEST_F(WindowTest, CreatesHiddenThenShowsAndMoves) {
  native::NativeWindow* h = window_->GetHandle();
  EXPECT_FALSE(h->IsVisible());
  int w = 0, ht = 0;
  h->GetClientSize(&w, &ht);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(ht, 600);
  EXPECT_STREQ(SDL_GetWindowTitle(h->GetSdlWindow()), "Window test");
  window_->Show();
  EXPECT_TRUE(h->IsVisible());
  window_->SetPosition(210, 130);
  EXPECT_EQ(window_->GetLeft(), 210);
  EXPECT_EQ(window_->GetTop(), 130);
  window_->SetTitle("タイトル");
  EXPECT_STREQ(SDL_GetWindowTitle(h->GetSdlWindow()), "タイトル");

  window_->SetMaximizeBox(false);
  window_->SetSizable(false);
  EXPECT_EQ(h->GetStyle(), native::kStyleCaption);
  window_->SetSizable(true);
  EXPECT_EQ(h->GetStyle(), native::kStyleCaption | native::kStyleSizeFrame);
}

TEST_F(WindowTest, CloseDestroysTheWindowAndTheNextPumpIsFalse) {
  window_->Show();
  PushWindowEvent(window_->GetHandle(), SDL_WINDOWEVENT_CLOSE);
  EXPECT_FALSE(window_->PumpMessages());
  EXPECT_EQ(window_->GetHandle(), nullptr);
  EXPECT_EQ(window_->GetLeft(), 0);
  EXPECT_TRUE(window_->PumpMessages());  // the quit is met once
}

TEST_F(WindowTest, HookThatHandlesCloseKeepsTheWindow) {
  Window::SetMessageHook(&RecordingHook);
  g_claim = native::kMsgClose;
  PushWindowEvent(window_->GetHandle(), SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(window_->PumpMessages());
  EXPECT_NE(window_->GetHandle(), nullptr);
}

TEST_F(WindowTest, SizeReachesTheRenderCoreUnlessTheHookHandlesIt) {
  if (!DrawManager::Initialize(window_->GetHandle(), math::Size2{1920, 1080})) {
    GTEST_SKIP() << "no graphics device";
  }
  DrawManager::SetWindowSize(math::Size2{1, 1}, 1);
  Window::SetMessageHook(&RecordingHook);
  window_->Show();

  g_claim = native::kMsgSize;
  window_->SetClientSize(640, 360);
  EXPECT_TRUE(PumpUntil(*window_, [] { return g_sizeW == 640 && g_sizeH == 360; }));
  EXPECT_EQ(DrawManager::GetWindowSize().width, 1.0f);

  g_claim = 0;
  window_->SetClientSize(1024, 576);
  EXPECT_TRUE(PumpUntil(*window_, [] { return g_sizeW == 1024 && g_sizeH == 576; }));
  EXPECT_EQ(DrawManager::GetWindowSize().width, 1024.0f);
  EXPECT_EQ(DrawManager::GetWindowSize().height, 576.0f);
  DrawManager::Finalize();
}

TEST_F(WindowTest, ActivationReappliesTheCursorClip) {
  SDL_Window* sdl = window_->GetHandle()->GetSdlWindow();
  window_->Show();
  window_->SetClipCursor(true);
  EXPECT_TRUE(window_->GetClipCursor());
  EXPECT_TRUE(window_->GetHandle()->GetMouseGrab());
  SDL_SetWindowGrab(sdl, SDL_FALSE);  // lost behind the window's back
  PushWindowEvent(window_->GetHandle(), SDL_WINDOWEVENT_FOCUS_GAINED);
  window_->PumpMessages();
  EXPECT_TRUE(window_->GetHandle()->GetMouseGrab());
  window_->SetClipCursor(false);
  EXPECT_FALSE(window_->GetHandle()->GetMouseGrab());
}

TEST_F(WindowTest, DisplayModesRestoreTheFirstWindowedState) {
  native::NativeWindow* h = window_->GetHandle();
  window_->Show();
  window_->SetMaximizeBox(false);
  window_->SetPosition(100, 80);
  window_->PumpMessages();
  h->Maximize();
  ASSERT_TRUE(PumpUntil(*window_, [h] { return h->IsMaximized(); }));
  const uint32_t windowedStyle = h->GetStyle();

  // Desktop full screen covers the screen, whatever size the display has.
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(h->GetSdlWindow()), &desktop), 0);
  DrawManager::SetPixelAspect(0.5f);
  window_->SetDisplayMode(1);
  EXPECT_EQ(window_->GetDisplayMode(), 1);
  EXPECT_EQ(h->GetFullScreenKind(), 1);
  EXPECT_EQ(DrawManager::GetPixelAspect(), 1.0f);
  native::Rect r = h->GetOuterRect();
  EXPECT_EQ(r.right - r.left, desktop.w);
  EXPECT_EQ(r.bottom - r.top, desktop.h);

  // The test display offers only its desktop mode, so 1280 x 720 gets
  // that mode (the first at least as large, or the only one left on a
  // smaller screen), with square pixels.
  DrawManager::SetPixelAspect(0.5f);
  window_->SetFullScreenSize(1280.0f, 720.0f);
  window_->SetDisplayMode(2);
  EXPECT_EQ(window_->GetDisplayMode(), 2);
  EXPECT_EQ(h->GetFullScreenKind(), 2);
  EXPECT_EQ(DrawManager::GetPixelAspect(), 1.0f);

  window_->SetDisplayMode(0);
  EXPECT_EQ(window_->GetDisplayMode(), 0);
  EXPECT_EQ(h->GetFullScreenKind(), 0);
  EXPECT_EQ(h->GetStyle(), windowedStyle);
  EXPECT_TRUE(h->IsMaximized());
  r = h->GetOuterRect();
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 80);
  EXPECT_EQ(r.right, 900);
  EXPECT_EQ(r.bottom, 680);
}

TEST(PointMapping, LetterboxAndPixelAspectTable) {
  struct Case {
    const char* name;
    math::Size2 client;
    float aspect;
    float in[2];
    float toClient[2];   // VirtualToClient(in)
    float toVirtual[2];  // ClientToVirtual(in)
  };
  const math::Size2 design{1920, 1080};
  const Case cases[] = {
      {"same size", {1920, 1080}, 1.0f, {100.7f, 200.2f}, {100, 200}, {100, 200}},
      {"half size truncates", {960, 540}, 1.0f, {1001, 333}, {500, 166}, {2002, 666}},
      {"bars above and below", {1920, 1200}, 1.0f, {960, 540}, {960, 600}, {960, 480}},
      {"bars left and right", {2560, 1080}, 1.0f, {0, 0}, {320, 0}, {-320, 0}},
      {"toward zero, not down", {1920, 1201}, 1.0f, {10, 30}, {10, 90}, {10, -30}},
      {"16:10 desktop, 16:9 mode", {1920, 1200}, 0.9f, {100, 100}, {100, 204}, {100, -15}},
      {"wide pixels", {1920, 1080}, 1.25f, {1000, 500}, {992, 500}, {1010, 500}},
  };
  for (const Case& c : cases) {
    float p[2] = {c.in[0], c.in[1]};
    MapVirtualToClient(p, c.client, design, c.aspect);
    EXPECT_EQ(p[0], c.toClient[0]) << c.name;
    EXPECT_EQ(p[1], c.toClient[1]) << c.name;
    float q[2] = {c.in[0], c.in[1]};
    MapClientToVirtual(q, c.client, design, c.aspect);
    EXPECT_EQ(q[0], c.toVirtual[0]) << c.name;
    EXPECT_EQ(q[1], c.toVirtual[1]) << c.name;
  }
  // An empty client area or design size leaves the point alone.
  float p[2] = {5.5f, 6.5f};
  MapClientToVirtual(p, math::Size2{0, 0}, design, 1.0f);
  MapVirtualToClient(p, math::Size2{800, 600}, math::Size2{0, 0}, 1.0f);
  EXPECT_EQ(p[0], 5.5f);
  EXPECT_EQ(p[1], 6.5f);
}

TEST_F(WindowTest, PointMappingUsesTheClientAreaAndPixelAspect) {
  window_->SetClientSize(960, 600);
  DrawManager::SetPixelAspect(0.9f);
  // scale 0.5, gy 0.45, vertical offset (600 - 486) / 2 = 57
  float p[2] = {200, 100};
  VirtualToClient(*window_, p, math::Size2{1920, 1080});
  EXPECT_EQ(p[0], 100.0f);
  EXPECT_EQ(p[1], 102.0f);
  ClientToVirtual(*window_, p, math::Size2{1920, 1080});
  EXPECT_EQ(p[0], 200.0f);
  EXPECT_EQ(p[1], 100.0f);
}

TEST_F(WindowTest, CursorCounterStepsAtLeastOnce) {
  EXPECT_EQ(window_->SetCursorVisible(false), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(window_->SetCursorVisible(false), -2);
  EXPECT_EQ(window_->SetCursorVisible(true), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(window_->SetCursorVisible(true), 1);
  EXPECT_EQ(window_->SetCursorVisible(false), -1);
  EXPECT_EQ(window_->SetCursorVisible(true), 0);
}

TEST_F(WindowTest, CursorFromFile) {
  char dir[] = "/tmp/davcursorXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/cursor.cur";
  const auto bytes = native::testing::BuildCursorFile({native::testing::SmallCursor()});
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  Cursor good(path.c_str());
  ASSERT_NE(good.GetHandle(), nullptr);
  window_->SetCursor(good);
  EXPECT_EQ(SDL_GetCursor(), good.GetHandle()->GetSdlCursor());

  Cursor missing((std::string(dir) + "/missing.cur").c_str());
  EXPECT_EQ(missing.GetHandle(), nullptr);
  window_->SetCursor(missing);
  EXPECT_EQ(SDL_GetCursor(), good.GetHandle()->GetSdlCursor());

  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace dav
