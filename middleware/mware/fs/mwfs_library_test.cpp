#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_module.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "native/testsupport/threadcount.h"

namespace {

using mwfstest::FsLibrary;
using mwtest::ErrorCapture;
using native::testsupport::CountThreads;
using native::testsupport::ThreadsLeft;

MwFsConfig Defaults() {
  MwFsConfig c;
  mwFs_SetDefaultConfig(&c);
  return c;
}

// The program's configuration.
MwFsConfig ProgramConfig() {
  MwFsConfig c = Defaults();
  c.num_loaders = 18;
  c.max_binds = 200;
  c.max_files = 200;
  return c;
}

int32_t WorkSize(const MwFsConfig& c) {
  int32_t size = -1;
  EXPECT_EQ(mwFs_CalculateWorkSizeForLibrary(&c, &size), 0);
  return size;
}

TEST(MwFsLibrary, ConfigurationIsCheckedBeforeAnythingElse) {
  struct Case {
    const char* name;
    void (*change)(MwFsConfig&);
    int32_t result;
    const char* message;  // the first report, exactly
  };
  const Case cases[] = {
      {"older version", [](MwFsConfig& c) { c.version = 0x02780400; }, -1,
       "E2013031201F:Mismatch between header version and linked library version. (Library version "
       "is 0x02780500, "
       "but the specified version is 0x02780400.)"},
      {"negative loaders", [](MwFsConfig& c) { c.num_loaders = -1; }, -2,
       "E2008072811:Invalid parameter."},
      {"negative files", [](MwFsConfig& c) { c.max_files = -1; }, -2,
       "E2008072811:Invalid parameter."},
      {"negative path", [](MwFsConfig& c) { c.max_path = -5; }, -2,
       "E2008072811:Invalid parameter."},
      {"unknown thread model", [](MwFsConfig& c) { c.thread_model = 4; }, -2,
       "E2008072811:Invalid parameter."},
      {"max_path 0 is accepted", [](MwFsConfig& c) { c.max_path = 0; }, 0,
       "W2008091620:max_path of MwFsConfig should be more than 0."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MwFsConfig c = Defaults();
    k.change(c);
    ErrorCapture errors;
    int32_t size = 123;
    EXPECT_EQ(mwFs_CalculateWorkSizeForLibrary(&c, &size), k.result);
    ASSERT_FALSE(errors.Messages().empty());
    EXPECT_EQ(errors.Messages().front(), k.message);
    errors.Clear();
    {
      FsLibrary lib(&c);
      EXPECT_EQ(lib.result(), k.result);
      if (k.result != 0) {
        // A refused configuration leaves nothing behind.
        EXPECT_EQ(mwFs_IsInitialized(), 0);
        EXPECT_EQ(ThreadsLeft("MW FS"), 0);
        EXPECT_EQ(errors.Messages().front(), k.message) << errors.Dump();
      } else {
        EXPECT_EQ(mwFs_IsInitialized(), 1);
      }
    }
    EXPECT_EQ(mwFs_IsInitialized(), 0);
  }
}

TEST(MwFsLibrary, DerivedValuesFollowTheConfiguration) {
  MwFsLibraryParams p;
  mwFs_DeriveParams(ProgramConfig(), &p);
  // 200 bindings + 0 installers + 16 standard-I/O + 16 binders + 8 x 2 group links + 1.
  EXPECT_EQ(p.num_internal_loaders, 249);
  EXPECT_EQ(p.num_group_links, 16);
  EXPECT_EQ(p.path_length, 256);
  EXPECT_EQ(p.installer_thread_mode, 0);

  // A short max_path gives path buffers of 28 bytes: the work equals that of max_path 28.
  MwFsConfig short_path = Defaults();
  short_path.max_path = 10;
  mwFs_DeriveParams(short_path, &p);
  EXPECT_EQ(p.path_length, 28);
  MwFsConfig path28 = Defaults();
  path28.max_path = 28;
  MwFsConfig path40 = Defaults();
  path40.max_path = 40;
  EXPECT_EQ(WorkSize(short_path), WorkSize(path28));
  EXPECT_GT(WorkSize(path40), WorkSize(path28));

  // Without a configuration the defaults are used.
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  const MwFsConfig d = Defaults();
  EXPECT_EQ(memcmp(&mwFs_GetLibraryParams()->config, &d, sizeof d), 0);
}

TEST(MwFsLibrary, WorkSizeIsTheSumOfTheModulePools) {
  ErrorCapture errors;
  EXPECT_EQ(mwFs_CalculateWorkSizeForLibrary(nullptr, nullptr), -2);
  EXPECT_TRUE(errors.Has("E2009070701"));

  int32_t null_config = 0;
  ASSERT_EQ(mwFs_CalculateWorkSizeForLibrary(nullptr, &null_config), 0);
  EXPECT_EQ(null_config, WorkSize(Defaults()));

  // Each file record is a pool element of the records' size.
  const int32_t element = static_cast<int32_t>(MWFS_FILE_RECORD_SIZE);
  MwFsConfig few = Defaults();
  few.max_files = 8;
  MwFsConfig many = Defaults();
  many.max_files = 41;
  MwFsConfig none = Defaults();
  none.max_files = 0;
  EXPECT_EQ(WorkSize(many) - WorkSize(few),
            mwHnMgr_CalculateWorkSize(element, 41) - mwHnMgr_CalculateWorkSize(element, 8));
  EXPECT_EQ(WorkSize(few) - WorkSize(none), mwHnMgr_CalculateWorkSize(element, 8));

  // The total is 8 bytes of alignment plus every module's share.
  MwFsLibraryParams p;
  mwFs_DeriveParams(ProgramConfig(), &p);
  int64_t total = 8;
  for (int32_t id = 0; id < MWFS_MODULE_COUNT; ++id) {
    int64_t share = -1;
    ASSERT_EQ(mwFs_GetModule(id)->work_size(&p, &share), 0);
    EXPECT_GE(share, 0);
    total += share;
  }
  EXPECT_EQ(WorkSize(ProgramConfig()), total);

  // Counts that would overflow the work size are refused.
  MwFsConfig huge = Defaults();
  huge.max_files = 0x7FFFFFFF;
  int32_t size = 0;
  EXPECT_EQ(mwFs_CalculateWorkSizeForLibrary(&huge, &size), -2);
}

TEST(MwFsLibrary, WorkBufferMustHoldTheComputedSize) {
  const MwFsConfig c = ProgramConfig();
  const int32_t need = WorkSize(c);
  std::vector<uint8_t> work(static_cast<size_t>(need) + 8);
  {
    ErrorCapture errors;
    EXPECT_EQ(mwFs_InitializeLibrary(&c, work.data(), need - 1), -1);
    EXPECT_TRUE(errors.Has("E2009071603:Insufficient buffer size.")) << errors.Dump();
    EXPECT_EQ(mwFs_IsInitialized(), 0);
    EXPECT_EQ(ThreadsLeft("MW FS"), 0);
  }
  // The size includes the alignment of the start: an odd start works.
  ASSERT_EQ(mwFs_InitializeLibrary(&c, work.data() + 3, need), 0);
  EXPECT_EQ(mwFs_FinalizeLibrary(), 0);
}

struct CountingAllocator {
  int allocations = 0;
  int frees = 0;
  size_t last_size = 0;
  static void* Allocate(void* user, size_t size) {
    auto* self = static_cast<CountingAllocator*>(user);
    ++self->allocations;
    self->last_size = size;
    return malloc(size);
  }
  static void Free(void* user, void* block) {
    ++static_cast<CountingAllocator*>(user)->frees;
    free(block);
  }
};

TEST(MwFsLibrary, WithoutAWorkBufferTheRegisteredAllocatorIsUsed) {
  {
    ErrorCapture errors;
    EXPECT_EQ(mwFs_InitializeLibrary(nullptr, nullptr, 0), -3);
    EXPECT_TRUE(errors.Has("E2009071602:Failed to allocate memory.")) << errors.Dump();
    EXPECT_EQ(mwFs_IsInitialized(), 0);
  }
  CountingAllocator counter;
  ASSERT_EQ(mwFs_SetUserMallocFunction(CountingAllocator::Allocate, &counter), 0);
  ASSERT_EQ(mwFs_SetUserFreeFunction(CountingAllocator::Free, &counter), 0);
  ASSERT_EQ(mwFs_InitializeLibrary(nullptr, nullptr, 0), 0);
  EXPECT_EQ(counter.allocations, 1);
  EXPECT_EQ(counter.last_size, static_cast<size_t>(WorkSize(Defaults())));
  ASSERT_EQ(mwFs_FinalizeLibrary(), 0);
  EXPECT_EQ(counter.frees, 1);
  // Finalisation removes the allocator.
  ErrorCapture errors;
  EXPECT_EQ(mwFs_InitializeLibrary(nullptr, nullptr, 0), -3);
  EXPECT_EQ(counter.allocations, 1);
}

TEST(MwFsLibrary, LifecycleRefusals) {
  ErrorCapture errors;
  EXPECT_EQ(mwFs_FinalizeLibrary(), -1);
  EXPECT_TRUE(
      errors.Has("E2008072816:mwFs_FinalizeLibrary function has been called before "
                 "mwFs_InitializeLibrary function."));

  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  const MwFsDevice* device0 = mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS);
  errors.Clear();
  std::vector<uint8_t> other(static_cast<size_t>(WorkSize(Defaults())));
  EXPECT_EQ(mwFs_InitializeLibrary(nullptr, other.data(), static_cast<int32_t>(other.size())), -1);
  EXPECT_TRUE(errors.Has("E2008072813:mwFs_Initialize function has been called twice."));
  // The first initialisation is intact.
  EXPECT_EQ(mwFs_IsInitialized(), 1);
  EXPECT_EQ(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS), device0);
  EXPECT_EQ(CountThreads("MW FS File Acce"), 1);

