#include "common/source/module/tmap/playerturn/input/teaminformation.h"

#include <algorithm>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;

constexpr const char* kLayout = TeamInformation::kLayoutName;
constexpr float kScrollBarLength = 650.0f;
constexpr float kScrollBarStep = 12.0f;
constexpr float kScrollBarScale = 1.0f;

Unit* RiderOrSelf(Unit* unit) { return unit != nullptr ? unit->GetRiderOrSelf() : nullptr; }

// The order of the list: warships, then group masters, then members of a
// group by their team; everything else keeps its place.
bool ListedBefore(const Unit* a, const Unit* b) {
  if (a->IsWarship() != b->IsWarship()) return a->IsWarship();
  if (a->IsGroupMaster() != b->IsGroupMaster()) return a->IsGroupMaster();
  const Military::GroupTeam* ta = a->GetGroupSlot();
  const Military::GroupTeam* tb = b->GetGroupSlot();
  if (ta != nullptr && tb != nullptr) return ta->getIndex() < tb->getIndex();
  return false;
}

void SetChip(LayoutAnime::LayoutNodeBase* node, const Database::SpecId* id) {
  auto* sprite = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSprite>(node);
  if (sprite == nullptr) return;
  sprite->SetTextureRef(id != nullptr ? Drawing::TextureCache::Get(Database::formatSpecId(*id))
                                      : Drawing::TextureCache::Entry{},
                        true);
}

void Show(LayoutAnime::LayoutNodeBase* node, bool visible) {
  if (node != nullptr) node->SetVisible(visible, false);
}

void SetSwitch(LayoutAnime::LayoutNodeBase* node, int index) {
  if (auto* sw = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSwitch>(node))
    sw->SetSwitchIndex(index, false);
}

}  // namespace

TeamInformation::TeamInformation(Unit* unit)
    : LayoutTask(kTypeId, false, false), selectedUnit_(RiderOrSelf(unit)) {}

int32_t TeamInformation::GetRole(const Unit& unit) {
  if (unit.IsWarship()) return kRoleWarship;
  if (unit.IsGroupMaster()) return kRoleMaster;
  const Military::Group* group = unit.GetGroupRecord();
  const Military::GroupTeam* team = unit.GetGroupSlot();
  if (group == nullptr || group->isRaid() || team == nullptr) return kRoleOther;
  const int index = team->getIndex();
  return index == 0 || index == 1 ? kRoleTeam0 + index : kRoleOther;
}

bool TeamInformation::IsLeader(const Unit& unit) {
  const Military::Group* group = unit.GetGroupRecord();
  if (group == nullptr) return false;
  if (!group->isRaid()) return unit.IsSlotLeader();
  const Military::GroupTeam* first = group->getTeam(0);
  const Military::Member* leader = first != nullptr ? first->getMember(0, false) : nullptr;
  const Military::Machine* machine = leader != nullptr ? leader->getMachine() : nullptr;
  return machine != nullptr && machine == unit.GetUnitRecord();
}

void TeamInformation::OnInitialize(const TaskParam& param) {
  (void)param;
  if (selectedUnit_ == nullptr) End();
}

void TeamInformation::Build() {
  LayAniPackage* package = GetPackage();
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root"))
    root->SetAlpha(0.0f, true);
  std::vector<Unit*> group;
  selectedUnit_->CollectGroupUnits(&group);
  units_.clear();
  for (Unit* u : group) {
    if (u == nullptr || u->placement != Unit::kPlaced) continue;
    // A carrier platform with a rider is listed through its rider.
    if (u->IsCarrierPlatform() && u->rider != nullptr) continue;
    if (std::find(units_.begin(), units_.end(), u) == units_.end()) units_.push_back(u);
  }
  // The unit it was opened for is always listed, also when its group
  // record does not name it (a member without crew, a unit without group).
  if (selectedUnit_->placement == Unit::kPlaced &&
      std::find(units_.begin(), units_.end(), selectedUnit_) == units_.end()) {
    units_.push_back(selectedUnit_);
  }
  std::stable_sort(units_.begin(), units_.end(), ListedBefore);
  if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, "UnitLoop")) {
    loop->SetLoopCount(std::min<int>(static_cast<int>(units_.size()), kVisibleRows), true);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { FillRow(loop->GetCurrentIndex()); });
  }
  if (LayAniPackage* bar =
          package->FindSubPackage(CommonLayout::CommonScrollBar::GetLayoutName())) {
    scrollBar_ = CommonLayout::CommonScrollBar(bar);
    scrollBar_.SetRange(static_cast<int32_t>(units_.size()), kVisibleRows, kScrollBarLength,
                        kScrollBarStep, kScrollBarScale);
    scrollBarBound_ = true;
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button =
            close->FindNodeOfClass<LayoutAnime::LayoutNodeButton>("Xmark_button", "Button")) {
      button->SetButtonEnabled(true);
      button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer && state_ == kShown) closeRequested_ = true;
      });
    }
  }
  package->SetVisible(true, nullptr);
  state_ = kShown;
}

