// The sortie phase's banner as the player sees it: the sample sortie
// package drawn for real at the design size, read back from the screen.

#include "common/source/module/tmap/window/sally/playersallyheader.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
using TaskTest::kFrame;
constexpr std::chrono::seconds kHeaderWaitLimit{30};

using Rgb = std::array<int, 3>;

int Luminance(const Rgb& c) { return (c[0] * 299 + c[1] * 587 + c[2] * 114) / 1000; }

class PlayerSallyHeaderScreenTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    DecompressionPool::Start();
    TaskRegistryFixture::SetUp();
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, "sortie header");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
    LanguageTest::LinkResidentTestFonts();
    Language::SetupFonts(Language::kJapanese);
    fonts_ = true;
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    LayoutSample::PutBuiltSamplePackage(folder_, LayoutSample::kPlayerSallyPackagePath,
                                        LayoutSample::BuildPlayerSallyPackage);
    registry_.AddTask(new ResourceManager, 100);
  }
  void TearDown() override {
    registry_.DestroyTasks({registry_.FindTask(TaskType::kResourceManager)});
    TaskRegistryFixture::TearDown();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
    }
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    DecompressionPool::Stop();
  }

  // Unseen: only Capture renders the frame it reads.
  void Frame() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    RunRegistryFrame(kFrame, 0);
    dav::DrawManager::Update(0.0f);
    registry_.DrawTasks(0);
    dav::testing::EndUnseenFrame();
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kHeaderWaitLimit;
    while (!done() && std::chrono::steady_clock::now() < until) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // The screen of one more drawn frame, row by row from the top.
  std::vector<uint8_t> Capture() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    RunRegistryFrame(kFrame, 0);
    dav::DrawManager::Update(0.0f);
    registry_.DrawTasks(0);
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * 4);
    dav::gl::ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    dav::DrawManager::EndFrame();
    return rows;
  }
  // The colour at design position (x, y) of a captured screen.
  static Rgb At(const std::vector<uint8_t>& screen, int x, int y) {
    const size_t i = (static_cast<size_t>(kHeight - 1 - y / 2) * kWidth + x / 2) * 4;
    return {screen[i], screen[i + 1], screen[i + 2]};
  }
  // The pixels of the design box (x, y, w, h) whose brightness stands
  // apart from `ground` by more than a third of the scale: the marks a
  // reader can tell from the plate behind them.
  static int Marks(const std::vector<uint8_t>& screen, int x, int y, int w, int h,
                   const Rgb& ground) {
    int marks = 0;
    for (int py = y; py < y + h; py += 2) {
      for (int px = x; px < x + w; px += 2) {
        if (std::abs(Luminance(At(screen, px, py)) - Luminance(ground)) > 85) ++marks;
      }
    }
    return marks;
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<dav::Window> window_;
  bool fonts_ = false;
};

// The banner is a dark band across the top with its title readable on
// it, and the stage-start prompt, once shown, is readable on its plate;
// the screen below the band stays as it was.
TEST_F(PlayerSallyHeaderScreenTest, TheBannerAndItsPromptReadOnTheirPlates) {
  auto* header = new PlayerSallyHeader;
  registry_.AddTask(header, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return header->state == PlayerSallyHeader::kStateIdle; }));
  ASSERT_NE(header->GetPackage(), nullptr) << "the sample sortie package holds the banner";
  const int32_t fades[] = {PlayerSallyHeader::kTimingIn, PlayerSallyHeader::kTimingPromptIn};
  ASSERT_TRUE(RunUntil([&] { return !registry_.IsAnyTimingActive(header, fades); }));

  std::vector<uint8_t> screen = Capture();
  const Rgb band = At(screen, 1800, 60);
  const Rgb below = At(screen, 1800, 600);
  EXPECT_LT(Luminance(band), 96) << "the band is dark: " << band[0] << "," << band[1] << ","
                                 << band[2];
  EXPECT_NE(band, below) << "the band is drawn";
  // The title's words stand out of the band; the prompt is not up yet.
  EXPECT_GT(Marks(screen, 64, 40, 400, 48, band), 40);
  const Rgb promptGround = At(screen, 1130, 60);
  EXPECT_EQ(Marks(screen, 640, 40, 480, 48, band), 0) << "the prompt is hidden";

  header->SetStageStartVisible(true);
  ASSERT_TRUE(RunUntil([&] { return !registry_.IsAnyTimingActive(header, fades); }));
  screen = Capture();
  const Rgb plate = At(screen, 1130, 60);
  EXPECT_NE(plate, promptGround) << "the prompt's plate shows";
  EXPECT_LT(Luminance(plate), 128);
  EXPECT_GT(Marks(screen, 640, 40, 480, 48, plate), 40) << "the prompt's words read";
}

}  // namespace
}  // namespace TMap
