#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_bpk.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "native/testsupport/threadcount.h"

namespace {

using mwfstest::FsLibrary;
using mwfstest::Pattern;
using mwfstest::TempFolder;
using mwfstest::WaitBinding;
using mwfstest::WaitLoader;
using mwtest::ErrorCapture;
using native::testsupport::ThreadsLeft;

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class BinderTest : public ::testing::Test {
 protected:
  BinderTest() { mwfstest::InstallLoaderAndBinder(); }
  void SetUp() override {
    lib_ = std::make_unique<FsLibrary>(&config_);
    ASSERT_EQ(lib_->result(), 0) << errors_.Dump();
    ASSERT_EQ(mwFsBinder_Create(&binder_), 0);
  }
  void TearDown() override {
    lib_.reset();
    EXPECT_EQ(ThreadsLeft("MW FS"), 0);
    EXPECT_FALSE(errors_.Has("E2008071801")) << errors_.Dump();  // no handle left in a pool
  }

  // Whether path is found in binder, with its information.
  bool Found(const std::string& path, MwFsBinderFileInfo* info = nullptr,
             MwFsBinderHn binder = nullptr) {
    MwFsBinderFileInfo local{};
    int32_t found = -1;
    EXPECT_EQ(mwFsBinder_Find(binder != nullptr ? binder : binder_, path.c_str(), &local, &found),
              0);
    if (info != nullptr) *info = local;
    return found == 1;
  }

  uint32_t Bind(const std::string& path, MwFsBinderHn source = nullptr) {
    uint32_t id = 0;
    EXPECT_EQ(mwFsBinder_BindFile(binder_, source, path.c_str(), nullptr, 0, &id), 0)
        << errors_.Dump();
    return id;
  }

  MwFsConfig config_ = mwfstest::ProgramConfig();
  ErrorCapture errors_;
  TempFolder dir_;
  std::unique_ptr<FsLibrary> lib_;
  MwFsBinderHn binder_ = nullptr;
};

TEST_F(BinderTest, ABoundFileIsFoundByPathUntilItIsUnbound) {
  const std::string data = Pattern(1234);
  const std::string path = dir_.Write("data/sub/a.bin", data);
  const uint32_t id = Bind(path);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);  // the check does not keep the file open

  MwFsBinderFileInfo info{};
  ASSERT_TRUE(Found(Backslashed(path), &info));  // '\' and '/' are the same
  EXPECT_EQ(info.file_handle, nullptr);
  EXPECT_STREQ(info.path, path.c_str());
  EXPECT_EQ(info.offset, 0);
  EXPECT_EQ(info.stored_size, 1234);
  EXPECT_EQ(info.extracted_size, 1234);
  EXPECT_EQ(info.bind_id, id);
  EXPECT_FALSE(Found(dir_.path() + "/data/sub/A.bin"));  // letter case counts
  EXPECT_FALSE(Found(dir_.path() + "/data/sub/a.bi"));
  int64_t size = -1;
  EXPECT_EQ(mwFsBinder_GetFileSize(binder_, path.c_str(), &size), 0);
  EXPECT_EQ(size, 1234);

