#include "common/source/system/sound/sound.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/source/system/core/assetreport.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/sound/sebank.h"
#include "common/source/system/sound/sound_internal.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "native/audiodevice.h"
#include "native/log.h"

namespace Sound {
namespace {

constexpr const char* kSoundRoot = "data/sound/";
constexpr float kDuplicateAttenuation = 0.6f;

std::atomic<bool> g_windowInactive{false};
bool g_levelMetering = false;

DuckingSettings& Ducking() {
  static DuckingSettings ducking;
  return ducking;
}

SeBank*& SystemBank() {
  static SeBank* bank = nullptr;
  return bank;
}

BattleVoiceServices& BattleServices() {
  static BattleVoiceServices services;
  return services;
}

// The table row of a channel: its codec and whether it streams files.
int RowCodec(int channel) { return channel >= kFirstUserMusicChannel ? kCodecMp3 : kCodecHqa; }
bool RowStreams(int channel) { return channel >= kFirstStreamChannel; }

// A channel whose player could not be made (no voice output) plays
// silently: what it starts plays until it is stopped, so the game goes on
// as with players that have no output.
int PlayerStatus(const Channel& ch) {
  if (ch.player == nullptr)
    return ch.silentPlaying ? MW_AURA_PLAYER_STATUS_PLAYING : MW_AURA_PLAYER_STATUS_STOP;
  return mwAuraPlayer_GetStatus(ch.player);
}

bool PreparingOrPlaying(int status) {
  return status == MW_AURA_PLAYER_STATUS_PREP || status == MW_AURA_PLAYER_STATUS_PLAYING;
}

// The owner record's bank loses the use the channel gave it.
void DropBank(ChannelOwner& owner) {
  if (owner.bank == nullptr) return;
  if (owner.bank->useCount > 0) --owner.bank->useCount;
  owner.bank = nullptr;
}

void CopyBounded(char* destination, size_t capacity, const char* source) {
  std::snprintf(destination, capacity, "%s", source != nullptr ? source : "");
}

int CodecOfPath(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4) return -1;
  const char* ext = path + n - 4;
  if (strcasecmp(ext, ".hqa") == 0) return kCodecHqa;
  if (strcasecmp(ext, ".at9") == 0) return kCodecAt9;
  if (strcasecmp(ext, ".mp3") == 0) return kCodecMp3;
  return -1;
}

// Every channel back to its initial state (the player handles stay).
void ResetChannels() {
  for (int i = 0; i < kChannelCount; ++i) {
    Channel& ch = Channels()[i];
    ch.ducking = nullptr;
    ch.fade = Fade{};
    ch.path[0] = '\0';
    ch.memoryData = nullptr;
    ch.memorySize = 0;
    ch.volume = ch.playVolume = 0.0f;
    ch.lastVolume = -1.0f;
    ch.fadeInTime = ch.fadeOutTime = 0.0f;
    ch.loop.store(false);
    ch.startPosition = 0.0f;
    ch.startKind = Channel::kStartNone;
    ch.startedState = ch.stopState = 0;
    ch.pause = false;
    ch.silentPlaying = false;
    std::unique_ptr<UserMusicReader> reader;
    {
      std::lock_guard<std::mutex> lock(ch.ReaderLock());
      reader = std::move(ch.Reader());
    }
    reader.reset();  // its decode thread ends outside the lock
    ChannelOwner& owner = Owners()[i];
    DropBank(owner);
  }
}

void ResetOwners() {
  for (ChannelOwner& owner : Owners()) {
    owner.kind = ChannelKind::kNone;
    owner.priority = 0;
    owner.sequence = 0;
    owner.tag = 0;
    owner.token = nullptr;
    owner.bank = nullptr;
    owner.name[0] = '\0';
    owner.level.store(0.0f);
  }
  DuckingSettings& d = Ducking();
  d.kind = kDuckingNone;
  d.time = 0.0f;
  d.level = 0.0f;
  d.active = false;
}

}  // namespace

// ---- Fade -------------------------------------------------------------------

void Fade::Step(float dt) {
  if (!active) return;
  elapsed += dt;
  if (elapsed >= duration) {
    current = target;
    active = false;
  } else {
    current = start + (target - start) * (elapsed / duration);
  }
}

void Fade::JumpToTarget() {
  current = target;
  active = false;
}

void Fade::StartTo(float to, float length) {
  start = current;
  target = to;
  elapsed = 0.0f;
  duration = length;
  active = true;
}

// ---- Pool -------------------------------------------------------------------

