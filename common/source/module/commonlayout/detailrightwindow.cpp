#include "common/source/module/commonlayout/detailrightwindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace CommonLayout {

namespace {

using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeFolder;

constexpr const char* kRoot = DetailRightWindow::kPackage;
constexpr const char* kHead = "HeadInformation";
constexpr const char* kMs = "msRightWindow";
constexpr const char* kChara = "characterRightWindow";
constexpr const char* kTroop = "troopInformation";

// Scroll tops: weapons, unit abilities, machine skills, character
// abilities, character skills. Scroll bars: weapons, unit abilities,
// character abilities, character skills.
enum Top : int { kWeaponTop, kUnitAbilityTop, kSkillTop, kCharacterAbilityTop, kCharacterSkillTop };
enum Bar : int { kWeaponBar, kUnitAbilityBar, kCharacterAbilityBar, kCharacterSkillBar };
constexpr int kWeaponRows = 6;
constexpr int kUnitAbilityRows = 5;
constexpr int kSkillIcons = 10;
constexpr int kCharacterAbilityRows = 8;
constexpr int kCharacterSkillRows = 4;

std::string FullWidth(int32_t value) { return Language::ToFullWidthNumber(value, 0, false, true); }

// The head bar's return button: the "Button" of its "return_button" part,
// found in the head bar's layout. Binding and unbinding both go through
// here, so the destructor clears the callback the set-up gave.
LayoutNodeButton* ReturnButton(LayoutAnime::LayAniPackage* package) {
  return package->GetNodeButton(kHead, "Button");
}

int LoopIndex(LayoutNodeFolder* folder) {
  LayoutAnime::LayoutNodeLoop* loop = folder != nullptr ? folder->AsLoop() : nullptr;
  return loop != nullptr ? loop->GetCurrentIndex() : 0;
}

int RepetitionOf(LayoutAnime::LayoutNodeBase* node) {
  for (LayoutAnime::LayoutNodeBase* p = node; p != nullptr; p = p->GetParent()) {
    if (LayoutAnime::LayoutNodeLoop* loop = p->AsLoop()) return loop->GetCurrentIndex();
  }
  return 0;
}

// The tab's scroll top and the rows its list shows (-1 for the tabs that
// do not scroll).
int TopOf(bool machine, int tab) {
  if (machine)
    return tab == 0 ? kWeaponTop : tab == 2 ? kUnitAbilityTop : tab == 3 ? kSkillTop : -1;
  return tab == 0 ? kCharacterAbilityTop : tab == 1 ? kCharacterSkillTop : -1;
}

int VisibleOf(bool machine, int tab) {
  if (machine) return tab == 0 ? kWeaponRows : tab == 2 ? kUnitAbilityRows : 0;
  return tab == 0 ? kCharacterAbilityRows : tab == 1 ? kCharacterSkillRows : 0;
}

int BarOf(bool machine, int tab) {
  if (machine) return tab == 0 ? kWeaponBar : tab == 2 ? kUnitAbilityBar : -1;
  return tab == 0 ? kCharacterAbilityBar : tab == 1 ? kCharacterSkillBar : -1;
}

}  // namespace

DetailRightWindow::DetailRightWindow(StatusBase* host, int32_t priority)
    : DetailStatus(host, nullptr, priority),
      subWindow_(std::make_unique<RightSubWindow>(priority + 100000)) {}

DetailRightWindow::~DetailRightWindow() {
  if (subWindow_ != nullptr && subWindow_->IsOpen()) subWindow_->Close();
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot)) {
    ReturnButton(package)->SetReleaseCallback(nullptr);
  }
}

void DetailRightWindow::RequestDecideOnRelease(unsigned mask) {
  if (host_ != nullptr && mask == 1) host_->RequestDecide();
}

void DetailRightWindow::Setup(bool fill) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  const StatusHistoryEntry entry = host_ != nullptr ? host_->PeekHistory() : StatusHistoryEntry{};
  if (package == nullptr || entry.record == nullptr) {
    state_ = kShown;
    return;
  }
  LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kRoot, "Root");
  root->SetAlpha(0.01f, false);
  alpha_ = 0.01f;
  root->SetPriority(priority_, false);
  // The head bar and the pages are layouts of their own beside the root:
  // they take the window's priority too, or a backdrop drawn at it (the
  // status screen's panels) covers them.
  for (const char* layout : {kHead, kMs, kChara, kTroop}) {
    if (LayoutAnime::LayoutNodeBase* top = package->GetNodeBase(layout, "Root"))
      top->SetPriority(priority_, false);
  }
  LayoutAnime::LayoutNodeBase* right = package->GetNodeBase(kRoot, "RightWindowSwitch");
  right->SetAlpha(1.0f, false);
  right->SetScaleY(1.0f);
  LayoutAnime::LayoutNodeBase* sub = package->GetNodeBase(kRoot, "SubWindowSwitch");
  sub->SetAlpha(0.0f, false);
  sub->SetScaleY(0.0f);
  // The simple status belongs to the troop page.
  package->GetNodeBase(kRoot, "SimpleStatusExternal")->SetVisible(false, false);

  for (const char* name : {"ProfileButton", "UnitInformationButton", "DevelopButton"}) {
    LayoutNodeButton* button = package->GetNodeButton(kHead, name);
    button->SetAutoState(true);
    button->SetReleaseCallback([this](LayoutNodeButton* b, unsigned mask) {
      if (mask == 1) OnHeadButton(b->GetButtonNumber());
    });
  }
  LayoutNodeButton* back = ReturnButton(package);
  back->SetAutoState(true);
  back->SetReleaseCallback([this](LayoutNodeButton*, unsigned mask) {
    if (mask == 1) Cancel();
  });

  auto loop = [&](const char* layout, const char* name,
                  void (DetailRightWindow::*fill)(LayoutNodeFolder*)) {
    package->GetNodeLoop(layout, name)->SetItemCallback([this, fill](LayoutNodeFolder* l) {
      (this->*fill)(l);
    });
  };
  loop(kMs, "WeaponLoop", &DetailRightWindow::FillWeapon);
  loop(kMs, "OptionPartsLoop", &DetailRightWindow::FillOptionPart);
  loop(kMs, "UnitAbilityLoop", &DetailRightWindow::FillUnitAbility);
  loop(kMs, "SkillLoop", &DetailRightWindow::FillMachineSkill);
  loop(kChara, "AbilityLoop", &DetailRightWindow::FillCharacterAbility);
  loop(kChara, "SkillLoop", &DetailRightWindow::FillCharacterSkill);
  loop(kChara, "DestroyEnemyLoop", &DetailRightWindow::FillDestroyCount);
  loop(kChara, "HoldAbilityLoop", &DetailRightWindow::FillHoldAbility);

  auto tabButton = [&](const char* layout, const char* name) {
    LayoutNodeButton* button = package->GetNodeButton(layout, name);
    button->SetCursorEnterCallback(
        [this](LayoutNodeButton* b) { OnTabEnter(b->GetButtonNumber()); });
    button->SetClickCallback(
        [this](LayoutNodeButton*, unsigned mask) { RequestDecideOnRelease(mask); });
  };
  auto rowButton = [&](const char* layout, const char* name) {
    LayoutNodeButton* button = package->GetNodeButton(layout, name);
    button->SetCursorEnterCallback(
        [this](LayoutNodeButton* b) { OnRowEnter(b->GetButtonNumber(), RepetitionOf(b)); });
    button->SetClickCallback(
        [this](LayoutNodeButton*, unsigned mask) { RequestDecideOnRelease(mask); });
  };
  for (const char* name :
       {"TopWeaponButton", "TopOptionPartsButton", "TopAbilityButton", "TopSkillButton"})
    tabButton(kMs, name);
  for (const char* name : {"WeaponButton", "OptionPartsButton", "AbilityButton", "SkillButton"})
    rowButton(kMs, name);
  for (const char* name : {"L1Button", "R1Button"}) {
    LayoutNodeButton* button = package->GetNodeButton(kMs, name);
    button->SetCursorLeaveCallback([](LayoutNodeButton* b) { b->SetButtonState(0); });
    button->SetCursorEnterCallback([this](LayoutNodeButton* b) {
      if (state_ == kShown &&
          (flags_ & (kListFocus | kSkillListFocus)) == (kListFocus | kSkillListFocus))
        b->SetButtonState(2);
    });
    button->SetClickCallback([this](LayoutNodeButton* b, unsigned) {
      if ((flags_ & kListFocus) && (flags_ & kSkillListFocus))
        SkillStep(b->GetButtonNumber() == 0 ? -1 : 1);
    });
  }
  package->GetNodeBase(kMs, "IsVisibleL1")->SetVisible(false, false);
  package->GetNodeBase(kMs, "IsVisibleR1")->SetVisible(false, false);
  scrollBars_[kWeaponBar] = CommonScrollBar(package->FindSubPackage("scrollBar"));
  scrollBars_[kUnitAbilityBar] = CommonScrollBar(package->FindSubPackage("msRightScrollBar"));
  scrollBars_[kCharacterAbilityBar] = CommonScrollBar();
  scrollBars_[kCharacterAbilityBar].x = 1782.0f;
  scrollBars_[kCharacterAbilityBar].y = 180.0f;
  scrollBars_[kCharacterAbilityBar].priority = priority_ + 50;
  scrollBars_[kCharacterSkillBar] = CommonScrollBar(package->FindSubPackage("scrollBar"));
  for (const char* name : {"TopCharacterAbilityButton", "TopCharacterSkillButton",
                           "TopHoldAbilityButton", "TopHoldAbilityButton2"})
    tabButton(kChara, name);
  for (const char* name : {"AbilityButton", "SkillButton"}) rowButton(kChara, name);
  loop(kTroop, "WarshipLoop", &DetailRightWindow::FillWarship);
  loop(kTroop, "CrewLoopH", &DetailRightWindow::FillCrew);
  loop(kTroop, "MasterLoop", &DetailRightWindow::FillMaster);
  loop(kTroop, "TeamLoop", &DetailRightWindow::FillTeam);
  loop(kTroop, "MemberLoop", &DetailRightWindow::FillMemberRow);
  loop(kTroop, "MemberChipLoop", &DetailRightWindow::FillMemberChip);
  for (const char* name : {"WarshipButton", "CrewButton", "MasterButton", "MemberButton"}) {
    LayoutNodeButton* button = package->GetNodeButton(kTroop, name);
    button->SetCursorEnterCallback([this](LayoutNodeButton* b) { OnTroopEnter(b); });
    button->SetReleaseCallback([this](LayoutNodeButton*, unsigned mask) {
      if (IsTroopMode()) RequestDecideOnRelease(mask);
    });
  }
  package->SetLoop(true, nullptr);
  package->StartAnime(-1, nullptr, 1.0f, false);
  SetData(entry);
  SetTabFocus(false);
  RefreshDevelop();
  if (fill) {
    BeginFadeIn();
  } else {
    state_ = kHidden;
  }
}

