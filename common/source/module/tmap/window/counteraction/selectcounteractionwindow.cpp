#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;

constexpr const char* kCounterActionLayout = SelectCounterActionWindow::kLayoutName;
constexpr uint32_t kPadUp = MapControllerOperation::kPadUp;
constexpr uint32_t kPadDown = MapControllerOperation::kPadDown;
constexpr uint32_t kPadDecide = MapControllerOperation::kPadDecide;
// Above the map's panels, below the forecast that follows it.
constexpr int32_t kRootPriority = 3600;
// The attacked unit's panel: the forecast's unit panel, its weapon line
// hidden, with one ability line per possible attacker.
constexpr const char* kPanelName = "playerSideInfo";
constexpr int kAbilityRows = 6;

void PlayCounterActionSe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

SelectCounterActionWindow::SelectCounterActionWindow(Unit* owner, Unit* attacker,
                                                     BattleUnitStack* stack)
    : LayoutTask(kTypeId, true, true),
      owner_(owner),
      attacker_(attacker),
      choices_(BuildCounterChoices(owner, attacker)),
      stack_(stack) {
  if (TaskRegistry* root = GetRoot(); root != nullptr && stack_ == nullptr)
    stack_ = dynamic_cast<BattleUnitStack*>(root->FindTask(BattleUnitStack::kType));
  // Until the player moves the cursor the first choice stands.
  SetDefenderEntry(Military::MachineWeapon{});
  // The attacker framed in the reaction window's marker colour; constants
  // without it (alpha 0) leave the attacker's side colour.
  if (attacker_ != nullptr) {
    const float* colour = GetMapConstants().borderColor[0];
    lockOn_ = colour[3] > 0.0f
                  ? std::make_unique<LockonEffectRenderer>(
                        std::vector<Unit*>{attacker_},
                        LockonEffectRenderer::Colour{colour[0], colour[1], colour[2], colour[3]})
                  : std::make_unique<LockonEffectRenderer>(std::vector<Unit*>{attacker_});
  }
}

SelectCounterActionWindow::~SelectCounterActionWindow() { UnbindLayout(); }

void SelectCounterActionWindow::UnbindLayout() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || !bound_) return;
  bound_ = false;
  if (auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kCounterActionLayout,
                                                                         "CommandLoop"))
    loop->SetItemCallback(nullptr);
  if (auto* lines = AbilityLines()) lines->SetItemCallback(nullptr);
  // The package stays: the name goes back to rest for the next window.
  if (unitName_ != nullptr) unitName_->Reset();
  if (auto* button =
          package->FindNodeOfClass<LayoutNodeButton>(kCounterActionLayout, "CommandButton")) {
    button->SetCursorEnterCallback(nullptr);
    button->SetReleaseCallback(nullptr);
  }
  package->SetVisible(false, kCounterActionLayout);
}

bool SelectCounterActionWindow::StackAlive() const {
  TaskRegistry* root = GetRoot();
  return stack_ != nullptr && root != nullptr && root->IsTaskAlive(stack_);
}

uint8_t SelectCounterActionWindow::CurrentKind() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(choices_.size())) return CounterActionKind::None;
  return choices_[static_cast<size_t>(cursor_)].kind;
}

void SelectCounterActionWindow::SetDefenderEntry(const Military::MachineWeapon& weapon) {
  if (!StackAlive()) return;
  SetDefenderReaction(stack_, CurrentKind(), weapon);
}

void SelectCounterActionWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = state_ != kWaiting && !choices_.empty() ? GetCounterHelpLine(CurrentKind()) : -1;
}

