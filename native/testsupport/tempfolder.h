#pragma once
// A fresh folder under the system's temporary folder, removed with its
// content when the object goes away. Each object has a folder of its own,
// so test programs that run side by side never meet in it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace native::testsupport {

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/davfs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The folder joined with a relative name ('/' separated).
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file below the folder, creating its parent folders.
  void WriteFile(const std::string& name, const std::string& content) const {
    const std::filesystem::path full = *this / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
  }
  void MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(*this / name);
  }

 private:
  std::string path_;
};

}  // namespace native::testsupport
