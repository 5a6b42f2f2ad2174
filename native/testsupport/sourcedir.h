#pragma once
// The source folder of the tree the tests were built from, for tests that
// read committed files (sample-data sources, tools).

#include <filesystem>
#include <string>

const char* TavisTestSourceDir();

namespace native::testing {

inline std::string SourceDir() { return TavisTestSourceDir(); }

// Copies the folder `part` (such as "sound") of the sample data the build
// wrote (target sampledata) below `root`/data, for tests that want the
// generated files without generating them again (the sounds are encoded by
// a program of the build). False when the build has not written it.
inline bool CopyBuiltSampleData(const std::string& root, const std::string& part) {
  // Test programs are built into the build's "tests" folder, beside
  // "bin"; found from the program's own path, as a test may have changed
  // its working folder.
  const std::filesystem::path built =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin" / "data" / part;
  if (!std::filesystem::is_directory(built)) return false;
  std::error_code failed;
  std::filesystem::copy(
      built, std::filesystem::path(root) / "data" / part,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
      failed);
  return !failed;
}

}  // namespace native::testing
