#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/mwfs_loader_core.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "native/testsupport/threadcount.h"

namespace {

using mwfstest::DeviceBlocker;
using mwfstest::FsLibrary;
using mwfstest::Pattern;
using mwfstest::TempFolder;
using mwfstest::WaitBinding;
using mwfstest::WaitLoader;
using mwtest::ErrorCapture;
using native::testsupport::ThreadsLeft;

constexpr uint8_t kUntouched = 0xCD;

// Records the load-end calls of a loader.
struct Ends {
  std::atomic<int> calls{0};
  std::atomic<uint32_t> thread{0};
  std::atomic<int32_t> status{-1};
  std::atomic<int32_t> size{-1};
  std::atomic<int> order{0};
  std::atomic<int>* clock = nullptr;  // shared stamp for ordering several loaders

  static void Callback(uintptr_t user, MwFsLoaderHn loader) {
    auto* e = reinterpret_cast<Ends*>(user);
    int32_t status = -1;
    int32_t size = -1;
    mwFsLoader_GetStatus(loader, &status);
    mwFsLoader_GetLoadedSize(loader, &size);
    e->status = status;
    e->size = size;
    e->thread = mwThread_GetCurrentThreadId();
    if (e->clock != nullptr) e->order = ++*e->clock;
    ++e->calls;
  }
  uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }
  bool WaitCalls(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (calls.load() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return calls.load() >= n;
  }
};

// A loader destroyed at the end of the scope.
struct Loader {
  MwFsLoaderHn h = nullptr;
  Loader() { EXPECT_EQ(mwFsLoader_Create(&h), 0); }
  ~Loader() {
    if (h != nullptr) mwFsLoader_Destroy(h);
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;
  operator MwFsLoaderHn() const { return h; }
};

int32_t StatusOf(MwFsLoaderHn l) {
  int32_t s = -1;
  mwFsLoader_GetStatus(l, &s);
  return s;
}

int32_t LoadedSize(MwFsLoaderHn l) {
  int32_t s = -1;
  mwFsLoader_GetLoadedSize(l, &s);
  return s;
}

// A buffer of size bytes plus a guard, all marked untouched.
std::vector<uint8_t> Buffer(size_t size) { return std::vector<uint8_t>(size + 16, kUntouched); }

bool Untouched(const std::vector<uint8_t>& buffer, size_t from) {
  for (size_t i = from; i < buffer.size(); ++i) {
    if (buffer[i] != kUntouched) return false;
  }
  return true;
}

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The read unit given to loaders created while it is alive.
class ReadUnit {
 public:
  explicit ReadUnit(int32_t size) : previous_(mwFs_GetReadUnitSize()) {
    mwFs_SetReadUnitSize(size);
  }
  ~ReadUnit() { mwFs_SetReadUnitSize(previous_); }

 private:
  int32_t previous_;
};

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() { mwfstest::InstallLoaderAndBinder(); }
  void SetUp() override { StartLibrary(); }
  void TearDown() override {
    lib_.reset();
    EXPECT_EQ(ThreadsLeft("MW FS"), 0);
  }
  void StartLibrary() {
    lib_.reset();
    lib_ = std::make_unique<FsLibrary>(&config_);
    ASSERT_EQ(lib_->result(), 0) << errors_.Dump();
  }

  MwFsConfig config_ = mwfstest::ProgramConfig();
  ErrorCapture errors_;
  TempFolder dir_;
  std::unique_ptr<FsLibrary> lib_;
};

TEST_F(LoaderTest, LoadsWholeFilesAndRangesWithTheBytesTheFileHas) {
  ReadUnit unit(3000);  // several read units per load
  const std::string data = Pattern(10000);
  const std::string path = dir_.Write("data/sub/file.bin", data);
  struct Case {
    const char* name;
    int64_t offset;
    int64_t size;
    int64_t buffer;
    int32_t loaded;
  };
  const Case cases[] = {
      {"whole file", 0, 10000, 10000, 10000},         {"range inside", 1234, 4321, 5000, 4321},
      {"range past the end", 9990, 100, 100, 10},     {"at the end", 10000, 10, 10, 0},
      {"more than the file", 0, 25000, 25000, 10000}, {"size 0 loads nothing", 0, 0, 64, 0},
  };
  Loader l;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer = Buffer(static_cast<size_t>(c.buffer));
    // Both separators name the same file.
    const std::string name = c.offset % 2 == 0 ? path : Backslashed(path);
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, name.c_str(), c.offset, c.size, buffer.data(), c.buffer),
              0)
        << errors_.Dump();
    int32_t status = -1;
    EXPECT_EQ(mwFsLoader_WaitLoad(l, &status), 0);
    EXPECT_EQ(status, MWFS_LOADER_STATUS_COMPLETE);
    EXPECT_EQ(LoadedSize(l), c.loaded);
    EXPECT_EQ(memcmp(buffer.data(), data.data() + c.offset, static_cast<size_t>(c.loaded)), 0);
    EXPECT_TRUE(Untouched(buffer, static_cast<size_t>(c.loaded)));
  }
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);  // every file closed again
  EXPECT_EQ(errors_.Messages().size(), 0u) << errors_.Dump();
}

