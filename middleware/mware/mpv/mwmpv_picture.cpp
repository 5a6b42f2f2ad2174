// The picture layer of the MPV decoder: the routine selection of a picture,
// the slice loop over the picture data on the calling thread, and the
// slice-parallel framework that spreads runs of slices (one macroblock row
// each) over worker threads with private copies of the decoder context.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "middleware/mware/base/mw_dlg.h"
#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

constexpr int32_t kMpvPoolSize = 32;
constexpr int32_t kMpvWorkerCount = 7;
constexpr int32_t kMpvRunLimit = 150;
constexpr int32_t kMpvMaskUnset = 0x5a5a5a5a;
constexpr uint32_t kMpvAnyClass = 0xFF;
constexpr uint32_t kMpvSliceClasses = MPV_CLASS_SLICE | MPV_CLASS_SLICE_FIRST_ROW;

// ---- Routine tables ----

std::atomic<int32_t> g_mpv_bad_type_count{0};

// Stands in for every macroblock routine the handle does not run (other
// decode modes, macroblock types a picture type cannot hold): counts and
// leaves the picture.
void MpvCountBadType(MpvContext* /*handle*/) {
  g_mpv_bad_type_count.fetch_add(1, std::memory_order_relaxed);
}
void MpvCountBadSkip(MpvContext* /*handle*/, int32_t /*count*/) {
  g_mpv_bad_type_count.fetch_add(1, std::memory_order_relaxed);
}
constexpr MpvSliceFunc kMpvPictureRoutines[5] = {nullptr, mwMpv_DecodeSliceI, mwMpv_DecodeSliceP,
                                                 mwMpv_DecodeSliceB, mwMpv_DecodeSliceD};

// The macroblock routines: two halves (full size, one-eighth size) of six
// groups of ten (skip, intra, intra with condition 4, forward, backward,
// bidirectional); in a group, entry coding type + 5 x m (m = 0 for decode
// mode 3). The skip group has its own signature and lives apart.
struct MpvRoutineTable {
  MpvSkipFunc skip[120];
  MpvHandlerFunc handler[120];
};

MpvRoutineTable MpvBuildRoutineTable() {
  MpvRoutineTable t{};
  for (int32_t i = 0; i < 120; ++i) {
    t.skip[i] = MpvCountBadSkip;
    t.handler[i] = MpvCountBadType;
  }
  // Full size, decode mode 3.
  t.skip[1] = mwMpv_SkipMacroblocksP;
  t.skip[2] = mwMpv_SkipMacroblocksP;
  t.skip[3] = mwMpv_SkipMacroblocksB;
  for (int32_t type = 1; type <= 4; ++type) {
    t.handler[10 + type] = mwMpv_ReconstructIntra;
    t.handler[20 + type] = mwMpv_ReconstructIntra;
  }
  t.handler[30 + 2] = mwMpv_PredictForward;
  t.handler[30 + 3] = mwMpv_PredictForward;
  t.handler[40 + 3] = mwMpv_PredictBackward;
  t.handler[50 + 3] = mwMpv_PredictBidirectional;
  // One-eighth size, decode mode 3 (B pictures skip through the full-size
  // handler, which repeats the reduced predictions).
  t.skip[60 + 1] = mwMpv_SkipMacroblocksEighth;
  t.skip[60 + 2] = mwMpv_SkipMacroblocksEighth;
  t.skip[60 + 3] = mwMpv_SkipMacroblocksB;
  for (int32_t type = 1; type <= 4; ++type) {
    t.handler[70 + type] = mwMpv_ReconstructIntraEighth;
    t.handler[80 + type] = mwMpv_ReconstructIntraEighth;
  }
  t.handler[90 + 2] = mwMpv_PredictForwardEighth;
  t.handler[90 + 3] = mwMpv_PredictForwardEighth;
  t.handler[100 + 3] = mwMpv_PredictBackwardEighth;
  t.handler[110 + 3] = mwMpv_PredictBidirectionalEighth;
  return t;
}
const MpvRoutineTable g_mpv_routines = MpvBuildRoutineTable();

