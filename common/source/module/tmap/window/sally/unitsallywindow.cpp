#include "common/source/module/tmap/window/sally/unitsallywindow.h"

#include <utility>

#include "common/source/module/commonlayout/formchange.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/sally/sallypackage.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;

constexpr const char* kUnitSallyLayout = UnitSallyWindow::kLayoutName;
constexpr int32_t kTimingFadeIn = 0;
constexpr int32_t kTimingFadeOut = 1;
// Pad bits.
constexpr uint32_t kSallyPadUp = 0x04;
constexpr uint32_t kSallyPadNextPage = 0x08;
constexpr uint32_t kSallyPadDown = 0x10;
constexpr uint32_t kSallyPadPreviousPage = 0x20;
constexpr uint32_t kSallyPadStatus = 0x40;
constexpr uint32_t kSallyPadDecide = 0x80;
constexpr uint32_t kSallyPadCancel = 0x100;
constexpr uint32_t kSallyPadFormChange = 0x200;
// The row menu's place: the page's column and the row's line.
constexpr float kMenuPageStep = 340.0f;
constexpr float kMenuRowStep = 76.0f;
constexpr float kMenuX = 100.0f;
constexpr float kMenuY = 120.0f;
// The form-change list opens left of the window.
constexpr float kFormChangeOffsetX = -268.0f;
constexpr float kCursorSeconds = 0.25f;
constexpr uint8_t kSizeLarge = 5;
constexpr uint8_t kSizeIrregular = 6;

void PlayUnitSallySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

Unit* UnitOfMember(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

bool HasActed(const Unit* u) { return (u->state & Unit::kStateFinished) != 0; }

bool IsPresent(const Unit* u) { return u->placement == Unit::kPlaced; }

bool CanSortie(const Unit* u) {
  return UnitSallyWindow::IsListed(u) && u->IsAboard() && !HasActed(u);
}

const Military::Machine* MachineOf(const Unit* u) {
  const Military::Member* member = u != nullptr ? u->GetMember() : nullptr;
  return member != nullptr ? member->getMachine() : nullptr;
}

// The unit of the member's carrier-platform partner.
Unit* PlatformPartner(const Unit* u) {
  const Military::Member* member = u != nullptr ? u->GetMember() : nullptr;
  return member != nullptr ? UnitOfMember(member->getSfsPartner(false)) : nullptr;
}

int SizeSwitch(const Unit* u) {
  const uint8_t size = u->GetSizeClass();
  return size == kSizeLarge ? 1 : (size == kSizeIrregular ? 2 : 0);
}

void ShowNode(LayAniPackage* package, const char* node, bool visible) {
  if (auto* n = package->FindNode(kUnitSallyLayout, node)) n->SetVisible(visible, true);
}

void SetSwitch(LayAniPackage* package, const char* node, int index) {
  if (auto* s = package->GetNodeSwitch(kUnitSallyLayout, node)) s->SetSwitchIndex(index, false);
}

}  // namespace

// ---- form-change list ------------------------------------------------------

FormChange::FormChange(Unit* unit, float x, float y, int32_t priority, bool chain,
                       bool alternatives)
    : FormChange(unit != nullptr && unit->GetMember() != nullptr ? unit->GetMember()->getMachine()
                                                                 : nullptr,
                 x, y, priority, chain, alternatives) {}

FormChange::FormChange(Military::Machine* machine, float x, float y, int32_t priority, bool chain,
                       bool alternatives)
    : Task(kTypeId, true) {
  const uint8_t groups =
      static_cast<uint8_t>((chain ? CommonLayout::FormChange::kChain : 0) |
                           (alternatives ? CommonLayout::FormChange::kAlternatives : 0));
  list_ = std::make_unique<CommonLayout::FormChange>(machine, x, y, priority, nullptr, groups);
}

FormChange::~FormChange() = default;

void FormChange::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  list_->Refresh();
}

void FormChange::Update(const TaskParam& param) {
  list_->Update(*param.buttons, *param.mouse, param.deltaTime);
  if (list_->GetState() == CommonLayout::FormChange::kFinished) End();
}

void FormChange::Draw(const TaskParam& param) {
  (void)param;
  list_->Draw();
}

void FormChange::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = CommonLayout::FormChange::kInformationId;
}

// ---- window -----------------------------------------------------------------