TEST_F(LoaderTest, StatusGoesFromLoadingToCompleteAndTheCallbackRunsOnce) {
  const std::string data = Pattern(5000);
  const std::string path = dir_.Write("status.bin", data);
  Loader l;
  Ends first;
  Ends second;
  ASSERT_EQ(mwFsLoader_SetLoadEndCallback(l, Ends::Callback, first.user()), 0);
  std::vector<uint8_t> buffer = Buffer(5000);
  {
    DeviceBlocker busy(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 5000, buffer.data(), 5000), 0);
    EXPECT_EQ(StatusOf(l), MWFS_LOADER_STATUS_LOADING);
    EXPECT_EQ(LoadedSize(l), 0);
    // The callback in force when the load started is the one called.
    ASSERT_EQ(mwFsLoader_SetLoadEndCallback(l, Ends::Callback, second.user()), 0);
  }
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  ASSERT_TRUE(first.WaitCalls(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(first.calls.load(), 1);
  EXPECT_EQ(second.calls.load(), 0);
  EXPECT_EQ(first.status.load(), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(first.size.load(), 5000);
  EXPECT_NE(first.thread.load(), mwThread_GetCurrentThreadId());  // on the device thread
  EXPECT_EQ(memcmp(buffer.data(), data.data(), data.size()), 0);
}

TEST_F(LoaderTest, HigherPriorityLoadsRunFirst) {
  const std::string path = dir_.Write("prio.bin", Pattern(1000));
  std::atomic<int> clock{0};
  Loader low;
  Loader high;
  Ends low_end;
  Ends high_end;
  low_end.clock = &clock;
  high_end.clock = &clock;
  mwFsLoader_SetLoadEndCallback(low, Ends::Callback, low_end.user());
  mwFsLoader_SetLoadEndCallback(high, Ends::Callback, high_end.user());
  ASSERT_EQ(mwFsLoader_SetPriority(high, 5), 0);
  std::vector<uint8_t> a(1000);
  std::vector<uint8_t> b(1000);
  {
    DeviceBlocker busy(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
    ASSERT_EQ(mwFsLoader_Load(low, nullptr, path.c_str(), 0, 1000, a.data(), 1000), 0);
    ASSERT_EQ(mwFsLoader_Load(high, nullptr, path.c_str(), 0, 1000, b.data(), 1000), 0);
  }
  ASSERT_TRUE(low_end.WaitCalls(1));
  ASSERT_TRUE(high_end.WaitCalls(1));
  EXPECT_LT(high_end.order.load(), low_end.order.load());
}

TEST_F(LoaderTest, ZeroSizeLoadsCompleteAtOnceOrOpenAndKeepTheFile) {
  const std::string data = Pattern(10000);
  const std::string path = dir_.Write("keep.bin", data);
  Loader l;
  Ends ends;
  mwFsLoader_SetLoadEndCallback(l, Ends::Callback, ends.user());

  // Default close-after-load: nothing to do, complete inside the call.
  ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 0, nullptr, 0), 0);
  EXPECT_EQ(StatusOf(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(ends.calls.load(), 1);
  EXPECT_EQ(ends.thread.load(), mwThread_GetCurrentThreadId());
  EXPECT_EQ(LoadedSize(l), 0);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);

  // Keep-open: the file is opened and stays open.
  ASSERT_EQ(mwFsLoader_SetCloseFileAfterLoad(l, 0), 0);
  ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 0, nullptr, 0), 0);
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  int64_t size = -1;
  EXPECT_EQ(mwFsLoader_GetFileSize(l, &size), 0);
  EXPECT_EQ(size, 10000);
  MwFsIoHandle kept = nullptr;
  EXPECT_EQ(mwFsLoader_GetFileHandle(l, &kept), 0);
  EXPECT_NE(kept, nullptr);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);

  // Further loads of the same file read through the handle kept open.
  std::vector<uint8_t> buffer = Buffer(100);
  ASSERT_EQ(mwFsLoader_LoadRegisteredFile(l, 50, 100, buffer.data(), 100), 0);
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(memcmp(buffer.data(), data.data() + 50, 100), 0);
  ASSERT_EQ(mwFsLoader_Load(l, nullptr, Backslashed(path).c_str(), 9000, 100, buffer.data(), 100),
            0);
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(memcmp(buffer.data(), data.data() + 9000, 100), 0);
  MwFsIoHandle again = nullptr;
  mwFsLoader_GetFileHandle(l, &again);
  EXPECT_EQ(again, kept);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);

  // A zero-size load with close-after-load closes it.
  ASSERT_EQ(mwFsLoader_SetCloseFileAfterLoad(l, 1), 0);
  ASSERT_EQ(mwFsLoader_LoadRegisteredFile(l, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(StatusOf(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  EXPECT_EQ(mwFsLoader_GetFileSize(l, &size), -1);
  EXPECT_EQ(size, -1);

  // A file kept open is closed when the loader is destroyed.
  {
    Loader other;
    mwFsLoader_SetCloseFileAfterLoad(other, 0);
    ASSERT_EQ(mwFsLoader_Load(other, nullptr, path.c_str(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(WaitLoader(other), MWFS_LOADER_STATUS_COMPLETE);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);
  }
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
}

TEST_F(LoaderTest, AShortFileCompletesWithTheBytesItReallyHas) {
  const std::string data = Pattern(10000);
  {
    SCOPED_TRACE("file shrinks while held open");
    ReadUnit unit(4096);
    const std::string path = dir_.Write("shrinks.bin", data);
    Loader l;
    mwFsLoader_SetCloseFileAfterLoad(l, 0);
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 0, nullptr, 0), 0);
    ASSERT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
    ASSERT_EQ(truncate(path.c_str(), 3000), 0);  // the size taken at open is now stale
    std::vector<uint8_t> buffer = Buffer(10000);
    ASSERT_EQ(mwFsLoader_LoadRegisteredFile(l, 0, 10000, buffer.data(), 10000), 0);
    ASSERT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
    EXPECT_EQ(LoadedSize(l), 3000);
    EXPECT_EQ(memcmp(buffer.data(), data.data(), 3000), 0);
    EXPECT_TRUE(Untouched(buffer, 3000));
  }
  {
    SCOPED_TRACE("file shrinks after it was bound");
    const std::string path = dir_.Write("bound.bin", data);
    MwFsBinderHn binder = nullptr;
    ASSERT_EQ(mwFsBinder_Create(&binder), 0);
    uint32_t id = 0;
    ASSERT_EQ(mwFsBinder_BindFile(binder, nullptr, path.c_str(), nullptr, 0, &id), 0);
    ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE);
    int64_t size = -1;
    ASSERT_EQ(mwFsBinder_GetFileSize(binder, path.c_str(), &size), 0);
    ASSERT_EQ(size, 10000);
    ASSERT_EQ(truncate(path.c_str(), 2500), 0);
    std::vector<uint8_t> buffer = Buffer(10000);
    Loader l;
    ASSERT_EQ(mwFsLoader_Load(l, binder, path.c_str(), 0, size, buffer.data(), size), 0);
    ASSERT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
    EXPECT_EQ(LoadedSize(l), 2500);
    EXPECT_EQ(memcmp(buffer.data(), data.data(), 2500), 0);
    EXPECT_TRUE(Untouched(buffer, 2500));
    EXPECT_EQ(mwFsBinder_Destroy(binder), 0);
  }
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
}

TEST_F(LoaderTest, AMissingFileEndsInErrorWithItsReports) {
  const std::string missing = dir_.path() + "/no/such.bin";
  struct Case {
    const char* name;
    int32_t check_existence;
    int32_t core_error;
    bool open_warning;
  };
  const Case cases[] = {
      {"opened", 0, MWFS_CORE_ERROR_OPEN, true},
      {"existence checked first", 1, MWFS_CORE_ERROR_MISSING, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.Clear();
    Loader l;
    Ends ends;
    mwFsLoader_SetLoadEndCallback(l, Ends::Callback, ends.user());
    mwFsLoader_SetCheckExistence(l, c.check_existence);
    std::vector<uint8_t> buffer = Buffer(100);
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, missing.c_str(), 0, 100, buffer.data(), 100), 0);
    EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_ERROR);
    ASSERT_TRUE(ends.WaitCalls(1));
    EXPECT_EQ(ends.status.load(), MWFS_LOADER_STATUS_ERROR);
    EXPECT_EQ(LoadedSize(l), 0);
    EXPECT_EQ(mwFsLoader_GetCoreErrorCode(l), c.core_error);
    int32_t io_error = 0;
    EXPECT_EQ(mwFsLoader_GetIoError(l, &io_error), 0);
    EXPECT_EQ(io_error != 0, c.open_warning);
    EXPECT_EQ(errors_.Has("W2007060101:Can not open file."), c.open_warning) << errors_.Dump();
    EXPECT_TRUE(Untouched(buffer, 0));
  }
  // Through a binder that has files bound but not this one: the miss is
  // reported, then the path itself is tried.
  errors_.Clear();
  const std::string present = dir_.Write("present.bin", "abc");
  MwFsBinderHn binder = nullptr;
  ASSERT_EQ(mwFsBinder_Create(&binder), 0);
  uint32_t id = 0;
  ASSERT_EQ(mwFsBinder_BindFile(binder, nullptr, present.c_str(), nullptr, 0, &id), 0);
  Loader l;
  std::vector<uint8_t> buffer(16);
  ASSERT_EQ(mwFsLoader_Load(l, binder, missing.c_str(), 0, 16, buffer.data(), 16), 0);
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_ERROR);
  EXPECT_TRUE(
      errors_.Has("W2008082701:Specified file was not found in the binder. (path = " +
                  Backslashed(missing)) ||
      errors_.Has("W2008082701:Specified file was not found in the binder. (path = " + missing))
      << errors_.Dump();
  mwFsBinder_Destroy(binder);
}