// Installs the slice loop and the handler set of the picture's coding type.
void MpvSelectRoutines(MpvContext* ctx) {
  const int32_t type = ctx->attributes.picture_coding_type;
  MpvSliceState& ss = ctx->slice;
  ss.picture_routine = kMpvPictureRoutines[type >= 1 && type <= 4 ? type : 0];
  const int32_t m = ctx->conditions[MPV_COND_DECODE_MODE] == 3 ? 0 : 1;
  const int32_t e = type + 5 * m;
  const int32_t half = ctx->conditions[MPV_COND_REDUCED] != 0 ? 60 : 0;
  MpvHandlerSet& h = ss.handlers;
  h.skip = g_mpv_routines.skip[half + e];
  h.intra_reconstruct =
      g_mpv_routines.handler[half + 10 + e + (ctx->conditions[MPV_COND_INTRA_GROUP] != 0 ? 10 : 0)];
  h.predict[2] = g_mpv_routines.handler[half + 30 + e];
  h.predict[1] = g_mpv_routines.handler[half + 40 + e];
  h.predict[3] = g_mpv_routines.handler[half + 50 + e];
  h.predict[0] = h.predict[2];
  h.intra_decode = ctx->mb.decode_intra;
  h.residual_decode = ctx->mb.decode_coded;
  if (m != 0 || half != 0) {
    // Blocks are still read so that parsing stays in step.
    if (h.intra_decode == nullptr) h.intra_decode = MpvCountBadType;
    if (h.residual_decode == nullptr) h.residual_decode = MpvCountBadType;
  }
}

// Start of a picture for the macroblock layer.
void MpvBeginPicture(MpvContext* ctx) {
  mwMpv_SetCurrentPicture(ctx);
  ctx->mb.mb_width = ctx->attributes.mb_width;
  ctx->mb.mb_height = ctx->attributes.mb_height;
  MpvSelectRoutines(ctx);
  mwMpv_BeginConcealment(ctx);
  MpvSliceState& ss = ctx->slice;
  ss.first_decoded = -1;
  ss.last_decoded = -1;
  ss.address_limit = ctx->last_mb;
  ctx->pending_mb_error = 0;
}

// Conceals the gap between the last macroblock seen and next (excluded),
// with the handle positioned at next.
void MpvConcealRange(MpvContext* ctx, int32_t last_seen, int32_t next) {
  MpvSliceState& ss = ctx->slice;
  const int32_t width = ctx->mb.mb_width > 0 ? ctx->mb.mb_width : 1;
  ss.last_seen = last_seen;
  ctx->mb_address = next;
  ctx->mb.row = next / width;
  ctx->mb.column = next % width;
  ss.handlers.hook(ctx);
}

bool MpvIsSliceCode(uint32_t code) { return code > 256 && code <= 256 + 0xAF; }

inline bool MpvStopped(MpvContext* ctx) {
  return std::atomic_ref<int32_t>(ctx->stop).load(std::memory_order_relaxed) != 0;
}

// ---- Slice-parallel framework ----

struct MpvRun {
  int32_t offset;  // of the run's first slice from the start of the picture data
  int32_t limit;   // last macroblock address the run may write
  int32_t errors_detected;
  int32_t errors_passed;
  int32_t first_decoded;
  int32_t last_decoded;
  int32_t first_seen;  // by the concealment hook, within the run
  int32_t last_seen;
};

struct alignas(128) MpvParallel {
  int32_t in_use;
  int32_t applied_mask;
  int32_t cpu_index[kMpvWorkerCount];  // 32 or more: the worker takes no part
  std::atomic<int32_t> stop;
  std::atomic<int32_t> next_run;
  int32_t runs_found;
  // The picture being decoded.
  MpvContext* main;
  uint8_t* data;
  int32_t size;
  MpvRun runs[kMpvRunLimit];
};

struct MpvWorkerSlot {
  alignas(8) uint8_t work[DLG_WORK_SIZE];
  DlgWorker* worker;
  int32_t default_priority;
};

struct MpvWorkerParams {
  int32_t count;
  uint64_t masks[kMpvWorkerCount];
  int32_t priorities[kMpvWorkerCount];
};