void SelectCounterActionWindow::OnInitialize(const TaskParam& param) {
  // The darkening has no cells of its own: all of the map darkens, as far
  // as the fade has come.
  darkRenderer_ = std::make_unique<DarkRangeRenderer>(std::vector<CellPos>{});
  darkRenderer_->Initialize(param);
  darkRenderer_->SetAlpha(0.0f);
  if (!StackAlive()) {
    native::Log("[TMap::SelectCounterActionWindow] no battle stack to write the reaction to\n");
    End();
    return;
  }
  if (choices_.empty()) {
    // Nothing to ask: the forecast opens with "no reaction" written, and
    // a back from it stays on the (empty) list.
    OpenForecast();
    history_.push_back(kReady);
    return;
  }
  if (CountTargets() >= 2) {
    flags_ |= kFlagManyTargets;
    return;
  }
  // A unit in a group slot may call two supporters; any other none.
  stack_->SetTargetCapacity(owner_ != nullptr && owner_->GetGroupSlot() != nullptr ? 3 : 1);
  if (owner_ != nullptr) {
    owner_->CollectCommandAreaUnits(&supportAttackCandidates_, attacker_, false, false);
    owner_->CollectCommandAreaUnits(&supportDefenseCandidates_, nullptr, false, false);
  }
}

size_t SelectCounterActionWindow::CountTargets() const {
  return StackAlive() ? stack_->GetStack().targets.size() : 0;
}

uint8_t SelectCounterActionWindow::PopHistory() {
  if (history_.empty()) return kEnter;
  const uint8_t state = history_.back();
  history_.pop_back();
  return state;
}

void SelectCounterActionWindow::FocusLastTarget() {
  if (history_.empty() || !StackAlive() || GetCameraControl() == nullptr) return;
  const BattleStackEntry* last = stack_->GetLastTarget();
  if (const auto* unit = last != nullptr ? dynamic_cast<const Unit*>(last->unit) : nullptr)
    FocusCameraOnCell(unit->cell, false, false);
}

void SelectCounterActionWindow::ForgetSupporter(const Unit* unit) {
  std::erase(supportAttackRemaining_, unit);
  std::erase(supportDefenseRemaining_, unit);
}

void SelectCounterActionWindow::RemoveLastSupporter() {
  if (CountTargets() < 2 || (flags_ & kFlagManyTargets) != 0) return;
  const BattleStackEntry last = stack_->PopTarget();
  stack_->RefreshHitRates();
  auto* unit = dynamic_cast<Unit*>(last.unit);
  if (unit == nullptr) return;
  const auto holds = [unit](const std::vector<Unit*>& list) {
    return std::find(list.begin(), list.end(), unit) != list.end();
  };
  if (CurrentKind() == CounterActionKind::Counter && holds(supportAttackCandidates_) &&
      !holds(supportAttackRemaining_))
    supportAttackRemaining_.push_back(unit);
  if (holds(supportDefenseCandidates_) && !holds(supportDefenseRemaining_))
    supportDefenseRemaining_.push_back(unit);
}

void SelectCounterActionWindow::KeepCommandZoom(CommandMenu* menu) {
  if (menu == nullptr) return;
  const CameraControl* camera = GetCameraControl();
  menu->restoreScale = GetCameraScale(
      0, camera != nullptr ? camera->ReadCameraOption() : CameraControl::kDefaultCameraOption);
  flags_ |= kFlagMenuCursorOption;
}

void SelectCounterActionWindow::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  bound_ = true;
  package->SetLoop(true, kCounterActionLayout);
  package->StartAnime(0, kCounterActionLayout, 1.0f, false);
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kCounterActionLayout, "Root"))
    root->SetPriority(kRootPriority, false);
  SetAlpha(state_ == kEnter || state_ == kFadingIn ? fade_ / kFadeSeconds : 1.0f);
  Show(state_ != kWaiting);
  // The attacked unit's panel: no weapon line; ability line i shows what
  // of the unit's acts against attacker-side entry i.
  if (LayoutAnime::LayoutNodeBase* weapon =
          package->FindNode(kCounterActionLayout, "IsEnableWeapon"))
    weapon->SetVisible(false, false);
  if (auto* lines = AbilityLines()) {
    lines->SetItemCallback([this, lines](LayoutAnime::LayoutNodeFolder*) {
      if (!StackAlive()) return;
      const int row = lines->GetCurrentIndex();
      BattleConfirmation::FillAbilityRow(lines, stack_->GetTargetSideEntry(0),
                                         stack_->GetAttackerSideEntry(row), row);
    });
  }
  FillPanel(0.0f);
  if (auto* rows = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kCounterActionLayout,
                                                                         "CommandLoop")) {
    rows->SetLoopCount(static_cast<int>(choices_.size()), false);
    rows->SetItemCallback(
        [this, rows](LayoutAnime::LayoutNodeFolder*) { DrawRow(rows->GetCurrentIndex()); });
    if (auto* button =
            package->FindNodeOfClass<LayoutNodeButton>(kCounterActionLayout, "CommandButton")) {
      button->SetCursorEnterCallback([this, rows](LayoutNodeButton*) {
        const int row = rows->GetCurrentIndex();
        if (state_ != kChoosing || row == cursor_ || row < 0 ||
            row >= static_cast<int>(choices_.size()))
          return;
        cursor_ = row;
        PlayCounterActionSe("sa00140.hqa");
        SetDefenderEntry(Military::MachineWeapon{});
      });
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state_ == kChoosing && mask == Input::kFirstPointer) flags_ |= kFlagPointerDecide;
      });
    }
  }
  if (LayAniPackage* cursor = package->FindSubPackage("cursor_anime"))
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
}

