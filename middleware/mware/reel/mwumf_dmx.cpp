// The demultiplexer of UMF movie data (mwumf.h). It runs on the player's
// thread and has no lock of its own; the lists and the output joints carry
// their own critical sections, so consumers on other threads take and give
// back chunks while a step runs.
#include <atomic>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/reel/mwumf.h"

namespace {

constexpr const char* kUmfDmxVersion = "\nMW UmfDmx/PCx86 Ver.1.03 Build:Feb 26 2019 16:48:13\n";
// The most bytes taken from the input in one piece, and so the largest chunk.
constexpr uint32_t kUmfDmxMaxPiece = 0x7FFFFFFFu;
// A list with no more free nodes than this takes nothing more: a chunk may
// need two nodes, and a step must always be able to give pieces back.
constexpr int32_t kUmfDmxReserveNodes = 2;

std::atomic<int32_t> g_umf_dmx_uses{0};

size_t UmfDmxUnits(size_t bytes) { return (bytes + 7) / 8; }

MwSjUniConfig UmfDmxListConfig(int32_t nodes) { return MwSjUniConfig{1, 0, nodes}; }

}  // namespace

struct MwUmfDmx {
  void* heap;  // owning heap: none, the object lives in caller memory
  uint8_t ready;
  uint8_t state;
  uint8_t term;
  uint8_t discard_mode;
  int32_t num_outputs;
  MwSj* input;
  UmfDmxOutput* routes;  // num_outputs + 1 entries; the last is the discard list
  MwSj* outstanding;     // every piece routed and not yet given back, in file order
  MwSj* discard;         // chunks no output took, and zero filler
  SjChunk oldest;
};

