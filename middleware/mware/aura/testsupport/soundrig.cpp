#include "middleware/mware/aura/testsupport/soundrig.h"

#include <string>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/fs/mwfs.h"
#include "tools/hqaenc/hqaenc.h"

namespace mwtest {

SoundRig::SoundRig() {
  engine_ = std::make_unique<FakeAuraEngine>(60.0f, 16);
  if (!engine_->ok()) return;
  mwAuraVoiceOutput_SetDefault(capture_.Interface());
  const MwAuraVoiceLibraryConfig config{60, 16, 0};
  const int32_t size = mwAuraVoice_CalculateLibraryWorkSize(&config);
  if (size <= 0) return;
  voice_work_.assign(static_cast<size_t>(size), 0);
  if (mwAuraVoice_Initialize(&config, voice_work_.data(), size) != MW_RESULT_OK) return;
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, mwAuraVoice_ExecuteServer);
  mwAuraSoundVoicePool_InitializeRegistry();
  ok_ = true;
}

SoundRig::~SoundRig() {
  for (MwAuraSoundVoicePoolHn p : pools_) mwAuraSoundVoicePool_Unregister(p);
  if (mwAuraSoundVoicePool_IsRegistryInitialized() != 0) mwAuraSoundVoicePool_FinalizeRegistry();
  for (MwAuraPlayer* p : players_) mwAuraPlayer_Destroy(p);
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, nullptr);
  if (mwAuraVoice_IsInitialized() != 0) mwAuraVoice_Finalize();
  for (int32_t s = 1; s <= MW_AURA_VOICE_OUTPUT_SLOTS; ++s) mwAuraVoiceOutput_Register(s, nullptr);
  mwAuraVoiceOutput_SetDefault(nullptr);
  engine_.reset();
}

MwAuraPlayer* SoundRig::MakePlayer(int32_t channels, int32_t rate, int32_t streaming) {
  const MwAuraPlayerConfig config{channels, rate, streaming, kRenderer, 0};
  MwAuraPlayer* p = mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0);
  if (p != nullptr) players_.push_back(p);
  return p;
}

MwAuraSoundVoicePoolHn SoundRig::MakePool(int32_t n, int32_t identifier, int32_t format_mask,
                                          int32_t channels, int32_t rate, int32_t streaming) {
  const MwAuraSoundVoicePoolConfig config{n};
  const int32_t size = mwAuraSoundVoicePool_CalculateWorkSize(&config);
  if (size <= 0) return nullptr;
  pool_work_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(size)));
  MwAuraSoundVoicePoolHn pool = mwAuraSoundVoicePool_Create(&config, pool_work_.back().get(), size);
  if (pool == nullptr) return nullptr;
  for (int32_t i = 0; i < n; ++i)
    mwAuraSoundVoicePool_AddVoice(pool, MakePlayer(channels, rate, streaming));
  mwAuraSoundVoicePool_SetIdentity(pool, identifier, format_mask,
                                   mwAuraSoundSpec_Pack(rate, kRenderer, channels, streaming));
  mwAuraSoundVoicePool_Register(pool);
  pools_.push_back(pool);
  return pool;
}

bool SoundRig::Pass() {
  if (!engine_->RunServerPasses(1)) return false;
  mwFs_ExecuteServer();
  return true;
}

std::vector<uint8_t> SoundRig::Tone(int32_t channels, int32_t samples) {
  std::vector<uint8_t> out;
  std::string error;
  HqaEnc::Encode(TwoTones(channels, samples), HqaEnc::Options{}, &out, &error);
  return out;
}

}  // namespace mwtest
