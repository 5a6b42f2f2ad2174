#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_heapobject.h"
#include "middleware/mware/base/mw_random.h"
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

class MwHeapTest : public ::testing::Test {
 protected:
  void SetUp() override { mwHeap_Initialize(); }
  void TearDown() override { mwHeap_Finalize(); }

  // A heap over memory_ whose free region holds exactly region bytes. The
  // heap starts start_offset bytes (a multiple of 8) past a 64-byte boundary,
  // so placement of aligned blocks does not hang on where malloc put memory_.
  MwHeap* MakeHeap(size_t region, size_t start_offset = 0) {
    constexpr size_t kBoundary = 64;
    const size_t size = mwHeap_CalculateHeapOverhead() - 7 + region;
    memory_.assign(size + 2 * kBoundary, 0);  // room to reach a boundary, then the offset
    auto* start = static_cast<uint8_t*>(mwAlignPtr(memory_.data(), kBoundary)) + start_offset;
    MwHeap* heap = mwHeap_Create(start, size);
    EXPECT_NE(heap, nullptr);
    if (heap != nullptr) {
      EXPECT_EQ(RegionSize(heap), region) << "memory start not 8-aligned";
    }
    return heap;
  }
  static size_t RegionSize(MwHeap* heap) {
    for (MwHeapBlock* b = heap->first; b != nullptr; b = b->next) {
      if (b->kind == 0) return b->size;
    }
    return 0;
  }
  static int BlockCount(MwHeap* heap) {
    int n = 0;
    for (MwHeapBlock* b = heap->first; b != nullptr; b = b->next) ++n;
    return n;
  }

  void RunMixedTraffic(size_t start_offset);

  std::vector<uint8_t> memory_;
};

constexpr size_t kBlockHead = MW_HEAP_BLOCK_HEAD_SIZE;

TEST_F(MwHeapTest, CreateRefusesMemoryWithoutRoomForTheHeadAndItsRegion) {
  alignas(8) uint8_t memory[512];
  const size_t minimum = mwHeap_CalculateHeapOverhead() - 7;
  EXPECT_EQ(mwHeap_Create(nullptr, sizeof memory), nullptr);
  EXPECT_EQ(mwHeap_Create(memory, 24), nullptr);
  EXPECT_EQ(mwHeap_Create(memory, minimum - 1), nullptr);
  MwHeap* heap = mwHeap_Create(memory, minimum);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(RegionSize(heap), 0u);
  // An unaligned start is aligned up; the skipped bytes count against size.
  EXPECT_EQ(mwHeap_Create(memory + 1, minimum), nullptr);
  heap = mwHeap_Create(memory + 1, minimum + 7);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap) % 8, 0u);
}