void SelectCounterActionWindow::DrawRow(int row) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || row < 0 || row >= static_cast<int>(choices_.size())) return;
  if (auto* button =
          package->FindNodeOfClass<LayoutNodeButton>(kCounterActionLayout, "CommandButton"))
    button->SetButtonState(row == cursor_ ? LayoutNodeButton::kFocused : LayoutNodeButton::kNormal);
  // The plate under the cursor's row, below its label.
  if (auto* plate = package->FindNode(kCounterActionLayout, "CursorPlate"))
    plate->SetVisible(row == cursor_, true);
  if (auto* text = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kCounterActionLayout,
                                                                         "CommandText"))
    text->SetText(Database::GetMessageText(choices_[static_cast<size_t>(row)].labelId), false);
}

void SelectCounterActionWindow::SetAlpha(float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  // The map darkens as the list comes in.
  if (darkRenderer_ != nullptr) darkRenderer_->SetAlpha(alpha);
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kCounterActionLayout, "Root"))
    root->SetAlpha(alpha, true);
}

LayoutAnime::LayoutNodeLoop* SelectCounterActionWindow::AbilityLines() const {
  LayAniPackage* package = GetPackage();
  return package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(
                                  kCounterActionLayout, "AbilityLoop")
                            : nullptr;
}

void SelectCounterActionWindow::FillPanel(float seconds) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || owner_ == nullptr || !bound_) return;
  CommonLayout::ScrollText* name =
      BattleConfirmation::FillSideInfo(package->FindNode(kCounterActionLayout, kPanelName), owner_,
                                       Military::MachineWeapon{}, kAbilityRows, &unitName_);
  if (name != nullptr) name->Update(seconds);
}

void SelectCounterActionWindow::SetSupportPreview(bool on) {
  if (StackAlive()) stack_->SetSupportPreview(on);
}

void SelectCounterActionWindow::OnDraw(const TaskParam& param) {
  if (darkRenderer_ != nullptr) darkRenderer_->Draw(param);
  if (lockOn_ != nullptr) lockOn_->Draw(param);
}

void SelectCounterActionWindow::Show(bool shown) {
  if (LayAniPackage* package = GetPackage()) package->SetVisible(shown, kCounterActionLayout);
}

