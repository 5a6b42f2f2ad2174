#pragma once
// Stream joints: one stage of the movie engine hands bytes to the next
// without copying them. A joint keeps chunks (a pointer and a byte count)
// on numbered lines: a producer takes free space from line 0, fills it and
// puts it on line 1; a consumer takes data from line 1 and gives the space
// back on line 0. Users hold a joint only through its operation table, so
// the ring buffer (MwSjRbf) and the chunk list (MwSjUni) stand in for each
// other.
//
// With a critical section (the default) one producer and one consumer may
// use a joint from two threads. The operations never report: a bad line, a
// chunk that is not the joint's or cannot be given back, or a full node
// pool leave the joint unchanged.
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_heap.h"

// A chunk; the empty chunk is a null pointer with size 0, and operations
// ignore chunks with a null pointer or size 0.
struct SjChunk {
  uint8_t* data;
  uint32_t size;
};

// Splits chunk at n bytes: first = min(n, size) bytes (n = all ones takes
// everything); rest = what follows, the empty chunk when nothing does.
void mwSj_SplitChunk(const SjChunk* chunk, uint32_t n, SjChunk* first, SjChunk* rest);

struct MwSj;
// The operation table: Destroy, Reset, GetChunk, UngetChunk, PutChunk,
// GetDataSize.
struct MwSjInterface {
  void (*destroy)(MwSj* sj);
  void (*reset)(MwSj* sj);
  void (*get_chunk)(MwSj* sj, int32_t line, uint32_t wanted, SjChunk* out);
  void (*unget_chunk)(MwSj* sj, int32_t line, SjChunk* chunk);
  void (*put_chunk)(MwSj* sj, int32_t line, SjChunk* chunk);
  uint32_t (*get_data_size)(MwSj* sj, int32_t line);
};
struct MwSj {
  const MwSjInterface* operations;
};

inline constexpr uint32_t MW_SJ_ALL = 0xFFFFFFFFu;  // "as much as there is"

// Calls through the table (a null joint does nothing, sizes 0).
void mwSj_Destroy(MwSj* sj);
void mwSj_Reset(MwSj* sj);
void mwSj_GetChunk(MwSj* sj, int32_t line, uint32_t wanted, SjChunk* out);
void mwSj_UngetChunk(MwSj* sj, int32_t line, SjChunk* chunk);
void mwSj_PutChunk(MwSj* sj, int32_t line, SjChunk* chunk);
uint32_t mwSj_GetDataSize(MwSj* sj, int32_t line);
// Takes everything on line 0.
void mwSj_GetFreeChunk(MwSj* sj, SjChunk* out);
// After n bytes were written into free chunk: puts its first min(n, size)
// bytes on line 1 and gives the rest back on line 0.
void mwSj_CommitWrite(MwSj* sj, const SjChunk* chunk, uint32_t n);

// How a joint made from a heap is placed: critical section flag and the
// heap allocation kind (MW_HEAP_KIND_FRONT or MW_HEAP_KIND_BACK).
struct MwSjAllocConfig {
  int32_t use_cs;
  int32_t kind;
};
inline constexpr MwSjAllocConfig MW_SJ_DEFAULT_ALLOC_CONFIG = {1, MW_HEAP_KIND_FRONT};

// Ring buffer. Line 0 is free space, line 1 data. A chunk taken near the
// end may run up to extra_size bytes past buffer_size; PutChunk mirrors the
// bytes so that both ends agree. Creation refuses a buffer size of 0, an
// extra size above the buffer size, a total above 4 GiB and an alignment
// that is not a power of two.
struct MwSjRbfConfig {
  int32_t use_cs;
  uint32_t buffer_size;
  uint32_t extra_size;
  uint32_t alignment;
  const char* tag;
};
struct MwSjRbf {
  MwSj sj;
  const char* type_name;  // "MwSjRbf"
  MwCs* cs;
  const char* tag;
  uint32_t data_amount;
  uint32_t free_amount;
  uint32_t free_position;
  uint32_t data_position;
  uint8_t* buffer;
  uint32_t buffer_size;
  uint32_t extra_size;
  uint32_t counters[4];  // taken from 0, put on 0, taken from 1, put on 1
};

// Bytes of a work area for mwSjRbf_CreateWithWork.
size_t mwSjRbf_CalculateWorkAreaSize(const MwSjRbfConfig* config);
MwSj* mwSjRbf_CreateWithWork(const MwSjRbfConfig* config, void* work, size_t size);
// Bytes to reserve in a heap for one joint made from it.
size_t mwSjRbf_CalculateWorkSize(uint32_t buffer_size, uint32_t extra_size, uint32_t alignment,
                                 const MwSjAllocConfig* alloc);
MwSj* mwSjRbf_Create(MwHeapInterface* heap, uint32_t buffer_size, uint32_t extra_size,
                     uint32_t alignment, const char* tag);
MwSj* mwSjRbf_CreateWithConfig(MwHeapInterface* heap, uint32_t buffer_size, uint32_t extra_size,
                               uint32_t alignment, const char* tag, const MwSjAllocConfig* alloc);
// The most data the ring can ever hold (its buffer size); 0 when sj is not
// a ring buffer. A reader that waits for a run of bytes longer than this
// would wait forever.
uint32_t mwSjRbf_GetCapacity(MwSj* sj);

// Chunk list: four lines (0 to 3) of preallocated nodes. With merge 1 a
// put chunk that continues the line's last chunk grows it, and GetChunk
// may split the first chunk; with merge 0 a first chunk larger than wanted
// is not returned.
struct MwSjUniConfig {
  int32_t use_cs;
  int32_t merge;
  int32_t nodes;
};
struct MwSjUniNode {
  MwSjUniNode* next;
  uint8_t* data;
  uint32_t size;
};
struct MwSjUni {
  MwSj sj;
  const char* type_name;  // "MwSjUni"
  MwCs* cs;
  int32_t merge;
  MwSjUniNode* lines[4];
  MwSjUniNode* nodes;
  int32_t node_count;
  MwSjUniNode* free_nodes;
};

size_t mwSjUni_CalculateWorkAreaSize(const MwSjUniConfig* config);
MwSj* mwSjUni_CreateWithWork(const MwSjUniConfig* config, void* work, size_t size);
size_t mwSjUni_CalculateWorkSize(int32_t merge, int32_t nodes, const MwSjAllocConfig* alloc);
MwSj* mwSjUni_Create(MwHeapInterface* heap, int32_t merge, int32_t nodes);
MwSj* mwSjUni_CreateWithConfig(MwHeapInterface* heap, int32_t merge, int32_t nodes,
                               const MwSjAllocConfig* alloc);
// Nodes on the free list; 0 when sj is not a chunk list.
int32_t mwSjUni_GetNumFreeNodes(MwSj* sj);

extern const char* const MW_SJ_VERSION_BANNER;