TEST_F(MwHeapTest, FrontRequestsMustLeaveTheRegionItsHead) {
  MwHeap* heap = MakeHeap(kBlockHead + 64);
  MwHeapInterface* a = &heap->interface;
  // Exactly the region, or too little room behind for a new head: null.
  EXPECT_EQ(mwHeap_AllocateFront(a, kBlockHead + 64, "x", 8), nullptr);
  EXPECT_EQ(mwHeap_AllocateFront(a, 65, "x", 8), nullptr);
  EXPECT_EQ(mwHeap_AllocateFront(a, -1, "x", 8), nullptr);
  // 64 bytes leave exactly a head for an empty region.
  void* block = mwHeap_AllocateFront(a, 64, "x", 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(RegionSize(heap), 0u);
  EXPECT_EQ(mwHeap_AllocateFront(a, 0, "x", 8), nullptr);
  EXPECT_EQ(mwHeap_Free(a, block), 64);
  EXPECT_EQ(RegionSize(heap), kBlockHead + 64);
}

TEST_F(MwHeapTest, FreedFrontBlocksJoinTheRegionWhenNothingInUseFollows) {
  struct Case {
    const char* name;
    int order[3];  // blocks A, B, C freed in this order; C is the last front block
  };
  const Case cases[] = {
      {"A then B then C", {0, 1, 2}},
      {"C then B then A", {2, 1, 0}},
      {"B then A then C", {1, 0, 2}},
      {"A then C then B", {0, 2, 1}},
  };
  for (const Case& c : cases) {
    MwHeap* heap = MakeHeap(4096);
    MwHeapInterface* a = &heap->interface;
    const size_t initial = mwHeap_GetUsedSize(heap);
    void* blocks[3] = {mwHeap_AllocateFront(a, 100, "A", 8), mwHeap_AllocateFront(a, 200, "B", 8),
                       mwHeap_AllocateFront(a, 300, "C", 8)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(mwHeap_Free(a, blocks[c.order[i]]), 100 * (c.order[i] + 1)) << c.name;
    }
    EXPECT_EQ(BlockCount(heap), 1) << c.name;
    EXPECT_EQ(RegionSize(heap), 4096u) << c.name;
    EXPECT_EQ(mwHeap_GetUsedSize(heap), initial) << c.name;
    EXPECT_GE(mwHeap_GetPeakSize(heap), initial + 600 + 3 * kBlockHead) << c.name;
  }
}

TEST_F(MwHeapTest, FreedMiddleBlockIsReusedOnlyForTheSameSize) {
  MwHeap* heap = MakeHeap(4096);
  MwHeapInterface* a = &heap->interface;
  void* first = mwHeap_AllocateFront(a, 100, "A", 8);
  void* middle = mwHeap_AllocateFront(a, 200, "B", 8);
  void* last = mwHeap_AllocateFront(a, 300, "C", 8);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(mwHeap_Free(a, middle), 200);
  void* other = mwHeap_AllocateFront(a, 199, "D", 8);
  EXPECT_GT(other, last);
  EXPECT_EQ(mwHeap_AllocateFront(a, 200, "E", 8), middle);
  EXPECT_GT(middle, first);
}

TEST_F(MwHeapTest, BackBlocksComeFromTheEndAndMergeWhenFreed) {
  MwHeap* heap = MakeHeap(4096);
  MwHeapInterface* a = &heap->interface;
  const size_t initial = mwHeap_GetUsedSize(heap);
  uint8_t* end = reinterpret_cast<uint8_t*>(heap) + heap->total_size;
  auto* x = static_cast<uint8_t*>(mwHeap_AllocateBack(a, 64, "X", 8));
  EXPECT_EQ(x + 64, end);
  auto* y = static_cast<uint8_t*>(mwHeap_AllocateBack(a, 61, "Y", 16));
  auto* z = static_cast<uint8_t*>(mwHeap_AllocateBack(a, 64, "Z", 8));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(y) % 16, 0u);
  EXPECT_LE(y + 61, x - kBlockHead);
  EXPECT_LE(z + 64, y - kBlockHead);
  // A front block lands before them all.
  auto* f = static_cast<uint8_t*>(mwHeap_AllocateFront(a, 64, "F", 8));
  EXPECT_LT(f + 64, z);
  EXPECT_EQ(mwHeap_Free(a, x), 64);
  EXPECT_EQ(mwHeap_Free(a, z), 64);  // joins the region
  EXPECT_EQ(BlockCount(heap), 4);    // F, region, Y, X
  // Y lies between the region and free X: it merges with both.
  EXPECT_EQ(mwHeap_Free(a, y), 61);
  EXPECT_EQ(BlockCount(heap), 2);
  EXPECT_EQ(mwHeap_Free(a, f), 64);
  EXPECT_EQ(BlockCount(heap), 1);
  EXPECT_EQ(RegionSize(heap), 4096u);
  EXPECT_EQ(mwHeap_GetUsedSize(heap), initial);
  // An empty back block has its payload at the heap's end and is still freed.
  mwtest::ErrorCapture capture;
  auto* empty = static_cast<uint8_t*>(mwHeap_AllocateBack(a, 0, "E", 8));
  EXPECT_EQ(empty, end);
  EXPECT_EQ(mwHeap_Free(a, empty), 0);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
  EXPECT_EQ(BlockCount(heap), 1);
  EXPECT_EQ(mwHeap_GetUsedSize(heap), initial);
}

