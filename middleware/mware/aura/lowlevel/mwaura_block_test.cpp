#include "middleware/mware/aura/lowlevel/mwaura_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(AuraBlockTest, ChannelCountGivesOneTwoOrEightPointers) {
  const struct {
    int32_t channels;
    int32_t pointers;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 8}, {6, 8}, {8, 8}, {12, 8}};
  for (const auto& c : cases) {
    MwAuraBlock block;
    std::memset(&block, 0xA5, sizeof(block));
    mwAuraBlock_Init(&block, c.channels);
    EXPECT_EQ(block.num_pointers, c.pointers) << c.channels;
    EXPECT_EQ(block.capacity, 0);
    EXPECT_EQ(block.home, nullptr);
    EXPECT_EQ(block.next, nullptr);
    EXPECT_EQ(block.queued_in, nullptr);
    for (uint8_t* p : block.data) EXPECT_EQ(p, nullptr);
  }
}

TEST(AuraBlockTest, ConsumedBytesAreGivenBackBeforeAPointerChangesOrAReset) {
  uint8_t left[64];
  uint8_t right[64];
  uint8_t other[64];
  MwAuraBlock block;
  mwAuraBlock_Init(&block, 2);
  mwAuraBlock_Reset(&block, 48);
  mwAuraBlock_SetPointer(&block, 0, left);
  mwAuraBlock_SetPointer(&block, 1, right);
  mwAuraBlock_SetPointer(&block, 2, other);  // a two-pointer block has no third
  EXPECT_EQ(block.data[2], nullptr);

  EXPECT_EQ(mwAuraBlock_Consume(&block, 10), 10);
  EXPECT_EQ(block.data[0], left + 10);
  EXPECT_EQ(block.data[1], right + 10);
  EXPECT_EQ(block.remaining, 38);
  EXPECT_EQ(mwAuraBlock_Consume(&block, -5), 0);
  EXPECT_EQ(mwAuraBlock_Consume(&block, 100), 38);  // at most what remains
  EXPECT_EQ(block.data[0], left + 48);
  EXPECT_EQ(mwAuraBlock_GetConsumed(&block), 48);

  // Changing one pointer rewinds both, so the channels stay aligned; the
  // spent bytes are gone.
  mwAuraBlock_SetPointer(&block, 1, other);
  EXPECT_EQ(block.data[0], left);
  EXPECT_EQ(block.data[1], other);
  EXPECT_EQ(block.capacity, 0);
  EXPECT_EQ(block.remaining, 0);
  // Size 100 with 40 remaining: the pointers go back by 60 before the new
  // one is set; nothing consumed leaves the size alone.
  mwAuraBlock_Reset(&block, 100);
  mwAuraBlock_Consume(&block, 60);
  mwAuraBlock_SetPointer(&block, 1, right);
  EXPECT_EQ(block.data[0], left);
  EXPECT_EQ(block.data[1], right);
  mwAuraBlock_Reset(&block, 48);
  mwAuraBlock_SetPointer(&block, 1, other);
  EXPECT_EQ(block.remaining, 48);

  mwAuraBlock_Consume(&block, 16);
  mwAuraBlock_Reset(&block, 32);
  EXPECT_EQ(block.data[0], left);
  EXPECT_EQ(block.data[1], other);
  EXPECT_EQ(block.capacity, 32);
  EXPECT_EQ(block.remaining, 32);
  mwAuraBlock_Reset(&block, -1);
  EXPECT_EQ(block.capacity, 0);
}

std::vector<int32_t> g_block_notified;
void BlockNotified(void* user, int32_t index) {
  EXPECT_EQ(user, &g_block_notified);
  g_block_notified.push_back(index);
}

