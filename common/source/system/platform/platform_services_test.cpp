#include "common/source/system/platform/platform_services.h"

#include <gtest/gtest.h>

#include "common/source/system/platform/platform_services_internal.h"

TEST(PlatformServicesTest, UiLanguageMapsToLanguageIndex) {
  struct Case {
    const char* word;
    int index;
  } cases[] = {{"japanese", 0}, {"tchinese", 1}, {"schinese", 3}, {"koreana", 4},
               {"english", 5},  {"Japanese", 5}, {"korean", 5},   {"", 5}};
  for (const Case& c : cases) EXPECT_EQ(LanguageIndexFromUiLanguage(c.word), c.index) << c.word;
}

TEST(PlatformServicesTest, MakeUtcTimeIgnoresTheLocalZone) {
  std::tm t{};
  t.tm_year = 2000 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_hour = 12;
  int64_t seconds = 0;
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  EXPECT_TRUE(Platform::MakeUtcTime(t, &seconds));
  unsetenv("TZ");
  tzset();
  EXPECT_EQ(seconds, 946728000);
}

#include <thread>

#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/platform/platform_window.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/window.h"

TEST(PlatformServicesTest, WindowTitleFromAnotherThreadIsSetByTheMainThreadJob) {
  dav::filesystem::test::TempFolder folder;
  Platform::SetWindowSettingsPath(folder / "config.ini");
  ASSERT_TRUE(Platform::CreateMainWindow());
  native::NativeWindow* window = Platform::GetWindowHandle();
  while (MainThreadQueue::RunOne()) {
  }

  std::thread other([] { SetWindowTitle("テスト - title"); });
  other.join();
  EXPECT_STREQ(window->GetTitle(), "");  // nothing until the main thread runs its jobs
  EXPECT_TRUE(MainThreadQueue::RunOne());
  EXPECT_STREQ(window->GetTitle(), "テスト - title");

  // A title posted after the window is gone is dropped quietly.
  Platform::DestroyMainWindow();
  SetWindowTitle("late");
  EXPECT_TRUE(MainThreadQueue::RunOne());
}
