// Music, voices and sound effects: the map's music with the phase music
// and the music freeze of the script state, and the voices and effects a
// script starts, kept by handle in the map's script sound list. During an
// event skip nothing new is started (the null handle); a handle the list
// does not hold (null, ended, or of the other kind) is ignored and its
// queries answer false.

#include <lua.hpp>

#include <algorithm>
#include <cstdint>

#include "common/source/module/tmap/event/scriptbuffer.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/system/sound/sound.h"

namespace TMap::Script {
namespace {

ScriptBuffer* Buffer(lua_State* L) {
  Context* context = GetContext(L);
  return context != nullptr ? context->GetScriptBuffer() : nullptr;
}

ScriptSoundList* Sounds(lua_State* L) {
  Context* context = GetContext(L);
  return context != nullptr ? context->GetSoundList() : nullptr;
}

bool MusicFrozen(lua_State* L) {
  const ScriptBuffer* buffer = Buffer(L);
  return buffer != nullptr && buffer->IsMusicFrozen();
}

// ---- music ----

void PlayMusic(lua_State* L, bool duringSkip) {
  const int32_t number = ReadInt32(L, 1);
  const float fade = ReadFloat(L, 2);
  if (GetContext(L) == nullptr || (!duringSkip && IsSkipping(L)) || MusicFrozen(L) || number <= 0)
    return;
  ScriptSound::PlayBgm(number, fade);
}

int PlayBGM(lua_State* L) {
  PlayMusic(L, false);
  return 0;
}

int PlayBGMIgnoreEventSkip(lua_State* L) {
  PlayMusic(L, true);
  return 0;
}

// StopBGM (fade): the fade stays the music player's for later stops.
int StopBGM(lua_State* L) {
  const float fade = ReadFloat(L, 1);
  if (GetContext(L) == nullptr || IsSkipping(L) || MusicFrozen(L)) return 0;
  Sound::Specific::GetBgm().GetParams().fadeTime = fade;
  ScriptSound::StopBgm();
  return 0;
}

int EnableCrossfade(lua_State* L) {
  if (GetContext(L) == nullptr) return 0;
  Sound::Specific::Bgm& player = Sound::Specific::GetBgm();
  player.SetCrossfade(ReadBool(L, 1), player.CrossfadeTime());
  return 0;
}

// GetMapBgmNo: the current phase's music the script chose, else the
// stage's own.
int GetMapBgmNo(lua_State* L) {
  const Context* context = GetContext(L);
  const ScriptBuffer* buffer = Buffer(L);
  int32_t music = -1;
  if (context != nullptr) {
    music = buffer != nullptr ? buffer->GetPhaseMusic(context->GetPhase()) : -1;
    if (music < 0) music = context->GetStageMusic();
  }
  lua_pushinteger(L, music);
  return 1;
}

// SetMapBgmNo (phase, music): phases outside 0..4 are ignored.
int SetMapBgmNo(lua_State* L) {
  const int32_t phase = ReadInt32(L, 1);
  const int32_t music = ReadInt32(L, 2);
  if (ScriptBuffer* buffer = Buffer(L)) buffer->SetPhaseMusic(phase, music);
  return 0;
}

int SetNoChangeBGM(lua_State* L) {
  if (ScriptBuffer* buffer = Buffer(L)) buffer->SetMusicFrozen(ReadBool(L, 1));
  return 0;
}

int GetCurrentBgmNo(lua_State* L) {
  lua_pushinteger(L, GetContext(L) != nullptr ? Sound::Specific::GetBgm().CurrentTrack() : -1);
  return 1;
}

// ---- voices ----

// A sound's handle in the script is its serial number in the list, held
// as a light userdata value; the null handle (serial 0) names no sound.
void PushSound(lua_State* L, const ScriptSound::Handle* sound) {
  PushHandle(L, reinterpret_cast<const void*>(
                    static_cast<uintptr_t>(sound != nullptr ? sound->GetSerial() : 0)));
}

uint64_t ReadSound(lua_State* L) { return reinterpret_cast<uintptr_t>(ReadHandle(L, 1)); }

ScriptSound::Voice* FindVoice(lua_State* L) {
  const ScriptSoundList* list = Sounds(L);
  return list != nullptr ? list->FindVoice(ReadSound(L)) : nullptr;
}

int PlayVoice(lua_State* L) {
  const int32_t number = ReadInt32(L, 1);
  const bool option = ReadBool(L, 2);
  const bool paused = ReadBool(L, 3);
  ScriptSoundList* list = Sounds(L);
  PushSound(L, list != nullptr && !IsSkipping(L) ? list->PlayVoice(number, option ? 1 : 0, paused)
                                                 : nullptr);
  return 1;
}

int PlayVoiceFromPath(lua_State* L) {
  const char* path = ReadString(L, 1);
  ScriptSoundList* list = Sounds(L);
  PushSound(L, list != nullptr && !IsSkipping(L) ? list->PlayVoiceFromPath(path) : nullptr);
  return 1;
}

int StopVoice(lua_State* L) {
  if (ScriptSound::Voice* voice = FindVoice(L)) voice->Stop(ReadFloat(L, 2));
  return 0;
}

int StopAllVoice(lua_State* L) {
  if (ScriptSoundList* list = Sounds(L)) list->StopAllVoice();
  return 0;
}

int PauseVoice(lua_State* L) {
  if (ScriptSound::Voice* voice = FindVoice(L)) voice->Pause(ReadBool(L, 2));
  return 0;
}

int IsPrepareVoice(lua_State* L) {
  const ScriptSound::Voice* voice = FindVoice(L);
  lua_pushboolean(L, voice != nullptr && (voice->IsPaused() || voice->IsHeld()));
  return 1;
}

int IsPlayingVoice(lua_State* L) {
  const ScriptSound::Voice* voice = FindVoice(L);
  lua_pushboolean(L, voice != nullptr && voice->IsPlaying());
  return 1;
}

// ---- sound effects ----

ScriptSound::Se* FindSe(lua_State* L) {
  const ScriptSoundList* list = Sounds(L);
  return list != nullptr ? list->FindSe(ReadSound(L)) : nullptr;
}

int PlaySE(lua_State* L) {
  const char* name = ReadString(L, 1);
  const bool option = ReadBool(L, 2);
  const bool paused = ReadBool(L, 3);
  const bool duckAsEffect = ReadBool(L, 4);
  ScriptSoundList* list = Sounds(L);
  PushSound(L, list != nullptr && !IsSkipping(L)
                   ? list->PlaySe(name, option ? 1 : 0, paused, duckAsEffect)
                   : nullptr);
  return 1;
}

int StopSE(lua_State* L) {
  if (ScriptSound::Se* effect = FindSe(L)) {
    effect->Stop(ReadFloat(L, 2));
    effect->Release();
  }
  return 0;
}

int StopAllSE(lua_State* L) {
  if (ScriptSoundList* list = Sounds(L)) list->StopAllSe();
  return 0;
}

int PauseSE(lua_State* L) {
  if (ScriptSound::Se* effect = FindSe(L)) effect->Pause(ReadBool(L, 2));
  return 0;
}

int IsPrepareSE(lua_State* L) {
  const ScriptSound::Se* effect = FindSe(L);
  lua_pushboolean(L, effect != nullptr && (effect->IsPaused() || effect->IsHeld()));
  return 1;
}

int IsPlayingSE(lua_State* L) {
  const ScriptSound::Se* effect = FindSe(L);
  lua_pushboolean(L, effect != nullptr && effect->IsPlaying());
  return 1;
}

// IsReadySE: an effect is played once, when the script asks for it; it
// either got its channel then or never will, so a wait for it ends at
// once either way (a loop on an effect no bank holds would never end).
int IsReadySE(lua_State* L) {
  (void)FindSe(L);
  lua_pushboolean(L, 1);
  return 1;
}

// ChangeSeVolume (step): the effect volume moves by a tenth a step within
// 0..1; a silenced effect player is not raised again.
int ChangeSeVolume(lua_State* L) {
  const int32_t step = ReadInt32(L, 1);
  if (GetContext(L) == nullptr) return 0;
  Sound::Specific::Se& player = Sound::Specific::GetSe();
  const float volume = player.GetVolume();
  if (volume > 0.0f || step < 0) {
    const double changed = static_cast<double>(volume) + static_cast<double>(step) * 0.1;
    player.SetVolume(static_cast<float>(std::clamp(changed, 0.0, 1.0)));
  }
  return 0;
}

constexpr luaL_Reg kSoundFunctions[] = {
    {"PlayBGM", PlayBGM},
    {"PlayBGMIgnoreEventSkip", PlayBGMIgnoreEventSkip},
    {"StopBGM", StopBGM},
    {"EnableCrossfade", EnableCrossfade},
    {"GetMapBgmNo", GetMapBgmNo},
    {"SetMapBgmNo", SetMapBgmNo},
    {"SetNoChangeBGM", SetNoChangeBGM},
    {"GetCurrentBgmNo", GetCurrentBgmNo},
    {"PlayVoice", PlayVoice},
    {"PlayVoiceFromPath", PlayVoiceFromPath},
    {"StopVoice", StopVoice},
    {"StopAllVoice", StopAllVoice},
    {"PauseVoice", PauseVoice},
    {"IsPrepareVoice", IsPrepareVoice},
    {"IsPlayingVoice", IsPlayingVoice},
    {"PlaySE", PlaySE},
    {"StopSE", StopSE},
    {"StopAllSE", StopAllSE},
    {"PauseSE", PauseSE},
    {"IsPrepareSE", IsPrepareSE},
    {"IsPlayingSE", IsPlayingSE},
    {"IsReadySE", IsReadySE},
    {"ChangeSeVolume", ChangeSeVolume},
};

}  // namespace

Family SoundFunctions() { return kSoundFunctions; }

}  // namespace TMap::Script
