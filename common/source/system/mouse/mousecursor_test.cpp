#include "common/source/system/mouse/mousecursor.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/source/system/platform/platform_window.h"
#include "engine/platform/cursor.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/cursorfile.h"
#include "native/window.h"

namespace {

using native::testing::SourceDir;

// A temporary working folder holding the sample cursor written by the
// sample-data tool, and the game window open over it.
class MouseCursorTest : public testing::Test {
 protected:
  void SetUp() override {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    previous_ = previous;
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(folder_.Path(),
                                                    "import cursor; cursor.build('.')", &generated))
        << generated;
    std::ifstream in(MouseCursor::kPath, std::ios::binary);
    sample_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample_.empty());

    Platform::SetWindowSettingsPath(folder_ / "config.ini");
    ASSERT_TRUE(Platform::CreateMainWindow());
  }
  void TearDown() override {
    Platform::DestroyMainWindow();
    while (!native::PumpEvents()) {
    }
    Platform::SetWindowSettingsPath("");
    if (!previous_.empty()) {
      EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
  }
  static bool CursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

  dav::filesystem::test::TempFolder folder_;
  std::string previous_;
  std::string sample_;
};

TEST_F(MouseCursorTest, SampleCursorIsSetOnTheWindowUntilReleased) {
  // The sample: one 32 x 32 arrow with its hotspot at the tip.
  native::CursorImage image;
  ASSERT_TRUE(native::ParseCursorFile(reinterpret_cast<const uint8_t*>(sample_.data()),
                                      sample_.size(), &image));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  EXPECT_EQ(image.hotX, 0);
  EXPECT_EQ(image.hotY, 0);
  EXPECT_EQ(image.rgba[3], 255) << "the tip is drawn";
  EXPECT_EQ(image.rgba[(32 * 32 - 1) * 4 + 3], 0) << "the far corner is clear";

  {
    MouseCursor cursors;
    EXPECT_EQ(cursors.GetCount(), 0u);
    cursors.Load();
    ASSERT_EQ(cursors.GetCount(), 1u);
    dav::Cursor* first = cursors.GetCursor(0);
    ASSERT_NE(first->GetHandle(), nullptr);
    EXPECT_EQ(SDL_GetCursor(), first->GetHandle()->GetSdlCursor());
    // A second load adds to the list; the first cursor stays the one set.
    cursors.Load();
    ASSERT_EQ(cursors.GetCount(), 2u);
    EXPECT_NE(cursors.GetCursor(1)->GetHandle(), nullptr);
    EXPECT_EQ(SDL_GetCursor(), first->GetHandle()->GetSdlCursor());
    EXPECT_EQ(cursors.GetCursor(2), nullptr);

    Platform::SetCursorVisible(true);
    ASSERT_TRUE(CursorShown());
    cursors.Release();
    EXPECT_EQ(cursors.GetCount(), 0u);
    EXPECT_FALSE(CursorShown());
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());

    // The destructor releases a list loaded again.
    cursors.Load();
    Platform::SetCursorVisible(true);
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
  }
  EXPECT_FALSE(CursorShown());
  EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

TEST_F(MouseCursorTest, UnusableFileKeepsTheSystemArrow) {
  std::string noEntries = sample_.substr(0, 6);
  noEntries[4] = 0;
  const struct {
    const char* name;
    bool present;
    std::string content;
  } cases[] = {
      {"missing", false, ""},
      {"empty", true, ""},
      {"cut inside the image", true, sample_.substr(0, sample_.size() / 2)},
      {"no directory entries", true, noEntries},
      {"not a cursor file", true, std::string(sample_.size(), 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(MouseCursor::kPath);
    if (c.present) folder_.WriteFile(MouseCursor::kPath, c.content);
    MouseCursor cursors;
    cursors.Load();
    ASSERT_EQ(cursors.GetCount(), 1u);
    EXPECT_EQ(cursors.GetCursor(0)->GetHandle(), nullptr);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
    cursors.Release();
    EXPECT_EQ(cursors.GetCount(), 0u);
  }
}

}  // namespace