void SelectCounterActionWindow::OnUpdate(const TaskParam& param) {
  if (lockOn_ != nullptr) lockOn_->Update(param);
  // The window waits for its layout; one that cannot be had leaves it
  // working on keys alone.
  if (GetLayoutState() == kLayoutLoading) return;
  if (!StackAlive()) {
    native::Log("[TMap::SelectCounterActionWindow] the battle stack went away\n");
    stack_ = nullptr;
    End();
    return;
  }
  FillPanel(param.deltaTime);
  switch (state_) {
    case kEnter: {
      if (owner_ != nullptr && owner_->map != nullptr) {
        std::vector<Unit*> participants;
        for (int i = 0; const BattleStackEntry* e = stack_->GetAttackerSideEntry(i); ++i)
          if (auto* u = dynamic_cast<Unit*>(e->unit)) participants.push_back(u);
        for (int i = 0; const BattleStackEntry* e = stack_->GetTargetSideEntry(i); ++i)
          if (auto* u = dynamic_cast<Unit*>(e->unit)) participants.push_back(u);
        owner_->map->SetAllUnitsBright(false);
        owner_->map->SetUnitsBright(participants, true, false, false);
      }
      stack_->ShowPlayerSide(false);
      fade_ = 0.0f;
      SetAlpha(0.0f);
      Show(true);
      if (owner_ != nullptr && GetCameraControl() != nullptr)
        FocusCameraOnCell(owner_->cell, false, false);
      PlayCounterActionSe("sa00100.hqa");
      state_ = kFadingIn;
      [[fallthrough]];
    }
    case kFadingIn:
      fade_ += param.deltaTime;
      SetAlpha(fade_ / kFadeSeconds);
      if (fade_ < kFadeSeconds) break;
      if (!IsTutorialShown(kTutorialId)) {
        SetInputEnabled(false);
        RequestTutorial(kTutorialId);
      }
      SetDefenderEntry(Military::MachineWeapon{});
      state_ = kTutorial;
      break;
    case kTutorial: {
      TaskRegistry* root = GetRoot();
      if (root != nullptr && root->FindTask(TaskType::kTutorialDialog) != nullptr) break;
      SetInputEnabled(true);
      state_ = kReady;
      break;
    }
    case kReady:
      state_ = kChoosing;
      [[fallthrough]];
    case kChoosing:
      Choose(param);
      break;
    case kSupportMenu:
      OpenSupportMenu();
      break;
    default:
      break;
  }
  if (darkRenderer_ != nullptr) darkRenderer_->Update(param);
}

void SelectCounterActionWindow::Choose(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->FindTask(CameraAction::kTypeMove) != nullptr) return;
  const Input::ButtonState* buttons = param.buttons;
  if (buttons == nullptr) return;
  if (StepListCursor(&cursor_, static_cast<int>(choices_.size()), *buttons, kPadUp, kPadDown,
                     false) != 0) {
    SetDefenderEntry(Military::MachineWeapon{});
    PlayCounterActionSe("sa00140.hqa");
    return;
  }
  const bool decide = (buttons->triggered & kPadDecide) != 0 || (flags_ & kFlagPointerDecide) != 0;
  flags_ = static_cast<uint8_t>(flags_ & ~kFlagPointerDecide);
  if (decide && !choices_.empty()) Decide();
}

void SelectCounterActionWindow::Decide() {
  PlayCounterActionSe("sa00010.hqa");
  history_.push_back(kEnter);
  switch (CurrentKind()) {
    case CounterActionKind::Counter:
      if (owner_ != nullptr && owner_->map != nullptr) {
        owner_->map->SetAllUnitsBright(false);
        owner_->map->SetUnitsBright({owner_, attacker_}, true, false, false);
      }
      supportAttackRemaining_ = supportAttackCandidates_;
      supportDefenseRemaining_ = supportDefenseCandidates_;
      OpenWeaponWindow(owner_);
      break;
    case CounterActionKind::Evade:
      supportAttackRemaining_.clear();
      supportDefenseRemaining_ = supportDefenseCandidates_;
      if (supportDefenseRemaining_.empty() || (flags_ & kFlagManyTargets) != 0) {
        OpenForecast();
      } else {
        state_ = kSupportMenu;
      }
      break;
    default:
      OpenForecast();
      break;
  }
}

void SelectCounterActionWindow::OpenWeaponWindow(Unit* unit) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* window = new SelectWeaponWindow(unit, attacker_, false);
  window->SetEventListener(this);
  child_ = window;
  root->AddTask(window, kPriorityLast);
  // Out of the way (and out of the input) while the list is open.
  Show(false);
  Suspend();
  state_ = kWaiting;
}