namespace {

bool UmfDmxEmpty(const SjChunk& c) { return c.data == nullptr || c.size == 0; }

void UmfDmxFail(MwUmfDmx* d, const char* text) {
  d->state = MW_UMF_DMX_ERROR;
  mwErr_Notify(MW_ERR_LEVEL_ERROR, text);
}

void UmfDmxResetDiscardEntry(MwUmfDmx* d) {
  d->routes[d->num_outputs] = UmfDmxOutput{d->discard, 0, -1};
}

// Looks for a released chunk that begins at wanted on line 0 of sj. The
// chunks before it are taken off and given back in their order, so a
// consumer that gives back out of order is still found.
bool UmfDmxTakeReleased(MwSj* sj, const uint8_t* wanted, SjChunk* found) {
  SjChunk before[MW_UMF_DMX_OUTSTANDING_NODES];
  int32_t count = 0;
  bool hit = false;
  while (count < MW_UMF_DMX_OUTSTANDING_NODES) {
    SjChunk c;
    mwSj_GetChunk(sj, 0, MW_SJ_ALL, &c);
    if (UmfDmxEmpty(c)) break;
    if (c.data == wanted) {
      *found = c;
      hit = true;
      break;
    }
    before[count++] = c;
  }
  while (count > 0) mwSj_UngetChunk(sj, 0, &before[--count]);
  return hit;
}

// Gives memory back to the input in file order; false when the step ends.
bool UmfDmxReclaim(MwUmfDmx* d) {
  for (;;) {
    SjChunk oldest;
    mwSj_GetChunk(d->outstanding, 1, MW_SJ_ALL, &oldest);
    if (UmfDmxEmpty(oldest)) {
      if (d->state == MW_UMF_DMX_INPUT_END) {
        d->state = MW_UMF_DMX_END;
        return false;
      }
      return true;
    }
    bool reclaimed = false;
    // The discard entry is always looked at: zero filler is given back
    // there in either discard mode.
    for (int32_t i = 0; i <= d->num_outputs && !reclaimed; ++i) {
      MwSj* sj = d->routes[i].sj;
      SjChunk released;
      if (sj == nullptr || !UmfDmxTakeReleased(sj, oldest.data, &released)) continue;
      const uint32_t m = oldest.size < released.size ? oldest.size : released.size;
      SjChunk free_part, oldest_rest, released_rest;
      mwSj_SplitChunk(&oldest, m, &free_part, &oldest_rest);
      mwSj_SplitChunk(&released, m, &released, &released_rest);
      mwSj_PutChunk(d->input, 0, &free_part);
      mwSj_UngetChunk(d->outstanding, 1, &oldest_rest);
      mwSj_UngetChunk(sj, 0, &released_rest);
      reclaimed = true;
    }
    if (!reclaimed) {
      mwSj_UngetChunk(d->outstanding, 1, &oldest);
      return true;
    }
  }
}

bool UmfDmxListsFull(MwUmfDmx* d, MwSj* sj) {
  return mwSjUni_GetNumFreeNodes(d->outstanding) <= kUmfDmxReserveNodes ||
         mwSjUni_GetNumFreeNodes(sj) <= kUmfDmxReserveNodes;
}

void UmfDmxUnget(MwUmfDmx* d, SjChunk* first, SjChunk* second) {
  if (second != nullptr) mwSj_UngetChunk(d->input, 1, second);
  mwSj_UngetChunk(d->input, 1, first);
}

// Zero filler at the front of piece: given back at once, never routed.
// False when the step ends.
bool UmfDmxSkipFiller(MwUmfDmx* d, SjChunk* piece) {
  if (UmfDmxListsFull(d, d->discard)) {
    mwSj_UngetChunk(d->input, 1, piece);
    return false;
  }
  uint32_t run = 1;
  while (run < piece->size && piece->data[run] == 0) ++run;
  SjChunk zeros, rest;
  mwSj_SplitChunk(piece, run, &zeros, &rest);
  mwSj_UngetChunk(d->input, 1, &rest);
  mwSj_PutChunk(d->outstanding, 1, &zeros);
  mwSj_PutChunk(d->discard, 0, &zeros);
  return true;
}

// Routes whole chunks until the input runs dry, a chunk is incomplete, has
// no output, or a list is full.
void UmfDmxRoute(MwUmfDmx* d, int32_t count) {
  for (;;) {
    const uint32_t remaining = mwSj_GetDataSize(d->input, 1);
    SjChunk a;
    mwSj_GetChunk(d->input, 1, kUmfDmxMaxPiece, &a);
    if (UmfDmxEmpty(a)) {
      if (d->term) d->state = MW_UMF_DMX_INPUT_END;
      return;
    }
    if (a.data[0] == 0) {
      if (!UmfDmxSkipFiller(d, &a)) return;
      continue;
    }
    // The head may cross the ring's end when the ring mirrors less than a
    // head: it is read from a copy, the chunk itself is never copied.
    SjChunk b{nullptr, 0};
    bool have_b = false;
    if (a.size < MW_UMF_HEAD_SIZE && remaining > a.size) {
      mwSj_GetChunk(d->input, 1, kUmfDmxMaxPiece, &b);
      have_b = !UmfDmxEmpty(b);
    }
    uint8_t head[MW_UMF_HEAD_SIZE] = {};
    uint32_t head_size = a.size < MW_UMF_HEAD_SIZE ? a.size : MW_UMF_HEAD_SIZE;
    memcpy(head, a.data, head_size);
    if (have_b && head_size < MW_UMF_HEAD_SIZE) {
      const uint32_t more =
          MW_UMF_HEAD_SIZE - head_size < b.size ? MW_UMF_HEAD_SIZE - head_size : b.size;
      memcpy(head + head_size, b.data, more);
      head_size += more;
    }
    if (head_size < 16) {
      UmfDmxUnget(d, &a, have_b ? &b : nullptr);
      return;
    }
    uint32_t signature = 0, chunk_size = 0;
    uint8_t header_offset = 0;
    mwUmf_ReadSignatureAndSize(head, head_size, &signature, &chunk_size);
    mwUmf_ReadHeaderOffset(head, head_size, &header_offset);
    const uint64_t whole = uint64_t{chunk_size} + 8;
    const uint32_t capacity = mwSjRbf_GetCapacity(d->input);
    if (header_offset == 0 || whole > kUmfDmxMaxPiece || (capacity != 0 && whole > capacity)) {
      UmfDmxUnget(d, &a, have_b ? &b : nullptr);
      if (header_offset == 0) {
        UmfDmxFail(d, "E2026121512M:Invalid chunk header.");
      } else if (whole > kUmfDmxMaxPiece) {
        UmfDmxFail(d, "E2026121511M:Invalid chunk size.");
      } else {
        UmfDmxFail(d, "E2026121510M:Chunk larger than the input buffer.");
      }
      return;
    }
    const uint8_t channel = head[12];
    SjChunk pieces[2];
    int32_t num_pieces = 1;
    if (a.size >= whole) {
      if (have_b) mwSj_UngetChunk(d->input, 1, &b);
      SjChunk rest;
      mwSj_SplitChunk(&a, static_cast<uint32_t>(whole), &pieces[0], &rest);
      mwSj_UngetChunk(d->input, 1, &rest);
    } else {
      if (!have_b) {
        if (remaining <= a.size) {
          mwSj_UngetChunk(d->input, 1, &a);
          return;
        }
        mwSj_GetChunk(d->input, 1, kUmfDmxMaxPiece, &b);
        have_b = !UmfDmxEmpty(b);
      }
      if (!have_b || uint64_t{a.size} + b.size < whole) {
        UmfDmxUnget(d, &a, have_b ? &b : nullptr);
        return;
      }
      SjChunk rest;
      pieces[0] = a;
      mwSj_SplitChunk(&b, static_cast<uint32_t>(whole - a.size), &pieces[1], &rest);
      mwSj_UngetChunk(d->input, 1, &rest);
      num_pieces = 2;
    }
    MwSj* target = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      const UmfDmxOutput& o = d->routes[i];
      if (o.sj == nullptr) continue;
      if ((o.signature == 0 || o.signature == signature) &&
          (o.channel == -1 || o.channel == channel)) {
        target = o.sj;
        break;
      }
    }
    if (target == nullptr || UmfDmxListsFull(d, target)) {
      UmfDmxUnget(d, &pieces[0], num_pieces == 2 ? &pieces[1] : nullptr);
      return;
    }
    for (int32_t i = 0; i < num_pieces; ++i) {
      SjChunk routed = pieces[i];
      mwSj_PutChunk(target, 1, &routed);
      routed = pieces[i];
      mwSj_PutChunk(d->outstanding, 1, &routed);
    }
  }
}

}  // namespace

