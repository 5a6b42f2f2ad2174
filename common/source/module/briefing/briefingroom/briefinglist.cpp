#include "common/source/module/briefing/briefingroom/briefinglist.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/source/module/briefing/briefingroom/briefingdesign.h"
#include "common/source/module/briefing/briefingroom/briefingdevelop.h"
#include "common/source/module/briefing/briefingroom/briefingexchange.h"
#include "common/source/module/briefing/briefingroom/briefingunitops.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/records.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace BriefingRoom {
namespace {

// The entries in use of a roster of `count` entries.
template <typename IsUsed>
std::vector<int32_t> UsedEntries(int32_t count, IsUsed isUsed) {
  std::vector<int32_t> rows;
  for (int32_t entry = 0; entry < count; ++entry)
    if (isUsed(entry)) rows.push_back(entry);
  return rows;
}

std::string MachineLevel(const Military::Machine* machine) {
  return machine != nullptr ? std::to_string(machine->level) : std::string();
}

std::string MachineName(const Military::Machine* machine) {
  const char* name = machine != nullptr ? machine->getName() : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

BriefingListBase::BriefingListBase(int32_t mode, int32_t kind) : mode_(mode), kind_(kind) {}

BriefingListBase::~BriefingListBase() = default;

LayoutAnime::LayAniPackage* BriefingListBase::RoomPackage() const {
  return Package(BriefingRoomTask::kRoomPackage);
}

int32_t BriefingListBase::GetCursorEntry() const {
  return cursor_ >= 0 && cursor_ < static_cast<int32_t>(rows_.size())
             ? rows_[static_cast<size_t>(cursor_)]
             : -1;
}

void BriefingListBase::Start() {
  if (RoomPackage() == nullptr) {
    SetTaskEmergency(-1, -1);
    return;
  }
  rows_ = ReadRows();
  const int32_t opened = OpenedEntry();
  const auto at = std::find(rows_.begin(), rows_.end(), opened);
  cursor_ = rows_.empty() ? -1 : at != rows_.end() ? static_cast<int32_t>(at - rows_.begin()) : 0;
  // The opened record's row stands on the first page that shows it.
  pageTop_ = std::max(0, cursor_ - kRowsPerPage + 1);
  LayoutAnime::LayAniPackage* package = RoomPackage();
  package->SetVisible(true, kLayoutName);
  package->GetNodeSwitch(kLayoutName, "SWListKind")->SetSwitchIndex(kind_, true);
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kLayoutName, "ListRowLoop");
  rows->SetItemCallback([this](LayoutAnime::LayoutNodeFolder*) { OnRowDraw(); });
  // The rows show the list's cursor, not the pointer: the pointer moves
  // the cursor onto the row it enters, and a click decides on that row.
  LayoutAnime::LayoutNodeButton* rowButton = package->GetNodeButton(kLayoutName, "ListRowBtn");
  rowButton->SetAutoState(false);
  rowButton->SetCursorEnterCallback(
      [this, rows](LayoutAnime::LayoutNodeButton*) { OnRowEnter(rows->GetCurrentIndex()); });
  rowButton->SetClickCallback([this, rows](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    OnRowClick(rows->GetCurrentIndex(), mask);
  });
  BindButton(kLayoutName, "return",
             [this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
               OnReturnButton(button, mask);
             });
  ShowRows();
  ShowHelpMessage(Help());
}

int32_t BriefingListBase::Help() const { return kHelp; }

void BriefingListBase::ShowRows() {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  const int32_t count = static_cast<int32_t>(rows_.size());
  package->GetNodeLoop(kLayoutName, "ListRowLoop")
      ->SetLoopCount(std::clamp(count - pageTop_, 0, kRowsPerPage), true);
  package->GetNodeSwitch(kLayoutName, "ListEmpty")->SetSwitchIndex(count == 0 ? 1 : 0, true);
  package->GetNodeText(kLayoutName, "ListCount")
      ->SetTextString(std::to_string(cursor_ + 1) + " / " + std::to_string(count), true);
}

void BriefingListBase::OnRowDraw() {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  const int32_t row =
      pageTop_ + package->GetNodeLoop(kLayoutName, "ListRowLoop")->GetCurrentIndex();
  if (row < 0 || row >= static_cast<int32_t>(rows_.size())) return;
  const int32_t entry = rows_[static_cast<size_t>(row)];
  package->GetNodeBase(kLayoutName, "ListCursor")->SetVisible(row == cursor_, true);
  package->GetNodeButton(kLayoutName, "ListRowBtn")->SetButtonState(row == cursor_ ? 2 : 0);
  package->GetNodeBase(kLayoutName, "ListPicked")->SetVisible(IsPicked(entry), true);
  package->GetNodeText(kLayoutName, "ListRowName")->SetTextString(RowName(entry), true);
  package->GetNodeText(kLayoutName, "ListRowLevel")->SetTextString(RowLevel(entry), true);
}

void BriefingListBase::MoveCursor(int32_t step) {
  const int32_t next = cursor_ + step;
  if (cursor_ < 0 || next < 0 || next >= static_cast<int32_t>(rows_.size())) return;
  cursor_ = next;
  if (cursor_ < pageTop_) pageTop_ = cursor_;
  if (cursor_ >= pageTop_ + kRowsPerPage) pageTop_ = cursor_ - kRowsPerPage + 1;
  ShowRows();
  PlaySe("sa00080.hqa");
}

bool BriefingListBase::TakesPointer() const {
  return IsActive() && !IsStarting() && !opening_ && state_ == kInput;
}

void BriefingListBase::OnRowEnter(int32_t loopRow) {
  const int32_t row = pageTop_ + loopRow;
  if (!TakesPointer() || loopRow < 0 || row >= static_cast<int32_t>(rows_.size()) || row == cursor_)
    return;
  cursor_ = row;
  ShowRows();
  PlaySe("sa00080.hqa");
}

void BriefingListBase::OnRowClick(int32_t loopRow, uint32_t mask) {
  const int32_t row = pageTop_ + loopRow;
  if (mask != Input::kFirstPointer || !TakesPointer() || loopRow < 0 ||
      row >= static_cast<int32_t>(rows_.size()))
    return;
  cursor_ = row;
  // Decided in the list's own update, as a decide press is.
  clicked_ = true;
}

void BriefingListBase::Update(BriefingTask::BriefingTaskParam* param) {
  if (IsEnded()) return;
  if (state_ == kClosing) {
    EndTask(kSelf, -1);
    return;
  }
  const bool clicked = std::exchange(clicked_, false);
  if (!IsActive() || opening_) return;
  const Input::ButtonState& buttons = param->buttons;
  if (buttons.IsTriggered(Input::kCancel) ||
      (param->mouse.triggered & Input::kSecondPointer) != 0) {
    if (Cancel()) return;
    OnReturnButton(nullptr, 1);
    return;
  }
  if (clicked || buttons.IsTriggered(Input::kConfirm)) {
    Decide(GetCursorEntry());
    return;
  }
  HandleKeys(buttons);
  if (opening_) return;
  const bool up = (buttons.repeat & Input::kUp) != 0;
  const bool down = (buttons.repeat & Input::kDown) != 0;
  if (up != down) MoveCursor(up ? -1 : 1);
}

void BriefingListBase::OpenOperation(BriefingTask::BriefingTaskHandler* screen, int16_t id) {
  opening_ = true;
  GetManager()->AddTask(screen, id, true, GetId());
  SuspendTask(kSelf, -1);
}

void BriefingListBase::OnReturnButton(LayoutAnime::LayoutNodeButton*, uint32_t mask) {
  if (mask != 1 || state_ == kClosing) return;
  PlaySe("sa00040.hqa");
  Close();
}

void BriefingListBase::Close() {
  state_ = kClosing;
  if (LayoutAnime::LayAniPackage* package = RoomPackage())
    package->GetNodeButton(kLayoutName, "return")->SetHitTestEnabled(false);
}

void BriefingListBase::End() {
  LayoutAnime::LayAniPackage* package = RoomPackage();
  if (package == nullptr) return;
  // The layout outlives the screen: its rows call back into it no more.
  package->GetNodeLoop(kLayoutName, "ListRowLoop")->SetItemCallback(nullptr);
  package->GetNodeButton(kLayoutName, "return")->SetClickCallback(nullptr);
  LayoutAnime::LayoutNodeButton* rowButton = package->GetNodeButton(kLayoutName, "ListRowBtn");
  rowButton->SetCursorEnterCallback(nullptr);
  rowButton->SetClickCallback(nullptr);
  package->SetVisible(false, kLayoutName);
}

void BriefingListBase::OnActivate() {
  if (IsStarting()) return;
  opening_ = false;
  ShowHelpMessage(Help());
}

void BriefingListBase::OnSuspend() {
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) package->SetVisible(false, kLayoutName);
}

