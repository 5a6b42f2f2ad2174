#include "common/source/system/sound/userbgmplay.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace UserBgm {
namespace {

bool g_customMusicOn = true;
bool g_crossfadeOn = true;

// Forces the music player's crossfade on for one play and puts the
// previous setting back afterwards, whatever the play gave.
class CrossfadeGuard {
 public:
  explicit CrossfadeGuard(bool force) : force_(force) {
    Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
    kept_ = bgm.IsCrossfade();
    if (force_) bgm.SetCrossfade(true, -1.0f);
  }
  ~CrossfadeGuard() {
    if (force_) Sound::Specific::GetBgm().SetCrossfade(kept_, -1.0f);
  }
  CrossfadeGuard(const CrossfadeGuard&) = delete;
  CrossfadeGuard& operator=(const CrossfadeGuard&) = delete;

 private:
  bool force_;
  bool kept_ = false;
};

// Milliseconds into an own-character parts track where it starts: the
// parts entry's start time when `fromStart` asks for it and the entry
// exists, else 0.
float MyCharaStart(int32_t track, bool fromStart) {
  if (!fromStart) return 0.0f;
  const MasterData* source = GetMasterData();
  float seconds = 0.0f;
  if (source == nullptr || !source->MyCharaStartSeconds(track, &seconds)) return 0.0f;
  return seconds * 1000.0f;
}

// Whether the own-character parts track list marks the track to play from
// its start position.
bool ListedFromStart(int32_t track) {
  const MyCharaTrack* tracks = GetMyCharaTracks();
  for (int i = 0; i < kMyCharaTrackCount && tracks[i].track != 0; ++i)
    if (tracks[i].track == track) return tracks[i].fromStartPosition != 0;
  return false;
}

int PlayDefault(int32_t number) { return number < 0 ? -1 : Sound::Specific::GetBgm().Play(number); }

}  // namespace

