#include "common/source/module/title/bootlogo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/source/module/flow/scene.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Title {
namespace {

constexpr float kFrame = 1.0f / 59.94f;

// The sample data in a temporary working folder, read through the real
// file layer, "File Manager" thread and decompression threads.
class BootLogoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Path()));
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Memory::Manager::Initialize();
    ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
    File::Manager::Start();
    DecompressionPool::Start();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    DecompressionPool::Stop();
    File::Manager::Stop();
    MwCore::Finalize();
    Memory::Manager::Finalize();
    Language::SetCurrentLanguage(Language::kJapanese);
    EXPECT_EQ(chdir(previous_), 0);
  }

  // One frame: the layouts, then the task with these buttons.
  static void Frame(BootLogo& logo, uint32_t pressed = 0, uint32_t held = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.held = held;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    logo.Update(param);
    logo.Draw();
  }
  // Frames until the state is reached; the frames taken, -1 after a
  // minute of real time.
  static int RunUntil(BootLogo& logo, int32_t state, uint32_t pressed = 0, uint32_t held = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int frames = 0;
    while (logo.GetState() != state) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      Frame(logo, pressed, held);
      ++frames;
      if (logo.GetState() == BootLogo::kWaitPackages)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
  }

  dav::filesystem::test::TempFolder folder_;
  char previous_[4096] = {};
};

TEST_F(BootLogoTest, TheLogoThenTheNoticeLeadOnWithoutAResultCode) {
  BootLogo logo;
  logo.Start();
  ASSERT_GE(RunUntil(logo, BootLogo::kLogo), 0);
  LayoutAnime::LayAniPackage* studio = logo.GetStudioPackage();
  LayoutAnime::LayAniPackage* guide = logo.GetGuidePackage();
  ASSERT_NE(studio, nullptr);
  ASSERT_NE(guide, nullptr);
  // The notice waits hidden over everything; its icon already loops on
  // its own.
  EXPECT_FALSE(guide->FindLayout(BootLogo::kGuideName)->IsVisible());
  EXPECT_EQ(guide->GetNodeBase(BootLogo::kGuideName, "Root")->GetPriority(),
            BootLogo::kGuidePriority);
  EXPECT_EQ(guide->GetNodeText(BootLogo::kGuideName, "Text")->GetStringId(),
            BootLogo::kGuideMessage);
  LayoutAnime::LayAniPackage* icon = guide->FindSubPackage(BootLogo::kIconName);
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->FollowsHost());
  EXPECT_TRUE(icon->IsAnimePlaying(nullptr));

  // The whole logo plays at normal speed without input.
  const int logoFrames = RunUntil(logo, BootLogo::kGuideShown);
  EXPECT_NEAR(logoFrames, LayoutSample::kStudioLogoFrames, 3);
  EXPECT_TRUE(guide->FindLayout(BootLogo::kGuideName)->IsVisible());
  EXPECT_TRUE(studio->FindLayout(BootLogo::kStudioName)->IsVisible());

  // Without input the notice goes 5 s after it began to appear.
  const int noticeFrames = RunUntil(logo, BootLogo::kGuideDisappear);
  EXPECT_NEAR(noticeFrames, static_cast<int>(BootLogo::kGuideSeconds / kFrame), 2);
  EXPECT_FALSE(studio->FindLayout(BootLogo::kStudioName)->IsVisible());
  EXPECT_TRUE(guide->FindLayout(BootLogo::kGuideName)->IsReverse());
  EXPECT_TRUE(icon->IsAnimePlaying(nullptr));

  ASSERT_GE(RunUntil(logo, BootLogo::kEnd), 0);
  EXPECT_EQ(logo.GetEndState(), BaseTaskHandler::kRunning);
  Frame(logo);
  EXPECT_EQ(logo.GetEndState(), BaseTaskHandler::kEndRequested);
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
}

