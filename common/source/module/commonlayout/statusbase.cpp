#include "common/source/module/commonlayout/statusbase.h"

#include <algorithm>
#include <cstring>

#include "common/source/module/commonlayout/detailcharacterstatus.h"
#include "common/source/module/commonlayout/detailrightwindow.h"
#include "common/source/module/commonlayout/profilemain.h"
#include "common/source/module/commonlayout/unitdevelopbase.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace CommonLayout {

namespace {

constexpr const char* kLayouts[] = {StatusBase::kPackage, DetailStatus::kPackage,
                                    DetailCharacterStatus::kPackage, DetailRightWindow::kPackage};

DevelopPanelFactory& DevelopFactory() {
  static DevelopPanelFactory factory;
  return factory;
}
ProfilePanelFactory& ProfileFactory() {
  static ProfilePanelFactory factory;
  return factory;
}

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool AnyBits(const Input::ButtonState& buttons) {
  uint8_t bytes[sizeof(Input::ButtonState)];
  std::memcpy(bytes, &buttons, sizeof(bytes));
  return std::any_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b != 0; });
}

bool IsShowing(const DetailStatus* window) {
  return window != nullptr && (window->GetState() == DetailStatus::kFadingIn ||
                               window->GetState() == DetailStatus::kShown);
}

}  // namespace

// Without an installed factory the screen opens the plain development
// panel.
std::unique_ptr<StatusPanel> StatusBase::MakeDevelopPanel(const DevelopRequest& request) {
  std::unique_ptr<UnitDevelopBase> panel =
      request.machine != nullptr
          ? std::make_unique<UnitDevelopBase>(request.machine, request.priority, nullptr,
                                              request.onMap ? 1 : 0)
          : std::make_unique<UnitDevelopBase>(request.spec, request.priority, nullptr,
                                              request.onMap ? 1 : 0);
  panel->SetMayGoDeeper(request.mayGoDeeper);
  return panel;
}

void StatusBase::SetDevelopPanelFactory(DevelopPanelFactory factory) {
  DevelopFactory() = std::move(factory);
}

void StatusBase::SetProfilePanelFactory(ProfilePanelFactory factory) {
  ProfileFactory() = std::move(factory);
}

StatusBase::StatusBase() = default;

StatusBase::~StatusBase() { Close(); }

void StatusBase::Reset() {
  Close();
  state_ = kWaiting;
  timer_ = 0.0f;
  focusRight_ = 0;
  historyChanged_ = 1;
  decideRequest_ = 0;
  mapUnitAltered_ = 0;
  savedMap_ = nullptr;
  alteredUnit_ = nullptr;
  savedSpecId_ = Database::SpecId();
}

bool StatusBase::IsRegular(const Military::Character* character) const {
  if (character == nullptr || !character->isRegularCharacter()) return false;
  return !(mode_ == StatusBaseMode::kBriefing && character->isMyCharacter());
}

void StatusBase::Open(Military::Machine* machine, Military::Character* character,
                      InformationSink* line, int32_t priority, bool startOnCharacter,
                      StatusBaseMode mode) {
  Reset();
  informationLine_ = line;
  startOnCharacter_ = startOnCharacter ? 1 : 0;
  priority_ = priority;
  mode_ = mode;
  if (machine != nullptr) {
    auto window = std::make_unique<DetailStatus>(this, machine, priority);
    machineWindow_ = window.get();
    windows_.push_back(std::move(window));
    if (!startOnCharacter) history_.push_back({machine, StatusHistoryEntry::kMachine, 0, 0, 0});
  }
  auto characterWindow = std::make_unique<DetailCharacterStatus>(this, character, priority);
  characterWindow_ = characterWindow.get();
  windows_.push_back(std::move(characterWindow));
  if (character != nullptr && startOnCharacter)
    history_.push_back({character, StatusHistoryEntry::kCharacter, 0, 0, 0});
  crewAvailable_ = machine != nullptr && IsRegular(character) ? 1 : 0;
  focusRight_ = crewAvailable_ ? 0 : 1;
  auto right = std::make_unique<DetailRightWindow>(this, priority);
  rightWindow_ = right.get();
  windows_.push_back(std::move(right));
}

void StatusBase::OpenBySpec(const Database::SpecId& machineId, const Database::SpecId& characterId,
                            InformationSink* line, int32_t priority, StatusBaseMode mode) {
  const Database::MachineSpec machineSpec = Database::FindMachineSpec(machineId);
  const Database::CharacterSpec characterSpec = Database::FindCharacterSpec(characterId);
  Military::Machine* machine =
      machineSpec ? Military::PrepareScratchMachine(machineSpec, 0) : nullptr;
  Military::Character* character =
      characterSpec ? Military::PrepareScratchCharacter(characterSpec) : nullptr;
  Open(machine, character, line, priority, machine == nullptr, mode);
}