  // A library holding a reference keeps the file system up.
  mwFs_AddLibraryReference();
  errors.Clear();
  EXPECT_EQ(mwFs_FinalizeLibrary(), -1);
  EXPECT_TRUE(errors.Has("E2011102801:MW File System Library still used from other libraries."));
  EXPECT_EQ(mwFs_IsInitialized(), 1);
  EXPECT_EQ(mwFs_ReleaseLibraryReference(), 0);
  errors.Clear();
  EXPECT_EQ(mwFs_ReleaseLibraryReference(), 0);
  EXPECT_TRUE(errors.Has("E2011102800:Reference counter has been already 0."));
}

TEST(MwFsLibrary, SettingsAreCheckedAndPersist) {
  ErrorCapture errors;
  ASSERT_EQ(mwFs_SetOpenRetryMode(MWFS_RETRY_INFINITE), 0);
  EXPECT_EQ(mwFs_SetOpenRetryMode(1), -2);
  EXPECT_TRUE(errors.Has("E2008080401:Invalid parameter."));
  EXPECT_EQ(mwFs_GetOpenRetryMode(), MWFS_RETRY_INFINITE);
  EXPECT_EQ(mwFs_SetReadRetryMode(5), -2);
  EXPECT_TRUE(errors.Has("E2008080402:Invalid parameter."));
  EXPECT_EQ(mwFs_GetReadRetryMode(), MWFS_RETRY_NONE);

  MwFsDeviceInfo info;
  ASSERT_EQ(mwFs_GetDeviceInfo(7, &info), 0);
  for (int32_t w : info.words) EXPECT_EQ(w, 1);
  ASSERT_EQ(mwFs_GetDeviceInfo(3, &info), 0);
  const int32_t middle[8] = {0, 0, 0, 1, 1, 1, 1, 1};
  EXPECT_EQ(memcmp(info.words, middle, sizeof middle), 0);
  EXPECT_EQ(mwFs_GetDeviceInfo(8, &info), -2);
  EXPECT_TRUE(errors.Has("E2008091870"));
  EXPECT_EQ(mwFs_SetDeviceInfo(8, &info), -2);
  EXPECT_TRUE(errors.Has("E2008091871"));

  // Settings made before initialisation persist across it; an attached
  // device carries the record of its ID.
  MwFsDeviceInfo custom = {{2, 4, 8, 16, 32, 64, 128, 256}};
  MwFsDeviceInfo original;
  ASSERT_EQ(mwFs_GetDeviceInfo(0, &original), 0);
  ASSERT_EQ(mwFs_SetDeviceInfo(0, &custom), 0);
  mwFs_SetReadUnitSize(0x10000);
  {
    FsLibrary lib;
    ASSERT_EQ(lib.result(), 0);
    EXPECT_EQ(memcmp(mwFsIoDevice_GetEntry(0)->info.words, custom.words, sizeof custom.words), 0);
  }
  EXPECT_EQ(mwFs_GetReadUnitSize(), 0x10000);
  EXPECT_EQ(mwFs_GetOpenRetryMode(), MWFS_RETRY_INFINITE);
  mwFs_SetReadUnitSize(0x400000);
  mwFs_SetOpenRetryMode(MWFS_RETRY_NONE);
  mwFs_SetDeviceInfo(0, &original);
}