int DetailRightWindow::HoldCount() const {
  return mapUnit_ != nullptr ? std::clamp(mapUnit_->GetHoldAbilityCount(), 0, 2) : 0;
}

void DetailRightWindow::SetData(const StatusHistoryEntry& entry) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (entry.record == nullptr) {
    shownMachine_ = nullptr;
    character_ = nullptr;
    BeginFadeOut();
    return;
  }
  rows_.fill(0);
  sectionCursor_.fill(0);
  troopColumn_ = 0;
  scrollTops_.fill(0);
  shownMachine_ = entry.GetMachine();
  character_ = entry.GetCharacter();
  machine_ = shownMachine_;
  weapons_.clear();
  extraAbilities_.clear();
  if (shownMachine_ != nullptr) {
    tabCount_ = 4;
    mapUnit_ = shownMachine_->getUnit();
    for (int i = 0; i < shownMachine_->getWeaponCount(); ++i) {
      Military::MachineWeapon weapon = shownMachine_->getWeapon(i);
      if (weapon && !weapon.isMapWeapon()) weapons_.push_back(weapon);
    }
    for (int i = 0; i < shownMachine_->getWeaponCount(); ++i) {
      Military::MachineWeapon weapon = shownMachine_->getWeapon(i);
      if (weapon && weapon.isMapWeapon()) weapons_.push_back(weapon);
    }
    if (mapUnit_ != nullptr) mapUnit_->CollectExtraAbilities(&extraAbilities_);
  } else {
    mapUnit_ = character_->getUnit();
    tabCount_ = HoldCount() > 0 ? 3 : 2;
    if (tab_ >= tabCount_) tab_ = 0;
  }
  if (package != nullptr) {
    const int weapons = static_cast<int>(weapons_.size());
    if (shownMachine_ != nullptr) {
      package->GetNodeLoop(kMs, "WeaponLoop")->SetLoopCount(std::min(weapons, kWeaponRows), false);
      scrollBars_[kWeaponBar].SetRange(weapons, kWeaponRows, 352.0f, 12.0f, 1.0f);
      package->GetNodeBase(kRoot, "ScrollBarExternal")->SetVisible(weapons > kWeaponRows, false);
      const int abilities = shownMachine_->countActiveAbilities();
      package->GetNodeLoop(kMs, "UnitAbilityLoop")
          ->SetLoopCount(std::min(abilities, kUnitAbilityRows), false);
      scrollBars_[kUnitAbilityBar].SetRange(abilities, kUnitAbilityRows, 158.0f, 12.0f, 1.0f);
      const int skills = static_cast<int>(extraAbilities_.size());
      package->GetNodeLoop(kMs, "SkillLoop")->SetLoopCount(std::min(skills, kSkillIcons), false);
      package->GetNodeBase(kMs, "IsVisibleL1")->SetVisible(skills > kSkillIcons, false);
      package->GetNodeBase(kMs, "IsVisibleR1")->SetVisible(skills > kSkillIcons, false);
      const int exist = shownMachine_->isSfs() ? 1 : 0;
      for (const char* node : {"IsExistWeapon", "IsExistOptionParts", "IsExistAbility"})
        package->GetNodeSwitch(kMs, node)->SetSwitchIndex(exist, false);
      package->GetNodeSwitch(kMs, "IsExistSkill")->SetSwitchIndex(0, false);
    } else {
      const int own = character_->countInnateSkills();
      const int slots = Military::GetAbilitySlotCount();
      const int holds = HoldCount();
      package->GetNodeLoop(kChara, "AbilityLoop")
          ->SetLoopCount(std::min(own + slots, kCharacterAbilityRows), false);
      package->GetNodeBase(kChara, "HoldAbilityFolder")->SetVisible(holds > 0, false);
      package->GetNodeLoop(kChara, "HoldAbilityLoop")->SetLoopCount(holds, false);
      package->GetNodeSwitch(kChara, "HoldAbilityCount")->SetSwitchIndex(holds, false);
      scrollBars_[kCharacterAbilityBar].SetRange(own + slots, kCharacterAbilityRows, 254.0f, 12.0f,
                                                 1.0f);
      const int skills = character_->countLearnedSkills();
      scrollBars_[kCharacterSkillBar].SetRange(skills, kCharacterSkillRows, 278.0f, 12.0f, 1.0f);
      package->GetNodeBase(kRoot, "ScrollBarExternal")->SetVisible(skills > 4, false);
    }
    LayoutNodeButton* info = package->GetNodeButton(kHead, "UnitInformationButton");
    info->SetButtonState(mapUnit_ != nullptr ? 0 : 1);
    info->SetHitTestEnabled(mapUnit_ != nullptr);
    package->SetLoop(false, "switch_mark");
    package->GetNodeSwitch(kRoot, "RightWindowSwitch")
        ->SetSwitchIndex(shownMachine_ != nullptr ? 0 : 1, false);
  }
  SetUnitInfoEnabled(mapUnit_ != nullptr);
  ComputeCount();
  BeginFadeIn();
}

