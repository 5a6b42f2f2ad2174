// Group loaders, standard I/O, writers and installers: their life inside
// the library and their operations on real files and device threads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_bpk.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/mwfs_grouploader.h"
#include "middleware/mware/fs/mwfs_installer.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/mwfs_stdio.h"
#include "middleware/mware/fs/mwfs_writer.h"
#include "middleware/mware/fs/testsupport/bpkwriter.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"
#include "middleware/mware/fs/testsupport/loadsupport.h"
#include "native/testsupport/threadcount.h"

namespace {

using mwfstest::DeviceBlocker;
using mwfstest::FsLibrary;
using mwfstest::Pattern;
using mwfstest::TempFolder;
using mwtest::ErrorCapture;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Checks that each module is up exactly while the library is.
void ExpectModulesUp(int32_t up) {
  EXPECT_EQ(mwFsGroupLoader_IsInitialized(), up);
  EXPECT_EQ(mwFsStdio_IsInitialized(), up);
  EXPECT_EQ(mwFsWriter_IsInitialized(), up);
  EXPECT_EQ(mwFsInstaller_IsInitialized(), up);
}

TEST(MwFsModules, ComeAndGoWithTheLibrary) {
  mwfstest::InstallLoaderAndBinder();
  struct Case {
    const char* name;
    std::function<void(MwFsConfig&)> change;
    bool worker;  // an installer worker thread
  };
  const Case cases[] = {
      {"program", [](MwFsConfig&) {}, false},
      {"no group loaders", [](MwFsConfig& c) { c.num_group_loaders = 0; }, false},
      {"installers with device threads", [](MwFsConfig& c) { c.num_installers = 2; }, true},
      {"installers without threads",
       [](MwFsConfig& c) {
         c.num_installers = 2;
         c.thread_model = MWFS_THREAD_MODEL_USER_SINGLE;
       },
       false},
      {"installers stepped by the server",
       [](MwFsConfig& c) {
         c.num_installers = 1;
         c.thread_model = MWFS_THREAD_MODEL_SINGLE;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MwFsConfig config = mwfstest::ProgramConfig();
    c.change(config);
    ErrorCapture errors;
    {
      FsLibrary lib(&config);
      ASSERT_EQ(lib.result(), 0) << errors.Dump();
      ExpectModulesUp(1);
      EXPECT_EQ(mwFsInstaller_HasWorkerThread(), c.worker ? 1 : 0);
      EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    }
    ExpectModulesUp(0);
    EXPECT_EQ(mwFsInstaller_HasWorkerThread(), 0);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  }
  // The program's configuration: 16 links for 2 group loaders, 16 writers of
  // (256 rounded up to 8) + 200 = 456 bytes.
  MwFsLibraryParams p;
  mwFs_DeriveParams(mwfstest::ProgramConfig(), &p);
  EXPECT_EQ(p.num_group_links, 16);
  EXPECT_EQ(mwFsGroupLoader_CalculateWorkSize(2, 16),
            mwHnMgr_CalculateWorkSize(656, 2) + mwHnMgr_CalculateWorkSize(16, 16));
  int64_t writers = 0;
  ASSERT_EQ(mwFsWriter_CalculateWorkSize(16, 256, &writers), 0);
  EXPECT_EQ(writers, mwHnMgr_CalculateWorkSize(456, 16));
  int64_t installers = -1;
  ASSERT_EQ(mwFsInstaller_CalculateWorkSize(0, 256, 0, &installers), 0);
  EXPECT_EQ(installers, 0);
  ASSERT_EQ(mwFsInstaller_CalculateWorkSize(3, 100, 2, &installers), 0);
  EXPECT_EQ(installers, 40 + mwHnMgr_CalculateWorkSize(104 + 128, 3));
}

TEST(MwFsModules, RefuseBadInitialisationAndFinalisation) {
  std::vector<uint8_t> work(64 * 1024);
  void* w = work.data();
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    const char* message;
    std::function<int32_t()> finalize;  // after a failure that leaves the module marked initialised
  };
  const Case cases[] = {
      {"group: bad counts", [&] { return mwFsGroupLoader_Initialize(2, 0, w, 64 * 1024); }, -1,
       "E2008082624:MwFsGroupLoader can not create(invalied max_h, max_loader).",
       mwFsGroupLoader_Finalize},
      {"group: small work", [&] { return mwFsGroupLoader_Initialize(2, 16, w, 100); }, -1,
       "E2008082625:Not enough memory for create MwFsGroupLoader.", mwFsGroupLoader_Finalize},
      {"group: finalised first", [] { return mwFsGroupLoader_Finalize(); }, -1,
       "E2008121503:MwFsGroupLoader is finalized before initialization.", nullptr},
      {"group: destroyed after the module", [] { return mwFsGroupLoader_Destroy(nullptr); }, -1,
       "E2008121001:MwFsGroupLoader System is already finialized. Check the groupLoader destroy "
       "timing.",
       nullptr},
      {"stdio: negative count", [&] { return mwFsStdio_Initialize(-1, w, 100); }, -2, "E2008090132",
       nullptr},
      {"stdio: no work", [&] { return mwFsStdio_Initialize(1, nullptr, 100); }, -2, "E2008090132",
       nullptr},
      {"stdio: small work", [&] { return mwFsStdio_Initialize(16, w, 100); }, -1, "E2016111824",
       mwFsStdio_Finalize},
      {"stdio: finalised first", [] { return mwFsStdio_Finalize(); }, -1,
       "E2008071745:MwFsStdio is finalized before initialization.", nullptr},
      {"stdio: negative work size",
       [] {
         int64_t s = 0;
         return mwFsStdio_CalculateWorkSize(-1, &s);
       },
       -2, "E2008090131", nullptr},
      {"writer: negative count",
       [] {
         int64_t s = 0;
         return mwFsWriter_CalculateWorkSize(-1, 256, &s);
       },
       -2, "E2008090301", nullptr},
      {"writer: no work", [&] { return mwFsWriter_Initialize(1, 256, nullptr, 0); }, -2,
       "E2008090302", nullptr},
      {"writer: small work", [&] { return mwFsWriter_Initialize(16, 256, w, 100); }, -3,
       "E2008090304", mwFsWriter_Finalize},
      {"writer: finalised first", [] { return mwFsWriter_Finalize(); }, -1,
       "E2008090305:MwFsWriter is finalized before initialization.", nullptr},
      {"installer: small work", [&] { return mwFsInstaller_Initialize(2, 256, 0, w, 100); }, -2,
       "E2008091054", mwFsInstaller_Finalize},
      {"installer: unknown mode", [&] { return mwFsInstaller_Initialize(2, 256, 3, w, 64 * 1024); },
       -2, "E2008091052", nullptr},
      {"installer: negative count",
       [&] { return mwFsInstaller_Initialize(-1, 256, 0, w, 64 * 1024); }, -2, "E2008091051",
       nullptr},
      {"installer: finalised first", [] { return mwFsInstaller_Finalize(); }, -1,
       "E2008091251:MwFsInstaller is not initialized.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorCapture errors;
    EXPECT_EQ(c.call(), c.result);
    EXPECT_TRUE(errors.Has(c.message)) << errors.Dump();
    if (c.finalize) {
      EXPECT_EQ(c.finalize(), 0);  // the failed initialisation left the flag set
    }
  }
  ExpectModulesUp(0);

  // Twice is refused; a group loader module without group loaders has no pools.
  struct Twice {
    const char* name;
    std::function<int32_t()> init;
    std::function<int32_t()> finalize;
    const char* message;
  };
  const Twice twice[] = {
      {"group", [&] { return mwFsGroupLoader_Initialize(0, 0, w, 0); }, mwFsGroupLoader_Finalize,
       "E2008121502:MwFsGroupLoader is initialized twice."},
      {"stdio", [&] { return mwFsStdio_Initialize(2, w, 64 * 1024); }, mwFsStdio_Finalize,
       "E2016111827:MwFsStdio is initialized twice."},
      {"writer", [&] { return mwFsWriter_Initialize(2, 256, w, 64 * 1024); }, mwFsWriter_Finalize,
       "E2008090303:MwFsWriter is initialized twice."},
      {"installer", [&] { return mwFsInstaller_Initialize(1, 256, 0, w, 64 * 1024); },
       mwFsInstaller_Finalize, "E2008091055:MwFsInstaller is initialized twice."},
  };
  for (const Twice& t : twice) {
    SCOPED_TRACE(t.name);
    ErrorCapture errors;
    ASSERT_EQ(t.init(), 0) << errors.Dump();
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    EXPECT_EQ(t.init(), -1);
    EXPECT_TRUE(errors.Has(t.message)) << errors.Dump();
    EXPECT_EQ(t.finalize(), 0);
  }
  EXPECT_EQ(mwFsInstaller_HasWorkerThread(), 0);
}

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() { mwfstest::InstallLoaderAndBinder(); }
  void Start(int32_t installers = 0, int32_t thread_model = MWFS_THREAD_MODEL_MULTI) {
    lib_.reset();
    MwFsConfig c = mwfstest::ProgramConfig();
    c.num_installers = installers;
    c.thread_model = thread_model;
    config_ = c;
    lib_ = std::make_unique<FsLibrary>(&config_);
    ASSERT_EQ(lib_->result(), 0) << errors_.Dump();
    ASSERT_EQ(mwFsBinder_Create(&binder_), 0);
  }
  void SetUp() override { Start(); }
  void TearDown() override {
    lib_.reset();
    EXPECT_EQ(native::testsupport::ThreadsLeft("MW FS"), 0);
    EXPECT_EQ(mwFsInstaller_HasWorkerThread(), 0);
    EXPECT_FALSE(errors_.Has("E2008071801")) << errors_.Dump();  // no handle left in a pool
  }

  // Binds a BPK holding the files (name, contents) at the top level.
  void BindArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    mwfstest::BpkWriter w;
    for (const auto& [name, data] : files) w.Add({"", name, mwfstest::Bytes(data), 0, 0, ""});
    const std::vector<uint8_t> bytes = w.Build();
    const std::string path = dir_.Write("pack.bpk", std::string(bytes.begin(), bytes.end()));
    int32_t size = 0;
    ASSERT_EQ(mwBpkAnalyzer_CalculateBindWorkSize(bytes.data(), 2048, &size), 0);
    bpk_work_.assign(static_cast<size_t>(size), 0);
    uint32_t id = 0;
    ASSERT_EQ(mwFsBinder_BindBpk(binder_, nullptr, path.c_str(), bpk_work_.data(), size, &id), 0);
    // Without device threads the caller's server calls move the reads on.
    int32_t status = MWFS_BIND_STATUS_ANALYZING;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (status == MWFS_BIND_STATUS_ANALYZING && std::chrono::steady_clock::now() < deadline) {
      mwFs_ExecuteServer();
      mwFsBinder_GetStatus(id, &status);
    }
    ASSERT_EQ(status, MWFS_BIND_STATUS_COMPLETE) << errors_.Dump();
  }

  ErrorCapture errors_;
  TempFolder dir_;
  MwFsConfig config_{};
  std::vector<uint8_t> bpk_work_;
  std::unique_ptr<FsLibrary> lib_;
  MwFsBinderHn binder_ = nullptr;
};

TEST_F(ModuleTest, WritersWriteKeepOpenStopAndRefuse) {
  MwFsWriterHn w = nullptr;
  ASSERT_EQ(mwFsWriter_Create(&w), 0);
  const std::string path = dir_.path() + "/out/saved.bin";  // the folder is made on the way
  const std::string a = Pattern(5000, 1);
  const std::string b = Pattern(3000, 2);
  int32_t status = -1;
  // Two writes into one file kept open, then a write of nothing closes it.
  mwFsWriter_SetCloseFileAfterWrite(w, 0);
  ASSERT_EQ(mwFsWriter_Write(w, path.c_str(), 0, a.data(), 5000), 0);
  ASSERT_EQ(mwFsWriter_WaitWrite(w, &status), 0);
  EXPECT_EQ(status, MWFS_WRITER_STATUS_COMPLETE);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);
  ASSERT_EQ(mwFsWriter_WriteAgain(w, 4000, b.data(), 3000), 0);
  ASSERT_EQ(mwFsWriter_WaitWrite(w, &status), 0);
  int64_t written = 0;
  mwFsWriter_GetWrittenSize(w, &written);
  EXPECT_EQ(written, 3000);
  mwFsWriter_SetCloseFileAfterWrite(w, 1);
  ASSERT_EQ(mwFsWriter_WriteAgain(w, 0, nullptr, 0), 0);
  ASSERT_EQ(mwFsWriter_WaitWrite(w, &status), 0);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
  EXPECT_EQ(ReadFile(path), a.substr(0, 4000) + b);