TEST(MwFsLibrary, DeviceThreadsLiveExactlyWhileInitialised) {
  EXPECT_EQ(ThreadsLeft("MW FS"), 0);
  {
    FsLibrary lib;
    ASSERT_EQ(lib.result(), 0);
    // System names keep 15 characters.
    EXPECT_EQ(CountThreads("MW FS File Acce"), 1);
    EXPECT_EQ(CountThreads("MW FS Memory Fi"), 1);
    EXPECT_EQ(CountThreads("MW FS Data Deco"), 1);
    EXPECT_STREQ(mwFsIoDevice_Get(0)->name, "MW FS File Access 0");
    EXPECT_STREQ(mwFsIoDevice_Get(7)->name, "MW FS Memory File System");
    EXPECT_STREQ(mwFsDecodeDevice_Get(0)->name, "MW FS Data Decompression 0");
    // The server manager calls the file-system server function each tick.
    const uint32_t before = mwFs_GetServerTickCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mwFs_GetServerTickCount() < before + 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(mwFs_GetServerTickCount(), before + 3);
  }
  // Finalisation joined every thread.
  EXPECT_EQ(ThreadsLeft("MW FS"), 0);
  EXPECT_EQ(mwFsIoDevice_GetEntry(0), nullptr);
  EXPECT_EQ(mwFsDecodeDevice_Get(0), nullptr);
}

