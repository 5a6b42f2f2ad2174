#include "middleware/mware/reel/mwvdec.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/reel/mwvmpv.h"

const char* const MW_VDEC_VERSION_BANNER = "\nmwVdec/PCx86 Ver.3.55 Build:Feb 22 2019 16:15:01\n";

struct MwVdec {
  void* instance;
  const MwVdecInterface* table;
  MwHeapInterface* heap;
};

namespace {

// The front end's share of a codec's work: its handle and the heap block
// around it.
constexpr int32_t kVdecHandleWork = 38;
constexpr int32_t kAlphaDecHandleWork = 30;

const char* g_vdec_version = nullptr;

MwVdec* VdecCreate(const MwVdecInterface* table, MwHeapInterface* heap,
                   const MwVdecCreateConfig* config, const char* tag, const char* error_id) {
  if (table == nullptr || table->create == nullptr) return nullptr;
  void* memory = heap != nullptr ? mwHeap_AllocateFront(heap, sizeof(MwVdec), tag, 4) : nullptr;
  if (memory == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, error_id, MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  void* instance = table->create(heap, config);
  if (instance == nullptr) {
    mwHeap_Free(heap, memory);
    return nullptr;
  }
  auto* vdec = static_cast<MwVdec*>(memory);
  *vdec = MwVdec{instance, table, heap};
  return vdec;
}

int32_t VdecWorkSize(const MwVdecInterface* table, const MwVdecCreateConfig* config, int32_t* size,
                     int32_t* second_size, int32_t own) {
  if (table == nullptr || table->calculate_work_size == nullptr) return 0;
  const int32_t codec = table->calculate_work_size(config, size, second_size);
  const int32_t total = codec + own;
  if (size != nullptr) *size = total;
  return total;
}

}  // namespace

int32_t mwVdec_Initialize(const MwVdecInterface* table) {
  g_vdec_version = MW_VDEC_VERSION_BANNER;
  mwBase_RecordVersion(g_vdec_version);
  return table != nullptr && table->initialize != nullptr ? table->initialize() : 0;
}

int32_t mwAlphaDec_Initialize(const MwVdecInterface* table) {
  return table != nullptr && table->initialize != nullptr ? table->initialize() : 0;
}

void mwVdec_Finalize(const MwVdecInterface* table) {
  if (table != nullptr && table->finalize != nullptr) table->finalize();
}

int32_t mwVdec_CalculateWorkSize(const MwVdecInterface* table, const MwVdecCreateConfig* config,
                                 int32_t* size, int32_t* second_size) {
  return VdecWorkSize(table, config, size, second_size, kVdecHandleWork);
}

int32_t mwAlphaDec_CalculateWorkSize(const MwVdecInterface* table, const MwVdecCreateConfig* config,
                                     int32_t* size, int32_t* second_size) {
  return VdecWorkSize(table, config, size, second_size, kAlphaDecHandleWork);
}

MwVdec* mwVdec_Create(const MwVdecInterface* table, MwHeapInterface* heap,
                      const MwVdecCreateConfig* config) {
  return VdecCreate(table, heap, config, "MwVdec: HnObj", "E2011030701M");
}

MwVdec* mwAlphaDec_Create(const MwVdecInterface* table, MwHeapInterface* heap,
                          const MwVdecCreateConfig* config) {
  return VdecCreate(table, heap, config, "MwAlphaDec: HnObj", "E2011030702M");
}

void mwVdec_Destroy(MwVdec* vdec) {
  if (vdec == nullptr || vdec->table == nullptr || vdec->table->destroy == nullptr) return;
  vdec->table->destroy(vdec->instance);
  MwHeapInterface* heap = vdec->heap;
  *vdec = MwVdec{nullptr, nullptr, nullptr};
  mwHeap_Free(heap, vdec);
}

// Forwarding: a null handle or an empty slot does nothing and answers 0.
#define MW_VDEC_FORWARD(slot, fallback, ...)                                   \
  ((vdec != nullptr && vdec->table != nullptr && vdec->table->slot != nullptr) \
       ? vdec->table->slot(vdec->instance __VA_OPT__(, ) __VA_ARGS__)          \
       : fallback)

MwSj* mwVdec_GetInputSj(MwVdec* vdec) { return MW_VDEC_FORWARD(get_input_sj, nullptr); }
int32_t mwVdec_GetStatus(MwVdec* vdec) { return MW_VDEC_FORWARD(get_status, 0); }
void mwVdec_Execute(MwVdec* vdec) {
  if (vdec != nullptr && vdec->table->execute != nullptr) vdec->table->execute(vdec->instance);
}
int32_t mwVdec_DecodePicture(MwVdec* vdec) { return MW_VDEC_FORWARD(decode_picture, 0); }
void mwVdec_SkipPicture(MwVdec* vdec) {
  if (vdec != nullptr && vdec->table->skip_picture != nullptr)
    vdec->table->skip_picture(vdec->instance);
}
void mwVdec_Start(MwVdec* vdec) {
  if (vdec != nullptr && vdec->table->start != nullptr) vdec->table->start(vdec->instance);
}
void mwVdec_Stop(MwVdec* vdec) {
  if (vdec != nullptr && vdec->table->stop != nullptr) vdec->table->stop(vdec->instance);
}
void mwVdec_TermSupply(MwVdec* vdec) {
  if (vdec != nullptr && vdec->table->term_supply != nullptr)
    vdec->table->term_supply(vdec->instance);
}
int32_t mwVdec_GetNumPicturesQueued(MwVdec* vdec) {
  return MW_VDEC_FORWARD(get_num_pictures_queued, 0);
}
int32_t mwVdec_GetNumFramesReady(MwVdec* vdec) { return MW_VDEC_FORWARD(get_num_frames_ready, 0); }
uintptr_t mwVdec_GetFrameInfo(MwVdec* vdec, void* info) {
  return MW_VDEC_FORWARD(get_frame_info, 0, info);
}
int32_t mwVdec_CopyAlphaPlane(MwVdec* vdec, const MwVdecPlane* destination,
                              const MwVdecCopySource* source) {
  return MW_VDEC_FORWARD(copy_alpha_plane, 0, destination, source);
}
int32_t mwVdec_CopyFrame(MwVdec* vdec, const MwVdecPlane* destination,
                         const MwVdecCopySource* source) {
  return MW_VDEC_FORWARD(copy_frame, 0, destination, source);
}
uintptr_t mwVdec_GetFramePointer(MwVdec* vdec, void* info) {
  return MW_VDEC_FORWARD(get_frame_pointer, 0, info);
}
void mwVdec_ReleaseFramePointer(MwVdec* vdec, const void* info) {
  if (vdec != nullptr && vdec->table->release_frame_pointer != nullptr)
    vdec->table->release_frame_pointer(vdec->instance, info);
}

#undef MW_VDEC_FORWARD

intptr_t mwVdec_CallSlot(MwVdec* vdec, int32_t slot, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  if (vdec == nullptr || vdec->table == nullptr || slot < MW_VDEC_FIRST_GENERIC_SLOT ||
      slot >= MW_VDEC_NUM_SLOTS)
    return 0;
  const MwVdecSlotFunc f = vdec->table->slots[slot - MW_VDEC_FIRST_GENERIC_SLOT];
  return f != nullptr ? f(vdec->instance, a1, a2, a3) : 0;
}

intptr_t mwVdec_CallSlot29WithTable(MwVdec* vdec) {
  if (vdec == nullptr || vdec->table == nullptr) return 0;
  const MwVdecSlotFunc f = vdec->table->slots[29 - MW_VDEC_FIRST_GENERIC_SLOT];
  return f != nullptr ? f(const_cast<MwVdecInterface*>(vdec->table), 0, 0, 0) : 0;
}

// ---- Codec registration ----

namespace {

struct VdecCodecTable {
  std::mutex mutex;
  MwMvCodecEntry entries[MW_MV_MAX_CODECS]{};
  int32_t count = 0;
};

VdecCodecTable& VdecCodecs() {
  static VdecCodecTable table;
  return table;
}

}  // namespace

int32_t mwMvPly_RegisterCodec(uint32_t id, const MwVdecInterface* video,
                              const MwVdecInterface* alpha) {
  if (video == nullptr) return 0;
  VdecCodecTable& t = VdecCodecs();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.entries[i].id == id) {
      t.entries[i] = MwMvCodecEntry{id, video, alpha};
      return 1;
    }
  }
  if (t.count == MW_MV_MAX_CODECS) return 0;
  t.entries[t.count++] = MwMvCodecEntry{id, video, alpha};
  return 1;
}