void DetailRightWindow::ComputeCount() {
  if (IsTroopMode()) {
    sectionSize_ = troopSection_ == 1 ? 6 : troopSection_ == 3 ? 8 : 1;
    return;
  }
  if (shownMachine_ != nullptr) {
    switch (tab_) {
      case kWeapons:
        itemCount_ = static_cast<int>(weapons_.size());
        break;
      case kOptionParts:
        itemCount_ = shownMachine_->isSfs() ? 0 : Military::Machine::kPartSlots;
        break;
      case kUnitAbilities:
        itemCount_ = shownMachine_->countActiveAbilities();
        break;
      default:
        itemCount_ = static_cast<int>(extraAbilities_.size());
        break;
    }
  } else if (character_ != nullptr) {
    switch (tab_) {
      case kAbilities:
        itemCount_ = character_->countInnateSkills() + Military::GetAbilitySlotCount();
        break;
      case kCharacterSkills:
        itemCount_ = std::max(character_->countLearnedSkills(), 4);
        break;
      default:
        itemCount_ = mapUnit_ != nullptr ? HoldCount() : 1;
        break;
    }
  } else {
    itemCount_ = 0;
  }
}

void DetailRightWindow::SetTabFocus(bool focused) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || IsTroopMode()) return;
  if (shownMachine_ != nullptr) {
    const char* names[] = {"TopWeaponButton", "TopOptionPartsButton", "TopAbilityButton",
                           "TopSkillButton"};
    for (int i = 0; i < 4; ++i)
      package->GetNodeButton(kMs, names[i])->SetButtonState(focused && i == tab_ ? 2 : 0);
  } else if (character_ != nullptr) {
    const char* names[] = {"TopCharacterAbilityButton", "TopCharacterSkillButton",
                           "TopHoldAbilityButton"};
    for (int i = 0; i < 3; ++i)
      package->GetNodeButton(kChara, names[i])->SetButtonState(focused && i == tab_ ? 2 : 0);
    package->GetNodeButton(kChara, "TopHoldAbilityButton2")
        ->SetButtonState(focused && tab_ == kHoldAbilities ? 2 : 0);
  }
}

void DetailRightWindow::EnsureVisible(int tab) {
  const bool machine = IsMachine();
  const int top = TopOf(machine, tab);
  const int visible = VisibleOf(machine, tab);
  if (top < 0 || visible <= 0) return;
  int& t = scrollTops_[static_cast<size_t>(top)];
  const int row = rows_[static_cast<size_t>(tab)];
  if (row >= t + visible) t = row - visible + 1;
  if (row < t) t = row;
}

void DetailRightWindow::SkillStep(int step) {
  const int count = static_cast<int>(extraAbilities_.size());
  int& row = rows_[kSkills];
  int& top = scrollTops_[kSkillTop];
  row += step;
  if (row < 0) {
    row = std::max(0, count - 1);
    top = std::max(0, count - kSkillIcons);
  } else if (row >= count) {
    row = 0;
    top = 0;
  } else {
    if (row >= top + kSkillIcons) top = row - kSkillIcons + 1;
    if (row < top) top = row;
  }
  PlaySound("sa00130.hqa");
}

void DetailRightWindow::UpdateScrollBars(float dt, bool anyInput) {
  const bool machine = IsMachine();
  if (HasListFocus() && !IsTroopMode() && !anyInput) {
    const int bar = BarOf(machine, tab_);
    const int top = TopOf(machine, tab_);
    if (bar >= 0 && top >= 0) {
      CommonScrollBar& scrollBar = scrollBars_[static_cast<size_t>(bar)];
      // Only a top the pointer moved counts: the bar still holds last
      // frame's top when the keys scrolled the list since.
      const int moved = scrollBar.CheckInput().resultTop;
      int& stored = scrollTops_[static_cast<size_t>(top)];
      if (moved != scrollBar.GetTop() && moved != stored) {
        stored = moved;
        const int visible = VisibleOf(machine, tab_);
        int& row = rows_[static_cast<size_t>(tab_)];
        if (row < stored) row = stored;
        if (row > stored + visible - 1) row = stored + visible - 1;
      }
    }
  }
  scrollBars_[kWeaponBar].Update(scrollTops_[kWeaponTop], dt);
  scrollBars_[kUnitAbilityBar].Update(scrollTops_[kUnitAbilityTop], dt);
  scrollBars_[kCharacterAbilityBar].Update(scrollTops_[kCharacterAbilityTop], dt);
  scrollBars_[kCharacterSkillBar].Update(scrollTops_[kCharacterSkillTop], dt);
}

void DetailRightWindow::Update(float dt) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (state_ != kNotSet) {
    subWindow_->Update(dt, host_ != nullptr && host_->IsAnyInput());
    UpdateScrollBars(dt, host_ != nullptr && host_->IsAnyInput());
    if (weaponNameMarquee_ != nullptr) weaponNameMarquee_->Update(dt);
  }
  auto crossFade = [&](const char* from, const char* to) {
    switchProgress_ = std::min(1.0f, switchProgress_ + timer_ / kSwitchSeconds);
    const float out = std::max(0.0f, (0.5f - switchProgress_) * 2.0f);
    const float in = std::max(0.0f, (switchProgress_ - 0.5f) * 2.0f);
    if (package != nullptr) {
      LayoutAnime::LayoutNodeBase* a = package->GetNodeBase(kRoot, from);
      a->SetAlpha(out, false);
      a->SetScaleY(out);
      LayoutAnime::LayoutNodeBase* b = package->GetNodeBase(kRoot, to);
      b->SetAlpha(in, false);
      b->SetScaleY(in);
    }
    timer_ += dt;
    return switchProgress_ >= 1.0f;
  };
  switch (state_) {
    case kFadingIn:
      timer_ += dt;
      alpha_ = std::min(1.0f, alpha_ + timer_ / kFadeSeconds);
      if (package != nullptr) package->GetNodeBase(kRoot, "Root")->SetAlpha(alpha_, false);
      if (alpha_ >= 1.0f) {
        native::Log("[DetailRightWindow] フェード完了\n");
        state_ = kShown;
      }
      break;
    case kFadingOut:
      alpha_ = std::max(0.01f, alpha_ - timer_ / kFadeSeconds);
      if (package != nullptr) package->GetNodeBase(kRoot, "Root")->SetAlpha(alpha_, false);
      if (alpha_ <= 0.01f) state_ = kHidden;
      timer_ += dt;
      break;
    case kSubWindowOpening:
      if (crossFade("RightWindowSwitch", "SubWindowSwitch")) state_ = kShown;
      break;
    case kSubWindowClosing:
      if (crossFade("SubWindowSwitch", "RightWindowSwitch")) {
        subWindow_->Close();
        state_ = kShown;
      }
      break;
    default:
      break;
  }
}

void DetailRightWindow::ShowPages(LayoutAnime::LayAniPackage* package) const {
  const bool shown = state_ != kHidden;
  const bool detail = subWindow_->IsOpen();
  const bool troop = IsTroopMode();
  const bool lists = shown && !detail && !troop;
  const struct {
    const char* layout;
    bool visible;
  } pages[] = {
      {kMs, lists && shownMachine_ != nullptr},
      {kChara, lists && shownMachine_ == nullptr && character_ != nullptr},
      {kTroop, shown && !detail && troop},
      {RightSubWindow::kWeaponLayout, shown && detail && subWindow_->IsWeaponMode()},
      {RightSubWindow::kListLayout, shown && detail && !subWindow_->IsWeaponMode()},
  };
  for (const auto& page : pages) {
    package->SetVisible(page.visible, page.layout);
    // The pages fade with the window.
    if (page.visible) package->GetNodeBase(page.layout, "Root")->SetAlpha(alpha_, false);
  }
}

