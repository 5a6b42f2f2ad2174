#include "common/source/system/memory/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace Memory {
namespace {

using Header = Manager::BlockHeader;

TEST(MemoryAllocTest, GivesCHeapMemoryWithTheRequestedAlignment) {
  for (size_t alignment :
       {size_t{0}, size_t{1}, size_t{16}, size_t{64}, size_t{4096}, size_t{48}}) {
    SCOPED_TRACE(alignment);
    void* p = Alloc(1000, alignment, 0x1234, 0x5678);
    ASSERT_NE(p, nullptr);
    if (alignment == 64 || alignment == 4096) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    }
    std::memset(p, 0xAB, 1000);
    // The file layer hands these buffers to code that releases them with
    // free(): AddressSanitizer reports a mismatched allocator here.
    std::free(p);
  }
  void* p = Alloc(0);
  EXPECT_NE(p, nullptr);
  Free(p);
  Free(nullptr);
}

class MemoryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Manager::Initialize(); }
  void TearDown() override {
    Manager::Finalize();
    Manager::SetPools(Manager::HeapPool(), Manager::HeapPool());
  }
};

TEST_F(MemoryManagerTest, ZeroSizeGivesOneFixedAddress) {
  void* a = Manager::Malloc(0, 64);
  void* b = Manager::MallocAligned(0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  Manager::Free(a);
  Manager::Free(nullptr);
  EXPECT_EQ(Manager::GetStats().liveBlocks, 0u);
  EXPECT_EQ(Manager::Malloc(0), a);
}

TEST_F(MemoryManagerTest, AlignsAndRecordsEachBlock) {
  struct Case {
    size_t size, alignment, effective;
  };
  const std::vector<Case> cases = {
      {100, 64, 64}, {1, 0, 16}, {1, 8, 16}, {33, 32, 32}, {4096, 4096, 4096}, {10, 48, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " @ " << c.alignment);
    auto* p = static_cast<unsigned char*>(Manager::Malloc(c.size, c.alignment));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.effective, 0u);
    const Header* h = Manager::HeaderOf(p);
    EXPECT_EQ(h->size, c.size);
    EXPECT_EQ(h->total, c.size + c.effective + sizeof(Header));
    // The user memory lies inside the raw allocation, behind the header.
    auto* raw = static_cast<unsigned char*>(h->raw);
    EXPECT_GE(reinterpret_cast<const unsigned char*>(h), raw);
    EXPECT_LE(p + c.size, raw + h->total);
    std::memset(p, 0x5A, c.size);
    Manager::Free(p);
  }
  const Manager::Stats s = Manager::GetStats();
  EXPECT_EQ(s.liveBlocks + s.smallCount + s.smallBytes + s.largeCount + s.largeBytes, 0u);
}

TEST_F(MemoryManagerTest, SizeDecidesThePoolAndCountersFollow) {
  void* small = Manager::Malloc(4096);
  void* large = Manager::Malloc(5000);
  void* alignedLarge = Manager::MallocAligned(5000);
  EXPECT_EQ(Manager::HeaderOf(small)->pool, Manager::kSmallPool);
  EXPECT_EQ(Manager::HeaderOf(large)->pool, Manager::kLargePool);
  EXPECT_EQ(Manager::HeaderOf(alignedLarge)->pool, Manager::kSmallPool);

  const size_t h = sizeof(Header);
  Manager::Stats s = Manager::GetStats();
  EXPECT_EQ(s.smallCount, 2u);
  EXPECT_EQ(s.smallBytes, (4096 + 16 + h) + (5000 + 16 + h));
  EXPECT_EQ(s.largeCount, 1u);
  EXPECT_EQ(s.largeBytes, 5000 + 16 + h);
  EXPECT_EQ(s.liveBlocks, 3u);

  Manager::Free(small);
  s = Manager::GetStats();
  EXPECT_EQ(s.smallCount, 1u);
  EXPECT_EQ(s.smallBytes, 5000 + 16 + h);
  Manager::Free(large);
  Manager::Free(alignedLarge);
  s = Manager::GetStats();
  EXPECT_EQ(s.smallCount + s.largeCount + s.smallBytes + s.largeBytes + s.liveBlocks, 0u);
}

// Pools that refuse requests, counting what reaches them.
int g_smallCalls = 0, g_largeCalls = 0;
void* Refuse(size_t) {
  ++g_smallCalls;
  return nullptr;
}
void* RefuseLarge(size_t) {
  ++g_largeCalls;
  return nullptr;
}
void NoRelease(void*) {}