  // A folder cannot be written.
  errors_.Clear();
  ASSERT_EQ(mwFsWriter_Write(w, dir_.path().c_str(), 0, a.data(), 10), 0);
  ASSERT_EQ(mwFsWriter_WaitWrite(w, &status), 0);
  EXPECT_EQ(status, MWFS_WRITER_STATUS_ERROR);
  int32_t io_error = 0;
  mwFsWriter_GetIoError(w, &io_error);
  EXPECT_NE(io_error, 0);

  // While the device is held, the write waits: a second one is refused and a
  // stop ends it once the device runs it.
  {
    DeviceBlocker blocker(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
    const std::string other = dir_.path() + "/held.bin";
    ASSERT_EQ(mwFsWriter_Write(w, other.c_str(), 0, a.data(), 100), 0);
    errors_.Clear();
    EXPECT_EQ(mwFsWriter_Write(w, other.c_str(), 0, a.data(), 100), -1);
    EXPECT_TRUE(errors_.Has("E2024121407")) << errors_.Dump();
    EXPECT_EQ(mwFsWriter_Stop(w), 0);
    mwFsWriter_GetStatus(w, &status);
    EXPECT_EQ(status, MWFS_WRITER_STATUS_WRITING);
    blocker.Release();
    ASSERT_EQ(mwFsWriter_WaitWrite(w, &status), 0);
    EXPECT_EQ(status, MWFS_WRITER_STATUS_STOP);
    EXPECT_FALSE(Exists(other));
  }
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {"no path", [&] { return mwFsWriter_Write(w, nullptr, 0, a.data(), 1); }, -2, "E2024121405"},
      {"negative offset", [&] { return mwFsWriter_Write(w, path.c_str(), -1, a.data(), 1); }, -2,
       "E2024121405"},
      {"no buffer", [&] { return mwFsWriter_Write(w, path.c_str(), 0, nullptr, 1); }, -2,
       "E2024121405"},
      {"2 GiB", [&] { return mwFsWriter_Write(w, path.c_str(), 0, a.data(), int64_t{1} << 31); },
       -2, "E2024121406"},
      {"unknown writer",
       [&] { return mwFsWriter_Destroy(reinterpret_cast<MwFsWriterHn>(&status)); }, -2,
       "E2024121404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.Clear();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_TRUE(errors_.Has(c.message)) << errors_.Dump();
  }
  EXPECT_EQ(mwFsWriter_Destroy(w), 0);
  EXPECT_EQ(mwFsWriter_GetUsedCount(), 0);
}

TEST_F(ModuleTest, StdioReadsWritesAppendsAndSeeks) {
  const std::string path = dir_.path() + "/stdio.txt";
  MwFsStdioHn h = nullptr;
  int64_t n = 0;
  ASSERT_EQ(mwFsStdio_Open(nullptr, path.c_str(), "wb", &h), 0);
  for (const char* part : {"first line\n", "second line\n", "third\n"}) {
    ASSERT_EQ(mwFsStdio_Write(h, part, static_cast<int64_t>(strlen(part)), &n), 0);
    EXPECT_EQ(n, static_cast<int64_t>(strlen(part)));
  }
  ASSERT_EQ(mwFsStdio_Seek(h, 0, MWFS_SEEK_SET), 0);
  ASSERT_EQ(mwFsStdio_Write(h, "F", 1, &n), 0);  // overwrite in place
  ASSERT_EQ(mwFsStdio_Close(h), 0);
  ASSERT_EQ(mwFsStdio_Open(nullptr, path.c_str(), "a", &h), 0);
  ASSERT_EQ(mwFsStdio_Write(h, "end\n", 4, &n), 0);
  ASSERT_EQ(mwFsStdio_Close(h), 0);
  const std::string expected = "First line\nsecond line\nthird\nend\n";
  EXPECT_EQ(ReadFile(path), expected);

  ASSERT_EQ(mwFsStdio_Open(nullptr, path.c_str(), "r", &h), 0);
  int64_t size = 0;
  ASSERT_EQ(mwFsStdio_GetFileSize(h, &size), 0);
  EXPECT_EQ(size, static_cast<int64_t>(expected.size()));
  char buffer[64] = {};
  ASSERT_EQ(mwFsStdio_Read(h, buffer, 11, &n), 0);
  EXPECT_EQ(std::string(buffer, 11), "First line\n");
  ASSERT_EQ(mwFsStdio_Seek(h, -4, MWFS_SEEK_END), 0);
  ASSERT_EQ(mwFsStdio_Read(h, buffer, 64, &n), 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "end\n");
  ASSERT_EQ(mwFsStdio_Read(h, buffer, 64, &n), 0);
  EXPECT_EQ(n, 0);  // at the end
  int64_t at = 0;
  mwFsStdio_Tell(h, &at);
  EXPECT_EQ(at, static_cast<int64_t>(expected.size()));
  errors_.Clear();
  EXPECT_EQ(mwFsStdio_Write(h, "x", 1, &n), -1);
  EXPECT_TRUE(errors_.Has("E2024121426:The stdio handle is not open for writing."))
      << errors_.Dump();
  EXPECT_EQ(mwFsStdio_Seek(h, -1, MWFS_SEEK_SET), -2);
  ASSERT_EQ(mwFsStdio_Close(h), 0);
  EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);

