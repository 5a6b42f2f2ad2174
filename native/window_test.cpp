#include "native/window.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "native/window_internal.h"

namespace native {
namespace {

TEST(ExclusiveDisplayMode, ChoosesByTwoPasses) {
  struct Case {
    const char* name;
    std::vector<DisplaySize> modes;
    DisplaySize request;
    int expected;
  };
  const Case cases[] = {
      {"exact match among larger", {{1280, 720}, {1920, 1080}}, {1280, 720}, 0},
      {"largest first order", {{1920, 1080}, {1280, 720}}, {1280, 720}, 1},
      {"narrower or lower replaces", {{1280, 720}, {1024, 768}}, {1000, 700}, 1},
      {"first of equal sizes stays", {{1920, 1080}, {1920, 1080}}, {1920, 1080}, 0},
      {"second pass when none is large enough",
       {{800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}},
       {2560, 1440},
       4},
      {"second pass needs both larger", {{1024, 768}, {1280, 720}}, {2560, 1440}, 0},
      {"no modes", {}, {1920, 1080}, -1},
      {"only empty modes", {{0, 0}}, {0, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseExclusiveDisplayMode(c.modes, c.request.width, c.request.height), c.expected)
        << c.name;
  }
}

TEST(ExclusiveDisplayMode, PixelAspectIsDesktopOverChosen) {
  EXPECT_FLOAT_EQ(ExclusivePixelAspect({1920, 1200}, {1920, 1080}), 0.9f);  // 16:10 to 16:9
  EXPECT_FLOAT_EQ(ExclusivePixelAspect({1280, 1024}, {1280, 720}), 0.703125f);
  EXPECT_FLOAT_EQ(ExclusivePixelAspect({1920, 1080}, {1280, 720}), 1.0f);
  EXPECT_FLOAT_EQ(ExclusivePixelAspect({1920, 1080}, {1280, 1024}), 1.4222222f);  // 16:9 to 5:4
  // Nothing known: square pixels instead of 0 or infinity.
  EXPECT_FLOAT_EQ(ExclusivePixelAspect({0, 0}, {1920, 1080}), 1.0f);
  EXPECT_FLOAT_EQ(ExclusivePixelAspect({1920, 1080}, {0, 0}), 1.0f);
}

struct Message {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
std::vector<Message> g_messages;

void RecordingProcedure(NativeWindow*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  g_messages.push_back({message, wParam, lParam});
}

class NativeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    window_ = NativeWindow::Create(640, 480, "test", &RecordingProcedure, &param_);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_) NativeWindow::Destroy(window_);
    while (!PumpEvents()) {
    }
  }
  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
  uint32_t Id() const { return SDL_GetWindowID(window_->GetSdlWindow()); }

  int param_ = 0;
  NativeWindow* window_ = nullptr;
};

TEST_F(NativeWindowTest, CreatesHiddenAndPlacesOuterCorner) {
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages.front().message, kMsgCreate);
  EXPECT_EQ(g_messages.front().lParam, reinterpret_cast<intptr_t>(&param_));
  EXPECT_FALSE(window_->IsVisible());
  window_->Show();
  EXPECT_TRUE(window_->IsVisible());
  window_->SetOuterPosition(100, 120);
  Rect r = window_->GetOuterRect();
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  int w = 0, h = 0;
  window_->GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(window_->GetStyle(), kStyleOverlapped);
}

