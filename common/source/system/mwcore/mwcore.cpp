#include "common/source/system/mwcore/mwcore.h"

#include "common/source/system/memory/memory.h"
#include "common/source/system/platform/platform_window.h"
#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_device_output.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/reel/mwreel.h"
#include "native/log.h"

namespace MwCore {
namespace {

MwFsBinderHn g_binder = nullptr;
int g_streamingId = -1;
bool g_auraEx = false;

// The allocator pair every library gets: plain heap memory from the
// program's allocation entry.
void* Allocate(void* /*user*/, size_t size) { return Memory::Alloc(size); }
void Release(void* /*user*/, void* block) {
  if (block) Memory::Free(block);
}

MwFsConfig FsConfig() {
  MwFsConfig c{};
  c.thread_model = 0;
  c.num_binders = 16;
  c.num_loaders = 18;
  c.num_group_loaders = 2;
  c.num_stdio_handles = 16;
  c.num_installers = 0;
  c.max_binds = 200;
  c.max_files = 200;
  c.max_path = 256;
  c.version = 0x02780500;
  c.enable_crc_check = 0;
  return c;
}

MwAuraConfig AuraConfig() {
  const uint32_t f60 = mwAura_FloatWord(60.0f);
  const uint32_t words[MW_AURA_CONFIG_WORDS] = {
      0, f60, 1, 0,  // 0-3
      // 4-7: virtual voices (one per sound channel plus the movie voices)
      static_cast<uint32_t>(MW_AURA_DEFAULT_VIRTUAL_VOICES), 1024, 0, 1,
      8,                                   // 8
      0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0,  // 9-20
      0x02190000, 0x02142700,              // 21-22: versions
      f60, 8, 6, 48000, 1,                 // 23-27
      0, 8, 0,                             // 28-30
      f60, 1, 16, 1, 24000, 6, 24000, 2,   // 31-38
  };
  MwAuraConfig c{};
  for (int i = 0; i < MW_AURA_CONFIG_WORDS; ++i) c.words[i] = words[i];
  return c;
}

// The game's audio engine: the server thread at 60 Hz running the full step
// on every call; one virtual voice per sound channel plus the movie voices;
// the MXR racks as defaults (their master in the default output); one
// HQA-MX mixer for up to 16 voices of one channel at 24000 Hz.
MwAuraExPlatformConfig AuraExConfig() {
  MwAuraExPlatformConfig c{};
  mwAuraEx_SetDefaultPlatformConfig(&c);
  c.aura_ex.max_virtual_voices = MW_AURA_DEFAULT_VIRTUAL_VOICES;
  c.aura_ex.max_parameter_blocks = 1024;
  c.aura_ex.max_voice_limit_groups = 0;
  c.aura_ex.max_categories = 1;
  c.aura_ex.max_aisacs = 8;
  c.aura_ex.categories_per_playback = 0;
  c.aura_ex.max_sequences = 0;
  c.aura_ex.max_tracks = 0;
  c.aura_ex.max_track_items = 0;
  c.aura_ex.max_pitch = 0.0f;
  c.aura_ex.max_faders = 4;
  c.hqa_mx = MwAuraHqaMxConfig{60.0f, 1, 16, 1, 24000, 6, 24000, 2};
  return c;
}

MwAuraSbufConfig StreamingConfig() {
  // The fastest stream: 2 channels at 48000 Hz, quality 4 (384,000 bit/s).
  return MwAuraSbufConfig{0, 8, mwAura_CalculateBitRate(2, 48000, 4), 0, 0, 4};
}

MwReelLibConfig ReelConfig() { return MwReelLibConfig{16, 0, 0x02180000, 0, nullptr, -1}; }

bool InitializeFs() {
  mwFs_SetUserMallocFunction(Allocate, nullptr);
  mwFs_SetUserFreeFunction(Release, nullptr);
  const MwFsConfig config = FsConfig();
  const int32_t result = mwFs_InitializeLibrary(&config, nullptr, 0);
  if (result != 0) {
    native::Log("## MwCore::Fs::Initialize() - ERROR(%d): mwFs_InitializeLibrary.\n", result);
    return false;
  }
  mwFs_SetOpenRetryMode(MWFS_RETRY_NONE);
  mwFs_SetReadRetryMode(MWFS_RETRY_NONE);
  return true;
}

bool Bind() {
  const int32_t result = mwFsBinder_Create(&g_binder);
  if (result != 0) {
    native::Log("## MwCore::Fs::Bind() - ERROR(%d): mwFsBinder_Create.\n", result);
    g_binder = nullptr;
    return false;
  }
  return true;
}

void InitializeAura(AudioEngine engine) {
  mwAura_SetUserAllocator(Allocate, Release, nullptr);
  if (engine == AudioEngine::kFull) {
    // The whole engine, playing on the device the "[Audio]" section of the
    // window settings names; without an audio device it runs on the pseudo
    // output, so the game goes on (silently) with its timing.
    MwAuraDeviceOutputSettings settings{};
    mwAuraDeviceOutput_DefaultSettings(&settings);
    mwAuraDeviceOutput_ReadSettings(Platform::GetWindowSettingsPath().c_str(), &settings);
    mwAuraDeviceOutput_Install(&settings);
    // Parameter sets, the sound layer, playback infos and AuraEx players
    // (the movie sound plays through them), sized with the rest of the layer.
    mwAuraEx_InstallStandardModules();
    const MwAuraExPlatformConfig config = AuraExConfig();
    native::Log(">> aura_ex work size=%d\n", mwAuraEx_CalculateWorkSize(&config));
    g_auraEx = mwAuraEx_Initialize(&config, nullptr, 0) == 1;
    if (!g_auraEx) mwAuraVoiceOutput_SetDefault(nullptr);
  } else {
    const MwAuraConfig config = AuraConfig();
    native::Log(">> aura_ex work size=%d\n", mwAura_CalculateWorkSize(&config));
    mwAura_Initialize(&config, nullptr, 0);
  }
  const MwAuraSbufConfig streaming = StreamingConfig();
  g_streamingId = mwAuraSbuf_Create(&streaming, nullptr, 0);
  native::Log(">> sbuf work size=%d\n", mwAuraSbuf_CalculateWorkSize(&streaming));
}

void InitializeReel() {
  mwReel_SetUserAllocator(Allocate, Release, nullptr);
  const MwReelLibConfig config = ReelConfig();
  mwReel_Initialize(&config, nullptr, 0);
  native::Log(">> mvstream work size=%d\n", mwReel_CalculateLibWorkSize(&config));
}

}  // namespace

void OnError(const char* message, uintptr_t value1, uintptr_t value2, void* /*extra*/) {
  native::Log("## MWCORE error: %s\n", mwErr_GetMessage(message, value1, value2));
}

bool Initialize(AudioEngine engine) {
  mwErr_SetCallback(OnError);
  if (!InitializeFs()) return false;
  if (!Bind()) return false;
  InitializeAura(engine);
  InitializeReel();
  return true;
}

void ExecuteServer() {
  if (!mwFs_IsInitialized()) return;
  mwSvm_ExecuteServer();
  mwReelPlayer_SyncAll();
  mwReelPlayer_ExecuteAll();
}

void Finalize() {
  if (mwReel_IsInitialized()) mwReel_Finalize();
  mwReel_SetUserAllocator(nullptr, nullptr, nullptr);

  if (g_streamingId >= 0) {
    mwAuraSbuf_Destroy(g_streamingId);
    g_streamingId = -1;
  }
  // The AuraEx layer takes down the racks, the mixers, the voices and the
  // library it brought up.
  if (g_auraEx) {
    mwAuraEx_Finalize();
    mwAuraVoiceOutput_SetDefault(nullptr);
  }
  mwAuraEx_RemoveStandardModules();
  g_auraEx = false;
  if (mwAura_IsInitialized()) mwAura_Finalize();
  mwAura_SetUserAllocator(nullptr, nullptr, nullptr);

  if (g_binder != nullptr) {
    mwFsBinder_Destroy(g_binder);
    g_binder = nullptr;
  }
  if (mwFs_IsInitialized()) mwFs_FinalizeLibrary();
  mwFs_SetUserMallocFunction(nullptr, nullptr);
  mwFs_SetUserFreeFunction(nullptr, nullptr);
  mwErr_SetCallback(nullptr);
}

namespace Fs {
MwFsBinderHn GetBinder() { return g_binder; }
MwFsBinderHn BinderHolding(const char* path) {
  if (g_binder == nullptr || path == nullptr) return nullptr;
  MwFsBinderFileDescription found{};
  int32_t hit = 0;
  mwFsBinder_FindFileDescription(g_binder, path, &found, &hit);
  return hit != 0 ? g_binder : nullptr;
}
const std::string& GetRootPath() {
  static const std::string root = "./";
  return root;
}
}  // namespace Fs

namespace Aura {
int GetStreamingManagerId() { return g_streamingId; }
}  // namespace Aura

}  // namespace MwCore