std::array<Channel, kChannelCount>& Channels() {
  static std::array<Channel, kChannelCount> channels;
  // Each channel's codec comes from its table row, players or not.
  static const bool rowsSet = [] {
    for (int i = 0; i < kChannelCount; ++i) channels[i].codec = RowCodec(i);
    return true;
  }();
  (void)rowsSet;
  return channels;
}

std::array<ChannelOwner, kChannelCount>& Owners() {
  static std::array<ChannelOwner, kChannelCount> owners;
  return owners;
}

void CreateChannelPlayers() {
  if (!mwAura_IsInitialized()) return;
  // Renderer type 2 plays through the MXR's voice slot; without it no player
  // can be made, which one line says instead of 34 failed creations.
  if (mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR) == nullptr) {
    native::Log("## Sound - MXR 未初期化のためプレーヤーを作成できません\n");
    return;
  }
  int32_t workSize = 0;
  for (int i = 0; i < kChannelCount; ++i) {
    Channel& ch = Channels()[i];
    ch.codec = RowCodec(i);
    if (ch.codec == kCodecMp3) {
      const MwAuraRawPcmPlayerConfig config{0, 2, 48000, 2, 0};
      workSize += std::max(0, mwAuraPlayer_CalculateWorkSizeForRawPcmPlayer(&config));
      if (ch.player == nullptr) ch.player = mwAuraPlayer_CreateRawPcmPlayer(&config, nullptr, 0);
      if (ch.player != nullptr)
        mwAuraPlayer_SetDataRequestCallback(ch.player, OnUserMusicDataRequest, &ch);
    } else {
      const MwAuraPlayerConfig config{2, 48000, RowStreams(i) ? 1 : 0, 2, 0};
      workSize += std::max(0, mwAuraPlayer_CalculateWorkSizeForStandardPlayer(&config));
      if (ch.player == nullptr) ch.player = mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0);
      if (ch.player != nullptr)
        mwAuraPlayer_SetDataRequestCallback(ch.player, OnChannelDataRequest, &ch);
    }
  }
  native::Log(">> auraplayer work size=%d\n", workSize);
}

void DestroyChannelPlayers() {
  for (Channel& ch : Channels()) {
    // Once the engine is finalised its players are gone with it.
    if (ch.player != nullptr && mwAura_IsInitialized()) mwAuraPlayer_Destroy(ch.player);
    ch.player = nullptr;
  }
}

// ---- Callbacks (server pass) ------------------------------------------------

void OnChannelDataRequest(void* channel, MwAuraPlayer* player) {
  const Channel* ch = static_cast<const Channel*>(channel);
  if (ch != nullptr && ch->loop.load()) mwAuraPlayer_SetPreviousDataAgain(player);
}

void OnUserMusicDataRequest(void* channel, MwAuraPlayer* player) {
  Channel* ch = static_cast<Channel*>(channel);
  if (ch == nullptr) return;
  // The reader is replaced only under this lock, and the old one destroyed
  // after it: it never goes away while this pass uses it.
  std::lock_guard<std::mutex> lock(ch->ReaderLock());
  UserMusicReader* reader = ch->Reader().get();
  if (reader == nullptr) return;
  const UserMusicReader::State state = reader->GetState();
  if (state == UserMusicReader::kError) return;
  if (state == UserMusicReader::kEndOfFile) {
    if (!ch->loop.load()) return;  // the player plays out what it has
    // Every block of the file was taken: start over. The rewind puts the
    // reader back to priming, so the end is not seen again until the file
    // has played through once more.
    if (!reader->Rewind()) return;
    reader->Prime();
  }
  // The block stays valid until two further blocks have been taken: the
  // player has played it by then.
  const UserMusicReader::Block block = reader->GetNextBlock();
  if (block.size != 0 && block.size <= static_cast<size_t>(INT32_MAX)) {
    mwAuraPlayer_SetData(player, block.data, static_cast<int32_t>(block.size));
  } else if (reader->GetState() != UserMusicReader::kError) {
    mwAuraPlayer_DeferCallback(player);
  }
}

void OnLevelFilter(void* level, int32_t /*format*/, int32_t channels, int32_t samples,
                   float* const* data) {
  // An empty block keeps the level: it never divides by zero.
  if (level == nullptr || channels <= 0 || samples <= 0 || data == nullptr || data[0] == nullptr)
    return;
  double sum = 0.0;
  for (int32_t i = 0; i < samples; ++i) sum += std::fabs(data[0][i]);
  static_cast<std::atomic<float>*>(level)->store(static_cast<float>(sum / samples));
}

