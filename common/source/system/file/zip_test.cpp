#include "common/source/system/file/zip.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/file/testsupport/allocationmeter.h"
#include "common/source/system/file/testsupport/threadsync.h"
#include "common/source/system/file/testsupport/zipwriter.h"
#include "common/source/system/file/zipcrc.h"
#include "common/source/system/file/ziprecords.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/memory/memory.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/threadcount.h"

namespace {

using TestSync::Gate;
using TestSync::ThreadName;
using TestSync::WaitFor;
using TestSync::Watchdog;

using ZipTest::BuildZip;
using ZipTest::EntryInput;
using ZipTest::MakeText;
using ZipTest::ToolFile;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool BytesEqual(const uint8_t* data, const std::vector<uint8_t>& expected) {
  return data != nullptr && std::memcmp(data, expected.data(), expected.size()) == 0;
}

class ZipArchive : public ::testing::Test {
 protected:
  void SetUp() override { DecompressionPool::Start(); }
  void TearDown() override { DecompressionPool::Stop(); }
};

// ---------------------------------------------------------------------------
// Names

TEST_F(ZipArchive, NamesAreStrippedOfFoldersAndOverlongOnesLeftOut) {
  const std::string name63(63, 'n');
  const std::string name64(64, 'm');
  struct Case {
    std::string stored;
    const char* expected;  // null: left out of the table
    bool unsafe;
  } cases[] = {
      {"Folder/Sub\\Name.lab", "Name.lab", false},
      {"deep/" + name63, nullptr, false},  // filled in below
      {"deep/" + name64, nullptr, false},
      // 0x95 0x5C is the kanji for "table": its trail byte is not a separator.
      {"data/\x95\x5C.bin", "\x95\x5C.bin", false},
      {"Folder/", "", false},
      {"../evil.txt", "evil.txt", true},
      {"a\\..\\b.txt", "b.txt", true},
      {"..hidden/x..y", "x..y", false},
  };
  cases[1].expected = name63.c_str();

  std::vector<EntryInput> inputs;
  for (const Case& c : cases) inputs.push_back({c.stored, MakeText(100, 1), 8});
  ZipTest::Image image = BuildZip(inputs);

  Zip::Handle zip;
  native::testing::LogCapture logged;
  EXPECT_TRUE(zip.open(image.bytes.data(), image.bytes.size()));
  std::string out = logged.Text();

  EXPECT_TRUE(Contains(
      out, "## Zip::Handle::open - ファイル名の文字数がオーバーしています(" + name64 + ")\n"))
      << out;
  EXPECT_FALSE(Contains(out, name63 + ")"));
  EXPECT_TRUE(Contains(out, "## Zip::Handle::open - unsafe entry name refused (../evil.txt)\n"))
      << out;
  EXPECT_TRUE(Contains(out, "(a\\..\\b.txt)")) << out;

  int expectedIndex = 0;
  for (const Case& c : cases) {
    if (c.expected == nullptr) continue;
    SCOPED_TRACE(c.stored);
    ASSERT_LT(expectedIndex, zip.getCount());
    EXPECT_STREQ(zip.getName(expectedIndex), c.expected);
    EXPECT_EQ(zip.getEntry(expectedIndex)->unsafeName != 0, c.unsafe);
    ++expectedIndex;
  }
  EXPECT_EQ(zip.getCount(), expectedIndex);
  EXPECT_EQ(zip.find("nAME.LAB"), 0);
  EXPECT_EQ(zip.find("missing"), -1);
  EXPECT_EQ(zip.find(nullptr), -1);

  // Unsafe names fail to load; the others load.
  logged.Clear();
  zip.load(-1);
  EXPECT_FALSE(zip.isAnyBusy(true));
  out = logged.Text();
  for (int i = 0; i < zip.getCount(); ++i) {
    SCOPED_TRACE(zip.getName(i));
    bool unsafe = zip.getEntry(i)->unsafeName != 0;
    EXPECT_EQ(zip.isFailed(i), unsafe);
    EXPECT_EQ(zip.getLoadedSize(i), unsafe ? 0u : 100u);
  }
  EXPECT_TRUE(Contains(out, "## DecompressionPool::Decompress - unsafe entry name (evil.txt)\n"))
      << out;
}

TEST_F(ZipArchive, FolderEntryHasEmptyNameAndSizeZero) {
  ZipTest::Image image = BuildZip({{"Folder/", {}, 0}, {"Folder/a.txt", MakeText(10, 2), 0}});
  Zip::Handle zip;
  zip.open(image.bytes.data(), image.bytes.size());
  ASSERT_EQ(zip.getCount(), 2);
  EXPECT_STREQ(zip.getName(0), "");
  EXPECT_EQ(zip.getSize(0), 0u);
  zip.load(0);
  EXPECT_FALSE(zip.isBusy(0, true));
  EXPECT_FALSE(zip.isFailed(0));
  EXPECT_EQ(zip.getLoadedSize(0), 0u);
}

// ---------------------------------------------------------------------------
// Local-header readers and the walk

TEST(ZipReaders, HeaderFieldsAndWalkStayInsideTheImage) {
  std::vector<uint8_t> text = MakeText(5000, 3);
  ZipTest::Image image = BuildZip({{"a/one.txt", text, 8}, {"two.bin", text, 0}});
  const uint8_t* base = image.bytes.data();
  size_t size = image.bytes.size();

  std::vector<const uint8_t*> headers;
  Zip::WalkStop stop;
  size_t at = 0;
  EXPECT_TRUE(Zip::ListEntries(base, size, &headers, &stop, &at));
  EXPECT_EQ(stop, Zip::WalkStop::kEndRecord);
  EXPECT_EQ(at, image.endOffset);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[1], base + image.localOffsets[1]);