void StatusBase::Close() {
  windows_.clear();
  machineWindow_ = nullptr;
  characterWindow_ = nullptr;
  rightWindow_ = nullptr;
  developPanel_.reset();
  profilePanel_.reset();
  history_.clear();
  developHistory_.clear();
}

void StatusBase::SetupWindows() {
  const bool startOnCharacter = startOnCharacter_ != 0;
  if (machineWindow_ != nullptr) {
    machineWindow_->Setup(!startOnCharacter);
    if (machineWindow_->GetState() != DetailStatus::kHidden && crewAvailable_)
      machineWindow_->ResetCursor(true);
  }
  characterWindow_->Setup(startOnCharacter);
  if (characterWindow_->GetState() != DetailStatus::kHidden && crewAvailable_)
    characterWindow_->ResetCursor(true);
  rightWindow_->Setup(true);
  rightWindow_->SetUnitInfoEnabled(mode_ == StatusBaseMode::kMap);
  rightWindow_->RefreshDevelop();
  rightWindow_->RefreshProfile();
  if (mode_ == StatusBaseMode::kMap && machineWindow_ != nullptr) {
    Military::Machine* machine = machineWindow_->GetMachine();
    const GameState::MapUnit* unit = machine != nullptr ? machine->getUnit() : nullptr;
    const uint8_t army = Army::indexOf(machine != nullptr ? machine->getArmy() : nullptr);
    if (machine != nullptr && machine->isWarship() && unit != nullptr && army != 0 && army != 1) {
      rightWindow_->SetTroopMode(true);
      rightWindow_->ShowSimpleStatus(machine->getMember(), 0);
    }
  }
  if (!crewAvailable_) rightWindow_->ResetCursor(true);
}

int32_t StatusBase::Update(const Input::ButtonState& buttons, const Input::MouseState& mouse,
                           float dt) {
  anyInput_ = AnyBits(buttons) ? 1 : 0;
  if (state_ >= kFadingIn && state_ <= kProfile) {
    for (const auto& window : windows_) window->Update(dt);
  }
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  LayoutAnime::LayAniPackage* base =
      manager.IsPackageReady(kPackage) ? manager.FindPackage(kPackage) : nullptr;
  switch (state_) {
    case kWaiting: {
      bool ready = true;
      for (const char* name : kLayouts) {
        if (manager.FindPackage(name) == nullptr) {
          state_ = kEnded;
          return 0;
        }
        ready = ready && manager.IsPackageReady(name);
      }
      if (!ready) break;
      SetupWindows();
      LayoutAnime::LayoutNodeBase* root = base->GetNodeBase(kPackage, "Root");
      root->SetPriority(priority_, false);
      root->SetAlpha(0.0f, false);
      base->GetNodeSwitch(kPackage, "IsMap")
          ->SetSwitchIndex(mode_ == StatusBaseMode::kMap ? 1 : 0, false);
      timer_ = 0.0f;
      state_ = kFadingIn;
      break;
    }
    case kFadingIn:
      if (base != nullptr)
        base->GetNodeBase(kPackage, "Root")->SetAlpha(std::min(1.0f, timer_ / kFadeSeconds), false);
      if (timer_ > kFadeSeconds) {
        PlaySound("sa00110.hqa");
        state_ = kInput;
      }
      timer_ += dt;
      break;
    case kInput:
      HandleInput(buttons, mouse);
      break;
    case kClosingWindows: {
      const bool machineDone =
          machineWindow_ == nullptr || machineWindow_->GetState() == DetailStatus::kHidden;
      const bool characterDone =
          characterWindow_ == nullptr || characterWindow_->GetState() == DetailStatus::kHidden;
      if (!machineDone || !characterDone) break;
      if (history_.empty()) {
        timer_ = 0.0f;
        state_ = kFadingOut;
      } else if (developHistory_.empty()) {
        ShowTop();
        state_ = kInput;
      } else {
        OpenDevelop(developHistory_.back(), false);
        if (state_ == kClosingWindows) {
          // The development panel cannot open again: back to the screen.
          developHistory_.clear();
          ShowTop();
          state_ = kInput;
        }
      }
      break;
    }
    case kFadingOut:
      if (base != nullptr) {
        base->GetNodeBase(kPackage, "Root")
            ->SetAlpha(1.0f - std::min(1.0f, timer_ / kFadeSeconds), false);
      }
      if (timer_ > kFadeSeconds) state_ = kEnded;
      timer_ += dt;
      break;
    case kDevelop:
      UpdateDevelop(buttons, mouse, dt);
      break;
    case kProfile:
      if (profilePanel_ != nullptr && profilePanel_->Update(buttons, mouse, dt)) break;
      if (rightWindow_ != nullptr) rightWindow_->SetHeadButtonsEnabled(true);
      profilePanel_.reset();
      state_ = kInput;
      break;
    default:
      break;
  }
  int32_t id = kDevelop == state_        ? kDevelopMessage
               : kProfile == state_      ? kProfileMessage
               : rightWindow_ != nullptr ? rightWindow_->GetInformationId()
                                         : 0;
  if (informationLine_ != nullptr) id = informationLine_->SetMessageId(id);
  return id;
}

