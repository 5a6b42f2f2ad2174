#include "common/source/module/tmap/core/resource/effectlist.h"

#include <algorithm>
#include <numeric>

#include "common/source/module/tmap/core/data/datareader.h"
#include "native/log.h"

namespace TMap {
namespace {

// An empty text for every lookup that finds nothing.
const std::string& NoEffectName() {
  static const std::string kEmpty;
  return kEmpty;
}

// Reads one table of {number, name}; false when the image ends inside it.
// The numbers must ascend for the lookups' bisection: a table that does
// not is put in order (its pairs kept together) and reported.
bool ReadEffectTable(DataReader* in, std::vector<uint32_t>* ids, std::vector<std::string>* names) {
  const uint32_t count = in->ReadU32();
  if (in->IsOverrun()) return false;
  const size_t first = ids->size();
  // Each entry takes at least five bytes, so the count cannot make the
  // tables larger than the image.
  const size_t room = std::min<size_t>(count, in->GetRemaining() / 5);
  ids->reserve(first + room);
  names->reserve(first + room);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = in->ReadU32();
    std::string name = in->ReadText();
    if (in->IsOverrun()) {
      native::Log("[TMapEffectList] データが途中で切れています。(%u / %u)\n", i, count);
      return false;
    }
    if (!name.empty() && !IsSafeDataName(name)) {
      native::Log("[TMapEffectList] 使えないエフェクト名です。(ID = %u)\n", number);
      name.clear();
    }
    ids->push_back(number);
    names->push_back(std::move(name));
  }
  if (!std::is_sorted(ids->begin() + static_cast<std::ptrdiff_t>(first), ids->end())) {
    native::Log("[TMapEffectList] エフェクトIDが昇順ではありません。並べ替えます。\n");
    std::vector<size_t> order(ids->size() - first);
    std::iota(order.begin(), order.end(), first);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return (*ids)[a] < (*ids)[b]; });
    std::vector<uint32_t> sortedIds(ids->begin(),
                                    ids->begin() + static_cast<std::ptrdiff_t>(first));
    std::vector<std::string> sortedNames(first);
    std::move(names->begin(), names->begin() + static_cast<std::ptrdiff_t>(first),
              sortedNames.begin());
    for (size_t at : order) {
      sortedIds.push_back((*ids)[at]);
      sortedNames.push_back(std::move((*names)[at]));
    }
    *ids = std::move(sortedIds);
    *names = std::move(sortedNames);
  }
  return true;
}

const std::string& LookUpEffect(const std::vector<uint32_t>& ids,
                                const std::vector<std::string>& names, uint32_t number) {
  const auto it = std::lower_bound(ids.begin(), ids.end(), number);
  if (it != ids.end() && *it == number) return names[static_cast<size_t>(it - ids.begin())];
  native::Log("[TMapEffectList] 指定されたエフェクトID (%d) が見つかりません。\n",
              static_cast<int32_t>(number));
  return NoEffectName();
}

bool CheckEffectListMagic(DataReader* in, uint32_t expected) {
  const uint32_t magic = in->ReadU32();
  if (magic == expected) return true;
  native::Log("[TMapEffectList] 違うタイプのデータです。(FourCC = %X)\n", magic);
  return false;
}

}  // namespace

bool EffectList::ReadEffectList(const uint8_t* image, size_t size) {
  DataReader in(image, size);
  if (!CheckEffectListMagic(&in, kEffectListMagic)) return false;
  return ReadEffectTable(&in, &effectIds_, &effectNames_) &&
         ReadEffectTable(&in, &ssaEffectIds_, &ssaEffectNames_);
}

