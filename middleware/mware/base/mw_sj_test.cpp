#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

struct RbfFixture {
  explicit RbfFixture(uint32_t buffer, uint32_t extra, int32_t use_cs = 1) {
    const MwSjRbfConfig config{use_cs, buffer, extra, 8, "test"};
    work.resize(mwSjRbf_CalculateWorkAreaSize(&config));
    sj = mwSjRbf_CreateWithWork(&config, work.data(), work.size());
  }
  ~RbfFixture() {
    if (sj != nullptr) mwSj_Destroy(sj);
  }
  MwSjRbf* rbf() const { return reinterpret_cast<MwSjRbf*>(sj); }
  std::vector<uint8_t> work;
  MwSj* sj = nullptr;
};

// Moves the ring's positions to offset by passing offset bytes through.
void Advance(MwSj* sj, uint32_t offset) {
  SjChunk c;
  mwSj_GetChunk(sj, 0, offset, &c);
  mwSj_PutChunk(sj, 1, &c);
  mwSj_GetChunk(sj, 1, offset, &c);
  mwSj_PutChunk(sj, 0, &c);
}

TEST(MwSjRbfTest, DataPutAcrossTheEndIsMirroredAndReadInOnePiece) {
  RbfFixture f(1024, 64);
  ASSERT_NE(f.sj, nullptr);
  Advance(f.sj, 1000);
  uint8_t* buffer = f.rbf()->buffer;
  SjChunk space;
  mwSj_GetChunk(f.sj, 0, 80, &space);
  ASSERT_EQ(space.data, buffer + 1000);
  ASSERT_EQ(space.size, 80u);
  for (uint32_t i = 0; i < 80; ++i) space.data[i] = static_cast<uint8_t>(i + 1);
  mwSj_PutChunk(f.sj, 1, &space);
  // The last 56 bytes reach offsets 0 to 55.
  for (uint32_t i = 0; i < 56; ++i) ASSERT_EQ(buffer[i], i + 25) << i;
  SjChunk more;
  mwSj_GetChunk(f.sj, 0, 8, &more);
  ASSERT_EQ(more.data, buffer + 56);
  memset(more.data, 0xEE, 8);
  mwSj_PutChunk(f.sj, 1, &more);
  // Bytes at 56..63 are mirrored to 1080..1087.
  for (uint32_t i = 1080; i < 1088; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
  SjChunk data;
  mwSj_GetChunk(f.sj, 1, MW_SJ_ALL, &data);
  EXPECT_EQ(data.data, buffer + 1000);
  ASSERT_EQ(data.size, 88u);
  for (uint32_t i = 0; i < 80; ++i) ASSERT_EQ(data.data[i], i + 1) << i;
  for (uint32_t i = 80; i < 88; ++i) ASSERT_EQ(data.data[i], 0xEE) << i;
}

// A piece split off data that ran into the mirrored area begins past the
// end: it is given back to its line, and freed, like any other piece.
TEST(MwSjRbfTest, PiecesThatBeginPastTheEndGoBackAndAreFreed) {
  RbfFixture f(1024, 64);
  ASSERT_NE(f.sj, nullptr);
  Advance(f.sj, 1000);
  SjChunk space;
  mwSj_GetChunk(f.sj, 0, 80, &space);
  mwSj_PutChunk(f.sj, 1, &space);
  SjChunk data, first, rest;
  mwSj_GetChunk(f.sj, 1, MW_SJ_ALL, &data);
  ASSERT_EQ(data.size, 80u);
  mwSj_SplitChunk(&data, 30, &first, &rest);
  ASSERT_EQ(rest.data, f.rbf()->buffer + 1030);
  mwSj_UngetChunk(f.sj, 1, &rest);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 1), 50u);
  SjChunk again;
  mwSj_GetChunk(f.sj, 1, MW_SJ_ALL, &again);
  EXPECT_EQ(again.data, f.rbf()->buffer + 6);
  EXPECT_EQ(again.size, 50u);
  mwSj_PutChunk(f.sj, 0, &first);
  mwSj_PutChunk(f.sj, 0, &rest);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 0), 1024u);
}

