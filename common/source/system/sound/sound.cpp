#include "common/source/system/sound/sound.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/source/system/file/file.h"
#include "common/source/system/sound/sebank.h"
#include "native/audiodevice.h"
#include "native/log.h"

namespace Sound {
namespace {

std::atomic<bool> g_windowInactive{false};

DuckingSettings& Ducking() {
  static DuckingSettings ducking;
  return ducking;
}

SeBank*& SystemBank() {
  static SeBank* bank = nullptr;
  return bank;
}

// A channel's bank loses the use the channel gave it.
void DropBank(Channel& ch) {
  if (ch.bank == nullptr) return;
  if (ch.bank->useCount > 0) --ch.bank->useCount;
  ch.bank = nullptr;
}

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

std::array<Channel, kChannelCount>& Channels() {
  static std::array<Channel, kChannelCount> channels;
  return channels;
}

int AcquireChannel(ChannelKind kind) {
  auto& channels = Channels();
  for (int i = 0; i < kChannelCount; ++i) {
    if (channels[i].kind == ChannelKind::kFree) {
      channels[i] = Channel{};
      channels[i].kind = kind;
      return i;
    }
  }
  return -1;
}

void Update(float seconds) {
  for (Channel& ch : Channels()) {
    if (ch.kind == ChannelKind::kFree || !ch.stopping) continue;
    ch.fadeRemaining -= seconds;
    if (ch.fadeRemaining <= 0.0f) {
      DropBank(ch);
      ch = Channel{};
    } else {
      ch.volume = ch.fadeSeconds > 0.0f ? ch.fadeRemaining / ch.fadeSeconds : 0.0f;
    }
  }
  SeBankList::Update();
}

void SetWindowInactive(bool inactive) { g_windowInactive.store(inactive); }
bool IsWindowInactive() { return g_windowInactive.load(); }

void SetDucking(int kind, float time, float level) {
  DuckingSettings& d = Ducking();
  d.kind = (kind == kDuckingVoice || kind == kDuckingSe) ? kind : kDuckingNone;
  if (time >= 0.0f) d.time = time;
  if (level >= 0.0f) d.level = level;
}

const DuckingSettings& GetDucking() { return Ducking(); }

void LoadSystemBank() {
  if (SystemBank() == nullptr) {
    SystemBank() = SeBankList::Create();
    SystemBank()->Add("system.pkd");
  }
  SystemBank()->IsLoading(true);
  Specific::GetBgm().SetCrossfade(true, 1.0f);
  SetDucking(kDuckingVoice, 0.5f, 0.4f);
}

SeBank* GetSystemBank() { return SystemBank(); }

bool IsAudioAvailable() { return native::HasAudioOutputDevice(); }

void Finalize() {
  for (Channel& ch : Channels()) ch = Channel{};
  Specific::GetBgm().SetCurrentTrack(-1);
  if (SystemBank() != nullptr) SeBankList::Release(SystemBank());
  SystemBank() = nullptr;
  SeBankList::Clear();
}

namespace Specific {

void Base::StopAll() {
  for (int i = 0; i < kChannelCount; ++i) Stop(i);
}

void Base::Stop(int channel) {
  if (!ValidChannel(channel)) return;
  Channel& ch = Channels()[channel];
  if (ch.kind != kind_ || ch.stopping) return;
  ch.stopping = true;
  ch.fadeSeconds = EffectiveFade();
  ch.fadeRemaining = ch.fadeSeconds;
}

void Base::PopParams() {
  if (stack_.empty()) return;
  params_ = stack_.back();
  stack_.pop_back();
}

void Base::SetChannelVolume(int channel, float volume) {
  if (ValidChannel(channel)) Channels()[channel].playVolume = volume;
}

void Base::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  for (Channel& ch : Channels())
    if (ch.kind == kind_) ch.playerVolume = volume_;
}

void Base::PrepareChannel(int channel) {
  Channel& ch = Channels()[channel];
  SeBank* bank = ch.bank;  // the bank reference outlives the restamp
  ch = Channel{};
  ch.kind = kind_;
  ch.bank = bank;
  ch.playVolume = params_.playVolume;
  ch.playerVolume = volume_;
  ch.loop = params_.loop;
  ch.ownerTag = params_.ownerTag;
  ch.ownerToken = params_.ownerToken;
}

int Bgm::Play(int number) {
  char name[sizeof(Channel::name)];
  std::snprintf(name, sizeof(name), "RO2ROV%03d.hqa", number);
  return PlayNamed(name, number);
}

int Bgm::PlayNamed(const char* name, int number) {
  for (int i = kFirstStreamChannel; i <= kLastStreamChannel; ++i) {
    const Channel& ch = Channels()[i];
    if (ch.kind == ChannelKind::kBgm && !ch.stopping && std::strcmp(ch.name, name) == 0) {
      currentTrack_ = number;
      return i;
    }
  }
  Base::StopAll();
  for (int i = kFirstStreamChannel; i <= kLastStreamChannel; ++i) {
    if (Channels()[i].kind != ChannelKind::kFree) continue;
    PrepareChannel(i);
    std::snprintf(Channels()[i].name, sizeof(Channels()[i].name), "%s", name);
    currentTrack_ = number;
    return i;
  }
  native::Log("## Specific - 空きチャンネル無し\n");
  return -1;
}

int Bgm::PlayFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  const char* slash = std::strrchr(path, '/');
  const char* file = slash != nullptr ? slash + 1 : path;
  char name[sizeof(Channel::name)];
  std::snprintf(name, sizeof(name), "%s", file);
  for (int i = kFirstStreamChannel; i <= kLastStreamChannel; ++i) {
    Channel& ch = Channels()[i];
    if (ch.kind != ChannelKind::kBgm || ch.stopping || std::strcmp(ch.name, name) != 0) continue;
    if (!restart_) return i;
    Base::Stop(i);
  }
  Base::StopAll();
  currentTrack_ = -1;
  for (int i = kFirstStreamChannel; i <= kLastStreamChannel; ++i) {
    if (Channels()[i].kind != ChannelKind::kFree) continue;
    PrepareChannel(i);
    std::snprintf(Channels()[i].name, sizeof(Channels()[i].name), "%s", name);
    return i;
  }
  native::Log("## Specific - 空きチャンネル無し\n");
  return -1;
}

bool Bgm::IsChannelPlaying(int channel) {
  if (channel < kFirstStreamChannel || channel > kLastStreamChannel) return false;
  const Channel& ch = Channels()[channel];
  return ch.kind == ChannelKind::kBgm && !ch.stopping;
}

void Bgm::StopAll() {
  Base::StopAll();
  currentTrack_ = -1;
}

void Bgm::SetCrossfade(bool on, float seconds) {
  crossfade_ = on;
  if (seconds >= 0.0f) crossfadeTime_ = seconds;
}

int Se::Play(const char* name, SeBank* bank) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (bank != nullptr) {
    if (!bank->Find(name, &data, &size)) return -1;
  } else {
    bank = SeBankList::Find(name, &data, &size);
    if (bank == nullptr) return -1;
  }
  int channel = -1;
  for (int i = kFirstMemoryChannel; i <= kLastMemoryChannel; ++i) {
    if (Channels()[i].kind == ChannelKind::kFree) {
      channel = i;
      break;
    }
  }
  if (channel < 0) {
    native::Log("## Specific - 空きチャンネル無し\n");
    return -1;
  }
  PrepareChannel(channel);
  Channel& ch = Channels()[channel];
  std::snprintf(ch.name, sizeof(ch.name), "%s", name);
  ch.memoryData = data;
  ch.memorySize = size;
  if (SeBankList::Contains(bank)) {
    DropBank(ch);
    ++bank->useCount;
    ch.bank = bank;
  }
  return channel;
}