TEST_F(LoaderTest, StopAndDestroyWindALoadDown) {
  const std::string data = Pattern(4 << 20);
  const std::string path = dir_.Write("big.bin", data);
  std::vector<uint8_t> buffer(data.size());
  {
    SCOPED_TRACE("stopped while queued");
    Loader l;
    Ends ends;
    mwFsLoader_SetLoadEndCallback(l, Ends::Callback, ends.user());
    {
      DeviceBlocker busy(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
      ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 1000, buffer.data(), 1000), 0);
      ASSERT_EQ(mwFsLoader_Stop(l), 0);
      EXPECT_EQ(StatusOf(l), MWFS_LOADER_STATUS_LOADING);  // until the device winds it down
    }
    EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_STOP);
    ASSERT_TRUE(ends.WaitCalls(1));
    EXPECT_EQ(ends.status.load(), MWFS_LOADER_STATUS_STOP);
    EXPECT_EQ(LoadedSize(l), 0);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
    // The loader serves the next load normally.
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 1000, buffer.data(), 1000), 0);
    EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
    EXPECT_EQ(ends.calls.load(), 2);
    // Stop on a loader that is not loading: stopped at once.
    ASSERT_EQ(mwFsLoader_Stop(l), 0);
    EXPECT_EQ(StatusOf(l), MWFS_LOADER_STATUS_STOP);
  }
  {
    SCOPED_TRACE("stopped in the middle of reading");
    ReadUnit unit(16 * 1024);
    Loader l;
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, static_cast<int64_t>(data.size()),
                              buffer.data(), static_cast<int64_t>(data.size())),
              0);
    int32_t progress = 0;
    while (mwFsLoader_GetProgress(l, &progress) == 0 && progress == 0 &&
           StatusOf(l) == MWFS_LOADER_STATUS_LOADING) {
      std::this_thread::yield();
    }
    ASSERT_EQ(mwFsLoader_Stop(l), 0);
    // Stopped, or finished before the stop arrived: either way it reads 0.
    EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_STOP);
    EXPECT_EQ(LoadedSize(l), 0);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  }
  {
    SCOPED_TRACE("destroyed while loading");
    MwFsLoaderHn l = nullptr;
    ASSERT_EQ(mwFsLoader_Create(&l), 0);
    Ends ends;
    mwFsLoader_SetLoadEndCallback(l, Ends::Callback, ends.user());
    auto busy = std::make_unique<DeviceBlocker>(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 1000, buffer.data(), 1000), 0);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      busy->Release();
    });
    EXPECT_EQ(mwFsLoader_Destroy(l), 0);  // waits for the device to wind the load down
    release.join();
    busy.reset();
    EXPECT_EQ(ends.calls.load(), 1);
    EXPECT_EQ(ends.status.load(), MWFS_LOADER_STATUS_STOP);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
    EXPECT_EQ(mwFsLoader_GetUsedCount(0), 0);
  }
}