bool IsInsideMusicFolder(const char* path, size_t size) {
  if (path == nullptr) return false;
  const std::string_view text(path, strnlen(path, size));
  if (text.empty() || text[0] == '/' || text[0] == '\\') return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void SetCustomMusicOn(bool on) { g_customMusicOn = on; }
bool IsCustomMusicOn() { return g_customMusicOn; }
void SetCrossfadeOn(bool on) { g_crossfadeOn = on; }
bool IsCrossfadeOn() { return g_crossfadeOn; }

int PlayUserTrack(int index) {
  if (index < 0 || index >= kUserMusicCount) return -1;
  const UserMusicEntry& entry = GetUserMusicList()[index];
  if (entry.path[0] == '\0') return -1;
  if (!IsInsideMusicFolder(entry.path, sizeof(entry.path))) {
    native::Log("## UserBgm::PlayUserTrack - entry %d names a file outside the music folder\n",
                index);
    return -1;
  }
  char path[1024];
  const int n = std::snprintf(path, sizeof(path), "%s%.*s", GetMusicRoot(),
                              static_cast<int>(sizeof(entry.path)), entry.path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
    native::Log("## UserBgm::PlayUserTrack - パスが長すぎます (%d)\n", index);
    return -1;
  }
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().playVolume = entry.volume;
  bgm.GetParams().loop = true;
  const int channel = bgm.PlayPath(path, entry.startMilliseconds);
  bgm.PopParams();
  return channel;
}

int PlayUserTrackCrossfade(int index) {
  CrossfadeGuard guard(true);
  return PlayUserTrack(index);
}

int PlaySlot(const MusicSlot* slot, bool forceCrossfade) {
  if (slot == nullptr || slot->active == 0) return -1;
  CrossfadeGuard guard(forceCrossfade);
  const int32_t number = static_cast<int32_t>(slot->Number());
  switch (slot->Kind()) {
    case kMyCharaTrack:
      return Sound::Specific::GetBgm().PlayFrom(number,
                                                MyCharaStart(number, ListedFromStart(number)));
    case kUserTrack:
      return PlayUserTrack(number);
    default:
      return Sound::Specific::GetBgm().Play(number);
  }
}

int PlaySlotCrossfade(const MusicSlot* slot) { return PlaySlot(slot, true); }

int PlayMyCharaTrack(int32_t track, bool fromStartPosition) {
  CrossfadeGuard guard(true);
  return Sound::Specific::GetBgm().PlayFrom(track, MyCharaStart(track, fromStartPosition));
}

namespace {

bool IsSituation(int situation) { return situation >= 0 && situation < kSituationCount; }
bool IsOwnIndex(int ownIndex) { return ownIndex >= 0 && ownIndex < kOwnCharacterRecords; }

int PlayDefaultWith(int32_t number, bool forceCrossfade) {
  CrossfadeGuard guard(forceCrossfade);
  return PlayDefault(number);
}

// Ends a map play: the slot becomes the current one when its play
// started, else there is none.
int SetCurrentAfter(MusicSlot* slot, int channel) {
  SetCurrentSlot(channel >= 0 ? slot : nullptr);
  return channel;
}

}  // namespace

int PlayOwnCharacterMusic(int ownIndex, int situation, bool forceCrossfade, int32_t defaultTrack) {
  if (!IsSituation(situation)) return -1;
  if (!IsOwnIndex(ownIndex)) return -1;
  const MusicSlot& slot = GetCharacterRecords()[ownIndex].slots[situation];
  if (slot.Kind() != kGameTrack && slot.active != 0) return PlaySlot(&slot, forceCrossfade);
  return PlayDefaultWith(defaultTrack, forceCrossfade);
}

int PlayCharacterMusicById(const uint8_t specId[8], int situation, bool forceCrossfade) {
  if (specId == nullptr || !IsSituation(situation)) return -1;
  const CharacterMusicRecord* record = FindCharacterRecord(specId);
  if (record == nullptr) return -1;
  // A copy: the play must not depend on the store staying as it is.
  const MusicSlot slot = record->slots[situation];
  if (slot.active != 0) return PlaySlot(&slot, forceCrossfade);
  const MasterData* source = GetMasterData();
  int32_t track = 0;
  if (source == nullptr || !source->CharacterDefaultTrack(specId, &track)) return -1;
  return PlayDefaultWith(track, forceCrossfade);
}

int PlayBattleMusic(int ownIndex, const uint8_t specId[8], int situation) {
  MusicSlot* slot = nullptr;
  if (g_customMusicOn && IsSituation(situation)) {
    CharacterMusicRecord* record = IsOwnIndex(ownIndex) ? &GetCharacterRecords()[ownIndex]
                                   : ownIndex < 0       ? FindCharacterRecord(specId)
                                                        : nullptr;
    if (record != nullptr) slot = &record->slots[situation];
  }
  if (slot == nullptr || slot->Kind() == kGameTrack || slot->active == 0)
    return SetCurrentAfter(nullptr, -1);
  return SetCurrentAfter(slot, PlaySlot(slot, g_crossfadeOn));
}

int PlayStageMusic(int kind) {
  MusicSlot* slot = g_customMusicOn ? GetSceneSlot(kind) : nullptr;
  if (slot == nullptr || slot->Kind() == kGameTrack || slot->active == 0)
    return SetCurrentAfter(nullptr, -1);
  return SetCurrentAfter(slot, PlaySlot(slot, false));
}

// The menus play their default when the assignment cannot be played (its
// file is gone or refused, no channel is free): silence would tell the
// player nothing.
int PlaySceneMusic(int kind) {
  const MusicSlot* slot = GetSceneSlot(kind);
  if (slot == nullptr) return -1;
  if (g_customMusicOn && slot->active != 0) {
    const int channel = PlaySlot(slot, false);
    if (channel >= 0) return channel;
  }
  return PlayDefault(GetSceneDefault(kind));
}

int PlayMenuMusic(int index) {
  if (index < 0 || index >= kMenuSlotCount) return -1;
  const MusicSlot& slot = GetMenuSlots()[index];
  if (g_customMusicOn && slot.active != 0) {
    const int channel = PlaySlot(&slot, false);
    if (channel >= 0) return channel;
  }
  return PlayDefault(kMenuDefaults[index]);
}

}  // namespace UserBgm
