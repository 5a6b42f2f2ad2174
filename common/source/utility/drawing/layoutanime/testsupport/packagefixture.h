#pragma once
// A data folder in a temporary folder holding the sample data, read
// through the real file layer, "File Manager" thread and decompression
// threads, with a layout manager to load packages from it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "tools/layoutsample/samplelayouts.h"

namespace LayoutTest {

class PackageTest : public ::testing::Test {
 protected:
  static constexpr float kSixtieth = 1.0f / 60.0f;

  void SetUp() override {
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Path()));
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Memory::Manager::Initialize();
    ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
    File::Manager::Start();
    DecompressionPool::Start();
  }
  void TearDown() override {
    manager_.Release();
    DecompressionPool::Stop();
    File::Manager::Stop();
    MwCore::Finalize();
    Memory::Manager::Finalize();
    Language::SetCurrentLanguage(Language::kJapanese);
    EXPECT_EQ(chdir(previous_), 0);
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Steps the manager until the package is ready or has failed; the
  // results of every update in `results`.
  bool Settle(const char* name, std::vector<bool>* results = nullptr) {
    for (int frame = 0; frame < 3000; ++frame) {
      const bool loading = manager_.UpdateNoInput(kSixtieth);
      if (results != nullptr) results->push_back(loading);
      if (manager_.IsPackageReady(name) || manager_.IsPackageFailed(name)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  dav::filesystem::test::TempFolder folder_;
  char previous_[4096] = {};
  LayoutAnime::LayAniManager manager_;
};

}  // namespace LayoutTest
