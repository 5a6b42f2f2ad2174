#include "middleware/mware/fs/testsupport/fslibrary.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mwfstest {

FsLibrary::FsLibrary(const MwFsConfig* config) {
  int32_t size = 0;
  if (mwFs_CalculateWorkSizeForLibrary(config, &size) != 0) {
    // A refused configuration: initialisation must refuse it the same way.
    result_ = mwFs_InitializeLibrary(config, nullptr, 0);
    return;
  }
  work_.resize(static_cast<size_t>(size));
  result_ = mwFs_InitializeLibrary(config, work_.data(), size);
}

FsLibrary::~FsLibrary() {
  if (result_ == 0) mwFs_FinalizeLibrary();
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mwfs-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

std::string TempFolder::Write(const std::string& name, const std::string& contents) const {
  const std::filesystem::path full = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return full.string();
}

}  // namespace mwfstest
