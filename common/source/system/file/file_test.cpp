// File requests against real files in a temporary data folder, with the
// real middleware file system (binder, loader, device threads) and the real
// "File Manager" thread. The fixture makes the temporary folder the current
// directory, so the data root "./" is that folder, as it is the program's
// folder when the game runs.

#include "common/source/system/file/file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/file/pkd.h"
#include "common/source/system/file/testsupport/threadsync.h"
#include "common/source/system/file/testsupport/zipwriter.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/threadcount.h"

namespace {

using TestSync::Gate;
using TestSync::ThreadName;
using TestSync::WaitFor;
using TestSync::Watchdog;

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool BytesEqual(const uint8_t* data, const uint8_t* expected, size_t size) {
  return size == 0 || (data != nullptr && std::memcmp(data, expected, size) == 0);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value, bool swapped) {
  for (int i = 0; i < 4; ++i) {
    const int shift = swapped ? 24 - 8 * i : 8 * i;
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shift);
  }
}

// A PKD package, byte by byte: header, entry table, names, blobs.
std::vector<uint8_t> BuildPkd(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& blobs, bool swapped = false,
    uint32_t version = 0x00030100) {
  const size_t tableEnd = 20 + 12 * blobs.size();
  size_t namesSize = 0;
  for (const auto& blob : blobs) namesSize += blob.first.size() + 1;
  size_t dataSize = 0;
  for (const auto& blob : blobs) dataSize += blob.second.size();
  std::vector<uint8_t> out(tableEnd + namesSize + dataSize, 0);
  Put32(out, 0, 0x504B4420, swapped);
  Put32(out, 4, version, swapped);
  Put32(out, 8, static_cast<uint32_t>(blobs.size()), swapped);
  size_t name = tableEnd;
  size_t data = tableEnd + namesSize;
  for (size_t i = 0; i < blobs.size(); ++i) {
    Put32(out, 20 + 12 * i, static_cast<uint32_t>(data), swapped);
    Put32(out, 20 + 12 * i + 4, static_cast<uint32_t>(blobs[i].second.size()), swapped);
    Put32(out, 20 + 12 * i + 8, static_cast<uint32_t>(name - 20), swapped);
    std::memcpy(out.data() + name, blobs[i].first.c_str(), blobs[i].first.size() + 1);
    std::memcpy(out.data() + data, blobs[i].second.data(), blobs[i].second.size());
    name += blobs[i].first.size() + 1;
    data += blobs[i].second.size();
  }
  return out;
}

class FileRequests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Memory::Manager::Initialize();
    native::testing::LogCapture logged;
    const bool started = MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly);
    ASSERT_TRUE(started);
  }
  static void TearDownTestSuite() {
    MwCore::Finalize();
    Memory::Manager::Finalize();
  }

  void SetUp() override {
    char folder[] = "/tmp/filereq-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    File::Manager::Start();
    ASSERT_TRUE(File::Manager::IsStarted());
  }
  void TearDown() override {
    File::Manager::Stop();
    EXPECT_EQ(File::Manager::GetBoundPathCount(), 0u) << "a binding was left behind";
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  std::string folder_;
  fs::path previous_;
};

// ---------------------------------------------------------------------------
// Reading

