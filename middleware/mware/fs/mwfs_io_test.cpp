#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"

namespace {

using mwfstest::FsLibrary;
using mwfstest::TempFolder;
using mwtest::ErrorCapture;

std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return s;
}

// Reads a whole file through the I/O interface of the device its path is
// routed to, one chunk per job step, on that device's thread.
class ReadJob {
 public:
  ReadJob(std::string path, int64_t chunk) : path_(std::move(path)), chunk_(chunk) {
    mwFsJob_Init(&job_, Step, this, 0);
  }

  // Selects the device, queues the job and waits for the end.
  bool Run() {
    if (mwFsIoDevice_Select(path_.c_str(), &device_id_, &io_) != 0) return false;
    mwFsDevice_QueueJob(mwFsIoDevice_Get(device_id_), &job_);
    std::unique_lock<std::mutex> lock(mutex_);
    return done_cv_.wait_for(lock, std::chrono::seconds(60), [&] { return done_; });
  }

  int32_t device_id() const { return device_id_; }
  int32_t open_result() const { return open_result_; }
  const std::string& data() const { return data_; }
  int steps() const { return steps_; }
  const std::set<std::string>& thread_names() const { return thread_names_; }

 private:
  static int32_t Step(void* user) { return static_cast<ReadJob*>(user)->StepOnce(); }

  int32_t StepOnce() {
    ++steps_;
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_names_.insert(name);
    if (handle_ == nullptr) {
      open_result_ =
          mwFsIo_CallOpen(io_, path_.c_str(), MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &handle_);
      if (open_result_ != 0) return Finish();
      mwFsIo_CallGetFileSize(io_, handle_, &size_);
      return MWFS_JOB_AGAIN;
    }
    std::string chunk(static_cast<size_t>(chunk_), '\0');
    int64_t got = -1;
    int32_t complete = 0;
    if (mwFsIo_CallRead(io_, handle_, offset_, chunk_, chunk.data(), chunk_) != 0 ||
        mwFsIo_CallIsReadComplete(io_, handle_, &complete) != 0 || complete != 1 ||
        mwFsIo_CallGetReadSize(io_, handle_, &got) != 0 || got < 0) {
      return Finish();
    }
    data_.append(chunk.data(), static_cast<size_t>(got));
    offset_ += got;
    if (got == 0 || offset_ >= size_) return Finish();
    return MWFS_JOB_AGAIN;
  }

  int32_t Finish() {
    if (handle_ != nullptr) mwFsIo_CallClose(io_, handle_);
    handle_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    done_cv_.notify_all();
    return MWFS_JOB_DONE;
  }

  MwFsJob job_;
  std::string path_;
  int64_t chunk_;
  int32_t device_id_ = -1;
  const MwFsIoInterface* io_ = nullptr;
  MwFsIoHandle handle_ = nullptr;
  int32_t open_result_ = -99;
  int64_t size_ = 0;
  int64_t offset_ = 0;
  std::string data_;
  int steps_ = 0;
  std::set<std::string> thread_names_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
};

std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(MwFsIo, FilesAreReadInChunksOnTheFileAccessThread) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  TempFolder folder;
  const std::string contents = Pattern(10000, 1);
  const std::string path = folder.Write("data/Sound/Bank.bin", contents);
  for (const std::string& spelled : {path, WithBackslashes(path)}) {
    SCOPED_TRACE(spelled);
    ReadJob job(spelled, 4096);
    ASSERT_TRUE(job.Run());
    EXPECT_EQ(job.device_id(), MWFS_DEVICE_FILE_ACCESS);
    EXPECT_EQ(job.open_result(), 0);
    EXPECT_TRUE(job.data() == contents);
    EXPECT_EQ(job.steps(), 1 + 3);  // open, then 4096 + 4096 + 1808 bytes
    EXPECT_EQ(job.thread_names(), std::set<std::string>{"MW FS File Acce"});
  }
  // Names are case-sensitive.
  ErrorCapture errors;
  ReadJob wrong_case(folder.path() + "/data/sound/bank.bin", 4096);
  ASSERT_TRUE(wrong_case.Run());
  EXPECT_EQ(wrong_case.open_result(), -1);
  EXPECT_TRUE(errors.Has("W2007060101:Can not open file. (err = 2, path = ")) << errors.Dump();
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
}

