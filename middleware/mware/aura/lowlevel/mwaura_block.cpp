#include "middleware/mware/aura/lowlevel/mwaura_block.h"

#include <cstring>

namespace {

bool ValidQueueIndex(int32_t i) { return i >= 0 && i < MW_AURA_BLOCK_QUEUES; }

// Moves every channel pointer back over the bytes consumed so far; true
// when there were any.
bool Rewind(MwAuraBlock* block) {
  const int32_t consumed = block->capacity - block->remaining;
  if (consumed <= 0) return false;
  for (int32_t i = 0; i < block->num_pointers; ++i)
    if (block->data[i] != nullptr) block->data[i] -= consumed;
  return true;
}

bool Appendable(const MwAuraBlock* block) {
  return block != nullptr && block->queued_in == nullptr && block->next == nullptr;
}

}  // namespace

void mwAuraBlock_Init(MwAuraBlock* block, int32_t channels) {
  if (block == nullptr) return;
  std::memset(block, 0, sizeof(*block));
  block->num_pointers = channels <= 1 ? 1 : channels == 2 ? 2 : MW_AURA_BLOCK_MAX_POINTERS;
}

void mwAuraBlock_SetPointer(MwAuraBlock* block, int32_t i, void* data) {
  if (block == nullptr || i < 0 || i >= block->num_pointers) return;
  // The old bytes are spent: the block holds nothing until it is given a
  // size again.
  if (Rewind(block)) block->capacity = block->remaining = 0;
  block->data[i] = static_cast<uint8_t*>(data);
}

void mwAuraBlock_Reset(MwAuraBlock* block, int32_t size) {
  if (block == nullptr) return;
  Rewind(block);
  block->capacity = size > 0 ? size : 0;
  block->remaining = block->capacity;
}

int32_t mwAuraBlock_Consume(MwAuraBlock* block, int32_t n) {
  if (block == nullptr || n <= 0) return 0;
  const int32_t take = n < block->remaining ? n : block->remaining;
  for (int32_t i = 0; i < block->num_pointers; ++i)
    if (block->data[i] != nullptr) block->data[i] += take;
  block->remaining -= take;
  return take;
}

int32_t mwAuraBlock_GetConsumed(const MwAuraBlock* block) {
  return block != nullptr ? block->capacity - block->remaining : 0;
}

void mwAuraBlock_SetHome(MwAuraBlock* block, MwAuraBlockQueue* home, int32_t index) {
  if (block == nullptr) return;
  block->home = home;
  block->home_index = index;
}

int32_t mwAuraBlock_HandBack(MwAuraBlock* block) {
  if (block == nullptr || block->home == nullptr) return MW_RESULT_INVALID_PARAMETER;
  return mwAuraBlockQueue_Append(block->home, block->home_index, block);
}

void mwAuraBlockQueue_Init(MwAuraBlockQueue* queue) {
  if (queue != nullptr) std::memset(queue, 0, sizeof(*queue));
}

void mwAuraBlockQueue_SetNotify(MwAuraBlockQueue* queue, MwAuraBlockQueueNotifyFunc notify,
                                void* user) {
  if (queue == nullptr) return;
  queue->notify = notify;
  queue->notify_user = notify != nullptr ? user : nullptr;
}

int32_t mwAuraBlockQueue_GetCount(const MwAuraBlockQueue* queue, int32_t i) {
  return queue != nullptr && ValidQueueIndex(i) ? queue->queues[i].count : 0;
}

int64_t mwAuraBlockQueue_GetBytes(const MwAuraBlockQueue* queue, int32_t i) {
  return queue != nullptr && ValidQueueIndex(i) ? queue->queues[i].bytes : 0;
}

MwAuraBlock* mwAuraBlockQueue_Peek(const MwAuraBlockQueue* queue, int32_t i) {
  return queue != nullptr && ValidQueueIndex(i) ? queue->queues[i].head : nullptr;
}

MwAuraBlock* mwAuraBlockQueue_Take(MwAuraBlockQueue* queue, int32_t i) {
  if (queue == nullptr || !ValidQueueIndex(i)) return nullptr;
  MwAuraBlockQueue::Queue& q = queue->queues[i];
  MwAuraBlock* block = q.head;
  if (block == nullptr) return nullptr;
  q.head = block->next;
  if (q.head == nullptr) q.tail = nullptr;
  --q.count;
  q.bytes -= block->remaining;
  // A block consumed while it sat on the queue would leave the total off;
  // it never goes below 0 and an empty queue holds no bytes.
  if (q.bytes < 0 || q.count == 0) q.bytes = 0;
  block->next = nullptr;
  block->queued_in = nullptr;
  return block;
}

int32_t mwAuraBlockQueue_Append(MwAuraBlockQueue* queue, int32_t i, MwAuraBlock* block) {
  if (queue == nullptr || !ValidQueueIndex(i) || !Appendable(block))
    return MW_RESULT_INVALID_PARAMETER;
  MwAuraBlockQueue::Queue& q = queue->queues[i];
  block->queue_index = i;
  block->queued_in = queue;
  if (q.tail != nullptr)
    q.tail->next = block;
  else
    q.head = block;
  q.tail = block;
  ++q.count;
  q.bytes += block->remaining;
  if (queue->notify != nullptr) queue->notify(queue->notify_user, i);
  return MW_RESULT_OK;
}

