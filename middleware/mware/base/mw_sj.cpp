#include "middleware/mware/base/mw_sj.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_workarea.h"

const char* const MW_SJ_VERSION_BANNER =
    "\nMW Stream Joint/PCx86 Ver.1.02.00 Build:Feb 26 2019 16:48:14\n";

namespace {

constexpr size_t kHeapHeader = 8;  // the owning heap, before a heap-made joint

bool Empty(const SjChunk* c) { return c == nullptr || c->data == nullptr || c->size == 0; }
void Clear(SjChunk* c) {
  if (c != nullptr) *c = SjChunk{nullptr, 0};
}

class Guard {
 public:
  explicit Guard(MwCs* cs) : cs_(cs) {
    if (cs_ != nullptr) mwCs_Enter(cs_);
  }
  ~Guard() {
    if (cs_ != nullptr) mwCs_Leave(cs_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  MwCs* cs_;
};

// ---- ring buffer ----

MwSjRbf* Rbf(MwSj* sj) { return reinterpret_cast<MwSjRbf*>(sj); }

void RbfReset(MwSj* sj) {
  MwSjRbf* r = Rbf(sj);
  Guard guard(r->cs);
  r->data_amount = 0;
  r->free_amount = r->buffer_size;
  r->free_position = 0;
  r->data_position = 0;
  memset(r->counters, 0, sizeof r->counters);
}

void RbfGetChunk(MwSj* sj, int32_t line, uint32_t wanted, SjChunk* out) {
  MwSjRbf* r = Rbf(sj);
  if (out == nullptr) return;
  if (line != 0 && line != 1) {
    Clear(out);
    return;
  }
  Guard guard(r->cs);
  uint32_t& amount = line == 0 ? r->free_amount : r->data_amount;
  uint32_t& position = line == 0 ? r->free_position : r->data_position;
  const uint32_t to_end = r->buffer_size + r->extra_size - position;
  uint32_t size = amount < to_end ? amount : to_end;
  if (wanted < size) size = wanted;
  out->data = r->buffer + position;
  out->size = size;
  position = static_cast<uint32_t>((uint64_t{position} + size) % r->buffer_size);
  amount -= size;
  r->counters[line == 0 ? 0 : 2] += size;
}

// Offset of a chunk inside the buffer, or -1 when it does not lie there.
// With mirror_start a chunk may also begin in the area past the end: a piece
// split off a chunk that ran into it (given back or freed by its bytes, its
// place is the same as the start's).
int64_t OffsetOf(const MwSjRbf* r, const SjChunk* c, bool mirror_start = false) {
  if (c->data < r->buffer) return -1;
  const uint64_t offset = static_cast<uint64_t>(c->data - r->buffer);
  const uint64_t limit = uint64_t{r->buffer_size} + r->extra_size;
  if ((!mirror_start && offset >= r->buffer_size) || offset + c->size > limit) return -1;
  return static_cast<int64_t>(offset);
}

void RbfUngetChunk(MwSj* sj, int32_t line, SjChunk* chunk) {
  MwSjRbf* r = Rbf(sj);
  if (line != 0 && line != 1) {
    Clear(chunk);
    return;
  }
  if (Empty(chunk) || chunk->size > r->buffer_size) return;
  Guard guard(r->cs);
  uint32_t& amount = line == 0 ? r->free_amount : r->data_amount;
  uint32_t& position = line == 0 ? r->free_position : r->data_position;
  const uint32_t candidate =
      static_cast<uint32_t>((uint64_t{position} + r->buffer_size - chunk->size) % r->buffer_size);
  const int64_t offset = OffsetOf(r, chunk, true);
  // Only the tail of what was taken last from this line goes back.
  if (offset < 0 || static_cast<uint64_t>(offset) % r->buffer_size != candidate) return;
  if (uint64_t{amount} + chunk->size > r->buffer_size) return;
  position = candidate;
  amount += chunk->size;
  r->counters[line == 0 ? 0 : 2] -= chunk->size;
}

void RbfPutChunk(MwSj* sj, int32_t line, SjChunk* chunk) {
  MwSjRbf* r = Rbf(sj);
  if (line != 0 && line != 1) {
    Clear(chunk);
    return;
  }
  if (Empty(chunk)) return;
  const int64_t offset = OffsetOf(r, chunk, line == 0);
  if (offset < 0) return;  // not this joint's memory
  if (line == 1) {
    // Mirror copies, outside the lock: the area past the end repeats the
    // start, and data written past the end reaches the start.
    const uint64_t start = static_cast<uint64_t>(offset);
    if (start < r->extra_size) {
      const uint64_t n = chunk->size < r->extra_size - start ? chunk->size : r->extra_size - start;
      memmove(r->buffer + r->buffer_size + start, chunk->data, n);
    }
    const uint64_t end = start + chunk->size;
    if (end > r->buffer_size) {
      const uint64_t n = end - r->buffer_size;
      memmove(r->buffer, chunk->data + (chunk->size - n), n);
    }
  }
  Guard guard(r->cs);
  // Never more on the lines than the buffer holds.
  if (uint64_t{r->data_amount} + r->free_amount + chunk->size > r->buffer_size) return;
  if (line == 1) {
    r->data_amount += chunk->size;
    r->counters[3] += chunk->size;
  } else {
    r->free_amount += chunk->size;
    r->counters[1] += chunk->size;
  }
}

uint32_t RbfGetDataSize(MwSj* sj, int32_t line) {
  MwSjRbf* r = Rbf(sj);
  if (line != 0 && line != 1) return 0;
  Guard guard(r->cs);
  return line == 1 ? r->data_amount : r->free_amount;
}

void RbfDestroy(MwSj* sj) {
  MwSjRbf* r = Rbf(sj);
  if (r->cs != nullptr) mwCs_Destroy(r->cs);
  memset(r, 0, sizeof(MwSjRbf));
}

void HeapDestroy(MwSj* sj, void (*destroy)(MwSj*)) {
  uint8_t* block = reinterpret_cast<uint8_t*>(sj) - kHeapHeader;
  MwHeapInterface* heap = nullptr;
  memcpy(&heap, block, sizeof heap);
  destroy(sj);
  mwHeap_Free(heap, block);
}

void RbfHeapDestroy(MwSj* sj) { HeapDestroy(sj, RbfDestroy); }

const MwSjInterface kRbfOperations = {RbfDestroy,    RbfReset,    RbfGetChunk,
                                      RbfUngetChunk, RbfPutChunk, RbfGetDataSize};
const MwSjInterface kRbfHeapOperations = {RbfHeapDestroy, RbfReset,    RbfGetChunk,
                                          RbfUngetChunk,  RbfPutChunk, RbfGetDataSize};

bool RbfConfigValid(const MwSjRbfConfig* c) {
  const uint32_t alignment = c->alignment == 0 ? 1 : c->alignment;
  return c->buffer_size > 0 && c->extra_size <= c->buffer_size &&
         uint64_t{c->buffer_size} + c->extra_size <= 0xFFFFFFFFu &&
         (alignment & (alignment - 1)) == 0;
}

// ---- chunk list ----

MwSjUni* Uni(MwSj* sj) { return reinterpret_cast<MwSjUni*>(sj); }

MwSjUniNode* TakeNode(MwSjUni* u) {
  MwSjUniNode* node = u->free_nodes;
  if (node != nullptr) u->free_nodes = node->next;
  return node;
}

void ReleaseNode(MwSjUni* u, MwSjUniNode* node) {
  *node = MwSjUniNode{u->free_nodes, nullptr, 0};
  u->free_nodes = node;
}

void UniReset(MwSj* sj) {
  MwSjUni* u = Uni(sj);
  Guard guard(u->cs);
  for (MwSjUniNode*& head : u->lines) {
    while (head != nullptr) {
      MwSjUniNode* next = head->next;
      ReleaseNode(u, head);
      head = next;
    }
  }
}

bool ValidLine(int32_t line) { return line >= 0 && line < 4; }

void UniGetChunk(MwSj* sj, int32_t line, uint32_t wanted, SjChunk* out) {
  MwSjUni* u = Uni(sj);
  if (out == nullptr) return;
  Clear(out);
  if (!ValidLine(line)) return;
  Guard guard(u->cs);
  MwSjUniNode* first = u->lines[line];
  if (first == nullptr) return;
  if (first->size <= wanted) {
    *out = SjChunk{first->data, first->size};
    u->lines[line] = first->next;
    ReleaseNode(u, first);
  } else if (u->merge == 1) {
    *out = SjChunk{first->data, wanted};
    first->data += wanted;
    first->size -= wanted;
  }
}

void UniPutChunk(MwSj* sj, int32_t line, SjChunk* chunk) {
  MwSjUni* u = Uni(sj);
  if (Empty(chunk) || !ValidLine(line)) return;
  Guard guard(u->cs);
  MwSjUniNode* last = u->lines[line];
  while (last != nullptr && last->next != nullptr) last = last->next;
  if (u->merge == 1 && last != nullptr && last->data + last->size == chunk->data &&
      uint64_t{last->size} + chunk->size <= 0xFFFFFFFFu) {
    last->size += chunk->size;
    return;
  }
  MwSjUniNode* node = TakeNode(u);
  if (node == nullptr) return;  // dropped: callers check the free nodes first
  *node = MwSjUniNode{nullptr, chunk->data, chunk->size};
  if (last != nullptr) {
    last->next = node;
  } else {
    u->lines[line] = node;
  }
}

void UniUngetChunk(MwSj* sj, int32_t line, SjChunk* chunk) {
  MwSjUni* u = Uni(sj);
  if (Empty(chunk) || !ValidLine(line)) return;
  Guard guard(u->cs);
  MwSjUniNode* first = u->lines[line];
  if (u->merge == 1 && first != nullptr && chunk->data + chunk->size == first->data &&
      uint64_t{first->size} + chunk->size <= 0xFFFFFFFFu) {
    first->data = chunk->data;
    first->size += chunk->size;
    return;
  }
  MwSjUniNode* node = TakeNode(u);
  if (node == nullptr) return;
  *node = MwSjUniNode{first, chunk->data, chunk->size};
  u->lines[line] = node;
}

uint32_t UniGetDataSize(MwSj* sj, int32_t line) {
  MwSjUni* u = Uni(sj);
  if (!ValidLine(line)) return 0;
  Guard guard(u->cs);
  uint64_t total = 0;
  for (MwSjUniNode* n = u->lines[line]; n != nullptr; n = n->next) total += n->size;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

void UniDestroy(MwSj* sj) {
  MwSjUni* u = Uni(sj);
  if (u->cs != nullptr) mwCs_Destroy(u->cs);
  memset(u, 0, sizeof(MwSjUni));
}

void UniHeapDestroy(MwSj* sj) { HeapDestroy(sj, UniDestroy); }

const MwSjInterface kUniOperations = {UniDestroy,    UniReset,    UniGetChunk,
                                      UniUngetChunk, UniPutChunk, UniGetDataSize};
const MwSjInterface kUniHeapOperations = {UniHeapDestroy, UniReset,    UniGetChunk,
                                          UniUngetChunk,  UniPutChunk, UniGetDataSize};

MwCs* MakeCs(MwWorkArea* area) {
  void* memory = mwWorkArea_Alloc(area, MW_CS_WORK_SIZE, 8);
  return memory != nullptr ? mwCs_Create(memory, MW_CS_WORK_SIZE) : nullptr;
}

// Places a joint of work_size bytes from a heap and builds it after the
// header that keeps the heap.
void* HeapBlock(MwHeapInterface* heap, size_t work_size, const MwSjAllocConfig* alloc,
                const char* tag, const char* failure_id) {
  const int32_t kind = alloc != nullptr ? alloc->kind : MW_HEAP_KIND_FRONT;
  void* block =
      mwHeap_AllocateByKind(heap, static_cast<int64_t>(work_size + kHeapHeader), tag, 8, kind);
  if (block == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, failure_id, MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  memcpy(block, &heap, sizeof heap);
  return block;
}

}  // namespace

void mwSj_SplitChunk(const SjChunk* chunk, uint32_t n, SjChunk* first, SjChunk* rest) {
  const SjChunk c = chunk != nullptr ? *chunk : SjChunk{nullptr, 0};
  const uint32_t head = n < c.size ? n : c.size;
  if (first != nullptr) *first = SjChunk{c.data, head};
  if (rest != nullptr) {
    *rest = head < c.size ? SjChunk{c.data + head, c.size - head} : SjChunk{nullptr, 0};
  }
}

void mwSj_Destroy(MwSj* sj) {
  mwBase_RecordVersion(MW_SJ_VERSION_BANNER);
  if (sj != nullptr && sj->operations != nullptr) sj->operations->destroy(sj);
}
void mwSj_Reset(MwSj* sj) {
  if (sj != nullptr && sj->operations != nullptr) sj->operations->reset(sj);
}
void mwSj_GetChunk(MwSj* sj, int32_t line, uint32_t wanted, SjChunk* out) {
  if (sj != nullptr && sj->operations != nullptr) {
    sj->operations->get_chunk(sj, line, wanted, out);
  } else {
    Clear(out);
  }
}
void mwSj_UngetChunk(MwSj* sj, int32_t line, SjChunk* chunk) {
  if (sj != nullptr && sj->operations != nullptr) sj->operations->unget_chunk(sj, line, chunk);
}
void mwSj_PutChunk(MwSj* sj, int32_t line, SjChunk* chunk) {
  if (sj != nullptr && sj->operations != nullptr) sj->operations->put_chunk(sj, line, chunk);
}
uint32_t mwSj_GetDataSize(MwSj* sj, int32_t line) {
  if (sj == nullptr || sj->operations == nullptr) return 0;
  return sj->operations->get_data_size(sj, line);
}
void mwSj_GetFreeChunk(MwSj* sj, SjChunk* out) { mwSj_GetChunk(sj, 0, MW_SJ_ALL, out); }
void mwSj_CommitWrite(MwSj* sj, const SjChunk* chunk, uint32_t n) {
  SjChunk written, rest;
  mwSj_SplitChunk(chunk, n, &written, &rest);
  mwSj_PutChunk(sj, 1, &written);
  mwSj_UngetChunk(sj, 0, &rest);
}

size_t mwSjRbf_CalculateWorkAreaSize(const MwSjRbfConfig* config) {
  const size_t alignment = config->alignment == 0 ? 1 : config->alignment;
  return sizeof(MwSjRbf) + 7 + (config->use_cs == 1 ? MW_CS_WORK_SIZE + 7 : 0) +
         config->buffer_size + config->extra_size + alignment - 1;
}

MwSj* mwSjRbf_CreateWithWork(const MwSjRbfConfig* config, void* work, size_t size) {
  if (config == nullptr || work == nullptr || !RbfConfigValid(config)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2025020201", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwWorkArea area;
  mwWorkArea_Init(work, size, &area);
  auto* r = static_cast<MwSjRbf*>(mwWorkArea_Alloc(&area, sizeof(MwSjRbf), 8));
  if (r == nullptr) return nullptr;
  memset(r, 0, sizeof(MwSjRbf));
  if (config->use_cs == 1) {
    r->cs = MakeCs(&area);
    if (r->cs == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09021620B:Failed in mwCs_Create().");
      return nullptr;
    }
  }
  r->buffer = static_cast<uint8_t*>(
      mwWorkArea_Alloc(&area, size_t{config->buffer_size} + config->extra_size,
                       config->alignment == 0 ? 1 : config->alignment));
  if (r->buffer == nullptr) {
    if (r->cs != nullptr) mwCs_Destroy(r->cs);
    return nullptr;
  }
  r->sj.operations = &kRbfOperations;
  r->type_name = "MwSjRbf";
  r->tag = config->tag;
  r->buffer_size = config->buffer_size;
  r->extra_size = config->extra_size;
  RbfReset(&r->sj);
  return &r->sj;
}

size_t mwSjRbf_CalculateWorkSize(uint32_t buffer_size, uint32_t extra_size, uint32_t alignment,
                                 const MwSjAllocConfig* alloc) {
  const MwSjRbfConfig config{alloc != nullptr ? alloc->use_cs : 1, buffer_size, extra_size,
                             alignment, nullptr};
  return mwSjRbf_CalculateWorkAreaSize(&config) + kHeapHeader +
         2 * mwHeap_CalculateBlockOverhead(8);
}

MwSj* mwSjRbf_Create(MwHeapInterface* heap, uint32_t buffer_size, uint32_t extra_size,
                     uint32_t alignment, const char* tag) {
  return mwSjRbf_CreateWithConfig(heap, buffer_size, extra_size, alignment, tag,
                                  &MW_SJ_DEFAULT_ALLOC_CONFIG);
}

MwSj* mwSjRbf_CreateWithConfig(MwHeapInterface* heap, uint32_t buffer_size, uint32_t extra_size,
                               uint32_t alignment, const char* tag, const MwSjAllocConfig* alloc) {
  const MwSjRbfConfig config{alloc != nullptr ? alloc->use_cs : 1, buffer_size, extra_size,
                             alignment, tag};
  if (!RbfConfigValid(&config)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2025020201", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t work_size = mwSjRbf_CalculateWorkAreaSize(&config);
  auto* block = static_cast<uint8_t*>(HeapBlock(heap, work_size, alloc, "MwSjRbf", "E09021703B"));
  if (block == nullptr) return nullptr;
  MwSj* sj = mwSjRbf_CreateWithWork(&config, block + kHeapHeader, work_size);
  if (sj == nullptr) {
    mwHeap_Free(heap, block);
    return nullptr;
  }
  sj->operations = &kRbfHeapOperations;
  return sj;
}

size_t mwSjUni_CalculateWorkAreaSize(const MwSjUniConfig* config) {
  const size_t nodes = config->nodes > 0 ? static_cast<size_t>(config->nodes) : 0;
  return sizeof(MwSjUni) + 7 + (config->use_cs == 1 ? MW_CS_WORK_SIZE + 7 : 0) +
         nodes * sizeof(MwSjUniNode) + 7;
}

MwSj* mwSjUni_CreateWithWork(const MwSjUniConfig* config, void* work, size_t size) {
  if (config == nullptr || work == nullptr || config->nodes < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2025020202", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwWorkArea area;
  mwWorkArea_Init(work, size, &area);
  auto* u = static_cast<MwSjUni*>(mwWorkArea_Alloc(&area, sizeof(MwSjUni), 8));
  if (u == nullptr) return nullptr;
  memset(u, 0, sizeof(MwSjUni));
  if (config->use_cs == 1) {
    u->cs = MakeCs(&area);
    if (u->cs == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09021213:Failed in mwCs_Create().");
      return nullptr;
    }
  }
  u->nodes = static_cast<MwSjUniNode*>(
      mwWorkArea_Alloc(&area, static_cast<size_t>(config->nodes) * sizeof(MwSjUniNode), 8));
  if (u->nodes == nullptr) {
    if (u->cs != nullptr) mwCs_Destroy(u->cs);
    return nullptr;
  }
  u->sj.operations = &kUniOperations;
  u->type_name = "MwSjUni";
  u->merge = config->merge;
  u->node_count = config->nodes;
  for (int32_t i = config->nodes - 1; i >= 0; --i) ReleaseNode(u, &u->nodes[i]);
  return &u->sj;
}

size_t mwSjUni_CalculateWorkSize(int32_t merge, int32_t nodes, const MwSjAllocConfig* alloc) {
  const MwSjUniConfig config{alloc != nullptr ? alloc->use_cs : 1, merge, nodes};
  return mwSjUni_CalculateWorkAreaSize(&config) + kHeapHeader +
         2 * mwHeap_CalculateBlockOverhead(8);
}

MwSj* mwSjUni_Create(MwHeapInterface* heap, int32_t merge, int32_t nodes) {
  return mwSjUni_CreateWithConfig(heap, merge, nodes, &MW_SJ_DEFAULT_ALLOC_CONFIG);
}

MwSj* mwSjUni_CreateWithConfig(MwHeapInterface* heap, int32_t merge, int32_t nodes,
                               const MwSjAllocConfig* alloc) {
  const MwSjUniConfig config{alloc != nullptr ? alloc->use_cs : 1, merge, nodes};
  if (nodes < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2025020202", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t work_size = mwSjUni_CalculateWorkAreaSize(&config);
  auto* block = static_cast<uint8_t*>(HeapBlock(heap, work_size, alloc, "MwSjUni", "E09021217B"));
  if (block == nullptr) return nullptr;
  MwSj* sj = mwSjUni_CreateWithWork(&config, block + kHeapHeader, work_size);
  if (sj == nullptr) {
    mwHeap_Free(heap, block);
    return nullptr;
  }
  sj->operations = &kUniHeapOperations;
  return sj;
}

uint32_t mwSjRbf_GetCapacity(MwSj* sj) {
  if (sj == nullptr || (sj->operations != &kRbfOperations && sj->operations != &kRbfHeapOperations))
    return 0;
  return Rbf(sj)->buffer_size;
}

int32_t mwSjUni_GetNumFreeNodes(MwSj* sj) {
  if (sj == nullptr || (sj->operations != &kUniOperations && sj->operations != &kUniHeapOperations))
    return 0;
  MwSjUni* u = Uni(sj);
  Guard guard(u->cs);
  int32_t count = 0;
  for (MwSjUniNode* n = u->free_nodes; n != nullptr; n = n->next) ++count;
  return count;
}
