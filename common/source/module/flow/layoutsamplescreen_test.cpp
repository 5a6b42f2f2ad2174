#include "common/source/module/flow/layoutsamplescreen.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/sampleexsview.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

// The sample data read through the real file layer and threads into the
// global layout manager, as the game reads it.
class LayoutSampleScreenTest : public LayoutTest::PackageTest {
 protected:
  void TearDown() override {
    TaskManager::Get().End();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    PackageTest::TearDown();
  }
};

constexpr float kFrameTime = 1.0f / 60.0f;

// One frame of the game: the input update (with `pointer` as the mouse,
// else no pointer), the layout manager's update, then the task tree's update
// and draw.
void RunFrame(const Input::MouseState* pointer = nullptr) {
  if (pointer != nullptr) {
    Input::SetDeviceSource(
        [pointer](Input::ButtonState&, Input::MouseState& mouse, float) { mouse = *pointer; });
  }
  Input::ButtonState buttons;
  Input::MouseState mouse;
  Input::Update(&buttons, &mouse, 1.0f);
  Input::SetDeviceSource(nullptr);
  TaskUpdateParam param;
  param.deltaTime = kFrameTime;
  param.buttons = &buttons;
  param.mouse = &mouse;
  LayoutAnime::GetGlobalManager().Update(param.deltaTime, mouse);
  TaskManager::Get().Update(param);
  TaskManager::Get().Draw();
}