// Destroy and a new load wait on the loader's step with real threads: they
// end as soon as the step has left, and give up with a report at the wait
// limit when the other side never lets go.
TEST_F(LoaderTest, DestroyWaitsForTheStepAndGivesUpAtTheLimit) {
  const std::string path = dir_.Write("small.bin", Pattern(5000));
  std::vector<uint8_t> buffer(5000);
  {
    SCOPED_TRACE("the load-end callback holds the step");
    struct Held {
      std::atomic<bool> inside{false};
      std::atomic<bool> release{false};
      static void Callback(uintptr_t user, MwFsLoaderHn) {
        auto* h = reinterpret_cast<Held*>(user);
        h->inside = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!h->release.load() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    } held;
    MwFsLoaderHn l = nullptr;
    ASSERT_EQ(mwFsLoader_Create(&l), 0);
    mwFsLoader_SetLoadEndCallback(l, Held::Callback, reinterpret_cast<uintptr_t>(&held));
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 5000, buffer.data(), 5000), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!held.inside.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(held.inside.load());
    {
      // A new load waits for the callback, up to the limit.
      mwfstest::WaitLimit limit(200);
      errors_.Clear();
      EXPECT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 5000, buffer.data(), 5000), -4);
      EXPECT_EQ(errors_.Count("E2026121402"), 1) << errors_.Dump();
    }
    std::atomic<bool> done{false};
    std::atomic<int32_t> result{-100};
    std::thread destroyer([&] {
      result = mwFsLoader_Destroy(l);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());  // the callback still runs
    held.release = true;
    destroyer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(mwFsLoader_GetUsedCount(0), 0);
  }
  {
    SCOPED_TRACE("destroyed in the middle of reading");
    const std::string data = Pattern(4 << 20);
    const std::string big = dir_.Write("big.bin", data);
    std::vector<uint8_t> whole(data.size());
    ReadUnit unit(16 * 1024);
    MwFsLoaderHn l = nullptr;
    ASSERT_EQ(mwFsLoader_Create(&l), 0);
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, big.c_str(), 0, static_cast<int64_t>(data.size()),
                              whole.data(), static_cast<int64_t>(data.size())),
              0);
    int32_t progress = 0;
    while (mwFsLoader_GetProgress(l, &progress) == 0 && progress == 0 &&
           StatusOf(l) == MWFS_LOADER_STATUS_LOADING) {
      std::this_thread::yield();
    }
    errors_.Clear();
    EXPECT_EQ(mwFsLoader_Destroy(l), 0);
    EXPECT_FALSE(errors_.Has("E2026121401")) << errors_.Dump();
    EXPECT_EQ(mwFsLoader_GetUsedCount(0), 0);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  }
  {
    SCOPED_TRACE("the device thread is stuck in another job");
    MwFsLoaderHn l = nullptr;
    ASSERT_EQ(mwFsLoader_Create(&l), 0);
    DeviceBlocker stuck(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 5000, buffer.data(), 5000), 0);
    {
      mwfstest::WaitLimit limit(300);
      errors_.Clear();
      EXPECT_EQ(mwFsLoader_Destroy(l), -4);
      EXPECT_EQ(errors_.Count("E2026121401"), 1) << errors_.Dump();
    }
    // The loader stays, stopping; it is destroyed once the device is free,
    // the release coming from another thread during the wait.
    EXPECT_EQ(StatusOf(l), MWFS_LOADER_STATUS_LOADING);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stuck.Release();
    });
    EXPECT_EQ(mwFsLoader_Destroy(l), 0);
    release.join();
    EXPECT_EQ(mwFsLoader_GetUsedCount(0), 0);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  }
}

