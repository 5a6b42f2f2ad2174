#include "common/source/module/commonlayout/unitgauge.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/records.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

using dav::math::Size2;
using LayoutAnime::LayAniPackage;

// The first node of the name and class in any layout of the package.
template <typename T>
T* Find(const LayAniPackage* package, const char* name) {
  if (package == nullptr) return nullptr;
  for (const auto& [layout, object] : package->GetLayouts()) {
    (void)object;
    if (T* node = package->FindNodeOfClass<T>(layout.c_str(), name)) return node;
  }
  return nullptr;
}

void SetRect(const LayAniPackage* package, const char* name, float width, float height) {
  if (auto* rect = Find<LayoutAnime::LayoutNodeFillRect>(package, name))
    rect->SetSize(width, height, true);
}

constexpr Size2 kNarrow{96.0f, 8.0f};
constexpr Size2 kWide{172.0f, 8.0f};

const Military::Member* MemberOf(const GameState::MapUnit* unit) {
  return unit != nullptr ? unit->GetMember() : nullptr;
}

// Experience towards the next level, full from the top level on.
void SetExpGauge(LayAniPackage* package, bool present, int32_t experience, int level, int32_t next,
                 int topLevel, Size2 size) {
  if (package == nullptr) return;
  if (!present) {
    SetRect(package, "BaseRect", size.width, size.height);
    SetRect(package, "GaugeRect", 0.0f, size.height);
    return;
  }
  SetGauge(package, level >= topLevel ? next : experience, next, size);
}

}  // namespace

float GaugeFillWidth(int64_t value, int64_t maximum, float width) {
  if (maximum == 0) return 0.0f;
  if (value <= 0) return 0.0f;
  if (value >= maximum) return width;
  const float fill =
      static_cast<float>(static_cast<double>(value) / static_cast<double>(maximum) * width);
  return std::max(fill, 1.0f);
}

void SetGauge(LayAniPackage* package, int32_t value, int32_t maximum, Size2 size) {
  if (package == nullptr) return;
  SetRect(package, "BaseRect", size.width, size.height);
  SetRect(package, "GaugeRect", GaugeFillWidth(value, maximum, size.width), size.height);
}

void SetHpGauge(LayAniPackage* package, const Military::Machine* machine, Size2 size) {
  if (package == nullptr) return;
  int32_t value = 1, maximum = 1;
  if (machine != nullptr) {
    maximum = machine->getMaxHp();
    const GameState::MapUnit* unit = machine->getUnit();
    value = unit != nullptr ? unit->GetHp() : maximum;
  }
  SetGauge(package, value, maximum, size);
}

void SetEnGauge(LayAniPackage* package, const Military::Machine* machine, Size2 size) {
  if (package == nullptr) return;
  int32_t value = 1, maximum = 1;
  if (machine != nullptr) {
    maximum = machine->getMaxEn();
    const GameState::MapUnit* unit = machine->getUnit();
    value = unit != nullptr ? unit->GetEn() : maximum;
  }
  SetGauge(package, value, maximum, size);
}

void SetUnitExpGauge(LayAniPackage* package, const Military::Machine* machine, Size2 size) {
  SetExpGauge(package, machine != nullptr, machine ? machine->experience : 0,
              machine ? machine->level : 0, machine ? machine->getNextLevelExp() : 0,
              Military::Machine::kMaxLevel, size);
}

void SetPilotExpGauge(LayAniPackage* package, const Military::Character* character, Size2 size) {
  SetExpGauge(package, character != nullptr, character ? character->experience : 0,
              character ? character->level : 0, character ? character->getNextLevelExp() : 0,
              Military::Character::kMaxLevel, size);
}

void SetTensionGauge(LayAniPackage* package, const Military::Character* character, Size2 size) {
  if (package == nullptr) return;
  const int32_t maximum = character != nullptr ? character->getTensionMax() : 0;
  const int32_t tension = maximum > 0 ? character->getTension() : 0;
  const float cursor = maximum > 0 ? static_cast<float>(tension) / maximum * size.width : 0.0f;
  for (const char* name : {"MPCursor", "MPValue"}) {
    if (auto* node = Find<LayoutAnime::LayoutNodeBase>(package, name))
      node->SetPositionX(cursor, true);
  }
  if (auto* text = Find<LayoutAnime::LayoutNodeText>(package, "MPValue"))
    text->SetTextString(Language::ToFullWidthNumber(tension, 1, false, false), true);
  if (maximum <= 0) {
    SetRect(package, "RedRect", size.width, size.height);
    return;
  }
  const Database::TensionTable bands = character->getTensionTable();
  float end = 0.0f;
  const char* zones[] = {"BlueRect", "GreenRect", "RedRect"};
  for (int band = 1; band <= 3; ++band) {
    end += bands.GetBand(band) / 100.0f * maximum;
    SetRect(package, zones[band - 1], end / maximum * size.width, size.height);
  }
}

bool IsPlayerForceUnit(const GameState::MapUnit* unit) {
  const Military::Member* member = MemberOf(unit);
  return member != nullptr && Army::indexOf(member->getArmy()) == 0;
}

void FillGaugeExternal(LayoutAnime::LayoutNodeFolder* node, LayAniPackage* package,
                       const GameState::MapUnit* unit, Size2 size) {
  if (unit == nullptr) return;
  const Military::Machine* carrier = MemberOf(unit) ? MemberOf(unit)->getMachine() : nullptr;
  if (carrier != nullptr && carrier->isSfs() && unit->GetRider() != nullptr)
    unit = unit->GetRider();
  const Military::Member* member = MemberOf(unit);
  const auto* external = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeExternal>(node);
  const int kind = external != nullptr ? external->GetExternalValue() : 0;
  if (size.width == 0.0f && size.height == 0.0f)
    size = kind == kHpGauge || kind == kEnGauge ? kNarrow : kWide;
  const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  const Military::Character* pilot = member != nullptr ? member->getCharacter(0) : nullptr;
  switch (kind) {
    case kHpGauge:
      SetHpGauge(package, machine, size);
      break;
    case kEnGauge:
      SetEnGauge(package, machine, size);
      break;
    case kTensionGauge:
      SetTensionGauge(package, pilot, size);
      break;
    case kUnitExpGauge:
      if (IsPlayerForceUnit(unit)) SetUnitExpGauge(package, machine, size);
      break;
    case kPilotExpGauge:
      if (IsPlayerForceUnit(unit)) SetPilotExpGauge(package, pilot, size);
      break;
    default:
      break;
  }
}

}  // namespace CommonLayout