void BriefingListBase::OnResume() {
  if (LayoutAnime::LayAniPackage* package = RoomPackage()) package->SetVisible(true, kLayoutName);
  rows_ = ReadRows();
  cursor_ = std::min(cursor_, static_cast<int32_t>(rows_.size()) - 1);
  if (cursor_ < 0 && !rows_.empty()) cursor_ = 0;
  pageTop_ = std::clamp(pageTop_, 0, std::max(0, cursor_));
  ShowRows();
}

// ---- the kinds ----------------------------------------------------------------------

BriefingListUnit::BriefingListUnit(int32_t mode, Military::Machine* machine)
    : BriefingListBase(mode, kUnits), machine_(machine) {}

std::vector<int32_t> BriefingListUnit::ReadRows() const {
  return UsedEntries(Briefing::BBUnitList::kCount, Briefing::BBUnitList::IsUsed);
}
int32_t BriefingListUnit::OpenedEntry() const {
  return machine_ != nullptr ? Briefing::BBUnitList::IndexOf(machine_) : -1;
}
std::string BriefingListUnit::RowName(int32_t entry) const {
  return MachineName(Briefing::BBUnitList::GetMachine(entry));
}
std::string BriefingListUnit::RowLevel(int32_t entry) const {
  return MachineLevel(Briefing::BBUnitList::GetMachine(entry));
}