void OnLevelStatus(void* level, MwAuraPlayer* player) {
  if (level == nullptr) return;
  const int32_t status = mwAuraPlayer_GetStatus(player);
  if (status == MW_AURA_PLAYER_STATUS_STOP || status == MW_AURA_PLAYER_STATUS_PLAYEND)
    static_cast<std::atomic<float>*>(level)->store(0.0f);
}

// ---- Channel operations -----------------------------------------------------

void Channel::SetMemory(const uint8_t* data, int size) {
  RequestStop();
  memoryData = data;
  memorySize = size;
  startKind = kStartMemory;
}

void Channel::SetPath(const char* newPath) {
  RequestStop();
  CopyBounded(path, sizeof(path), newPath);
  startKind = codec == kCodecMp3 ? kStartMemory : kStartBinderFile;
}

void Channel::RequestStop() {
  if (startKind == kStartNone && startedState == 0) return;
  if (stopState != 0) {
    fade.JumpToTarget();
  } else {
    fade.StartTo(0.0f, fadeOutTime);
  }
  stopState = 1;
  startKind = kStartNone;
}

void Channel::SetPause(bool on) {
  pause = on;
  if (player != nullptr) mwAuraPlayer_Pause(player, on ? 1 : 0);
}

bool Channel::IsPaused() const {
  return !IsIdle() && pause && stopState == 0 && PreparingOrPlaying(PlayerStatus(*this));
}

void Channel::ApplyVolume() {
  float v = 0.0f;
  if (!g_windowInactive.load()) {
    v = playVolume * volume * fade.current;
    if (ducking != nullptr) v *= ducking->current;
  }
  if (v == lastVolume) return;
  if (player != nullptr) mwAuraPlayer_SetVolume(player, v);
  lastVolume = v;
}

void Channel::SetLevelCallbacks(bool on, std::atomic<float>* level) {
  if (player == nullptr) return;
  mwAuraPlayer_SetFilterCallback(player, on ? OnLevelFilter : nullptr, level);
  mwAuraPlayer_SetStatusChangeCallback(player, on ? OnLevelStatus : nullptr, level);
}

// ---- Frame update -----------------------------------------------------------

namespace {

// Started state 1 of a user-music channel whose player is idle: the first
// decoded block starts it. False when the file gave nothing to play.
bool StartUserMusic(Channel& ch) {
  UserMusicReader::Block block;
  UserMusicReader::Format format;
  UserMusicReader::State state = UserMusicReader::kError;
  {
    std::lock_guard<std::mutex> lock(ch.ReaderLock());
    UserMusicReader* reader = ch.Reader().get();
    if (reader == nullptr) return false;
    block = reader->GetNextBlock();
    format = reader->GetFormat();
    state = reader->GetState();
  }
  if (block.size == 0 || block.size > static_cast<size_t>(INT32_MAX))
    return state == UserMusicReader::kRunning;  // still decoding the first blocks
  mwAuraPlayer_SetRawPcmFormat(ch.player, 0, format.channels, format.sampleRate);
  mwAuraPlayer_SetData(ch.player, block.data, static_cast<int32_t>(block.size));
  mwAuraPlayer_Start(ch.player);
  if (ch.pause) mwAuraPlayer_Pause(ch.player, 1);
  return true;
}

}  // namespace