TEST(MwFsIo, ReadsStopAtTheEndOfTheFile) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  TempFolder folder;
  const std::string contents = Pattern(100, 2);
  const std::string path = folder.Write("f.bin", contents);
  const MwFsIoInterface* io = mwFsIo_GetFileAccessInterface();
  MwFsIoHandle h = nullptr;
  ASSERT_EQ(io->open(path.c_str(), MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &h), 0);
  struct Case {
    int64_t offset, size, buffer_size, expected;
  };
  const Case cases[] = {
      {90, 64, 64, 10},  // past the end: the bytes up to the end
      {100, 64, 64, 0},  // at the end: nothing, and success
      {10, 64, 20, 20},  // the buffer limits
      {0, 5, 64, 5},     // the size limits
      {200, 10, 10, 0},  // beyond the end
  };
  for (const Case& k : cases) {
    std::string buffer(64, '\xEE');
    EXPECT_EQ(io->read(h, k.offset, k.size, buffer.data(), k.buffer_size), 0);
    int64_t got = -1;
    io->get_read_size(h, &got);
    EXPECT_EQ(got, k.expected) << "offset " << k.offset;
    EXPECT_EQ(
        buffer.substr(0, static_cast<size_t>(got)),
        contents.substr(
            static_cast<size_t>(k.offset) < contents.size() ? static_cast<size_t>(k.offset) : 0,
            static_cast<size_t>(got)));
  }
  ErrorCapture errors;
  char byte;
  EXPECT_EQ(io->read(h, -1, 1, &byte, 1), -1);
  EXPECT_TRUE(errors.Has("W2007060103:Reading error occurred. (err = 22)"));
  int64_t got = 0;
  io->get_read_size(h, &got);
  EXPECT_EQ(got, -1);
  EXPECT_EQ(io->close(h), 0);
}