int32_t BriefingListUnit::Help() const {
  switch (GetMode()) {
    case kModeDevelop:
      return kHelpDevelop;
    case kModeExchange:
      return kHelpExchange;
    default:
      return kHelp;
  }
}

void BriefingListUnit::Decide(int32_t entry) {
  if (GetMode() == kModeDevelop) {
    OpenDevelop(entry);
  } else if (GetMode() == kModeExchange) {
    OpenExchange(entry);
  }
}

bool BriefingListUnit::OpenDevelop(int32_t entry) {
  Military::Machine* machine = Briefing::BBUnitList::GetMachine(entry);
  // A unit that develops into nothing has no development screen.
  if (machine == nullptr || GetDevelopTargets(machine).empty()) {
    PlaySe("sa00070.hqa");
    return false;
  }
  PlaySe("sa00010.hqa");
  OpenOperation(new BriefingDevelop(machine, &result_, nullptr), kScreenDevelop);
  return true;
}

bool BriefingListUnit::OpenExchange(int32_t entry) {
  Military::Machine* machine = Briefing::BBUnitList::GetMachine(entry);
  if (machine == nullptr || Task() == nullptr ||
      DrawOffers(machine, Task()->GetExchangePool()).empty()) {
    PlaySe("sa00070.hqa");
    return false;
  }
  PlaySe("sa00010.hqa");
  OpenOperation(new BriefingExchange(0, entry, &result_, nullptr), kScreenExchange);
  return true;
}

bool BriefingListUnit::OpenDesign(int32_t first, int32_t second) {
  constexpr int32_t kDesignPriority = 200;
  const Military::Machine* a = Briefing::BBUnitList::GetMachine(first);
  const Military::Machine* b = Briefing::BBUnitList::GetMachine(second);
  // A pair that designs nothing has no design screen.
  if (a == nullptr || b == nullptr || !FindDesignResult(a, b)) {
    PlaySe("sa00070.hqa");
    return false;
  }
  PlaySe("sa00010.hqa");
  OpenOperation(new BriefingDesign(kDesignPriority, first, second, &result_), kScreenDesign);
  return true;
}

BriefingListUnitDesign::BriefingListUnitDesign(bool designList)
    : BriefingListUnit(kModeDesign, nullptr), designList_(designList) {}