  const uint8_t* h = headers[0];
  size_t avail = size;
  EXPECT_EQ(Zip::GetCompressionMethod(h, avail), 8);
  EXPECT_EQ(Zip::GetUncompressedSize(h, avail), 5000u);
  EXPECT_EQ(Zip::GetCompressedSize(h, avail), image.localOffsets[1] - 30 - 9);
  EXPECT_EQ(Zip::GetEntryData(h, avail), h + 30 + 9);
  EXPECT_EQ(Zip::GetCrc(h, avail), ZipTest::Crc32(text));
  char name[64];
  EXPECT_EQ(Zip::CopyEntryName(h, avail, name, sizeof name, false), 9);
  EXPECT_STREQ(name, "a/one.txt");
  EXPECT_EQ(Zip::CopyEntryName(h, avail, name, 4, true), 7);  // cut, but measured whole
  EXPECT_STREQ(name, "one");

  std::vector<uint8_t> out(5000);
  EXPECT_EQ(Zip::InflateEntry(out.data(), h, avail), 5000);
  EXPECT_EQ(out, text);

  // Bad headers: wrong signature, null, fewer than 30 bytes, a name that
  // runs past the image.
  uint8_t junk[40] = {1, 2, 3, 4};
  EXPECT_EQ(Zip::GetCompressionMethod(junk, sizeof junk), -1);
  EXPECT_EQ(Zip::GetEntryData(nullptr, 100), nullptr);
  EXPECT_EQ(Zip::GetUncompressedSize(h, 29), 0u);
  EXPECT_EQ(Zip::CopyEntryName(h, 35, name, sizeof name, true), -1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(Zip::GetEntryData(h, 35), nullptr);
  // Stored bytes cut at the end of the image.
  EXPECT_EQ(Zip::GetAvailableSize(h, 30 + 9 + 10), 10u);

  // The walk ends at the image end, not past it.
  headers.clear();
  EXPECT_FALSE(Zip::ListEntries(base, image.centralOffset + 20, &headers, &stop, &at));
  EXPECT_EQ(stop, Zip::WalkStop::kTruncated);
  EXPECT_EQ(at, image.centralOffset);
  EXPECT_EQ(headers.size(), 2u);
  headers.clear();
  EXPECT_FALSE(Zip::ListEntries(base, image.localOffsets[1] + 3, &headers, &stop, &at));
  EXPECT_EQ(stop, Zip::WalkStop::kTruncated);
  EXPECT_EQ(headers.size(), 1u);
  EXPECT_FALSE(Zip::ListEntries(nullptr, 100, &headers, &stop));
  EXPECT_EQ(stop, Zip::WalkStop::kNullImage);
  EXPECT_FALSE(Zip::ListEntries(junk, sizeof junk, nullptr, &stop, &at));
  EXPECT_EQ(stop, Zip::WalkStop::kUnknownSignature);
}

TEST(ZipReaders, InflateRawSucceedsOnlyWhenTheStreamEndsInsideBothBuffers) {
  std::vector<uint8_t> text = MakeText(20000, 4);
  std::vector<uint8_t> packed = ZipTest::DeflateRaw(text);
  std::vector<uint8_t> corrupt = packed;
  corrupt[0] = 0xFF;  // reserved block type 3
  struct Case {
    const char* what;
    size_t dstSize;
    size_t srcSize;
    const std::vector<uint8_t>* src;
    int64_t expected;
    const char* message;  // printed line, or null for silence
  } cases[] = {
      {"exact destination", text.size(), packed.size(), &packed, 20000, nullptr},
      {"larger destination", text.size() + 100, packed.size(), &packed, 20000, nullptr},
      {"smaller destination", text.size() - 1, packed.size(), &packed, -1, nullptr},
      {"input cut short", text.size(), packed.size() / 2, &packed, -1, nullptr},
      {"corrupt stream", text.size(), packed.size(), &corrupt, -1,
       "error:inflate invalid block type\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> dst(c.dstSize, 0xCD);
    native::testing::LogCapture logged;
    int64_t result = Zip::InflateRaw(dst.data(), dst.size(), c.src->data(), c.srcSize);
    std::string out = logged.Text();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(out, c.message ? c.message : "");
    if (result > 0) {
      EXPECT_EQ(0, std::memcmp(dst.data(), text.data(), text.size()));
    }
  }
}

TEST(ZipReaders, Crc32MatchesZlibForEveryLengthAndAlignment) {
  std::vector<uint8_t> noise = ZipTest::MakeNoise(70000, 15);
  // Lengths around the 16- and 64-byte folding steps, odd alignments, and
  // a running checksum carried from one call into the next.
  for (size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200, 1000, 4099, 65536}) {
    for (size_t offset : {0, 1, 7}) {
      for (uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u}) {
        SCOPED_TRACE(testing::Message() << length << " bytes at +" << offset << " from " << start);
        const uint8_t* p = noise.data() + offset;
        uint32_t expected = static_cast<uint32_t>(crc32_z(start, p, length));
        EXPECT_EQ(Zip::Crc32(start, p, length), expected);
        size_t half = length / 2;
        EXPECT_EQ(Zip::Crc32(Zip::Crc32(start, p, half), p + half, length - half), expected);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Loading through the pool

TEST_F(ZipArchive, StoredAndDeflatedEntriesLoadIntoOwnCopies) {
  std::vector<uint8_t> a = MakeText(70000, 5), b = ZipTest::MakeNoise(3000, 6), c = MakeText(1, 7);
  ZipTest::Image image =
      BuildZip({{"a.txt", a, 8}, {"b.bin", b, 0}, {"c.txt", c, 8}, {"d.txt", a, 0}});
  Zip::Handle zip;
  ASSERT_TRUE(zip.open(image.bytes.data(), image.bytes.size()));
  ASSERT_EQ(zip.getCount(), 4);

  zip.load(-1);
  EXPECT_FALSE(zip.isAnyBusy(true));
  const std::vector<uint8_t>* expected[] = {&a, &b, &c, &a};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(zip.isFailed(i));
    EXPECT_EQ(zip.getLoadedSize(i), expected[i]->size());
    EXPECT_TRUE(BytesEqual(zip.getData(i), *expected[i]));
    // Copies, never references into the image.
    const uint8_t* data = zip.getData(i);
    EXPECT_TRUE(data < image.bytes.data() || data >= image.bytes.data() + image.bytes.size());
  }

  // A done entry loads again; detaching hands the buffer over.
  zip.load(1);
  EXPECT_FALSE(zip.isBusy(1, true));
  EXPECT_TRUE(BytesEqual(zip.getData(1), b));
  uint8_t* taken = zip.getData(1, true);
  EXPECT_EQ(zip.getData(1), nullptr);
  EXPECT_TRUE(BytesEqual(taken, b));
  Memory::Free(taken);

  zip.unload(-1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zip.getData(i), nullptr);

  // Indexes out of range are ignored.
  zip.load(4);
  zip.unload(99);
  EXPECT_EQ(zip.getData(4), nullptr);
  EXPECT_EQ(zip.getName(-1), nullptr);
  EXPECT_EQ(zip.getSize(4), 0u);
  EXPECT_FALSE(zip.isBusy(4, true));
  EXPECT_EQ(zip.getEntry(-1), nullptr);
}

TEST_F(ZipArchive, CallerBufferIsFilledSurvivesCloseAndUnload) {
  std::vector<uint8_t> a = MakeText(9000, 8);
  ZipTest::Image image = BuildZip({{"a.txt", a, 8}, {"b.txt", a, 0}});
  std::vector<uint8_t> buffer(a.size(), 0xEE);
  Zip::Handle zip;
  zip.open(image.bytes.data(), image.bytes.size());
  zip.load(0, buffer.data());
  EXPECT_FALSE(zip.isBusy(0, true));
  EXPECT_EQ(zip.getData(0), buffer.data());
  EXPECT_EQ(buffer, a);
  zip.unload(0);
  EXPECT_EQ(zip.getData(0), buffer.data());

  // Loading all fills the caller buffer again.
  std::fill(buffer.begin(), buffer.end(), 0);
  zip.load(-1);
  EXPECT_FALSE(zip.isAnyBusy(true));
  EXPECT_EQ(zip.getData(0), buffer.data());
  EXPECT_EQ(buffer, a);

  // close frees the handle's own copies only (ASan checks the buffer is
  // never freed); a plain load afterwards allocates a new buffer.
  zip.close();
  EXPECT_EQ(buffer, a);
  zip.open(image.bytes.data(), image.bytes.size());
  zip.load(0, buffer.data());
  zip.load(0);
  EXPECT_FALSE(zip.isBusy(0, true));
  EXPECT_NE(zip.getData(0), buffer.data());
  EXPECT_TRUE(BytesEqual(zip.getData(0), a));
}

TEST_F(ZipArchive, SynchronousWaitRunsIdleFramesThatServeMainThreadJobs) {
  Watchdog watchdog(120);
  ZipTest::Image image =
      BuildZip({{"a.txt", MakeText(1000, 9), 8}, {"b.txt", MakeText(1000, 10), 8}});
  Zip::Handle zip;
  zip.open(image.bytes.data(), image.bytes.size());

  static Gate* gate = nullptr;
  Gate local;
  gate = &local;
  zip.setCallback(
      0, [](uintptr_t) { gate->Wait(); }, 0);
  zip.load(-1);
  // Entry 0 cannot finish before its gate opens.
  EXPECT_TRUE(zip.isAnyBusy(false));
  EXPECT_TRUE(zip.isBusy(0));
  // Only an idle frame runs the job that opens the gate.
  MainThreadQueue::Post([] { gate->Open(); });
  EXPECT_FALSE(zip.isAnyBusy(true));
  EXPECT_FALSE(zip.isBusy(0));
  EXPECT_FALSE(zip.isFailed(0));
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 0u);
}

TEST_F(ZipArchive, ThreeWorkersServeManyEntriesEachCompletingOnce) {
  Watchdog watchdog(120);
  constexpr int kEntries = 240;
  std::vector<EntryInput> inputs;
  std::vector<std::vector<uint8_t>> contents;
  for (int i = 0; i < kEntries; ++i) {
    contents.push_back(MakeText(2000 + 97 * static_cast<size_t>(i), 100 + i));
    inputs.push_back({"e" + std::to_string(i) + ".txt", contents.back(), i % 3 == 0 ? 0 : 8});
  }
  ZipTest::Image image = BuildZip(inputs);

  struct Record {
    std::atomic<int> calls{0};
    std::atomic<bool> dataReady{false};
    std::string thread;
  };
  static std::vector<Record>* records = nullptr;
  static std::atomic<int> inside{0};
  static Zip::Handle* handle = nullptr;
  std::vector<Record> local(kEntries);
  records = &local;
  inside = 0;

  Zip::Handle zip;
  handle = &zip;
  zip.open(image.bytes.data(), image.bytes.size());
  for (int i = 0; i < kEntries; ++i) {
    zip.setCallback(
        i,
        [](uintptr_t index) {
          Record& r = (*records)[index];
          r.thread = ThreadName();
          // The data is in place when the callback runs.
          r.dataReady = handle->getEntry(static_cast<int>(index))->data != nullptr;
          r.calls.fetch_add(1);
          // The first three entries meet here: proof that three workers run at once.
          if (index < 3) {
            inside.fetch_add(1);
            WaitFor([] { return inside.load() >= 3; }, 60000);
          }
        },
        static_cast<uintptr_t>(i));
  }
  zip.load(-1);
  EXPECT_FALSE(zip.isAnyBusy(true));
  EXPECT_EQ(inside.load(), 3);

  for (int i = 0; i < kEntries; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(local[i].calls.load(), 1);
    EXPECT_TRUE(local[i].dataReady.load());
    EXPECT_EQ(local[i].thread, "QZ-A_DecompThre");
    EXPECT_FALSE(zip.isFailed(i));
    EXPECT_TRUE(BytesEqual(zip.getData(i), contents[i]));
  }
}

TEST(DecompressionPoolLife, StartAndStopCreateAndJoinThreeThreads) {
  ASSERT_FALSE(DecompressionPool::IsStarted());
  EXPECT_EQ(native::testsupport::ThreadsLeft("QZ-A_DecompThre"), 0);

  DecompressionPool::Start();
  DecompressionPool::Start();  // a second start changes nothing
  EXPECT_TRUE(DecompressionPool::IsStarted());
  EXPECT_EQ(DecompressionPool::GetThreadCount(), 3);
  EXPECT_EQ(native::testsupport::CountThreads("QZ-A_DecompThre"), 3);

  DecompressionPool::Stop();
  EXPECT_FALSE(DecompressionPool::IsStarted());
  EXPECT_EQ(DecompressionPool::GetThreadCount(), 0);
  EXPECT_EQ(native::testsupport::ThreadsLeft("QZ-A_DecompThre"), 0);
  DecompressionPool::Stop();  // nothing when not started

  // Without workers an entry is decompressed at once on the caller.
  std::vector<uint8_t> a = MakeText(3000, 11);
  ZipTest::Image image = BuildZip({{"a.txt", a, 8}});
  Zip::Handle zip;
  zip.open(image.bytes.data(), image.bytes.size());
  static std::string callbackThread;
  zip.setCallback(
      0, [](uintptr_t) { callbackThread = ThreadName(); }, 0);
  zip.load(0);
  EXPECT_FALSE(zip.isBusy(0));
  EXPECT_TRUE(BytesEqual(zip.getData(0), a));
  EXPECT_EQ(callbackThread, ThreadName());

  // The pool starts again after a stop.
  DecompressionPool::Start();
  EXPECT_EQ(native::testsupport::CountThreads("QZ-A_DecompThre"), 3);
  zip.load(0);
  EXPECT_FALSE(zip.isBusy(0, true));
  EXPECT_EQ(callbackThread, "QZ-A_DecompThre");
  DecompressionPool::Stop();
  EXPECT_EQ(native::testsupport::ThreadsLeft("QZ-A_DecompThre"), 0);
}

// ---------------------------------------------------------------------------
// Cancellation

TEST_F(ZipArchive, CancelAllRemovesQueuedEntriesAndWaitsForRunningOnes) {
  Watchdog watchdog(120);
  constexpr int kEntries = 12;
  std::vector<EntryInput> inputs;
  for (int i = 0; i < kEntries; ++i)
    inputs.push_back({"e" + std::to_string(i), MakeText(4000, 200 + i), 8});
  ZipTest::Image image = BuildZip(inputs);

  static Gate* gate = nullptr;
  static std::atomic<int> started{0};
  static std::atomic<int> calls[kEntries];
  Gate local;
  gate = &local;
  started = 0;
  for (auto& c : calls) c = 0;

  Zip::Handle zip;
  zip.open(image.bytes.data(), image.bytes.size());
  for (int i = 0; i < kEntries; ++i) {
    zip.setCallback(
        i,
        [](uintptr_t index) {
          calls[index].fetch_add(1);
          started.fetch_add(1);
          gate->Wait();
        },
        static_cast<uintptr_t>(i));
  }
  zip.load(-1);
  // All three workers are held inside callbacks; the rest stays queued.
  ASSERT_TRUE(WaitFor([] { return started.load() == 3; }));
  std::set<int> running;
  for (int i = 0; i < kEntries; ++i) {
    if (calls[i].load() == 1) running.insert(i);
  }
  ASSERT_EQ(running.size(), 3u);

  // Cancelling one queued entry takes it out of the queue alone.
  int queuedOne = kEntries - 1;
  DecompressionPool::Cancel(zip.getEntry(queuedOne));
  EXPECT_FALSE(zip.isBusy(queuedOne));
  EXPECT_TRUE(zip.isAnyBusy(false));

  // The running entries can only finish once the cancel's pump runs this
  // job.
  MainThreadQueue::Post([] { gate->Open(); });
  DecompressionPool::Cancel(nullptr);
  for (int i = 0; i < kEntries; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(zip.isBusy(i));
    EXPECT_EQ(zip.getData(i), nullptr);  // queued: never produced; running: own data freed
    EXPECT_EQ(calls[i].load(), running.count(i) ? 1 : 0);
  }

  // Cancelled entries load normally afterwards.
  zip.load(-1);
  EXPECT_FALSE(zip.isAnyBusy(true));
  for (int i = 0; i < kEntries; ++i) {
    EXPECT_FALSE(zip.isFailed(i));
    EXPECT_EQ(zip.getLoadedSize(i), 4000u);
    EXPECT_EQ(calls[i].load(), running.count(i) ? 2 : 1);
  }
}

TEST_F(ZipArchive, CancelDoesNotDeadlockWithJobsAndCallbacksThatQueue) {
  Watchdog watchdog(120);
  std::vector<uint8_t> text = MakeText(5000, 12);
  ZipTest::Image image = BuildZip({{"a", text, 8}, {"b", text, 8}, {"c", text, 0}});
  Zip::Handle zip;
  zip.open(image.bytes.data(), image.bytes.size());

  static Zip::Handle* handle = nullptr;
  static std::atomic<bool> entered{false};
  handle = &zip;
  entered = false;
  // A's callback needs a main-thread job to run (only the cancel's pump can
  // run it) and that job queues C; then the callback itself queues B from
  // the worker.
  zip.setCallback(
      0,
      [](uintptr_t) {
        entered = true;
        std::future<void> job = MainThreadQueue::Post([] { handle->load(2); });
        job.wait();
        DecompressionPool::Queue(handle->getEntry(1));
      },
      0);
  zip.load(0);
  ASSERT_TRUE(WaitFor([] { return entered.load(); }));

  DecompressionPool::Cancel(zip.getEntry(0));
  EXPECT_FALSE(zip.isBusy(0));
  EXPECT_EQ(zip.getData(0), nullptr);
  EXPECT_FALSE(zip.isAnyBusy(true));
  EXPECT_TRUE(BytesEqual(zip.getData(1), text));
  EXPECT_TRUE(BytesEqual(zip.getData(2), text));
}

TEST_F(ZipArchive, HandleDestroyedWhileEntriesAreQueuedAndInFlight) {
  Watchdog watchdog(120);
  std::vector<EntryInput> inputs;
  for (int i = 0; i < 24; ++i)
    inputs.push_back({"e" + std::to_string(i), MakeText(60000, 300 + i), i % 4 == 0 ? 0 : 8});
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    // Image and handle on the heap so ASan sees any late access by a worker.
    auto image = std::make_unique<ZipTest::Image>(BuildZip(inputs));
    auto zip = std::make_unique<Zip::Handle>();
    zip->open(image->bytes.data(), image->bytes.size());
    std::vector<uint8_t> callerBuffer(60000);
    zip->load(5, callerBuffer.data());
    zip->load(-1);
    if (round % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    if (round % 5 == 2) DecompressionPool::Cancel(nullptr);
    zip.reset();
    image.reset();
  }
  EXPECT_EQ(native::testsupport::CountThreads("QZ-A_DecompThre"), 3);
}

// ---------------------------------------------------------------------------
// Damaged archives

TEST_F(ZipArchive, DamagedArchivesGiveDiagnosticsAndFailedEntries) {
  const std::vector<uint8_t> text = MakeText(30000, 13);
  const std::vector<uint8_t> small = MakeText(2000, 14);

  enum class Expect { kDone, kShort, kFailed };
  struct Case {
    const char* what;
    std::vector<EntryInput> entries;
    size_t cutTo;             // image size kept; 0 keeps it whole
    bool cutInCentral;        // cutTo counts from the central directory
    const char* openMessage;  // null: the archive opens cleanly
    int entryCount;
    std::vector<Expect> expect;  // per listed entry
    const char* loadMessage;     // printed while loading, or null
    uint32_t shortSize;          // loaded size of the kShort entry
  };
  auto lying = [&](std::optional<uint32_t> compressed, std::optional<uint32_t> uncompressed,
                   int method) {
    EntryInput e{"lie.txt", text, method};
    e.compressedSize = compressed;
    e.uncompressedSize = uncompressed;
    return e;
  };
  EntryInput badCrc{"crc.txt", text, 8};
  badCrc.crc = ZipTest::Crc32(text) ^ 0x1;
  EntryInput badCrcStored{"crc0.txt", small, 0};
  badCrcStored.crc = 0x12345678;
  EntryInput unknownMethod{"bz.txt", small, 12};
  EntryInput corrupt{"bad.txt", text, 8};
  corrupt.storedOverride = ZipTest::DeflateRaw(text);
  (*corrupt.storedOverride)[0] = 0xFF;  // reserved block type

  std::vector<Case> cases = {
      {"truncated central directory",
       {{"a.txt", text, 8}, {"b.txt", small, 0}},
       30,
       true,
       "## Zip::Handle::open - archive cut short",
       2,
       {Expect::kDone, Expect::kDone},
       nullptr,
       0},
      {"image cut inside deflated data",
       {{"b.txt", small, 0}, {"a.txt", text, 8}},
       2000 + 30 + 5 + 30 + 5 + 100,
       false,
       "## Zip::Handle::open - archive cut short",
       2,
       {Expect::kDone, Expect::kFailed},
       "data cut by the end of the archive (a.txt)",
       0},
      {"image cut inside stored data",
       {{"b.txt", small, 0}},
       30 + 5 + 1000,
       false,
       "## Zip::Handle::open - archive cut short",
       1,
       {Expect::kFailed},
       "data cut by the end of the archive (b.txt)",
       0},
      {"uncompressed size too large",
       {lying(std::nullopt, 40000, 8)},
       0,
       false,
       nullptr,
       1,
       {Expect::kShort},
       "short entry (lie.txt: 30000 of 40000 bytes)",
       30000},
      // A stored entry yields exactly its stored bytes.
      {"uncompressed size too large, stored",
       {lying(std::nullopt, 40000, 0)},
       0,
       false,
       nullptr,
       1,
       {Expect::kFailed},
       "recorded size 40000 differs from the 30000 stored bytes (lie.txt)",
       0},
      {"uncompressed size too small",
       {lying(std::nullopt, 20000, 8)},
       0,
       false,
       nullptr,
       1,
       {Expect::kFailed},
       "data longer than its recorded size (lie.txt)",
       0},
      {"uncompressed size 4 GiB",
       {lying(std::nullopt, 0xFFFFFFF0u, 8)},
       0,
       false,
       nullptr,
       1,
       {Expect::kFailed},
       "recorded size 4294967280 impossible for ",
       0},
      // The zip64 placeholder for the uncompressed size alone: the walk
      // goes on, the entry is refused.
      {"uncompressed size in zip64 form",
       {lying(std::nullopt, 0xFFFFFFFFu, 8), {"next.txt", small, 0}},
       0,
       false,
       nullptr,
       2,
       {Expect::kFailed, Expect::kDone},
       "zip64 archives are not supported (lie.txt)",
       0},
      {"compressed size too small",
       {lying(100, std::nullopt, 8), {"next.txt", small, 0}},
       0,
       false,
       "## Zip::Handle::open - unknown record",
       1,
       {Expect::kFailed},
       "compressed data ends early (lie.txt)",
       0},
      // The walk cannot go on, and the two sizes of the stored entry
      // disagree.
      {"compressed size past the end",
       {lying(0x7FFFFFFF, std::nullopt, 0)},
       0,
       false,
       "## Zip::Handle::open - archive cut short",
       1,
       {Expect::kFailed},
       "recorded size 30000 differs from the 2147483647 stored bytes (lie.txt)",
       0},
      {"bad CRC", {badCrc}, 0, false, nullptr, 1, {Expect::kFailed}, "CRC error (crc.txt: 0x", 0},
      {"bad CRC, stored",
       {badCrcStored},
       0,
       false,
       nullptr,
       1,
       {Expect::kFailed},
       "CRC error (crc0.txt: 0x",
       0},
      {"unknown method",
       {unknownMethod},
       0,
       false,
       nullptr,
       1,
       {Expect::kFailed},
       "unknown compression method 12 (bz.txt)",
       0},
      {"corrupt deflate data",
       {corrupt},
       0,
       false,
       nullptr,
       1,
       {Expect::kFailed},
       "inflate failed (bad.txt)",
       0},
      {"parent folder in the name",
       {{"../../x/evil.txt", small, 8}},
       0,
       false,
       "## Zip::Handle::open - unsafe entry name refused (../../x/evil.txt)",
       1,
       {Expect::kFailed},
       "unsafe entry name (evil.txt)",
       0},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipTest::Image image = BuildZip(c.entries);
    size_t keep = image.bytes.size();
    if (c.cutTo != 0) keep = (c.cutInCentral ? image.centralOffset : 0) + c.cutTo;
    ASSERT_LT(keep, image.bytes.size() + 1);
    // The cut image sits at the very end of its allocation so ASan sees any
    // read past it.
    auto exact = std::make_unique<uint8_t[]>(keep);
    std::memcpy(exact.get(), image.bytes.data(), keep);

    for (bool callerBuffer : {false, true}) {
      SCOPED_TRACE(callerBuffer ? "caller buffer" : "own buffer");
      Zip::Handle zip;
      native::testing::LogCapture logged;
      bool complete = zip.open(exact.get(), keep);
      std::string out = logged.Text();
      bool walkBroken = c.openMessage != nullptr && (Contains(c.openMessage, "archive cut short") ||
                                                     Contains(c.openMessage, "unknown record"));
      EXPECT_EQ(complete, !walkBroken);
      if (c.openMessage) {
        EXPECT_TRUE(Contains(out, c.openMessage)) << out;
      } else {
        EXPECT_EQ(out, "");
      }
      ASSERT_EQ(zip.getCount(), c.entryCount);

      std::vector<std::vector<uint8_t>> buffers;
      for (int i = 0; i < zip.getCount(); ++i) {
        buffers.emplace_back(callerBuffer ? std::min<uint32_t>(zip.getSize(i), 1u << 20) : 0, 0xCD);
      }
      logged.Clear();
      for (int i = 0; i < zip.getCount(); ++i) {
        // A caller buffer must hold the recorded size; skip that for the
        // 4 GiB lie.
        bool give = callerBuffer && zip.getSize(i) <= (1u << 20);
        zip.load(i, give ? buffers[static_cast<size_t>(i)].data() : nullptr);
      }
      EXPECT_FALSE(zip.isAnyBusy(true));
      out = logged.Text();
      if (c.loadMessage) {
        EXPECT_TRUE(
            Contains(out, std::string("## DecompressionPool::Decompress - ") + c.loadMessage))
            << out;
      }

      for (int i = 0; i < zip.getCount(); ++i) {
        SCOPED_TRACE(i);
        const Zip::Entry* e = zip.getEntry(i);
        Expect want = c.expect[static_cast<size_t>(i)];
        EXPECT_EQ(zip.isFailed(i), want == Expect::kFailed);
        uint32_t loaded = zip.getLoadedSize(i);
        if (want == Expect::kDone) {
          EXPECT_EQ(loaded, zip.getSize(i));
        } else if (want == Expect::kShort) {
          EXPECT_EQ(loaded, c.shortSize);
        }
        // What was produced is never stale: the tail is zero, never the
        // 0xCD of the caller's buffer or uninitialised heap.
        const uint8_t* data = zip.getData(i);
        if (data != nullptr) {
          // Own buffers always hold the recorded size.
          size_t size = e->callerBuffer ? buffers[static_cast<size_t>(i)].size() : zip.getSize(i);
          for (size_t k = loaded; k < size; ++k) {
            if (data[k] != 0) {
              ADD_FAILURE() << "byte " << k << " past the loaded size is " << int(data[k]);
              break;
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Sizes no data can back

// Largest output of a deflate stream per input byte, and the slack for
// tiny streams: what a deflated entry may claim.
constexpr uint64_t kDeflateBound = 1032;
constexpr uint64_t kDeflateSlack = 1024;

// What a load holds once it is done: bytes in large blocks, measured
// through the allocation hooks when the build has them.
void ExpectPeakAtMost(const TestAlloc::PeakMeter& meter, uint64_t limit) {
  if (TestAlloc::PeakMeter::Available()) {
    EXPECT_LE(meter.Peak(), limit);
  }
}

TEST_F(ZipArchive, StoredEntryWhoseRecordedSizeDiffersFailsWithoutAllocating) {
  const std::vector<uint8_t> noise = ZipTest::MakeNoise(960000, 21);
  const std::vector<uint8_t> text = MakeText(4000, 22);
  struct Case {
    const char* what;
    bool python;  // written by Python's zipfile, else by the zip tool
    uint32_t recorded;
    const char* message;
  } cases[] = {
      // Nearly the largest size the deflate bound would let 960 KB claim.
      {"zip tool, size far too large", false, 989760000u,
       "recorded size 989760000 differs from the 960000 stored bytes (noise.bin)"},
      {"zipfile, size far too large", true, 989760000u,
       "recorded size 989760000 differs from the 960000 stored bytes (noise.bin)"},
      {"zipfile, one byte too many", true, 960001u,
       "recorded size 960001 differs from the 960000 stored bytes (noise.bin)"},
      {"zip tool, one byte too few", false, 959999u,
       "recorded size 959999 differs from the 960000 stored bytes (noise.bin)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ToolFile> files = {{"data/noise.bin", noise, false},
                                         {"data/text.txt", text, false}};
    std::vector<uint8_t> archive =
        c.python ? ZipTest::ZipWithPython(files) : ZipTest::ZipWithTool(files, "-0");
    ASSERT_FALSE(archive.empty());
    ZipTest::SetLocalSizes(archive, "data/noise.bin", std::nullopt, c.recorded);

    Zip::Handle zip;
    native::testing::LogCapture logged;
    const bool complete = zip.open(archive.data(), archive.size());
    EXPECT_EQ(logged.Text(), "");
    EXPECT_TRUE(complete);
    ASSERT_EQ(zip.getCount(), 2);
    ASSERT_EQ(zip.getSize(0), c.recorded);

    TestAlloc::PeakMeter meter;
    logged.Clear();
    zip.load(-1);
    EXPECT_FALSE(zip.isAnyBusy(true));
    const std::string out = logged.Text();
    EXPECT_TRUE(Contains(out, std::string("## DecompressionPool::Decompress - ") + c.message))
        << out;
    EXPECT_FALSE(Contains(out, "short entry")) << out;
    EXPECT_TRUE(zip.isFailed(0));
    EXPECT_EQ(zip.getLoadedSize(0), 0u);
    EXPECT_EQ(zip.getData(0), nullptr);
    // The true entry beside it loads.
    EXPECT_FALSE(zip.isFailed(1));
    EXPECT_TRUE(BytesEqual(zip.getData(1), text));
    ExpectPeakAtMost(meter, 0);
  }
}

TEST_F(ZipArchive, Zip64ArchivesAreRefusedBeforeAnythingIsAllocated) {
  // Over 4 GiB / 1032 of stored data, so the deflate bound alone would let
  // the placeholder size through.
  const std::vector<uint8_t> noise = ZipTest::MakeNoise(5u << 20, 23);
  const std::vector<uint8_t> text = MakeText(20000, 24);
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
  } cases[] = {
      {"zip tool -fz", ZipTest::ZipWithTool({{"noise.bin", noise}, {"text.txt", text}}, "-fz")},
      {"zipfile force_zip64",
       ZipTest::ZipWithPython({{"noise.bin", noise, false}, {"text.txt", text, true}}, true)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.archive.empty());
    for (bool callerBuffer : {false, true}) {
      SCOPED_TRACE(callerBuffer ? "caller buffer" : "own buffer");
      Zip::Handle zip;
      native::testing::LogCapture logged;
      EXPECT_FALSE(zip.open(c.archive.data(), c.archive.size()));
      std::string out = logged.Text();
      EXPECT_EQ(out,
                "## Zip::Handle::open - zip64 archives are not supported (noise.bin at offset 0); "
                "the walk stops there\n");
      // The entry is listed so that finding it does not pass for a missing
      // file; nothing after it is.
      ASSERT_EQ(zip.getCount(), 1);
      EXPECT_EQ(zip.find("noise.bin"), 0);
      // The synchronous reader refuses it too.
      std::vector<uint8_t> small(64);
      logged.Clear();
      EXPECT_EQ(Zip::InflateEntry(small.data(), c.archive.data(), c.archive.size()), -1);
      EXPECT_EQ(logged.Text(), "## Zip::InflateEntry - zip64 archives are not supported\n");

      std::vector<uint8_t> buffer(64, 0xCD);
      TestAlloc::PeakMeter meter;
      logged.Clear();
      zip.load(0, callerBuffer ? buffer.data() : nullptr);
      EXPECT_FALSE(zip.isBusy(0, true));
      out = logged.Text();
      EXPECT_EQ(out,
                "## DecompressionPool::Decompress - zip64 archives are not supported "
                "(noise.bin)\n");
      EXPECT_TRUE(zip.isFailed(0));
      EXPECT_EQ(zip.getLoadedSize(0), 0u);
      EXPECT_EQ(zip.getData(0), callerBuffer ? buffer.data() : nullptr);
      // The placeholder says nothing about the caller's buffer: untouched.
      EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xCD));
      ExpectPeakAtMost(meter, 0);
    }
  }
}

TEST_F(ZipArchive, LyingEntriesLoadedTogetherStayWithinTheArchiveBound) {
  Watchdog watchdog(120);
  // Stored and deflated entries that each claim (nearly) the most their
  // stored bytes could give through deflate, loaded at once on all three
  // workers.
  std::vector<ToolFile> files;
  std::vector<std::vector<uint8_t>> contents;
  for (int i = 0; i < 6; ++i) {
    const bool deflate = i % 2 == 1;
    contents.push_back(deflate ? MakeText(64000, 30 + i) : ZipTest::MakeNoise(64000, 30 + i));
    files.push_back({"e" + std::to_string(i) + ".bin", contents.back(), deflate});
  }
  std::vector<uint8_t> archive = ZipTest::ZipWithPython(files);
  ASSERT_FALSE(archive.empty());
  uint64_t deflatedClaims = 0;
  std::vector<uint32_t> claims;
  for (const ToolFile& f : files) {
    const size_t at = ZipTest::SetLocalSizes(archive, f.name, std::nullopt, std::nullopt);
    const uint64_t stored = ZipTest::LocalCompressedSize(archive, at);
    const uint32_t claim = static_cast<uint32_t>(stored * kDeflateBound);
    ZipTest::SetLocalSizes(archive, f.name, std::nullopt, claim);
    claims.push_back(claim);
    if (f.deflate) deflatedClaims += claim;
  }

  Zip::Handle zip;
  ASSERT_TRUE(zip.open(archive.data(), archive.size()));
  ASSERT_EQ(zip.getCount(), 6);
  TestAlloc::PeakMeter meter;
  native::testing::LogCapture logged;
  zip.load(-1);
  EXPECT_FALSE(zip.isAnyBusy(true));
  const std::string out = logged.Text();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const size_t k = static_cast<size_t>(i);
    if (files[k].deflate) {
      // Within the deflate bound: allocated, inflated, reported short.
      EXPECT_FALSE(zip.isFailed(i));
      EXPECT_EQ(zip.getLoadedSize(i), 64000u);
      EXPECT_TRUE(BytesEqual(zip.getData(i), contents[k]));
      EXPECT_TRUE(Contains(out, "short entry (" + files[k].name + ": 64000 of " +
                                    std::to_string(claims[k]) + " bytes)"))
          << out;
    } else {
      EXPECT_TRUE(zip.isFailed(i));
      EXPECT_EQ(zip.getData(i), nullptr);
    }
  }
  // Only the deflated entries' claims were allocated, and no more than the
  // archive's own size times the bound.
  ExpectPeakAtMost(meter, deflatedClaims + kDeflateSlack * 6);
  ExpectPeakAtMost(meter, archive.size() * kDeflateBound);
  if (TestAlloc::PeakMeter::Available()) {
    EXPECT_GE(meter.Peak(), deflatedClaims);
  }
}

}  // namespace
