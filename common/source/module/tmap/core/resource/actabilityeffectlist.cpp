#include "common/source/module/tmap/core/resource/actabilityeffectlist.h"

#include <algorithm>
#include <utility>

#include "common/source/module/tmap/compatibleversion.h"

namespace TMap {

namespace {

uint32_t ReadActAbilityWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The file's order: the first word, then the second.
bool ActAbilityIdLess(const Database::SpecId& a, const Database::SpecId& b) {
  return a.series != b.series ? a.series < b.series : a.second < b.second;
}

}  // namespace

bool ActAbilityEffectList::Read(const uint8_t* image, size_t size) {
  records_.clear();
  loaded_ = false;
  constexpr size_t kHeader = 12;
  constexpr size_t kRecord = 16;
  if (image == nullptr || size < kHeader || ReadActAbilityWord(image) != kMagic ||
      !IsCompatibleVersion(kVersion, ReadActAbilityWord(image + 4))) {
    return false;
  }
  const uint32_t count = ReadActAbilityWord(image + 8);
  // The count is bounded by what the image holds.
  if (count > (size - kHeader) / kRecord) return false;
  std::vector<Record> records(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = image + kHeader + kRecord * i;
    Record& r = records[i];
    r.character.series = ReadActAbilityWord(p);
    r.character.second = ReadActAbilityWord(p + 4);
    r.effects[0] = ReadActAbilityWord(p + 8);
    r.effects[1] = ReadActAbilityWord(p + 12);
    // The look-up is a binary search: an unsorted file would answer wrong.
    if (i > 0 && !ActAbilityIdLess(records[i - 1].character, r.character)) return false;
  }
  records_ = std::move(records);
  loaded_ = true;
  return true;
}

uint32_t ActAbilityEffectList::FindEffect(const Database::SpecId& character,
                                          bool secondVariant) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), character,
                                   [](const Record& r, const Database::SpecId& id) {
                                     return ActAbilityIdLess(r.character, id);
                                   });
  if (it == records_.end() || !(it->character == character)) return 0;
  return it->effects[secondVariant ? 1 : 0];
}

namespace {
const ActAbilityEffectList* g_mapActAbilityEffects = nullptr;
}  // namespace

const ActAbilityEffectList* GetMapActAbilityEffectList() { return g_mapActAbilityEffects; }
void SetMapActAbilityEffectList(const ActAbilityEffectList* list) { g_mapActAbilityEffects = list; }

}  // namespace TMap