TEST_F(MemoryManagerTest, RefusedRequestsFallBackThenFail) {
  g_smallCalls = g_largeCalls = 0;
  const Manager::Stats before = Manager::GetStats();
  ASSERT_TRUE(Manager::SetPools({Refuse, NoRelease}, Manager::HeapPool()));
  void* p = Manager::Malloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Manager::HeaderOf(p)->pool, Manager::kLargePool);
  EXPECT_EQ(g_smallCalls, 1);
  EXPECT_EQ(Manager::GetStats().smallMisses - before.smallMisses, 1u);
  EXPECT_FALSE(Manager::SetPools(Manager::HeapPool(), Manager::HeapPool()));  // a block is live
  Manager::Free(p);

  ASSERT_TRUE(Manager::SetPools({Refuse, NoRelease}, {RefuseLarge, NoRelease}));
  native::testing::LogCapture logged;
  EXPECT_EQ(Manager::Malloc(100), nullptr);
  EXPECT_EQ(Manager::Malloc(5000), nullptr);  // skips the small pool
  EXPECT_EQ(logged.Text(),
            "## Memory::Manager::Malloc(100) - standard heap allocate failed.\n"
            "## Memory::Manager::Malloc(5000) - standard heap allocate failed.\n");
  EXPECT_EQ(g_smallCalls, 2);
  EXPECT_EQ(g_largeCalls, 2);
  const Manager::Stats s = Manager::GetStats();
  EXPECT_EQ(s.smallMisses - before.smallMisses, 2u);
  EXPECT_EQ(s.failures - before.failures, 2u);
  EXPECT_EQ(s.liveBlocks, 0u);
}

TEST_F(MemoryManagerTest, ImpossibleSizesFailWithoutOverflow) {
  const size_t failuresBefore = Manager::GetStats().failures;
  native::testing::LogCapture logged;
  EXPECT_EQ(Manager::Malloc(SIZE_MAX - 8), nullptr);
  EXPECT_EQ(Manager::Malloc(100, SIZE_MAX), nullptr);
  EXPECT_EQ(Manager::GetStats().failures - failuresBefore, 2u);
}

TEST_F(MemoryManagerTest, FreesInAnyOrderAndFinalizeReleasesTheRest) {
  std::vector<void*> blocks;
  for (size_t i = 1; i <= 8; ++i) blocks.push_back(Manager::Malloc(i * 700));
  // Unlink the oldest, the newest and one in the middle.
  Manager::Free(blocks[0]);
  Manager::Free(blocks[7]);
  Manager::Free(blocks[3]);
  EXPECT_EQ(Manager::GetStats().liveBlocks, 5u);
  // Walk the live list both ways from a middle block.
  const Header* h = Manager::HeaderOf(blocks[4]);
  EXPECT_EQ(h->prev, Manager::HeaderOf(blocks[2]));
  EXPECT_EQ(h->next, Manager::HeaderOf(blocks[5]));
  // Finalize frees the five live blocks (AddressSanitizer's leak check
  // would report any it missed) and leaves the counters at zero.
  Manager::Finalize();
  const Manager::Stats s = Manager::GetStats();
  EXPECT_EQ(s.liveBlocks + s.smallCount + s.largeCount + s.smallBytes + s.largeBytes, 0u);
  // Without the lock the manager still works.
  void* p = Manager::Malloc(10);
  ASSERT_NE(p, nullptr);
  Manager::Free(p);
}

TEST_F(MemoryManagerTest, ThreadsShareTheManager) {
  constexpr int kThreads = 8, kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> mine;
      for (int i = 0; i < kRounds; ++i) {
        const size_t size = static_cast<size_t>((i * 37 + t * 11) % 9000 + 1);
        auto* p = static_cast<unsigned char*>(i % 2 ? Manager::Malloc(size, 32)
                                                    : Manager::MallocAligned(size));
        p[0] = p[size - 1] = static_cast<unsigned char>(t);
        mine.push_back(p);
        if (i % 3 == 2) {
          Manager::Free(mine.front());
          mine.erase(mine.begin());
        }
      }
      for (void* p : mine) Manager::Free(p);
    });
  }
  for (std::thread& th : threads) th.join();
  const Manager::Stats s = Manager::GetStats();
  EXPECT_EQ(s.liveBlocks + s.smallCount + s.largeCount + s.smallBytes + s.largeBytes, 0u);
}

}  // namespace
}  // namespace Memory