TEST(MwSjRbfTest, OnlyTheTailOfTheLastTakeGoesBack) {
  RbfFixture f(256, 16);
  SjChunk whole;
  mwSj_GetChunk(f.sj, 0, 100, &whole);
  SjChunk head, tail;
  mwSj_SplitChunk(&whole, 60, &head, &tail);
  mwSj_UngetChunk(f.sj, 0, &head);  // not the tail: ignored
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 0), 156u);
  mwSj_UngetChunk(f.sj, 0, &tail);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 0), 196u);
  EXPECT_EQ(f.rbf()->free_position, 60u);
  // A zero-sized take points at the position and changes nothing.
  SjChunk none;
  mwSj_GetChunk(f.sj, 0, 0, &none);
  EXPECT_EQ(none.data, f.rbf()->buffer + 60);
  EXPECT_EQ(none.size, 0u);
  mwSj_PutChunk(f.sj, 1, &none);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 1), 0u);
  // Bad lines empty the chunk; foreign memory and overfilling are ignored.
  SjChunk bad = head;
  mwSj_PutChunk(f.sj, 2, &bad);
  EXPECT_EQ(bad.data, nullptr);
  uint8_t foreign[8];
  SjChunk outside{foreign, sizeof foreign};
  mwSj_PutChunk(f.sj, 1, &outside);
  mwSj_PutChunk(f.sj, 1, &head);  // 60 bytes taken: fine
  mwSj_PutChunk(f.sj, 1, &head);  // again: more than the buffer holds
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 1), 60u);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 5), 0u);
  mwSj_Reset(f.sj);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 0), 256u);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 1), 0u);
}

TEST(MwSjRbfTest, CreationRefusesSizesTheRingCannotWorkWith) {
  struct Case {
    uint32_t buffer, extra, alignment;
  };
  const Case cases[] = {{0, 0, 8}, {64, 65, 8}, {64, 8, 3}, {0xFFFFFFF0u, 0x20, 8}};
  mwtest::ErrorCapture capture;
  std::vector<uint8_t> work(4096);
  for (const Case& c : cases) {
    capture.Clear();
    const MwSjRbfConfig config{1, c.buffer, c.extra, c.alignment, "bad"};
    EXPECT_EQ(mwSjRbf_CreateWithWork(&config, work.data(), work.size()), nullptr) << c.buffer;
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"E2025020201:Invalid parameter."});
  }
  // A work area one byte short of the calculation for an odd start.
  capture.Clear();
  const MwSjRbfConfig config{1, 512, 64, 64, "short"};
  EXPECT_EQ(mwSjRbf_CreateWithWork(&config, work.data(), 600), nullptr);
  EXPECT_TRUE(capture.Has("E2025020101")) << capture.Dump();
}

// One producer thread writes a counting sequence in odd-sized pieces; one
// consumer thread reads it back in other pieces.
TEST(MwSjRbfTest, ProducerAndConsumerThreadsPassAStreamThrough) {
  RbfFixture f(4096, 512);
  ASSERT_NE(f.sj, nullptr);
  constexpr uint32_t kTotal = 1u << 20;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::thread producer([&] {
    uint32_t written = 0;
    uint32_t piece = 1;
    while (written < kTotal && std::chrono::steady_clock::now() < deadline) {
      SjChunk space;
      piece = piece % 509 + 7;
      mwSj_GetChunk(f.sj, 0, std::min(piece, kTotal - written), &space);
      if (space.size == 0) {
        std::this_thread::yield();
        continue;
      }
      for (uint32_t i = 0; i < space.size; ++i) space.data[i] = static_cast<uint8_t>(written + i);
      written += space.size;
      mwSj_PutChunk(f.sj, 1, &space);
    }
  });
  uint32_t read = 0;
  uint32_t piece = 3;
  bool intact = true;
  while (read < kTotal && std::chrono::steady_clock::now() < deadline) {
    SjChunk data;
    piece = piece % 777 + 5;
    mwSj_GetChunk(f.sj, 1, piece, &data);
    if (data.size == 0) {
      std::this_thread::yield();
      continue;
    }
    for (uint32_t i = 0; i < data.size; ++i) {
      intact = intact && data.data[i] == static_cast<uint8_t>(read + i);
    }
    read += data.size;
    mwSj_PutChunk(f.sj, 0, &data);
  }
  producer.join();
  EXPECT_EQ(read, kTotal);
  EXPECT_TRUE(intact);
  EXPECT_EQ(f.rbf()->counters[3], kTotal);
}

struct UniFixture {
  UniFixture(int32_t merge, int32_t nodes) {
    const MwSjUniConfig config{1, merge, nodes};
    work.resize(mwSjUni_CalculateWorkAreaSize(&config));
    sj = mwSjUni_CreateWithWork(&config, work.data(), work.size());
  }
  ~UniFixture() {
    if (sj != nullptr) mwSj_Destroy(sj);
  }
  std::vector<uint8_t> work;
  MwSj* sj = nullptr;
};

