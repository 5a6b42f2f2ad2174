#pragma once
// The music of a character through the player's music assignments
// (common/source/system/sound/userbgmplay.h): a character record of the
// game state is turned into its own-character index, its spec id and its
// default track. Main thread only.

namespace Military {
struct Character;
}
namespace UserBgm {
class MasterData;
struct CharacterMusicRecord;
}  // namespace UserBgm

namespace Database {

// The character's music for situation 0..5: an own character's assigned
// slot (not of kind 0, active) or its default track; any other character
// its record's active slot or its spec's default. The music player's
// channel, or -1 when nothing was played.
int PlayCharacterMusic(const Military::Character* character, int situation, bool forceCrossfade);
// Map battle music: the character's assignment for the situation when
// custom music is on and the slot is active and not of kind 0 (it becomes
// the current slot); otherwise -1, and the caller plays its own default.
int PlayBattleMusic(const Military::Character* character, int situation);

// The character's music record: an own character's by its own index,
// any other's by its spec id; null when it has none.
UserBgm::CharacterMusicRecord* FindCharacterMusicRecord(const Military::Character* character);

// What the music assignments read of the master data, from the tables as
// they are loaded at each call (nothing while they are not): the tracks
// of the own-character parts entries with settings that are listed, with
// their start times, and the characters whose flag byte has bit 0 set,
// with their spec's music number. The start-up installs it
// (UserBgm::SetMasterData) once the resident tables are loaded.
const UserBgm::MasterData& GetMusicMasterData();

}  // namespace Database