int32_t mwAuraBlockQueue_PutBack(MwAuraBlockQueue* queue, MwAuraBlock* block) {
  if (queue == nullptr || !Appendable(block) || !ValidQueueIndex(block->queue_index))
    return MW_RESULT_INVALID_PARAMETER;
  MwAuraBlockQueue::Queue& q = queue->queues[block->queue_index];
  block->queued_in = queue;
  block->next = q.head;
  q.head = block;
  if (q.tail == nullptr) q.tail = block;
  ++q.count;
  q.bytes += block->remaining;
  return MW_RESULT_OK;
}

// ---- Buffer blocks and block lists -------------------------------------------

namespace {

bool ValidListIndex(int32_t k) { return k >= 0 && k < MW_AURA_BLOCK_LISTS; }

int64_t* ListTotal(MwAuraBlockLists* lists, int32_t k) {
  return k >= 2 && k <= 4 ? &lists->totals[k - 2] : nullptr;
}

int64_t Unread(const MwAuraBufferBlock* block) {
  return static_cast<int64_t>(block->fill) - block->read;
}

MwAuraBufferBlock* Unlink(MwAuraBlockLists* lists, int32_t k, MwAuraBlockLink* link) {
  MwAuraBlockLists::List& l = lists->lists[k];
  if (link->previous != nullptr) {
    link->previous->next = link->next;
  } else {
    l.first = link->next;
  }
  if (link->next != nullptr) {
    link->next->previous = link->previous;
  } else {
    l.last = link->previous;
  }
  link->next = nullptr;
  link->previous = nullptr;
  link->list = -1;
  --l.count;
  if (int64_t* total = ListTotal(lists, k)) {
    *total -= Unread(link->owner);
    if (*total < 0) *total = 0;
  }
  return link->owner;
}

}  // namespace

void mwAuraBufferBlock_Init(MwAuraBufferBlock* block, void* data, int32_t capacity) {
  if (block == nullptr) return;
  block->data = static_cast<uint8_t*>(data);
  block->capacity = capacity > 0 ? capacity : 0;
  block->fill = 0;
  block->read = 0;
  block->tag = 0;
  block->link = MwAuraBlockLink{block, nullptr, nullptr, -1};
}

MwAuraBlockLink* mwAuraBufferBlock_GetLink(MwAuraBufferBlock* block) {
  return block != nullptr ? &block->link : nullptr;
}

void mwAuraBufferBlock_SetFill(MwAuraBufferBlock* block, int32_t fill) {
  if (block != nullptr) block->fill = fill;
}

void mwAuraBufferBlock_SetTag(MwAuraBufferBlock* block, int32_t tag) {
  if (block != nullptr) block->tag = tag;
}

void mwAuraBlockLists_Clear(MwAuraBlockLists* lists) {
  if (lists != nullptr) std::memset(static_cast<void*>(lists), 0, sizeof(*lists));
}

int32_t mwAuraBlockLists_Push(MwAuraBlockLists* lists, MwAuraBufferBlock* block, int32_t k) {
  if (lists == nullptr || block == nullptr || !ValidListIndex(k) || block->link.list != -1)
    return 0;
  MwAuraBlockLists::List& l = lists->lists[k];
  MwAuraBlockLink* link = &block->link;
  link->owner = block;
  link->next = nullptr;
  link->previous = l.last;
  if (l.last != nullptr) {
    l.last->next = link;
  } else {
    l.first = link;
  }
  l.last = link;
  link->list = k;
  ++l.count;
  if (int64_t* total = ListTotal(lists, k)) *total += Unread(block);
  return 1;
}

MwAuraBufferBlock* mwAuraBlockLists_PopHead(MwAuraBlockLists* lists, int32_t k) {
  if (lists == nullptr || !ValidListIndex(k) || lists->lists[k].first == nullptr) return nullptr;
  return Unlink(lists, k, lists->lists[k].first);
}

MwAuraBufferBlock* mwAuraBlockLists_PopTail(MwAuraBlockLists* lists, int32_t k) {
  if (lists == nullptr || !ValidListIndex(k) || lists->lists[k].last == nullptr) return nullptr;
  return Unlink(lists, k, lists->lists[k].last);
}

int64_t mwAuraBlockLists_GetTotal(const MwAuraBlockLists* lists, int32_t k) {
  return lists != nullptr && k >= 2 && k <= 4 ? lists->totals[k - 2] : 0;
}

int64_t mwAuraBlockLists_GetTotalAll(const MwAuraBlockLists* lists) {
  return lists != nullptr ? lists->totals[0] + lists->totals[1] + lists->totals[2] : 0;
}

int32_t mwAuraBlockLists_GetCount(const MwAuraBlockLists* lists, int32_t k) {
  return lists != nullptr && ValidListIndex(k) ? lists->lists[k].count : 0;
}

MwAuraBufferBlock* mwAuraBlockLists_GetHead(const MwAuraBlockLists* lists, int32_t k) {
  if (lists == nullptr || !ValidListIndex(k) || lists->lists[k].first == nullptr) return nullptr;
  return lists->lists[k].first->owner;
}

int32_t mwAuraBlockLists_GetHeadFill(const MwAuraBlockLists* lists, int32_t k) {
  const MwAuraBufferBlock* head = mwAuraBlockLists_GetHead(lists, k);
  return head != nullptr ? head->fill : 0;
}

void mwAuraBlockLists_ReturnAll(MwAuraBlockLists* lists) {
  if (lists == nullptr) return;
  for (int32_t k = 4; k >= 1; --k)
    while (MwAuraBufferBlock* b = mwAuraBlockLists_PopHead(lists, k))
      mwAuraBlockLists_Push(lists, b, 0);
}