  // A loader reads the file through the binder.
  MwFsLoaderHn loader = nullptr;
  ASSERT_EQ(mwFsLoader_Create(&loader), 0);
  std::vector<uint8_t> buffer(1234);
  ASSERT_EQ(
      mwFsLoader_Load(loader, binder_, Backslashed(path).c_str(), 0, 1234, buffer.data(), 1234), 0);
  EXPECT_EQ(WaitLoader(loader), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(memcmp(buffer.data(), data.data(), data.size()), 0);
  EXPECT_EQ(mwFsLoader_Destroy(loader), 0);

  MwFsBinderHn owner = nullptr;
  EXPECT_EQ(mwFsBinder_GetHandle(id, &owner), 0);
  EXPECT_NE(owner, nullptr);
  EXPECT_EQ(mwFsBinder_Unbind(id), 0);
  int32_t status = -1;
  EXPECT_EQ(mwFsBinder_GetStatus(id, &status), 0);
  EXPECT_EQ(status, MWFS_BIND_STATUS_REMOVED);
  EXPECT_FALSE(Found(path));
  // Not bound any more: measured on disk.
  size = -1;
  EXPECT_EQ(mwFsBinder_GetFileSize(binder_, path.c_str(), &size), 0);
  EXPECT_EQ(size, 1234);
  MwFsBinderUsage usage{};
  mwFsBinder_GetUsage(&usage);
  EXPECT_EQ(usage.bindings, 0);
  EXPECT_EQ(usage.binders, 1);
}

TEST_F(BinderTest, ListsBindEveryNameAndMissingFilesAreSimplyNotFound) {
  const std::string a = dir_.Write("a.bin", Pattern(10));
  const std::string b = dir_.Write("b.bin", Pattern(20));
  const std::string c = dir_.Write("c.bin", Pattern(30));
  const std::string d = dir_.path() + "/d.bin";  // missing
  const std::string list = a + ", " + b + "\n" + c + "\t" + d;
  int32_t need = 0;
  ASSERT_EQ(mwFsBinder_GetWorkSizeForBindFiles(nullptr, list.c_str(), &need), 0);
  int32_t one = 0;
  ASSERT_EQ(mwFsBinder_GetWorkSizeForBindFiles(nullptr, a.c_str(), &one), 0);
  EXPECT_GT(need, one);

  struct Case {
    const char* name;
    int32_t limit;
    bool caller_work;
    std::vector<bool> found;  // a, b, c, d
  };
  const Case cases[] = {
      {"all names, caller's work", 0, true, {true, true, true, false}},
      {"all names, binder heap", 0, false, {true, true, true, false}},
      {"first two", 2, false, {true, true, false, false}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> work(static_cast<size_t>(need));
    uint32_t id = 0;
    ASSERT_EQ(
        mwFsBinder_BindFiles(binder_, nullptr, list.c_str(), k.limit,
                             k.caller_work ? work.data() : nullptr, k.caller_work ? need : 0, &id),
        0);
    EXPECT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE);  // a missing file does not fail it
    const std::string paths[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
      MwFsBinderFileInfo info{};
      EXPECT_EQ(Found(paths[i], &info), k.found[static_cast<size_t>(i)]) << paths[i];
      if (k.found[static_cast<size_t>(i)]) {
        EXPECT_EQ(info.extracted_size, 10 * (i + 1));
      }
    }
    EXPECT_EQ(mwFsBinder_Unbind(id), 0);
  }
  // Work too small for the list, or a size without work.
  std::vector<uint8_t> work(static_cast<size_t>(need));
  uint32_t id = 7;
  errors_.Clear();
  EXPECT_EQ(mwFsBinder_BindFiles(binder_, nullptr, list.c_str(), 0, work.data(), need - 1, &id),
            -3);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(mwFsBinder_BindFiles(binder_, nullptr, list.c_str(), 0, nullptr, need, &id), -3);
  EXPECT_EQ(errors_.Count("E2008071631:Failed to allocate memory."), 2) << errors_.Dump();
  MwFsBinderUsage usage{};
  mwFsBinder_GetUsage(&usage);
  EXPECT_EQ(usage.bindings, 0);
}

TEST_F(BinderTest, CapacityFollowsTheConfiguration) {
  // 16 binder handles (one made by the fixture).
  std::vector<MwFsBinderHn> binders(15, nullptr);
  for (MwFsBinderHn& h : binders) ASSERT_EQ(mwFsBinder_Create(&h), 0);
  MwFsBinderHn extra = nullptr;
  EXPECT_EQ(mwFsBinder_Create(&extra), -1);
  EXPECT_EQ(extra, nullptr);
  EXPECT_TRUE(
      errors_.Has("E2008121601:No more binder handle. (Increase num_binders of MwFsConfig.)"));
  for (MwFsBinderHn h : binders) EXPECT_EQ(mwFsBinder_Destroy(h), 0);

  // 200 bindings; ids are never 0 and never repeat while in use.
  const std::string path = dir_.Write("many.bin", "x");
  std::set<uint32_t> ids;
  for (int i = 0; i < 200; ++i) {
    const uint32_t id = Bind(path);
    ASSERT_NE(id, 0u);
    ids.insert(id);
    ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE);
  }
  EXPECT_EQ(ids.size(), 200u);
  uint32_t id = 5;
  errors_.Clear();
  EXPECT_EQ(mwFsBinder_BindFile(binder_, nullptr, path.c_str(), nullptr, 0, &id), -1);
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(errors_.Has(
      "E2008121602:No more resources for binding. (Increase max_binds of MwFsConfig.)"));
  // One unbound makes room for one more.
  EXPECT_EQ(mwFsBinder_Unbind(*ids.begin()), 0);
  const uint32_t again = Bind(path);
  EXPECT_NE(again, 0u);
  EXPECT_EQ(ids.count(again), 0u);
  MwFsBinderUsage usage{};
  mwFsBinder_GetUsage(&usage);
  EXPECT_EQ(usage.bindings, 200);
  EXPECT_EQ(usage.bindings_peak, 200);
  // Destroying the binder frees every binding in it.
  EXPECT_EQ(mwFsBinder_Destroy(binder_), 0);
  binder_ = nullptr;
  mwFsBinder_GetUsage(&usage);
  EXPECT_EQ(usage.bindings, 0);
  EXPECT_EQ(usage.binders, 0);
  int32_t status = -1;
  EXPECT_EQ(mwFsBinder_GetStatus(again, &status), 0);
  EXPECT_EQ(status, MWFS_BIND_STATUS_REMOVED);
  EXPECT_EQ(mwFsLoader_GetUsedCount(1), 0);  // no check loader left behind
}