UnitSallyWindow::UnitSallyWindow(Unit* owner) : LayoutTask(kTypeId, true, false), unit(owner) {}

UnitSallyWindow::~UnitSallyWindow() { UnbindLayout(); }

Task* UnitSallyWindow::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  return subject != nullptr ? new UnitSallyWindow(subject) : nullptr;
}

bool UnitSallyWindow::IsListed(const Unit* u) { return u != nullptr && u->hp > 0 && IsPresent(u); }

bool UnitSallyWindow::CanChangeForm(const Unit* u) {
  if (u == nullptr || !CanSortie(u)) return false;
  const Military::Machine* machine = MachineOf(u);
  return CommonLayout::HasUnitConversionA(machine) || CommonLayout::HasUnitConversionB(machine);
}

const UnitSallyWindow::Entry* UnitSallyWindow::FindEntry(int pageIndex, int rowNumber) const {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(pages.size())) return nullptr;
  for (const Entry& e : pages[static_cast<size_t>(pageIndex)])
    if (e.row == rowNumber) return &e;
  return nullptr;
}

Unit* UnitSallyWindow::GetCursorUnit() const {
  if ((flags & kFlagFormChange) != 0 || state == kWaitLayout) return nullptr;
  const Entry* e = FindEntry(page, page == 0 ? 0 : row);
  return e != nullptr ? e->unit : nullptr;
}

bool UnitSallyWindow::FollowsUnitStatus(Unit** cursorUnit) const {
  if ((flags & (kFlagStatus | kFlagFormChange)) != 0) return false;
  *cursorUnit = GetCursorUnit();
  return true;
}

void UnitSallyWindow::Initialize(const TaskParam& param) {
  const Military::Group* group = unit != nullptr ? unit->GetGroupRecord() : nullptr;
  if (group == nullptr) {
    // Nothing to list: the window has no page to show.
    Task::Initialize(param);
    End();
    return;
  }
  std::vector<Entry>& master = pages[0];
  for (Unit* u : {UnitOfMember(group->getMaster()), UnitOfMember(group->getMasterSfs())})
    if (IsListed(u)) master.push_back({0, u});
  if (master.empty()) master.push_back({0, nullptr});
  const int teams = std::min<int>(group->getTeamCount(), static_cast<int>(pages.size()) - 1);
  for (int t = 0; t < teams; ++t) {
    std::vector<Entry>& list = pages[static_cast<size_t>(t + 1)];
    const Military::GroupTeam* team = group->getTeam(t);
    for (int s = 0; team != nullptr && s < team->getSlotCount(); ++s) {
      const Military::Member* member = team->getMember(s, true);
      const Military::Member* platform = team->getSfsMember(s);
      if (member == nullptr) member = platform;
      Unit* u = UnitOfMember(member);
      if (u == nullptr) u = UnitOfMember(platform);
      if (IsListed(u)) list.push_back({static_cast<int32_t>(list.size()), u});
    }
    while (list.size() < kTeamRows) list.push_back({static_cast<int32_t>(list.size()), nullptr});
  }
  LayoutTask::Initialize(param);
  if (IsLayoutFailed()) End();
}

void UnitSallyWindow::UnbindLayout() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || !bound_) return;
  bound_ = false;
  for (const char* name : {"MasterLoop", "TeamLoop", "MemberLoop"})
    if (auto* loop = package->GetNodeLoop(kUnitSallyLayout, name)) loop->SetItemCallback(nullptr);
  for (const char* name :
       {"MasterButton", "LeaderButton", "MemberButton", "MasterCommandButton", "CommandButton"}) {
    if (LayoutNodeButton* button = package->GetNodeButton(kUnitSallyLayout, name)) {
      button->SetCursorEnterCallback(nullptr);
      button->SetReleaseCallback(nullptr);
    }
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (LayoutNodeButton* button = close->GetNodeButton("Xmark_button", "Button"))
      button->SetReleaseCallback(nullptr);
  }
}

