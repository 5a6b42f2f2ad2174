#include "common/source/module/database/charactermusic.h"

#include <cstdint>

#include "common/source/module/database/records.h"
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

}  // namespace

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
