#pragma once
// Test helpers for the file-system library: a library brought up in a work
// buffer for the length of a scope, and the names of the process's threads.
#include <string>
#include <vector>

#include "middleware/mware/fs/mwfs.h"

namespace mwfstest {

// Initialises the library with config (null: the defaults) in a buffer of
// exactly the computed work size (a configuration whose work size is refused
// is handed to mwFs_InitializeLibrary without a buffer); finalises it on
// destruction when initialisation succeeded.
class FsLibrary {
 public:
  explicit FsLibrary(const MwFsConfig* config = nullptr);
  ~FsLibrary();
  FsLibrary(const FsLibrary&) = delete;
  FsLibrary& operator=(const FsLibrary&) = delete;

  int32_t result() const { return result_; }
  const std::vector<uint8_t>& work() const { return work_; }

 private:
  std::vector<uint8_t> work_;
  int32_t result_ = -1;
};

// A fresh folder under the temporary folder, removed with its contents on
// destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the folder (relative name with '/').
  std::string Write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

}  // namespace mwfstest