void StatusBase::HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  DetailStatus* active = GetActiveWindow();
  if (active == nullptr) return;
  if ((buttons.triggered & 0x80) || decideRequest_) {
    decideRequest_ = 0;
    DecideAndWalk();
  } else if ((buttons.triggered & 0x100) || (mouse.released & 0x2)) {
    active->Cancel();
  } else if ((buttons.triggered & 0x40) && developPanel_ == nullptr) {
    if (rightWindow_->CanDevelop()) {
      OpenDevelopFromTop();
    } else {
      PlaySound("sa00070.hqa");
    }
  } else if (buttons.repeat & (0x20 | 0x08)) {
    if (active->HandleInput(buttons)) {
      focusRight_ = focusRight_ ? 0 : 1;
      if (DetailStatus* now = GetActiveWindow()) now->ResetCursor((buttons.repeat & 0x08) != 0);
    }
    RefreshSimpleStatus(0);
  } else if (buttons.repeat & (0x04 | 0x10)) {
    active->HandleVertical(buttons);
  } else if (buttons.triggered & (0x1000 | 0x2000)) {
    active->HandleShoulder(buttons);
  } else if (buttons.triggered & 0x01) {
    if (rightWindow_->CanProfile()) {
      OpenProfile();
    } else {
      PlaySound("sa00070.hqa");
    }
  } else if (buttons.triggered & 0x02) {
    if (rightWindow_->CanToggleTroop()) {
      rightWindow_->SetTroopMode(!rightWindow_->IsTroopMode());
      RefreshSimpleStatus(0);
      PlaySound("sa00010.hqa");
    } else {
      PlaySound("sa00070.hqa");
    }
  }
}

void StatusBase::DecideAndWalk() {
  DetailStatus* active = GetActiveWindow();
  if (active == nullptr) return;
  const DetailSelection selection = active->Decide();
  if (selection.record == nullptr || history_.empty()) return;
  if (selection.record == history_.back().record) return;
  BeginClose(false);
  historyChanged_ = history_.size() < 2 || history_[history_.size() - 2].record != selection.record;
  if (historyChanged_) {
    StatusHistoryEntry& newest = history_.back();
    newest.focusRight = focusRight_;
    newest.cursor = active->GetCursor();
    newest.troopMode = active == rightWindow_ && rightWindow_->IsTroopMode() ? 1 : 0;
    StatusHistoryEntry next = selection;
    next.focusRight = selection.focusRight;
    history_.push_back(next);
  } else {
    history_.pop_back();
  }
}

void StatusBase::ShowTop() {
  if (history_.empty()) return;
  const StatusHistoryEntry entry = history_.back();
  if (entry.record == nullptr) return;
  if (entry.kind == StatusHistoryEntry::kMachine) {
    if (machineWindow_ != nullptr) machineWindow_->SetData(entry.GetMachine());
  } else {
    characterWindow_->SetCharacter(entry.GetCharacter());
  }
  rightWindow_->SetData(entry);
  rightWindow_->RefreshDevelop();
  rightWindow_->RefreshProfile();
  bool olderTroop = false;
  for (size_t i = 0; i + 1 < history_.size(); ++i) olderTroop = olderTroop || history_[i].troopMode;
  rightWindow_->SetUnitInfoEnabled(mode_ == StatusBaseMode::kMap && !olderTroop);
  focusRight_ = entry.focusRight;
  if (entry.kind == StatusHistoryEntry::kMachine && !CanShowCrew(entry.GetMachine()))
    focusRight_ = 1;
  if (focusRight_) {
    if (machineWindow_ != nullptr) machineWindow_->SetCursor(-1);
    characterWindow_->SetCursor(-1);
    rightWindow_->SetTroopMode(entry.troopMode != 0);
    rightWindow_->SetCursor(entry.cursor);
  } else {
    if (machineWindow_ != nullptr) machineWindow_->SetCursor(entry.cursor);
    characterWindow_->SetCursor(entry.cursor);
    rightWindow_->SetTroopMode(false);
    rightWindow_->SetCursor(-1);
  }
}