void SelectCounterActionWindow::OpenForecast() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* forecast = new BattleConfirmation(stack_);
  forecast->SetEventListener(this);
  child_ = forecast;
  root->AddTask(forecast, kPriorityLast);
  Show(false);
  Suspend();
  state_ = kWaiting;
}

void SelectCounterActionWindow::OpenSupportMenu() {
  TaskRegistry* root = GetRoot();
  Map* map = owner_ != nullptr ? owner_->map : nullptr;
  if (root == nullptr || map == nullptr) {
    OpenForecast();
    return;
  }
  map->SetAllUnitsBright(true);
  auto* menu = new CommandMenu(nullptr, this, (flags_ & kFlagMenuCursorOption) != 0, true, false);
  if ((flags_ & kFlagRefocus) != 0) {
    flags_ = static_cast<uint8_t>(flags_ & ~kFlagRefocus);
    FocusLastTarget();
  }
  menu->SetPositionFromCell(map->GetCursorCell(), true);
  const size_t targets = CountTargets();
  menu->AddItem(kForecastCommand, true, 0, -1, -1, -1);
  if (targets < stack_->GetTargetCapacity()) {
    if (!supportAttackRemaining_.empty()) menu->AddItem(kSupportAttackCommand, true, 0, -1, -1, -1);
    if (!supportDefenseRemaining_.empty() && !stack_->HasKind4Supporter())
      menu->AddItem(kSupportDefenseCommand, true, 0, -1, -1, -1);
  }
  if (targets >= 2) menu->AddItem(CommandMenu::kCloseCommand, true, 0, -1, -1, -1);
  if (targets >= 3) menu->AddItem(kUndoCommand, true, 0, -1, -1, -1);
  root->AddTask(menu, kPriorityLast);
  menu_ = menu;
  SetSupportPreview(false);
  stack_->ShowPlayerSide(true);
  Show(false);
  Suspend();
  flags_ = static_cast<uint8_t>(flags_ & ~kFlagMenuCursorOption);
  state_ = kWaiting;
}

void SelectCounterActionWindow::ReturnTo(uint8_t state) {
  state_ = state;
  if (state_ == kEnter) fade_ = 0.0f;
  Show(state_ != kWaiting && state_ != kSupportMenu);
  Resume();
}

bool SelectCounterActionWindow::IsReady(CommandMenu* menu) {
  (void)menu;
  return true;
}

void SelectCounterActionWindow::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  (void)owner;
  if (menu != menu_) return;
  SetSupportPreview(command == kSupportAttackCommand || command == kSupportDefenseCommand);
}

void SelectCounterActionWindow::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                                uintptr_t data) {
  (void)owner;
  (void)data;
  if (menu != menu_) return;
  menu_ = nullptr;
  switch (command) {
    case kForecastCommand:
      pendingSupport_ = kNoSupport;
      OpenForecast();
      break;
    case kSupportAttackCommand:
    case kSupportDefenseCommand: {
      TaskRegistry* root = GetRoot();
      if (root == nullptr) break;
      auto* pick = new SelectSupportUnit(
          command == kSupportAttackCommand ? supportAttackRemaining_ : supportDefenseRemaining_,
          kSupportHelpLine, kSupportPickSound, 1);
      pick->SetEventListener(this);
      child_ = pick;
      root->AddTask(pick, kPriorityLast);
      pendingSupport_ = command;
      // The supporter joining now is taken back to this menu.
      history_.push_back(kSupportMenu);
      stack_->ShowPlayerSide(false);
      break;
    }
    case kUndoCommand: {
      SetSupportPreview(false);
      pendingSupport_ = kNoSupport;
      uint8_t back = kSupportMenu;
      while (CountTargets() >= 2 && !history_.empty()) {
        back = PopHistory();
        RemoveLastSupporter();
      }
      FocusLastTarget();
      KeepCommandZoom(menu);
      ReturnTo(back);
      break;
    }
    default:
      break;
  }
}

