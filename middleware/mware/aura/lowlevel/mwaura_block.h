#pragma once
// Blocks and block queues: how decoded and undecoded data moves between the
// low-level engine's players, decoders and voices.
//
// A block (called a packet where the voice layer uses it) is a record that
// points into memory it does not own: one, two or eight channel data
// pointers over `capacity` bytes each, of which `remaining` bytes are still
// to be used. Consuming bytes advances every pointer; resetting gives the
// consumed bytes back. A block belongs to one home queue set and index (the
// queue it goes back to when its user hands it back) and sits on at most one
// queue at a time.
//
// A queue set holds four queues (0 to 3), each a linked list of blocks with a
// head, a tail, a count and a byte total (the sum of the remaining sizes of
// its blocks as they were appended). An optional notification is called with
// the queue index on every append.
//
// Nothing here locks: the owner of a queue set serialises its use (the
// engine's queues are used under the library lock, mwaura_engine.h).
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_AURA_BLOCK_MAX_POINTERS = 8;
inline constexpr int32_t MW_AURA_BLOCK_QUEUES = 4;

struct MwAuraBlockQueue;

struct MwAuraBlock {
  uint8_t* data[MW_AURA_BLOCK_MAX_POINTERS];  // channel data pointers; num_pointers used
  int32_t capacity;                           // bytes per channel pointer
  int32_t remaining;                          // bytes not yet consumed
  int32_t tag;                                // free for the owner
  uint32_t flags;                             // free for the owner
  int32_t num_pointers;                       // 1, 2 or 8
  MwAuraBlockQueue* home;                     // queue set the block is handed back to
  int32_t home_index;                         // queue of home it is handed back to
  int32_t queue_index;                        // queue it was last appended to
  // Link and owner while it sits on a queue (null otherwise); only the queue
  // operations change them.
  MwAuraBlock* next;
  MwAuraBlockQueue* queued_in;
};

// Clears the block and gives it 1 (one channel), 2 (two channels) or 8 (any
// more channels) channel pointers: channels <= 1 gives 1, 2 gives 2, more
// gives 8. No home, no queue.
void mwAuraBlock_Init(MwAuraBlock* block, int32_t channels);
// Sets channel pointer i (0 .. num_pointers-1; others are ignored). When
// bytes were consumed, every pointer first moves back over them (so all
// pointers stay at the same offset) and capacity and remaining become 0:
// the block holds nothing until mwAuraBlock_Reset gives it a size.
void mwAuraBlock_SetPointer(MwAuraBlock* block, int32_t i, void* data);
// Gives the consumed bytes back to every pointer, then sets capacity and
// remaining both to size (negative counts as 0).
void mwAuraBlock_Reset(MwAuraBlock* block, int32_t size);
// Consumes n bytes, at most the remaining size (negative counts as 0): every
// data pointer advances by that many bytes. Returns the bytes consumed.
int32_t mwAuraBlock_Consume(MwAuraBlock* block, int32_t n);
// Bytes consumed since the last reset: capacity - remaining.
int32_t mwAuraBlock_GetConsumed(const MwAuraBlock* block);
// Records the queue set and index the block is handed back to.
void mwAuraBlock_SetHome(MwAuraBlock* block, MwAuraBlockQueue* home, int32_t index);
// Hands the block back to its user: an append to its home queue set at its
// home index. MW_RESULT_INVALID_PARAMETER (nothing done) without a home, or
// what the append gives.
int32_t mwAuraBlock_HandBack(MwAuraBlock* block);

// The queue set's notification: called with the user data and the index of
// the queue a block was just appended to.
using MwAuraBlockQueueNotifyFunc = void (*)(void* user, int32_t index);

struct MwAuraBlockQueue {
  struct Queue {
    MwAuraBlock* head;
    MwAuraBlock* tail;
    int32_t count;
    int64_t bytes;  // total of the remaining sizes the blocks had when appended
  } queues[MW_AURA_BLOCK_QUEUES];
  MwAuraBlockQueueNotifyFunc notify;
  void* notify_user;
};

// All four queues empty, no notification.
void mwAuraBlockQueue_Init(MwAuraBlockQueue* queue);
// Sets (null removes) the notification.
void mwAuraBlockQueue_SetNotify(MwAuraBlockQueue* queue, MwAuraBlockQueueNotifyFunc notify,
                                void* user);