void DetailRightWindow::Draw() {
  if (state_ == kNotSet) return;
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot)) {
    ShowPages(package);
    package->Draw();
  }
  if (subWindow_->IsOpen()) {
    subWindow_->DrawListBar();
  } else if (!IsTroopMode()) {
    if (shownMachine_ != nullptr) {
      scrollBars_[kWeaponBar].Draw();
      scrollBars_[kUnitAbilityBar].Draw();
    } else if (character_ != nullptr) {
      scrollBars_[kCharacterAbilityBar].Draw();
      scrollBars_[kCharacterSkillBar].Draw();
    }
  }
}

DetailSelection DetailRightWindow::Decide() {
  DetailSelection selection;
  selection.kind = StatusHistoryEntry::kMachine;
  if (HasListFocus()) {
    if (subWindow_->IsOpen()) return selection;
    const int row = rows_[static_cast<size_t>(tab_)];
    if (shownMachine_ != nullptr) {
      switch (tab_) {
        case kWeapons:
          subWindow_->ShowWeapons(shownMachine_, row, weapons_);
          break;
        case kOptionParts:
          subWindow_->ShowOptionParts(shownMachine_, row);
          break;
        case kUnitAbilities:
          subWindow_->ShowUnitAbilities(shownMachine_, row);
          break;
        default:
          subWindow_->ShowMachineSkills(shownMachine_, row);
          break;
      }
    } else if (character_ != nullptr) {
      switch (tab_) {
        case kAbilities:
          subWindow_->ShowCharacterAbilities(character_, row);
          break;
        case kCharacterSkills:
          subWindow_->ShowCharacterSkills(character_, row);
          break;
        default:
          subWindow_->ShowHoldAbilities(character_, row);
          break;
      }
    }
    if (subWindow_->IsOpen()) {
      switchProgress_ = 0.0f;
      timer_ = 0.0f;
      state_ = kSubWindowOpening;
      PlaySound("sa00010.hqa");
    }
    return selection;
  }
  if (IsTroopMode()) {
    const Military::Member* member = nullptr;
    if (troopSection_ <= 1) {
      member = troopGroup_ != nullptr ? troopGroup_->getWarship() : nullptr;
    } else if (troopSection_ == 2) {
      member = troopLists_[0].empty() ? nullptr : troopLists_[0][0];
    } else {
      const int slot = sectionCursor_[3];
      const auto& list = troopLists_[static_cast<size_t>(1 + slot / 4)];
      member = static_cast<size_t>(slot % 4) < list.size() ? list[static_cast<size_t>(slot % 4)]
                                                           : nullptr;
    }
    if (member == nullptr) {
      PlaySound("sa00070.hqa");
      return selection;
    }
    auto byColumn = [&](int column) {
      if (column == 0) {
        if (!member->isSfs()) selection.record = member->getMachine();
      } else if (column == 1) {
        Military::Character* pilot = member->isSfs() ? nullptr : member->getPilot();
        if (pilot != nullptr && pilot->isRegularCharacter()) {
          selection.record = pilot;
          selection.kind = StatusHistoryEntry::kCharacter;
        }
      } else if (member->isSfs()) {
        selection.record = member->getMachine();
      } else if (const Military::Member* partner = member->getSfsPartner(false)) {
        const GameState::MapUnit* unit = partner->unit;
        if (unit != nullptr && unit->GetHp() > 0) selection.record = partner->getMachine();
      }
    };
    if ((flags_ & kRaidGroup) != 0 || troopSection_ >= 2) {
      byColumn(troopColumn_);
    } else if (troopSection_ == 0) {
      selection.record = member->getMachine();
    } else {
      Military::Character* crew = member->getCharacter(sectionCursor_[1]);
      if (crew != nullptr && crew->isRegularCharacter()) {
        selection.record = crew;
        selection.kind = StatusHistoryEntry::kCharacter;
      }
    }
    if (selection.record != nullptr) PlaySound("sa00010.hqa");
    return selection;
  }
  ComputeCount();
  if (itemCount_ <= 0) return selection;
  flags_ |= kListFocus;
  if (shownMachine_ != nullptr && tab_ == kSkills) flags_ |= kSkillListFocus;
  SetTabFocus(false);
  SetHeadButtonsEnabled(false);
  PlaySound("sa00010.hqa");
  return selection;
}

void DetailRightWindow::Cancel() {
  if (HasListFocus()) {
    if (subWindow_->IsOpen()) {
      switchProgress_ = 0.0f;
      timer_ = 0.0f;
      state_ = kSubWindowClosing;
    } else {
      flags_ &= static_cast<uint8_t>(~(kListFocus | kSkillListFocus));
      SetTabFocus(true);
      SetHeadButtonsEnabled(true);
    }
    PlaySound("sa00040.hqa");
    return;
  }
  if (state_ == kShown && host_ != nullptr) {
    host_->BeginClose(true);
    PlaySound("sa00040.hqa");
  }
}

void DetailRightWindow::HandleVertical(const Input::ButtonState& buttons) {
  int step = 0;
  if (buttons.repeat & 0x04) {
    step = -1;
  } else if (buttons.repeat & 0x10) {
    step = 1;
  }
  if (step == 0) return;
  if (HasListFocus()) {
    if (subWindow_->IsOpen() && state_ == kShown) {
      subWindow_->Step(step);
      return;
    }
    if ((flags_ & kSkillListFocus) || state_ == kSubWindowOpening || state_ == kSubWindowClosing)
      return;
    ComputeCount();
    if (itemCount_ <= 0) return;
    int& row = rows_[static_cast<size_t>(tab_)];
    const int before = row;
    row = ((row + itemCount_ + step) % itemCount_ + itemCount_) % itemCount_;
    EnsureVisible(tab_);
    if (row != before) PlaySound("sa00140.hqa");
    weaponNameMarquee_.reset();
    return;
  }
  if (IsTroopMode()) {
    const bool raid = (flags_ & kRaidGroup) != 0;
    int& slot = sectionCursor_[3];
    const int team = slot / 4;
    switch (troopSection_) {
      case 0:
        if (step > 0) {
          troopSection_ = 2;
        } else {
          troopSection_ = 3;
          slot = team * 4 + 3;
        }
        break;
      case 1: {
        int& crew = sectionCursor_[1];
        if (crew >= 3) {
          if (step > 0) {
            troopSection_ = 2;
          } else {
            crew -= 3;
          }
        } else if (step > 0) {
          crew += 3;
        } else {
          troopSection_ = 3;
          slot = team * 4 + 3;
        }
        break;
      }
      case 2:
        if (step > 0) {
          troopSection_ = 3;
          slot = team * 4;
        } else {
          troopSection_ = 0;
        }
        break;
      default: {
        const int inTeam = slot % 4 + step;
        if (inTeam > 3) {
          if (raid) {
            slot = team * 4;
          } else {
            troopSection_ = 0;
          }
        } else if (inTeam < 0) {
          if (raid) {
            slot = team * 4 + 3;
          } else {
            troopSection_ = 2;
          }
        } else {
          slot = team * 4 + inTeam;
        }
        break;
      }
    }
    ComputeCount();
    RefreshTroopCursor();
    PlaySound("sa00140.hqa");
    return;
  }
  if (BriefingTask::MoveCursorIndex(buttons, 0x04, 0x10, &tab_, tabCount_, true, true, false,
                                    nullptr) != 0)
    SetTabFocus(true);
  PlaySound("sa00140.hqa");
}