void UpdateChannel(Channel& ch, float dt) {
  const int status = PlayerStatus(ch);
  // 1. A player error returns the channel to idle at once.
  if (status == MW_AURA_PLAYER_STATUS_ERROR) {
    // Once per start: the channel is idle after it.
    if (ch.startedState != 0 && ch.fromFile)
      AssetReport::Missing(AssetReport::Kind::kFile, ch.path, "sound player");
    ch.startKind = Channel::kStartNone;
    ch.startedState = 0;
    ch.stopState = 0;
    ch.pause = false;
    if (ch.player != nullptr) {
      mwAuraPlayer_Stop(ch.player);
      mwAuraPlayer_Pause(ch.player, 0);
      mwAuraPlayer_SetVolume(ch.player, 0.0f);
    }
    ch.fade.JumpToTarget();
    ch.lastVolume = -1.0f;
    return;
  }
  // 2, 3. Fade and volume.
  ch.fade.Step(dt);
  ch.ApplyVolume();
  // 4. Started state.
  if (ch.startedState == 1) {
    if (PreparingOrPlaying(status)) {
      ch.startedState = 2;
    } else if (ch.codec == kCodecMp3 && ch.Reader() != nullptr && ch.player != nullptr) {
      if (!StartUserMusic(ch)) {
        native::Log("## Specific::Bgm - MP3 ファイルを再生できません \"%s\"\n", ch.path);
        ch.startedState = 0;
      }
    } else {
      ch.startedState = 0;
    }
  } else if (ch.startedState == 2 && !PreparingOrPlaying(status)) {
    ch.startedState = 0;
  }
  // 5. Stop state: the fade-out runs first, then the player stops.
  if (ch.stopState == 1) {
    if (status == MW_AURA_PLAYER_STATUS_PLAYEND) ch.fade.JumpToTarget();
    if (ch.fade.active) return;
    if (ch.player != nullptr) mwAuraPlayer_Stop(ch.player);
    ch.silentPlaying = false;
    ch.stopState = 2;
  }
  if (ch.stopState == 2) {
    if (PreparingOrPlaying(PlayerStatus(ch))) return;
    ch.stopState = 0;
  }
  // 6. Start request.
  if (ch.startKind == Channel::kStartNone) return;
  if (ch.player == nullptr) {
    ch.silentPlaying = true;
  } else if (ch.codec == kCodecMp3) {
    ch.fromFile = false;  // the player gets decoded blocks
    std::unique_ptr<UserMusicReader> reader = UserMusicReader::Open(ch.path);
    if (reader == nullptr) {
      native::Log("## Specific::Bgm - MP3 ファイルを再生できません \"%s\"\n", ch.path);
      ch.RequestStop();
      return;
    }
    std::unique_ptr<UserMusicReader> old;
    {
      std::lock_guard<std::mutex> lock(ch.ReaderLock());
      old = std::move(ch.Reader());
      ch.Reader() = std::move(reader);
      ch.Reader()->Prime();
    }
    // The old reader (and its decode thread) ends here, outside the lock:
    // a data request of the server waits for nothing of it.
    old.reset();
  } else {
    ch.fromFile = ch.startKind != Channel::kStartMemory;
    switch (ch.startKind) {
      case Channel::kStartMemory:
        mwAuraPlayer_SetData(ch.player, ch.memoryData, ch.memorySize);
        break;
      case Channel::kStartBinderFile:
        mwAuraPlayer_SetFile(ch.player, MwCore::Fs::BinderHolding(ch.path), ch.path);
        break;
      default:
        mwAuraPlayer_SetFile(ch.player, nullptr, ch.path);
        break;
    }
    mwAuraPlayer_SetStartPosition(ch.player, static_cast<int64_t>(ch.startPosition));
    mwAuraPlayer_Start(ch.player);
    // Arming the player clears its pause: a channel started paused stays so.
    if (ch.pause) mwAuraPlayer_Pause(ch.player, 1);
  }
  // 7. After a start.
  ch.startKind = Channel::kStartNone;
  ch.startedState = 1;
  if (ch.fadeInTime > 0.0f) {
    ch.fade.current = 0.0f;
    ch.fade.start = 0.0f;
    ch.fade.target = 1.0f;
    ch.fade.elapsed = 0.0f;
    ch.fade.duration = ch.fadeInTime;
    ch.fade.active = true;
  } else {
    ch.fade.current = 1.0f;
  }
  ch.ApplyVolume();
}

void UpdateChannels(float dt) {
  for (Channel& ch : Channels()) UpdateChannel(ch, dt);
  Ducking().fade.Step(dt);
}

void StartDuckingFade(float target, float duration) { Ducking().fade.StartTo(target, duration); }

void AttachDucking(int channel) {
  if (IsValidChannel(channel)) Channels()[channel].ducking = &Ducking().fade;
}

void DetachDucking(int channel) {
  if (IsValidChannel(channel)) Channels()[channel].ducking = nullptr;
}

void UpdateDucking() {
  DuckingSettings& d = Ducking();
  bool active = false;
  for (int i = 0; i < kChannelCount; ++i) {
    ChannelOwner& owner = Owners()[i];
    if (!Channels()[i].IsIdle()) {
      if (static_cast<int>(owner.kind) == d.kind) active = true;
      continue;
    }
    owner.kind = ChannelKind::kNone;
    DropBank(owner);
  }
  if (d.kind != kDuckingNone) {
    if (!d.active && active) StartDuckingFade(d.level, d.time);
    if (d.active && !active) StartDuckingFade(1.0f, d.time);
  }
  d.active = active;
}

void Update(float dt) {
  UpdateChannels(dt);
  UpdateDucking();
  Specific::GetBgm().UpdateCurrent();
  Specific::GetVoice().UpdateSlots();
  SeBankList::Update();
}

