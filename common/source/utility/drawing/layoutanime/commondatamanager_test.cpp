#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/source/system/file/file.h"
#include "common/source/system/file/pkd.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/sourcedir.h"

namespace {

using native::testing::SourceDir;

// The sample-data generator writes the package into a temporary data
// folder; the real file layer then loads it.
TEST(CommonDataManagerTest, LoadsTheSamplePackageAsResidentAndReleasesIt) {
  dav::filesystem::test::TempFolder folder;
  const std::string source = SourceDir() + "/tools/sampledata";
  const std::string command =
      "cd " + source + " && python3 -c 'import layouts; layouts.build(\"" + folder.Path() + "\")'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  Memory::Manager::Initialize();
  ASSERT_TRUE(MwCore::Initialize());
  File::Manager::Start();

  // The generator writes a well-formed package.
  uint32_t size = 0;
  uint8_t* image = File::LoadWholeFileSync(CommonDataManager::kCommonLayoutPath, &size);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(Pkd::Decode::CheckHeader(image, size));
  EXPECT_EQ(Pkd::Decode::FindIndex(image, size, "readme.txt"), 0);
  File::FreeBuffer(image);

  CommonDataManager::Initialize();
  auto* package = LayoutAnime::GetGlobalManager().FindPackage(CommonDataManager::kCommonLayoutName);
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(package->IsResident());
  // A pass teardown keeps it; release removes it.
  LayoutAnime::GetGlobalManager().ClearNonResident();
  EXPECT_NE(LayoutAnime::GetGlobalManager().FindPackage(CommonDataManager::kCommonLayoutName),
            nullptr);
  CommonDataManager::Release();
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(CommonDataManager::kCommonLayoutName),
            nullptr);
  CommonDataManager::Release();  // twice is harmless

  // Without the file: reported, nothing registered.
  std::remove((folder / "data/layout/common/commonlayout_static.pkd").c_str());
  native::testing::LogCapture logged;
  EXPECT_FALSE(CommonDataManager::Initialize());
  const std::string out = logged.Text();
  EXPECT_NE(out.find("## CommonDataManager::Initialize"), std::string::npos) << out;
  EXPECT_EQ(LayoutAnime::GetGlobalManager().GetPackageCount(), 0u);

  File::Manager::Stop();
  MwCore::Finalize();
  Memory::Manager::Finalize();
  ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