bool DetailRightWindow::HandleInput(const Input::ButtonState& buttons) {
  int step = 0;
  if (buttons.repeat & 0x20) {
    step = -1;
  } else if (buttons.repeat & 0x08) {
    step = 1;
  }
  if (step == 0) return false;
  if (HasListFocus()) {
    if (!subWindow_->IsOpen() && (flags_ & kSkillListFocus)) SkillStep(step);
    return false;
  }
  if (!IsTroopMode()) {
    const Military::Machine* record = shownMachine_ != nullptr ? shownMachine_
                                      : character_ != nullptr  ? character_->getMachine()
                                                               : nullptr;
    if (host_ == nullptr || !host_->CanShowCrew(record)) return false;
    PlaySound("sa00130.hqa");
    SetTabFocus(false);
    return true;
  }
  const Military::Member* shown = shownMachine_ != nullptr ? shownMachine_->getMember()
                                  : character_ != nullptr  ? character_->getMember()
                                                           : nullptr;
  const bool canLeave = shown != nullptr && shown->hasRegularPilot();
  bool leave = false;
  int& crew = sectionCursor_[1];
  int& slot = sectionCursor_[3];
  switch (troopSection_) {
    case 0:
      troopSection_ = 1;
      if (step > 0) {
        crew = crew / 3 * 3;
      } else if (canLeave) {
        troopSection_ = 0;
        leave = true;
      } else {
        crew = crew / 3 * 3 + 2;
      }
      break;
    case 1: {
      const int column = crew % 3 + step;
      if (column < 0) {
        troopSection_ = 0;
      } else if (column > 2) {
        if (canLeave) {
          leave = true;
        } else {
          troopSection_ = 0;
        }
      } else {
        crew = crew / 3 * 3 + column;
      }
      break;
    }
    case 2: {
      const int column = troopColumn_ + step;
      if (column < 0 || column > 2) {
        if (canLeave) {
          leave = true;
        } else {
          troopColumn_ = column < 0 ? 2 : 0;
        }
      } else {
        troopColumn_ = column;
      }
      break;
    }
    default: {
      const int team = slot / 4;
      const int column = troopColumn_ + step;
      if (column >= 0 && column <= 2) {
        troopColumn_ = column;
      } else if (team == 1 && column < 0) {
        slot -= 4;
        troopColumn_ = 2;
      } else if (team == 0 && column > 2) {
        slot += 4;
        troopColumn_ = 0;
      } else if (canLeave) {
        leave = true;
      } else {
        slot = team == 0 ? slot + 4 : slot - 4;
        troopColumn_ = team == 0 ? 2 : 0;
      }
      break;
    }
  }
  if (!leave) flags_ |= kCursorShown;
  ComputeCount();
  RefreshTroopCursor();
  PlaySound("sa00130.hqa");
  return leave;
}

void DetailRightWindow::ResetCursor(bool fromLeft) {
  if (IsTroopMode()) {
    if (flags_ & kRaidGroup) troopSection_ = 3;
    if (troopSection_ == 2) {
      troopColumn_ = fromLeft ? 0 : 2;
    } else if (troopSection_ == 3) {
      troopColumn_ = fromLeft ? 0 : 2;
      sectionCursor_[3] = (fromLeft ? 0 : 4) + sectionCursor_[3] % 4;
    } else if (fromLeft) {
      troopSection_ = 0;
    } else {
      troopSection_ = 1;
      sectionCursor_[1] = sectionCursor_[1] / 3 * 3 + 2;
    }
    ComputeCount();
    RefreshTroopCursor();
  } else {
    for (int& cursor : sectionCursor_) cursor = std::max(cursor, 0);
    SetTabFocus(true);
  }
  flags_ |= kCursorShown;
}

void DetailRightWindow::ClearCursor() {
  SetTabFocus(false);
  flags_ &= static_cast<uint8_t>(~kCursorShown);
}

int32_t DetailRightWindow::GetCursor() const {
  if (IsTroopMode())
    return troopSection_ * 100 + sectionCursor_[static_cast<size_t>(troopSection_)] * 10 +
           troopColumn_;
  return tab_;
}

void DetailRightWindow::SetCursor(int32_t code) {
  if (IsTroopMode()) {
    if (code >= 0) {
      troopSection_ = (flags_ & kRaidGroup) ? 3 : std::clamp(code / 100, 0, 3);
      sectionCursor_[static_cast<size_t>(troopSection_)] = code / 10 % 10;
      troopColumn_ = std::clamp(code % 10, 0, 2);
      RefreshTroopCursor();
      flags_ |= kCursorShown;
    }
    return;
  }
  if (code >= 0) {
    tab_ = std::min(code, tabCount_ - 1);
    SetTabFocus(true);
  } else {
    SetTabFocus(false);
  }
}

void DetailRightWindow::RefreshTroopCursor() {
  if (!IsTroopMode() || troopGroup_ == nullptr) return;
  ComputeCount();
  int& cursor = sectionCursor_[static_cast<size_t>(troopSection_)];
  cursor = std::clamp(cursor, 0, sectionSize_ - 1);
  const Military::Member* member = nullptr;
  int crew = 0;
  if (troopSection_ <= 1) {
    member = troopGroup_->getWarship();
    if (troopSection_ == 1) crew = cursor;
  } else if (troopSection_ == 2) {
    member = troopLists_[0].empty() ? nullptr : troopLists_[0][0];
  } else {
    const auto& list = troopLists_[static_cast<size_t>(1 + cursor / 4)];
    member = static_cast<size_t>(cursor % 4) < list.size() ? list[static_cast<size_t>(cursor % 4)]
                                                           : nullptr;
  }
  ShowSimpleStatus(member, crew);
}

void DetailRightWindow::ShowSimpleStatus(const Military::Member* member, int crewIndex) {
  if (!IsTroopMode()) return;
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  const bool deployed = member != nullptr && member->isCrewed() && member->unit != nullptr &&
                        member->unit->GetHp() > 0 && member->unit->IsDeployed();
  if (package == nullptr) return;
  package->GetNodeBase(kRoot, "SimpleStatusExternal")->SetVisible(deployed, false);
  // The page's own copy of the panel: the package of that name the
  // manager holds is the map's unit status window, which stays its own.
  if (deployed)
    TMap::SimpleStatus::SetupStatus(package->FindSubPackage(TMap::SimpleStatus::kLayout),
                                    member->getMachine(), member->getCharacter(crewIndex));
}

void DetailRightWindow::BuildTroopLists() {
  for (auto& list : troopLists_) list.clear();
  if (troopGroup_ == nullptr) return;
  auto deployed = [](const Military::Member* m) {
    return m != nullptr && m->isCrewed() && m->unit != nullptr && m->unit->GetHp() > 0 &&
           m->unit->IsDeployed();
  };
  if (troopGroup_->isRaid()) {
    for (int n = 1; n <= 8; ++n) {
      const Military::Member* member = troopGroup_->getOccupiedTeamMember(n);
      if (!deployed(member)) continue;
      (troopLists_[1].size() < 4 ? troopLists_[1] : troopLists_[2]).push_back(member);
    }
  } else {
    const Military::Member* master = troopGroup_->getMaster();
    const Military::Member* partner = master != nullptr ? master->getSfsPartner(false) : nullptr;
    troopLists_[0].push_back(deployed(master) ? master : deployed(partner) ? partner : nullptr);
    for (int t = 0; t < 2; ++t) {
      const Military::GroupTeam* team = troopGroup_->getTeam(t);
      if (team == nullptr) continue;
      for (int slot = 0; slot < Military::kTeamSlots; ++slot) {
        const Military::Member* member = team->getMember(slot, true);
        const Military::Member* sfs = team->getSfsMember(slot);
        if (deployed(member)) {
          troopLists_[static_cast<size_t>(1 + t)].push_back(member);
        } else if (deployed(sfs)) {
          troopLists_[static_cast<size_t>(1 + t)].push_back(sfs);
        }
      }
    }
  }
  for (size_t t = 1; t < 3; ++t)
    troopLists_[t].resize(std::max<size_t>(troopLists_[t].size(), 4), nullptr);
}