void mwUmfDmx_Initialize() {
  if (g_umf_dmx_uses.fetch_add(1) == 0) mwBase_RecordVersion(kUmfDmxVersion);
}

void mwUmfDmx_Finalize() {
  int32_t uses = g_umf_dmx_uses.load();
  while (uses > 0 && !g_umf_dmx_uses.compare_exchange_weak(uses, uses - 1)) {
  }
}

int32_t mwUmfDmx_CalculateWorkSize(int32_t num_outputs) {
  if (num_outputs < 0 || num_outputs > 0xFFFF) return 0;
  const MwSjUniConfig discard = UmfDmxListConfig(MW_UMF_DMX_DISCARD_NODES);
  const MwSjUniConfig outstanding = UmfDmxListConfig(MW_UMF_DMX_OUTSTANDING_NODES);
  const size_t units = UmfDmxUnits(mwSjUni_CalculateWorkAreaSize(&discard)) +
                       UmfDmxUnits(mwSjUni_CalculateWorkAreaSize(&outstanding)) +
                       UmfDmxUnits(sizeof(UmfDmxOutput) * static_cast<size_t>(num_outputs + 1)) +
                       UmfDmxUnits(sizeof(MwUmfDmx));
  // 8 more for a work area that does not start on an 8-byte boundary.
  return static_cast<int32_t>(8 * units + 8);
}

MwUmfDmx* mwUmfDmx_Create(int32_t num_outputs, void* work, int32_t work_size) {
  if (work == nullptr || num_outputs < 0 || work_size < mwUmfDmx_CalculateWorkSize(num_outputs))
    return nullptr;
  memset(work, 0, static_cast<size_t>(work_size));
  uintptr_t at = (reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7};
  auto carve = [&at](size_t bytes) {
    void* p = reinterpret_cast<void*>(at);
    at += UmfDmxUnits(bytes) * 8;
    return p;
  };
  auto* d = static_cast<MwUmfDmx*>(carve(sizeof(MwUmfDmx)));
  d->routes = static_cast<UmfDmxOutput*>(
      carve(sizeof(UmfDmxOutput) * static_cast<size_t>(num_outputs + 1)));
  const MwSjUniConfig discard = UmfDmxListConfig(MW_UMF_DMX_DISCARD_NODES);
  const MwSjUniConfig outstanding = UmfDmxListConfig(MW_UMF_DMX_OUTSTANDING_NODES);
  const size_t discard_size = mwSjUni_CalculateWorkAreaSize(&discard);
  const size_t outstanding_size = mwSjUni_CalculateWorkAreaSize(&outstanding);
  d->discard = mwSjUni_CreateWithWork(&discard, carve(discard_size), discard_size);
  d->outstanding = mwSjUni_CreateWithWork(&outstanding, carve(outstanding_size), outstanding_size);
  if (d->discard == nullptr || d->outstanding == nullptr) {
    mwSj_Destroy(d->discard);
    mwSj_Destroy(d->outstanding);
    return nullptr;
  }
  d->num_outputs = num_outputs;
  UmfDmxResetDiscardEntry(d);
  d->ready = 1;
  d->state = MW_UMF_DMX_STOP;
  return d;
}