void UnitSallyWindow::SetUpLayout() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  bound_ = true;
  flags |= kFlagSetUp;
  package->SetLoop(true, kUnitSallyLayout);
  package->StartAnime(0, kUnitSallyLayout, 1.0f, false);
  package->SetVisible(true, kUnitSallyLayout);
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kUnitSallyLayout, "Root")) {
    root->SetAlpha(0.0f, true);
    // In every animation: the form-change mark's animations would
    // otherwise draw the window under the map's panels.
    root->SetPriority(kRootPriority, true);
  }
  const Military::Group* group = unit->GetGroupRecord();
  const int teams = group->getTeamCount();
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kUnitSallyLayout, "MasterLoop"))
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder*) { DrawMasterRow(); });
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kUnitSallyLayout, "TeamLoop")) {
    loop->SetLoopCount(teams, false);
    loop->SetItemCallback([this, loop](LayoutAnime::LayoutNodeFolder*) {
      if (LayAniPackage* p = GetPackage()) SetSwitch(p, "IsTeam1", loop->GetCurrentIndex() != 0);
    });
  }
  pageCount = std::min<int>(teams, static_cast<int>(pages.size()) - 1) + 1;
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kUnitSallyLayout, "MemberLoop"))
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder*) { DrawMemberRow(); });
  if (const Military::Member* warship = group->getWarship()) {
    if (LayoutNodeLoop* loop = package->GetNodeLoop(kUnitSallyLayout, "MemberLoop"))
      loop->SetLoopCount(warship->getWarshipSlotsPerTeam(), false);
    SetSwitch(package, "ArmyType", GetUnitColorIndex(UnitOfMember(warship)));
  }
  const std::pair<const char*, bool> rows[] = {
      {"MasterButton", false}, {"LeaderButton", true}, {"MemberButton", true}};
  for (const auto& [name, inTeam] : rows) {
    if (LayoutNodeButton* button = package->GetNodeButton(kUnitSallyLayout, name)) {
      button->SetCursorEnterCallback([this, team = inTeam](LayoutNodeButton*) { OnHover(team); });
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kInput && mask == Input::kFirstPointer) flags |= kFlagDecide;
      });
      button->SetButtonEnabled(true);
    }
  }
  const std::pair<const char*, bool> commands[] = {{"MasterCommandButton", false},
                                                   {"CommandButton", true}};
  for (const auto& [name, inTeam] : commands) {
    if (LayoutNodeButton* button = package->GetNodeButton(kUnitSallyLayout, name)) {
      button->SetCursorEnterCallback([this, team = inTeam](LayoutNodeButton*) { OnHover(team); });
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kInput && mask == Input::kFirstPointer) flags |= kFlagCommandClick;
      });
      button->SetButtonEnabled(true);
    }
  }
  if (LayAniPackage* cursor = package->FindSubPackage("cursor_anime"))
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (LayoutNodeButton* button = close->GetNodeButton("Xmark_button", "Button")) {
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kInput && mask == Input::kFirstPointer) flags |= kFlagCloseClick;
      });
      button->SetButtonEnabled(true);
    }
  }
  state = kFadeInStart;
  PreviewRider();
}

void UnitSallyWindow::StartFade(int32_t id) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (TimingParameterFloat* timing =
          root->CreateTimingFloat(id, 0.0f, kFadeSeconds, this, false, true)) {
    timing->from = 0.0f;
    timing->to = 1.0f;
  }
}

void UnitSallyWindow::SetRootAlpha(float alpha) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (auto* root = package->FindNode(kUnitSallyLayout, "Root")) root->SetAlpha(alpha, true);
}

void UnitSallyWindow::SetPackageInput(bool on) {
  if (LayAniPackage* package = GetPackage()) package->SetInputEnable(on, true, kUnitSallyLayout);
}

void UnitSallyWindow::OnTiming(TimingParameter* timing) {
  const auto* value = dynamic_cast<const TimingParameterFloat*>(timing);
  if (value == nullptr) return;
  const float t = value->GetValue();
  SetRootAlpha(timing->key.id == kTimingFadeIn ? t : 1.0f - t);
}