TEST_F(LoaderTest, BadParametersAndRefusalsGiveTheirResultCodes) {
  const std::string path = dir_.Write("p.bin", Pattern(100));
  Loader l;
  MwFsLoaderHn dead = nullptr;
  ASSERT_EQ(mwFsLoader_Create(&dead), 0);
  ASSERT_EQ(mwFsLoader_Destroy(dead), 0);
  std::vector<uint8_t> buffer(100);
  uint8_t* buf = buffer.data();
  const std::string too_long = dir_.path() + "/" + std::string(300, 'x');
  int32_t i32 = 0;
  int64_t i64 = 0;
  MwFsIoHandle handle = nullptr;
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    const char* id;
  };
  const Case cases[] = {
      {"load without loader",
       [&] { return mwFsLoader_Load(nullptr, nullptr, path.c_str(), 0, 10, buf, 10); }, -2,
       "E2008071728:Invalid parameter."},
      {"load without path", [&] { return mwFsLoader_Load(l, nullptr, nullptr, 0, 10, buf, 10); },
       -2, "E2008071728"},
      {"negative offset",
       [&] { return mwFsLoader_Load(l, nullptr, path.c_str(), -1, 10, buf, 10); }, -2,
       "E2008071728"},
      {"2 GiB load",
       [&] { return mwFsLoader_Load(l, nullptr, path.c_str(), 0, int64_t{1} << 31, buf, 10); }, -2,
       "E2009051110:Can not load over 2GB size at a time."},
      {"2 GiB buffer",
       [&] { return mwFsLoader_Load(l, nullptr, path.c_str(), 0, 10, buf, int64_t{1} << 32); }, -2,
       "E2009051110"},
      {"buffer smaller than the load",
       [&] { return mwFsLoader_Load(l, nullptr, path.c_str(), 0, 100, buf, 50); }, -1,
       "E2008072901:Buffer size is smaller than read size."},
      {"path too long",
       [&] { return mwFsLoader_Load(l, nullptr, too_long.c_str(), 0, 10, buf, 10); }, -1,
       "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)"},
      {"destroyed loader",
       [&] { return mwFsLoader_Load(dead, nullptr, path.c_str(), 0, 10, buf, 10); }, -2,
       "E2008071728"},
      {"load with handle, no loader",
       [&] { return mwFsLoader_LoadWithHandle(nullptr, nullptr, path.c_str(), 0, 10, buf, 10); },
       -2, "E2008080110"},
      {"register, no loader",
       [&] { return mwFsLoader_RegisterFile(nullptr, nullptr, path.c_str()); }, -2, "E2009012901"},
      {"register by ID, no binder", [&] { return mwFsLoader_RegisterFileById(l, nullptr, 3); }, -2,
       "E2009012902"},
      {"load registered, no loader",
       [&] { return mwFsLoader_LoadRegisteredFile(nullptr, 0, 10, buf, 10); }, -2, "E2009012904"},
      {"clear, no loader", [&] { return mwFsLoader_ClearFile(nullptr); }, -2, "E2009012903"},
      {"status, no loader", [&] { return mwFsLoader_GetStatus(nullptr, &i32); }, -2, "E2008071730"},
      {"stop, no loader", [&] { return mwFsLoader_Stop(nullptr); }, -2, "E2008071729"},
      {"callback, no loader", [&] { return mwFsLoader_SetLoadEndCallback(nullptr, nullptr, 0); },
       -2, "E2008072802"},
      {"priority, no loader", [&] { return mwFsLoader_SetPriority(nullptr, 1); }, -2,
       "E2008073101"},
      {"loaded size, no loader", [&] { return mwFsLoader_GetLoadedSize(nullptr, &i32); }, -2,
       "E2008071870"},
      {"file size, no loader", [&] { return mwFsLoader_GetFileSize(nullptr, &i64); }, -2,
       "E2009012994"},
      {"I/O error, no loader", [&] { return mwFsLoader_GetIoError(nullptr, &i32); }, -2,
       "E2013030101"},
      {"file handle, no loader", [&] { return mwFsLoader_GetFileHandle(nullptr, &handle); }, -2,
       "E2008071811"},
      {"file handle, no output", [&] { return mwFsLoader_GetFileHandle(l, nullptr); }, -2,
       "E2018080201"},
      {"destroy, no loader", [&] { return mwFsLoader_Destroy(nullptr); }, -2, "E2008071727"},
      {"destroy twice", [&] { return mwFsLoader_Destroy(dead); }, -2, "E2008071727"},
      {"create, no output", [&] { return mwFsLoader_Create(nullptr); }, -2, "E2008071796"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.Clear();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_TRUE(errors_.Has(c.id)) << errors_.Dump();
  }
  // Failed starts leave the loader in error, and it stays usable.
  ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 100, buf, 50), -1);
  EXPECT_EQ(StatusOf(l), MWFS_LOADER_STATUS_ERROR);
  ASSERT_EQ(mwFsLoader_ClearFile(l), 0);
  errors_.Clear();
  EXPECT_EQ(mwFsLoader_LoadRegisteredFile(l, 0, 10, buf, 10), -1);  // nothing registered
  EXPECT_TRUE(errors_.Has("E2009102210:Target device is NULL.")) << errors_.Dump();
  ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 100, buf, 100), 0);
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(mwFsLoader_GetStatus(nullptr, &i32), -2);
  EXPECT_EQ(i32, MWFS_LOADER_STATUS_ERROR);
  EXPECT_EQ(mwFsLoader_GetLoadedSize(nullptr, &i32), -2);
  EXPECT_EQ(i32, -1);

  // A second load while one runs is refused; the first one goes on.
  const std::string data = Pattern(100);
  std::vector<uint8_t> other(100);
  {
    DeviceBlocker busy(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
    ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 100, buf, 100), 0);
    errors_.Clear();
    EXPECT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 10, other.data(), 10), -1);
    EXPECT_EQ(mwFsLoader_LoadRegisteredFile(l, 0, 10, other.data(), 10), -1);
    EXPECT_EQ(
        errors_.Count("E2008071750:Load function has been called though previous request remains."),
        2)
        << errors_.Dump();
    EXPECT_EQ(mwFsLoader_RegisterFile(l, nullptr, path.c_str()), -1);
    EXPECT_EQ(mwFsLoader_ClearFile(l), -1);
    EXPECT_EQ(errors_.Count("E2017100627:Can not execute this function while loading."), 2)
        << errors_.Dump();
  }
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(memcmp(buf, data.data(), 100), 0);
}

