#include "middleware/mware/aura/mwaura_engine.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "middleware/mware/aura/mwaura_internal.h"
#include "middleware/mware/aura/mwcodec.h"

namespace {

struct Services {
  std::recursive_mutex lock;
  MwAuraServerCallback callback = nullptr;
  void* callback_user = nullptr;
  std::atomic<int64_t> passes{0};
  const MwAuraVoicePoolOperations* kinds[MW_AURA_VOICE_POOL_KINDS] = {};
  bool kind_initialized[MW_AURA_VOICE_POOL_KINDS] = {};
  std::atomic<const MwCodecInterface*> codecs[MW_AURA_MAX_FORMATS] = {};
  std::atomic<bool> apx_keys_set{false};
  MwAuraApxKey apx_key_a{};
  MwAuraApxKey apx_key_b{};
};

Services& S() {
  static Services services;
  return services;
}

bool ValidKind(int32_t kind) { return kind >= 0 && kind < MW_AURA_VOICE_POOL_KINDS; }

int32_t RoundUpToGroup(int32_t n) {
  if (n <= 0) return 0;
  return (n + MW_MXR_VECTOR_GROUP - 1) / MW_MXR_VECTOR_GROUP * MW_MXR_VECTOR_GROUP;
}

}  // namespace

void mwAura_Lock() { S().lock.lock(); }
void mwAura_Unlock() { S().lock.unlock(); }

void mwAura_SetServerCallback(MwAuraServerCallback callback, void* user) {
  MwAuraLockGuard guard;
  S().callback = callback;
  S().callback_user = callback != nullptr ? user : nullptr;
}

void mwAura_RunEngineServices() {
  MwAuraLockGuard guard;
  Services& s = S();
  for (int32_t kind = 0; kind < MW_AURA_VOICE_POOL_KINDS; ++kind)
    if (s.kind_initialized[kind] && s.kinds[kind]->execute_server != nullptr)
      s.kinds[kind]->execute_server();
  if (s.callback != nullptr) s.callback(s.callback_user);
  s.passes.fetch_add(1);
}

int64_t mwAura_GetServerPassCount() { return S().passes.load(); }

void* mwAura_Allocate(int64_t size) {
  if (size <= 0) return nullptr;
  MwAllocator* allocator = mwAura_UserAllocator();
  if (mwAllocator_IsSet(allocator) == 0) return nullptr;
  return mwAllocator_Allocate(allocator, size);
}

void mwAura_Free(void* block) {
  if (block != nullptr) mwAllocator_Free(mwAura_UserAllocator(), block);
}

int32_t mwAuraVoicePool_SetKindOperations(int32_t kind, const MwAuraVoicePoolOperations* ops) {
  if (!ValidKind(kind)) return MW_RESULT_INVALID_PARAMETER;
  MwAuraLockGuard guard;
  if (S().kind_initialized[kind]) return MW_RESULT_BUSY;
  S().kinds[kind] = ops;
  return MW_RESULT_OK;
}

const MwAuraVoicePoolOperations* mwAuraVoicePool_GetKindOperations(int32_t kind) {
  if (!ValidKind(kind)) return nullptr;
  MwAuraLockGuard guard;
  return S().kinds[kind];
}

int32_t mwAuraVoicePool_CalculateKindWorkSize(int32_t kind, const void* config) {
  const MwAuraVoicePoolOperations* ops = mwAuraVoicePool_GetKindOperations(kind);
  if (ops == nullptr || ops->calculate_work_size == nullptr) return MW_RESULT_NG;
  return ops->calculate_work_size(mwAura_GetServerFrequency(), config);
}

int32_t mwAuraVoicePool_InitializeKind(int32_t kind, const void* config, void* work,
                                       int32_t work_size) {
  if (!ValidKind(kind)) return MW_RESULT_INVALID_PARAMETER;
  MwAuraLockGuard guard;
  Services& s = S();
  if (mwAura_IsInitialized() == 0) return MW_RESULT_NOT_INITIALIZED;
  if (s.kinds[kind] == nullptr || s.kinds[kind]->initialize == nullptr)
    return MW_RESULT_INVALID_PARAMETER;
  if (s.kind_initialized[kind]) return MW_RESULT_BUSY;
  const int32_t result =
      s.kinds[kind]->initialize(mwAura_GetServerFrequency(), config, work, work_size);
  if (result == MW_RESULT_OK) s.kind_initialized[kind] = true;
  return result;
}

