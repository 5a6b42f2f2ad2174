#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

// The sample data folder written by the generator, read through the real
// file layer and decompression threads.
class CommonDataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LayoutSample::WriteSampleData(folder_.Path()));
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Memory::Manager::Initialize();
    ASSERT_TRUE(MwCore::Initialize());
    File::Manager::Start();
    DecompressionPool::Start();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().Release();
    CommonDataManager::Release();
    DecompressionPool::Stop();
    File::Manager::Stop();
    MwCore::Finalize();
    Memory::Manager::Finalize();
    EXPECT_EQ(chdir(previous_), 0);
  }

  dav::filesystem::test::TempFolder folder_;
  char previous_[4096] = {};
};

TEST_F(CommonDataManagerTest, ResidentLayoutsOfThePackageLoadAndSurviveTheSoftReset) {
  CommonDataManager::Initialize();
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  for (int frame = 0; frame < 10 && !manager.IsPackageReady("nowloading"); ++frame) {
    manager.UpdateNoInput(0.0f);
  }
  const LayoutAnime::LayAniPackage* package = manager.FindPackage("nowloading");
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(package->IsResident());
  EXPECT_TRUE(package->IsReady());
  EXPECT_NE(package->FindLayout("nowloading"), nullptr);
  EXPECT_NE(manager.FindPackage("scrollBar"), nullptr);
  EXPECT_NE(manager.FindPackage("dialog"), nullptr);
  // The readme is neither a layout nor a package copy.
  EXPECT_EQ(manager.GetPackageCount(), 3u);
  EXPECT_EQ(CommonDataManager::FindCommonZipData("readme.txt"), nullptr);

  manager.ClearNonResident();
  EXPECT_TRUE(manager.IsPackageReady("nowloading"));
}

TEST_F(CommonDataManagerTest, EntriesAreRegisteredCopiedOrSkippedByName) {
  EXPECT_STREQ(CommonDataManager::GetResidentLayoutName("CaptureList.zip"), "ListCapture");
  EXPECT_STREQ(CommonDataManager::GetResidentLayoutName("caption.zip"), "subtitle");
  EXPECT_EQ(CommonDataManager::GetResidentLayoutName("captureList.zip"), nullptr);
  EXPECT_EQ(CommonDataManager::GetResidentLayoutName("guidance.zip"), nullptr);

  const std::string zip = LayoutSample::BuildNowLoadingPackage();
  const std::string pkd = LayoutSample::BuildPkd(
      {{"backlog.zip", zip}, {"guidance.zip", zip}, {"CaptureList.zip", zip}, {"notes.bin", "x"}});
  std::ofstream(CommonDataManager::kCommonLayoutPath, std::ios::binary | std::ios::trunc)
      .write(pkd.data(), static_cast<std::streamsize>(pkd.size()));
  CommonDataManager::Initialize();

  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  EXPECT_NE(manager.FindPackage("ListCapture"), nullptr);
  EXPECT_EQ(manager.GetPackageCount(), 1u);
  const CommonDataManager::DataEntry* backlog = CommonDataManager::FindCommonZipData("backlog.zip");
  ASSERT_NE(backlog, nullptr);
  EXPECT_EQ(std::string(backlog->data.begin(), backlog->data.end()), zip);
  EXPECT_EQ(CommonDataManager::FindCommonZipData("guidance.zip"), nullptr);
}

TEST_F(CommonDataManagerTest, AMissingOrForeignPackageIsReportedAndRegistersNothing) {
  struct Case {
    const char* content;  // null: no file
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "[CommonDataManager] ファイル読み込み失敗\n"},
      {"PK\x03\x04 not a package", "[CommonDataManager] PKD ファイルではありません。\n"}};
  for (const Case& c : cases) {
    std::remove(CommonDataManager::kCommonLayoutPath);
    if (c.content != nullptr) std::ofstream(CommonDataManager::kCommonLayoutPath) << c.content;
    native::testing::LogCapture logged;
    EXPECT_FALSE(CommonDataManager::Initialize());
    EXPECT_TRUE(logged.Contains(c.message)) << logged.Text();
    EXPECT_EQ(LayoutAnime::GetGlobalManager().GetPackageCount(), 0u);
    CommonDataManager::Release();
  }
}

}  // namespace