void SelectCounterActionWindow::OnMenuClose(CommandMenu* menu) {
  if (menu == menu_) menu_ = nullptr;
  if ((menu->GetMenuFlags() & CommandMenu::kFlagCancelled) == 0) return;
  SetSupportPreview(false);
  RemoveLastSupporter();
  pendingSupport_ = kNoSupport;
  const uint8_t back = PopHistory();
  FocusLastTarget();
  if (back != kEnter) KeepCommandZoom(menu);
  if (back == kEnter) SetDefenderEntry(Military::MachineWeapon{});
  ReturnTo(back);
}

bool SelectCounterActionWindow::OnTaskEnd(Task* task) {
  if (task != child_) return false;
  if (task->GetTypeId() == SelectSupportUnit::kTypeId) {
    child_ = nullptr;
    Unit* picked = static_cast<SelectSupportUnit*>(task)->GetPicked();
    const uint16_t command = pendingSupport_;
    pendingSupport_ = kNoSupport;
    if (picked == nullptr) {
      // Back to the menu the pick came from.
      const uint8_t back = PopHistory();
      FocusLastTarget();
      ReturnTo(back);
      return false;
    }
    if (GetCameraControl() != nullptr) FocusCameraOnCell(picked->cell, false, false);
    if (command == kSupportAttackCommand) {
      OpenWeaponWindow(picked);
      return false;
    }
    BattleStackEntry guard;
    guard.unit = picked;
    guard.action = CounterActionKind::Defend;
    stack_->PushTarget(guard, true);
    ForgetSupporter(picked);
    ReturnTo(kSupportMenu);
    return false;
  }
  if (task->GetTypeId() != BattleConfirmation::kType) return false;
  auto* forecast = static_cast<BattleConfirmation*>(task);
  if ((forecast->GetConfirmationFlags() & BattleConfirmation::kFlagCancelled) == 0) return false;
  // Back from the forecast: to where it was opened from, the last
  // supporter left out.
  child_ = nullptr;
  RemoveLastSupporter();
  const uint8_t back = PopHistory();
  FocusLastTarget();
  // Back at the choices, the reaction written goes back to the cursor's
  // own (without the weapon chosen for it).
  if (back == kEnter) SetDefenderEntry(Military::MachineWeapon{});
  ReturnTo(back);
  return false;
}

void SelectCounterActionWindow::OnTaskRemoved(Task* task) {
  if (task == child_) child_ = nullptr;
  auto* weapons = dynamic_cast<SelectWeaponWindow*>(task);
  if (weapons == nullptr || GetState() == kEnded) return;
  const Military::MachineWeapon weapon = weapons->GetSelectedWeapon();
  if (weapons->IsCancelled() || !weapon) {
    const uint8_t back = PopHistory();
    if (back == kSupportMenu) flags_ |= kFlagRefocus;
    ReturnTo(back);
    return;
  }
  if (weapons->GetOwner() == owner_) {
    SetDefenderEntry(weapon);
    history_.push_back(kEnter);
    if ((supportAttackRemaining_.empty() && supportDefenseRemaining_.empty()) ||
        (flags_ & kFlagManyTargets) != 0) {
      OpenForecast();
    } else {
      ReturnTo(kSupportMenu);
    }
    return;
  }
  // A support attacker strikes back beside the defender.
  BattleStackEntry supporter;
  supporter.unit = weapons->GetOwner();
  supporter.weapon = weapon;
  supporter.action = CounterActionKind::Counter;
  stack_->PushTarget(supporter, true);
  ForgetSupporter(weapons->GetOwner());
  ReturnTo(kSupportMenu);
}

void SelectCounterActionWindow::OnTerminate(const TaskParam& param) {
  // A sub-window outliving this one must not report to it.
  TaskRegistry* root = GetRoot();
  if (child_ != nullptr && root != nullptr && root->HoldsTask(child_) &&
      child_->GetEventListener() == this)
    child_->SetEventListener(nullptr);
  child_ = nullptr;
  if (menu_ != nullptr && root != nullptr && root->HoldsTask(menu_)) menu_->End();
  menu_ = nullptr;
  if (owner_ != nullptr && owner_->map != nullptr) owner_->map->SetAllUnitsBright(true);
  if (darkRenderer_ != nullptr) darkRenderer_->Terminate(param);
  UnbindLayout();
}

}  // namespace TMap