int32_t mwAuraVoicePool_FinalizeKind(int32_t kind) {
  if (!ValidKind(kind)) return MW_RESULT_INVALID_PARAMETER;
  MwAuraLockGuard guard;
  Services& s = S();
  if (!s.kind_initialized[kind]) return MW_RESULT_NOT_INITIALIZED;
  s.kind_initialized[kind] = false;
  return s.kinds[kind]->finalize != nullptr ? s.kinds[kind]->finalize() : MW_RESULT_OK;
}

int32_t mwAuraVoicePool_IsKindInitialized(int32_t kind) {
  if (!ValidKind(kind)) return 0;
  MwAuraLockGuard guard;
  return S().kind_initialized[kind] ? 1 : 0;
}

int32_t mwAura_RegisterCodec(int32_t format, const MwCodecInterface* codec) {
  if (format < 0 || format >= MW_AURA_MAX_FORMATS) return MW_RESULT_INVALID_PARAMETER;
  S().codecs[format].store(codec);
  return MW_RESULT_OK;
}

const MwCodecInterface* mwAura_GetCodec(int32_t format) {
  if (format < 0 || format >= MW_AURA_MAX_FORMATS) return nullptr;
  return S().codecs[format].load();
}

void mwAura_StartServices() {
  MwAuraLockGuard guard;
  S().passes.store(0);
  mwCodec_RegisterEngineCodecs();
}

void mwAura_StopServices() {
  MwAuraLockGuard guard;
  for (int32_t kind = 0; kind < MW_AURA_VOICE_POOL_KINDS; ++kind)
    if (S().kind_initialized[kind]) mwAuraVoicePool_FinalizeKind(kind);
  S().callback = nullptr;
  S().callback_user = nullptr;
}

// Built-in APX key triples (16-bit linear congruential steps).
const MwAuraApxKey MW_AURA_BUILTIN_APX_KEY_A = {0x0F3B, 0x1275, 0x2BC5};
const MwAuraApxKey MW_AURA_BUILTIN_APX_KEY_B = {0x1A29, 0x0D41, 0x3779};

void mwAura_SetDefaultApxKeys(const MwAuraApxKey* key_a, const MwAuraApxKey* key_b) {
  MwAuraLockGuard guard;
  Services& s = S();
  s.apx_key_a = key_a != nullptr ? *key_a : MW_AURA_BUILTIN_APX_KEY_A;
  s.apx_key_b = key_b != nullptr ? *key_b : MW_AURA_BUILTIN_APX_KEY_B;
  s.apx_keys_set.store(key_a != nullptr || key_b != nullptr);
}

void mwAura_DefaultApxKeys(MwAuraApxKey* key_a, MwAuraApxKey* key_b) {
  MwAuraLockGuard guard;
  const Services& s = S();
  const bool set = s.apx_keys_set.load();
  if (key_a != nullptr) *key_a = set ? s.apx_key_a : MW_AURA_BUILTIN_APX_KEY_A;
  if (key_b != nullptr) *key_b = set ? s.apx_key_b : MW_AURA_BUILTIN_APX_KEY_B;
}

void mwMxr_VectorAdd(float* destination, const float* source, int32_t n) {
  const int32_t count = RoundUpToGroup(n);
  for (int32_t i = 0; i < count; ++i) destination[i] += source[i];
}

void mwMxr_VectorMulAdd(float* destination, const float* source, int32_t n, float gain) {
  const int32_t count = RoundUpToGroup(n);
  for (int32_t i = 0; i < count; ++i) destination[i] += source[i] * gain;
}

void mwMxr_RampMulAdd(float* destination, const float* source, int32_t n, float g0, float g1) {
  if (n <= 0) return;
  const float step = (g1 - g0) / static_cast<float>(n);
  float g = g0;
  for (int32_t i = 0; i < n; ++i) {
    destination[i] += source[i] * g;
    g += step;
  }
}

void mwMxr_VectorRampMulAdd(float* destination, const float* source, int32_t n, float g0,
                            float g1) {
  if (n <= 0) return;
  const float step = (g1 - g0) / static_cast<float>(n);
  const int32_t count = RoundUpToGroup(n);
  for (int32_t i = 0; i < count; ++i)
    destination[i] += source[i] * (g0 + step * static_cast<float>(i));
}

float mwMxr_BlockPeak(int32_t n, const float* block) {
  float peak = 0.0f;
  for (int32_t i = 0; i < n; ++i) peak = std::fmax(peak, std::fabs(block[i]));
  return peak;
}

float mwMxr_BlockSumSquares(int32_t n, const float* block) {
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += block[i] * block[i];
  return sum;
}