// ---- Settings ---------------------------------------------------------------

void SetWindowInactive(bool inactive) { g_windowInactive.store(inactive); }
bool IsWindowInactive() { return g_windowInactive.load(); }

void SetDucking(int kind, float time, float level) {
  SetDuckingKind(kind == kDuckingVoice || kind == kDuckingSe ? kind : kDuckingNone);
  DuckingSettings& d = Ducking();
  if (time >= 0.0f) d.time = time;
  if (level >= 0.0f) d.level = level;
}

void SetDuckingKind(int kind) {
  DuckingSettings& d = Ducking();
  if (kind == d.kind) return;
  d.kind = kind;
  for (int i = 0; i < kChannelCount; ++i) {
    if (kind == kDuckingNone || kind == static_cast<int>(Owners()[i].kind))
      DetachDucking(i);
    else
      AttachDucking(i);
  }
  StartDuckingFade(1.0f, 0.0f);
}

const DuckingSettings& GetDucking() { return Ducking(); }

void SetBgmCrossfade(bool on, float time) { Specific::GetBgm().SetCrossfade(on, time); }

void SetLevelMetering(bool on) {
  if (on == g_levelMetering) return;
  for (int i = kFirstStreamChannel; i <= kLastUserMusicChannel; ++i)
    Channels()[i].SetLevelCallbacks(on, &Owners()[i].level);
  g_levelMetering = on;
}

bool IsLevelMetering() { return g_levelMetering; }

bool IsPauseRequested(int channel) { return IsValidChannel(channel) && Channels()[channel].pause; }

void LoadSystemBank() {
  CreateChannelPlayers();
  if (SystemBank() == nullptr) {
    SystemBank() = SeBankList::Create();
    SystemBank()->Add("system.pkd");
  }
  SystemBank()->IsLoading(true);
  SetBgmCrossfade(true, 1.0f);
  SetDuckingKind(kDuckingVoice);
  Ducking().time = 0.5f;
  Ducking().level = 0.4f;
}

SeBank* GetSystemBank() { return SystemBank(); }

bool IsAudioAvailable() { return native::HasAudioOutputDevice(); }

void Finalize() {
  DestroyChannelPlayers();
  ResetChannels();
  for (ChannelOwner& owner : Owners()) owner.kind = ChannelKind::kNone;
  Ducking().active = false;
  Ducking().fade = Fade{};
  SetLevelMetering(false);
  Specific::GetBgm().StopAll();
  Specific::GetVoice().ClearSlots();
  if (SystemBank() != nullptr) SeBankList::Release(SystemBank());
  SystemBank() = nullptr;
  SeBankList::Clear();
}

void SetBattleVoiceServices(const BattleVoiceServices& services) { BattleServices() = services; }

namespace {

bool AllDigits(const char* text, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsSpecIdText(const char* text) {
  if (text == nullptr || std::strlen(text) != 11 || !IsAsciiLetter(text[0])) return false;
  const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[5])));
  return AllDigits(text + 1, 4) && (kind == 'U' || kind == 'W' || kind == 'C' || kind == 'N') &&
         AllDigits(text + 6, 5);
}

bool IsVoiceCodeText(const char* text) {
  return text != nullptr && std::strlen(text) == 5 && IsAsciiLetter(text[0]) &&
         AllDigits(text + 1, 4);
}

// ---- Players ----------------------------------------------------------------

