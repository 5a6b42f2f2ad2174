#pragma once
// A temporary data folder for the sample views' tests: files written into
// it by their data paths, then, for Run's callback, the folder as the
// working directory with the memory, middleware and file layers running as
// in the game. The working directory is restored and the folder removed
// however the test ends.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"

namespace testsupport {

class SampleDataFolder {
 public:
  SampleDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavis-data-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~SampleDataFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  SampleDataFolder(const SampleDataFolder&) = delete;
  SampleDataFolder& operator=(const SampleDataFolder&) = delete;

  void Write(const std::string& path, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // False when the middleware does not start (the callback is not run).
  bool Run(const std::function<void()>& within) const {
    struct Back {
      std::filesystem::path start = std::filesystem::current_path();
      ~Back() { std::filesystem::current_path(start); }
    } back;
    std::filesystem::current_path(path_);
    Memory::Manager::Initialize();
    const bool core = MwCore::Initialize();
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
  std::filesystem::path path_;
};

// A file of the build's sample data beside the test programs, or nothing.
inline std::vector<uint8_t> ReadBuiltSample(const std::string& path) {
  std::ifstream in(std::filesystem::current_path() / ".." / "bin" / path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