TEST(MwSjUniTest, MergeDecidesWhetherChunksGrowAndSplit) {
  uint8_t data[64];
  for (int32_t merge : {0, 1}) {
    UniFixture f(merge, 4);
    ASSERT_NE(f.sj, nullptr);
    SjChunk a{data, 16}, b{data + 16, 16};
    mwSj_PutChunk(f.sj, 1, &a);
    mwSj_PutChunk(f.sj, 1, &b);  // continues a
    EXPECT_EQ(mwSj_GetDataSize(f.sj, 1), 32u);
    EXPECT_EQ(mwSjUni_GetNumFreeNodes(f.sj), merge == 1 ? 3 : 2) << merge;
    SjChunk got;
    mwSj_GetChunk(f.sj, 1, 10, &got);
    if (merge == 1) {
      EXPECT_EQ(got.data, data);
      EXPECT_EQ(got.size, 10u);
    } else {
      EXPECT_EQ(got.data, nullptr);  // the first chunk is larger than asked
    }
    mwSj_GetChunk(f.sj, 1, MW_SJ_ALL, &got);
    EXPECT_EQ(got.size, merge == 1 ? 22u : 16u);
    // Ungot in front: it joins the first chunk when it ends where it begins.
    mwSj_UngetChunk(f.sj, 1, &got);
    EXPECT_EQ(mwSj_GetDataSize(f.sj, 1), merge == 1 ? 22u : 32u);
    mwSj_GetChunk(f.sj, 1, MW_SJ_ALL, &got);
    EXPECT_EQ(got.data, merge == 1 ? data + 10 : data);
  }
}

TEST(MwSjUniTest, FullNodePoolDropsChunksAndResetFreesEveryLine) {
  UniFixture f(0, 3);
  uint8_t data[64];
  SjChunk chunks[4] = {{data, 1}, {data + 8, 1}, {data + 16, 1}, {data + 24, 1}};
  mwSj_PutChunk(f.sj, 0, &chunks[0]);
  mwSj_PutChunk(f.sj, 2, &chunks[1]);
  mwSj_UngetChunk(f.sj, 3, &chunks[2]);
  EXPECT_EQ(mwSjUni_GetNumFreeNodes(f.sj), 0);
  mwSj_PutChunk(f.sj, 1, &chunks[3]);  // dropped
  mwSj_UngetChunk(f.sj, 1, &chunks[3]);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 1), 0u);
  mwSj_PutChunk(f.sj, 4, &chunks[3]);  // no such line
  mwSj_PutChunk(f.sj, -1, &chunks[3]);
  EXPECT_EQ(mwSj_GetDataSize(f.sj, 4), 0u);
  mwSj_Reset(f.sj);
  EXPECT_EQ(mwSjUni_GetNumFreeNodes(f.sj), 3);
  for (int line = 0; line < 4; ++line) EXPECT_EQ(mwSj_GetDataSize(f.sj, line), 0u);
}

TEST(MwSjHeapTest, JointsMadeFromAHeapFitTheirWorkSizeAndFreeOnDestroy) {
  mwHeap_Initialize();
  for (int32_t kind : {MW_HEAP_KIND_FRONT, MW_HEAP_KIND_BACK}) {
    const MwSjAllocConfig alloc{1, kind};
    const size_t need =
        mwSjRbf_CalculateWorkSize(1000, 100, 32, &alloc) + mwSjUni_CalculateWorkSize(1, 10, &alloc);
    std::vector<uint8_t> memory(mwHeap_CalculateHeapOverhead() + need);
    MwHeap* heap = mwHeap_Create(memory.data(), memory.size());
    ASSERT_NE(heap, nullptr);
    const size_t initial = mwHeap_GetUsedSize(heap);
    MwSj* ring = mwSjRbf_CreateWithConfig(&heap->interface, 1000, 100, 32, "ring", &alloc);
    MwSj* list = mwSjUni_CreateWithConfig(&heap->interface, 1, 10, &alloc);
    ASSERT_NE(ring, nullptr) << kind;
    ASSERT_NE(list, nullptr) << kind;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(reinterpret_cast<MwSjRbf*>(ring)->buffer) % 32, 0u);
    EXPECT_EQ(mwSj_GetDataSize(ring, 0), 1000u);
    EXPECT_EQ(mwSjUni_GetNumFreeNodes(list), 10);
    mwSj_Destroy(ring);
    mwSj_Destroy(list);
    EXPECT_EQ(mwHeap_GetUsedSize(heap), initial);
  }
  // A heap without room: the allocation failure is reported.
  alignas(8) uint8_t small[512];
  MwHeap* heap = mwHeap_Create(small, sizeof small);
  ASSERT_NE(heap, nullptr);
  mwtest::ErrorCapture capture;
  EXPECT_EQ(mwSjRbf_Create(&heap->interface, 4096, 64, 8, "big"), nullptr);
  EXPECT_EQ(mwSjUni_Create(&heap->interface, 1, 1000), nullptr);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"E09021703B:Failed to allocate memory.",
                                      "E09021217B:Failed to allocate memory."}));
  mwHeap_Finalize();
}

}  // namespace