  errors_.Clear();
  EXPECT_EQ(mwFsStdio_Open(nullptr, (dir_.path() + "/missing").c_str(), "r", &h), -1);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(errors_.Has("E2024121424")) << errors_.Dump();
  EXPECT_EQ(mwFsStdio_Open(nullptr, path.c_str(), "x", &h), -2);
  EXPECT_EQ(mwFsStdio_Close(nullptr), -2);
  EXPECT_TRUE(errors_.Has("E2008090106"));
  EXPECT_EQ(mwFsStdio_GetUsedCount(), 0);
  EXPECT_EQ(mwFsLoader_GetUsedCount(1), 0);
  EXPECT_EQ(mwFsWriter_GetUsedCount(), 0);
}

TEST_F(ModuleTest, StdioReadsFromArchivesAndFinalisationClosesWhatIsOpen) {
  const std::string data = Pattern(9000, 3);
  BindArchive({{"voice.bin", data}});
  MwFsStdioHn h = nullptr;
  ASSERT_EQ(mwFsStdio_Open(binder_, "voice.bin", "r", &h), 0);
  std::string got(9000, '\0');
  int64_t n = 0;
  ASSERT_EQ(mwFsStdio_Seek(h, 1000, MWFS_SEEK_SET), 0);
  ASSERT_EQ(mwFsStdio_Read(h, got.data(), 9000, &n), 0);
  EXPECT_EQ(n, 8000);
  EXPECT_EQ(got.substr(0, 8000), data.substr(1000));
  // Every handle the pool has, some left open for finalisation to close.
  std::vector<MwFsStdioHn> handles;
  for (int i = 0; i < 15; ++i) {
    MwFsStdioHn more = nullptr;
    ASSERT_EQ(mwFsStdio_Open(nullptr, (dir_.path() + "/w" + std::to_string(i)).c_str(), "w", &more),
              0);
    handles.push_back(more);
  }
  errors_.Clear();
  MwFsStdioHn extra = nullptr;
  EXPECT_EQ(mwFsStdio_Open(binder_, "voice.bin", "r", &extra), -1);
  EXPECT_TRUE(errors_.Has("E2024121422")) << errors_.Dump();
  lib_.reset();
  EXPECT_EQ(mwFsIo_IsInitialized(), 0);
}