void TeamInformation::FillRow(int row) {
  LayAniPackage* package = GetPackage();
  const int index = topIndex_ + row;
  if (package == nullptr || row < 0 || index < 0 || index >= static_cast<int>(units_.size()))
    return;
  Unit* unit = units_[static_cast<size_t>(index)];
  const auto node = [package](const char* name) { return package->FindNode(kLayout, name); };
  Show(node("IsSelectedUnit"), unit == selectedUnit_);
  SetSwitch(node("ArmyTypeSwitch"), GetUnitColorIndex(unit));
  Show(node("IsFinishedAction"), (unit->state & Unit::kStateFinished) != 0);
  SetSwitch(node("TopInformationSwitch"), GetRole(*unit));
  Show(node("LeaderText"), IsLeader(*unit));
  const Military::Machine* machine = unit->GetUnitRecord();
  const Database::SpecId machineId = machine != nullptr ? machine->getSpecId() : Database::SpecId{};
  SetChip(node("UnitChip"), machine != nullptr ? &machineId : nullptr);
  const bool platform = unit->IsCarrierPlatform();
  const Military::Character* pilot = platform ? nullptr : unit->GetCharacter(0);
  Show(node("IsVisibleCharacter"), pilot != nullptr);
  if (pilot != nullptr) {
    const Database::SpecId picture = pilot->getPictureId();
    SetChip(node("CharacterChip"), &picture);
  }
  const Unit* mount = !platform ? unit->mount : nullptr;
  const Military::Machine* platformMachine =
      mount != nullptr && mount->IsCarrierPlatform() ? mount->GetUnitRecord() : nullptr;
  Show(node("IsVisibleSfs"), platformMachine != nullptr);
  if (platformMachine != nullptr) {
    const Database::SpecId id = platformMachine->getSpecId();
    SetChip(node("SfsChip"), &id);
  }
}

void TeamInformation::OnUpdate(const TaskParam& param) {
  if (GetPackage() == nullptr || GetState() == kEnded) return;
  if (state_ == kLoading) Build();
  const float step = param.deltaTime / kFadeSeconds;
  alpha_ = fadeIn_ ? std::min(1.0f, alpha_ + step) : std::max(0.0f, alpha_ - step);
  if (LayoutAnime::LayoutNodeBase* root = GetPackage()->FindNode(kLayout, "Root"))
    root->SetAlpha(alpha_, true);
  if (scrollBarBound_) scrollBar_.Update(topIndex_, param.deltaTime);
}

void TeamInformation::HandleInput(const TaskParam& param) {
  if (state_ != kShown || param.buttons == nullptr) return;
  const int32_t count = static_cast<int32_t>(units_.size());
  const uint32_t step = param.buttons->triggered | param.buttons->repeat;
  const int32_t was = topIndex_;
  const bool up = (step & MapControllerOperation::kPadUp) != 0;
  const bool down = (step & MapControllerOperation::kPadDown) != 0;
  if (up || down) {
    if (count > kVisibleRows) {
      const int32_t positions = count - (kVisibleRows - 1);
      topIndex_ = (topIndex_ + (down ? 1 : positions - 1)) % positions;
    }
  } else if (scrollBarBound_) {
    topIndex_ = scrollBar_.CheckInput().resultTop;
  }
  if (topIndex_ != was) Sound::Specific::GetSe().Play(kScrollSound, nullptr);
}

void TeamInformation::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  End();
}

void TeamInformation::OnDrawLayout(const TaskParam& param) {
  (void)param;
  if (state_ != kShown) return;
  if (scrollBarBound_) scrollBar_.Draw();
}

}  // namespace TMap