namespace Specific {

Base::Base() {
  // Each player's construction starts the pool's bookkeeping afresh.
  ResetOwners();
}

float Base::DefaultFadeTime() const {
  switch (GetKind()) {
    case ChannelKind::kBgm:
      return 0.5f;
    case ChannelKind::kVoice:
    case ChannelKind::kSe:
      return 0.3f;
    default:
      return 0.0f;
  }
}

void Base::PopParams() {
  if (stack_.empty()) return;
  params_ = stack_.back();
  stack_.pop_back();
}

int Base::AllocateChannel(const char* path, bool streaming) {
  const int codec = path != nullptr ? CodecOfPath(path) : -1;
  if (codec < 0) {
    native::Log("## Specific - 非対応ファイル \"%s\"\n", path != nullptr ? path : "");
    return -1;
  }
  // A channel keeps 255 characters: a longer path would name another file.
  if (std::strlen(path) >= sizeof(Channel::path)) {
    native::Log("## Specific - パスが長すぎます \"%.64s...\"\n", path);
    return -1;
  }
  return FindChannel(codec, streaming);
}

int Base::FindChannel(int codec, bool streaming) {
  const ChannelKind kind = GetKind();
  int best = -1;
  for (int i = 0; i < kChannelCount; ++i) {
    if (RowCodec(i) != codec || RowStreams(i) != streaming) continue;
    // A channel still finishing a stop is not free: a new sound there would
    // wait behind the old fade-out.
    if (Channels()[i].IsIdle() && !Channels()[i].IsStopping()) return i;
    const ChannelOwner& owner = Owners()[i];
    if (owner.kind != kind || owner.priority > params_.priority) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const ChannelOwner& b = Owners()[best];
    if (owner.priority < b.priority ||
        (owner.priority == b.priority && owner.sequence < b.sequence))
      best = i;
  }
  if (best < 0) native::Log("## Specific - 空きチャンネル無し\n");
  return best;
}

void Base::PrepareChannel(int channel) {
  if (!IsValidChannel(channel)) return;
  Channel& ch = Channels()[channel];
  ChannelOwner& owner = Owners()[channel];
  const ChannelKind kind = GetKind();
  ch.volume = volume_ * volumeScale_;
  owner.kind = kind;
  owner.priority = params_.priority;
  owner.sequence = sequence_++;
  owner.tag = params_.ownerTag;
  owner.token = params_.ownerToken;
  owner.name[0] = '\0';
  owner.level.store(0.0f);
  ch.playVolume = params_.playVolume;
  ch.loop.store(params_.loop);
  ch.SetPause(params_.pause);
  ch.fadeInTime = 0.0f;
  ch.startPosition = 0.0f;
  ch.fadeOutTime = EffectiveFadeTime();
  const int duckingKind = GetDucking().kind;
  if (duckingKind == kDuckingNone || duckingKind == static_cast<int>(kind))
    DetachDucking(channel);
  else
    AttachDucking(channel);
}

int Base::PlayFile(const char* path) {
  const int channel = AllocateChannel(path, true);
  if (channel < 0) return -1;
  PrepareChannel(channel);
  Channels()[channel].SetPath(path);
  return channel;
}

void Base::ApplyFadeTime(int channel) const {
  if (IsValidChannel(channel)) Channels()[channel].fadeOutTime = EffectiveFadeTime();
}

void Base::Stop(int channel) {
  if (!IsValidChannel(channel) || Owners()[channel].kind != GetKind()) return;
  ApplyFadeTime(channel);
  Channels()[channel].RequestStop();
}

void Base::StopAll() {
  for (int i = 0; i < kChannelCount; ++i) Base::Stop(i);
}

void Base::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  for (int i = 0; i < kChannelCount; ++i)
    if (Owners()[i].kind == GetKind()) Channels()[i].volume = volume_ * volumeScale_;
}

void Base::SetVolumeScale(float scale) {
  volumeScale_ = scale;
  for (int i = 0; i < kChannelCount; ++i)
    if (Owners()[i].kind == GetKind()) Channels()[i].volume = volume_ * volumeScale_;
}

void Base::SetChannelVolume(int channel, float volume) {
  if (IsValidChannel(channel)) Channels()[channel].playVolume = volume;
}

void Base::SetPause(int channel, bool on) {
  if (IsValidChannel(channel)) Channels()[channel].SetPause(on);
}

bool Base::IsPlaying(int channel) const {
  return IsValidChannel(channel) && !Channels()[channel].IsIdle();
}

bool Base::IsPaused(int channel) const {
  return IsValidChannel(channel) && Channels()[channel].IsPaused();
}

// Music.

void Bgm::Forget() {
  currentPath_[0] = '\0';
  currentNumber_ = -1;
  currentChannel_ = -1;
}

int Bgm::PlayFrom(int number, float startMilliseconds) {
  char path[256];
  std::snprintf(path, sizeof(path), "%sbgm/%s%03d%s", kSoundRoot, "RO2ROV", number, ".hqa");
  const int channel = PlayPath(path, startMilliseconds);
  if (channel >= 0) currentNumber_ = number;
  return channel;
}