struct MpvFramework {
  int32_t started;
  int32_t processors;
  MpvWorkerSlot workers[kMpvWorkerCount];
  MpvWorkerParams params;
  MpvParallel pool[kMpvPoolSize];
};
MpvFramework g_mpv_framework;

int32_t MpvProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int32_t>(n > 64 ? 64 : n);
}

void MpvApplyCpuMask(MpvParallel* par, int32_t mask) {
  if (mask == par->applied_mask) return;
  par->applied_mask = mask;
  mpv_AssignWorkerCpus(static_cast<uint32_t>(mask), g_mpv_framework.processors, par->cpu_index);
}

// A worker copy: the main context in slot i of its group, its pointers
// into itself moved to the copy. The main context's stop flag is not read:
// another thread may set it meanwhile (MPV_Stop), and a copy starts
// unstopped anyway.
MpvContext* MpvMakeCopy(MpvContext* main, int32_t i) {
  static_assert(std::is_standard_layout_v<MpvContext> && std::is_trivially_copyable_v<MpvContext>);
  constexpr size_t kStopAt = offsetof(MpvContext, stop);
  constexpr size_t kAfterStop = kStopAt + sizeof(MpvContext::stop);
  auto* copy = reinterpret_cast<MpvContext*>(reinterpret_cast<uint8_t*>(main) +
                                             static_cast<size_t>(i) * kMpvContextBytes);
  auto* to_bytes = reinterpret_cast<uint8_t*>(copy);
  const auto* from_bytes = reinterpret_cast<const uint8_t*>(main);
  std::memcpy(to_bytes, from_bytes, kStopAt);
  std::memcpy(to_bytes + kAfterStop, from_bytes + kAfterStop, sizeof(MpvContext) - kAfterStop);
  const auto from = reinterpret_cast<uintptr_t>(main);
  const auto to = reinterpret_cast<uintptr_t>(copy);
  auto rebase = [&](auto*& p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    if (a >= from && a < from + sizeof(MpvContext))
      p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(a - from + to);
  };
  rebase(copy->mb.block.coefs);
  rebase(copy->mb.block.qmatrix);
  rebase(copy->mb.block.dc_pred);
  rebase(copy->mb.block.dc_table);
  for (int16_t*& r : copy->mb.blocks.residual) rebase(r);
  copy->parallel = nullptr;
  copy->stop = 0;
  return copy;
}

// Decodes the slices of one run (consecutive slices with one start code)
// from sj with ctx.
void MpvDecodeRun(MpvContext* ctx, SjObj* sj, MpvRun* run, int32_t* complete) {
  run->errors_detected = 0;
  run->errors_passed = 0;
  run->first_decoded = -1;
  run->last_decoded = -1;
  *complete = 0;
  const uint32_t code = mpv_NextDelimCode(sj);
  if (!MpvIsSliceCode(code)) return;
  for (;;) {
    MpvSliceResult r;
    mpv_DecodeSlice(ctx, sj, &r);
    if (r.first_decoded >= 0 && run->first_decoded < 0) run->first_decoded = r.first_decoded;
    if (r.last_decoded > run->last_decoded) run->last_decoded = r.last_decoded;
    const int32_t errors = r.errors_detected + r.mb_errors;
    run->errors_detected += errors;
    run->errors_passed += r.errors_passed;
    if (errors != 0) {
      if (ctx->conditions[MPV_COND_ERROR_CONTINUE] == 0) break;
      run->errors_passed += errors;
    }
    if (r.complete != 0) *complete = 1;
    if (*complete != 0 || MpvStopped(ctx)) break;
    if (mpv_Seek(ctx, kMpvAnyClass, sj) != 0) break;
    if (mpv_NextDelimCode(sj) != code) break;
  }
}

struct MpvRunLoopArgs {
  MpvParallel* par;
  MpvContext* ctx;
};

