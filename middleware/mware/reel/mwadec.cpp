#include "middleware/mware/reel/mwadec.h"

#include <cstring>

namespace {

constexpr const char* kAdecVersion = "\nmwAdec/PCx86 Ver.2.02 Build:Feb 22 2019 16:14:09\n";

const MovieAudioCodecInterface* AdecTable(int32_t kind) {
  return kind == MW_ADEC_KIND_HQA ? mwAplugin_GetInterface() : mwAapx_GetInterface();
}

}  // namespace

struct MwAdec {
  void* instance;
  const MovieAudioCodecInterface* table;
  MovieAudioIo io;  // heap, input, outputs, input-ended flag, callback; the codec's view
  int32_t channels;
};

void mwAdec_Initialize() { mwBase_RecordVersion(kAdecVersion); }

int32_t mwAdec_CalculateWorkSize(const MovieAudioCodecConfig* params) {
  if (params == nullptr || params->channels <= 0 || params->channels > MW_ADEC_MAX_CHANNELS)
    return 0;
  const MovieAudioCodecInterface* table = AdecTable(params->kind);
  if (table == nullptr || table->calculate_work_size == nullptr) return 0;
  const int32_t codec = table->calculate_work_size(params);
  if (codec <= 0) return 0;
  const size_t own = sizeof(MwAdec) + mwHeap_CalculateBlockOverhead(alignof(MwAdec)) +
                     sizeof(MwSj*) * static_cast<size_t>(params->channels) +
                     mwHeap_CalculateBlockOverhead(8);
  return codec + static_cast<int32_t>(own);
}

MwAdec* mwAdec_Create(MwHeapInterface* heap, const MovieAudioCodecConfig* params) {
  if (heap == nullptr || params == nullptr || params->channels <= 0 ||
      params->channels > MW_ADEC_MAX_CHANNELS)
    return nullptr;
  const MovieAudioCodecInterface* table = AdecTable(params->kind);
  if (table == nullptr || table->create == nullptr) return nullptr;
  auto* h = static_cast<MwAdec*>(
      mwHeap_AllocateFront(heap, static_cast<int64_t>(sizeof(MwAdec)), "MwAdec", alignof(MwAdec)));
  if (h == nullptr) return nullptr;
  std::memset(static_cast<void*>(h), 0, sizeof *h);
  h->io.heap = heap;
  h->channels = params->channels;
  const int64_t array_size = static_cast<int64_t>(sizeof(MwSj*)) * params->channels;
  h->io.outputs = static_cast<MwSj**>(mwHeap_AllocateFront(heap, array_size, "MwAdecSjo", 8));
  if (h->io.outputs == nullptr) {
    mwHeap_Free(heap, h);
    return nullptr;
  }
  std::memset(static_cast<void*>(h->io.outputs), 0, static_cast<size_t>(array_size));
  MovieAudioCodecConfig config = *params;
  config.io = &h->io;
  h->instance = table->create(heap, &config);
  if (h->instance == nullptr) {
    mwHeap_Free(heap, h->io.outputs);
    mwHeap_Free(heap, h);
    return nullptr;
  }
  h->table = table;
  return h;
}

void mwAdec_Destroy(MwAdec* handle) {
  if (handle == nullptr || handle->table == nullptr || handle->table->destroy == nullptr) return;
  MwHeapInterface* heap = handle->io.heap;
  mwHeap_Free(heap, handle->io.outputs);
  handle->table->destroy(handle->instance);
  handle->table = nullptr;
  mwHeap_Free(heap, handle);
}

void mwAdec_Execute(MwAdec* handle) {
  if (handle != nullptr && handle->table->execute != nullptr)
    handle->table->execute(handle->instance);
}

void mwAdec_Start(MwAdec* handle) {
  if (handle == nullptr) return;
  handle->io.input_end = 0;
  if (handle->table->start != nullptr) handle->table->start(handle->instance);
}

void mwAdec_Stop(MwAdec* handle) {
  if (handle != nullptr && handle->table->stop != nullptr) handle->table->stop(handle->instance);
}

void mwAdec_Restart(MwAdec* handle) {
  if (handle != nullptr && handle->table->restart != nullptr)
    handle->table->restart(handle->instance);
}

int32_t mwAdec_SetFormat(MwAdec* handle, const MovieAudioStreamRecord* record) {
  if (handle == nullptr || handle->table->set_format == nullptr) return 0;
  return handle->table->set_format(handle->instance, record);
}

void mwAdec_SetInputSj(MwAdec* handle, MwSj* input) {
  if (handle != nullptr) handle->io.input = input;
}

void mwAdec_SetOutputSj(MwAdec* handle, int32_t channel, MwSj* output) {
  if (handle != nullptr && channel >= 0 && channel < handle->channels)
    handle->io.outputs[channel] = output;
}

void mwAdec_SetCallback(MwAdec* handle, void (*function)(const SjChunk* chunk, void* user),
                        void* user) {
  if (handle == nullptr) return;
  handle->io.chunk_callback = function;
  handle->io.user = user;
}

void mwAdec_SetInputEnd(MwAdec* handle) {
  if (handle != nullptr) handle->io.input_end = 1;
}

int32_t mwAdec_GetStatus(MwAdec* handle) {
  if (handle == nullptr || handle->table->get_status == nullptr) return MW_MV_AUDIO_ERROR;
  return handle->table->get_status(handle->instance);
}
