// The sample stage's opening talk read with the mouse: the player's clicks
// reach the running map as window events through the game's input, and a
// click on the window where its page is written turns the page as the
// decide key does.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/mapscreendata.h"
#include "common/source/module/tmap/testsupport/mapstartup.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr int kScreenWidth = 960;
constexpr int kScreenHeight = 540;
const dav::math::Size2 kDesign{1920.0f, 1080.0f};

class TalkWindowClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(kScreenWidth, kScreenHeight, "talk window clicks");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), kDesign)) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kScreenWidth), float(kScreenHeight)}, 1);
    Input::Initialize(window_.get(), kDesign);
    input_ = true;
    // Hidden, the window keeps out of the focus changes of other programs
    // on the shared display; each event comes with the focus it finds when
    // the player gives it.
    native::testsupport::HideWindow(Sdl());
    ASSERT_TRUE(native::testsupport::PushFocus(Sdl(), true));
    native::PumpEvents();
    data_.emplace();
    LanguageTest::LinkResidentTestFonts();
    Language::SetupFonts(Language::kJapanese);
    fonts_ = true;
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMapScreenData());
    // The log's layout, from its common package (read in place).
    backlog_ = LayoutSample::BuildBacklogPackage();
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(backlog_.data()),
                                              backlog_.size(), CommonLayout::Backlog::kPackageName);
  }
  void TearDown() override {
    if (root_ != nullptr) {
      root_->End();
      root_.reset();
    }
    if (input_) Input::Finalize();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    TMapTest::ReleaseSampleMapScreenData();
    data_.reset();
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
    }
    TMapTest::CloseScreenWindow(window_);
  }
  SDL_Window* Sdl() const { return window_->GetHandle()->GetSdlWindow(); }
  // One frame of the events pushed so far, in the order of the game's loop;
  // no picture is read, so it ends unseen.
  void Frame() {
    constexpr float kSeconds = 1.0f / 60.0f;
    native::PumpEvents();
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    Input::Update(&buttons, &mouse, 1.0f);
    LayoutAnime::GetGlobalManager().Update(kSeconds, mouse);
    root_->Update(TaskUpdateParam{&buttons, &mouse, kSeconds});
    dav::DrawManager::Update(kSeconds);
    root_->Draw();
    dav::testing::EndUnseenFrame();
  }
  template <typename Done>
  bool RunUntil(Done done) {
    return TMapTest::RunRootUntil(*root_, done, [this] { Frame(); });
  }
  // A press and release of the left button at a design point, each in its
  // own frame, after the pointer moved there.
  void Click(float x, float y) {
    float point[2] = {x, y};
    dav::VirtualToClient(*window_, point, kDesign);
    const int px = static_cast<int>(std::lround(point[0]));
    const int py = static_cast<int>(std::lround(point[1]));
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushMouseMove(Sdl(), px, py, 0, 0);
    Frame();
    for (const bool down : {true, false}) {
      native::testsupport::PushFocus(Sdl(), true);
      native::testsupport::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, down, px, py);
      Frame();
    }
  }
  // The map started, its opening talk's first page on show; null when it
  // does not come.
  TalkWindow* StartTalk() {
    root_ = std::make_unique<RootTask>();
    root_->Start();
    const bool shown = RunUntil([&] {
      const TalkWindow* talk = Talk();
      return talk != nullptr && talk->GetWindowState() == TalkWindow::kPageShown;
    });
    return shown ? Talk() : nullptr;
  }
  TalkWindow* Talk() const {
    return dynamic_cast<TalkWindow*>(root_->FindTask(TalkWindow::kTypeId));
  }
  static bool AllShown(const TalkWindow* talk) {
    const ScriptString* page = talk->GetPage();
    return page != nullptr &&
           page->visibleCount >= static_cast<int32_t>(page->GetRevealTimes().size());
  }

  std::unique_ptr<dav::Window> window_;
  bool input_ = false;
  bool fonts_ = false;
  std::optional<TMapTest::SampleMapData> data_;
  std::string backlog_;
  std::unique_ptr<RootTask> root_;
};