TEST_F(BootLogoTest, DecideHastensTheLogoPastItsSkipFrameAndDismissesTheShownNotice) {
  struct Case {
    Language::Type language;
    int skipFrame;
  } cases[] = {{Language::kJapanese, BootLogo::kSkipFrameJapanese},
               {Language::kEnglish, BootLogo::kSkipFrameOther}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    Language::SetCurrentLanguage(c.language);
    BootLogo logo;
    logo.Start();
    ASSERT_GE(RunUntil(logo, BootLogo::kLogo), 0);
    const LayoutAnime::LayAniObject* layout =
        logo.GetStudioPackage()->FindLayout(BootLogo::kStudioName);
    EXPECT_EQ(layout->GetAnimeIndex(), c.language == Language::kJapanese ? 0 : 1);
    // Held decide: normal speed up to the skip frame, then five times.
    while (logo.GetState() == BootLogo::kLogo &&
           logo.GetStudioPackage()->GetCurrentFrame(BootLogo::kStudioName) < c.skipFrame) {
      Frame(logo, 0, Input::kConfirm);
      if (logo.GetStudioPackage()->GetCurrentFrame(BootLogo::kStudioName) < c.skipFrame) {
        EXPECT_EQ(layout->GetSpeed(), 1.0f);
      }
    }
    Frame(logo, 0, Input::kConfirm);
    EXPECT_EQ(layout->GetSpeed(), BootLogo::kFastSpeed);
    const int rest = RunUntil(logo, BootLogo::kGuideShown, 0, Input::kConfirm);
    EXPECT_LT(rest, (LayoutSample::kStudioLogoFrames - c.skipFrame) / 4 + 2);

    // A press once the notice has fully appeared dismisses it at once.
    const LayoutAnime::LayAniObject* notice =
        logo.GetGuidePackage()->FindLayout(BootLogo::kGuideName);
    // Every press while it appeared (2 s) was ignored; the first after
    // that took it away, well before the 5 s.
    const int shown = RunUntil(logo, BootLogo::kGuideDisappear, Input::kConfirm);
    EXPECT_NEAR(shown, 120, 3);
    EXPECT_TRUE(notice->IsReverse());
  }
}

// A logo or notice package that is missing or damaged is skipped with its
// loader's one line, and the title follows.
TEST_F(BootLogoTest, AMissingOrDamagedPackageIsSkippedAndTheTitleFollows) {
  const std::string studio = folder_ / BootLogo::kStudioPath;
  const std::string guide = folder_ / BootLogo::kGuidePath;
  const std::filesystem::path keep = folder_ / "kept";
  std::filesystem::create_directories(keep);
  std::filesystem::copy_file(studio, keep / "studio.zip");
  std::filesystem::copy_file(guide, keep / "guide.zip");
  struct Case {
    const char* label;
    const char* studio;  // null: no file, else its bytes
    const char* guide;
    bool logoShown;
    bool noticeShown;
  };
  const Case cases[] = {
      {"no logo", nullptr, "", false, true},
      {"a damaged logo", "PK\x03\x04 cut short", "", false, true},
      {"no notice", "", nullptr, true, false},
      {"neither", nullptr, "not a zip", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(studio);
    std::filesystem::remove(guide);
    auto place = [](const char* bytes, const std::filesystem::path& kept, const std::string& path) {
      if (bytes == nullptr) return;
      if (*bytes == '\0') {
        std::filesystem::copy_file(kept, path);
      } else {
        std::ofstream(path, std::ios::binary) << bytes;
      }
    };
    place(c.studio, keep / "studio.zip", studio);
    place(c.guide, keep / "guide.zip", guide);
    bool logoSeen = false;
    bool noticeSeen = false;
    {
      BootLogo logo;
      logo.Start();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (logo.GetState() != BootLogo::kEnd && std::chrono::steady_clock::now() < deadline) {
        Frame(logo, Input::kConfirm, Input::kConfirm);
        logoSeen = logoSeen || logo.GetState() == BootLogo::kLogo;
        noticeSeen = noticeSeen || logo.GetState() == BootLogo::kGuideShown;
        if (logo.GetState() == BootLogo::kWaitPackages)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(logo.GetState(), BootLogo::kEnd);
      Frame(logo);
      EXPECT_EQ(logo.GetEndState(), BaseTaskHandler::kEndRequested);
    }
    EXPECT_EQ(logoSeen, c.logoShown);
    EXPECT_EQ(noticeSeen, c.noticeShown);
    EXPECT_EQ(LayoutAnime::GetGlobalManager().GetPackageCount(), 0u);
  }
}

}  // namespace
}  // namespace Title
