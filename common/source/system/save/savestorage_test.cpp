#include "common/source/system/save/savestorage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "native/client/testsupport/tempdatahome.h"

namespace SaveLoad::Storage {
namespace {

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

// Writes half of what it is asked, then fails as a full disk does.
ssize_t HalfThenNoSpace(int fd, const void* data, size_t size) {
  static bool failNext = false;
  if (failNext || size < 2) {
    failNext = false;
    errno = ENOSPC;
    return -1;
  }
  failNext = true;
  return ::write(fd, data, size / 2);
}

class SaveStorageTest : public ::testing::Test {
 protected:
  void TearDown() override { SetWriteFunctionForTest(nullptr); }
  testsupport::TempDataHome home;
};

TEST_F(SaveStorageTest, TheSaveRootIsUnderTheDataHome) {
  EXPECT_EQ(LocalSaveRoot(), home.Path() + "/TAVIS/");
  // A relative data home is not used: the home folder's default is.
  const char* oldHome = std::getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  setenv("XDG_DATA_HOME", "relative/path", 1);
  setenv("HOME", home.Path().c_str(), 1);
  EXPECT_EQ(LocalSaveRoot(), home.Path() + "/.local/share/TAVIS/");
  if (oldHome)
    setenv("HOME", keptHome.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(SaveStorageTest, AWriteCutShortLeavesThePreviousFileAndNoLeftovers) {
  const std::string folder = LocalSaveRoot() + "SaveData";
  ASSERT_TRUE(MakeFolders(folder));
  const std::string path = folder + "/savedata1.dat";
  const std::vector<uint8_t> first(100000, 0xA1), second(100000, 0xB2);
  ASSERT_EQ(WriteWholeFile(path, first.data(), first.size()), WriteResult::kOk);
  EXPECT_EQ(Slurp(path), first);

  SetWriteFunctionForTest(&HalfThenNoSpace);
  EXPECT_EQ(WriteWholeFile(path, second.data(), second.size()), WriteResult::kWriteFailed);
  EXPECT_EQ(Slurp(path), first);
  EXPECT_EQ(FilesIn(folder), 1u);

  SetWriteFunctionForTest(nullptr);
  ASSERT_EQ(WriteWholeFile(path, second.data(), second.size()), WriteResult::kOk);
  EXPECT_EQ(Slurp(path), second);
  EXPECT_EQ(FilesIn(folder), 1u);

  // A folder that is not there cannot take the temporary file.
  EXPECT_EQ(WriteWholeFile(folder + "/missing/x.dat", first.data(), 1), WriteResult::kOpenFailed);
}

// Writes half of what it is asked, then the process is killed.
ssize_t HalfThenKilled(int fd, const void* data, size_t size) {
  const ssize_t written = ::write(fd, data, size / 2);
  (void)written;
  ::raise(SIGKILL);
  return -1;
}

// A process killed in the middle of a write leaves its temporary file;
// the next start removes such files below the save root (the cloud
// folder's too) and nothing else.
TEST_F(SaveStorageTest, TemporaryFilesOfKilledWritesAreRemovedAtTheNextStart) {
  const std::string folder = LocalSaveRoot() + "SaveData";
  ASSERT_TRUE(MakeFolders(folder));
  const std::string path = folder + "/kpi.dat";
  const std::vector<uint8_t> first(100000, 0xA1), second(100000, 0xB2);
  ASSERT_EQ(WriteWholeFile(path, first.data(), first.size()), WriteResult::kOk);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetWriteFunctionForTest(&HalfThenKilled);
    WriteWholeFile(path, second.data(), second.size());
    ::_exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(FilesIn(folder), 2u);  // the file and the killed write's
  const std::string cloud = LocalSaveRoot() + "cloud/SaveData";
  ASSERT_TRUE(MakeFolders(cloud));
  for (const char* name : {"kpi.dat.partial-Ab3dE9", "kpi.dat", "notes.partial-12345",
                           "kpi.dat.partial-Ab3dE9x", "a.partial-ab.cd1"})
    std::ofstream(cloud + "/" + name) << "x";

  EXPECT_EQ(native::RemoveInterruptedWrites(LocalSaveRoot()), 2);
  EXPECT_EQ(FilesIn(folder), 1u);
  EXPECT_EQ(Slurp(path), first);
  EXPECT_EQ(FilesIn(cloud), 4u);
  EXPECT_FALSE(std::filesystem::exists(cloud + "/kpi.dat.partial-Ab3dE9"));
  EXPECT_EQ(native::RemoveInterruptedWrites(LocalSaveRoot() + "none"), 0);
}

TEST_F(SaveStorageTest, ReadsReportTheFileSizeAndStopAtTheCapacity) {
  const std::string root = LocalSaveRoot();
  ASSERT_TRUE(MakeFolders(root));
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  ASSERT_EQ(WriteWholeFile(root + "a.dat", bytes.data(), bytes.size()), WriteResult::kOk);
  uint8_t buffer[8] = {};
  size_t read = 0;
  uint64_t size = 0;
  ASSERT_EQ(ReadFile(root + "a.dat", buffer, 3, &read, &size), ReadResult::kOk);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(ReadFile(root + "a.dat", buffer, 8, &read, &size), ReadResult::kOk);
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(ReadFile(root + "none.dat", buffer, 8, &read, &size), ReadResult::kOpenFailed);
  EXPECT_EQ(ReadFile(root, buffer, 8, &read, &size), ReadResult::kOpenFailed);  // a folder

  EXPECT_TRUE(FileExists(root + "a.dat"));
  EXPECT_TRUE(RemoveFile(root + "a.dat"));
  EXPECT_FALSE(RemoveFile(root + "a.dat"));
  EXPECT_FALSE(FileExists(root + "a.dat"));
}

}  // namespace
}  // namespace SaveLoad::Storage