int Bgm::PlayPath(const char* path, float startMilliseconds) {
  if (path == nullptr || path[0] == '\0') return -1;
  // The player's own files are tried before anything changes, so that a
  // menu can fall back to its default music when one cannot be played.
  if (CodecOfPath(path) == kCodecMp3 && UserMusicReader::Open(path) == nullptr) {
    native::Log("## Specific::Bgm - MP3 ファイルを再生できません \"%s\"\n", path);
    return -1;
  }
  bool crossfading = false;
  if (IsValidChannel(currentChannel_) && Owners()[currentChannel_].kind == ChannelKind::kBgm) {
    if (!restart_ && strcasecmp(currentPath_, path) == 0) return currentChannel_;
    Channel& current = Channels()[currentChannel_];
    if (crossfade_) {
      current.fadeOutTime = crossfadeTime_;
      crossfading = true;
    }
    current.RequestStop();
    Forget();
  }
  const int channel = AllocateChannel(path, true);
  if (channel < 0) return channel;
  PrepareChannel(channel);
  Channel& ch = Channels()[channel];
  if (crossfading) ch.fadeInTime = crossfadeTime_;
  // The user-music channels always start at the beginning of the file.
  ch.startPosition = ch.codec == kCodecMp3 ? 0.0f : startMilliseconds;
  ch.SetPath(path);
  CopyBounded(currentPath_, sizeof(currentPath_), path);
  currentNumber_ = -1;
  currentChannel_ = channel;
  return channel;
}

void Bgm::Stop(int channel) {
  Base::Stop(channel);
  Forget();
}

void Bgm::StopAll() {
  Base::StopAll();
  Forget();
}

void Bgm::UpdateCurrent() {
  if (currentChannel_ < 0) return;
  if (!IsValidChannel(currentChannel_) || Owners()[currentChannel_].kind != ChannelKind::kBgm)
    Forget();
}

void Bgm::SetCrossfade(bool on, float seconds) {
  crossfade_ = on;
  if (seconds >= 0.0f) crossfadeTime_ = seconds;
}

bool Bgm::IsChannelPlaying(int channel) {
  if (!IsValidChannel(channel)) return false;
  const Channel& ch = Channels()[channel];
  return Owners()[channel].kind == ChannelKind::kBgm && !ch.IsIdle() && !ch.IsStopping();
}

// Sound effects.

int Se::Play(const char* name, SeBank* bank) {
  if (name == nullptr) return -1;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  SeBank* found = bank != nullptr ? (bank->Find(name, &data, &size) ? bank : nullptr)
                                  : SeBankList::Find(name, &data, &size);
  if (found == nullptr) {
    // Absent from banks that have finished loading: the data lacks an
    // effect the game names (a lookup during a load just fails).
    const bool loading = bank != nullptr ? bank->IsLoading(false) : SeBankList::IsAnyLoading();
    if (!loading) AssetReport::Missing(AssetReport::Kind::kFile, name, "sound-effect banks");
    return -1;
  }
  bank = found;
  if (size > static_cast<uint32_t>(INT32_MAX)) return -1;
  const int channel = FindChannel(kCodecHqa, false);
  if (channel < 0) return channel;
  PrepareChannel(channel);
  RegisterName(channel, name);
  Channels()[channel].SetMemory(data, static_cast<int>(size));
  if (SeBankList::Contains(bank)) {
    ChannelOwner& owner = Owners()[channel];
    DropBank(owner);
    ++bank->useCount;
    owner.bank = bank;
  }
  return channel;
}

void Se::RegisterName(int channel, const char* name) {
  if (!IsValidChannel(channel) || name == nullptr) return;
  ChannelOwner& owner = Owners()[channel];
  CopyBounded(owner.name, sizeof(owner.name), name);
  if (!GetParams().attenuateDuplicates) return;
  for (int i = 0; i < kChannelCount; ++i) {
    if (i == channel || Owners()[i].kind != GetKind()) continue;
    if (strcasecmp(Owners()[i].name, owner.name) == 0)
      Channels()[i].playVolume *= kDuplicateAttenuation;
  }
}

// Voices.

int Voice::PlayBattleVoice(const char* character, const char* line) {
  if (!IsSpecIdText(character) || !IsVoiceCodeText(line)) {
    native::Log("## Specific::Voice - 不正な音声名 \"%.16s\" \"%.16s\"\n",
                character != nullptr ? character : "", line != nullptr ? line : "");
    return -1;
  }
  char path[256];
  const int n =
      std::snprintf(path, sizeof(path), "%svoice/BTL/%s/%s.hqa", kSoundRoot, character, line);
  if (n < 0 || n >= static_cast<int>(sizeof(path))) return -1;
  return PlayFile(path);
}

int Voice::PlayBattleVoiceWithText(const void* textData, const char* character, const char* line) {
  const BattleVoiceServices& services = BattleServices();
  if (IsSpecIdText(character) && IsVoiceCodeText(line) && services.isUiReady != nullptr &&
      services.isUiReady() && services.showVoiceText != nullptr)
    services.showVoiceText(textData, character, line);
  return PlayBattleVoice(character, line);
}