void UnitSallyWindow::Update(const TaskParam& param) {
  LayoutTask::Update(param);
  if (GetState() == kEnded) return;
  TaskRegistry* root = GetRoot();
  const auto timingLive = [this, root](int32_t id) {
    return root != nullptr && root->GetTimingManager().Find(MakeKey(this, id)) != nullptr;
  };
  switch (state) {
    case kWaitLayout:
      if (IsLayoutFailed()) {
        End();
        return;
      }
      if (GetPackage() != nullptr && (flags & kFlagSetUp) == 0) SetUpLayout();
      break;
    case kFadeInStart:
      StartFade(kTimingFadeIn);
      state = kFadingIn;
      break;
    case kFadingIn:
      if (!timingLive(kTimingFadeIn)) {
        SetRootAlpha(1.0f);
        state = kInput;
      }
      break;
    case kInput:
      HandleInput(param);
      break;
    case kFadeOutStart:
      StartFade(kTimingFadeOut);
      state = kFadingOut;
      break;
    case kFadingOut:
      if (!timingLive(kTimingFadeOut)) {
        SetRootAlpha(0.0f);
        state = kClosing;
      }
      break;
    case kClosing:
      if ((flags & kFlagSortie) == 0) {
        End();
        return;
      }
      Sortie();
      flags &= static_cast<uint16_t>(~kFlagSortie);
      state = kFadeInStart;
      Suspend();
      break;
    default:
      break;
  }
  if ((flags & kFlagSetUp) != 0) UpdateMarks();
}

void UnitSallyWindow::UpdateMarks() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  Unit* cursorUnit = GetCursorUnit();
  if (state > kFadeInStart) {
    const bool m = CanChangeForm(cursorUnit);
    LayAniPackage* mark = package;
    if (transformMark == 0 && !mark->IsAnimePlaying(kUnitSallyLayout)) {
      mark->SetAnime(2, kUnitSallyLayout, 0.0f, true, true, 1.0f, false);
      transformMark = 1;
    }
    if (transformMark == 2 && m) {
      mark->SetAnime(1, kUnitSallyLayout, 0.0f, true, false, 1.0f, false);
      transformMark = 0;
    }
    ShowNode(package, "IsTransform", m);
    if (!m && transformMark != 2) {
      mark->SetAnime(0, kUnitSallyLayout, 0.0f, false, false, 1.0f, false);
      transformMark = 2;
    }
  }
  ShowNode(package, "IsSallyUnit", cursorUnit != nullptr && !cursorUnit->IsAboard());
}

void UnitSallyWindow::HandleInput(const TaskParam& param) {
  const Input::ButtonState& buttons = *param.buttons;
  const Input::MouseState& mouse = *param.mouse;
  const int pageStep = (buttons.repeat & kSallyPadPreviousPage) != 0
                           ? -1
                           : ((buttons.repeat & kSallyPadNextPage) != 0 ? 1 : 0);
  if (pageStep != 0) {
    page = (page + pageCount + pageStep) % pageCount;
    PreviewRider();
    PlayUnitSallySe("sa00130.hqa");
    return;
  }
  const int rowStep =
      (buttons.repeat & kSallyPadUp) != 0 ? -1 : ((buttons.repeat & kSallyPadDown) != 0 ? 1 : 0);
  if (rowStep != 0 && page > 0) {
    const std::vector<Entry>& list = pages[static_cast<size_t>(page)];
    if (!list.empty()) {
      size_t at = 0;
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].row == row) at = i;
      at = (at + list.size() + static_cast<size_t>(rowStep == 1 ? 1 : list.size() - 1)) %
           list.size();
      row = list[at].row;
    }
    PreviewRider();
    PlayUnitSallySe("sa00140.hqa");
    return;
  }
  if ((flags & kFlagCommandClick) != 0) {
    flags &= static_cast<uint16_t>(~kFlagCommandClick);
    // Without a menu (an empty row) nothing would ever close it.
    if (OpenRowMenu()) state = kMenuOpen;
    return;
  }
  if ((buttons.triggered & kSallyPadStatus) != 0) {
    OpenStatus();
    return;
  }
  if ((buttons.triggered & kSallyPadCancel) != 0 || (mouse.released & Input::kSecondPointer) != 0 ||
      (flags & kFlagCloseClick) != 0) {
    PlayUnitSallySe("sa00040.hqa");
    flags |= kFlagCancelled;
    flags &= static_cast<uint16_t>(~kFlagCloseClick);
    state = kFadeOutStart;
    return;
  }
  if ((buttons.triggered & kSallyPadFormChange) != 0) {
    OpenFormChange(true, true);
    return;
  }
  if ((buttons.triggered & kSallyPadDecide) != 0 || (flags & kFlagDecide) != 0) {
    flags &= static_cast<uint16_t>(~kFlagDecide);
    Decide();
  }
}