// Runs call with the BPK analyzer unplugged from the binder.
int32_t WithoutAnalyzer(const std::function<int32_t()>& call) {
  mwFsBinder_SetBpkAnalyzer(nullptr);
  const int32_t result = call();
  mwFsBinder_SetBpkAnalyzer(&MWBPK_BINDER_OPS);
  return result;
}

TEST_F(BinderTest, BadIdsAndParametersGiveTheirResultCodes) {
  const std::string path = dir_.Write("f.bin", "abc");
  // The fixture's binder is the first node made: id 1.
  const uint32_t binder_id = 1;
  MwFsBinderHn by_id = nullptr;
  ASSERT_EQ(mwFsBinder_GetHandle(binder_id, &by_id), 0);
  ASSERT_EQ(by_id, binder_);
  const uint32_t file_id = Bind(path);
  ASSERT_EQ(WaitBinding(file_id), MWFS_BIND_STATUS_COMPLETE);
  MwFsBinderHn binding = nullptr;
  ASSERT_EQ(mwFsBinder_GetHandle(file_id, &binding), 0);
  int local = 0;
  MwFsBinderHn garbage = reinterpret_cast<MwFsBinderHn>(&local);
  int32_t status = -1;
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint32_t id = 0;
  MwFsBinderHn out = nullptr;
  MwFsBinderFileInfo info{};
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    const char* id;
  };
  const Case cases[] = {
      {"status of id 0", [&] { return mwFsBinder_GetStatus(0, &status); }, -2,
       "E2012082901:Invalid parameter."},
      {"status without output", [&] { return mwFsBinder_GetStatus(file_id, nullptr); }, -2,
       "E2012082901"},
      {"unbind unknown id", [&] { return mwFsBinder_Unbind(0x7777); }, -2,
       "W2008071660:The BinderId is already unbinded or ivalid binderid."},
      {"unbind a binder handle", [&] { return mwFsBinder_Unbind(binder_id); }, -1,
       "E2008122691:It is created by mwFsBinder_Create."},
      {"async unbind unknown id", [&] { return mwFsBinder_UnbindAsync(0x7777); }, -2,
       "W2008071661:The BinderId is already unbinded or ivalid binderid."},
      {"async unbind a binder handle", [&] { return mwFsBinder_UnbindAsync(binder_id); }, -1,
       "E2008122692:It is created by mwFsBinder_Create."},
      {"destroy null", [&] { return mwFsBinder_Destroy(nullptr); }, -2, "E2008071610"},
      {"destroy a binding", [&] { return mwFsBinder_Destroy(binding); }, -1,
       "E2008122690:This MwFsBinderHn is not created by mwFsBinder_Create."},
      {"destroy garbage", [&] { return mwFsBinder_Destroy(garbage); }, -1, "E2008122690"},
      {"create without output", [&] { return mwFsBinder_Create(nullptr); }, -2, "E2008091110"},
      {"bind without list",
       [&] { return mwFsBinder_BindFile(binder_, nullptr, nullptr, nullptr, 0, &id); }, -2,
       "E2008071630"},
      {"bind into garbage",
       [&] { return mwFsBinder_BindFile(garbage, nullptr, path.c_str(), nullptr, 0, &id); }, -1,
       "E2012120503:Binder handle is invalid."},
      {"handle of unknown id", [&] { return mwFsBinder_GetHandle(0x7777, &out); }, -2,
       "E2008071670"},
      {"work size without list",
       [&] { return mwFsBinder_GetWorkSizeForBindFiles(nullptr, nullptr, &i32); }, -2,
       "E2008082901"},
      {"file size without path", [&] { return mwFsBinder_GetFileSize(binder_, nullptr, &i64); }, -2,
       "E2008073181"},
      {"find negative ID", [&] { return mwFsBinder_FindById(binder_, -1, &info, &i32); }, -1,
       "E2014012701"},
      {"find in garbage", [&] { return mwFsBinder_Find(garbage, path.c_str(), &info, &i32); }, -2,
       "E2012120503"},
      {"bind a BPK without an analyzer",
       [&] {
         return WithoutAnalyzer(
             [&] { return mwFsBinder_BindBpk(binder_, nullptr, path.c_str(), nullptr, 0, &id); });
       },
       -5, "E2024121310"},
      {"BPK work size without an analyzer",
       [&] { return WithoutAnalyzer([&] { return MwFsBinder_GetWorkSizeBindBpk(&i32, 0); }); }, -5,
       "E2024121310"},
      {"contents of a file binding",
       [&] { return mwFsBinder_GetContentsFileInfoByIndex(file_id, 0, 1, &info); }, -1,
       "E2015051802:No Bpk Binder."},
      {"contents of unknown id",
       [&] { return mwFsBinder_GetContentsFileInfoByIndex(0x7777, 0, 1, &info); }, -2,
       "E2015051822"},
      {"I/O error without output", [&] { return mwFsBinder_GetIoError(file_id, nullptr); }, -2,
       "E2012122701"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.Clear();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_TRUE(errors_.Has(c.id)) << errors_.Dump();
  }
  EXPECT_EQ(mwFsBinder_GetStatus(0, &status), -2);
  EXPECT_EQ(status, MWFS_BIND_STATUS_ERROR);
  EXPECT_EQ(mwFsBinder_GetStatus(0x7777, &status), 0);
  EXPECT_EQ(status, MWFS_BIND_STATUS_REMOVED);
  EXPECT_EQ(mwFsBinder_GetBpkCodec(file_id), 0);
  EXPECT_EQ(mwFsBinder_GetIoError(file_id, &i32), -1);
  EXPECT_EQ(i32, -1);
  // A missing file has no size.
  i64 = 0;
  EXPECT_EQ(mwFsBinder_GetFileSize(binder_, (dir_.path() + "/none").c_str(), &i64), -1);
  EXPECT_EQ(i64, -1);
  // The refused calls changed nothing.
  EXPECT_TRUE(Found(path));
  EXPECT_EQ(mwFsBinder_GetStatus(file_id, &status), 0);
  EXPECT_EQ(status, MWFS_BIND_STATUS_COMPLETE);
}