TEST_F(NativeWindowTest, TranslatesEventsIntoMessages) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = Id();
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 800;
  e.window.data2 = 600;
  Push(e);
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(e);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(e);

  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.windowID = Id();
  k.key.keysym.scancode = SDL_SCANCODE_A;
  k.key.repeat = 1;
  Push(k);
  k.type = SDL_KEYUP;
  k.key.repeat = 0;
  k.key.keysym.mod = KMOD_LALT;
  Push(k);
  k.type = SDL_KEYDOWN;
  k.key.keysym.mod = KMOD_NONE;
  k.key.keysym.scancode = SDL_SCANCODE_F10;
  Push(k);

  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = Id();
  SDL_strlcpy(t.text.text, "a\xC3\xA9\xF0\x9F\x98\x80", sizeof(t.text.text));  // a, e-acute, emoji
  Push(t);

  g_messages.clear();
  EXPECT_TRUE(PumpEvents());
  const std::vector<Message> expected = {
      {kMsgSize, 800, 600},
      {kMsgActivate, 0, 0},
      {kMsgClose, 0, 0},
      {kMsgKeyDown, SDL_SCANCODE_A, 1},
      {kMsgSysKeyUp, SDL_SCANCODE_A, 0},
      {kMsgSysKeyDown, SDL_SCANCODE_F10, 0},
      {kMsgChar, 'a', 0},
      {kMsgChar, 0xE9, 0},
      {kMsgChar, 0xD83D, 0},
      {kMsgChar, 0xDE00, 0},
  };
  ASSERT_EQ(g_messages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_messages[i].message, expected[i].message) << i;
    EXPECT_EQ(g_messages[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(g_messages[i].lParam, expected[i].lParam) << i;
  }
}

TEST_F(NativeWindowTest, QuitStopsThePumpAndLeavesLaterEventsQueued) {
  const uint32_t type = SDL_RegisterEvents(1);
  std::vector<int> seen;
  int id = AddEventListener([&](const SDL_Event& e) {
    if (e.type == type) seen.push_back(e.user.code);
  });
  SDL_Event u{};
  u.type = type;
  u.user.code = 1;
  Push(u);
  PostQuitMessage();
  u.user.code = 2;
  Push(u);

  EXPECT_FALSE(PumpEvents());
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type), 1);
  EXPECT_TRUE(PumpEvents());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  RemoveEventListener(id);
  u.user.code = 3;
  Push(u);
  EXPECT_TRUE(PumpEvents());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(NativeWindowTest, ADiscardedQuitIsNotReportedAndOtherEventsStay) {
  const uint32_t type = SDL_RegisterEvents(1);
  std::vector<int> seen;
  int id = AddEventListener([&](const SDL_Event& e) {
    if (e.type == type) seen.push_back(e.user.code);
  });
  SDL_Event u{};
  u.type = type;
  u.user.code = 1;
  Push(u);
  // As the window procedure does when the program destroys its window.
  PostQuitMessage();
  NativeWindow::Destroy(window_);
  window_ = nullptr;
  DiscardPostedQuit();
  EXPECT_TRUE(PumpEvents());
  EXPECT_EQ(seen, std::vector<int>{1});
  // A quit posted later is reported as ever.
  PostQuitMessage();
  EXPECT_FALSE(PumpEvents());
  EXPECT_TRUE(PumpEvents());
  RemoveEventListener(id);
}

TEST_F(NativeWindowTest, RaiseRequestFromAnotherThreadIsServedByThePump) {
  std::vector<uint32_t> types;
  int id = AddEventListener([&](const SDL_Event& e) { types.push_back(e.type); });
  bool posted = false;
  std::thread([&] { posted = PostRaiseRequest(); }).join();
  EXPECT_TRUE(posted);
  EXPECT_GT(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT), 0);
  EXPECT_TRUE(PumpEvents());
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT), 0);
  for (uint32_t type : types) EXPECT_LT(type, static_cast<uint32_t>(SDL_USEREVENT));
  RemoveEventListener(id);
}

TEST_F(NativeWindowTest, ColourCursorNeedsHotspotInside) {
  const uint8_t pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  NativeCursor* cursor = NativeCursor::Create(pixels, 2, 2, 1, 1);
  ASSERT_NE(cursor, nullptr);
  SetCursor(cursor);
  EXPECT_EQ(SDL_GetCursor(), cursor->GetSdlCursor());
  delete cursor;
  EXPECT_EQ(NativeCursor::Create(pixels, 2, 2, 2, 0), nullptr);
  EXPECT_EQ(NativeCursor::Create(pixels, 0, 2, 0, 0), nullptr);
}

}  // namespace
}  // namespace native