// ---- The troop grid ----------------------------------------------------------

namespace {

// The loop's current repetition, 0 when the layout has no such loop.
int LoopIndexOf(LayoutAnime::LayAniPackage* package, const char* name) {
  auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kTroop, name);
  return loop != nullptr ? loop->GetCurrentIndex() : 0;
}

int LoopCountOf(LayoutAnime::LayAniPackage* package, const char* name) {
  auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kTroop, name);
  return loop != nullptr ? loop->GetLoopCount() : 0;
}

// "MasterSizeSwitch"/"MemberSizeSwitch": 1 for size class 5, 2 for 6.
int SizeChild(const Military::Member* member) {
  if (member == nullptr) return 0;
  const uint8_t size = member->getSizeClass();
  return size == 5 ? 1 : size == 6 ? 2 : 0;
}

bool HasHp(const Military::Member* member) {
  return member != nullptr && member->unit != nullptr && member->unit->GetHp() > 0;
}

// On the map: crewed, with a unit that has HP and is deployed.
bool IsDeployedMember(const Military::Member* member) {
  return HasHp(member) && member->isCrewed() && member->unit->IsDeployed();
}

}  // namespace

const Military::Member* DetailRightWindow::TeamMember(int slot) const {
  if (slot < 0 || slot >= 8) return nullptr;
  const auto& list = troopLists_[static_cast<size_t>(1 + slot / 4)];
  const size_t index = static_cast<size_t>(slot % 4);
  return index < list.size() ? list[index] : nullptr;
}

void DetailRightWindow::ShowMemberChip(const char* name, const Military::Member* member,
                                       int column) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kTroop, name);
  Database::SpecId icon;
  if (member != nullptr) {
    if (column == 0) {
      if (!member->isSfs()) icon = member->getMachineSpecId();
    } else if (column == 1) {
      if (!member->isSfs()) icon = member->getPilotPictureId();
    } else if (member->isSfs()) {
      icon = member->getMachineSpecId();
    } else if (const Military::Member* partner = member->getSfsPartner(false)) {
      if (HasHp(partner)) icon = partner->getMachineSpecId();
    }
  }
  chip->SetVisible(!icon.IsNone(), false);
  if (!icon.IsNone())
    chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(icon)), true);
}

void DetailRightWindow::FillWarship(LayoutNodeFolder*) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  const Military::Member* warship = troopGroup_ != nullptr ? troopGroup_->getWarship() : nullptr;
  const bool deployed = IsDeployedMember(warship);
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kTroop, "WarshipChip");
  chip->SetVisible(deployed, false);
  if (deployed) {
    chip->SetTextureRef(
        Drawing::TextureCache::Get(Database::formatSpecId(warship->getMachineSpecId())), true);
  }
  const bool cursor = (flags_ & kCursorShown) != 0;
  package->GetNodeButton(kTroop, "WarshipButton")
      ->SetButtonState(cursor && troopSection_ == 0 ? 2 : 0);
}

void DetailRightWindow::FillCrew(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  const int slot =
      LoopIndex(loop) + LoopIndexOf(package, "CrewLoopV") * LoopCountOf(package, "CrewLoopH");
  const Military::Member* warship = troopGroup_ != nullptr ? troopGroup_->getWarship() : nullptr;
  const bool deployed = IsDeployedMember(warship);
  const Military::Character* crew = deployed ? warship->getCharacter(slot) : nullptr;
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kTroop, "CrewChip");
  chip->SetVisible(crew != nullptr, false);
  if (crew != nullptr) {
    chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(crew->getPictureId())),
                        true);
  }
  const bool cursor = (flags_ & kCursorShown) != 0;
  package->GetNodeButton(kTroop, "CrewButton")
      ->SetButtonState(cursor && troopSection_ == 1 && sectionCursor_[1] == slot ? 2 : 0);
}

void DetailRightWindow::FillMaster(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  const int column = LoopIndex(loop);
  const Military::Member* master = troopLists_[0].empty() ? nullptr : troopLists_[0][0];
  ShowMemberChip("MasterChip", master, column);
  package->GetNodeSwitch(kTroop, "MasterSizeSwitch")->SetSwitchIndex(SizeChild(master), false);
  const bool cursor = (flags_ & kCursorShown) != 0;
  package->GetNodeButton(kTroop, "MasterButton")
      ->SetButtonState(cursor && troopSection_ == 2 && troopColumn_ == column ? 2 : 0);
}

void DetailRightWindow::FillTeam(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  const int team = LoopIndex(loop);
  package->GetNodeSwitch(kTroop, "TeamTextSwitch")
      ->SetSwitchIndex(team + ((flags_ & kRaidGroup) != 0 ? 2 : 0), false);
}

void DetailRightWindow::FillMemberRow(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  const int slot = LoopIndexOf(package, "TeamLoop") * 4 + LoopIndex(loop);
  package->GetNodeSwitch(kTroop, "MemberSizeSwitch")
      ->SetSwitchIndex(SizeChild(TeamMember(slot)), false);
}

void DetailRightWindow::FillMemberChip(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  const int slot = LoopIndexOf(package, "TeamLoop") * 4 + LoopIndexOf(package, "MemberLoop");
  const int column = LoopIndex(loop);
  ShowMemberChip("MemberChip", TeamMember(slot), column);
  const bool cursor = (flags_ & kCursorShown) != 0;
  package->GetNodeButton(kTroop, "MemberButton")
      ->SetButtonState(
          cursor && troopSection_ == 3 && sectionCursor_[3] == slot && troopColumn_ == column ? 2
                                                                                              : 0);
}

void DetailRightWindow::OnTroopEnter(LayoutNodeButton* button) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (!IsTroopMode() || package == nullptr || button == nullptr) return;
  if (host_ != nullptr) host_->SetFocus(true);
  troopSection_ = std::clamp(button->GetButtonNumber(), 0, 3);
  if ((flags_ & kRaidGroup) != 0) troopSection_ = 3;
  ComputeCount();
  switch (troopSection_) {
    case 1:
      sectionCursor_[1] = LoopIndexOf(package, "CrewLoopH") +
                          LoopIndexOf(package, "CrewLoopV") * LoopCountOf(package, "CrewLoopH");
      break;
    case 2:
      troopColumn_ = LoopIndexOf(package, "MasterLoop");
      break;
    case 3:
      sectionCursor_[3] = LoopIndexOf(package, "TeamLoop") * LoopCountOf(package, "MemberLoop") +
                          LoopIndexOf(package, "MemberLoop");
      troopColumn_ = LoopIndexOf(package, "MemberChipLoop");
      break;
    default:
      break;
  }
  RefreshTroopCursor();
  PlaySound("sa00130.hqa");
}

