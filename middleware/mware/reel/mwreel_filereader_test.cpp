#include "middleware/mware/reel/mwreel_filereader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "middleware/mware/reel/mwmv_memreader.h"
#include "native/testsupport/threadcount.h"
#include "tools/moviesample/samplemovies.h"

namespace {

using mwfstest::FsLibrary;
using mwfstest::Pattern;
using mwfstest::TempFolder;

constexpr auto kReaderPollLimit = std::chrono::seconds(30);

// Steps a reader as the movie player does (execute, then poll) until the
// polled status leaves busy; -1 when it never does within the limit.
template <typename Status>
int32_t StepUntilDone(MwReelFileReader* reader, int64_t limit, Status status) {
  const auto deadline = std::chrono::steady_clock::now() + kReaderPollLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    mwReelFileReader_Execute(reader, limit);
    const int32_t s = status();
    if (s != MWMV_FILE_STATUS_BUSY) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileReaderTest : public ::testing::Test {
 protected:
  FileReaderTest() { mwfstest::InstallLoaderAndBinder(); }
  void SetUp() override {
    lib_ = std::make_unique<FsLibrary>(&config_);
    ASSERT_EQ(lib_->result(), 0) << errors_.Dump();
    mwHeap_Initialize();
    heap_ = mwHeap_Create(memory_.data(), memory_.size());
    ASSERT_NE(heap_, nullptr);
    used_at_start_ = mwHeap_GetUsedSize(heap_);
    reader_ = mwReelFileReader_Create(&heap_->interface);
    ASSERT_NE(reader_, nullptr) << errors_.Dump();
    EXPECT_LE(mwHeap_GetUsedSize(heap_) - used_at_start_, mwReelFileReader_CalculateWorkSize());
  }
  void TearDown() override {
    if (reader_ != nullptr) reader_->Destroy();
    EXPECT_EQ(mwHeap_GetUsedSize(heap_), used_at_start_);
    mwHeap_Finalize();
    lib_.reset();
    EXPECT_EQ(native::testsupport::ThreadsLeft("MW FS"), 0);
  }

  int32_t OpenFile(const std::string& path, int64_t limit = 1 << 20) {
    path_ = path;
    reader_->Open(path_.c_str());
    return StepUntilDone(reader_, limit, [this] { return reader_->GetOpenStatus(); });
  }
  int32_t ReadInto(void* buffer, int64_t size, int64_t limit) {
    reader_->Read(buffer, size);
    return StepUntilDone(reader_, limit, [this] { return reader_->GetReadStatus(); });
  }
  int32_t CloseFile() {
    reader_->Close();
    return StepUntilDone(reader_, 0, [this] { return reader_->GetCloseStatus(); });
  }
  // Reads the open file to its end in requests of request bytes with an
  // execution limit of limit bytes.
  std::string ReadToEnd(int64_t request, int64_t limit) {
    std::string out;
    std::vector<char> buffer(static_cast<size_t>(request));
    for (int guard = 0; guard < 100000; ++guard) {
      if (ReadInto(buffer.data(), request, limit) != MWMV_FILE_STATUS_COMPLETE) break;
      const int64_t n = reader_->GetReadSize();
      if (n == 0) break;
      out.append(buffer.data(), static_cast<size_t>(n));
    }
    return out;
  }

  mwtest::ErrorCapture errors_;
  MwFsConfig config_ = mwfstest::ProgramConfig();
  std::unique_ptr<FsLibrary> lib_;
  TempFolder dir_;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(64 * 1024);
  MwHeap* heap_ = nullptr;
  size_t used_at_start_ = 0;
  MwReelFileReader* reader_ = nullptr;
  std::string path_;
};

TEST_F(FileReaderTest, ReadsAFileThroughTheLoaderInLimitedSteps) {
  const std::string data = Pattern(70000, 5);
  const std::string path = dir_.Write("movie.bin", data);
  EXPECT_EQ(reader_->GetFileSize(), -1);
  EXPECT_EQ(mwReelFileReader_IsExecuting(reader_), 0);

  reader_->Open(path.c_str());
  EXPECT_EQ(mwReelFileReader_HasRequests(reader_), 1);
  EXPECT_EQ(mwReelFileReader_IsExecuting(reader_), 2);
  EXPECT_EQ(reader_->GetFileSize(), -1);
  EXPECT_EQ(StepUntilDone(reader_, 4096, [this] { return reader_->GetOpenStatus(); }),
            MWMV_FILE_STATUS_COMPLETE)
      << errors_.Dump();
  EXPECT_EQ(mwReelFileReader_HasRequests(reader_), 0);
  EXPECT_EQ(mwReelFileReader_IsExecuting(reader_), 0);
  EXPECT_EQ(reader_->GetFileSize(), 70000);

  // Requests of 10000 bytes cut to the execution limit of 4096 each.
  std::vector<char> buffer(10000);
  ASSERT_EQ(ReadInto(buffer.data(), 10000, 4096), MWMV_FILE_STATUS_COMPLETE);
  EXPECT_EQ(reader_->GetReadSize(), 4096);
  EXPECT_EQ(std::memcmp(buffer.data(), data.data(), 4096), 0);
  EXPECT_EQ(reader_->Seek(0, MWMV_SEEK_CUR), 4096);

  // A seek, then the rest in requests larger than the limit.
  reader_->Seek(-1000, MWMV_SEEK_END);
  EXPECT_EQ(ReadToEnd(10000, 4096), data.substr(69000));
  reader_->Seek(0, MWMV_SEEK_SET);
  EXPECT_EQ(ReadToEnd(7777, 1 << 20), data);
  EXPECT_EQ(reader_->GetTotalRead(), 4096 + 1000 + 70000);
  EXPECT_EQ(CloseFile(), MWMV_FILE_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(errors_.Messages().size(), 0u) << errors_.Dump();
}

TEST_F(FileReaderTest, AZeroSizeReadCompletesInItsExecution) {
  const std::string path = dir_.Write("small.bin", Pattern(100, 2));
  ASSERT_EQ(OpenFile(path), MWMV_FILE_STATUS_COMPLETE) << errors_.Dump();
  char byte = 0;
  ASSERT_EQ(ReadInto(&byte, 1, 1), MWMV_FILE_STATUS_COMPLETE);
  reader_->Read(&byte, 0);
  EXPECT_EQ(mwReelFileReader_Execute(reader_, 4096), 1);
  EXPECT_EQ(mwReelFileReader_IsExecuting(reader_), 0);
  EXPECT_EQ(reader_->GetReadStatus(), MWMV_FILE_STATUS_COMPLETE);
  EXPECT_EQ(reader_->GetReadSize(), 0);
  // A limit of 0 reads nothing either.
  reader_->Read(&byte, 1);
  EXPECT_EQ(mwReelFileReader_Execute(reader_, 0), 1);
  EXPECT_EQ(reader_->GetReadStatus(), MWMV_FILE_STATUS_COMPLETE);
  EXPECT_EQ(reader_->GetReadSize(), 0);
}

TEST_F(FileReaderTest, MissingFilesAndBadRequestsFailTheirRequest) {
  EXPECT_EQ(OpenFile(dir_.path() + "/absent.umv"), MWMV_FILE_STATUS_ERROR);
  EXPECT_EQ(errors_.Count("W2007060101:Can not open file."), 1) << errors_.Dump();
  EXPECT_EQ(errors_.Messages().size(), 1u) << errors_.Dump();
  EXPECT_EQ(reader_->GetFileSize(), -1);
  // The reader recovers: the next open of a present file works.
  errors_.Clear();
  const std::string path = dir_.Write("present.bin", Pattern(64, 3));
  ASSERT_EQ(OpenFile(path), MWMV_FILE_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(reader_->GetFileSize(), 64);
  // Reading past the end gives nothing.
  char past[8];
  reader_->Seek(100, MWMV_SEEK_END);
  EXPECT_EQ(ReadInto(past, 8, 8), MWMV_FILE_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(reader_->GetReadSize(), 0);
  reader_->Seek(0, MWMV_SEEK_SET);

  // Eight requests queued at once run in order, each once the loader is
  // free; a ninth outstanding one is refused.
  std::vector<char> buffer(64, 0);
  for (int i = 0; i < MWREEL_FILE_READER_MAX_REQUESTS; ++i) reader_->Read(buffer.data() + i * 8, 8);
  reader_->Read(buffer.data(), 8);
  EXPECT_EQ(errors_.Count("E2026121510M"), 1) << errors_.Dump();
  errors_.Clear();
  const auto deadline = std::chrono::steady_clock::now() + kReaderPollLimit;
  while (mwReelFileReader_IsExecuting(reader_) != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    mwReelFileReader_Execute(reader_, 4096);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The status reports the latest request of its kind, the refused one.
  EXPECT_EQ(reader_->GetReadStatus(), MWMV_FILE_STATUS_ERROR);
  EXPECT_EQ(std::string(buffer.data(), 64), Pattern(64, 3));
  EXPECT_EQ(reader_->GetTotalRead(), 64);
  EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
}

TEST_F(FileReaderTest, RequestsQueuedTogetherCompleteInOrder) {
  const std::string data = Pattern(5000, 4);
  path_ = dir_.Write("together.bin", data);
  std::vector<char> first(3000);
  std::vector<char> second(3000);
  reader_->Open(path_.c_str());
  reader_->Read(first.data(), 3000);
  reader_->Read(second.data(), 3000);
  reader_->Close();
  EXPECT_EQ(StepUntilDone(reader_, 1 << 20, [this] { return reader_->GetCloseStatus(); }),
            MWMV_FILE_STATUS_COMPLETE)
      << errors_.Dump();
  EXPECT_EQ(reader_->GetOpenStatus(), MWMV_FILE_STATUS_COMPLETE);
  EXPECT_EQ(reader_->GetFileSize(), 5000);
  // The status of a kind reports its latest request: the second read.
  EXPECT_EQ(reader_->GetReadStatus(), MWMV_FILE_STATUS_COMPLETE);
  EXPECT_EQ(reader_->GetReadSize(), 2000);
  EXPECT_EQ(std::string(first.data(), 3000), data.substr(0, 3000));
  EXPECT_EQ(std::string(second.data(), 2000), data.substr(3000));
  EXPECT_EQ(mwReelFileReader_IsExecuting(reader_), 0);
  EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
}

TEST_F(FileReaderTest, BinderSelectsTheFile) {
  const std::string data = Pattern(3000, 9);
  const std::string path = dir_.Write("bound.bin", data);
  MwFsBinderHn binder = nullptr;
  ASSERT_EQ(mwFsBinder_Create(&binder), 0);
  uint32_t id = 0;
  ASSERT_EQ(mwFsBinder_BindFile(binder, nullptr, path.c_str(), nullptr, 0, &id), 0);
  ASSERT_EQ(mwfstest::WaitBinding(id), MWFS_BIND_STATUS_COMPLETE);
  mwReelFileReader_SetBinder(reader_, binder);
  ASSERT_EQ(OpenFile(path), MWMV_FILE_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(reader_->GetFileSize(), 3000);
  EXPECT_EQ(ReadToEnd(1024, 1 << 20), data);
  EXPECT_EQ(CloseFile(), MWMV_FILE_STATUS_COMPLETE);
  reader_->Destroy();
  reader_ = nullptr;
  EXPECT_EQ(mwFsBinder_Destroy(binder), 0);
}

// The sample movie, read whole through the loader and from memory, gives
// the bytes on disk.
TEST_F(FileReaderTest, SampleMovieReadsAlikeFromFileAndMemory) {
  MovieSample::WriteSampleMovies(dir_.path());
  const std::string path = dir_.path() + "/" + MovieSample::kSampleEventMovie;
  const std::string disk = ReadWholeFile(path);
  ASSERT_GT(disk.size(), 1000u);
  ASSERT_EQ(OpenFile(path), MWMV_FILE_STATUS_COMPLETE) << errors_.Dump();
  EXPECT_EQ(reader_->GetFileSize(), static_cast<int64_t>(disk.size()));
  EXPECT_TRUE(ReadToEnd(65536, 32768) == disk);
  EXPECT_EQ(CloseFile(), MWMV_FILE_STATUS_COMPLETE);

  MwMvEasyFileReaderMem* mem = mwMvEasyFileReaderMem_Create(&heap_->interface);
  ASSERT_NE(mem, nullptr);
  char mfs[MWMV_MFS_PATH_SIZE];
  mwmvmfs_MakePath(mfs, sizeof(mfs), disk.data(), static_cast<uint32_t>(disk.size()));
  MwMvFileReaderInterface* any = mem;
  any->Open(mfs);
  ASSERT_EQ(any->GetOpenStatus(), MWMV_FILE_STATUS_COMPLETE);
  std::string copy;
  std::vector<char> buffer(65536);
  for (;;) {
    any->Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    ASSERT_EQ(any->GetReadStatus(), MWMV_FILE_STATUS_COMPLETE);
    if (any->GetReadSize() == 0) break;
    copy.append(buffer.data(), static_cast<size_t>(any->GetReadSize()));
  }
  EXPECT_TRUE(copy == disk);
  mem->Destroy();
}

TEST(FileReaderCreate, NeedsAHeapAndTheFileSystem) {
  mwtest::ErrorCapture errors;
  EXPECT_EQ(mwReelFileReader_Create(nullptr), nullptr);
  mwHeap_Initialize();
  std::vector<uint8_t> memory(16 * 1024);
  MwHeap* heap = mwHeap_Create(memory.data(), memory.size());
  ASSERT_NE(heap, nullptr);
  const size_t used = mwHeap_GetUsedSize(heap);
  // No file system: no loader, no reader, and the heap is given back.
  EXPECT_EQ(mwReelFileReader_Create(&heap->interface), nullptr);
  EXPECT_EQ(mwHeap_GetUsedSize(heap), used);
  EXPECT_FALSE(errors.Messages().empty());
  mwHeap_Finalize();
}

}  // namespace
