#include "common/source/module/groupdispatch/groupchips.h"

#include "common/source/module/database/generalimage.h"
#include "common/source/module/database/records.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace GroupDispatch {
namespace {

void ShowChip(LayoutAnime::LayoutNodeSprite* node, const Chip& chip) {
  if (node == nullptr) return;
  node->SetTexture(chip.texture, chip.alpha, true);
  node->SetVisible(chip.texture != nullptr, true);
}

}  // namespace

void SetMachineChip(LayoutAnime::LayoutNodeSprite* node, const Military::Machine* machine) {
  if (node == nullptr) return;
  ShowChip(node, machine != nullptr ? GetChipService().GetMachineIcon(machine) : Chip{});
}

void SetGeneralChip(LayoutAnime::LayoutNodeSprite* node, const Military::Machine* machine) {
  if (node == nullptr) return;
  const bool unit = machine != nullptr && machine->getSpecId().GetKind() == 'U';
  ShowChip(node, unit ? GetChipService().GetUnitStatusImage(machine) : Chip{});
}

void SetGroupChips(const Military::Group* group, LayoutAnime::LayoutNodeSprite* machine0,
                   LayoutAnime::LayoutNodeSprite* machine1, LayoutAnime::LayoutNodeSprite* general0,
                   LayoutAnime::LayoutNodeSprite* general1) {
  const Military::Member* leader = GetGroupLeader(group);
  const Military::Machine* machine =
      leader != nullptr && leader->isCrewed() ? leader->getMachine() : nullptr;
  const bool general = machine != nullptr && Database::IsShownByGeneralImage(machine->spec);
  const Military::Machine* asIcon = general ? nullptr : machine;
  const Military::Machine* asGeneral = general ? machine : nullptr;
  SetMachineChip(machine0, asIcon);
  SetMachineChip(machine1, asIcon);
  SetGeneralChip(general0, asGeneral);
  SetGeneralChip(general1, asGeneral);
}

}  // namespace GroupDispatch