void UnitSallyWindow::Decide() {
  Unit* u = GetCursorUnit();
  if (u == nullptr) return;
  if (IsListed(u) && !u->IsAboard()) {
    PlayUnitSallySe("sa00010.hqa");
    if (TaskRegistry* root = GetRoot())
      root->AddTask(new MoveCursor(u, kCursorSeconds, true, false, false, 0.0f), kPriorityLast);
    state = kFadeOutStart;
  } else if (CanSortie(u)) {
    PlayUnitSallySe("sa00010.hqa");
    flags |= kFlagSortie;
    state = kFadeOutStart;
  } else {
    PlayUnitSallySe("sa00070.hqa");
  }
}

bool UnitSallyWindow::OpenRowMenu() {
  LayAniPackage* package = GetPackage();
  Unit* u = GetCursorUnit();
  TaskRegistry* root = GetRoot();
  if (package == nullptr || u == nullptr || root == nullptr) return false;
  SetPackageInput(false);
  float x = 0.0f;
  float y = 0.0f;
  if (auto* node = package->FindNode(kUnitSallyLayout, "Root")) {
    x = node->GetPosition().x;
    y = node->GetPosition().y;
  }
  auto* menu = new CommandMenu(x + static_cast<float>(page) * kMenuPageStep + kMenuX,
                               y + static_cast<float>(row) * kMenuRowStep + kMenuY, this, false);
  menu->SetMenuFlags(CommandMenu::kFlagZoomDone);
  if (CanSortie(u)) menu->AddItem(kCommandSortie, true, 0, -1, -1, -1);
  if (CanChangeForm(u)) {
    const Military::Machine* machine = MachineOf(u);
    if (CommonLayout::HasUnitConversionB(machine))
      menu->AddItem(kCommandChain, true, 0, -1, -1, -1);
    if (CommonLayout::HasUnitConversionA(machine))
      menu->AddItem(kCommandAlternative, true, 0, -1, -1, -1);
  }
  menu->AddItem(kCommandStatus, true, 0, -1, -1, -1);
  root->AddTask(menu, kPriorityLast);
  PlayUnitSallySe("sa00100.hqa");
  return true;
}

bool UnitSallyWindow::IsReady(CommandMenu* menu) {
  (void)menu;
  return true;
}

void UnitSallyWindow::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  (void)menu;
  (void)command;
  (void)owner;
}

void UnitSallyWindow::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                      uintptr_t data) {
  (void)menu;
  (void)owner;
  (void)data;
  switch (command) {
    case kCommandChain:
      OpenFormChange(true, false);
      break;
    case kCommandAlternative:
      OpenFormChange(false, true);
      break;
    case kCommandStatus:
      OpenStatus();
      break;
    case kCommandSortie:
      flags |= kFlagDecide;
      break;
    default:
      break;
  }
  state = kInput;
}

