#pragma once
// Runs the sample-data generator (the Python modules in tools/sampledata)
// into a test's folder, generating each distinct request once per build.
//
// Tests ask for the same few sets of generated files (the tables, the
// master data, the map's data) in hundreds of fixtures. The generator takes
// seconds of processor time a run, and many times that in wall time on a
// loaded machine, for files that are the same every time. The first program
// to ask for a set writes it into the build's cache (the folder
// "testdata/samplecache" beside the test programs' folder); every later
// request copies it from there.
//
// A set is named by the Python code that makes it and by a stamp of the
// generator's sources (their count, sizes and newest change), so an edited
// generator makes its sets again. A set appears in the cache whole or not
// at all (it is written to a folder of its own and renamed into place), so
// programs that run side by side never read half a set; two that make the
// same set at once both succeed and one copy is kept.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "native/testsupport/sourcedir.h"

namespace native::testing {

namespace samplegenerator_detail {

// The generator's sources: the modules, their data files and the shared
// tools beside them.
inline std::string SourceStamp() {
  namespace fs = std::filesystem;
  const fs::path tools = fs::path(SourceDir()) / "tools";
  uint64_t count = 0;
  uint64_t bytes = 0;
  int64_t newest = 0;
  std::error_code failed;
  const auto note = [&](const fs::directory_entry& entry) {
    std::error_code e;
    if (!entry.is_regular_file(e)) return;
    ++count;
    bytes += entry.file_size(e);
    newest = std::max<int64_t>(newest, entry.last_write_time(e).time_since_epoch().count());
  };
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(tools / "sampledata", failed)) {
    if (entry.path().filename() != "__pycache__") note(entry);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(tools, failed)) {
    if (entry.path().extension() == ".py") note(entry);
  }
  return std::to_string(count) + "-" + std::to_string(bytes) + "-" + std::to_string(newest);
}

inline std::filesystem::path CacheFolder() {
  // Test programs are built into the build's "tests" folder.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "testdata" /
         "samplecache";
}

}  // namespace samplegenerator_detail

// Runs `code` (Python, with tools/sampledata on the module path and the
// working folder the set's own, as in "import tables; tables.build('.')")
// and puts what it wrote into `folder`, over files of the same name. False,
// with the reason in `error` when given, when the generator failed.
// TAVIS_SAMPLE_CACHE=0 generates every request afresh (to measure the
// cache, or to try the generator itself).
inline bool GenerateSampleData(const std::string& folder, const std::string& code,
                               std::string* error = nullptr) {
  namespace fs = std::filesystem;
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const auto copyInto = [&](const fs::path& set) {
    std::error_code failed;
    fs::create_directories(folder, failed);
    fs::copy(set, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             failed);
    return failed ? fail("cannot copy " + set.string() + " to " + folder + ": " + failed.message())
                  : true;
  };
  const std::string program =
      "import sys; sys.path.insert(0, '" + SourceDir() + "/tools/sampledata'); " + code;
  const fs::path cache = samplegenerator_detail::CacheFolder();
  const std::string key = std::to_string(
      std::hash<std::string>{}(program + "\n" + samplegenerator_detail::SourceStamp()));
  const char* use = std::getenv("TAVIS_SAMPLE_CACHE");
  const bool reuse = use == nullptr || std::string(use) != "0";
  const fs::path set = cache / key;
  if (reuse && fs::is_directory(set)) return copyInto(set);

  static std::atomic<int> serial{0};
  const fs::path scratch =
      cache / (key + ".part." + std::to_string(getpid()) + "." + std::to_string(serial++));
  // Single quotes delimit the folder in the shell command below.
  if (scratch.string().find('\'') != std::string::npos)
    return fail("a quote in the cache's path: " + scratch.string());
  std::error_code failed;
  fs::create_directories(scratch, failed);
  if (failed) return fail("cannot make " + scratch.string() + ": " + failed.message());
  std::string escaped;
  for (char c : program) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') escaped += '\\';
    escaped += c;
  }
  const std::string command = "cd '" + scratch.string() + "' && python3 -B -c \"" + escaped + "\"";
  if (std::system(command.c_str()) != 0) {
    fs::remove_all(scratch, failed);
    return fail("the generator failed: " + command);
  }
  if (!reuse) {
    const bool copied = copyInto(scratch);
    fs::remove_all(scratch, failed);
    return copied;
  }
  // Another program may have put the same set in place meanwhile: its
  // copy is as good as this one.
  fs::rename(scratch, set, failed);
  if (failed) fs::remove_all(scratch, failed);
  if (!fs::is_directory(set)) return fail("the set did not reach the cache: " + set.string());
  return copyInto(set);
}

}  // namespace native::testing