TEST_F(LoaderTest, PoolsHoldTheConfiguredNumberOfLoaders) {
  std::vector<MwFsLoaderHn> loaders(18, nullptr);
  for (MwFsLoaderHn& h : loaders) ASSERT_EQ(mwFsLoader_Create(&h), 0);
  MwFsLoaderHn extra = reinterpret_cast<MwFsLoaderHn>(&loaders);
  EXPECT_EQ(mwFsLoader_Create(&extra), -1);
  EXPECT_EQ(extra, nullptr);
  EXPECT_TRUE(errors_.Has(
      "E2008070931:Can not allocate loader handle. (Increase num_loaders of MwFsConfig.)"));
  // The binders' pool is separate.
  MwFsLoaderHn internal = nullptr;
  ASSERT_EQ(mwFsLoader_CreateForBinder(&internal), 0);
  EXPECT_EQ(mwFsLoader_Destroy(internal), 0);
  EXPECT_EQ(mwFsLoader_Destroy(loaders[3]), 0);
  ASSERT_EQ(mwFsLoader_Create(&extra), 0);
  EXPECT_EQ(extra, loaders[3]);  // the freed block is reused
  loaders[3] = extra;
  for (MwFsLoaderHn h : loaders) EXPECT_EQ(mwFsLoader_Destroy(h), 0);
  EXPECT_EQ(mwFsLoader_GetUsedCount(0), 0);
}