TEST(AuraBlockQueueTest, QueuesKeepOrderCountsAndBytesAndNotifyEveryAppend) {
  g_block_notified.clear();
  MwAuraBlockQueue queue;
  mwAuraBlockQueue_Init(&queue);
  mwAuraBlockQueue_SetNotify(&queue, BlockNotified, &g_block_notified);
  MwAuraBlock blocks[3];
  const int32_t sizes[3] = {100, 30, 7};
  for (int i = 0; i < 3; ++i) {
    mwAuraBlock_Init(&blocks[i], 1);
    mwAuraBlock_Reset(&blocks[i], sizes[i]);
  }
  ASSERT_EQ(mwAuraBlockQueue_Append(&queue, 2, &blocks[0]), MW_RESULT_OK);
  ASSERT_EQ(mwAuraBlockQueue_Append(&queue, 2, &blocks[1]), MW_RESULT_OK);
  ASSERT_EQ(mwAuraBlockQueue_Append(&queue, 0, &blocks[2]), MW_RESULT_OK);
  EXPECT_EQ(g_block_notified, (std::vector<int32_t>{2, 2, 0}));
  EXPECT_EQ(blocks[1].queue_index, 2);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&queue, 2), 2);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&queue, 2), 130);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&queue, 1), 0);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&queue, 0), 7);

  EXPECT_EQ(mwAuraBlockQueue_Peek(&queue, 2), &blocks[0]);
  MwAuraBlock* taken = mwAuraBlockQueue_Take(&queue, 2);
  ASSERT_EQ(taken, &blocks[0]);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&queue, 2), 30);
  // Partly used, then put back at the head of the queue it came from.
  mwAuraBlock_Consume(taken, 60);
  ASSERT_EQ(mwAuraBlockQueue_PutBack(&queue, taken), MW_RESULT_OK);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&queue, 2), 70);
  EXPECT_EQ(g_block_notified.size(), 3u);  // putting back does not notify
  EXPECT_EQ(mwAuraBlockQueue_Take(&queue, 2), &blocks[0]);
  EXPECT_EQ(mwAuraBlockQueue_Take(&queue, 2), &blocks[1]);
  EXPECT_EQ(mwAuraBlockQueue_Take(&queue, 2), nullptr);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&queue, 2), 0);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&queue, 2), 0);
  // The emptied queue takes blocks again at its tail.
  ASSERT_EQ(mwAuraBlockQueue_Append(&queue, 2, &blocks[1]), MW_RESULT_OK);
  EXPECT_EQ(mwAuraBlockQueue_Peek(&queue, 2), &blocks[1]);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&queue, 2), 30);
  EXPECT_EQ(mwAuraBlockQueue_Take(&queue, 2), &blocks[1]);
  EXPECT_EQ(mwAuraBlockQueue_Peek(&queue, 2), nullptr);
  EXPECT_EQ(queue.queues[2].head, nullptr);
  EXPECT_EQ(queue.queues[2].tail, nullptr);
}

TEST(AuraBlockQueueTest, BadIndicesAndBlocksAlreadyQueuedAreRefused) {
  MwAuraBlockQueue queue;
  mwAuraBlockQueue_Init(&queue);
  MwAuraBlock block;
  mwAuraBlock_Init(&block, 1);
  mwAuraBlock_Reset(&block, 10);
  for (int32_t bad : {-1, MW_AURA_BLOCK_QUEUES}) {
    EXPECT_EQ(mwAuraBlockQueue_Append(&queue, bad, &block), MW_RESULT_INVALID_PARAMETER);
    EXPECT_EQ(mwAuraBlockQueue_Take(&queue, bad), nullptr);
    EXPECT_EQ(mwAuraBlockQueue_GetCount(&queue, bad), 0);
  }
  EXPECT_EQ(mwAuraBlockQueue_Append(&queue, 1, nullptr), MW_RESULT_INVALID_PARAMETER);
  ASSERT_EQ(mwAuraBlockQueue_Append(&queue, 1, &block), MW_RESULT_OK);
  // A second append (to any queue) would link the block into a cycle.
  EXPECT_EQ(mwAuraBlockQueue_Append(&queue, 1, &block), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwAuraBlockQueue_Append(&queue, 3, &block), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwAuraBlockQueue_PutBack(&queue, &block), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&queue, 1), 1);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&queue, 1), 10);
  EXPECT_EQ(mwAuraBlockQueue_Take(&queue, 1), &block);
  EXPECT_EQ(mwAuraBlockQueue_Take(&queue, 1), nullptr);
}

TEST(AuraBlockQueueTest, HandingBackAppendsToTheHomeQueue) {
  MwAuraBlockQueue free_blocks;
  MwAuraBlockQueue user;
  mwAuraBlockQueue_Init(&free_blocks);
  mwAuraBlockQueue_Init(&user);
  MwAuraBlock block;
  mwAuraBlock_Init(&block, 2);
  mwAuraBlock_Reset(&block, 64);
  EXPECT_EQ(mwAuraBlock_HandBack(&block), MW_RESULT_INVALID_PARAMETER);  // no home yet
  mwAuraBlock_SetHome(&block, &free_blocks, 3);
  ASSERT_EQ(mwAuraBlockQueue_Append(&user, 1, &block), MW_RESULT_OK);
  ASSERT_EQ(mwAuraBlockQueue_Take(&user, 1), &block);
  ASSERT_EQ(mwAuraBlock_HandBack(&block), MW_RESULT_OK);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&free_blocks, 3), 1);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&user, 1), 0);
  EXPECT_EQ(block.queue_index, 3);
}

