#include "common/source/module/tmap/event/scriptsoundlist.h"

#include <cstdio>
#include <cstring>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {

namespace ScriptSound {

namespace {

Sound::Specific::Base& PlayerOf(int channel) {
  if (Sound::IsValidChannel(channel) && Sound::Owners()[channel].kind == Sound::ChannelKind::kSe) {
    return Sound::Specific::GetSe();
  }
  return Sound::Specific::GetVoice();
}

// Stops the channel over `fadeSeconds` without changing the player's own
// fade for later stops.
void StopChannel(Sound::Specific::Base& player, int channel, float fadeSeconds) {
  if (!Sound::IsValidChannel(channel)) return;
  player.PushParams();
  player.GetParams().fadeTime = fadeSeconds;
  player.Stop(channel);
  player.PopParams();
}

}  // namespace

void PlayBgm(int32_t number, float fadeSeconds) {
  Sound::Specific::Bgm& player = Sound::Specific::GetBgm();
  const PhaseFlowFactories& options = GetPhaseFlowFactories();
  const uint8_t keep = options.readOption ? options.readOption(kMusicRestartOption) : 0;
  player.PushParams();
  Sound::Specific::Base::Params& params = player.GetParams();
  params.playVolume = 1.0f;
  params.fadeTime = fadeSeconds;
  params.pause = false;
  params.option = 1;
  player.SetRestart(keep == 0);
  player.Play(number);
  player.SetRestart(false);
  player.PopParams();
}

void StopBgm() { Sound::Specific::GetBgm().StopAll(); }

bool Handle::IsPlaying() const { return PlayerOf(channel_).IsPlaying(channel_); }

bool Handle::IsPaused() const { return PlayerOf(channel_).IsPaused(channel_); }

bool Handle::IsHeld() const {
  if (!Sound::IsValidChannel(channel_)) return false;
  const Sound::Channel& channel = Sound::Channels()[channel_];
  return channel.pause && !channel.IsIdle() && !channel.IsStopping();
}

void Handle::Pause(bool paused) {
  if (Sound::IsValidChannel(channel_)) PlayerOf(channel_).SetPause(channel_, paused);
}

std::string MakeStageName(int32_t stageNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "%03d_%03d", stageNumber / 1000, stageNumber % 1000);
  return name;
}

std::string MakeEventVoicePath(const std::string& stageName, int32_t number) {
  if (stageName.empty() || number < 0) return {};
  const char last = stageName.back();
  if (last < '0' || last > '9') return {};
  std::string name = stageName;
  name.back() = static_cast<char>('A' + (last - '0'));
  char path[256];
  const int n =
      std::snprintf(path, sizeof path, "%s/S%s_%04d.hqa", kEventVoiceFolder, name.c_str(), number);
  return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path) : std::string();
}

Voice::Voice(const std::string& file, uint8_t option, bool startPaused) {
  Sound::Specific::Voice& player = Sound::Specific::GetVoice();
  Sound::SetDucking(Sound::kDuckingVoice, -1.0f, -1.0f);
  if (file.empty()) return;
  player.PushParams();
  Sound::Specific::Base::Params& params = player.GetParams();
  params.playVolume = 1.0f;
  params.pause = startPaused;
  params.option = 0;
  params.ownerTag = option;
  channel_ = player.PlayFile(file.c_str());
  player.PopParams();
}

Voice::Voice(const std::string& pathWithoutExtension) {
  // The player first: the players' first construction resets the pool's
  // ducking.
  Sound::Specific::Voice& player = Sound::Specific::GetVoice();
  Sound::SetDucking(Sound::kDuckingVoice, -1.0f, -1.0f);
  player.PushParams();
  Sound::Specific::Base::Params& params = player.GetParams();
  params.playVolume = 1.0f;
  params.pause = true;
  params.option = 0;
  channel_ = player.PlayFile((pathWithoutExtension + ".hqa").c_str());
  player.PopParams();
}

void Voice::Stop(float fadeSeconds) {
  StopChannel(Sound::Specific::GetVoice(), channel_, fadeSeconds);
}