void MpvRunLoop(void* user) {
  const auto* args = static_cast<const MpvRunLoopArgs*>(user);
  MpvParallel* par = args->par;
  MpvContext* ctx = args->ctx;
  while (par->stop.load(std::memory_order_relaxed) == 0) {
    const int32_t index = par->next_run.fetch_add(1, std::memory_order_relaxed);
    if (index >= par->runs_found) return;
    MpvRun* run = &par->runs[index];
    SjObj* sj = SJMEM_Create(par->data + run->offset, par->size - run->offset);
    if (sj == nullptr) continue;  // left to concealment
    ctx->slice.address_limit = run->limit;
    // Gaps inside the run are this thread's; the calling thread conceals
    // those between runs once every run has ended.
    mwMpv_ResetConcealment(ctx);
    int32_t complete = 0;
    MpvDecodeRun(ctx, sj, run, &complete);
    mwMpv_GetSeenRange(ctx, &run->first_seen, &run->last_seen);
    SJ_Destroy(sj);
    if (complete != 0 || MpvStopped(ctx)) return;
  }
}

// Address of the first macroblock of the slice whose start code is at data:
// its row from the start code, its column from the first address
// increment. A slice may begin inside a row, and the slice before it may
// fill that row up to there. A damaged increment gives the row's start.
int64_t MpvSliceFirstAddress(const uint8_t* data, int32_t size, int32_t mb_width,
                             const MpvTables* t) {
  const int64_t row_start = static_cast<int64_t>(data[3] - 1) * mb_width;
  MpvBitStream bs;
  mwMpvBits_Init(&bs, data + 4, static_cast<size_t>(size - 4), 0);
  mwMpvBits_Take(&bs, 5);  // quantiser_scale
  while (!mwMpvBits_Overrun(&bs) && mwMpvBits_Read(&bs, 1) != 0) mwMpvBits_Take(&bs, 8);
  int64_t increment = 0;
  while (!mwMpvBits_Overrun(&bs)) {
    const uint32_t peek = mwMpvBits_Peek(&bs, 11);
    const uint16_t e = peek > 127 ? t->mba_p_short[peek >> 6] : t->mba_p_long[peek];
    const uint32_t value = mwMpv_MbaValue(e);
    if (value == kMpvMbaInvalid) break;
    // Stuffing and escape codes are 11 bits long.
    if (value == kMpvMbaStuffing) {
      mwMpvBits_Take(&bs, 11);
      continue;
    }
    if (value == kMpvMbaEscape) {
      mwMpvBits_Take(&bs, 11);
      increment += 33;
      if (increment > int64_t{1} << 24) break;
      continue;
    }
    return row_start - 1 + increment + value;
  }
  return row_start;
}

struct MpvParallelResult {
  int32_t handled;
  int32_t errors_detected;
  int32_t errors_passed;
  int32_t slices;
};

// Finds the runs of the picture data at the start of chunk. Answers the
// number of bytes the picture's slices take, or -1 when the picture data
// goes on beyond the chunk (the calling thread then decodes it).
int32_t MpvScanRuns(MpvParallel* par, const SjOldChunk& chunk, bool more, int32_t mb_width,
                    int32_t last_mb, const MpvTables* tables, MpvParallelResult* out) {
  par->runs_found = 0;
  int32_t position = 0;
  int32_t previous = 0;
  int32_t end = chunk.size;
  for (;;) {
    const uint8_t* found =
        MPV_SearchDelim(chunk.data + position, chunk.size - position, kMpvAnyClass);
    if (found == nullptr) {
      if (more) return -1;
      break;
    }
    const auto offset = static_cast<int32_t>(found - chunk.data);
    if (offset + 4 > chunk.size) {
      if (more) return -1;
      break;
    }
    const int32_t code = found[3];
    if ((mpv_Classify(found) & kMpvSliceClasses) == 0) {
      end = offset;
      break;
    }
    if (code != previous) {
      // Runs must go down the picture: a run may then write only up to the
      // row where the next one begins.
      if (code < previous || par->runs_found == kMpvRunLimit) {
        out->errors_detected += 1;
        end = offset;
        break;
      }
      par->runs[par->runs_found++] = MpvRun{offset, last_mb, 0, 0, -1, -1, -1, -1};
      previous = code;
    }
    out->slices += 1;
    position = offset + 4;
  }
  // Each run ends before the first macroblock of the next one.
  for (int32_t i = 0; i + 1 < par->runs_found; ++i) {
    const int32_t next = par->runs[i + 1].offset;
    const int64_t limit = MpvSliceFirstAddress(chunk.data + next, end - next, mb_width, tables) - 1;
    par->runs[i].limit = static_cast<int32_t>(limit < last_mb ? limit : last_mb);
  }
  return end;
}