TEST_F(BinderTest, APathEndingInAnIdIsSearchedByThatId) {
  // Names that read as IDs are looked up by ID (BPK archives only); the
  // others are paths.
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"ID=12", false},          // file ID 12
      {"ID=0", false},           // file ID 0
      {"ID=012", true},          // leading zero: a path
      {"ID=12345678901", true},  // eleven digits: a path
      {"ID=2147483648", true},   // above the largest ID: a path
      {"ID=12x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Write(std::string("ids/") + c.name, "1");
    const uint32_t id = Bind(path);
    ASSERT_EQ(WaitBinding(id), MWFS_BIND_STATUS_COMPLETE);
    EXPECT_EQ(Found(path), c.found);
  }
}

TEST_F(BinderTest, AsynchronousUnbindEndsWhenTheStatusIsAsked) {
  const std::string path = dir_.Write("async.bin", Pattern(64));
  const uint32_t first = Bind(path);
  const uint32_t second = Bind(path);
  ASSERT_NE(first, second);
  // The check of the first may still run: the unbind stops it.
  ASSERT_EQ(mwFsBinder_UnbindAsync(first), 0);
  int32_t status = -1;
  for (int i = 0; i < 1000 && status != MWFS_BIND_STATUS_REMOVED; ++i) {
    ASSERT_EQ(mwFsBinder_GetStatus(first, &status), 0);
    ASSERT_TRUE(status == MWFS_BIND_STATUS_UNBINDING || status == MWFS_BIND_STATUS_REMOVED)
        << status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(status, MWFS_BIND_STATUS_REMOVED);
  EXPECT_EQ(WaitBinding(second), MWFS_BIND_STATUS_COMPLETE);
  EXPECT_TRUE(Found(path));
  MwFsBinderUsage usage{};
  mwFsBinder_GetUsage(&usage);
  EXPECT_EQ(usage.bindings, 1);
  EXPECT_EQ(usage.pending, 0);
}

TEST_F(BinderTest, AFileFoundThroughASourceBinderGoesWithItsBinding) {
  const std::string path = dir_.Write("shared.bin", Pattern(77));
  MwFsBinderHn source = nullptr;
  ASSERT_EQ(mwFsBinder_Create(&source), 0);
  uint32_t source_id = 0;
  ASSERT_EQ(mwFsBinder_BindFile(source, nullptr, path.c_str(), nullptr, 0, &source_id), 0);
  ASSERT_EQ(WaitBinding(source_id), MWFS_BIND_STATUS_COMPLETE);

  // Found in the source: no check on disk, complete at once.
  const uint32_t id = Bind(path, source);
  int32_t status = -1;
  EXPECT_EQ(mwFsBinder_GetStatus(id, &status), 0);
  EXPECT_EQ(status, MWFS_BIND_STATUS_COMPLETE);
  MwFsBinderFileInfo info{};
  ASSERT_TRUE(Found(path, &info));
  EXPECT_EQ(info.bind_id, source_id);
  EXPECT_EQ(info.extracted_size, 77);

  // The source binding goes: so does the file it held.
  ASSERT_EQ(mwFsBinder_Unbind(source_id), 0);
  EXPECT_FALSE(Found(path));
  EXPECT_EQ(mwFsBinder_GetStatus(id, &status), 0);
  EXPECT_EQ(status, MWFS_BIND_STATUS_COMPLETE);
  EXPECT_EQ(mwFsBinder_Destroy(source), 0);
}

// An allocator that counts its live blocks.
struct CountingHeap {
  std::atomic<int> live{0};
  static void* Allocate(void* user, size_t size) {
    ++static_cast<CountingHeap*>(user)->live;
    return malloc(size);
  }
  static void Free(void* user, void* block) {
    --static_cast<CountingHeap*>(user)->live;
    free(block);
  }
};

TEST_F(BinderTest, BindingsWithoutWorkUseTheBinderHeap) {
  const std::string path = dir_.Write("heap.bin", "12345");
  CountingHeap heap;
  ASSERT_EQ(mwFsBinder_SetUserHeapFunc(CountingHeap::Allocate, CountingHeap::Free, &heap), 0);
  const uint32_t id = Bind(path);
  EXPECT_EQ(heap.live.load(), 1);
  // The heap cannot change while its blocks are in use.
  EXPECT_EQ(mwFsBinder_SetUserHeapFunc(nullptr, nullptr, nullptr), -1);
  EXPECT_TRUE(errors_.Has("E2009072402")) << errors_.Dump();
  ASSERT_EQ(mwFsBinder_Unbind(id), 0);
  EXPECT_EQ(heap.live.load(), 0);

  // No heap: a binding needs work from the caller.
  ASSERT_EQ(mwFsBinder_SetUserHeapFunc(nullptr, nullptr, nullptr), 0);
  errors_.Clear();
  uint32_t refused = 1;
  EXPECT_EQ(mwFsBinder_BindFile(binder_, nullptr, path.c_str(), nullptr, 0, &refused), -3);
  EXPECT_EQ(refused, 0u);
  EXPECT_TRUE(errors_.Has("E2009072320:The work is NULL, and user-heap API is unset."))
      << errors_.Dump();
  EXPECT_TRUE(errors_.Has("E2008071631"));
}

TEST_F(BinderTest, LookupsAndLoadsRunSafelyWhileOtherThreadsBindAndUnbind) {
  const std::string data = Pattern(4096);
  const std::string stable = dir_.Write("stable.bin", data);
  const std::string churn = dir_.Write("churn.bin", Pattern(100));
  const uint32_t stable_id = Bind(stable);
  ASSERT_EQ(WaitBinding(stable_id), MWFS_BIND_STATUS_COMPLETE);
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::thread churner([&] {
    while (!stop.load()) {
      uint32_t id = 0;
      if (mwFsBinder_BindFile(binder_, nullptr, churn.c_str(), nullptr, 0, &id) != 0) ++failures;
      if (id % 2 == 0) WaitBinding(id);  // every other one is unbound while still being checked
      if (mwFsBinder_Unbind(id) != 0) ++failures;
    }
  });
  MwFsLoaderHn loader = nullptr;
  ASSERT_EQ(mwFsLoader_Create(&loader), 0);
  std::vector<uint8_t> buffer(4096);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(Found(stable));
    Found(churn);
    ASSERT_EQ(mwFsLoader_Load(loader, binder_, stable.c_str(), 0, 4096, buffer.data(), 4096), 0);
    ASSERT_EQ(WaitLoader(loader), MWFS_LOADER_STATUS_COMPLETE);
  }
  stop = true;
  churner.join();
  EXPECT_EQ(failures.load(), 0) << errors_.Dump();
  EXPECT_EQ(memcmp(buffer.data(), data.data(), data.size()), 0);
  EXPECT_EQ(mwFsLoader_Destroy(loader), 0);
  MwFsBinderUsage usage{};
  mwFsBinder_GetUsage(&usage);
  EXPECT_EQ(usage.bindings, 1);
}