void StatusBase::BeginClose(bool pop) {
  for (const auto& window : windows_) window->BeginFadeOut();
  if (pop) {
    historyChanged_ = 0;
    if (!developHistory_.empty()) {
      developHistory_.pop_back();
    } else if (!history_.empty()) {
      history_.pop_back();
    }
  }
  state_ = kClosingWindows;
}

bool StatusBase::SetFocus(bool right) {
  if ((focusRight_ != 0) == right) return true;
  if (!right && (rightWindow_ == nullptr || rightWindow_->HasListFocus())) return false;
  auto leftWindow = [this]() -> DetailStatus* {
    if (characterWindow_ != nullptr && characterWindow_->GetState() == DetailStatus::kShown)
      return characterWindow_;
    if (machineWindow_ != nullptr && machineWindow_->GetState() == DetailStatus::kShown)
      return machineWindow_;
    return nullptr;
  };
  DetailStatus* losing = focusRight_ ? static_cast<DetailStatus*>(rightWindow_) : leftWindow();
  if (losing != nullptr && losing->GetState() == DetailStatus::kShown) losing->ClearCursor();
  focusRight_ = focusRight_ ? 0 : 1;
  DetailStatus* gaining = focusRight_ ? static_cast<DetailStatus*>(rightWindow_) : leftWindow();
  if (gaining != nullptr && gaining->GetState() == DetailStatus::kShown)
    gaining->ResetCursor(false);
  return true;
}

DetailStatus* StatusBase::GetActiveWindow() const {
  if (focusRight_ && rightWindow_ != nullptr && rightWindow_->GetState() == DetailStatus::kShown)
    return rightWindow_;
  if (characterWindow_ != nullptr && characterWindow_->GetState() == DetailStatus::kShown)
    return characterWindow_;
  if (machineWindow_ != nullptr && machineWindow_->GetState() == DetailStatus::kShown)
    return machineWindow_;
  return nullptr;
}

bool StatusBase::CanShowCrew(const Military::Machine* machine) const {
  if (machine == nullptr) return crewAvailable_ != 0;
  const Military::Member* member = machine->getMember();
  if (member == nullptr) return false;
  if (!machine->isSfs()) return IsRegular(member->getPilot());
  const GameState::MapUnit* unit = member->unit;
  return unit != nullptr && member->rider.get() != nullptr;
}

StatusHistoryEntry StatusBase::PeekHistory() const {
  if (!developHistory_.empty()) return developHistory_.back();
  return history_.empty() ? StatusHistoryEntry{} : history_.back();
}

uint8_t StatusBase::RefreshSimpleStatus(uint8_t pass) {
  if (focusRight_ || rightWindow_ == nullptr) return pass;
  const Military::Member* member = nullptr;
  int crew = 0;
  if (IsShowing(machineWindow_) && machineWindow_->GetMachine() != nullptr) {
    Military::Machine* machine = machineWindow_->GetMachine();
    member = machine->getMember();
    if (machine->isWarship()) crew = std::max(0, machineWindow_->GetCursor());
  } else if (IsShowing(characterWindow_) && characterWindow_->GetCharacter() != nullptr) {
    const Military::Character* character = characterWindow_->GetCharacter();
    member = character->getMember();
    crew = std::max(0, character->getCrewSlot());
  }
  rightWindow_->ShowSimpleStatus(member, crew);
  return pass;
}

void StatusBase::RestoreMapUnit() {
  if (!mapUnitAltered_ || alteredUnit_ == nullptr) return;
  Military::Member* member = alteredUnit_->GetMember();
  Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  if (machine != nullptr) machine->setSpec(Database::FindMachineSpec(savedSpecId_), false);
  alteredUnit_->AttachToMap(savedMap_);
  mapUnitAltered_ = 0;
  alteredUnit_ = nullptr;
  savedMap_ = nullptr;
}