uint8_t DetailRightWindow::SetTroopMode(bool on) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (HasListFocus() || package == nullptr) return flags_;
  const bool before = IsTroopMode();
  if (!on) {
    package->GetNodeSwitch(kRoot, "RightWindowSwitch")
        ->SetSwitchIndex(shownMachine_ != nullptr ? 0 : 1, false);
    package->GetNodeSwitch(kRoot, "UnitInformationSwitch")->SetSwitchIndex(0, false);
    package->GetNodeBase(kRoot, "SimpleStatusExternal")->SetVisible(false, false);
    flags_ &= static_cast<uint8_t>(~kTroopShown);
  } else if (flags_ & kUnitInfoAllowed) {
    troopGroup_ =
        shownMachine_ != nullptr ? shownMachine_->getGroup()
        : character_ != nullptr
            ? (character_->getMember() != nullptr ? character_->getMember()->getGroup() : nullptr)
            : nullptr;
    if (troopGroup_ != nullptr) {
      package->GetNodeSwitch(kRoot, "RightWindowSwitch")->SetSwitchIndex(2, false);
      package->GetNodeSwitch(kRoot, "UnitInformationSwitch")->SetSwitchIndex(1, false);
      flags_ |= kTroopShown;
      const bool raid = troopGroup_->isRaid();
      flags_ = static_cast<uint8_t>(raid ? flags_ | kRaidGroup : flags_ & ~kRaidGroup);
      package->GetNodeBase(kTroop, "IsWsGroup")->SetVisible(!raid, false);
      package->GetNodeBase(kTroop, "TeamLoop")->SetPositionY(raid ? 0.0f : 240.0f, false);
      if (raid) troopSection_ = 3;
      ComputeCount();
      BuildTroopLists();
      if (host_ != nullptr && host_->GetActiveWindow() == this) {
        flags_ |= kCursorShown;
      } else {
        flags_ &= static_cast<uint8_t>(~kCursorShown);
      }
      RefreshTroopCursor();
    }
  }
  if (before != IsTroopMode() && (flags_ & kUnitInfoAllowed))
    package->PlayAnime(1, true, "switch_mark", false, false, 0.0f, 1.0f);
  SetTabFocus(host_ != nullptr && host_->GetActiveWindow() == this);
  return flags_;
}

void DetailRightWindow::SetUnitInfoEnabled(bool on) {
  flags_ = static_cast<uint8_t>(on ? flags_ | kUnitInfoAllowed : flags_ & ~kUnitInfoAllowed);
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  LayoutNodeButton* button = package->GetNodeButton(kHead, "UnitInformationButton");
  button->SetButtonState(on ? 0 : 1);
  button->SetHitTestEnabled(on);
  package->GetNodeSwitch(kRoot, "UnitInformationSwitch")
      ->SetSwitchIndex(on ? (IsTroopMode() ? 1 : 0) : 2, false);
}

void DetailRightWindow::RefreshDevelop() {
  const bool allowed =
      shownMachine_ != nullptr &&
      Database::MachineDevelopList::Find(shownMachine_->getSpecId()).GetEntryCount() > 0;
  flags_ = static_cast<uint8_t>(allowed ? flags_ | kDevelopAllowed : flags_ & ~kDevelopAllowed);
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot)) {
    package->GetNodeButton(kHead, "DevelopButton")->SetButtonState(allowed ? 0 : 1);
    package->GetNodeBase(kHead, "IsVisibleDevelop")->SetVisible(allowed, false);
  }
}

void DetailRightWindow::RefreshProfile() {
  bool allowed = false;
  if (shownMachine_ != nullptr) {
    allowed = !shownMachine_->spec.GetProfileId().IsNone();
  } else if (character_ != nullptr) {
    allowed = !character_->spec.GetSecondId().IsNone() || character_->isMyCharacter();
  }
  flags_ = static_cast<uint8_t>(allowed ? flags_ | kProfileAllowed : flags_ & ~kProfileAllowed);
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot))
    package->GetNodeBase(kHead, "IsVisibleProfile")->SetVisible(allowed, false);
}

void DetailRightWindow::SetHeadButtonsEnabled(bool on) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  package->SetInputEnable(on, true, kHead);
  const struct {
    const char* name;
    uint8_t flag;
  } buttons[] = {{"ProfileButton", kProfileAllowed},
                 {"UnitInformationButton", kUnitInfoAllowed},
                 {"DevelopButton", kDevelopAllowed}};
  for (const auto& b : buttons)
    package->GetNodeButton(kHead, b.name)->SetButtonState(on && (flags_ & b.flag) ? 0 : 1);
}

void DetailRightWindow::OnHeadButton(int id) {
  if (host_ == nullptr) return;
  if (id == 1) {
    if (flags_ & kProfileAllowed) host_->OpenProfile();
  } else if (id == 2) {
    if (IsTroopMode()) {
      SetTroopMode(false);
      PlaySound("sa00010.hqa");
    } else if (flags_ & kUnitInfoAllowed) {
      SetTroopMode(true);
      PlaySound("sa00010.hqa");
      host_->RefreshSimpleStatus(0);
    }
  } else {
    host_->OpenDevelopFromTop();
  }
}

void DetailRightWindow::OnTabEnter(int tab) {
  if (state_ != kShown || HasListFocus() || host_ == nullptr) return;
  host_->SetFocus(true);
  tab_ = std::clamp(tab, 0, tabCount_ - 1);
  SetTabFocus(true);
}

void DetailRightWindow::OnRowEnter(int list, int index) {
  if (!HasListFocus()) return;
  const bool machine = IsMachine();
  if (machine && list >= 0 && list <= 3 && list == tab_) {
    const int top = TopOf(true, list);
    rows_[static_cast<size_t>(list)] =
        index + (top >= 0 ? scrollTops_[static_cast<size_t>(top)] : 0);
  } else if (!machine && (list == 4 || list == 5) && list - 4 == tab_) {
    const int top = TopOf(false, list - 4);
    rows_[static_cast<size_t>(list - 4)] = index + scrollTops_[static_cast<size_t>(top)];
  }
}

int32_t DetailRightWindow::GetInformationId() const {
  if (IsTroopMode()) return 3651;
  if (shownMachine_ != nullptr) {
    const bool warship = shownMachine_->isWarship();
    if (!HasListFocus()) return warship ? 3970 : 4030;
    switch (tab_) {
      case kWeapons:
        return warship ? 4020 : 4070;
      case kOptionParts:
        return warship ? 3980 : 4050;
      case kUnitAbilities:
        return warship ? 3990 : 4060;
      default:
        return 3991;
    }
  }
  if (character_ != nullptr) {
    if (!HasListFocus()) return 3940;
    return tab_ == kAbilities ? 3960 : tab_ == kCharacterSkills ? 3950 : 3961;
  }
  return 4030;
}

bool DetailRightWindow::CanDevelop() const {
  return (flags_ & kDevelopAllowed) && !HasListFocus() && !subWindow_->IsOpen();
}

bool DetailRightWindow::CanProfile() const {
  return (flags_ & kProfileAllowed) && !HasListFocus() && !subWindow_->IsOpen();
}

bool DetailRightWindow::CanToggleTroop() const {
  return (flags_ & kUnitInfoAllowed) && !HasListFocus();
}

// ---- Rows ----------------------------------------------------------------------