const MwMvCodecEntry* mwMvPly_FindCodec(uint32_t id) {
  VdecCodecTable& t = VdecCodecs();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (int32_t i = 0; i < t.count; ++i)
    if (t.entries[i].id == id) return &t.entries[i];
  return nullptr;
}

int32_t mwMvPly_GetNumCodecs() {
  VdecCodecTable& t = VdecCodecs();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.count;
}

const MwMvCodecEntry* mwMvPly_GetCodec(int32_t index) {
  VdecCodecTable& t = VdecCodecs();
  std::lock_guard<std::mutex> lock(t.mutex);
  return index >= 0 && index < t.count ? &t.entries[index] : nullptr;
}

// ---- Decode workers and set-up ----

void mwMvPly_SetDecodeWorkerCount(MwMvDelegateParameters* target, int32_t n,
                                  const uint64_t* affinity_masks, const int32_t* priorities) {
  if (target == nullptr) return;
  *target = MwMvDelegateParameters{};
  const int32_t count = std::clamp(n, 0, 8);
  target->count = count;
  target->cpu_mask = n <= 0 ? 0u : (1u << std::min(n, 7)) - 1u;
  for (int32_t i = 0; i < count; ++i) {
    target->affinity_masks[i] = affinity_masks != nullptr ? affinity_masks[i] : 0;
    target->priorities[i] = priorities != nullptr ? priorities[i] : 0;
  }
}

