#include "middleware/mware/aura/testsupport/fakeaura.h"

#include <atomic>
#include <cstdlib>

namespace mwtest {

namespace {

std::atomic<int32_t> g_live{0};
std::atomic<int32_t> g_allowed{-1};

void* CountingAllocate(void*, size_t size) {
  int32_t allowed = g_allowed.load();
  while (allowed >= 0) {
    if (allowed == 0) return nullptr;
    if (g_allowed.compare_exchange_weak(allowed, allowed - 1)) break;
  }
  void* block = std::malloc(size);
  if (block != nullptr) g_live.fetch_add(1);
  return block;
}

void CountingFree(void*, void* block) {
  if (block == nullptr) return;
  g_live.fetch_sub(1);
  std::free(block);
}

}  // namespace

FakeAuraEngine::FakeAuraEngine(float server_frequency, int32_t virtual_voices) {
  for (int32_t k = 0; k < MW_AURA_VOICE_POOL_KINDS; ++k)
    kinds_[k] = mwAuraVoicePool_GetKindOperations(k);
  for (int32_t f = 0; f < MW_AURA_MAX_FORMATS; ++f) codecs_[f] = mwAura_GetCodec(f);
  mwAura_DefaultApxKeys(&key_a_, &key_b_);
  int32_t size = 0;
  mwAura_DefaultHqaCipherTable(&cipher_, &size);
  if (cipher_ == MW_AURA_BUILTIN_HQA_CIPHER_TABLE) cipher_ = nullptr;

  g_live.store(0);
  g_allowed.store(-1);
  mwAura_SetUserAllocator(CountingAllocate, CountingFree, nullptr);
  MwAuraConfig config{};
  // Thread model 1: the low-level library starts no server-manager thread
  // (nor file-system device threads); the test runs every pass.
  config.words[MW_AURA_CONFIG_THREAD_MODEL] = 1;
  config.words[MW_AURA_CONFIG_SERVER_FREQUENCY] = mwAura_FloatWord(server_frequency);
  config.words[MW_AURA_CONFIG_VIRTUAL_VOICES] = static_cast<uint32_t>(virtual_voices);
  config.words[MW_AURA_CONFIG_VERSION_1] = MW_AURA_VERSION_1;
  config.words[MW_AURA_CONFIG_VERSION_2] = MW_AURA_VERSION_2;
  ok_ = mwAura_Initialize(&config, nullptr, 0) == MW_RESULT_OK;
}

FakeAuraEngine::~FakeAuraEngine() {
  g_allowed.store(-1);
  if (ok_) mwAura_Finalize();
  for (int32_t k = 0; k < MW_AURA_VOICE_POOL_KINDS; ++k)
    mwAuraVoicePool_SetKindOperations(k, kinds_[k]);
  for (int32_t f = 0; f < MW_AURA_MAX_FORMATS; ++f) mwAura_RegisterCodec(f, codecs_[f]);
  mwAura_SetDefaultApxKeys(&key_a_, &key_b_);
  mwAura_SetDefaultHqaCipherTable(cipher_, 256);
  mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
}

bool FakeAuraEngine::RunServerPasses(int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (mwAura_ExecuteMain() != MW_RESULT_OK) return false;
  return true;
}

int32_t FakeAuraEngine::LiveAllocations() const { return g_live.load(); }

void FakeAuraEngine::FailAllocationsAfter(int32_t n) { g_allowed.store(n); }

}  // namespace mwtest