void DetailRightWindow::FillWeapon(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || shownMachine_ == nullptr) return;
  const int row = scrollTops_[kWeaponTop] + LoopIndex(loop);
  const bool has = row >= 0 && row < static_cast<int>(weapons_.size());
  const Military::MachineWeapon weapon =
      has ? weapons_[static_cast<size_t>(row)] : Military::MachineWeapon();
  auto text = [&](const char* node) { return package->GetNodeText(kMs, node); };
  LayoutAnime::LayoutNodeSprite* chip = package->GetNodeSprite(kMs, "WeaponChip");
  chip->SetVisible(has, false);
  if (!has) return;
  char icon[8];
  std::snprintf(icon, sizeof(icon), "wp%02d", weapon.getIconKind() % 100);
  chip->SetTextureRef(Drawing::TextureCache::Get(icon), true);
  LayoutAnime::LayoutNodeText* name = text("WeaponName");
  name->SetText(weapon.spec.GetName(), false);
  const bool focused = HasListFocus() && tab_ == kWeapons && rows_[kWeapons] == row;
  if (focused) {
    if (weaponNameMarquee_ == nullptr) {
      weaponNameMarquee_ = std::make_unique<ScrollText>(name, 100.0f, true);
      weaponNameMarquee_->Setup(0.0f);
      weaponNameMarquee_->Reset();
    }
  }
  const uint8_t tension = weapon.spec.GetTensionRequirement();
  const bool waived =
      mapUnit_ != nullptr && (mapUnit_->GetAbilityStateWord() & GameState::kTensionWaived);
  LayoutAnime::LayoutNodeText* tensionText = text("TensionWeapon");
  tensionText->SetVisible(tension != 0 && !waived, false);
  tensionText->SetStringId(tension == 5 ? 105740 : 105730, false);
  package->GetNodeBase(kMs, "MapWeapon")->SetVisible(false, false);
  const bool mapWeapon = weapon.isMapWeapon();
  package->GetNodeBase(kMs, "RangeTextFolder")->SetVisible(!mapWeapon, false);
  text("MinRange")->SetTextString(FullWidth(weapon.getMinRange()), false);
  text("MaxRange")->SetTextString(FullWidth(weapon.getMaxRange()), false);
  const bool random = mapWeapon && weapon.getMapWeaponType() == 1;
  LayoutAnime::LayoutNodeText* randomText = text("RandomText");
  randomText->SetVisible(random, false);
  if (random) {
    std::string format(Database::GetMessageText(100685));
    const size_t at = format.find("%d");
    if (at != std::string::npos)
      format.replace(at, 2, std::to_string(weapon.getMapWeaponSubType()));
    randomText->SetTextString(format, false);
  }
  text("PowerValue")->SetTextString(FullWidth(weapon.getPower(false)), false);
  text("ConsumeEN")->SetTextString(FullWidth(weapon.getConsumeEn()), false);
  text("ConsumeMP")->SetTextString(FullWidth(weapon.getConsumeMp()), false);
  package->GetNodeSwitch(kMs, "FXSwitch")
      ->SetSwitchIndex(weapon.getAttribute() == 0 ? 1 : 0, false);
  package->GetNodeButton(kMs, "WeaponButton")->SetButtonState(focused ? 2 : 0);
}

void DetailRightWindow::FillOptionPart(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || shownMachine_ == nullptr) return;
  const int n = LoopIndex(loop);
  const Military::OptionPart* part = shownMachine_->getOptionPart(n);
  const bool shown = part != nullptr && part->isActive();
  package->GetNodeSwitch(kMs, "OptionPartsNameSwitch")->SetSwitchIndex(shown ? 0 : 1, false);
  if (shown) package->GetNodeText(kMs, "OptionPartsName")->SetText(part->getName(), false);
  const bool focused = HasListFocus() && tab_ == kOptionParts && rows_[kOptionParts] == n;
  package->GetNodeButton(kMs, "OptionPartsButton")->SetButtonState(focused ? 2 : 0);
}

void DetailRightWindow::FillUnitAbility(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || shownMachine_ == nullptr) return;
  const int n = scrollTops_[kUnitAbilityTop] + LoopIndex(loop);
  const Military::OptionPart ability = shownMachine_->getActiveAbility(n + 1);
  const bool has = static_cast<bool>(ability.spec);
  package->GetNodeSwitch(kMs, "UnitAbilityNameSwitch")->SetSwitchIndex(has ? 0 : 1, false);
  if (has) {
    package->GetNodeText(kMs, "UnitAbilityName")->SetText(ability.getName(), false);
    const uint16_t id = ability.getAbilityId();
    package->GetNodeSwitch(kMs, "IconStatusSwitch")
        ->SetSwitchIndex(id == 20   ? 1
                         : id == 30 ? 2
                         : id == 40 ? 3
                                    : 0,
                         false);
  }
  const bool focused = HasListFocus() && tab_ == kUnitAbilities && rows_[kUnitAbilities] == n;
  package->GetNodeButton(kMs, "AbilityButton")->SetButtonState(focused ? 2 : 0);
}

void DetailRightWindow::FillMachineSkill(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr) return;
  const int n = scrollTops_[kSkillTop] + LoopIndex(loop);
  LayoutAnime::LayoutNodeSprite* icon = package->GetNodeSprite(kMs, "SkillIcon");
  const bool has = n >= 0 && n < static_cast<int>(extraAbilities_.size());
  icon->SetVisible(has, false);
  if (has) {
    icon->SetTextureRef(
        Drawing::TextureCache::GetSkillIcon(extraAbilities_[static_cast<size_t>(n)].GetCode()),
        true);
  }
  const bool focused = HasListFocus() && tab_ == kSkills && rows_[kSkills] == n;
  package->GetNodeButton(kMs, "SkillButton")->SetButtonState(focused ? 2 : 0);
}

void DetailRightWindow::FillCharacterAbility(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || character_ == nullptr) return;
  const int r = scrollTops_[kCharacterAbilityTop] + LoopIndex(loop);
  const int own = character_->countInnateSkills();
  const Military::SkillRef ability =
      r < own ? character_->getInnateSkillByNumber(r + 1) : character_->getEquippedAbility(r - own);
  const bool has = !ability.isEmpty();
  package->GetNodeSwitch(kChara, "AbilityNameSwitch")->SetSwitchIndex(has ? 0 : 1, false);
  if (has) package->GetNodeText(kChara, "AbilityName")->SetText(ability.getName(), false);
  package->GetNodeSwitch(kChara, "CharacterAbilityStatus")
      ->SetSwitchIndex(!has      ? 0
                       : r < own ? 2
                                 : 1,
                       false);
  package->GetNodeBase(kChara, "IsDisabledAbility")
      ->SetVisible(has && character_->getMember() != nullptr && !ability.isEffective(), false);
  package->GetNodeBase(kChara, "NewText")->SetVisible(false, false);
  const bool focused = HasListFocus() && tab_ == kAbilities && rows_[kAbilities] == r;
  package->GetNodeButton(kChara, "AbilityButton")->SetButtonState(focused ? 2 : 0);
}

void DetailRightWindow::FillCharacterSkill(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || character_ == nullptr) return;
  const int n = scrollTops_[kCharacterSkillTop] + LoopIndex(loop);
  const Military::SkillRef skill = character_->getLearnedSkill(n);
  const bool has = !skill.isEmpty();
  package->GetNodeSwitch(kChara, "SkillNameSwitch")->SetSwitchIndex(has ? 0 : 1, false);
  LayoutAnime::LayoutNodeSprite* icon = package->GetNodeSprite(kChara, "SkillIcon");
  icon->SetVisible(has, false);
  if (has) {
    package->GetNodeText(kChara, "SkillName")->SetText(skill.getName(), false);
    icon->SetTextureRef(Drawing::TextureCache::GetSkillIcon(skill.getEffectCode()), true);
  }
  const Military::Member* member = character_->getMember();
  const bool player = member != nullptr && Army::indexOf(member->getArmy()) == 0;
  package->GetNodeBase(kChara, "SkillSetFolder")
      ->SetVisible(has && player && character_->selectedSkill == n, false);
  const bool focused = HasListFocus() && tab_ == kCharacterSkills && rows_[kCharacterSkills] == n;
  package->GetNodeButton(kChara, "SkillButton")->SetButtonState(focused ? 2 : 0);
}

void DetailRightWindow::FillDestroyCount(LayoutNodeFolder*) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || character_ == nullptr) return;
  const int32_t count = character_->getTotalDestroyCount();
  LayoutAnime::LayoutNodeText* number = package->GetNodeText(kChara, "DestroyEnemyNumber");
  if (count < 0) {
    number->SetText(Database::GetMessageText(100922), false);
  } else {
    number->SetTextString(FullWidth(count), false);
  }
  package->GetNodeText(kChara, "DestroyEnemyTitle")->SetStringId(109103, false);
}

void DetailRightWindow::FillHoldAbility(LayoutNodeFolder* loop) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kRoot);
  if (package == nullptr || mapUnit_ == nullptr) return;
  const int n = LoopIndex(loop);
  const Database::AbilityRecord hold = mapUnit_->GetHoldAbility(n == 0 ? 0 : 1);
  package->GetNodeText(kChara, "HoldAbilityName")
      ->SetText(hold ? Database::FindAbilityEffect(hold.GetId()).GetName() : "", false);
}

}  // namespace CommonLayout