const MwMvDelegateParameters* mwMvPly_GetDefaultDelegateParameters() {
  static const MwMvDelegateParameters defaults{};
  return &defaults;
}

namespace {

struct VdecSetup {
  std::mutex mutex;
  int32_t use_count = 0;
};

VdecSetup& VdecSetupState() {
  static VdecSetup state;
  return state;
}

}  // namespace

void mwReel_SetupVideoDecoders(int32_t* error) {
  const MwMvDelegateParameters* d = mwMvPly_GetDefaultDelegateParameters();
  mwVmpv_SetWorkerParams(d->count, d->affinity_masks, d->priorities);
  VdecSetup& s = VdecSetupState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.use_count == 0) {
    if (error != nullptr) *error = 0;
    mwVmpv_RegisterCodec();
  }
  s.use_count += 1;
}

void mwReel_CleanupVideoDecoders() {
  VdecSetup& s = VdecSetupState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.use_count > 0) s.use_count -= 1;
}

// ---- Frame copy ----

int32_t mwMvPly_CopyFrameToBuffers(const MwVdecCopyContext* player, MwReelTextureBuffers* buffers,
                                   const MwVdecCopySource* frame,
                                   const MwVdecCopySource* alpha_frame) {
  if (player == nullptr || buffers == nullptr) return 0;
  auto set_error = [&] {
    if (player->error_flag != nullptr) *player->error_flag = 1;
  };
  const int64_t w = std::max(player->disp_width, 0);
  const int64_t h = std::max(player->height, 0);
  const int64_t cw = (w + 1) / 2;
  const int64_t ch = (h + 1) / 2;
  MwVdecPlane planes[3] = {
      {reinterpret_cast<uintptr_t>(buffers->y.address), static_cast<int32_t>(w),
       static_cast<int32_t>(h), static_cast<int32_t>(buffers->y.pitch)},
      {reinterpret_cast<uintptr_t>(buffers->u.address), static_cast<int32_t>(cw),
       static_cast<int32_t>(ch), static_cast<int32_t>(buffers->u.pitch)},
      {reinterpret_cast<uintptr_t>(buffers->v.address), static_cast<int32_t>(cw),
       static_cast<int32_t>(ch), static_cast<int32_t>(buffers->v.pitch)},
  };
  const bool with_alpha = player->alpha != nullptr && buffers->alpha.address != nullptr;
  MwVdecPlane alpha_plane{};
  if (with_alpha) {
    const int64_t aw = std::max(player->alpha_width, 0);
    const int64_t ah = std::max(player->alpha_height, 0);
    alpha_plane =
        MwVdecPlane{reinterpret_cast<uintptr_t>(buffers->alpha.address), static_cast<int32_t>(aw),
                    static_cast<int32_t>(ah), static_cast<int32_t>(buffers->alpha.pitch)};
    if (int64_t{buffers->alpha.size} < aw * ah || int64_t{buffers->alpha.pitch} < aw ||
        (ah > 0 && int64_t{buffers->alpha.pitch} * (ah - 1) + aw > buffers->alpha.size)) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09012804M:Yuv buffers is too small.");
      set_error();
      return 0;
    }
  }
  if (int64_t{buffers->y.size} < w * h || int64_t{buffers->u.size} < cw * ch ||
      int64_t{buffers->v.size} < cw * ch) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09012801M:Yuv buffers is too small.");
    set_error();
    return 0;
  }
  // A pitch below the row length would make rows overlap and the last row
  // run past the buffer's size.
  if (int64_t{buffers->y.pitch} < w || int64_t{buffers->u.pitch} < cw ||
      int64_t{buffers->v.pitch} < cw ||
      (h > 0 && int64_t{buffers->y.pitch} * (h - 1) + w > buffers->y.size) ||
      (ch > 0 && (int64_t{buffers->u.pitch} * (ch - 1) + cw > buffers->u.size ||
                  int64_t{buffers->v.pitch} * (ch - 1) + cw > buffers->v.size))) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09012801M:Yuv buffers is too small.");
    set_error();
    return 0;
  }
  if (mwVdec_CopyFrame(player->video, planes, frame) == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E08082101M:Cannot copy the video frame buffer to user's buffer.");
    return 0;
  }
  if (with_alpha) {
    if (mwVdec_CopyAlphaPlane(player->alpha, &alpha_plane, alpha_frame) == 0) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E08082105M:Cannot copy the alpha frame buffer to user's buffer.");
      return 0;
    }
  }
  if (player->alpha == nullptr) {
    buffers->alpha.address = nullptr;
    buffers->alpha.size = 0;
    buffers->alpha.pitch = 0;
  }
  return 1;
}