TEST_F(LoaderTest, MemoryBlocksLoadThroughTheMemoryDevice) {
  const std::string data = Pattern(300);
  ASSERT_EQ(mwFsMem_RegisterBlock(data.data(), data.size()), 0);
  char path[64];
  ASSERT_GT(mwFsMem_MakePath(path, sizeof path, data.data() + 100, 200), 0);
  Loader l;
  std::vector<uint8_t> buffer = Buffer(250);
  ASSERT_EQ(mwFsLoader_Load(l, nullptr, path, 20, 250, buffer.data(), 250), 0) << errors_.Dump();
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(LoadedSize(l), 180);
  EXPECT_EQ(memcmp(buffer.data(), data.data() + 120, 180), 0);
  EXPECT_TRUE(Untouched(buffer, 180));
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  EXPECT_EQ(mwFsMem_UnregisterBlock(data.data()), 0);
}

// A codec for the tests: every byte of the stored data stands for two equal
// bytes. Decodes in place from the end, as the loader requires.
constexpr int32_t kDoublingKind = 7;
int64_t DoublingDecode(void*, const void* source, int64_t length, void* destination,
                       int64_t capacity) {
  if (length * 2 > capacity) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (int64_t i = length * 2 - 1; i >= 0; --i) out[i] = in[i / 2];
  return length * 2;
}
int32_t DoublingSize(void*, const void*, int64_t length, int64_t* out) {
  *out = length * 2;
  return 0;
}
int32_t DoublingKind(void*) { return kDoublingKind; }
const MwFsDecoderOps kDoubling = {nullptr,      DoublingDecode, DoublingSize,
                                  DoublingKind, nullptr,        nullptr};
int32_t CreateDoubling(MwFsDecoder* decoder, void* work, int32_t) {
  decoder->ops = &kDoubling;
  decoder->work = work;
  return 0;
}

uint32_t ExpectedChecksum(const std::string& bytes) {
  uint32_t h = static_cast<uint32_t>(bytes.size());
  for (char c : bytes) h = static_cast<uint8_t>(c) + h * 769u;
  return h == 0 ? ~1u : ~h;
}