bool EffectList::ReadMapWeaponList(const uint8_t* image, size_t size) {
  DataReader in(image, size);
  if (!CheckEffectListMagic(&in, kMapWeaponListMagic)) return false;
  const uint32_t count = in.ReadU32();
  // Whole pairs first; the flag and presentation tables follow them.
  std::vector<std::string> keys;
  std::vector<std::string> names;
  const size_t room = std::min<size_t>(count, in.GetRemaining() / 2);
  keys.reserve(room);
  names.reserve(room);
  for (uint32_t i = 0; i < count && !in.IsOverrun(); ++i) {
    std::string key = in.ReadText();
    std::string name = in.ReadText();
    if (in.IsOverrun()) break;
    if (!name.empty() && !IsSafeDataName(name)) {
      native::Log("[TMapEffectList] 使えないエフェクト名です。(%s)\n", key.c_str());
      name.clear();
    }
    keys.push_back(std::move(key));
    names.push_back(std::move(name));
  }
  std::vector<uint8_t> flags;
  flags.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint8_t flag = in.ReadU8();
    if (in.IsOverrun()) break;
    flags.push_back(flag);
  }
  size_t whole = 0;
  std::vector<uint8_t> triples;
  triples.reserve(flags.size() * 3);
  for (; whole < flags.size(); ++whole) {
    const uint8_t kind = in.ReadU8();
    const uint8_t y = in.ReadU8();
    const uint8_t x = in.ReadU8();
    if (in.IsOverrun()) break;
    triples.insert(triples.end(), {kind, y, x});
  }
  for (size_t i = 0; i < whole; ++i) {
    mapWeaponUnitKeys_.push_back(std::move(keys[i]));
    mapWeaponEffectNames_.push_back(std::move(names[i]));
    mapWeaponKomaAnime_.push_back(flags[i] != 0);
    mapWeaponKinds_.push_back(triples[i * 3]);
    mapWeaponOffsets_.push_back(
        {static_cast<int16_t>(triples[i * 3 + 2]), static_cast<int16_t>(triples[i * 3 + 1])});
  }
  if (whole < count) {
    native::Log("[TMapEffectList] データが途中で切れています。(%zu / %u)\n", whole, count);
    return false;
  }
  return true;
}

const std::string& EffectList::GetEffectName(uint32_t number) const {
  return LookUpEffect(effectIds_, effectNames_, number);
}

const std::string& EffectList::GetSsaEffectName(uint32_t number) const {
  return LookUpEffect(ssaEffectIds_, ssaEffectNames_, number);
}

int EffectList::FindMapWeapon(const std::string& unitKey) const {
  const auto it = std::find(mapWeaponUnitKeys_.begin(), mapWeaponUnitKeys_.end(), unitKey);
  return it != mapWeaponUnitKeys_.end() ? static_cast<int>(it - mapWeaponUnitKeys_.begin()) : -1;
}

const std::string& EffectList::GetMapWeaponEffectName(const std::string& unitKey) const {
  const int at = FindMapWeapon(unitKey);
  if (at >= 0 && !mapWeaponEffectNames_[static_cast<size_t>(at)].empty())
    return mapWeaponEffectNames_[static_cast<size_t>(at)];
  native::Log("[TMapEffectList] 指定されたユニットID (%s) に対応するマップ兵器が見つかりません。\n",
              unitKey.c_str());
  return NoEffectName();
}

uint8_t EffectList::GetMapWeaponKind(const std::string& unitKey) const {
  const int at = FindMapWeapon(unitKey);
  return at >= 0 ? mapWeaponKinds_[static_cast<size_t>(at)] : 1;
}

CellPos EffectList::GetMapWeaponOffset(const std::string& unitKey) const {
  const int at = FindMapWeapon(unitKey);
  return at >= 0 ? mapWeaponOffsets_[static_cast<size_t>(at)] : CellPos{0, 0};
}

bool EffectList::IsMapWeaponKomaAnime(const std::string& unitKey) const {
  const int at = FindMapWeapon(unitKey);
  return at >= 0 && mapWeaponKomaAnime_[static_cast<size_t>(at)];
}

namespace {
const EffectList* g_mapEffectList = nullptr;
}  // namespace

const EffectList* GetMapEffectList() { return g_mapEffectList; }
void SetMapEffectList(const EffectList* list) { g_mapEffectList = list; }

}  // namespace TMap