Bgm& GetBgm() {
  static Bgm bgm;
  return bgm;
}

Se& GetSe() {
  static Se se;
  return se;
}

int Voice::PlayFile(const char* path) {
  if (path == nullptr) return -1;
  // The first bytes tell whether the file is there to be streamed.
  uint8_t head[4];
  uint32_t got = 0;
  if (File::LoadFileSync(path, 0, sizeof(head), head, &got) == nullptr || got == 0) {
    native::Log("## Specific::Voice - ファイルが読めません : %s\n", path);
    return -1;
  }
  int channel = -1;
  for (int i = kFirstStreamChannel; i <= kLastStreamChannel && channel < 0; ++i)
    if (Channels()[i].kind == ChannelKind::kFree) channel = i;
  if (channel < 0) {
    native::Log("## Specific - 空きチャンネル無し\n");
    return -1;
  }
  PrepareChannel(channel);
  const char* slash = std::strrchr(path, '/');
  std::snprintf(Channels()[channel].name, sizeof(Channels()[channel].name), "%s",
                slash != nullptr ? slash + 1 : path);
  return channel;
}

int Voice::PlayBattleVoice(const char* character, const char* line) {
  if (character == nullptr || line == nullptr) return -1;
  char path[256];
  std::snprintf(path, sizeof(path), "data/sound/%svoice/BTL/%s/%s.hqa", "", character, line);
  return PlayFile(path);
}

Voice& GetVoice() {
  static Voice voice;
  return voice;
}

}  // namespace Specific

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
  char name[16];
  std::snprintf(name, sizeof(name), "%.7s.hqa", baseName);
  const int channel = se.Play(name, nullptr);
  se.PopParams();
  return channel;
}

void EffectHookSetSeVolume(int channel, float volume, const void* owner) {
  if (!ValidChannel(channel) || Channels()[channel].ownerToken != owner) return;
  Specific::GetSe().SetChannelVolume(channel, volume);
}

void EffectHookStopSe(int channel, float fadeSeconds, const void* owner) {
  if (!ValidChannel(channel) || Channels()[channel].ownerToken != owner) return;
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