TEST_F(LoaderTest, CompressedFilesLoadWholeAndDecompressInPlace) {
  mwFsDecodeDevice_SetDecoderCreator(0, CreateDoubling);
  StartLibrary();
  const std::string stored = Pattern(1000, 7);
  std::string doubled;
  for (char c : stored) doubled += std::string(2, c);
  // The stored data lies at offset 64 of its container.
  const std::string path = dir_.Write("packed.bin", std::string(64, 'J') + stored + "tail");
  struct Case {
    const char* name;
    int64_t offset;
    int64_t size;
    int64_t buffer;
    uint32_t checksum;  // 0 none
    int32_t result;
    int32_t status;
    const char* message;  // null: none expected
  };
  const uint32_t good = ExpectedChecksum(stored);
  const Case cases[] = {
      {"whole", 0, 2000, 2000, 0, 0, MWFS_LOADER_STATUS_COMPLETE, nullptr},
      {"checksum matches", 0, 2000, 2000, good, 0, MWFS_LOADER_STATUS_COMPLETE, nullptr},
      {"checksum differs", 0, 2000, 2000, good ^ 1u, 0, MWFS_LOADER_STATUS_ERROR,
       "W2009040601:CRC check failure."},
      {"nonzero offset", 8, 1992, 2000, 0, -1, MWFS_LOADER_STATUS_ERROR,
       "E2008082703:Can not load compressed data from nonzero offset."},
      {"part of it", 0, 1000, 2000, 0, -1, MWFS_LOADER_STATUS_ERROR,
       "E2008090510:Can not load a part of compressed data. Load whole of data at a time."},
      {"buffer too small", 0, 2000, 1500, 0, -1, MWFS_LOADER_STATUS_ERROR,
       "E2008090511:Buffer size is insufficient to decompress data."},
  };
  Loader l;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.Clear();
    MwFsBinderFileDescription desc{};
    desc.info.file_handle = mwFsBinder_GetOpenByPathMarker();
    desc.info.path = path.c_str();
    desc.info.offset = 64;
    desc.info.stored_size = 1000;
    desc.info.extracted_size = 2000;
    desc.checksum = c.checksum;
    ASSERT_EQ(mwFsLoader_RegisterDescription(l, nullptr, &desc), 0);
    std::vector<uint8_t> buffer = Buffer(static_cast<size_t>(c.buffer));
    EXPECT_EQ(mwFsLoader_LoadRegisteredFile(l, c.offset, c.size, buffer.data(), c.buffer),
              c.result);
    EXPECT_EQ(WaitLoader(l), c.status);
    if (c.message != nullptr) {
      EXPECT_TRUE(errors_.Has(c.message)) << errors_.Dump();
    }
    if (c.status == MWFS_LOADER_STATUS_COMPLETE) {
      EXPECT_EQ(LoadedSize(l), 2000);
      EXPECT_EQ(memcmp(buffer.data(), doubled.data(), 2000), 0);
      EXPECT_TRUE(Untouched(buffer, 2000));
      EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
    }
  }
  lib_.reset();
  mwFsDecodeDevice_SetDecoderCreator(0, nullptr);
}

TEST_F(LoaderTest, AnAlternateLocationIsTriedWhenTheFirstOneFails) {
  const std::string data = Pattern(500);
  const std::string path = dir_.Write("alt.bin", data);
  const std::string missing = dir_.path() + "/gone.bin";
  MwFsBinderFileDescription desc{};
  desc.info.file_handle = mwFsBinder_GetOpenByPathMarker();
  desc.info.path = missing.c_str();
  desc.info.stored_size = 500;
  desc.info.extracted_size = 500;
  desc.alternate = desc.info;
  desc.alternate.path = path.c_str();
  Loader l;
  ASSERT_EQ(mwFsLoader_RegisterDescription(l, nullptr, &desc), 0);
  std::vector<uint8_t> buffer(500);
  ASSERT_EQ(mwFsLoader_LoadRegisteredFile(l, 0, 500, buffer.data(), 500), 0);
  EXPECT_EQ(WaitLoader(l), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(memcmp(buffer.data(), data.data(), 500), 0);
}

TEST_F(LoaderTest, FinalisationEndsLoadsStillRunning) {
  const std::string path = dir_.Write("late.bin", Pattern(2 << 20));
  std::vector<uint8_t> buffer(2 << 20);
  MwFsLoaderHn l = nullptr;
  ASSERT_EQ(mwFsLoader_Create(&l), 0);
  mwFsLoader_SetCloseFileAfterLoad(l, 0);
  ASSERT_EQ(mwFsLoader_Load(l, nullptr, path.c_str(), 0, 2 << 20, buffer.data(), 2 << 20), 0);
  lib_.reset();  // destroys the loader, closes its file and joins the device threads
  EXPECT_EQ(ThreadsLeft("MW FS"), 0);
  EXPECT_FALSE(errors_.Has("E2008071801")) << errors_.Dump();  // no handle left in a pool
}

TEST(MwFsLoaderLifecycle, NothingWorksOutsideTheLibrary) {
  mwfstest::InstallLoaderAndBinder();
  ErrorCapture errors;
  MwFsLoaderHn l = reinterpret_cast<MwFsLoaderHn>(&errors);
  EXPECT_EQ(mwFsLoader_Create(&l), -1);
  EXPECT_EQ(l, nullptr);
  EXPECT_TRUE(errors.Has(
      "E2008102820:mwFsLoader_Create has been called before the library initialization."));
  EXPECT_EQ(mwFsLoader_Destroy(l), -6);
  EXPECT_TRUE(errors.Has("E2012060501:Initialize the library before calling this function."));
  EXPECT_EQ(mwFsLoader_FinalizeModule(), -1);
  EXPECT_TRUE(errors.Has("E2008071795:MwFsLoader is finalized before initialization."));
}

}  // namespace
