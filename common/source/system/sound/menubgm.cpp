#include "common/source/system/sound/menubgm.h"

#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"

namespace Sound {
namespace {

// The slot's game track when it is active and holds one; tracks of
// own-character parts and the player's own files are not played from the
// menus, which then fall back to the default.
int SlotNumber(const UserBgm::MusicSlot* slot, int fallback) {
  if (slot == nullptr || slot->active == 0) return fallback;
  if (slot->Kind() != UserBgm::kGameTrack && slot->Kind() != UserBgm::kGameTrackAlt)
    return fallback;
  return static_cast<int>(slot->Number());
}

int PlayNumber(int number) { return number < 0 ? -1 : Specific::GetBgm().Play(number); }

}  // namespace

int MenuBgmNumber(int slot) {
  const int32_t fallback = UserBgm::GetSceneDefault(slot);
  if (fallback < 0) return -1;
  return SlotNumber(UserBgm::GetSceneSlot(slot), fallback);
}

int SeriesBgmNumber(int slot) {
  if (slot < 0 || slot >= UserBgm::kMenuSlotCount) return -1;
  const UserBgm::MusicSlot* slots = UserBgm::GetMenuSlots();
  return SlotNumber(slots != nullptr ? &slots[slot] : nullptr, UserBgm::kMenuDefaults[slot]);
}

int PlayMenuBgm(int slot) { return PlayNumber(MenuBgmNumber(slot)); }

int PlaySeriesBgm(int slot) { return PlayNumber(SeriesBgmNumber(slot)); }

}  // namespace Sound