TEST_F(ModuleTest, GroupLoadersOwnTheirLoaders) {
  const std::string a = Pattern(100000, 4);
  BindArchive({{"a.bin", a}, {"b.bin", Pattern(10, 5)}});
  MwFsGroupLoaderHn group = nullptr;
  ASSERT_EQ(mwFsGroupLoader_Create(binder_, &group), 0);
  EXPECT_EQ(mwFsGroupLoader_GetBinder(group), binder_);
  std::vector<MwFsLoaderHn> loaders(8);
  for (MwFsLoaderHn& l : loaders) ASSERT_EQ(mwFsGroupLoader_CreateLoader(group, &l), 0);
  MwFsLoaderHn ninth = nullptr;
  EXPECT_EQ(mwFsGroupLoader_CreateLoader(group, &ninth), -1);
  EXPECT_TRUE(errors_.Has("E2024121443"));
  EXPECT_EQ(mwFsGroupLoader_GetLoaderCount(group), 8);
  EXPECT_EQ(mwFsGroupLoader_GetUsedLinkCount(), 8);
  // The group's loaders load like any other; destroying the group stops
  // those still loading.
  std::vector<std::vector<uint8_t>> buffers(8, std::vector<uint8_t>(100000));
  for (size_t i = 0; i < loaders.size(); ++i) {
    ASSERT_EQ(mwFsLoader_Load(loaders[i], binder_, "a.bin", 0, 100000, buffers[i].data(), 100000),
              0);
  }
  EXPECT_EQ(mwfstest::WaitLoader(loaders[0]), MWFS_LOADER_STATUS_COMPLETE);
  EXPECT_EQ(std::string(buffers[0].begin(), buffers[0].end()), a);
  const int32_t internal_before = mwFsLoader_GetUsedCount(1);
  ASSERT_EQ(mwFsGroupLoader_Destroy(group), 0);
  EXPECT_EQ(mwFsLoader_GetUsedCount(1), internal_before - 8);
  EXPECT_EQ(mwFsGroupLoader_GetUsedLinkCount(), 0);
  EXPECT_EQ(mwFsGroupLoader_Destroy(group), -2);
  EXPECT_TRUE(errors_.Has("E2008072311"));

  // Two group loaders in the program's configuration; finalisation destroys
  // those left with their loaders.
  MwFsGroupLoaderHn first = nullptr;
  MwFsGroupLoaderHn second = nullptr;
  MwFsGroupLoaderHn third = nullptr;
  ASSERT_EQ(mwFsGroupLoader_Create(nullptr, &first), 0);
  ASSERT_EQ(mwFsGroupLoader_Create(nullptr, &second), 0);
  EXPECT_EQ(mwFsGroupLoader_Create(nullptr, &third), -1);
  MwFsLoaderHn left = nullptr;
  ASSERT_EQ(mwFsGroupLoader_CreateLoader(second, &left), 0);
  ASSERT_EQ(mwFsLoader_Load(left, binder_, "a.bin", 0, 100000, buffers[0].data(), 100000), 0);
  lib_.reset();
  errors_.Clear();
  EXPECT_EQ(mwFsGroupLoader_Destroy(first), -1);
  EXPECT_TRUE(errors_.Has("E2008121001"));
}