// The last macroblock the slices of the run at the data line's start may
// write when decoded on the calling thread: the same bound a worker gets, so
// that damaged data gives the same picture on any number of threads.
int32_t MpvSerialRunLimit(MpvContext* ctx, SjObj* sj) {
  SjOldChunk chunk{};
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
  SjOldChunk back = chunk;
  SJ_UngetChunk(sj, 1, &back);
  int32_t limit = ctx->last_mb;
  if (chunk.size < 4) return limit;
  const uint8_t code = chunk.data[3];
  int32_t position = 4;
  for (;;) {
    const uint8_t* found =
        MPV_SearchDelim(chunk.data + position, chunk.size - position, kMpvAnyClass);
    if (found == nullptr) break;
    const auto offset = static_cast<int32_t>(found - chunk.data);
    if ((mpv_Classify(found) & kMpvSliceClasses) == 0 || found[3] < code) break;
    if (found[3] != code) {
      const int64_t first =
          MpvSliceFirstAddress(found, chunk.size - offset, ctx->mb.mb_width, ctx->tables);
      if (first - 1 < limit) limit = static_cast<int32_t>(first - 1);
      break;
    }
    position = offset + 4;
  }
  return limit;
}

void MpvApplyWorkerParams() {
  MpvFramework& fw = g_mpv_framework;
  for (int32_t w = 0; w < fw.params.count && w < kMpvWorkerCount; ++w) {
    DlgWorker* worker = fw.workers[w].worker;
    if (worker == nullptr) continue;
    const uint64_t mask = fw.params.masks[w];
    DLG_SetAffinity(worker, mask == static_cast<uint64_t>(kMpvMaskUnset) ? ~uint64_t{0} : mask);
    const int32_t priority = fw.params.priorities[w];
    DLG_SetPriority(worker, priority == kMpvMaskUnset ? fw.workers[w].default_priority : priority);
  }
}