int32_t BriefingListUnitDesign::Help() const {
  return picked_ < 0 ? kHelpDesignFirst : kHelpDesignSecond;
}

void BriefingListUnitDesign::Decide(int32_t entry) {
  if (entry < 0) {
    PlaySe("sa00070.hqa");
  } else if (picked_ < 0) {
    picked_ = entry;
    PlaySe("sa00010.hqa");
  } else if (entry == picked_) {
    picked_ = -1;
    PlaySe("sa00040.hqa");
  } else if (OpenDesign(picked_, entry)) {
    // The pick is spent on the design screen.
    picked_ = -1;
  }
  ShowRows();
  ShowHelpMessage(Help());
}

bool BriefingListUnitDesign::Cancel() {
  if (picked_ < 0) return false;
  picked_ = -1;
  PlaySe("sa00040.hqa");
  ShowRows();
  ShowHelpMessage(Help());
  return true;
}

void BriefingListUnitDesign::HandleKeys(const Input::ButtonState& buttons) {
  // Opened for the design list, the list opens it at its first update.
  if (std::exchange(designList_, false) || buttons.IsTriggered(Input::kCallFunction))
    OpenDesignAll();
}

void BriefingListUnitDesign::OpenDesignAll() {
  constexpr int32_t kDesignPriority = 200;
  if (BuildDesignEntries().empty()) {
    PlaySe("sa00070.hqa");
    return;
  }
  PlaySe("sa00010.hqa");
  picked_ = -1;
  OpenOperation(new BriefingDesignAll(kDesignPriority), kScreenDesignAll);
}

BriefingListWarship::BriefingListWarship(int32_t mode, Military::Machine* machine)
    : BriefingListBase(mode, kWarships), machine_(machine) {}

std::vector<int32_t> BriefingListWarship::ReadRows() const {
  return UsedEntries(Briefing::BBWarshipList::kCount, Briefing::BBWarshipList::IsUsed);
}
int32_t BriefingListWarship::OpenedEntry() const {
  return machine_ != nullptr ? Briefing::BBWarshipList::IndexOf(machine_) : -1;
}
std::string BriefingListWarship::RowName(int32_t entry) const {
  return MachineName(Briefing::BBWarshipList::GetMachine(entry));
}
std::string BriefingListWarship::RowLevel(int32_t entry) const {
  return MachineLevel(Briefing::BBWarshipList::GetMachine(entry));
}

BriefingListSFS::BriefingListSFS(int32_t mode, Military::Machine* machine)
    : BriefingListBase(mode, kSfs), machine_(machine) {}

std::vector<int32_t> BriefingListSFS::ReadRows() const {
  return UsedEntries(Briefing::BBSFSList::kCount, Briefing::BBSFSList::IsUsed);
}
int32_t BriefingListSFS::OpenedEntry() const {
  return machine_ != nullptr ? Briefing::BBSFSList::IndexOf(machine_) : -1;
}
std::string BriefingListSFS::RowName(int32_t entry) const {
  return MachineName(Briefing::BBSFSList::GetMachine(entry));
}
std::string BriefingListSFS::RowLevel(int32_t entry) const {
  return MachineLevel(Briefing::BBSFSList::GetMachine(entry));
}

BriefingListOParts::BriefingListOParts(int32_t mode, Military::OptionPart* part)
    : BriefingListBase(mode, kOptionParts), part_(part) {}

std::vector<int32_t> BriefingListOParts::ReadRows() const {
  return UsedEntries(Briefing::BBOPartsList::kCount, Briefing::BBOPartsList::IsUsed);
}
int32_t BriefingListOParts::OpenedEntry() const {
  return part_ != nullptr ? Briefing::BBOPartsList::IndexOf(part_) : -1;
}
std::string BriefingListOParts::RowName(int32_t entry) const {
  const Military::OptionPart* part = Briefing::BBOPartsList::GetOptionPart(entry);
  const char* name = part != nullptr ? part->getName() : nullptr;
  return name != nullptr ? name : "";
}
std::string BriefingListOParts::RowLevel(int32_t) const { return {}; }

}  // namespace BriefingRoom