TEST_F(MwHeapTest, PayloadsMeetTheirAlignmentAtBothEnds) {
  const size_t alignments[] = {0, 1, 8, 16, 64, 256, 4096};
  for (size_t alignment : alignments) {
    MwHeap* heap = MakeHeap(40000);  // six blocks at the largest alignment
    MwHeapInterface* a = &heap->interface;
    const size_t want = alignment < 8 ? 8 : alignment;
    for (int kind : {MW_HEAP_KIND_FRONT, MW_HEAP_KIND_BACK}) {
      for (int64_t size : {1, 13, 100}) {
        void* p = mwHeap_AllocateByKind(a, size, "t", alignment, kind);
        ASSERT_NE(p, nullptr) << alignment << " kind " << kind;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % want, 0u) << alignment << " kind " << kind;
      }
    }
  }
  MwHeap* heap = MakeHeap(1024);
  for (size_t bad : {size_t{3}, size_t{24}, size_t{8192}}) {
    EXPECT_EQ(mwHeap_AllocateFront(&heap->interface, 8, "t", bad), nullptr) << bad;
    EXPECT_EQ(mwHeap_AllocateBack(&heap->interface, 8, "t", bad), nullptr) << bad;
  }
}

TEST_F(MwHeapTest, BadRequestsAreReportedAndChangeNothing) {
  MwHeap* heap = MakeHeap(1024);
  MwHeapInterface* a = &heap->interface;
  auto* block = static_cast<uint8_t*>(mwHeap_AllocateFront(a, 32, "A", 8));
  ASSERT_NE(block, nullptr);
  const size_t used = mwHeap_GetUsedSize(heap);
  uint8_t* end = reinterpret_cast<uint8_t*>(heap) + heap->total_size;
  struct Case {
    void* pointer;
    const char* report;
  };
  const Case cases[] = {
      {nullptr, "E08062600H:Pointer was NULL."},
      {end + 1, "E08021402H:Bad pointer was appointed."},
      {block + 8, "E08021402H:Bad pointer was appointed."},
      {memory_.data() + memory_.size() + 64, "E08021402H:Bad pointer was appointed."},
  };
  mwtest::ErrorCapture capture;
  for (const Case& c : cases) {
    capture.Clear();
    EXPECT_EQ(mwHeap_Free(a, c.pointer), 0);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{c.report});
  }
  EXPECT_EQ(mwHeap_GetUsedSize(heap), used);
  EXPECT_EQ(mwHeap_Free(a, block), 32);
  capture.Clear();
  EXPECT_EQ(mwHeap_Free(a, block), 0);  // second free
  EXPECT_TRUE(capture.Has("E08021402H")) << capture.Dump();

  capture.Clear();
  EXPECT_EQ(mwHeap_AllocateByKind(a, 8, "t", 8, 3), nullptr);
  EXPECT_EQ(a->operations->allocate_dynamic(a, 8, "t", 8), nullptr);
  MwHeapOperations empty{};
  MwHeapInterface lacking{&empty};
  EXPECT_EQ(mwHeap_AllocateFront(&lacking, 8, "t", 8), nullptr);
  EXPECT_EQ(mwHeap_AllocateBack(nullptr, 8, "t", 8), nullptr);
  EXPECT_EQ(mwHeap_Free(&lacking, block), 0);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"E08032601H:Invalid allocation type.",
                                      "E2009030950:Dynamic memory allocation is not supported yet.",
                                      "E05063002H", "E05063003H", "E05063005H"}));
}