// A module that records what the library hands it.
struct Recorder {
  static inline std::vector<std::string> calls;
  static inline const uint8_t* region = nullptr;
  static inline int64_t region_size = 0;
  static inline int32_t init_result = 0;
  static int32_t WorkSize(const MwFsLibraryParams* p, int64_t* out) {
    *out = 1000 + p->path_length;
    return 0;
  }
  static int32_t Initialize(const MwFsLibraryParams*, void* work, int64_t size) {
    calls.push_back("init");
    region = static_cast<const uint8_t*>(work);
    region_size = size;
    memset(work, 0xA5, static_cast<size_t>(size));  // the whole region is usable
    return init_result;
  }
  static void DestroyAll() { calls.push_back("destroy"); }
  static int32_t Finalize() {
    calls.push_back("finalize");
    return 0;
  }
};

TEST(MwFsLibrary, ModulesGetTheirShareOfTheWorkInOrder) {
  const MwFsModule binders = {
      "recorder", Recorder::WorkSize, Recorder::Initialize, Recorder::DestroyAll,
      nullptr,    Recorder::Finalize};
  const MwFsModule* linked = mwFs_GetModule(MWFS_MODULE_BINDERS);
  ASSERT_EQ(mwFs_SetModule(MWFS_MODULE_BINDERS, &binders), 0);
  MwFsLibraryParams p;
  mwFs_DeriveParams(Defaults(), &p);
  {
    Recorder::calls.clear();
    FsLibrary lib;
    ASSERT_EQ(lib.result(), 0);
    {
      ErrorCapture errors;
      EXPECT_EQ(mwFs_SetModule(MWFS_MODULE_BINDERS, nullptr), -1);  // not while initialised
    }
    // The binders come after the aligned start, the file records, the
    // loaders and the group loaders.
    int64_t before = 0;
    for (int32_t id : {MWFS_MODULE_NATIVE_FILES, MWFS_MODULE_LOADERS, MWFS_MODULE_GROUP_LOADERS}) {
      int64_t share = 0;
      mwFs_GetModule(id)->work_size(&p, &share);
      before += share;
    }
    const uint8_t* start =
        static_cast<const uint8_t*>(mwAlignPtr(const_cast<uint8_t*>(lib.work().data()), 8));
    EXPECT_EQ(Recorder::region, start + before);
    EXPECT_EQ(Recorder::region_size, 1000 + p.path_length);
    EXPECT_LE(Recorder::region + Recorder::region_size, lib.work().data() + lib.work().size());
  }
  EXPECT_EQ(Recorder::calls, (std::vector<std::string>{"init", "destroy", "finalize"}));

  // A module that fails brings the whole library down again.
  Recorder::calls.clear();
  Recorder::init_result = -3;
  {
    FsLibrary lib;
    EXPECT_EQ(lib.result(), -3);
    EXPECT_EQ(mwFs_IsInitialized(), 0);
    EXPECT_EQ(mwFsIo_IsInitialized(), 0);
    EXPECT_EQ(ThreadsLeft("MW FS"), 0);
  }
  EXPECT_EQ(Recorder::calls, (std::vector<std::string>{"init", "destroy", "finalize"}));
  Recorder::init_result = 0;
  ASSERT_EQ(mwFs_SetModule(MWFS_MODULE_BINDERS, linked), 0);
}

