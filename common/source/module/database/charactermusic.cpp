#include "common/source/module/database/charactermusic.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/records.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"

namespace Database {
namespace {

// The store keeps spec ids as their eight little-endian bytes.
void SpecIdBytes(const SpecId& id, uint8_t out[8]) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(id.series >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(id.second >> (8 * i));
  }
}

// The master data of the music assignments, read from the loaded tables.
class TableMusicData final : public UserBgm::MasterData {
 public:
  std::vector<int32_t> MyCharaTracks() const override {
    std::vector<int32_t> tracks;
    const int32_t count = GetMyCharaPartsCount();
    for (int32_t i = 0; i < count; ++i) {
      const MyCharaPart part = GetMyCharaPartsEntry(i);
      if (part.IsSettingsTrack()) tracks.push_back(part.GetKey());
    }
    return tracks;
  }

  // The characters with music records: bit 0 of the flag byte, the bit
  // the gallery reads too (generic characters have no flag byte and are
  // not in the character array).
  std::vector<UserBgm::MusicCharacter> MusicCharacters() const override {
    std::vector<UserBgm::MusicCharacter> characters;
    const int32_t count = GetCharacterSpecCount();
    for (int32_t i = 0; i < count; ++i) {
      const CharacterSpec spec = GetCharacterSpec(i);
      if (!spec.GetGalleryFlag()) continue;
      UserBgm::MusicCharacter& c = characters.emplace_back();
      SpecIdBytes(spec.GetId(), c.specId);
      c.defaultTrack = spec.GetMusicNo();
    }
    return characters;
  }

  // The entry with the track's key, as the music editor finds the
  // track's name; a track number no key can hold has none.
  bool MyCharaStartSeconds(int32_t track, float* seconds) const override {
    if (track < std::numeric_limits<int16_t>::min() || track > std::numeric_limits<int16_t>::max())
      return false;
    const MyCharaPart part = FindMyCharaPartsEntry(static_cast<int16_t>(track));
    if (!part) return false;
    *seconds = part.GetStartSeconds();
    return true;
  }

  // Any character, music flag or not: a record keeps naming its
  // character's default music.
  bool CharacterDefaultTrack(const uint8_t specId[8], int32_t* track) const override {
    const CharacterSpec spec = FindCharacterSpecExact(ReadSpecId(specId, 0));
    if (!spec) return false;
    *track = spec.GetMusicNo();
    return true;
  }
};

}  // namespace

const UserBgm::MasterData& GetMusicMasterData() {
  static const TableMusicData data;
  return data;
}

int PlayCharacterMusic(const Military::Character* character, int situation, bool forceCrossfade) {
  if (character == nullptr) return -1;
  // -1 for a character that is none of the player's own: it never
  // indexes the own characters' records.
  const int own = character->getMyIndex();
  if (own >= 0)
    return UserBgm::PlayOwnCharacterMusic(own, situation, forceCrossfade, character->getBgmNo());
  uint8_t id[8];
  SpecIdBytes(character->getSpecId(), id);
  return UserBgm::PlayCharacterMusicById(id, situation, forceCrossfade);
}

UserBgm::CharacterMusicRecord* FindCharacterMusicRecord(const Military::Character* character) {
  if (character == nullptr) return nullptr;
  const int own = character->getMyIndex();
  if (own >= 0 && own < UserBgm::kOwnCharacterRecords) return &UserBgm::GetCharacterRecords()[own];
  uint8_t id[8];
  SpecIdBytes(character->getSpecId(), id);
  return UserBgm::FindCharacterRecord(id);
}

int PlayBattleMusic(const Military::Character* character, int situation) {
  if (character == nullptr) {
    UserBgm::SetCurrentSlot(nullptr);
    return -1;
  }
  uint8_t id[8];
  SpecIdBytes(character->getSpecId(), id);
  return UserBgm::PlayBattleMusic(character->getMyIndex(), id, situation);
}

}  // namespace Database