TEST_F(MwHeapTest, OwnedBlocksAreClearedAndFreedByPointerAndSize) {
  MwHeap* heap = MakeHeap(1024);
  const size_t initial = mwHeap_GetUsedSize(heap);
  auto* block = static_cast<uint8_t*>(mwHeap_AllocateOwned(40, &heap->interface, "O", 16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(mwHeap_AllocateOwned(-1, &heap->interface, "O", 16), nullptr);
  EXPECT_LE(mwHeap_GetUsedSize(heap) - initial, 40 + mwHeap_CalculateOwnedOverhead(16));
  mwHeap_FreeOwned(block, 40);
  EXPECT_EQ(mwHeap_GetUsedSize(heap), initial);
  void* other = mwHeap_AllocateOwned(8, &heap->interface, "O", 8);
  mwHeap_FreeWith(other, &heap->interface);
  EXPECT_EQ(BlockCount(heap), 1);
}

// A work size made of the overheads holds the blocks it was made for.
TEST_F(MwHeapTest, OverheadsCoverEveryBlockInEitherKind) {
  const size_t sizes[] = {1, 7, 8, 100, 333};
  const size_t alignments[] = {8, 32, 128};
  for (size_t alignment : alignments) {
    for (int kind : {MW_HEAP_KIND_FRONT, MW_HEAP_KIND_BACK}) {
      size_t region = 0;
      for (size_t s : sizes) region += s + mwHeap_CalculateBlockOverhead(alignment);
      // Any start: the heap memory itself at an odd address.
      std::vector<uint8_t> memory(mwHeap_CalculateHeapOverhead() + region + 1);
      MwHeap* heap = mwHeap_Create(memory.data() + 1, memory.size() - 1);
      ASSERT_NE(heap, nullptr);
      for (size_t s : sizes) {
        EXPECT_NE(
            mwHeap_AllocateByKind(&heap->interface, static_cast<int64_t>(s), "w", alignment, kind),
            nullptr)
            << "size " << s << " alignment " << alignment << " kind " << kind;
      }
    }
  }
}

class CountedObject : public MwHeapObject {
 public:
  explicit CountedObject(int* live) : live_(live) { ++*live_; }
  ~CountedObject() override { --*live_; }

 private:
  int* live_;
};
class LargerObject : public CountedObject {
 public:
  using CountedObject::CountedObject;
  uint8_t payload[200] = {};
};

// Deleting through the base finds the heap behind the most-derived object;
// a full heap gives null without constructing.
TEST_F(MwHeapTest, HeapObjectsAreFreedThroughTheirBaseWithTheirOwnSize) {
  MwHeap* heap = MakeHeap(mwHeapObject_CalculateWorkSize(sizeof(CountedObject)) +
                          mwHeapObject_CalculateWorkSize(sizeof(LargerObject)) + kBlockHead);
  const size_t empty = mwHeap_GetUsedSize(heap);
  int live = 0;
  CountedObject* small = new (&heap->interface, "MwSmall") CountedObject(&live);
  CountedObject* large = new (&heap->interface, "MwLarge") LargerObject(&live);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(live, 2);
  EXPECT_STREQ(heap->first->tag, "MwSmall");
  EXPECT_STREQ(heap->first->next->tag, "MwLarge");
  EXPECT_EQ(new (&heap->interface, "MwMore") LargerObject(&live), nullptr);
  EXPECT_EQ(new (nullptr, "MwNone") CountedObject(&live), nullptr);
  EXPECT_EQ(live, 2);
  mwtest::ErrorCapture capture;
  delete large;
  delete small;
  EXPECT_EQ(live, 0);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
  EXPECT_EQ(mwHeap_GetUsedSize(heap), empty);
}

// Random front and back traffic: payloads never overlap (each keeps its
// fill), and freeing everything leaves one region.
TEST_F(MwHeapTest, MixedTrafficKeepsPayloadsIntactAndReturnsToOneRegion) {
  for (size_t offset = 0; offset < 64; offset += 8) {
    SCOPED_TRACE(offset);
    RunMixedTraffic(offset);
    if (HasFatalFailure()) return;
  }
}

void MwHeapTest::RunMixedTraffic(size_t start_offset) {
  MwHeap* heap = MakeHeap(64 * 1024, start_offset);
  MwHeapInterface* a = &heap->interface;
  const size_t initial = mwHeap_GetUsedSize(heap);
  alignas(8) uint8_t rng_work[MW_RANDOM_WORK_SIZE];
  MwRandom* rng = mwRandom_Create(rng_work, sizeof rng_work);
  struct Live {
    uint8_t* p;
    size_t size;
    uint8_t fill;
  };
  std::vector<Live> live;
  // Empty blocks free with result 0 too, so a refused free shows only here.
  mwtest::ErrorCapture capture;
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || mwRandom_Next(rng) % 3 != 0) {
      const size_t size = mwRandom_Next(rng) % 700;
      const size_t alignment = size_t{8} << (mwRandom_Next(rng) % 4);
      const int kind = 1 + static_cast<int>(mwRandom_Next(rng) % 2);
      auto* p = static_cast<uint8_t*>(
          mwHeap_AllocateByKind(a, static_cast<int64_t>(size), "m", alignment, kind));
      if (p == nullptr) continue;  // full for now
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      const auto fill = static_cast<uint8_t>(step);
      memset(p, fill, size);
      live.push_back({p, size, fill});
    } else {
      const size_t i = mwRandom_Next(rng) % live.size();
      for (size_t k = 0; k < live[i].size; ++k) ASSERT_EQ(live[i].p[k], live[i].fill) << step;
      ASSERT_EQ(mwHeap_Free(a, live[i].p), static_cast<int64_t>(live[i].size));
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (const Live& l : live) {
    for (size_t k = 0; k < l.size; ++k) ASSERT_EQ(l.p[k], l.fill);
    ASSERT_EQ(mwHeap_Free(a, l.p), static_cast<int64_t>(l.size));
  }
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
  EXPECT_EQ(mwHeap_GetUsedSize(heap), initial);
  EXPECT_EQ(BlockCount(heap), 1);
  EXPECT_EQ(RegionSize(heap), 64u * 1024);
}

TEST_F(MwHeapTest, ThreadsShareOneHeapThroughTheLockedSlots) {
  MwHeap* heap = MakeHeap(256 * 1024);
  MwHeapInterface* a = &heap->interface;
  const size_t initial = mwHeap_GetUsedSize(heap);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([a, t] {
      for (int i = 0; i < 300; ++i) {
        const int64_t size = 16 + (i * 7 + t) % 200;
        auto* p =
            static_cast<uint8_t*>(mwHeap_AllocateByKind(a, size, "thread", 8, 1 + (i + t) % 2));
        if (p == nullptr) continue;
        memset(p, t, static_cast<size_t>(size));
        for (int64_t k = 0; k < size; ++k) {
          if (p[k] != t) ADD_FAILURE() << "block overwritten";
        }
        mwHeap_Free(a, p);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mwHeap_GetUsedSize(heap), initial);
  EXPECT_EQ(BlockCount(heap), 1);
}

TEST_F(MwHeapTest, ReleaseAllLeavesOneRegion) {
  MwHeap* heap = MakeHeap(2048);
  MwHeapInterface* a = &heap->interface;
  mwHeap_AllocateFront(a, 100, "A", 8);
  mwHeap_AllocateBack(a, 100, "B", 8);
  mwHeap_AllocateFront(a, 100, "C", 8);
  mwHeap_ReleaseAll(heap);
  EXPECT_EQ(BlockCount(heap), 1);
  EXPECT_EQ(RegionSize(heap), 2048u);
  EXPECT_NE(mwHeap_AllocateFront(a, 2048 - kBlockHead, "D", 8), nullptr);
}

TEST(MwHeapLibraryTest, LockedOperationsBeforeStartAreReported) {
  alignas(8) uint8_t memory[1024];
  MwHeap* heap = mwHeap_Create(memory, sizeof memory);
  ASSERT_NE(heap, nullptr);
  mwtest::ErrorCapture capture;
  void* p = mwHeap_AllocateFront(&heap->interface, 8, "t", 8);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"E08052300H:MW Heap is not initialized.",
                                      "E08052301H:MW Heap is not initialized."}));
  capture.Clear();
  EXPECT_EQ(heap->interface.operations->free_unlocked(&heap->interface, p), 8);
  mwHeap_Initialize();
  EXPECT_NE(mwHeap_AllocateFront(&heap->interface, 8, "t", 8), nullptr);
  mwHeap_Finalize();
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

}  // namespace
