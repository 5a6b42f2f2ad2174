#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_stmio.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"

namespace {

using mwfstest::FsLibrary;
using mwfstest::TempFolder;
using mwtest::ErrorCapture;

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 29 + i / 256) & 0xFF);
  return s;
}

// Services the object until its state is wanted (or a minute passes).
bool UpdateUntil(MwFsStmIoObj* object, int32_t wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    mwFsStmIo_Update(object);
    if (object->state == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class Stream {
 public:
  Stream() : work_(static_cast<size_t>(mwFsStmIo_CalculateWorkSize())) {
    object_ = mwFsStmIo_Create(0, work_.data(), static_cast<int32_t>(work_.size()));
  }
  ~Stream() { mwFsStmIo_Destroy(object_); }
  MwFsStmIoObj* get() const { return object_; }

 private:
  std::vector<uint8_t> work_;
  MwFsStmIoObj* object_ = nullptr;
};

TEST(MwFsStmIo, OpenReadAndCloseAFileKeptOpen) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  TempFolder folder;
  const std::string contents = Pattern(100000);
  const std::string path = folder.Write("stream/voice.bin", contents);
  std::vector<uint8_t> memory(contents.begin(), contents.end());
  ASSERT_EQ(mwFsMem_RegisterBlock(memory.data(), memory.size()), 0);
  char memory_path[64];
  mwFsMem_MakePath(memory_path, sizeof memory_path, memory.data(), memory.size());

  for (const std::string& source : {path, std::string(memory_path)}) {
    SCOPED_TRACE(source);
    Stream stream;
    MwFsStmIoObj* s = stream.get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, MWFS_STMIO_CLOSED);
    ASSERT_EQ(mwFsStmIo_RegisterFile(s, nullptr, source.c_str()), 0);
    ASSERT_EQ(mwFsStmIo_Open(s), 0);
    ASSERT_TRUE(UpdateUntil(s, MWFS_STMIO_OPEN)) << "state " << s->state;
    EXPECT_EQ(mwFsStmIo_GetFileSize(s), 100000);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);  // the file stays open

    struct Read {
      int64_t offset, size, expected;
    };
    for (const Read& r :
         {Read{1000, 5000, 5000}, Read{99000, 5000, 1000}, Read{0, 100000, 100000}}) {
      std::vector<char> buffer(static_cast<size_t>(r.size));
      ASSERT_EQ(mwFsStmIo_Read(s, r.offset, r.size, buffer.data(), r.size, 0), 0);
      EXPECT_EQ(s->state, MWFS_STMIO_READING);
      ASSERT_TRUE(UpdateUntil(s, MWFS_STMIO_OPEN)) << "state " << s->state;
      ASSERT_EQ(mwFsStmIo_GetLoadedSize(s), r.expected);
      EXPECT_TRUE(std::string(buffer.data(), static_cast<size_t>(r.expected)) ==
                  contents.substr(static_cast<size_t>(r.offset), static_cast<size_t>(r.expected)));
      EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);
    }
    mwFsStmIo_Close(s);
    EXPECT_EQ(s->state, MWFS_STMIO_CLOSING);
    ASSERT_TRUE(UpdateUntil(s, MWFS_STMIO_CLOSED)) << "state " << s->state;
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  }
  EXPECT_EQ(mwFsMem_UnregisterBlock(memory.data()), 0);
}

std::string g_callback_thread;

void OnReadEnd(uintptr_t user) {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  g_callback_thread = name;
  static_cast<std::atomic<int>*>(reinterpret_cast<void*>(user))->fetch_add(1);
}

TEST(MwFsStmIo, ACallbackTellsOfTheEndOfARead) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  TempFolder folder;
  const std::string path = folder.Write("a.bin", Pattern(3000));
  Stream stream;
  MwFsStmIoObj* s = stream.get();
  ASSERT_EQ(mwFsStmIo_RegisterFile(s, nullptr, path.c_str()), 0);
  ASSERT_EQ(mwFsStmIo_Open(s), 0);
  ASSERT_TRUE(UpdateUntil(s, MWFS_STMIO_OPEN));
  std::atomic<int> calls{0};
  mwFsStmIo_SetCallback(s, OnReadEnd, reinterpret_cast<uintptr_t>(&calls));
  std::vector<char> buffer(3000);
  ASSERT_EQ(mwFsStmIo_Read(s, 0, 3000, buffer.data(), 3000, 1), 0);
  for (int i = 0; i < 5000 && calls.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(g_callback_thread, "MW FS File Acce");
  // With a callback the owner learns of the end there: the state stays.
  mwFsStmIo_Update(s);
  EXPECT_EQ(s->state, MWFS_STMIO_READING);
  EXPECT_EQ(mwFsStmIo_GetLoadedSize(s), 3000);
  mwFsStmIo_Close(s);
  ASSERT_TRUE(UpdateUntil(s, MWFS_STMIO_CLOSED)) << "state " << s->state;
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
}

TEST(MwFsStmIo, FailuresLeadToStateFiveAndCloseReturnsToZero) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  TempFolder folder;
  const std::string path = folder.Write("a.bin", Pattern(100));
  ErrorCapture errors;
  std::vector<uint8_t> small(4);
  EXPECT_EQ(mwFsStmIo_Create(0, small.data(), static_cast<int32_t>(small.size())), nullptr);
  EXPECT_TRUE(errors.Has("E08121829F:Failed to create MwFsStmIoObj."));

  Stream stream;
  MwFsStmIoObj* s = stream.get();
  EXPECT_EQ(mwFsStmIo_GetFileSize(s), -1);
  EXPECT_TRUE(errors.Has("E09012005F:Can not get file size now."));
  EXPECT_EQ(mwFsStmIo_RegisterFileById(s, nullptr, -3), -1);
  EXPECT_TRUE(errors.Has("E09031608F:Specified id(-3) is invalid."));
  EXPECT_EQ(s->state, MWFS_STMIO_FAILED);
  mwFsStmIo_Close(s);
  EXPECT_EQ(s->state, MWFS_STMIO_CLOSED);

  // A missing file fails while opening.
  ASSERT_EQ(mwFsStmIo_RegisterFile(s, nullptr, (folder.path() + "/missing.bin").c_str()), 0);
  ASSERT_EQ(mwFsStmIo_Open(s), 0);
  ASSERT_TRUE(UpdateUntil(s, MWFS_STMIO_FAILED)) << "state " << s->state;
  mwFsStmIo_Close(s);
  EXPECT_EQ(s->state, MWFS_STMIO_CLOSED);

  // Registering again while open is refused.
  ASSERT_EQ(mwFsStmIo_RegisterFile(s, nullptr, path.c_str()), 0);
  ASSERT_EQ(mwFsStmIo_Open(s), 0);
  ASSERT_TRUE(UpdateUntil(s, MWFS_STMIO_OPEN));
  errors.Clear();
  EXPECT_EQ(mwFsStmIo_RegisterFile(s, nullptr, path.c_str()), -1);
  EXPECT_TRUE(errors.Has("E09011612F:File is already opened or some error occurred."));
  EXPECT_EQ(s->state, MWFS_STMIO_FAILED);
  EXPECT_EQ(mwFsStmIo_Open(s), -1);
  EXPECT_TRUE(errors.Has("E09011614F:File is already opened or some error occurred."));
  mwFsStmIo_Close(s);
  EXPECT_EQ(s->state, MWFS_STMIO_CLOSED);
}

}  // namespace