void StatusBase::OpenDevelop(const StatusHistoryEntry& entry, bool push) {
  if (rightWindow_ == nullptr || !rightWindow_->CanDevelop()) return;
  Military::Machine* machine = entry.GetMachine();
  if (machine == nullptr) return;
  GameState::MapUnit* unit = machine->getUnit();
  bool alteredHere = false;
  if (unit != nullptr && !unit->GetStoredSpecId().IsNone() && !mapUnitAltered_) {
    savedMap_ = unit->GetMap();
    savedSpecId_ = machine->getSpecId();
    alteredUnit_ = unit;
    unit->DetachFromMap();
    machine->setSpec(Database::FindMachineSpec(unit->GetStoredSpecId()), false);
    mapUnitAltered_ = 1;
    alteredHere = true;
  }
  const bool hasTargets =
      Database::MachineDevelopList::Find(machine->getSpecId()).GetEntryCount() > 0;
  DevelopRequest request;
  const bool own = unit == nullptr || Army::indexOf(machine->getArmy()) == 0;
  request.machine = own ? machine : nullptr;
  request.spec = machine->spec;
  request.priority = priority_ + 1;
  request.onMap = mode_ == StatusBaseMode::kMap;
  request.mayGoDeeper = developHistory_.size() < 2 && mode_ != StatusBaseMode::kBriefingSecond;
  std::unique_ptr<StatusPanel> panel;
  if (hasTargets) panel = DevelopFactory() ? DevelopFactory()(request) : MakeDevelopPanel(request);
  if (panel == nullptr) {
    // The unit was switched only for this panel: put it back as it was.
    if (alteredHere) RestoreMapUnit();
    return;
  }
  developPanel_ = std::move(panel);
  state_ = kDevelop;
  if (push) {
    developHistory_.push_back({machine, StatusHistoryEntry::kMachine, 1, 0, 0});
    PlaySound("sa00010.hqa");
  }
  rightWindow_->SetHeadButtonsEnabled(false);
}

void StatusBase::OpenDevelopFromTop() {
  StatusHistoryEntry entry;
  entry.record = nullptr;
  if (!developHistory_.empty()) {
    entry = developHistory_.back();
  } else if (!history_.empty()) {
    entry = history_.back();
  }
  OpenDevelop(entry, true);
}

void StatusBase::UpdateDevelop(const Input::ButtonState& buttons, const Input::MouseState& mouse,
                               float dt) {
  if (developPanel_ != nullptr && developPanel_->Update(buttons, mouse, dt)) return;
  Military::Machine* chosen =
      developPanel_ != nullptr ? developPanel_->GetChosenMachine() : nullptr;
  if (chosen != nullptr) {
    PlaySound("sa00110.hqa");
    developHistory_.push_back({chosen, StatusHistoryEntry::kMachine, 1, 0, 0});
  } else if (!developHistory_.empty()) {
    developHistory_.pop_back();
  }
  developPanel_.reset();
  if (developHistory_.empty()) {
    if (!history_.empty() && history_.back().kind == StatusHistoryEntry::kMachine) RestoreMapUnit();
    ShowTop();
  } else {
    Military::Machine* machine = developHistory_.back().GetMachine();
    if (machineWindow_ != nullptr) {
      machineWindow_->SetData(machine);
      machineWindow_->Setup(true);
    }
    characterWindow_->SetCharacter(nullptr);
    characterWindow_->Setup(false);
    rightWindow_->DetailStatus::SetData(machine);
    rightWindow_->Setup(true);
    rightWindow_->SetTroopMode(false);
    rightWindow_->SetCursor(0);
    SetFocus(true);
  }
  rightWindow_->SetHeadButtonsEnabled(true);
  state_ = kInput;
}

void StatusBase::OpenProfile() {
  if (rightWindow_ == nullptr || !rightWindow_->CanProfile()) return;
  const StatusHistoryEntry entry = PeekHistory();
  ProfileRequest request;
  request.priority = priority_ + 1;
  if (const Military::Machine* machine = entry.GetMachine()) {
    request.id = machine->spec.GetProfileId();
  } else if (const Military::Character* character = entry.GetCharacter()) {
    if (character->isMyCharacter()) {
      request.id = character->getSpecId();
      request.ownCharacter = character;
    } else {
      request.id = character->spec.GetSecondId();
    }
  }
  if (request.id.IsNone()) return;
  if (profilePanel_ == nullptr)
    profilePanel_ =
        ProfileFactory() ? ProfileFactory()(request) : ProfileMain::CreateStatusPanel(request);
  if (profilePanel_ == nullptr) return;
  rightWindow_->SetHeadButtonsEnabled(false);
  PlaySound("sa00010.hqa");
  state_ = kProfile;
}

void StatusBase::Draw() {
  if (state_ == kWaiting) return;
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  if (manager.IsPackageReady(kPackage)) manager.FindPackage(kPackage)->Draw();
  if (developPanel_ != nullptr) {
    developPanel_->Draw();
  } else if (profilePanel_ != nullptr) {
    profilePanel_->Draw();
  } else {
    for (const auto& window : windows_) window->Draw();
  }
}

}  // namespace CommonLayout