TEST(MwFsIo, WritingCreatesMissingFoldersAndKeepsTheSize) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  TempFolder folder;
  const MwFsIoInterface* io = mwFsIo_GetFileAccessInterface();
  const std::string target = WithBackslashes(folder.path() + "/out/sub/file.bin");
  ErrorCapture errors;
  MwFsIoHandle h = nullptr;
  // Reading does not create folders.
  EXPECT_EQ(io->open(target.c_str(), MWFS_OPEN_ALWAYS, MWFS_ACCESS_READ, &h), -1);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/out"));
  ASSERT_EQ(io->open(target.c_str(), MWFS_OPEN_CREATE_ALWAYS, MWFS_ACCESS_READ_WRITE, &h), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() + "/out/sub"));
  const std::string text = "hello, middleware";
  ASSERT_EQ(io->write(h, 4, 100, text.data(), static_cast<int64_t>(text.size())), 0);
  int64_t size = 0;
  io->get_write_size(h, &size);
  EXPECT_EQ(size, static_cast<int64_t>(text.size()));
  io->get_file_size(h, &size);
  EXPECT_EQ(size, 4 + static_cast<int64_t>(text.size()));
  EXPECT_EQ(io->flush(h), 0);
  ASSERT_EQ(io->resize(h, 9), 0);
  io->get_file_size(h, &size);
  EXPECT_EQ(size, 9);
  intptr_t fd = -1;
  ASSERT_EQ(io->get_native_handle(h, &fd), 0);
  struct stat st;
  ASSERT_EQ(fstat(static_cast<int>(fd), &st), 0);
  EXPECT_EQ(st.st_size, 9);
  EXPECT_EQ(io->close(h), 0);

  int32_t exists = -1;
  EXPECT_EQ(io->exists(target.c_str(), &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(io->exists((folder.path() + "/out").c_str(), &exists), 0);
  EXPECT_EQ(exists, 0);  // a folder is not a file
  // Open modes.
  errors.Clear();
  EXPECT_EQ(io->open(target.c_str(), MWFS_OPEN_CREATE_NEW, MWFS_ACCESS_WRITE, &h), -1);
  EXPECT_TRUE(errors.Has("W2007060101:Can not open file. (err = 17, path = "));
  EXPECT_EQ(io->open((folder.path() + "/missing").c_str(), MWFS_OPEN_TRUNCATE_EXISTING,
                     MWFS_ACCESS_WRITE, &h),
            -1);
  EXPECT_EQ(io->open(target.c_str(), 7, MWFS_ACCESS_READ, &h), -1);
  EXPECT_EQ(io->open((folder.path() + "/out").c_str(), MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &h),
            -1);
  EXPECT_TRUE(errors.Has("W2007060101:Can not open file. (err = 21, path = "));  // a folder
  ASSERT_EQ(io->open(target.c_str(), MWFS_OPEN_TRUNCATE_EXISTING, MWFS_ACCESS_WRITE, &h), 0);
  io->get_file_size(h, &size);
  EXPECT_EQ(size, 0);
  io->close(h);

  const std::string moved = folder.path() + "\\moved.bin";
  EXPECT_EQ(io->rename(target.c_str(), moved.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/moved.bin"));
  errors.Clear();
  EXPECT_EQ(io->rename(target.c_str(), moved.c_str()), -1);
  EXPECT_EQ(errors.Messages().front(), "W2015091155:Can not rename file. (err = 2, old_path = " +
                                           target + ", new_path = " + moved + ")");
  EXPECT_EQ(io->remove(moved.c_str()), 0);
  EXPECT_EQ(io->remove(moved.c_str()), -1);
  EXPECT_TRUE(errors.Has("W2008091031:Can not delete file. (err = 2, path = " + moved + ")"));
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
}

TEST(MwFsIo, OpenFilesAreLimitedByMaxFiles) {
  MwFsConfig c;
  mwFs_SetDefaultConfig(&c);
  c.max_files = 2;
  FsLibrary lib(&c);
  ASSERT_EQ(lib.result(), 0);
  TempFolder folder;
  const std::string path = folder.Write("a.bin", "abc");
  std::vector<uint8_t> block(16, 7);
  ASSERT_EQ(mwFsMem_RegisterBlock(block.data(), block.size()), 0);
  char memory_path[64];
  ASSERT_GT(mwFsMem_MakePath(memory_path, sizeof memory_path, block.data(), block.size()), 0);
  const MwFsIoInterface* files = mwFsIo_GetFileAccessInterface();
  const MwFsIoInterface* memory = mwFsIo_GetMemoryInterface();
  MwFsIoHandle a = nullptr, b = nullptr, c3 = nullptr;
  ASSERT_EQ(files->open(path.c_str(), MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &a), 0);
  ASSERT_EQ(memory->open(memory_path, MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &b), 0);
  ErrorCapture errors;
  EXPECT_EQ(files->open(path.c_str(), MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &c3), -1);
  EXPECT_TRUE(
      errors.Has("E2008070911:Can not allocate file handle. (Increase max_files of MwFsConfig.)"));
  EXPECT_EQ(memory->open(memory_path, MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &c3), -1);
  EXPECT_TRUE(
      errors.Has("E2010111502:Can not allocate file handle. (Increase max_files of MwFsConfig.)"));
  files->close(a);
  ASSERT_EQ(files->open(path.c_str(), MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &c3), 0);
  files->close(c3);
  memory->close(b);
  EXPECT_EQ(mwFsMem_UnregisterBlock(block.data()), 0);
}

TEST(MwFsIo, RegisteredMemoryBlocksAreReadOnTheMemoryThread) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  const std::string contents = Pattern(5000, 3);
  std::vector<char> block(contents.begin(), contents.end());
  ASSERT_EQ(mwFsMem_RegisterBlock(block.data(), block.size()), 0);
  // The address takes all 64 bits of the pointer.
  char path[64];
  ASSERT_GT(mwFsMem_MakePath(path, sizeof path, block.data(), block.size()), 0);
  ReadJob whole(path, 2048);
  ASSERT_TRUE(whole.Run());
  EXPECT_EQ(whole.device_id(), MWFS_DEVICE_MEMORY);
  EXPECT_EQ(whole.open_result(), 0);
  EXPECT_TRUE(whole.data() == contents);
  EXPECT_EQ(whole.thread_names(), std::set<std::string>{"MW FS Memory Fi"});

  // A part of a block, with upper-case digits and other separators.
  char part[64];
  snprintf(part, sizeof part, "MWFSMEM:\\%llX:%llX",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block.data() + 4000)),
           1000ull);
  ReadJob tail(part, 4096);
  ASSERT_TRUE(tail.Run());
  EXPECT_EQ(tail.device_id(), MWFS_DEVICE_MEMORY);
  EXPECT_TRUE(tail.data() == contents.substr(4000));

  // A block of 32 bytes read 64 at offset 16 yields 16 bytes.
  const MwFsIoInterface* memory = mwFsIo_GetMemoryInterface();
  char small[64];
  mwFsMem_MakePath(small, sizeof small, block.data(), 0x20);
  MwFsIoHandle h = nullptr;
  ASSERT_EQ(memory->open(small, MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &h), 0);
  std::string buffer(64, '\0');
  ASSERT_EQ(memory->read(h, 16, 64, buffer.data(), 64), 0);
  int64_t got = 0;
  memory->get_read_size(h, &got);
  EXPECT_EQ(got, 16);
  EXPECT_EQ(buffer.substr(0, 16), contents.substr(16, 16));
  ErrorCapture errors;
  // A block with an open file stays registered.
  EXPECT_EQ(mwFsMem_UnregisterBlock(block.data()), -1);
  EXPECT_TRUE(errors.Has("E2024120104"));
  memory->close(h);
  EXPECT_EQ(mwFsMem_UnregisterBlock(block.data()), 0);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
}

