#pragma once
// Points XDG_DATA_HOME at a fresh temporary folder for the object's life,
// so the platform client's files land there; the folder is removed and
// the variable restored afterwards.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

class TempDataHome {
 public:
  TempDataHome() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    std::string pattern = (std::filesystem::temp_directory_path() / "tavis-client-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    ::setenv("XDG_DATA_HOME", path_.c_str(), 1);
  }
  ~TempDataHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (old_)
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  const std::string& Path() const { return path_; }
  std::string ClientFolder() const { return path_ + "/TAVIS/client"; }

 private:
  std::string path_;
  std::optional<std::string> old_;
};

}  // namespace testsupport