void UnitSallyWindow::OnMenuClose(CommandMenu* menu) {
  // The rows take the pointer again unless the chosen command opened a
  // window that gives it back when it goes (the sortie command opens
  // none, and the window must not stay deaf after it).
  const bool cancelled = (menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0;
  if (cancelled || (flags & (kFlagStatus | kFlagFormChange)) == 0) SetPackageInput(true);
  state = kInput;
}

void UnitSallyWindow::OpenStatus() {
  Unit* u = GetCursorUnit();
  TaskRegistry* root = GetRoot();
  if (u == nullptr || root == nullptr) return;
  auto* panel = new StatusPanel(u, true, 0, kStatusPriority);
  panel->SetEventListener(this);
  root->AddTask(panel, kPriorityLast);
  SetPackageInput(false);
  flags |= kFlagStatus;
}

void UnitSallyWindow::OpenFormChange(bool chain, bool alternatives) {
  Unit* u = GetCursorUnit();
  TaskRegistry* root = GetRoot();
  LayAniPackage* package = GetPackage();
  if (!CanChangeForm(u) || root == nullptr || package == nullptr) return;
  float x = 0.0f;
  float y = 0.0f;
  if (auto* node = package->FindNode(kUnitSallyLayout, "Root")) {
    x = node->GetPosition().x;
    y = node->GetPosition().y;
  }
  auto* list =
      new FormChange(u, x + kFormChangeOffsetX, y, kFormChangePriority, chain, alternatives);
  list->SetEventListener(this);
  root->AddTask(list, kPriorityLast);
  SetPackageInput(false);
  flags |= kFlagFormChange;
}

bool UnitSallyWindow::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void UnitSallyWindow::OnTaskRemoved(Task* task) {
  const uint16_t type = task != nullptr ? task->GetTypeId() : TaskType::kNone;
  if (type != StatusPanel::kTypeId && type != FormChange::kTypeId) return;
  flags &= static_cast<uint16_t>(~(kFlagFormChange | kFlagStatus));
  PreviewRider();
  SetPackageInput(true);
}

void UnitSallyWindow::PreviewRider() {
  Unit* u = GetCursorUnit();
  if (u == nullptr || !u->IsAboard() || u->IsCarrierPlatform()) return;
  Unit* p = PlatformPartner(u);
  if (p == nullptr || !p->IsAboard()) return;
  p->SetRider(nullptr);
  if (p->CanCarry(u) && IsPresent(p) && !HasActed(p)) p->SetRider(u);
}

void UnitSallyWindow::Sortie() {
  Unit* u = GetCursorUnit();
  TaskRegistry* root = GetRoot();
  if (u == nullptr || root == nullptr) return;
  u->LoadPiece(0, true);
  Unit* mover = u;
  // The mover sets out from the cells of its group's warship.
  Unit* warship = unit->IsWarship() ? unit : u->GetGroupWarship();
  if (!u->IsCarrierPlatform()) {
    Unit* p = PlatformPartner(u);
    if (p != nullptr && p->IsAboard() && !HasActed(p)) {
      p->SetRider(nullptr);
      if (p->CanCarry(u) && IsPresent(p)) {
        // One slice of the platform's search on its own layer, from where
        // it would launch (aboard, it has no cell of its own), tells
        // whether it has anywhere to go at all.
        const std::vector<CellPos> launch = SelectUnitDestination::LaunchCells(warship);
        UnitMoveCalculation calculation(p, warship != nullptr ? warship->direction : p->direction,
                                        launch.empty() ? nullptr : &launch, p->terrainLayer);
        calculation.Step();
        bool reaches = false;
        std::vector<CellPos> stops;
        calculation.CollectStopCells(&stops);
        reaches = !stops.empty();
        if (reaches) {
          p->SetRider(u);
          p->LoadPiece(0, true);
          flags |= kFlagRidesPlatform;
          mover = p;
        }
      }
    }
  }
  if (mover != u && !unit->IsWarship()) warship = mover->GetGroupWarship();
  root->AddTask(new SelectUnitDestination(mover, warship), kPriorityLast);
  const Military::Member* member = mover->GetMember();
  if (member != nullptr && member->isSfs() && !IsTutorialShown(kPlatformTutorial))
    RequestTutorial(kPlatformTutorial);
}

void UnitSallyWindow::OnHover(bool inTeamLoop) {
  if (state != kInput) return;
  int newPage = 0;
  int newRow = 0;
  if (inTeamLoop) {
    LayAniPackage* package = GetPackage();
    LayoutNodeLoop* teams =
        package != nullptr ? package->GetNodeLoop(kUnitSallyLayout, "TeamLoop") : nullptr;
    LayoutNodeLoop* members =
        package != nullptr ? package->GetNodeLoop(kUnitSallyLayout, "MemberLoop") : nullptr;
    if (teams == nullptr || members == nullptr) return;
    newPage = teams->GetCurrentIndex() + 1;
    newRow = members->GetCurrentIndex();
  }
  if (newPage == page && newRow == row) return;
  page = newPage;
  row = newRow;
  PreviewRider();
  PlayUnitSallySe("sa00130.hqa");
}

void UnitSallyWindow::FillRow(Unit* u, bool master) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  const char* unitChip = master ? "MasterUnitChip" : "UnitChip";
  const char* pilotChip = master ? "MasterCharacterChip" : "CharacterChip";
  const char* platformChip = master ? "MasterSfsChip" : "SfsChip";
  const bool alive = u != nullptr && u->hp > 0;
  const bool platform = alive && u->IsCarrierPlatform();
  const Military::Member* member = alive ? u->GetMember() : nullptr;
  const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  const Military::Character* pilot = member != nullptr ? member->getPilot() : nullptr;
  const Database::SpecId machineId = machine != nullptr ? machine->getSpecId() : Database::SpecId{};
  const Database::SpecId pilotId = pilot != nullptr ? pilot->getPictureId() : Database::SpecId{};
  const bool unitShown = machine != nullptr && !platform;
  ShowSpecChip(package, kUnitSallyLayout, unitChip, unitShown ? &machineId : nullptr);
  ShowSpecChip(package, kUnitSallyLayout, pilotChip,
               pilot != nullptr && !platform ? &pilotId : nullptr);
  // The platform's chip: the partner platform of a unit, or the platform
  // itself.
  const Unit* carrier = platform ? u : (alive ? PlatformPartner(u) : nullptr);
  if (carrier != nullptr && carrier->hp <= 0) carrier = nullptr;
  const Military::Machine* carrierMachine = MachineOf(carrier);
  const Database::SpecId carrierId =
      carrierMachine != nullptr ? carrierMachine->getSpecId() : Database::SpecId{};
  ShowSpecChip(package, kUnitSallyLayout, platformChip,
               carrierMachine != nullptr ? &carrierId : nullptr);
  SetSwitch(package, master ? "MasterSizeSwitch" : "UnitSizeSwitch", alive ? SizeSwitch(u) : 0);
  ShowNode(package, master ? "IsMasterFinishedAction" : "IsFinishedAction", alive && HasActed(u));
  ShowNode(package, master ? "IsMasterBikkuri" : "IsBikkuri",
           alive && (u->overlayMarks & Unit::kMarkAttention) != 0);
  ShowNode(package, master ? "IsMasterDisable" : "IsMemberDisable", !(alive && CanSortie(u)));
  ShowNode(package, master ? "IsVisibleMasterCommandButton" : "IsVisibleCommandButton",
           unitShown || carrierMachine != nullptr);
}

