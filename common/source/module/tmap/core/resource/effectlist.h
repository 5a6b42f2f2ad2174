#pragma once
// The map's effect list: which effect package plays for an effect number
// ("data/tmap/resident/effectList.dat": a first table for the map effects,
// a second for the SSA effects) and how each unit's map weapon is shown
// ("data/tmap/resident/mapWeaponList.dat"). The map root and the stage talk
// each own one; both files are parsed once into the same object.
//
// effectList.dat (little-endian): magic 'TMEL' (the bytes "LEMT"), N1 (u32),
// N1 entries {number u32, name length u8, name}, N2 (u32), N2 entries as
// above. Both tables ascend by number; lookups bisect them.
// mapWeaponList.dat: magic 'TMMW' ("WMMT"), N (u32), N pairs {unit key
// length u8, key, effect name length u8, name}, then N piece-animation
// flag bytes, then N triples {presentation kind, offset y, offset x} (u8).
//
// The readers stop at the end of the image: a count larger than the
// entries the image holds keeps the entries that are whole and reports the
// file as cut short. Effect names become parts of paths, so a name that is
// not a plain name (TMap::IsSafeDataName) is reported and kept empty.
// Lookups never fail: a missing number or key gives the empty text (with
// the list's message), kind 1, offset (0, 0), flag false.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class EffectList {
 public:
  static constexpr const char* kEffectListPath = "data/tmap/resident/effectList.dat";
  static constexpr const char* kMapWeaponListPath = "data/tmap/resident/mapWeaponList.dat";
  static constexpr uint32_t kEffectListMagic = 0x544D454Cu;     // 'TMEL'
  static constexpr uint32_t kMapWeaponListMagic = 0x544D4D57u;  // 'TMMW'

  // Append the file's entries; false (with a message) for a foreign image
  // (nothing read) or one cut short (the whole entries before the cut
  // kept). The image stays the caller's.
  bool ReadEffectList(const uint8_t* image, size_t size);
  bool ReadMapWeaponList(const uint8_t* image, size_t size);

  const std::string& GetEffectName(uint32_t number) const;
  const std::string& GetSsaEffectName(uint32_t number) const;
  const std::string& GetMapWeaponEffectName(const std::string& unitKey) const;
  uint8_t GetMapWeaponKind(const std::string& unitKey) const;
  CellPos GetMapWeaponOffset(const std::string& unitKey) const;
  bool IsMapWeaponKomaAnime(const std::string& unitKey) const;

  size_t GetEffectCount() const { return effectIds_.size(); }
  size_t GetSsaEffectCount() const { return ssaEffectIds_.size(); }
  size_t GetMapWeaponCount() const { return mapWeaponUnitKeys_.size(); }

 private:
  // The index of the first map-weapon entry with that key; -1 when none.
  int FindMapWeapon(const std::string& unitKey) const;

  std::vector<uint32_t> effectIds_;
  std::vector<std::string> effectNames_;
  std::vector<uint32_t> ssaEffectIds_;
  std::vector<std::string> ssaEffectNames_;
  std::vector<std::string> mapWeaponUnitKeys_;
  std::vector<std::string> mapWeaponEffectNames_;
  std::deque<bool> mapWeaponKomaAnime_;
  std::vector<uint8_t> mapWeaponKinds_;
  std::vector<CellPos> mapWeaponOffsets_;
};

// The running map's effect list (the root task's while the map runs),
// for the map tasks that play effects by number; null outside the map.
const EffectList* GetMapEffectList();
void SetMapEffectList(const EffectList* list);

}  // namespace TMap