TEST_F(BinderTest, FinalisationReleasesBindingsStillBeingChecked) {
  for (int i = 0; i < 20; ++i)
    Bind(dir_.Write("f" + std::to_string(i), Pattern(10, static_cast<uint32_t>(i))));
  lib_.reset();  // bindings never polled: their check loaders are stopped and destroyed
  EXPECT_EQ(mwFsBinder_IsInitialized(), 0);
}

TEST(MwFsBinderModule, WorkSizeAndInitialisation) {
  mwfstest::InstallLoaderAndBinder();
  ErrorCapture errors;
  EXPECT_EQ(mwFsBinder_CalculateWorkSize(0, 256), 0);
  const int32_t small = mwFsBinder_CalculateWorkSize(10, 10);
  EXPECT_EQ(small, mwFsBinder_CalculateWorkSize(10, 28));  // paths of at least 28 bytes
  EXPECT_GT(mwFsBinder_CalculateWorkSize(11, 28), small);
  std::vector<uint8_t> work(static_cast<size_t>(small));
  EXPECT_EQ(mwFsBinder_Initialize(-1, 28, work.data(), small), 0);
  EXPECT_TRUE(errors.Has("W2008071601:The numder of binder must be larger or equal zero."));
  EXPECT_EQ(mwFsBinder_Initialize(10, 28, work.data(), small - 1), 0);
  EXPECT_TRUE(errors.Has("E2008071602:The designate work size is too small."));
  EXPECT_EQ(mwFsBinder_IsInitialized(), 0);
  EXPECT_EQ(mwFsBinder_SetUserHeapFunc(nullptr, nullptr, nullptr), -1);
  EXPECT_TRUE(errors.Has("E2009072410:MwFsBinder module is not initialized."));
  MwFsBinderHn binder = nullptr;
  EXPECT_EQ(mwFsBinder_Create(&binder), -1);
  EXPECT_TRUE(errors.Has("W2008121610:The binder module is not initialized."));
  EXPECT_EQ(mwFsBinder_Destroy(binder), -6);

  ASSERT_EQ(mwFsBinder_Initialize(10, 28, work.data(), small), 10);
  EXPECT_EQ(mwFsBinder_Initialize(10, 28, work.data(), small), 10);
  EXPECT_TRUE(errors.Has("W2008071691:The binder module has already been initialized."));
  mwFsBinder_SetBinderLimit(2);
  MwFsBinderHn a = nullptr;
  MwFsBinderHn b = nullptr;
  ASSERT_EQ(mwFsBinder_Create(&a), 0);
  ASSERT_EQ(mwFsBinder_Create(&b), 0);
  EXPECT_EQ(mwFsBinder_Create(&binder), -1);
  mwFsBinder_Finalize();
  EXPECT_EQ(mwFsBinder_IsInitialized(), 0);
}

}  // namespace
