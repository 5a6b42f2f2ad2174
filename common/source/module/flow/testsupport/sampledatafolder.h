#pragma once
// A temporary data folder for the sample views' tests: files written into
// it by their data paths, then, for Run's callback, the folder as the
// working directory with the memory, middleware and file layers running as
// in the game. The working directory is restored and the folder removed
// however the test ends.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace testsupport {

class SampleDataFolder {
 public:
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) const {
    folder_.WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  // False when the middleware does not start (the callback is not run).
  bool Run(const std::function<void()>& within) const {
    struct Back {
      std::filesystem::path start = std::filesystem::current_path();
      ~Back() { std::filesystem::current_path(start); }
    } back;
    std::filesystem::current_path(folder_.Path());
    Memory::Manager::Initialize();
    const bool core = MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly);
    if (core) {
      File::Manager::Start();
      within();
      File::Manager::Stop();
      MwCore::Finalize();
    }
    Memory::Manager::Finalize();
    return core;
  }

 private:
  dav::filesystem::test::TempFolder folder_;
};

// A file of the build's sample data beside the test programs, or nothing.
inline std::vector<uint8_t> ReadBuiltSample(const std::string& path) {
  std::ifstream in(std::filesystem::current_path() / ".." / "bin" / path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