TEST_F(ModuleTest, InstallersCopyFilesOutOfArchives) {
  for (int32_t model : {MWFS_THREAD_MODEL_MULTI, MWFS_THREAD_MODEL_USER_SINGLE}) {
    SCOPED_TRACE(model);
    Start(2, model);
    EXPECT_EQ(mwFsInstaller_HasWorkerThread(), model == MWFS_THREAD_MODEL_MULTI ? 1 : 0);
    const std::string big = Pattern(300000, 6);
    BindArchive({{"big.bin", big}, {"empty.bin", ""}});
    std::vector<uint8_t> buffer(7000);  // many rounds
    MwFsInstallerHn copier = nullptr;
    ASSERT_EQ(mwFsInstaller_Create(buffer.data(), 7000, &copier), 0);
    auto wait = [&](MwFsInstallerHn i) {
      int32_t status = MWFS_INSTALLER_STATUS_BUSY;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (status == MWFS_INSTALLER_STATUS_BUSY && std::chrono::steady_clock::now() < deadline) {
        mwFs_ExecuteServer();
        mwFsInstaller_GetStatus(i, &status);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      return status;
    };
    struct Case {
      const char* source;
      const char* destination;
      int32_t status;
      const std::string* contents;  // null: no file
    };
    const std::string empty;
    const Case cases[] = {
        {"big.bin", "copies/big.bin", MWFS_INSTALLER_STATUS_COMPLETE, &big},
        {"empty.bin", "copies/empty.bin", MWFS_INSTALLER_STATUS_COMPLETE, &empty},
        {"none.bin", "copies/none.bin", MWFS_INSTALLER_STATUS_ERROR, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.source);
      const std::string destination = dir_.path() + "/" + c.destination;
      ASSERT_EQ(mwFsInstaller_Copy(copier, binder_, c.source, destination.c_str()), 0);
      EXPECT_EQ(wait(copier), c.status);
      if (c.contents != nullptr) {
        EXPECT_EQ(ReadFile(destination), *c.contents);
        int64_t copied = 0;
        int64_t total = 0;
        mwFsInstaller_GetProgress(copier, &copied, &total);
        EXPECT_EQ(copied, static_cast<int64_t>(c.contents->size()));
        EXPECT_EQ(total, copied);
      } else {
        EXPECT_FALSE(Exists(destination));
      }
      EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);  // only the archive stays open
    }
    // A stop ends a copy in the middle; a copy with its own buffer is left
    // running for finalisation to end.
    // (With device threads the device is held so that the copy cannot end
    // first; without them nothing moves until the server runs.)
    const std::string stopped = dir_.path() + "/copies/stopped.bin";
    std::unique_ptr<DeviceBlocker> hold;
    if (model == MWFS_THREAD_MODEL_MULTI)
      hold = std::make_unique<DeviceBlocker>(mwFsIoDevice_Get(0));
    ASSERT_EQ(mwFsInstaller_Copy(copier, binder_, "big.bin", stopped.c_str()), 0);
    EXPECT_EQ(mwFsInstaller_Copy(copier, binder_, "big.bin", stopped.c_str()), -1);
    ASSERT_EQ(mwFsInstaller_Stop(copier), 0);
    hold.reset();
    EXPECT_EQ(wait(copier), MWFS_INSTALLER_STATUS_STOP);
    int64_t copied = -1;
    mwFsInstaller_GetProgress(copier, &copied, nullptr);
    EXPECT_LT(copied, static_cast<int64_t>(big.size()));
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);
    MwFsInstallerHn own = nullptr;
    ASSERT_EQ(mwFsInstaller_Create(nullptr, 0, &own), 0);
    ASSERT_EQ(
        mwFsInstaller_Copy(own, binder_, "big.bin", (dir_.path() + "/copies/late.bin").c_str()), 0);
    MwFsInstallerHn third = nullptr;
    EXPECT_EQ(mwFsInstaller_Create(nullptr, 0, &third), -1);  // two configured
    ASSERT_EQ(mwFsInstaller_Destroy(copier), 0);
    lib_.reset();
    EXPECT_EQ(mwFsInstaller_HasWorkerThread(), 0);
  }
}

}  // namespace

