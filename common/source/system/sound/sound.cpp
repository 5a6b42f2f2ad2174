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

namespace {

// Takes the decoded blocks that `seconds` of playback use; false when the
// music has ended (or cannot be decoded) and the channel is done.
bool StreamUserMusic(Channel& ch, float seconds) {
  UserMusicReader& reader = *ch.reader;
  ch.samplesOwed += static_cast<double>(seconds) * reader.GetSampleRate();
  bool rewound = false;
  while (ch.samplesOwed > 0.0) {
    const UserMusicReader::Block block = reader.GetNextBlock();
    if (block.size != 0) {
      const size_t frameBytes = 2u * static_cast<size_t>(reader.GetChannelCount());
      ch.samplesOwed -= static_cast<double>(block.size / frameBytes);
      rewound = false;
      continue;
    }
    // End of the file: a looping channel goes on from the beginning (a
    // file with nothing to decode ends all the same).
    if (reader.GetState() != UserMusicReader::kEndOfFile || !ch.loop || rewound || !reader.Rewind())
      return false;
    rewound = true;
  }
  return true;
}

}  // namespace

void Update(float seconds) {
  for (Channel& ch : Channels()) {
    if (ch.kind == ChannelKind::kFree) continue;
    if (ch.reader != nullptr && !ch.stopping && !StreamUserMusic(ch, seconds)) {
      DropBank(ch);
      ch = Channel{};
      continue;
    }
    if (!ch.stopping) continue;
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

int Bgm::PlayFrom(int number, float startMilliseconds) {
  char path[64];
  std::snprintf(path, sizeof(path), "data/sound/bgm/RO2ROV%03d.hqa", number);
  return PlayOn(path, number, startMilliseconds, kFirstStreamChannel, kLastStreamChannel);
}

int Bgm::FindPlaying(const char* path) const {
  if (restart_) return -1;
  for (int i = kFirstStreamChannel; i <= kLastUserMusicChannel; ++i) {
    const Channel& ch = Channels()[i];
    if (ch.kind == ChannelKind::kBgm && !ch.stopping && strcasecmp(ch.path, path) == 0) return i;
  }
  return -1;
}

int Bgm::PlayOn(const char* path, int number, float startMilliseconds, int first, int last) {
  const int playing = FindPlaying(path);
  if (playing >= 0) {
    currentTrack_ = number;
    return playing;
  }
  // Crossfading, the old music fades out over the crossfade time while
  // the new one fades in over the same time.
  if (crossfade_) {
    PushParams();
    GetParams().fadeTime = crossfadeTime_;
  }
  Base::StopAll();
  if (crossfade_) PopParams();
  currentTrack_ = -1;
  for (int i = first; i <= last; ++i) {
    if (Channels()[i].kind != ChannelKind::kFree) continue;
    PrepareChannel(i);
    Channel& ch = Channels()[i];
    const char* slash = std::strrchr(path, '/');
    std::snprintf(ch.name, sizeof(ch.name), "%s", slash != nullptr ? slash + 1 : path);
    std::snprintf(ch.path, sizeof(ch.path), "%s", path);
    ch.startMilliseconds = startMilliseconds;
    ch.fadeInSeconds = crossfade_ ? crossfadeTime_ : 0.0f;
    currentTrack_ = number;
    return i;
  }
  native::Log("## Specific - 空きチャンネル無し\n");
  return -1;
}

namespace {

enum class Codec { kHqa, kAt9, kMp3, kOther };

Codec CodecOf(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4) return Codec::kOther;
  const char* ext = path + n - 4;
  if (strcasecmp(ext, ".hqa") == 0) return Codec::kHqa;
  if (strcasecmp(ext, ".at9") == 0) return Codec::kAt9;
  if (strcasecmp(ext, ".mp3") == 0) return Codec::kMp3;
  return Codec::kOther;
}

}  // namespace

int Bgm::PlayPath(const char* path, float startMilliseconds) {
  if (path == nullptr || path[0] == '\0') return -1;
  const Codec codec = CodecOf(path);
  if (codec == Codec::kOther) {
    native::Log("## Specific - 非対応ファイル \"%s\"\n", path);
    return -1;
  }
  if (std::strlen(path) >= sizeof(Channel::path)) {
    native::Log("## Specific - パスが長すぎます \"%s\"\n", path);
    return -1;
  }
  int first = kFirstStreamChannel, last = kLastStreamChannel;
  if (codec == Codec::kAt9) {
    first = 0;  // no channel plays this codec
    last = -1;
  }
  std::unique_ptr<UserMusicReader> reader;
  if (codec == Codec::kMp3) {
    first = kFirstUserMusicChannel;
    last = kLastUserMusicChannel;
    startMilliseconds = 0.0f;
    if (FindPlaying(path) < 0) {
      reader = UserMusicReader::Open(path);
      if (reader == nullptr) {
        native::Log("## Specific::Bgm - MP3 ファイルを再生できません \"%s\"\n", path);
        return -1;
      }
    }
  }
  const int channel = PlayOn(path, -1, startMilliseconds, first, last);
  if (channel >= 0 && reader != nullptr) Channels()[channel].reader = std::move(reader);
  currentTrack_ = -1;
  return channel;
}

bool Bgm::IsChannelPlaying(int channel) {
  if (channel < kFirstStreamChannel || channel > kLastUserMusicChannel) return false;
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