// Adds the root task, which puts the first scene in its place (a
// placeholder while no game mode is built), and runs frames until that
// scene's sample screen plays; null when it does not. The frames are not
// shown: what they drew is dropped instead of piling up for the next drawn
// frame (nothing when there is no draw manager).
LayoutSampleScreen* StartSampleScreen() {
  if (!TaskManager::AddTask(TaskCreateInfo(new RootTask(), "RootTask"), 1)) return nullptr;
  for (int frame = 0; frame < 3000; ++frame) {
    RunFrame();
    dav::DrawManager::DiscardFrame();
    BaseTaskHandler* scene = TaskManager::Get().GetFirstChild();
    auto* screen =
        scene ? static_cast<LayoutSampleScreen*>(scene->FindChild(LayoutSampleScreen::kTaskName))
              : nullptr;
    if (screen != nullptr && screen->IsPlaying()) return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

TEST_F(LayoutSampleScreenTest, TheFirstScenePlaysTheSampleLayoutUntilItEnds) {
  LayoutSampleScreen* screen = StartSampleScreen();
  ASSERT_NE(screen, nullptr);
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();

  LayoutAnime::LayAniPackage* package = layouts.FindPackage(LayoutSampleScreen::kPackageName);
  ASSERT_NE(package, nullptr);
  LayoutAnime::LayAniObject* title = package->FindLayout(LayoutSampleScreen::kLayoutName);
  EXPECT_EQ(title->GetAnimeIndex(), LayoutSampleScreen::kSlideInAnimation);
  EXPECT_TRUE(title->IsPlaying());
  EXPECT_TRUE(title->IsLooping());
  EXPECT_FALSE(package->FindLayout(LayoutSampleScreen::kEmbeddedLayoutName)->IsVisible());
  EXPECT_FALSE(package->GetNodeFillRect(LayoutSampleScreen::kLayoutName, "backdrop")->IsVisible());
  EXPECT_NE(TaskManager::Get().GetFirstChild()->FindChild("SampleModelView"), nullptr);
  const float frame = title->GetCurrentFrame();
  for (int i = 0; i < 10; ++i) RunFrame();
  EXPECT_GT(title->GetCurrentFrame(), frame) << "the animation plays";

  TaskManager::Get().End();
  EXPECT_EQ(layouts.FindPackage(LayoutSampleScreen::kPackageName), nullptr);
}

// The game's screen at the design size of 1920 x 1080 in a window of half
// that size.
class LayoutSampleScreenGlTest : public LayoutSampleScreenTest {
 protected:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 540;

  void SetUp() override {
    LayoutSampleScreenTest::SetUp();
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, "sample screen");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
    // The common layouts and glyph sheets, as start-up reads them.
    CommonDataManager::Initialize();
    // The Japanese fonts of the data folder (the system's Noto Sans CJK
    // and DejaVu Sans under the game's file names).
    LanguageTest::LinkResidentTestFonts();
    Language::SetupFonts(Language::kJapanese);
  }
  void TearDown() override {
    // The packages' textures go while the device is there.
    TaskManager::Get().End();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    CommonDataManager::Release();
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    LayoutSampleScreenTest::TearDown();
  }

  // One rendered frame; the window pixel at a design point (y down).
  std::array<int, 3> RenderedPixel(int x, int y) {
    dav::DrawManager::Update(0.0f);
    TaskManager::Get().Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    uint8_t p[4] = {};
    dav::gl::ReadPixels(x / 2, kHeight - 1 - y / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    dav::DrawManager::EndFrame();
    return {p[0], p[1], p[2]};
  }

  // Window pixels of one rendered frame that pass `test`, in the design
  // rectangle (x0, y0)-(x1, y1).
  template <typename Test>
  int CountRenderedPixels(int x0, int y0, int x1, int y1, Test test) {
    dav::DrawManager::Update(0.0f);
    TaskManager::Get().Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    const int w = (x1 - x0) / 2;
    const int h = (y1 - y0) / 2;
    std::vector<uint8_t> p(static_cast<size_t>(w * h * 4));
    dav::gl::ReadPixels(x0 / 2, kHeight - y1 / 2, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    dav::DrawManager::EndFrame();
    int count = 0;
    for (size_t i = 0; i < p.size(); i += 4) count += test(p[i], p[i + 1], p[i + 2]) ? 1 : 0;
    return count;
  }

  // RunFrame with the frame rendered, as the game loop renders it.
  static void RunRenderedFrame(const Input::MouseState* pointer) {
    dav::DrawManager::Update(0.0f);
    RunFrame(pointer);
    dav::DrawManager::Draw();
    dav::DrawManager::EndFrame();
  }

  std::unique_ptr<dav::Window> window_;
};

::testing::AssertionResult Near(const std::array<int, 3>& pixel, int r, int g, int b,
                                int tolerance) {
  if (std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
      std::abs(pixel[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel is " << pixel[0] << "," << pixel[1] << ","
                                       << pixel[2] << ", expected " << r << "," << g << "," << b;
}

TEST_F(LayoutSampleScreenGlTest, TheSampleLayoutsShapesAreOnScreenOnceTheySlidIn) {
  ASSERT_NE(StartSampleScreen(), nullptr);
  LayoutAnime::GetGlobalManager()
      .FindPackage(LayoutSampleScreen::kPackageName)
      ->SetFrame(60, LayoutSampleScreen::kLayoutName);
  struct Probe {
    const char* what;
    int x, y;
    int r, g, b;
    int tolerance;
  };
  const Probe probes[] = {
      {"the backdrop is hidden: the 3-D layer shows", 1800, 1000, 0, 0, 0, 2},
      {"the switch's mark of the second animation", 300, 392, 51, 204, 76, 2},
      // Inside a plate its corner colours blend; its middle lies on the
      // diagonal from bottom-left to top-right.
      {"the first loop plate, shaded by its corners", 56, 356, 204, 76, 102, 20},
      {"the fourth loop plate", 176, 356, 204, 76, 102, 20},
      {"between two plates", 76, 356, 0, 0, 0, 2},
      {"the polygon", 520, 108, 85, 85, 85, 25},
  };
  for (const Probe& p : probes) {
    EXPECT_TRUE(Near(RenderedPixel(p.x, p.y), p.r, p.g, p.b, p.tolerance)) << p.what;
  }
}

TEST_F(LayoutSampleScreenGlTest, SpritesGlyphsAndTheButtonAnswerThePointer) {
  LayoutSampleScreen* screen = StartSampleScreen();
  ASSERT_NE(screen, nullptr);
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(LayoutSampleScreen::kPackageName);
  package->SetFrame(60, LayoutSampleScreen::kLayoutName);
  // The button's face (the panel texture, tinted per state) at (240, 460),
  // 64 x 64, with the decide glyph on it at (250, 473); no pad is known, so
  // the glyphs are the Xbox ones.
  const uint32_t decide = LayoutSample::PadGlyphColor(false, 0);
  const int decideR = static_cast<int>(decide >> 24);
  const int decideG = static_cast<int>((decide >> 16) & 0xFF);
  const int decideB = static_cast<int>((decide >> 8) & 0xFF);
  EXPECT_TRUE(Near(RenderedPixel(270, 466), 32, 48, 80, 3)) << "the face, untinted";
  EXPECT_TRUE(Near(RenderedPixel(272, 494), decideR, decideG, decideB, 3)) << "the glyph";
  const uint32_t cancel = LayoutSample::PadGlyphColor(false, 1);
  EXPECT_TRUE(Near(RenderedPixel(1622, 1020), static_cast<int>(cancel >> 24),
                   static_cast<int>((cancel >> 16) & 0xFF), static_cast<int>((cancel >> 8) & 0xFF),
                   3))
      << "the layout's cancel glyph";

  // The button's Japanese caption under it: white strokes outlined dark,
  // on the black of the 3-D layer.
  auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
  EXPECT_GT(CountRenderedPixels(240, 530, 440, 590, white), 40) << "the caption's strokes";
  LayoutAnime::LayoutNodeBase* caption =
      package->GetNodeBase(LayoutSampleScreen::kLayoutName, "ok_label");
  caption->SetVisible(false, true);
  EXPECT_EQ(CountRenderedPixels(240, 530, 440, 590, white), 0) << "the caption hidden";
  EXPECT_EQ(CountRenderedPixels(440, 530, 640, 590, white), 0) << "nothing right of it";
  caption->SetVisible(true, true);

  Input::MouseState pointer{};
  pointer.x = 290.0f;
  pointer.y = 470.0f;
  RunRenderedFrame(&pointer);
  EXPECT_TRUE(Near(RenderedPixel(270, 466), 32, 48, 32, 3)) << "the face under the pointer";
  pointer.triggered = pointer.held = 1;
  RunRenderedFrame(&pointer);
  pointer.triggered = pointer.held = 0;
  pointer.released = 1;
  RunRenderedFrame(&pointer);
  EXPECT_EQ(screen->GetClicks(), 1);
  EXPECT_EQ(package->GetNodeNumber(LayoutSampleScreen::kLayoutName, LayoutSampleScreen::kScoreNode)
                ->GetValue(),
            1)
      << "the click counted into the score";
}

// The sample EXS animation plays beside the layout, its spark's white
// heart at the view's position (dimmed at most by its pulsing alpha).
TEST_F(LayoutSampleScreenGlTest, TheSampleExsAnimationPlaysInTheCorner) {
  // The block and image the build wrote beside the program.
  const std::filesystem::path built =
      std::filesystem::path(previous_) / ".." / "bin" / SampleExsView::kImageFolder;
  std::filesystem::create_directories(SampleExsView::kImageFolder);
  std::filesystem::copy(
      built, SampleExsView::kImageFolder,
      std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
  ASSERT_TRUE(std::filesystem::exists(SampleExsView::kExsPath));
  ASSERT_NE(StartSampleScreen(), nullptr);
  auto* view =
      static_cast<SampleExsView*>(TaskManager::Get().GetFirstChild()->FindChild("SampleExsView"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsPlaying());
  const std::array<int, 3> heart = RenderedPixel(static_cast<int>(SampleExsView::kPositionX),
                                                 static_cast<int>(SampleExsView::kPositionY));
  EXPECT_GT(heart[0], 120);
  EXPECT_GT(heart[1], 120);
  EXPECT_GT(heart[2], 120);
  EXPECT_TRUE(Near(RenderedPixel(1800, 300), 0, 0, 0, 2)) << "below the spark";
}

}  // namespace