TEST_F(FileRequests, ReadsWholeFilesAndRangesWithTheBytesReallyThere) {
  Watchdog watchdog(120);
  const std::vector<uint8_t> text = Pattern(10000, 1);
  WriteFile("data/sub/file.bin", text);
  WriteFile("data/empty.bin", {});
  // Bigger than the loader's 4 MiB read unit, so it is read in pieces.
  const std::vector<uint8_t> big = Pattern(9 * 1024 * 1024 + 123, 2);
  WriteFile("data/big.bin", big);

  struct Case {
    const char* path;
    uint32_t offset, size;
    const std::vector<uint8_t>* file;
    uint32_t expectOffset, expectSize;
  };
  const Case cases[] = {
      {"data/sub/file.bin", 0, 0, &text, 0, 10000},        // whole file
      {"data\\sub\\file.bin", 0, 0, &text, 0, 10000},      // '\' separators
      {"data/sub/file.bin", 100, 250, &text, 100, 250},    // a range
      {"data/sub/file.bin", 9000, 0, &text, 9000, 1000},   // from the offset to the end
      {"data/sub/file.bin", 9900, 500, &text, 9900, 100},  // a range past the end: what is there
      {"data/sub/file.bin", 10000, 0, &text, 10000, 0},    // offset at the end: nothing
      {"data/empty.bin", 0, 0, nullptr, 0, 0},             // an empty file
      {"data/big.bin", 0, 0, &big, 0, static_cast<uint32_t>(big.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " @" + std::to_string(c.offset) + "+" +
                 std::to_string(c.size));
    File::Handle handle;
    ASSERT_TRUE(handle.open(c.path));
    handle.read(c.offset, c.size);
    EXPECT_FALSE(handle.wait(true));
    ASSERT_EQ(handle.getState(), File::Handle::kDone);
    EXPECT_EQ(handle.getSize(), c.expectSize);
    EXPECT_FALSE(handle.isCallerBuffer());
    ASSERT_NE(handle.getData(), nullptr);
    if (c.file != nullptr) {
      EXPECT_TRUE(BytesEqual(handle.getData(), c.file->data() + c.expectOffset, c.expectSize));
    }

    // The synchronous helper gives the same bytes, now the caller's.
    uint32_t size = 12345;
    uint8_t* bytes = File::LoadFileSync(c.path, c.offset, c.size, nullptr, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, c.expectSize);
    if (c.file != nullptr) {
      EXPECT_TRUE(BytesEqual(bytes, c.file->data() + c.expectOffset, c.expectSize));
    }
    File::FreeBufferAndClear(&bytes);
    EXPECT_EQ(bytes, nullptr);
  }

  uint32_t size = 0;
  uint8_t* whole = File::LoadWholeFileSync("data/sub/file.bin", &size);
  EXPECT_EQ(size, 10000u);
  EXPECT_TRUE(BytesEqual(whole, text.data(), text.size()));
  File::FreeBuffer(whole);
  File::FreeBuffer(nullptr);
  File::FreeBufferAndClear(nullptr);

  // Letter case counts.
  native::testing::LogCapture logged;
  EXPECT_EQ(File::LoadWholeFileSync("DATA/sub/file.bin", &size), nullptr);
}

TEST_F(FileRequests, AsynchronousReadCallsBackOnTheFileThreadBeforeTheStateIsFinal) {
  Watchdog watchdog(120);
  const std::vector<uint8_t> bytes = Pattern(5000, 3);
  WriteFile("data/a.bin", bytes);

  struct Seen {
    File::Handle* handle = nullptr;
    std::string thread;
    int32_t state = -1, result = -1;
    uint32_t size = 0;
    int last = -1;
    std::atomic<int> calls{0};
  };
  static Seen seen;
  seen.calls = 0;
  seen.thread.clear();
  File::Handle handle;
  seen.handle = &handle;
  ASSERT_TRUE(handle.open("data/a.bin"));
  handle.setCallback(
      [](uintptr_t value) {
        Seen& s = *reinterpret_cast<Seen*>(value);
        s.thread = ThreadName();
        s.state = s.handle->getState();
        s.result = s.handle->getResult();
        s.size = s.handle->getSize();
        s.last = s.handle->getData() != nullptr ? s.handle->getData()[s.size - 1] : -1;
        s.calls.fetch_add(1);
      },
      reinterpret_cast<uintptr_t>(&seen));
  handle.read();
  // Poll as a task does, once per frame.
  while (handle.wait(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(handle.getState(), File::Handle::kDone);
  EXPECT_EQ(seen.calls.load(), 1);
  EXPECT_EQ(seen.thread, "File Manager");
  EXPECT_EQ(seen.state, File::Handle::kLoading);  // final only after the callback
  EXPECT_EQ(seen.result, File::Handle::kDone);
  EXPECT_EQ(seen.size, 5000u);
  EXPECT_EQ(seen.last, bytes[4999]);  // the data is complete inside the callback
  EXPECT_TRUE(BytesEqual(handle.getData(), bytes.data(), bytes.size()));

  // A done request reads again; wait(true) on an ended request is at once.
  handle.read(10, 20);
  EXPECT_FALSE(handle.wait(true));
  EXPECT_EQ(seen.calls.load(), 2);
  EXPECT_TRUE(BytesEqual(handle.getData(), bytes.data() + 10, 20));
  EXPECT_FALSE(handle.wait(true));
  EXPECT_FALSE(handle.wait(false));

  // Detached bytes are the caller's; the handle forgets them.
  uint8_t* taken = handle.getData(true);
  EXPECT_EQ(handle.getData(), nullptr);
  EXPECT_TRUE(BytesEqual(taken, bytes.data() + 10, 20));
  handle.close();
  EXPECT_EQ(handle.getState(), File::Handle::kIdle);
  EXPECT_STREQ(handle.getPath(), "");
  File::FreeBuffer(taken);
}

TEST_F(FileRequests, CallerBufferIsFilledAndNeverFreedByTheHandle) {
  Watchdog watchdog(120);
  const std::vector<uint8_t> bytes = Pattern(3000, 4);
  WriteFile("data/c.bin", bytes);

  // Heap buffers of exactly the size, so ASan sees any overrun or a free.
  auto* buffer = static_cast<uint8_t*>(std::malloc(300));
  File::Handle handle;
  ASSERT_TRUE(handle.open("data/c.bin"));
  handle.read(1000, 300, buffer);
  handle.wait(true);
  ASSERT_EQ(handle.getState(), File::Handle::kDone);
  EXPECT_EQ(handle.getData(), buffer);
  EXPECT_TRUE(handle.isCallerBuffer());
  EXPECT_TRUE(BytesEqual(buffer, bytes.data() + 1000, 300));

  // Within one open, a read without a buffer gets one of the handle's own.
  handle.read(0, 0);
  handle.wait(true);
  EXPECT_NE(handle.getData(), buffer);
  EXPECT_FALSE(handle.isCallerBuffer());
  EXPECT_EQ(handle.getSize(), 3000u);

  // A caller buffer with a size: only that much is written even when the
  // file has more; "the whole file" into a buffer of unknown size is
  // refused.
  std::memset(buffer, 0xAB, 300);
  handle.read(0, 300, buffer);
  handle.wait(true);
  EXPECT_EQ(handle.getState(), File::Handle::kDone);
  EXPECT_TRUE(BytesEqual(buffer, bytes.data(), 300));
  native::testing::LogCapture logged;
  handle.read(0, 0, buffer);
  handle.wait(true);
  const std::string out = logged.Text();
  EXPECT_EQ(handle.getState(), File::Handle::kError);
  EXPECT_TRUE(Contains(out, "## File::Manager - ファイル読込失敗...\"./data/c.bin\"\n")) << out;

  handle.close();
  // Closing left the caller's buffer alone (still ours to free).
  EXPECT_TRUE(BytesEqual(buffer, bytes.data(), 300));
  uint8_t* same = File::LoadFileSync("data/c.bin", 2900, 100, buffer);
  EXPECT_EQ(same, buffer);
  EXPECT_TRUE(BytesEqual(buffer, bytes.data() + 2900, 100));
  std::free(buffer);
}

// ---------------------------------------------------------------------------
// Failures and refused paths

TEST_F(FileRequests, MissingFilesAndRefusedPathsFailWithDiagnostics) {
  Watchdog watchdog(120);
  WriteFile("data/ok.bin", Pattern(10, 5));

  // A missing file binds (the binder finds it missing) and fails to read.
  {
    native::testing::LogCapture logged;
    uint32_t size = 99;
    EXPECT_EQ(File::LoadWholeFileSync("data/missing.bin", &size), nullptr);
    const std::string out = logged.Text();
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(Contains(out, "## File::Manager - ファイル読込失敗...\"./data/missing.bin\"\n"))
        << out;
    EXPECT_FALSE(Contains(out, "File::Manager::Open")) << out;
  }
  {
    File::Handle handle;
    native::testing::LogCapture logged;
    EXPECT_TRUE(handle.open("data/missing.bin"));
    handle.read(0, 64);  // a range of a missing file
    handle.wait(true);
    const std::string out = logged.Text();
    EXPECT_EQ(handle.getState(), File::Handle::kError);
    EXPECT_EQ(handle.getResult(), File::Handle::kError);
    EXPECT_EQ(handle.getData(), nullptr);  // no stale bytes from a failed read
    EXPECT_EQ(handle.getSize(), 0u);
    EXPECT_TRUE(Contains(out, "ファイル読込失敗...\"./data/missing.bin\"")) << out;
  }

  // Paths that leave the data folder, and over-long ones, are refused; the
  // handle stays idle and unbound, and a read of it fails cleanly.
  const std::string longPath = "data/" + std::string(1019, 'x');  // 1024 characters
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"../outside.bin", "データフォルダの外"},
      {"data/../../outside.bin", "データフォルダの外"},
      {"data\\..\\..\\outside.bin", "データフォルダの外"},
      {"..", "データフォルダの外"},
      {"/etc/hostname", "データフォルダの外"},
      {"\\etc\\hostname", "データフォルダの外"},
      {"C:/data/ok.bin", "データフォルダの外"},
      {longPath, "## File::Handle::open - ファイルパスの文字数がオーバーしています("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    File::Handle handle;
    native::testing::LogCapture logged;
    EXPECT_FALSE(handle.open(c.path.c_str()));
    handle.read();
    handle.wait(true);
    const std::string out = logged.Text();
    EXPECT_TRUE(Contains(out, c.message)) << out;
    EXPECT_EQ(handle.getBinderId(), 0u);
    EXPECT_EQ(handle.getState(), File::Handle::kError);
    EXPECT_EQ(handle.getData(), nullptr);
    logged.Clear();
    EXPECT_EQ(File::LoadWholeFileSync(c.path.c_str()), nullptr);
  }
  // Names that merely contain dots stay inside.
  WriteFile("data/..dots../a..b", Pattern(3, 6));
  uint32_t size = 0;
  uint8_t* dots = File::LoadWholeFileSync("data/..dots../a..b", &size);
  EXPECT_EQ(size, 3u);
  File::FreeBuffer(dots);

  // A path longer than the file system takes opens, but its reads fail.
  const std::string deep = "data/" + std::string(300, 'y') + ".bin";
  {
    File::Handle handle;
    native::testing::LogCapture logged;
    handle.open(deep.c_str());
    handle.read();
    handle.wait(true);
    const std::string out = logged.Text();
    EXPECT_TRUE(Contains(out, "## File::Manager - ファイル読込失敗...\"./" + deep + "\"\n")) << out;
    EXPECT_EQ(handle.getState(), File::Handle::kError);
  }

  // A bind the binder refuses (all 200 bindings of the configuration
  // taken) gives the open message; the handle is unbound and fails.
  std::vector<File::Handle> fillers(200);
  for (size_t i = 0; i < fillers.size(); ++i) {
    ASSERT_TRUE(fillers[i].open(("data/none" + std::to_string(i)).c_str())) << i;
  }
  File::Handle refused;
  native::testing::LogCapture logged;
  EXPECT_FALSE(refused.open("data/ok.bin"));
  refused.read();
  refused.wait(true);
  std::string out = logged.Text();
  EXPECT_TRUE(
      Contains(out, "## File::Manager::Open - ファイルのオープンに失敗しました(./data/ok.bin)\n"))
      << out;
  EXPECT_EQ(refused.getBinderId(), 0u);
  EXPECT_EQ(refused.getState(), File::Handle::kError);
  EXPECT_EQ(File::Manager::GetBoundPathCount(), 200u);
  // A binding given back makes room again.
  fillers.pop_back();
  logged.Clear();
  EXPECT_TRUE(refused.open("data/ok.bin"));
  refused.read();
  refused.wait(true);
  out = logged.Text();
  EXPECT_EQ(refused.getState(), File::Handle::kDone) << out;
}

TEST_F(FileRequests, HandlesOnOnePathShareOneBinding) {
  Watchdog watchdog(120);
  WriteFile("data/shared.bin", Pattern(100, 7));
  WriteFile("data/other.bin", Pattern(100, 8));

  File::Handle first, second, third;
  ASSERT_TRUE(first.open("data/shared.bin"));
  ASSERT_TRUE(second.open("data\\shared.bin"));
  ASSERT_TRUE(third.open("data/other.bin"));
  EXPECT_NE(first.getBinderId(), 0u);
  EXPECT_EQ(first.getBinderId(), second.getBinderId());
  EXPECT_NE(first.getBinderId(), third.getBinderId());
  EXPECT_EQ(File::Manager::GetBoundPathCount(), 2u);

  first.close();
  EXPECT_EQ(first.getBinderId(), 0u);
  EXPECT_EQ(File::Manager::GetBoundPathCount(), 2u);
  second.read();
  second.wait(true);
  EXPECT_EQ(second.getState(), File::Handle::kDone);
  second.close();
  third.close();
  EXPECT_EQ(File::Manager::GetBoundPathCount(), 0u);
}

// ---------------------------------------------------------------------------
// Archives

TEST_F(FileRequests, ArchivesAreRecognisedByFirstWordAndExtension) {
  Watchdog watchdog(120);
  const std::vector<uint8_t> inner = ZipTest::MakeText(2000, 11);
  const std::vector<uint8_t> zip =
      ZipTest::BuildZip({{"folder/first.lab", inner, 8}, {"second.txt", Pattern(50, 12), 0}}).bytes;
  const std::vector<uint8_t> pkd = BuildPkd({{"alpha", Pattern(40, 13)}, {"beta", Pattern(7, 14)}});
  const std::vector<uint8_t> swapped = BuildPkd({{"alpha", Pattern(40, 13)}}, true);
  const std::vector<uint8_t> badVersion = BuildPkd({{"alpha", Pattern(40, 13)}}, false, 0x00030200);

  struct Case {
    const char* path;
    const std::vector<uint8_t>* bytes;
    int32_t type;
  };
  const std::vector<uint8_t> tiny = {0x50, 0x4B, 0x03};
  const std::vector<uint8_t> noise = Pattern(64, 15);
  const Case cases[] = {
      {"data/a.zip", &zip, File::kArchiveZip},
      {"data/b.ZIP", &zip, File::kArchiveZip},
      {"data/c.Zip", &zip, File::kArchiveZip},
      {"data/d.txd", &zip, File::kArchiveTxd},
      {"data/e.TXD", &zip, File::kArchiveTxd},
      {"data/f.bin", &zip, File::kArchiveNone},  // a zip under another extension
      {"data/g.pkd", &pkd, File::kArchivePkd},
      {"data/h.bin", &pkd, File::kArchivePkd},  // PKD goes by the first word alone
      {"data/i.pkd", &swapped, File::kArchiveNone},
      {"data/j.pkd", &badVersion, File::kArchiveNone},
      {"data/k.zip", &tiny, File::kArchiveNone},  // under four bytes
      {"data/l.zip", &noise, File::kArchiveNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WriteFile(c.path, *c.bytes);
    File::Handle handle;
    ASSERT_TRUE(handle.open(c.path));
    EXPECT_EQ(handle.detectArchive(), File::kArchiveNone);  // nothing loaded yet
    handle.read();
    handle.wait(true);
    ASSERT_EQ(handle.getState(), File::Handle::kDone);
    native::testing::LogCapture logged;
    const int32_t type = handle.detectArchive();
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(handle.getArchive() != nullptr, c.type != File::kArchiveNone);
    EXPECT_EQ(handle.getZip() != nullptr, c.type == File::kArchiveZip);
    EXPECT_EQ(handle.getTxd() != nullptr, c.type == File::kArchiveTxd);
    EXPECT_EQ(handle.getPkd() != nullptr, c.type == File::kArchivePkd);

    Zip::Handle* view = handle.getZip() != nullptr ? handle.getZip() : handle.getTxd();
    if (view != nullptr) {
      // The view reads the handle's bytes in place.
      EXPECT_EQ(view->getImage(), handle.getData());
      ASSERT_EQ(view->getCount(), 2);
      const int index = view->find("FIRST.LAB");
      ASSERT_EQ(index, 0);
      view->load(index);
      EXPECT_FALSE(view->isBusy(index, true));
      EXPECT_TRUE(BytesEqual(view->getData(index), inner.data(), inner.size()));
    }
    if (handle.getPkd() != nullptr) {
      EXPECT_EQ(handle.getPkd(), handle.getData());
      EXPECT_EQ(Pkd::Decode::GetCount(handle.getPkd(), handle.getSize()), 2);
      EXPECT_EQ(Pkd::Decode::FindIndex(handle.getPkd(), handle.getSize(), "BETA"), 1);
    }
    // Detecting again replaces the view; closing the archive keeps the bytes.
    logged.Clear();
    EXPECT_EQ(handle.detectArchive(), c.type);
    handle.closeArchive();
    EXPECT_EQ(handle.getArchive(), nullptr);
    EXPECT_NE(handle.getData(), nullptr);
    // A new read drops a view before its bytes go.
    if (c.type != File::kArchiveNone) {
      EXPECT_EQ(handle.detectArchive(), c.type);
      handle.read();
      EXPECT_EQ(handle.getArchive(), nullptr);
      handle.wait(true);
    }
  }
}

// ---------------------------------------------------------------------------
// Cancellation and shutdown

struct HeldRead {
  Gate gate;
  std::atomic<bool> entered{false};
};

// A completion callback that holds the file thread until its gate opens:
// the request stays in flight meanwhile.
void HoldInCallback(uintptr_t value) {
  auto* held = reinterpret_cast<HeldRead*>(value);
  held->entered = true;
  held->gate.Wait();
}

TEST_F(FileRequests, CancelRemovesQueuedRequestsAndWaitsForTheOneInFlight) {
  Watchdog watchdog(120);
  const std::vector<uint8_t> bytes = Pattern(20000, 16);
  WriteFile("data/x.bin", bytes);

  for (int round = 0; round < 2; ++round) {
    const bool all = round == 1;
    SCOPED_TRACE(all ? "cancel all" : "cancel one by one");
    static HeldRead* held = nullptr;
    HeldRead local;
    held = &local;

    File::Handle inFlight, queued1, queued2;
    ASSERT_TRUE(inFlight.open("data/x.bin"));
    ASSERT_TRUE(queued1.open("data/x.bin"));
    ASSERT_TRUE(queued2.open("data/x.bin"));
    inFlight.setCallback(HoldInCallback, reinterpret_cast<uintptr_t>(held));
    inFlight.read();
    ASSERT_TRUE(WaitFor([] { return held->entered.load(); }));
    queued1.read();
    queued2.read(0, 100);
    EXPECT_EQ(File::Manager::GetQueuedCount(), 2u);
    EXPECT_TRUE(inFlight.wait(false));

    if (!all) {
      File::Manager::Cancel(&queued1);
      EXPECT_EQ(queued1.getState(), File::Handle::kIdle);
      EXPECT_EQ(File::Manager::GetQueuedCount(), 1u);
      // Cancelling a handle neither queued nor loading does nothing.
      File::Manager::Cancel(&queued1);
      EXPECT_EQ(queued2.getState(), File::Handle::kLoading);
    }

    // The read in flight can only end once the cancel's pump runs this
    // main-thread job.
    std::future<void> opened = MainThreadQueue::Post([] { held->gate.Open(); });
    File::Manager::Cancel(all ? nullptr : &inFlight);
    EXPECT_EQ(opened.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(inFlight.getState(), File::Handle::kDone);
    EXPECT_EQ(inFlight.getData(), nullptr);  // the cancelled read's buffer is freed
    EXPECT_EQ(queued1.getState(), File::Handle::kIdle);
    if (all) {
      EXPECT_EQ(queued2.getState(), File::Handle::kIdle);
      EXPECT_EQ(File::Manager::GetQueuedCount(), 0u);
    } else {
      // The other request goes on.
      EXPECT_FALSE(queued2.wait(true));
      EXPECT_EQ(queued2.getState(), File::Handle::kDone);
      EXPECT_TRUE(BytesEqual(queued2.getData(), bytes.data(), 100));
    }

    // Cancelled requests read normally afterwards.
    inFlight.setCallback(nullptr, 0);
    for (File::Handle* h : {&inFlight, &queued1, &queued2}) {
      h->read();
      EXPECT_FALSE(h->wait(true));
      EXPECT_EQ(h->getState(), File::Handle::kDone);
      EXPECT_TRUE(BytesEqual(h->getData(), bytes.data(), bytes.size()));
    }
  }
}

TEST_F(FileRequests, ReReadAndCloseCancelARequestInFlight) {
  Watchdog watchdog(120);
  const std::vector<uint8_t> bytes = Pattern(4000, 17);
  WriteFile("data/y.bin", bytes);
  static HeldRead* held = nullptr;

  for (int round = 0; round < 2; ++round) {
    HeldRead local;
    held = &local;
    File::Handle handle;
    ASSERT_TRUE(handle.open("data/y.bin"));
    handle.setCallback(HoldInCallback, reinterpret_cast<uintptr_t>(held));
    handle.read();
    ASSERT_TRUE(WaitFor([] { return held->entered.load(); }));
    MainThreadQueue::Post([] { held->gate.Open(); });
    if (round == 0) {
      // A new read of a handle in flight waits for the old one first.
      handle.setCallback(nullptr, 0);
      handle.read(100, 50);
      EXPECT_FALSE(handle.wait(true));
      EXPECT_EQ(handle.getState(), File::Handle::kDone);
      EXPECT_TRUE(BytesEqual(handle.getData(), bytes.data() + 100, 50));
    } else {
      handle.close();
      EXPECT_EQ(handle.getState(), File::Handle::kIdle);
      EXPECT_EQ(handle.getData(), nullptr);
    }
  }
}

TEST_F(FileRequests, StopDropsQueuedRequestsFinishesTheReadInFlightAndJoins) {
  Watchdog watchdog(120);
  WriteFile("data/z.bin", Pattern(1000, 18));
  EXPECT_EQ(native::testsupport::CountThreads("File Manager"), 1);

  static HeldRead* held = nullptr;
  HeldRead local;
  held = &local;
  File::Handle inFlight, queued;
  ASSERT_TRUE(inFlight.open("data/z.bin"));
  ASSERT_TRUE(queued.open("data/z.bin"));
  inFlight.setCallback(HoldInCallback, reinterpret_cast<uintptr_t>(held));
  inFlight.read();
  ASSERT_TRUE(WaitFor([] { return held->entered.load(); }));
  queued.read();

  std::thread opener([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held->gate.Open();
  });
  File::Manager::Stop();
  opener.join();
  EXPECT_FALSE(File::Manager::IsStarted());
  EXPECT_EQ(native::testsupport::ThreadsLeft("File Manager"), 0);
  EXPECT_EQ(inFlight.getState(), File::Handle::kDone);
  EXPECT_EQ(inFlight.getSize(), 1000u);
  EXPECT_EQ(queued.getState(), File::Handle::kIdle);
  EXPECT_FALSE(queued.wait(true));

  // Without the thread a read fails at once instead of hanging.
  native::testing::LogCapture logged;
  queued.read();
  const std::string out = logged.Text();
  EXPECT_EQ(queued.getState(), File::Handle::kError);
  EXPECT_TRUE(Contains(out, "ファイル読込失敗")) << out;
  File::Manager::Stop();  // twice is harmless

  File::Manager::Start();
  EXPECT_EQ(native::testsupport::CountThreads("File Manager"), 1);
  queued.read();
  EXPECT_FALSE(queued.wait(true));
  EXPECT_EQ(queued.getState(), File::Handle::kDone);
}

// ---------------------------------------------------------------------------
// Threads

// The poller frees the handle the moment it sees the request end, while
// the callback is still touching the handle on the file thread. The file
// thread must not look at the handle after the state goes final (ASan
// reports any use after free).
TEST_F(FileRequests, PollerMayFreeTheHandleAsSoonAsItSeesTheEnd) {
  Watchdog watchdog(120);
  WriteFile("data/race.bin", Pattern(777, 19));
  static std::atomic<uint32_t> sum{0};
  sum = 0;
  constexpr int kRounds = 300;
  for (int i = 0; i < kRounds; ++i) {
    auto* handle = new File::Handle;
    ASSERT_TRUE(handle->open("data/race.bin"));
    handle->setCallback(
        [](uintptr_t value) {
          auto* h = reinterpret_cast<File::Handle*>(value);
          // Give a racing poller time to act, then use the handle.
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          volatile uint8_t first = h->getData()[0];
          (void)first;
          sum.fetch_add(h->getSize());
        },
        reinterpret_cast<uintptr_t>(handle));
    handle->read(i % 2 == 0 ? 0 : 7, 0);
    while (handle->wait(false)) {
    }
    EXPECT_EQ(handle->getState(), File::Handle::kDone);
    delete handle;
  }
  EXPECT_EQ(sum.load(), 150u * 777u + 150u * 770u);
}

TEST_F(FileRequests, CallbackMayCloseReReadOrDestroyItsOwnHandle) {
  Watchdog watchdog(120);
  const std::vector<uint8_t> bytes = Pattern(600, 20);
  WriteFile("data/self.bin", bytes);

  // Destroyed from its own callback.
  static std::atomic<bool> destroyed{false};
  destroyed = false;
  auto* doomed = new File::Handle;
  ASSERT_TRUE(doomed->open("data/self.bin"));
  doomed->setCallback(
      [](uintptr_t value) {
        delete reinterpret_cast<File::Handle*>(value);
        destroyed = true;
      },
      reinterpret_cast<uintptr_t>(doomed));
  doomed->read();
  ASSERT_TRUE(WaitFor([] { return destroyed.load(); }));

  // Re-read from its own callback: a chain of reads over the file.
  struct Chain {
    File::Handle handle;
    std::atomic<int> step{0};
    std::vector<uint8_t> collected;
  };
  static Chain* chain = nullptr;
  Chain local;
  chain = &local;
  ASSERT_TRUE(chain->handle.open("data/self.bin"));
  chain->handle.setCallback(
      [](uintptr_t) {
        const uint8_t* data = chain->handle.getData();
        chain->collected.insert(chain->collected.end(), data, data + chain->handle.getSize());
        const int next = chain->step.fetch_add(1) + 1;
        if (next < 3) chain->handle.read(static_cast<uint32_t>(next) * 200u, 200);
      },
      0);
  chain->handle.read(0, 200);
  ASSERT_TRUE(WaitFor([] { return chain->step.load() == 3 && !chain->handle.wait(false); }));
  EXPECT_EQ(chain->handle.getState(), File::Handle::kDone);
  EXPECT_EQ(chain->collected, bytes);
  chain->handle.close();
}

TEST_F(FileRequests, SynchronousLoadKeepsTheFrameAliveWhileItWaits) {
  Watchdog watchdog(120);
  WriteFile("data/first.bin", Pattern(100, 21));
  WriteFile("data/second.bin", Pattern(200, 22));

  // The first read's callback needs a main-thread job before it can end;
  // the synchronous load queued behind it only finishes if its wait runs
  // idle frames, which run jobs.
  static std::atomic<bool> jobRan{false};
  jobRan = false;
  File::Handle first;
  ASSERT_TRUE(first.open("data/first.bin"));
  first.setCallback([](uintptr_t) { MainThreadQueue::Post([] { jobRan = true; }).wait(); }, 0);
  first.read();
  uint32_t size = 0;
  uint8_t* second = File::LoadWholeFileSync("data/second.bin", &size);
  EXPECT_TRUE(jobRan.load());
  EXPECT_EQ(size, 200u);
  File::FreeBuffer(second);
  EXPECT_FALSE(first.wait(true));
  EXPECT_EQ(first.getState(), File::Handle::kDone);
}

}  // namespace