Se::Se(const std::string& name, uint8_t option, bool startPaused, bool duckAsEffect) : name_(name) {
  Sound::Specific::Se& player = Sound::Specific::GetSe();
  Sound::SetDucking(duckAsEffect ? Sound::kDuckingSe : Sound::kDuckingVoice, -1.0f, -1.0f);
  player.PushParams();
  Sound::Specific::Base::Params& params = player.GetParams();
  params.playVolume = 1.0f;
  params.pause = startPaused;
  params.option = 0;
  params.ownerTag = option;
  channel_ = player.Play(name_.c_str(), nullptr);
  player.PopParams();
}

void Se::Stop(float fadeSeconds) { StopChannel(Sound::Specific::GetSe(), channel_, fadeSeconds); }

void Se::Release() {
  if (Sound::IsValidChannel(channel_)) Sound::Specific::GetSe().Stop(channel_);
  name_.clear();
}

}  // namespace ScriptSound

namespace {

template <typename T>
T* FindIn(const std::vector<std::unique_ptr<T>>& list, uint64_t serial) {
  if (serial == 0) return nullptr;
  for (const auto& entry : list) {
    if (entry->GetSerial() == serial) return entry.get();
  }
  return nullptr;
}

// Ended: neither playing (nor about to start) nor paused nor held.
bool HasEnded(const ScriptSound::Handle& sound) {
  return !sound.IsPlaying() && !sound.IsPaused() && !sound.IsHeld();
}

}  // namespace

ScriptSoundList::~ScriptSoundList() { StopAll(); }

template <typename T>
T* ScriptSoundList::Keep(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> sound) {
  sound->serial_ = ++lastSerial_;
  list.push_back(std::move(sound));
  return list.back().get();
}

ScriptSound::Se* ScriptSoundList::PlaySe(const char* name, uint8_t option, bool startPaused,
                                         bool duckAsEffect) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  return Keep(effects_, std::make_unique<ScriptSound::Se>(name, option, startPaused, duckAsEffect));
}

ScriptSound::Voice* ScriptSoundList::PlayVoiceFromPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  // The path comes from a script: it may name a sound of the data folder's
  // sound area and nothing else.
  if (std::strncmp(path, kSoundFolder, std::strlen(kSoundFolder)) != 0 ||
      !::Script::IsDataFolderPath(path)) {
    native::Log("[ScriptInterface] %s is not a sound of the data folder; it is not played\n", path);
    return nullptr;
  }
  return Keep(voices_, std::make_unique<ScriptSound::Voice>(path));
}

ScriptSound::Voice* ScriptSoundList::PlayVoice(int32_t number, uint8_t option, bool startPaused) {
  const std::string stage = stageName_.empty()
                                ? ScriptSound::MakeStageName(GetCurrentStageRecord().stageNumber)
                                : stageName_;
  return Keep(voices_, std::make_unique<ScriptSound::Voice>(
                           ScriptSound::MakeEventVoicePath(stage, number), option, startPaused));
}

ScriptSound::Voice* ScriptSoundList::PlayTalkVoice(const char* fileName, uint8_t option,
                                                   bool startPaused) {
  if (fileName == nullptr || fileName[0] == '\0') return nullptr;
  const std::string file = std::string(ScriptSound::kEventVoiceFolder) + "/" + fileName + ".hqa";
  return Keep(voices_, std::make_unique<ScriptSound::Voice>(file, option, startPaused));
}

ScriptSound::Se* ScriptSoundList::FindSe(uint64_t serial) const { return FindIn(effects_, serial); }

ScriptSound::Voice* ScriptSoundList::FindVoice(uint64_t serial) const {
  return FindIn(voices_, serial);
}

void ScriptSoundList::StopAllSe() {
  for (const auto& effect : effects_) {
    effect->Stop(0.0f);
    effect->Release();
  }
  effects_.clear();
}

void ScriptSoundList::StopAllVoice() {
  for (const auto& voice : voices_) voice->Stop(0.0f);
  voices_.clear();
}

void ScriptSoundList::StopAll() {
  StopAllSe();
  StopAllVoice();
  effects_.shrink_to_fit();
  voices_.shrink_to_fit();
}

void ScriptSoundList::Update() {
  // An ended sound's channel is idle already: nothing is left to stop.
  std::erase_if(voices_, [](const auto& voice) { return HasEnded(*voice); });
  std::erase_if(effects_,
                [](const auto& effect) { return effect->GetChannel() >= 0 && HasEnded(*effect); });
}

}  // namespace TMap
