#include "middleware/mware/aura/testsupport/capturevoice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"

namespace mwtest {
namespace {

constexpr int32_t kMaxCaptures = 4;
CaptureVoiceOutput* g_captures[kMaxCaptures] = {};

// What an output voice instance holds in the work area it was given.
struct CaptureInstance {
  CaptureVoiceOutput* owner;
  int32_t index;
};

CaptureInstance* AsCapture(void* instance) { return static_cast<CaptureInstance*>(instance); }
CapturedVoice& CapturedOf(void* instance) {
  return AsCapture(instance)->owner->voice(AsCapture(instance)->index);
}

template <int N>
struct CaptureTable {
  static CaptureVoiceOutput& Self() { return *g_captures[N]; }
  static int32_t WorkSize(const void*) { return 16; }
  static int32_t Initialize(const void* c, void* w, int32_t s) {
    return Self().OpInitialize(c, w, s);
  }
  static void Finalize() { Self().OpFinalize(); }
  static void Begin() { Self().OpBegin(); }
  static void End() { Self().OpEnd(); }
  static int32_t VoiceWorkSize(const MwAuraVoiceConfig* c) { return Self().OpVoiceWorkSize(c); }
  static void* Create(const MwAuraVoiceConfig* c, void* w, int32_t s) {
    return Self().OpCreate(c, w, s);
  }
};

void CaptureDestroy(void* v) { CapturedOf(v).destroyed = true; }
int32_t CaptureSetFormat(void* v, int32_t channels, int32_t rate, const void*) {
  return AsCapture(v)->owner->OpSetFormat(v, channels, rate);
}
void CaptureStart(void* v) {
  // The voice layer may give the end of the data before the start (data
  // that fits one block, or an empty end marker): the start keeps it. New
  // data begins with its first block instead (see OpPut).
  CapturedOf(v).started = true;
  ++CapturedOf(v).start_calls;
}
void CaptureStop(void* v) {
  CapturedOf(v).started = false;
  ++CapturedOf(v).stop_calls;
}
void CaptureEndOfData(void* v) { CapturedOf(v).end_of_data = true; }
int32_t CaptureUpdate(void* v) { return CapturedOf(v).fail ? 0 : 1; }
MwAuraBlock* CapturePutFirst(void* v, MwAuraBlock* b) {
  return AsCapture(v)->owner->OpPut(v, b, true);
}
MwAuraBlock* CapturePut(void* v, MwAuraBlock* b) { return AsCapture(v)->owner->OpPut(v, b, false); }
void CapturePause(void* v, int32_t on) { CapturedOf(v).paused = on != 0; }
// Everything given is used at once, so the voice plays until it is stopped
// or its data has ended.
int32_t CaptureIsActive(void* v) {
  const CapturedVoice& c = CapturedOf(v);
  return c.started && !c.end_of_data ? 1 : 0;
}
void CapturePlayed(void* v, int64_t* samples, int32_t* rate) {
  *samples = CapturedOf(v).played();
  *rate = CapturedOf(v).sampling_rate;
}
void CaptureFrequency(void* v, float frequency) { CapturedOf(v).frequencies.push_back(frequency); }
void CaptureMatrix(void* v, int32_t in, int32_t out, const float* const* gains) {
  CapturedVoice& c = CapturedOf(v);
  ++c.matrix_calls;
  c.matrix_in = std::clamp(in, 0, MW_AURA_VOICE_MAX_CHANNELS);
  c.matrix_out = std::clamp(out, 0, MW_AURA_VOICE_SPEAKERS);
  std::memset(c.matrix, 0, sizeof(c.matrix));
  for (int32_t i = 0; i < c.matrix_in; ++i)
    for (int32_t o = 0; o < c.matrix_out; ++o) c.matrix[i][o] = gains[i][o];
}
void CaptureNothing(void*) {}
void CaptureEnable(void* v, int32_t kind, int32_t on) {
  CapturedOf(v).calls.push_back({22, kind, on, 0.0f});
}
void CaptureParameter(void* v, int32_t kind, int32_t index, float value) {
  CapturedOf(v).calls.push_back({23, kind, index, value});
}
void CaptureResetFeatures(void* v) { CapturedOf(v).calls.push_back({24, 0, 0, 0.0f}); }
void CaptureApply(void* v, int32_t kind) { CapturedOf(v).calls.push_back({25, kind, 0, 0.0f}); }
int32_t CaptureSend(void* v, int32_t bus, int32_t type, float level) {
  CapturedOf(v).calls.push_back({26, bus, type, level});
  return 0;
}
void CaptureClearSends(void* v) { CapturedOf(v).calls.push_back({27, 0, 0, 0.0f}); }
int32_t CaptureCountSends(void*) { return 0; }
void* CaptureOutputVoice(void*) { return nullptr; }
void CaptureSetObject(void*, void*) {}
int32_t CaptureLayout(void* v) { return AsCapture(v)->owner->layout(); }
int32_t CaptureBuffered(void*) { return 0; }

template <int N>
constexpr MwAuraVoiceOutputInterface MakeCaptureTable() {
  using T = CaptureTable<N>;
  return MwAuraVoiceOutputInterface{
      T::WorkSize,
      T::Initialize,
      T::Finalize,
      T::Begin,
      T::End,
      T::VoiceWorkSize,
      T::Create,
      CaptureDestroy,
      CaptureSetFormat,
      CaptureStart,
      CaptureStop,
      CaptureEndOfData,
      CaptureUpdate,
      CapturePutFirst,
      CapturePut,
      CapturePause,
      CaptureIsActive,
      CapturePlayed,
      CaptureFrequency,
      CaptureMatrix,
      CaptureNothing,
      CaptureNothing,
      CaptureEnable,
      CaptureParameter,
      CaptureResetFeatures,
      CaptureApply,
      CaptureSend,
      CaptureClearSends,
      CaptureCountSends,
      CaptureNothing,
      CaptureOutputVoice,
      CaptureSetObject,
      CaptureNothing,
      CaptureNothing,
      CaptureLayout,
      CaptureBuffered,
      CaptureSetObject,
      mwAuraVoiceOutput_NoSpatializer,
  };
}

const MwAuraVoiceOutputInterface kCaptureTables[kMaxCaptures] = {
    MakeCaptureTable<0>(), MakeCaptureTable<1>(), MakeCaptureTable<2>(), MakeCaptureTable<3>()};

}  // namespace

CaptureVoiceOutput::CaptureVoiceOutput(int32_t speaker_layout) : layout_(speaker_layout) {
  for (int32_t i = 0; i < kMaxCaptures; ++i)
    if (g_captures[i] == nullptr) {
      g_captures[i] = this;
      index_ = i;
      return;
    }
  std::abort();  // more captures than tables: a test fault
}

CaptureVoiceOutput::~CaptureVoiceOutput() { g_captures[index_] = nullptr; }

const MwAuraVoiceOutputInterface* CaptureVoiceOutput::Interface() const {
  return &kCaptureTables[index_];
}

std::vector<int32_t>& CaptureVoiceOutput::StepTrace() {
  static std::vector<int32_t> trace;
  return trace;
}

CapturedVoice* CaptureVoiceOutput::Find(void* instance) {
  if (instance == nullptr || AsCapture(instance)->owner != this) return nullptr;
  return &voice(AsCapture(instance)->index);
}

int32_t CaptureVoiceOutput::OpInitialize(const void* config, void*, int32_t) {
  ++initialize_calls_;
  if (config != nullptr) init_config_ = *static_cast<const MwAuraVoiceOutputConfig*>(config);
  initialized_ = initialize_result_ != 0;
  return initialize_result_;
}

void CaptureVoiceOutput::OpFinalize() {
  ++finalize_calls_;
  initialized_ = false;
}

void CaptureVoiceOutput::OpBegin() {
  ++begin_calls_;
  StepTrace().push_back(trace_id());
  for (CapturedVoice& v : voices_) v.taken_this_step = 0;
}

void CaptureVoiceOutput::OpEnd() {
  ++end_calls_;
  StepTrace().push_back(-trace_id());
}

int32_t CaptureVoiceOutput::OpVoiceWorkSize(const MwAuraVoiceConfig*) const { return work_size_; }

void* CaptureVoiceOutput::OpCreate(const MwAuraVoiceConfig* config, void* work, int32_t work_size) {
  if (work_size < static_cast<int32_t>(sizeof(CaptureInstance)) ||
      reinterpret_cast<uintptr_t>(work) % alignof(CaptureInstance) != 0)
    return nullptr;
  auto* instance = static_cast<CaptureInstance*>(work);
  instance->owner = this;
  instance->index = voice_count();
  voices_.emplace_back();
  voices_.back().config = *config;
  voices_.back().output.assign(MW_AURA_VOICE_SPEAKERS, {});
  return instance;
}

int32_t CaptureVoiceOutput::OpSetFormat(void* instance, int32_t channels, int32_t rate) {
  if (refuse_format_) return 0;
  CapturedVoice& v = CapturedOf(instance);
  v.format_channels = channels;
  v.sampling_rate = rate;
  v.input.assign(static_cast<size_t>(std::clamp(channels, 0, MW_AURA_VOICE_MAX_CHANNELS)), {});
  return 1;
}

MwAuraBlock* CaptureVoiceOutput::OpPut(void* instance, MwAuraBlock* block, bool first) {
  CapturedVoice& v = CapturedOf(instance);
  // A first block begins new data (taken now or later): a voice used again
  // plays until its new end.
  if (first) v.end_of_data = false;
  if (v.blocks_per_step >= 0 && v.taken_this_step >= v.blocks_per_step) return block;
  ++v.taken_this_step;
  ++v.blocks;
  if (first) ++v.first_blocks;
  const int32_t samples = block->remaining / static_cast<int32_t>(sizeof(float));
  const int32_t channels = std::min(static_cast<int32_t>(v.input.size()), block->num_pointers);
  for (int32_t c = 0; c < channels; ++c) {
    const auto* data = reinterpret_cast<const float*>(block->data[c]);
    std::vector<float>& in = v.input[static_cast<size_t>(c)];
    in.insert(in.end(), data, data + samples);
  }
  for (int32_t o = 0; o < MW_AURA_VOICE_SPEAKERS; ++o) {
    std::vector<float>& out = v.output[static_cast<size_t>(o)];
    const size_t base = out.size();
    out.resize(base + static_cast<size_t>(samples), 0.0f);
    if (o >= v.matrix_out) continue;
    for (int32_t c = 0; c < std::min(channels, v.matrix_in); ++c) {
      const auto* data = reinterpret_cast<const float*>(block->data[c]);
      for (int32_t i = 0; i < samples; ++i)
        out[base + static_cast<size_t>(i)] += data[i] * v.matrix[c][o];
    }
  }
  mwAuraBlock_Consume(block, block->remaining);
  mwAuraBlock_HandBack(block);
  return nullptr;
}

}  // namespace mwtest