struct InlineJob {
  MwFsJob job;
  int steps = 0;
  uint32_t thread = 0;
  static int32_t Step(void* user) {
    auto* self = static_cast<InlineJob*>(user);
    self->thread = static_cast<uint32_t>(gettid());
    return ++self->steps < 2 ? MWFS_JOB_AGAIN : MWFS_JOB_DONE;
  }
};

TEST(MwFsLibrary, WithoutDeviceThreadsTheServerStepsTheDevices) {
  MwFsConfig c = Defaults();
  c.thread_model = MWFS_THREAD_MODEL_USER_SINGLE;
  FsLibrary lib(&c);
  ASSERT_EQ(lib.result(), 0);
  EXPECT_EQ(ThreadsLeft("MW FS"), 0);
  InlineJob file_job;
  InlineJob memory_job;
  mwFsJob_Init(&file_job.job, InlineJob::Step, &file_job, 0);
  mwFsJob_Init(&memory_job.job, InlineJob::Step, &memory_job, 0);
  mwFsDevice_QueueJob(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS), &file_job.job);
  mwFsDevice_QueueJob(mwFsIoDevice_Get(MWFS_DEVICE_MEMORY), &memory_job.job);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(file_job.steps, 0);  // nothing runs by itself
  const uint32_t ticks = mwFs_GetServerTickCount();
  EXPECT_EQ(mwFs_ExecuteServer(), 0);
  EXPECT_EQ(file_job.steps, 1);
  EXPECT_EQ(memory_job.steps, 1);
  EXPECT_EQ(mwFs_ExecuteServer(), 0);
  EXPECT_EQ(file_job.steps, 2);
  EXPECT_EQ(mwFs_GetServerTickCount(), ticks + 2);
  EXPECT_EQ(file_job.thread, static_cast<uint32_t>(gettid()));
  EXPECT_EQ(mwFsDevice_GetQueuedCount(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS)), 0);
}

}  // namespace

namespace {

TEST(MwFsLibrary, EventDrivenServerRunsOnlyWhenExecuted) {
  MwFsConfig c;
  mwFs_SetDefaultConfig(&c);
  c.thread_model = MWFS_THREAD_MODEL_MULTI_EVENT;
  FsLibrary lib(&c);
  ASSERT_EQ(lib.result(), 0);
  EXPECT_EQ(CountThreads("MW FS File Acce"), 1);  // the devices still have threads
  const uint32_t before = mwFs_GetServerTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(mwFs_GetServerTickCount(), before);
  EXPECT_EQ(mwFs_ExecuteServer(), 0);  // wakes the server thread
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (mwFs_GetServerTickCount() == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(mwFs_GetServerTickCount(), before + 1);
}

}  // namespace