void mwUmfDmx_Destroy(MwUmfDmx* dmx) {
  if (dmx == nullptr) return;
  mwSj_Destroy(dmx->discard);
  mwSj_Destroy(dmx->outstanding);
  dmx->discard = nullptr;
  dmx->outstanding = nullptr;
}

void mwUmfDmx_SetInputSj(MwUmfDmx* dmx, MwSj* input) {
  if (dmx != nullptr) dmx->input = input;
}

void mwUmfDmx_SetOutputSj(MwUmfDmx* dmx, int32_t index, MwSj* sj, uint32_t signature,
                          int32_t channel) {
  if (dmx == nullptr || index < 0 || index >= dmx->num_outputs) return;
  dmx->routes[index] = UmfDmxOutput{sj, signature, channel};
}

void mwUmfDmx_SetDiscardMode(MwUmfDmx* dmx, int32_t mode) {
  if (dmx != nullptr) dmx->discard_mode = mode == 1 ? 1 : 0;
}

void mwUmfDmx_Start(MwUmfDmx* dmx) {
  if (dmx == nullptr) return;
  dmx->state = MW_UMF_DMX_EXEC;
  dmx->term = 0;
}

void mwUmfDmx_SetTermFlag(MwUmfDmx* dmx) {
  if (dmx != nullptr) dmx->term = 1;
}

void mwUmfDmx_ExecuteMain(MwUmfDmx* dmx) {
  if (dmx == nullptr || dmx->input == nullptr) return;
  if (dmx->state == MW_UMF_DMX_EXEC || dmx->state == MW_UMF_DMX_INPUT_END) {
    const int32_t count = dmx->num_outputs + (dmx->discard_mode == 1 ? 1 : 0);
    if (dmx->discard_mode == 1) {
      for (;;) {
        SjChunk c;
        mwSj_GetChunk(dmx->discard, 1, MW_SJ_ALL, &c);
        if (UmfDmxEmpty(c)) break;
        mwSj_PutChunk(dmx->discard, 0, &c);
      }
    }
    if (UmfDmxReclaim(dmx)) UmfDmxRoute(dmx, count);
  }
  mwSj_GetChunk(dmx->outstanding, 1, MW_SJ_ALL, &dmx->oldest);
  SjChunk back = dmx->oldest;
  mwSj_UngetChunk(dmx->outstanding, 1, &back);
}

int32_t mwUmfDmx_GetStatus(const MwUmfDmx* dmx) { return dmx != nullptr ? dmx->state : 0; }

void mwUmfDmx_Stop(MwUmfDmx* dmx) {
  if (dmx == nullptr) return;
  dmx->ready = 0;
  dmx->state = MW_UMF_DMX_STOP;
  memset(dmx->routes, 0, sizeof(UmfDmxOutput) * static_cast<size_t>(dmx->num_outputs + 1));
  dmx->term = 0;
  mwSj_Reset(dmx->outstanding);
  mwSj_Reset(dmx->discard);
  dmx->oldest = SjChunk{nullptr, 0};
  UmfDmxResetDiscardEntry(dmx);
  dmx->ready = 1;
}

void mwUmfDmx_ReturnUnprocessedData(MwUmfDmx* dmx) {
  if (dmx == nullptr || dmx->input == nullptr) return;
  SjChunk pieces[MW_UMF_DMX_OUTSTANDING_NODES];
  int32_t count = 0;
  while (count < MW_UMF_DMX_OUTSTANDING_NODES) {
    mwSj_GetChunk(dmx->outstanding, 1, MW_SJ_ALL, &pieces[count]);
    if (UmfDmxEmpty(pieces[count])) break;
    ++count;
  }
  while (count > 0) mwSj_UngetChunk(dmx->input, 1, &pieces[--count]);
  // Filler already given back on the discard list is back in the input too.
  mwSj_Reset(dmx->discard);
  dmx->oldest = SjChunk{nullptr, 0};
}

void mwUmfDmx_GetOldestChunk(const MwUmfDmx* dmx, const uint8_t** data, uint32_t* size) {
  if (data != nullptr) *data = dmx != nullptr ? dmx->oldest.data : nullptr;
  if (size != nullptr) *size = dmx != nullptr ? dmx->oldest.size : 0;
}
