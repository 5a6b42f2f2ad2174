#pragma once
// The music assignment store: which track plays for each character (six
// situations), each top-menu entry and each scene kind, with game tracks,
// tracks that come with own-character parts, or the player's own music
// files. One static block of program state, zero at program start, used
// on the main thread only; built once at start-up by Initialize.
//
// The records have the byte sizes of their place in the system data
// (MusicSlot 1036, MyCharaTrack 8, UserMusicEntry 1544,
// CharacterMusicRecord 6224), little-endian.
//
// The master data (own-character parts and character specs) lies above
// the sound layer; the database hands it over through MasterData.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source/system/save/savestream.h"

namespace UserBgm {

// Source kinds of a slot (bits 0-1 of its source word).
enum SourceKind : uint32_t { kGameTrack = 0, kGameTrackAlt = 1, kMyCharaTrack = 2, kUserTrack = 3 };

struct MusicSlot {
  uint32_t source = 0;  // number * 4 + kind
  uint8_t active = 0;
  char rememberedPath[1024] = {};
  uint8_t padding[3] = {};
  float rememberedVolume = 0.0f;

  uint32_t Kind() const { return source & 3u; }
  uint32_t Number() const { return source >> 2; }
  void SetNumber(uint32_t number) { source = (number << 2) | Kind(); }
};

struct MyCharaTrack {
  int32_t track = 0;  // 0 ends the list
  uint8_t fromStartPosition = 0;
  uint8_t padding[3] = {};
};

struct UserMusicEntry {
  char path[1024] = {};  // relative to the music root; empty: free
  char album[256] = {};
  char fileName[256] = {};
  float startMilliseconds = 0.0f;
  float volume = 0.0f;
};

inline constexpr int kSituationCount = 6;

struct CharacterMusicRecord {
  uint8_t specId[8] = {};  // all zero: a free record
  MusicSlot slots[kSituationCount];
};

static_assert(sizeof(MusicSlot) == 1036);
static_assert(sizeof(MyCharaTrack) == 8);
static_assert(sizeof(UserMusicEntry) == 1544);
static_assert(sizeof(CharacterMusicRecord) == 6224);

inline constexpr int kMyCharaTrackCount = 100;
inline constexpr int kUserMusicCount = 4000;
inline constexpr int kCharacterRecordCount = 800;
// Records 0..24 belong to the player's own characters.
inline constexpr int kOwnCharacterRecords = 25;
inline constexpr int kMenuSlotCount = 13;
inline constexpr int kSceneSlotCount = 8;
// Pointers of the slot registry: 800 x 6 character slots, then the menu
// and scene slots.
inline constexpr size_t kRegistrySize =
    kCharacterRecordCount * kSituationCount + kMenuSlotCount + kSceneSlotCount;

inline constexpr int32_t kMenuDefaults[kMenuSlotCount] = {51,  73,  93,  107, 123, 143, 149,
                                                          168, 182, 217, 206, 242, 272};
inline constexpr int32_t kSceneDefaults[kSceneSlotCount] = {5, 15, 16, 17, 18, 19, 20, 25};

// What the store needs from the master data.
struct MusicCharacter {
  uint8_t specId[8] = {};
  int32_t defaultTrack = 0;  // the character spec's music number
};
class MasterData {
 public:
  virtual ~MasterData() = default;
  // Track numbers of the qualifying own-character parts entries, in table
  // order.
  virtual std::vector<int32_t> MyCharaTracks() const = 0;
  // The characters with the music flag, in character-spec table order.
  virtual std::vector<MusicCharacter> MusicCharacters() const = 0;
  // The start time (seconds) of the own-character parts entry whose key is
  // `track`; false when there is none.
  virtual bool MyCharaStartSeconds(int32_t track, float* seconds) const {
    (void)track;
    (void)seconds;
    return false;
  }
  // The default track of the character with that spec id; false when no
  // character has the id. By default: the music characters' list.
  virtual bool CharacterDefaultTrack(const uint8_t specId[8], int32_t* track) const;
};
// Installs the master-data source (not owned; null: none).
void SetMasterData(const MasterData* source);
const MasterData* GetMasterData();

// Builds the tables at start-up: the own-character parts tracks, the own
// characters' slots active, one record per music character with its
// default track, menu and scene slots at their defaults, the registry.
// Without master data only the parts that need none are built.
void Initialize();
// Adds to the own-character parts tracks every qualifying track of the
// master data that is not listed yet (while fewer than 100 are listed).
void AddNewMyCharaTracks();
// Gives every music character of the master data that has no record the
// first free record (from record 25 on) with its default track in all six
// slots, active; a character finds none when all are taken.
void AddNewCharacters();
// Both, after a main save has been applied and when new acquisitions are
// announced. Nothing without master data.
void Refresh();
// The music editor's reset: no slot refers to a user track or keeps a
// remembered file any more, every slot is active, own characters play
// their defaults, the other characters' records (up to the first record
// whose id no longer names a character) their default tracks, menu and
// scene slots theirs. The user music list and the music root stay.
void ResetAll();
// Menu slot i and scene slot k back to their default numbers, active.
void ResetSceneAndMenuSlots();

MyCharaTrack* GetMyCharaTracks();
UserMusicEntry* GetUserMusicList();
CharacterMusicRecord* GetCharacterRecords();
MusicSlot* GetMenuSlots();
// The scene slot of kind 0..7, null otherwise; its default track, -1
// otherwise.
MusicSlot* GetSceneSlot(int kind);
int32_t GetSceneDefault(int kind);
// The record with that spec id among all 800, null when none.
CharacterMusicRecord* FindCharacterRecord(const uint8_t specId[8]);
// Every slot of the store, in registry order; empty before Initialize.
const std::vector<MusicSlot*>& GetSlotRegistry();
// The slot last played for a map battle or stage (null when none).
MusicSlot* GetCurrentSlot();
void SetCurrentSlot(MusicSlot* slot);
// The file name of a slot's remembered path: what follows its last '/'
// or '\\', or the whole path (for showing a file that is missing).
const char* GetSlotFileName(const MusicSlot* slot);

// After-load steps. Character records from 25 on (up to the first free
// record or one whose id names no character): slots of kind 0 take the
// character's default number.
void FillCharacterDefaults();
// Every active user-track slot whose file (music root + its entry's path)
// is gone becomes inactive, remembering the entry's path and volume; the
// entry stays in the list.
void CheckMissingFiles();

// Clears the whole store and the registry (tests and a new start).
void Clear();

// The tables' place in the system data. LoadSection reads them and makes
// what was read safe to use (a user-track slot naming an entry outside
// the list goes back to its default, active), then runs the after-load
// steps (FillCharacterDefaults, CheckMissingFiles, Refresh); SaveSection
// writes them. Both false when the stream lacks the room (the read then
// skips the rest of the stream and changes nothing).
bool LoadSection(SaveLoad::SaveStream& stream);
bool SaveSection(SaveLoad::SaveStream& stream);
// 11,178,908 bytes moved in the stream's direction, field by field
// (little-endian): the 100
// own-character parts tracks (800 bytes), the 4,000 entries of the user
// music list (6,176,000), the 800 character records (4,979,200), the 13
// menu slots (13,468), the 8 scene slots (8,288), the music folder (1,024)
// and 128 zero bytes. Reading ends every text with a zero in its last
// byte. False, with nothing moved, when the stream lacks the room.
inline constexpr size_t kStoredSize = 11178908;
bool Serialize(SaveLoad::SaveStream& stream);
// The music folder (the root of the player's own music files).
char* GetMusicRoot();

}  // namespace UserBgm