namespace {

// Runs call on another thread and releases the blocker 50 ms into it, so
// that the call has to wait on the device and be woken; the call's result.
int32_t ReleasedDuring(DeviceBlocker& blocker, const std::function<int32_t()>& call) {
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    blocker.Release();
  });
  const int32_t result = call();
  release.join();
  return result;
}

// Destroys of writers and installers wait on their device and give up with
// a report at the wait limit when the device never frees; copies contend
// with status polls for the installer's lock word.
TEST_F(ModuleTest, WriterAndInstallerWaitsEndOnTheChangeOrAtTheLimit) {
  const std::string a = Pattern(5000, 7);
  {
    SCOPED_TRACE("writer");
    MwFsWriterHn w = nullptr;
    ASSERT_EQ(mwFsWriter_Create(&w), 0);
    const std::string path = dir_.path() + "/held.bin";
    DeviceBlocker stuck(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
    ASSERT_EQ(mwFsWriter_Write(w, path.c_str(), 0, a.data(), 5000), 0);
    {
      mwfstest::WaitLimit limit(300);
      errors_.Clear();
      EXPECT_EQ(mwFsWriter_Destroy(w), -4);
      EXPECT_EQ(errors_.Count("E2026121411"), 1) << errors_.Dump();
    }
    int32_t status = -1;
    ASSERT_EQ(mwFsWriter_GetStatus(w, &status), 0);  // kept
    EXPECT_EQ(status, MWFS_WRITER_STATUS_WRITING);
    EXPECT_EQ(ReleasedDuring(stuck, [&] { return mwFsWriter_Destroy(w); }), 0);
    EXPECT_EQ(mwFsWriter_GetUsedCount(), 0);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 0);
    EXPECT_FALSE(Exists(path));  // stopped before it opened the file
  }
  for (int32_t model : {MWFS_THREAD_MODEL_MULTI, MWFS_THREAD_MODEL_USER_SINGLE}) {
    SCOPED_TRACE(model);
    Start(1, model);
    const std::string big = Pattern(200000, 8);
    BindArchive({{"big.bin", big}});
    std::vector<uint8_t> buffer(4000);
    MwFsInstallerHn copier = nullptr;
    ASSERT_EQ(mwFsInstaller_Create(buffer.data(), 4000, &copier), 0);
    // Copies started while another thread keeps polling the status (which
    // steps the copy without a worker, and takes the lock word meanwhile).
    std::atomic<bool> polling{true};
    std::thread poller([&] {
      while (polling.load()) {
        int32_t s = 0;
        mwFsInstaller_GetStatus(copier, &s);
        mwFs_ExecuteServer();
        std::this_thread::yield();
      }
    });
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const std::string destination = dir_.path() + "/copy" + std::to_string(round) + ".bin";
      ASSERT_EQ(mwFsInstaller_Copy(copier, binder_, "big.bin", destination.c_str()), 0);
      int32_t status = MWFS_INSTALLER_STATUS_BUSY;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (status == MWFS_INSTALLER_STATUS_BUSY && std::chrono::steady_clock::now() < deadline) {
        mwFsInstaller_GetStatus(copier, &status);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_EQ(status, MWFS_INSTALLER_STATUS_COMPLETE) << errors_.Dump();
      EXPECT_EQ(ReadFile(destination), big);
    }
    polling = false;
    poller.join();
    if (model == MWFS_THREAD_MODEL_MULTI) {
      // A copy behind a device that never frees: the destroy gives up, and
      // succeeds once the device is released during the wait.
      DeviceBlocker stuck(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS));
      ASSERT_EQ(mwFsInstaller_Copy(copier, binder_, "big.bin", (dir_.path() + "/held.bin").c_str()),
                0);
      ASSERT_TRUE(stuck.WaitQueuedBehind());  // the copy's first read waits on the device
      {
        mwfstest::WaitLimit limit(300);
        errors_.Clear();
        EXPECT_EQ(mwFsInstaller_Destroy(copier), -4);
        EXPECT_EQ(errors_.Count("E2026121421"), 1) << errors_.Dump();
      }
      EXPECT_EQ(mwFsInstaller_GetUsedCount(), 1);
      EXPECT_EQ(ReleasedDuring(stuck, [&] { return mwFsInstaller_Destroy(copier); }), 0);
    } else {
      // Without device threads the destroy itself drives the copy down.
      ASSERT_EQ(mwFsInstaller_Copy(copier, binder_, "big.bin", (dir_.path() + "/late.bin").c_str()),
                0);
      EXPECT_EQ(mwFsInstaller_Destroy(copier), 0);
    }
    EXPECT_EQ(mwFsInstaller_GetUsedCount(), 0);
    EXPECT_EQ(mwFsIo_GetUsedRecordCount(), 1);  // only the archive stays open
  }
}

}  // namespace