void MpvDecodeParallel(MpvContext* ctx, SjObj* sj, MpvParallelResult* out) {
  *out = MpvParallelResult{0, 0, 0, 0};
  auto* par = static_cast<MpvParallel*>(ctx->parallel);
  MpvApplyCpuMask(par, ctx->conditions[MPV_COND_WORKER_CPU_MASK]);
  if (par->applied_mask == 0 || par->applied_mask == kMpvMaskUnset) return;
  // Concealment from neighbouring macroblocks reads rows other threads
  // write: such a picture (the first one) is decoded on the calling thread.
  if (mwMpv_ConcealmentReadsPicture(ctx)) return;

  SjOldChunk chunk{};
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
  const bool more = SJ_GetDataSize(sj, 1) > 0;
  MpvParallelResult scan{1, 0, 0, 0};
  const int32_t end =
      MpvScanRuns(par, chunk, more, ctx->mb.mb_width, ctx->last_mb, ctx->tables, &scan);
  if (end < 0) {
    SJ_UngetChunk(sj, 1, &chunk);
    return;
  }
  *out = scan;
  if (par->stop.load() != 0) {
    SJ_UngetChunk(sj, 1, &chunk);
    return;
  }
  MpvApplyWorkerParams();
  par->main = ctx;
  par->data = chunk.data;
  par->size = end;
  par->next_run.store(0);

  MpvFramework& fw = g_mpv_framework;
  MpvRunLoopArgs args[kMpvWorkerCount + 1];
  int32_t requests[kMpvWorkerCount];
  MpvContext* copies[kMpvWorkerCount] = {};
  for (int32_t w = 0; w < kMpvWorkerCount; ++w) {
    requests[w] = -1;
    if (par->cpu_index[w] >= 32 || fw.workers[w].worker == nullptr) continue;
    copies[w] = MpvMakeCopy(ctx, w + 1);
    args[w] = MpvRunLoopArgs{par, copies[w]};
    requests[w] = DLG_Request(fw.workers[w].worker, MpvRunLoop, &args[w]);
  }
  args[kMpvWorkerCount] = MpvRunLoopArgs{par, ctx};
  MpvRunLoop(&args[kMpvWorkerCount]);
  const bool stopped = par->stop.load() != 0 || MpvStopped(ctx);
  if (stopped)
    for (MpvContext* copy : copies)
      if (copy != nullptr) std::atomic_ref<int32_t>(copy->stop).store(1);
  for (int32_t w = 0; w < kMpvWorkerCount; ++w)
    if (requests[w] > 0) DLG_Execute(fw.workers[w].worker, requests[w]);

  // The scanned picture data is used up.
  SJ_UngetChunk(sj, 1, &chunk);
  SjOldChunk used{};
  SJ_GetChunk(sj, 1, end, &used);
  SJ_PutChunk(sj, 0, &used);

  if (!stopped) {
    // The gaps between runs, as the hook meets them on the calling thread
    // alone: from the last macroblock seen to the next one seen.
    int32_t c = -1;
    for (int32_t i = 0; i < par->runs_found; ++i) {
      const MpvRun& run = par->runs[i];
      if (run.first_seen >= 0 && c + 1 < run.first_seen) MpvConcealRange(ctx, c, run.first_seen);
      if (run.last_seen > c) c = run.last_seen;
    }
    if (c < ctx->last_mb) MpvConcealRange(ctx, c, ctx->last_mb + 1);
  }
  for (int32_t i = 0; i < par->runs_found; ++i) {
    out->errors_detected += par->runs[i].errors_detected;
    out->errors_passed += par->runs[i].errors_passed;
  }
}

}  // namespace

void mpv_AssignWorkerCpus(uint32_t mask, int32_t processors, int32_t cpu_index[7]) {
  int32_t position = 0;
  int32_t assigned = 0;
  for (int32_t w = 0; w < kMpvWorkerCount; ++w) {
    while (position < 32 && (assigned >= processors - 1 || ((mask >> position) & 1u) == 0))
      ++position;
    cpu_index[w] = position;
    if (position < 32) {
      ++assigned;
      ++position;
    }
  }
}

void mpv_StartSliceWorkers() {
  MpvFramework& fw = g_mpv_framework;
  if (fw.started++ != 0) return;
  fw.processors = MpvProcessorCount();
  for (MpvParallel& p : fw.pool) p.in_use = 0;
  for (MpvWorkerSlot& w : fw.workers) w.worker = nullptr;
  if (fw.processors < 2) return;
  DLG_Initialize();
  for (MpvWorkerSlot& w : fw.workers) {
    w.worker = DLG_Create(w.work, sizeof(w.work));
    if (w.worker == nullptr) {
      mpv_SetErr(nullptr, MPV_ERR_WORKER_THREAD);
      break;
    }
    w.default_priority = DLG_GetPriority(w.worker);
  }
}

void mpv_EndSliceWorkers() {
  MpvFramework& fw = g_mpv_framework;
  if (fw.started == 0 || --fw.started != 0) return;
  if (fw.processors < 2) return;
  for (int32_t w = kMpvWorkerCount - 1; w >= 0; --w) {
    if (fw.workers[w].worker != nullptr) DLG_Destroy(fw.workers[w].worker);
    fw.workers[w].worker = nullptr;
  }
  DLG_Finalize();
}

int32_t MPV_SetWorkerParams(int32_t count, const uint64_t* masks, const int32_t* priorities) {
  MpvWorkerParams& p = g_mpv_framework.params;
  if (count < 0 || (count > 0 && (masks == nullptr || priorities == nullptr)))
    return mpv_SetErr(nullptr, MW_RESULT_INVALID_PARAMETER);
  p.count = count > kMpvWorkerCount ? kMpvWorkerCount : count;
  for (int32_t i = 0; i < p.count; ++i) {
    p.masks[i] = masks[i];
    p.priorities[i] = priorities[i];
  }
  return 0;
}