int Voice::playForBattle(int army, int slot, const char* character, const void* textData,
                         const char* line, bool refuseUsed, bool refuseSameCharacter,
                         bool exclusive) {
  const char* c = character != nullptr ? character : "";
  const char* l = line != nullptr ? line : "";
  if (slot < 1 || slot > kSlotCount) {
    native::Log(">> Sound::Voice::playForBattle(army:%d, %.16s, %.16s) - 不正なチャンネル\n", army,
                c, l);
    return -1;
  }
  if (refuseSameCharacter) {
    for (const Slot& s : slots_) {
      if (s.channel >= 0 && s.army == army && std::strcmp(s.character, c) == 0) {
        native::Log(">> Sound::Voice::playForBattle(army:%d, %.16s, %.16s) - 同キャラ発音中\n",
                    army, c, l);
        return -1;
      }
    }
  }
  Slot& target = slots_[slot - 1];
  if (exclusive && target.channel >= 0) {
    native::Log(">> Sound::Voice::playForBattle(army:%d, %.16s, %.16s) - 重複音声\n", army, c, l);
    return -1;
  }
  const BattleVoiceServices& services = BattleServices();
  if (services.areBattleTablesLoaded != nullptr && services.areBattleTablesLoaded() &&
      services.checkAndMarkUsed != nullptr && IsSpecIdText(character) && IsVoiceCodeText(line)) {
    const bool used = services.checkAndMarkUsed(army, character, line);
    if (used && refuseUsed) {
      native::Log(">> Sound::Voice::playForBattle(army:%d, %.16s, %.16s) - 音声使用済\n", army, c,
                  l);
      return -1;
    }
  }
  target.channel = PlayBattleVoiceWithText(textData, character, line);
  if (target.channel >= 0) {
    target.army = army;
    CopyBounded(target.character, sizeof(target.character), character);
  }
  return target.channel;
}

bool Voice::HasActiveSlot() const {
  for (const Slot& s : slots_)
    if (s.channel >= 0) return true;
  return false;
}

void Voice::ClearSlots() {
  for (Slot& s : slots_) s.channel = -1;
}

void Voice::UpdateSlots() {
  for (Slot& s : slots_)
    if (s.channel >= 0 &&
        (!IsValidChannel(s.channel) || Owners()[s.channel].kind != ChannelKind::kVoice))
      s.channel = -1;
}

namespace {

// The three players come into being together, music, effect, voice, as at
// start-up: each construction resets the pool's owner records and ducking,
// so none may be constructed later on its own.
struct PlayerSet {
  Bgm bgm;
  Se se;
  Voice voice;
};

PlayerSet& Players() {
  static PlayerSet players;
  return players;
}

}  // namespace

Bgm& GetBgm() { return Players().bgm; }
Se& GetSe() { return Players().se; }
Voice& GetVoice() { return Players().voice; }

}  // namespace Specific

// ---- Particle-effect hooks --------------------------------------------------

int EffectHookPlaySe(const char* baseName, float volume, uint8_t loop, const void* owner) {
  if (baseName == nullptr) return -1;
  Specific::Se& se = Specific::GetSe();
  se.PushParams();
  Specific::Base::Params& p = se.GetParams();
  p.playVolume = volume;
  p.loop = loop != 0;
  p.pause = false;
  p.ownerTag = 0;
  p.ownerToken = owner;
  // At most 7 characters of the effect data's name: bounded, and refused
  // when it could reach outside the effect folders.
  char name[16];
  std::snprintf(name, sizeof(name), "%.7s.hqa", baseName);
  const int channel = IsValidEffectName(name) ? se.Play(name, nullptr) : -1;
  se.PopParams();
  return channel;
}

void EffectHookSetSeVolume(int channel, float volume, const void* owner) {
  if (!IsValidChannel(channel) || Owners()[channel].token != owner) return;
  Specific::GetSe().SetChannelVolume(channel, volume);
}

void EffectHookStopSe(int channel, float fadeSeconds, const void* owner) {
  if (!IsValidChannel(channel) || Owners()[channel].token != owner) return;
  Specific::Se& se = Specific::GetSe();
  if (fadeSeconds < 0.0f) {
    se.Stop(channel);
    return;
  }
  se.PushParams();
  se.GetParams().fadeTime = fadeSeconds;
  se.Stop(channel);
  se.PopParams();
}

}  // namespace Sound