void UnitSallyWindow::DrawMasterRow() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  FillRow(pages[0].empty() ? nullptr : pages[0].front().unit, true);
  if (LayoutNodeButton* button = package->GetNodeButton(kUnitSallyLayout, "MasterButton"))
    button->SetButtonState(page == 0 ? LayoutNodeButton::kFocused : LayoutNodeButton::kNormal);
  ShowNode(package, "MasterCursorPlate", page == 0);
}

void UnitSallyWindow::DrawMemberRow() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  LayoutNodeLoop* teams = package->GetNodeLoop(kUnitSallyLayout, "TeamLoop");
  LayoutNodeLoop* members = package->GetNodeLoop(kUnitSallyLayout, "MemberLoop");
  if (teams == nullptr || members == nullptr) return;
  const int pageIndex = teams->GetCurrentIndex() + 1;
  const int r = members->GetCurrentIndex();
  SetSwitch(package, "IsLeaderSwitch", r != 0 ? 1 : 0);
  const Entry* e = FindEntry(pageIndex, r);
  // The plate under the cursor's row (an empty row too), below its chips.
  ShowNode(package, "CursorPlate", pageIndex == page && r == row);
  ShowNode(package, "IsVisibleMember", e != nullptr);
  if (e == nullptr) return;
  FillRow(e->unit, false);
  if (LayoutNodeButton* button =
          package->GetNodeButton(kUnitSallyLayout, r == 0 ? "LeaderButton" : "MemberButton"))
    button->SetButtonState(pageIndex == page && r == row ? LayoutNodeButton::kFocused
                                                         : LayoutNodeButton::kNormal);
}

void UnitSallyWindow::Terminate(const TaskParam& param) {
  UnbindLayout();
  if (LayAniPackage* package = GetPackage()) package->SetVisible(false, kUnitSallyLayout);
  LayoutTask::Terminate(param);
  // Undo the riding preview: every platform of the group still aboard
  // stands empty again.
  const Military::Group* group = unit != nullptr ? unit->GetGroupRecord() : nullptr;
  if (group == nullptr) return;
  const auto release = [](const Military::Member* member) {
    Unit* p = member != nullptr ? UnitOfMember(member->getSfsPartner(false)) : nullptr;
    if (p != nullptr && p->IsAboard()) p->SetRider(nullptr);
  };
  release(group->getMaster());
  for (int t = 0; t < group->getTeamCount(); ++t) {
    const Military::GroupTeam* team = group->getTeam(t);
    for (int s = 0; team != nullptr && s < team->getSlotCount(); ++s)
      release(team->getMember(s, true));
  }
}

void UnitSallyWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpLine;
}

}  // namespace TMap