void mpv_AttachParallel(MpvContext* handle) {
  MpvFramework& fw = g_mpv_framework;
  handle->parallel = nullptr;
  if (fw.started == 0 || fw.processors < 2) return;
  for (MpvParallel& p : fw.pool) {
    if (p.in_use != 0) continue;
    p.in_use = 1;
    p.applied_mask = kMpvMaskUnset;
    p.stop.store(0);
    p.next_run.store(0);
    p.runs_found = 0;
    handle->parallel = &p;
    MpvApplyCpuMask(&p, handle->conditions[MPV_COND_WORKER_CPU_MASK]);
    return;
  }
  mpv_SetErr(nullptr, MPV_ERR_NO_PARALLEL_CONTEXT);
}

void mpv_ReleaseParallel(MpvContext* handle) {
  auto* par = static_cast<MpvParallel*>(handle->parallel);
  if (par != nullptr) par->in_use = 0;
  handle->parallel = nullptr;
}

void mpv_StopParallel(MpvContext* handle) {
  auto* par = static_cast<MpvParallel*>(handle->parallel);
  if (par == nullptr) return;
  par->stop.store(1);
  par->next_run.store(kMpvRunLimit);
}

int32_t mpv_BadMacroblockTypeCount() { return g_mpv_bad_type_count.load(); }

int32_t mpv_DecodePicture(MpvContext* ctx, SjObj* sj) {
  MpvBeginPicture(ctx);
  // No picture type yet, or a picture header without a sequence header
  // (no picture size): nothing to decode.
  if (ctx->slice.picture_routine == nullptr || ctx->mb.mb_width <= 0 || ctx->mb.mb_height <= 0)
    return 0;
  if (ctx->parallel != nullptr) {
    MpvParallelResult r;
    MpvDecodeParallel(ctx, sj, &r);
    if (r.handled != 0) {
      ctx->errors_detected += r.errors_detected;
      ctx->errors_passed += r.errors_passed;
      ctx->frame.slices = static_cast<int16_t>(r.slices);
      return 0;
    }
  }

  int32_t slices = 0;
  int32_t last_decoded = -1;
  int32_t run_limit = -1;
  uint32_t previous = 0x101;
  int32_t error_sum = 0;
  for (;;) {
    if (MpvStopped(ctx)) {
      ctx->frame.slices = static_cast<int16_t>(slices);
      return 0;
    }
    const int32_t seek = mpv_Seek(ctx, kMpvAnyClass, sj);
    if (seek != 0) {
      ctx->frame.slices = static_cast<int16_t>(slices);
      ctx->errors_detected += error_sum;
      return mpv_SetErr(ctx, seek);
    }
    SjOldChunk chunk{};
    SJ_GetChunk(sj, 1, 4, &chunk);
    SjOldChunk back = chunk;
    SJ_UngetChunk(sj, 1, &back);
    if (chunk.size < 4 || (mpv_Classify(chunk.data) & kMpvSliceClasses) == 0) break;
    const uint32_t code = 0x100u + chunk.data[3];
    if (previous > code) {
      ctx->errors_detected += 1;
      break;
    }
    slices += 1;
    if (code != previous || run_limit < 0) run_limit = MpvSerialRunLimit(ctx, sj);
    previous = code;
    ctx->slice.address_limit = run_limit;
    MpvSliceResult r;
    mpv_DecodeSlice(ctx, sj, &r);
    error_sum += r.mb_errors;
    if (r.last_decoded >= 0) last_decoded = r.last_decoded;
    if (r.complete != 0) break;
  }
  ctx->frame.slices = static_cast<int16_t>(slices);
  if (last_decoded != ctx->last_mb) {
    ctx->errors_detected += 1;
    ctx->mb_address = ctx->last_mb + 1;
    ctx->mb.row = ctx->mb.mb_height;
    ctx->mb.column = 0;
    ctx->slice.handlers.hook(ctx);
  }
  ctx->errors_detected += error_sum;
  return 0;
}