TEST_F(TalkWindowClickTest, AClickOnTheWrittenPageShowsItWholeThenTurnsIt) {
  TalkWindow* talk = StartTalk();
  ASSERT_NE(talk, nullptr);
  ASSERT_EQ(talk->GetVoiceName(), "S100_01A_0010");

  // Where the player reads: the middle of the page's lines, and a point
  // low in the window under them.
  constexpr float kMiddleX = (TalkWindow::kTextLeft + TalkWindow::kTextRight) * 0.5f;
  constexpr float kMiddleY = TalkWindow::kTextTop + TalkWindow::kTextHeight * 0.5f;
  constexpr float kLowY = TalkWindow::kTextTop + TalkWindow::kTextHeight - 4.0f;
  Click(kMiddleX, kMiddleY);
  ASSERT_TRUE(RunUntil([&] {
    return talk->GetVoiceName() == "S100_01A_0011" &&
           talk->GetWindowState() == TalkWindow::kRevealing &&
           (talk->GetWindowFlags() & TalkWindow::kFlagActive) != 0 && talk->GetPage() != nullptr;
  })) << "the click turned the page";

  // A click while the answer is typed shows the rest at once, unread.
  ASSERT_FALSE(AllShown(talk));
  Click(kMiddleX, kLowY);
  EXPECT_TRUE(AllShown(talk));
  EXPECT_FALSE(talk->IsPageFinished());
  EXPECT_EQ(talk->GetVoiceName(), "S100_01A_0011");

  // Read with a second click, the last page closes the window.
  ASSERT_TRUE(RunUntil([&] { return talk->GetWindowState() == TalkWindow::kPageShown; }));
  Click(kMiddleX, kLowY);
  EXPECT_TRUE(RunUntil([&] { return Talk() == nullptr; }));
}

// Fast-forward runs while the player holds the speed button down; dragged
// off the button and let go elsewhere (where the button never hears the
// release), it ends, and the talk waits on its page again.
TEST_F(TalkWindowClickTest, FastForwardEndsWhenThePointerIsDraggedOffTheSpeedButton) {
  TalkWindow* talk = StartTalk();
  ASSERT_NE(talk, nullptr);
  LayoutAnime::LayAniPackage* strip =
      talk->GetPackage() != nullptr ? talk->GetPackage()->FindSubPackage(TalkWindow::kButtonPackage)
                                    : nullptr;
  ASSERT_NE(strip, nullptr);
  const auto* speed = strip->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(
      TalkWindow::kButtonPackage, "SpeedButton");
  ASSERT_NE(speed, nullptr);
  const LayoutAnime::Rect r = speed->GetScreenRect();
  const auto client = [this](float x, float y) {
    float point[2] = {x, y};
    dav::VirtualToClient(*window_, point, kDesign);
    return std::pair<int, int>{static_cast<int>(std::lround(point[0])),
                               static_cast<int>(std::lround(point[1]))};
  };
  const auto [onX, onY] = client((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f);
  const auto [offX, offY] = client(100.0f, 100.0f);
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushMouseMove(Sdl(), onX, onY, 0, 0);
  Frame();
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, true, onX, onY);
  Frame();
  Frame();
  EXPECT_NE(talk->GetWindowFlags() & TalkWindow::kFlagFast, 0) << "held, the button runs";

  // Dragged off with the button down, let go away from it.
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushMouseMove(Sdl(), offX, offY, offX - onX, offY - onY);
  Frame();
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, false, offX, offY);
  Frame();
  ASSERT_TRUE(RunUntil([&] {
    const TalkWindow* open = Talk();
    return open == nullptr ||
           (open->GetWindowState() == TalkWindow::kPageShown && !open->IsPageFinished());
  }));
  ASSERT_EQ(Talk(), talk) << "fast-forward ran through the talk";
  EXPECT_EQ(talk->GetWindowFlags() & TalkWindow::kFlagFast, 0);
  const std::string page = talk->GetVoiceName();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Talk(), talk);
  EXPECT_EQ(talk->GetVoiceName(), page) << "the page turned by itself";
  EXPECT_FALSE(talk->IsPageFinished());
}

}  // namespace
}  // namespace TMap