// Buffer blocks on five lists: order at both ends, counts, the unread
// totals of lists 2 to 4, refusals, and everything returned to list 0.
TEST(AuraBlockListsTest, ListsKeepOrderCountsAndUnreadTotals) {
  uint8_t memory[5][64];
  MwAuraBufferBlock blocks[5];
  for (int i = 0; i < 5; ++i) {
    mwAuraBufferBlock_Init(&blocks[i], memory[i], 64);
    mwAuraBufferBlock_SetFill(&blocks[i], 10 * (i + 1));
    mwAuraBufferBlock_SetTag(&blocks[i], i);
    EXPECT_EQ(mwAuraBufferBlock_GetLink(&blocks[i])->owner, &blocks[i]);
  }
  blocks[1].read = 5;  // 15 unread
  MwAuraBlockLists lists;
  mwAuraBlockLists_Clear(&lists);
  ASSERT_EQ(mwAuraBlockLists_Push(&lists, &blocks[0], 0), 1);
  ASSERT_EQ(mwAuraBlockLists_Push(&lists, &blocks[1], 2), 1);
  ASSERT_EQ(mwAuraBlockLists_Push(&lists, &blocks[2], 2), 1);
  ASSERT_EQ(mwAuraBlockLists_Push(&lists, &blocks[3], 4), 1);
  ASSERT_EQ(mwAuraBlockLists_Push(&lists, &blocks[4], 1), 1);
  EXPECT_EQ(mwAuraBlockLists_GetTotal(&lists, 2), 15 + 30);
  EXPECT_EQ(mwAuraBlockLists_GetTotal(&lists, 4), 40);
  EXPECT_EQ(mwAuraBlockLists_GetTotal(&lists, 0), 0);  // list 0 and 1 keep none
  EXPECT_EQ(mwAuraBlockLists_GetTotal(&lists, 1), 0);
  EXPECT_EQ(mwAuraBlockLists_GetTotalAll(&lists), 85);
  EXPECT_EQ(mwAuraBlockLists_GetCount(&lists, 2), 2);
  EXPECT_EQ(mwAuraBlockLists_GetHead(&lists, 2), &blocks[1]);
  EXPECT_EQ(mwAuraBlockLists_GetHeadFill(&lists, 2), 20);

  // Refusals: a block already on a list, lists outside 0..4.
  EXPECT_EQ(mwAuraBlockLists_Push(&lists, &blocks[1], 3), 0);
  for (int32_t bad : {-1, 5}) {
    EXPECT_EQ(mwAuraBlockLists_Push(&lists, &blocks[0], bad), 0);
    EXPECT_EQ(mwAuraBlockLists_PopHead(&lists, bad), nullptr);
    EXPECT_EQ(mwAuraBlockLists_PopTail(&lists, bad), nullptr);
    EXPECT_EQ(mwAuraBlockLists_GetCount(&lists, bad), 0);
    EXPECT_EQ(mwAuraBlockLists_GetHead(&lists, bad), nullptr);
    EXPECT_EQ(mwAuraBlockLists_GetHeadFill(&lists, bad), 0);
  }
  EXPECT_EQ(mwAuraBlockLists_GetCount(&lists, 3), 0);

  // The tail, then the only one left: both ends empty, pushed again it
  // counts again.
  EXPECT_EQ(mwAuraBlockLists_PopTail(&lists, 2), &blocks[2]);
  EXPECT_EQ(mwAuraBlockLists_GetTotal(&lists, 2), 15);
  EXPECT_EQ(mwAuraBlockLists_PopHead(&lists, 2), &blocks[1]);
  EXPECT_EQ(mwAuraBlockLists_GetTotal(&lists, 2), 0);
  EXPECT_EQ(lists.lists[2].first, nullptr);
  EXPECT_EQ(lists.lists[2].last, nullptr);
  EXPECT_EQ(mwAuraBlockLists_PopHead(&lists, 2), nullptr);
  ASSERT_EQ(mwAuraBlockLists_Push(&lists, &blocks[1], 3), 1);
  ASSERT_EQ(mwAuraBlockLists_Push(&lists, &blocks[2], 3), 1);
  EXPECT_EQ(mwAuraBlockLists_GetTotal(&lists, 3), 45);

  // Everything back on list 0: lists 4, 3, 2, 1 in that order, head first.
  mwAuraBlockLists_ReturnAll(&lists);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(mwAuraBlockLists_GetCount(&lists, k), 0) << k;
  EXPECT_EQ(mwAuraBlockLists_GetTotalAll(&lists), 0);
  const MwAuraBufferBlock* order[] = {&blocks[0], &blocks[3], &blocks[1], &blocks[2], &blocks[4]};
  ASSERT_EQ(mwAuraBlockLists_GetCount(&lists, 0), 5);
  for (const MwAuraBufferBlock* b : order) EXPECT_EQ(mwAuraBlockLists_PopHead(&lists, 0), b);
  EXPECT_EQ(mwAuraBlockLists_GetCount(&lists, 0), 0);
}

}  // namespace