TEST(MwFsIo, MemoryPathsOutsideRegisteredBlocksAreRefused) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  std::vector<uint8_t> registered(256, 1);
  std::vector<uint8_t> unregistered(256, 2);
  ASSERT_EQ(mwFsMem_RegisterBlock(registered.data(), registered.size()), 0);
  auto path_of = [](const void* p, uint64_t size) {
    char buffer[64];
    mwFsMem_MakePath(buffer, sizeof buffer, p, size);
    return std::string(buffer);
  };
  const uintptr_t base = reinterpret_cast<uintptr_t>(registered.data());
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {path_of(unregistered.data(), 16), "E2010111522:Invalid memory address."},
      {"MWFSMEM:/1000/20", "E2010111522:Invalid memory address."},
      {"MWFSMEM:/0/20", "E2010111522:Invalid memory address."},
      {path_of(registered.data(), 0).substr(0, path_of(registered.data(), 0).size() - 1),
       "E2010111523:Invalid memory size."},
      {path_of(registered.data(), 257), "E2010111522:Invalid memory address."},
      {path_of(reinterpret_cast<void*>(base + 200), 57), "E2010111522:Invalid memory address."},
      {path_of(reinterpret_cast<void*>(base - 1), 2), "E2010111522:Invalid memory address."},
      {path_of(reinterpret_cast<void*>(base + 256), 0), "E2010111522:Invalid memory address."},
      // An address of more than 64 bits must not wrap onto a registered block.
      {[&] {
         char wide[64];
         snprintf(wide, sizeof wide, "MWFSMEM:/1%016llx/10", static_cast<unsigned long long>(base));
         return std::string(wide);
       }(),
       "E2010111522:Invalid memory address."},
  };
  const MwFsIoInterface* memory = mwFsIo_GetMemoryInterface();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    ErrorCapture errors;
    MwFsIoHandle h = reinterpret_cast<MwFsIoHandle>(1);
    EXPECT_EQ(memory->open(k.path.c_str(), MWFS_OPEN_EXISTING, MWFS_ACCESS_READ, &h), -1);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(errors.Messages().size(), 1u) << errors.Dump();
    EXPECT_EQ(errors.Messages().front(), k.message);
  }
  // The last byte of the block alone is fine.
  MwFsIoHandle h = nullptr;
  ASSERT_EQ(memory->open(path_of(reinterpret_cast<void*>(base + 255), 1).c_str(), 3, 0, &h), 0);
  memory->close(h);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);

  // After unregistering, the block is refused too.
  ASSERT_EQ(mwFsMem_UnregisterBlock(registered.data()), 0);
  ErrorCapture errors;
  EXPECT_EQ(memory->open(path_of(registered.data(), 16).c_str(), 3, 0, &h), -1);
  EXPECT_TRUE(errors.Has("E2010111522"));
  // Registration refuses overlaps and unknown blocks.
  ASSERT_EQ(mwFsMem_RegisterBlock(registered.data(), 128), 0);
  EXPECT_EQ(mwFsMem_RegisterBlock(registered.data() + 127, 16), -1);
  EXPECT_EQ(mwFsMem_RegisterBlock(registered.data(), 0), -2);
  EXPECT_EQ(mwFsMem_UnregisterBlock(registered.data() + 1), -1);
  EXPECT_EQ(mwFsMem_RegisterBlock(registered.data() + 128, 16), 0);
  EXPECT_EQ(mwFsMem_UnregisterBlock(registered.data() + 128), 0);
  EXPECT_EQ(mwFsMem_UnregisterBlock(registered.data()), 0);
}

