#pragma once
// Playing the music assignments of the store (userbgm.h) through the music
// player: a game track by number, a track that comes with own-character
// parts from its start position, or one of the player's own files by path
// below the music folder. Main thread only.

#include <cstddef>
#include <cstdint>

#include "common/source/system/sound/userbgm.h"

namespace UserBgm {

// The options' custom music switch: while it is off every assignment is
// ignored and the defaults play. On until the options say otherwise.
void SetCustomMusicOn(bool on);
bool IsCustomMusicOn();
// The options' crossfade switch for battle music: on, an assignment
// played for a battle crossfades from the music before it. On until the
// options say otherwise.
void SetCrossfadeOn(bool on);
bool IsCrossfadeOn();

// Whether a stored entry path (at most `size` bytes, NUL-terminated or
// filling them) names a file below the music folder: relative, and no
// part of it, between '/' or '\\' separators, is "..". A damaged or
// hostile system data must not lead the player outside the folder.
bool IsInsideMusicFolder(const char* path, size_t size);

// Entry `index` of the user music list, from the music folder, looping,
// at the entry's play volume. The channel, or -1 for an empty entry or an
// index outside the list, an entry whose path would leave the music
// folder (one diagnostic), or when the music player refuses the file.
int PlayUserTrack(int index);
// The same with the crossfade forced for this one play.
int PlayUserTrackCrossfade(int index);

// Plays an active slot by its source kind: game tracks (0, 1) by number,
// own-character parts tracks (2) from the parts entry's start position
// when the track list marks it so (else from the start), user tracks (3)
// through PlayUserTrack. `forceCrossfade` forces the crossfade for this
// one play. The channel, or -1 for an inactive or null slot.
int PlaySlot(const MusicSlot* slot, bool forceCrossfade);
int PlaySlotCrossfade(const MusicSlot* slot);

// The music editor's preview of an own-character parts track, from the
// entry's start position when `fromStartPosition` is set and the entry
// has one; crossfade forced.
int PlayMyCharaTrack(int32_t track, bool fromStartPosition);

// Character music, situation 0..5. An own character (index 0..24 of the
// player's own characters) plays its record's slot when it is active and
// not of kind 0, else `defaultTrack` (crossfade forced with
// `forceCrossfade`); -1 for an index outside 0..24. Other characters play
// by spec id: the record's active slot whatever its kind, else the
// character's default from the master data; -1 when the id has no record
// or no character. Both -1 for a situation outside 0..5.
int PlayOwnCharacterMusic(int ownIndex, int situation, bool forceCrossfade, int32_t defaultTrack);
int PlayCharacterMusicById(const uint8_t specId[8], int situation, bool forceCrossfade);

// Map battle music: with custom music on, the slot of the character's
// record (own index 0..24, else the record of its spec id) for the
// situation plays when it is active and not of kind 0, crossfading when
// the options' crossfade is on; a play that started makes it the current
// slot and gives its channel. Otherwise the current slot becomes null and
// -1 tells the caller to play its own default.
int PlayBattleMusic(int ownIndex, const uint8_t specId[8], int situation);
// Map stage music of scene kind 0..7: the same with the scene slot, never
// forcing the crossfade.
int PlayStageMusic(int kind);

// Scene music of kind 0..7: with custom music on, an active slot plays
// whatever its kind; otherwise (or for an inactive slot) the scene's
// default track. -1 for a kind outside 0..7.
int PlaySceneMusic(int kind);
// Menu music of slot 0..12: the default of that slot with custom music
// off or the slot inactive, else the slot. -1 outside 0..12.
int PlayMenuMusic(int index);

}  // namespace UserBgm
