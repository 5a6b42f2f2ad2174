#include "middleware/mware/aura/lowlevel/mwaura_block.h"

#include <cstring>

namespace {

bool ValidQueueIndex(int32_t i) { return i >= 0 && i < MW_AURA_BLOCK_QUEUES; }

// Moves every channel pointer back over the bytes consumed so far.
void GiveBackConsumed(MwAuraBlock* block) {
  const int32_t consumed = block->capacity - block->remaining;
  if (consumed > 0)
    for (int32_t i = 0; i < block->num_pointers; ++i)
      if (block->data[i] != nullptr) block->data[i] -= consumed;
  block->remaining = block->capacity;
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
  GiveBackConsumed(block);
  block->data[i] = static_cast<uint8_t*>(data);
}

void mwAuraBlock_Reset(MwAuraBlock* block, int32_t size) {
  if (block == nullptr) return;
  GiveBackConsumed(block);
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