TEST(MwFsIo, DeviceSelectionRoutesMemoryPathsToDeviceSeven) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  struct Case {
    const char* path;
    int32_t device;
  };
  const Case cases[] = {
      {"MWFSMEM:/1", MWFS_DEVICE_FILE_ACCESS},  // too short for a memory path
      {"MWFSMEM:/1/2/3", MWFS_DEVICE_MEMORY},
      {"MWFSMEM:/7f0012345678/100", MWFS_DEVICE_MEMORY},
      {"mwfsmem:/7f0012345678/100", MWFS_DEVICE_FILE_ACCESS},  // the prefix is case-sensitive
      {"data\\resident\\file.bin", MWFS_DEVICE_FILE_ACCESS},
      {"", MWFS_DEVICE_FILE_ACCESS},
  };
  for (const Case& k : cases) {
    int32_t id = -1;
    const MwFsIoInterface* io = nullptr;
    ASSERT_EQ(mwFsIoDevice_Select(k.path, &id, &io), 0) << k.path;
    EXPECT_EQ(id, k.device) << k.path;
    EXPECT_EQ(io, k.device == MWFS_DEVICE_MEMORY ? mwFsIo_GetMemoryInterface()
                                                 : mwFsIo_GetFileAccessInterface());
  }
}

TEST(MwFsIo, FileRecordPoolLifecycle) {
  ErrorCapture errors;
  EXPECT_EQ(mwFsIo_Finalize(), -1);
  EXPECT_TRUE(errors.Has("E2008070902:MwFsIo is finalized before initialization."));
  std::vector<uint8_t> work(static_cast<size_t>(mwFsIo_CalculateWorkSize(4)));
  EXPECT_EQ(mwFsIo_Initialize(4, work.data(), static_cast<int64_t>(work.size()) - 1), -3);
  EXPECT_TRUE(errors.Has("E2008070903"));
  ASSERT_EQ(mwFsIo_Initialize(4, work.data(), static_cast<int64_t>(work.size())), 0);
  EXPECT_EQ(mwFsIo_Initialize(4, work.data(), static_cast<int64_t>(work.size())), -1);
  EXPECT_TRUE(errors.Has("E2008070901:MwFsIo is initialized twice."));
  int32_t size = 0;
  std::vector<void*> records;
  for (int i = 0; i < 4; ++i) records.push_back(mwFsIo_AllocateRecord(&size));
  EXPECT_GE(size, static_cast<int32_t>(MWFS_FILE_RECORD_SIZE));
  EXPECT_EQ(mwFsIo_AllocateRecord(&size), nullptr);
  EXPECT_EQ(size, -1);
  for (void* r : records) mwFsIo_FreeRecord(r);
  EXPECT_EQ(mwFsIo_Finalize(), 0);
}

}  // namespace
