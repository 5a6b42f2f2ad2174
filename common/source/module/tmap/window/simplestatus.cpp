#include "common/source/module/tmap/window/simplestatus.h"

#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {
std::string FullWidth(int32_t value) { return Language::ToFullWidthNumber(value, 0, false, true); }
}  // namespace

void SimpleStatus::Fill(LayoutAnime::LayAniPackage* package, const Military::Machine* machine,
                        const Military::Character* character) {
  if (package == nullptr) return;
  auto text = [&](const char* node) { return package->GetNodeText(kLayout, node); };
  package->GetNodeBase(kLayout, "UnitFolder")->SetVisible(machine != nullptr, false);
  if (machine != nullptr) {
    text("UnitName")->SetText(machine->getName(), false);
    text("UnitLevel")->SetTextString(FullWidth(machine->level), false);
    const int32_t maxHp = machine->getMaxHp();
    const bool live = machine->getUnit() != nullptr;
    text("CurrentHP")->SetTextString(FullWidth(live ? machine->getCurrentHp() : maxHp), false);
    text("MaxHP")->SetTextString(FullWidth(maxHp), false);
    const int32_t maxEn = machine->getMaxEn();
    text("CurrentEN")->SetTextString(FullWidth(live ? machine->getCurrentEn() : maxEn), false);
    text("MaxEN")->SetTextString(FullWidth(maxEn), false);
  }
  package->GetNodeBase(kLayout, "CharacterFolder")->SetVisible(character != nullptr, false);
  if (character != nullptr) {
    text("CharacterName")->SetText(character->getName(), false);
    text("CharacterLevel")->SetTextString(FullWidth(character->level), false);
  }
}

}  // namespace TMap