// Count and byte total of queue i; 0 for an index outside 0..3.
int32_t mwAuraBlockQueue_GetCount(const MwAuraBlockQueue* queue, int32_t i);
int64_t mwAuraBlockQueue_GetBytes(const MwAuraBlockQueue* queue, int32_t i);
// The block at the head of queue i without taking it (null when empty or i
// is outside 0..3).
MwAuraBlock* mwAuraBlockQueue_Peek(const MwAuraBlockQueue* queue, int32_t i);
// Takes the block at the head of queue i; its byte total drops by the
// block's remaining size (never below 0). Null when empty or i is outside
// 0..3.
MwAuraBlock* mwAuraBlockQueue_Take(MwAuraBlockQueue* queue, int32_t i);
// Appends the block to the tail of queue i: the block records i as its
// queue index, the byte total rises by its remaining size, then the
// notification is called with i. MW_RESULT_OK; MW_RESULT_INVALID_PARAMETER
// (nothing done) for a null block, i outside 0..3, or a block that already
// sits on a queue (appending it twice would make a cycle).
int32_t mwAuraBlockQueue_Append(MwAuraBlockQueue* queue, int32_t i, MwAuraBlock* block);
// Puts a taken block back at the head of queue set's queue block->queue_index
// (the queue it was last appended to), its remaining size added to the
// byte total; no notification. Refused like Append.
int32_t mwAuraBlockQueue_PutBack(MwAuraBlockQueue* queue, MwAuraBlock* block);

// ---- Buffer blocks and block lists -------------------------------------------
//
// A buffer block describes one buffer (data, capacity) with the bytes
// filled so far (fill end) and the bytes already used (read position). The
// block lists keep buffer blocks in five doubly linked lists (0 to 4), each
// with a first and last link and a count; lists 2 to 4 also keep a running
// total of the unread bytes (fill end - read position) of their blocks, as
// counted when each block was pushed and taken again (so fill and read
// change only while a block is off the lists). A streaming reader keeps its
// free, reading and filled buffers this way.
//
// Nothing here locks: the owner serialises its use.

inline constexpr int32_t MW_AURA_BLOCK_LISTS = 5;

struct MwAuraBufferBlock;

struct MwAuraBlockLink {
  MwAuraBufferBlock* owner;  // the block the link belongs to
  MwAuraBlockLink* next;
  MwAuraBlockLink* previous;
  int32_t list;  // the list the block is on; -1 on none
};

struct MwAuraBufferBlock {
  uint8_t* data;
  int32_t capacity;
  int32_t fill;  // end of the filled bytes
  int32_t read;  // bytes already used
  int32_t tag;
  MwAuraBlockLink link;
};

struct MwAuraBlockLists {
  struct List {
    MwAuraBlockLink* first;
    MwAuraBlockLink* last;
    int32_t count;
  } lists[MW_AURA_BLOCK_LISTS];
  int64_t totals[3];  // unread bytes of lists 2, 3 and 4
};

// A block over data (capacity bytes): nothing filled or read, on no list.
void mwAuraBufferBlock_Init(MwAuraBufferBlock* block, void* data, int32_t capacity);
MwAuraBlockLink* mwAuraBufferBlock_GetLink(MwAuraBufferBlock* block);
void mwAuraBufferBlock_SetFill(MwAuraBufferBlock* block, int32_t fill);
void mwAuraBufferBlock_SetTag(MwAuraBufferBlock* block, int32_t tag);

// Every list empty, every total 0.
void mwAuraBlockLists_Clear(MwAuraBlockLists* lists);
// Appends the block at the tail of list k; lists 2 to 4 add its unread
// bytes to their total. 1, or 0 (nothing done) for k outside 0..4, a null
// block or a block already on a list.
int32_t mwAuraBlockLists_Push(MwAuraBlockLists* lists, MwAuraBufferBlock* block, int32_t k);
// Takes the first or the last block of list k (null when it is empty or k
// is outside 0..4); lists 2 to 4 take its unread bytes off their total.
MwAuraBufferBlock* mwAuraBlockLists_PopHead(MwAuraBlockLists* lists, int32_t k);
MwAuraBufferBlock* mwAuraBlockLists_PopTail(MwAuraBlockLists* lists, int32_t k);
// Total of list 2, 3 or 4 (0 for other k), and of the three together.
int64_t mwAuraBlockLists_GetTotal(const MwAuraBlockLists* lists, int32_t k);
int64_t mwAuraBlockLists_GetTotalAll(const MwAuraBlockLists* lists);
// Count, first block (or null) and the first block's fill end (or 0) of
// list k; 0 or null for k outside 0..4.
int32_t mwAuraBlockLists_GetCount(const MwAuraBlockLists* lists, int32_t k);
MwAuraBufferBlock* mwAuraBlockLists_GetHead(const MwAuraBlockLists* lists, int32_t k);
int32_t mwAuraBlockLists_GetHeadFill(const MwAuraBlockLists* lists, int32_t k);
// Moves every block of lists 4, 3, 2 and then 1, head first, to the tail of
// list 0 (whose blocks count in no total).
void mwAuraBlockLists_ReturnAll(MwAuraBlockLists* lists);
