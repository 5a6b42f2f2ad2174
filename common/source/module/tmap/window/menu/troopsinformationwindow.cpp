// The troops information window: its steps, input, rows and detail area.
// The lists it shows are built in troopsinformation.cpp.
#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/unitgauge.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/sally/sallypackage.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;

constexpr const char* kTroopsTable = TroopsInformation::kLayoutName;
constexpr const char* kTroopsRowLayout = "oneUnitTable";
constexpr int32_t kTroopsTimingFadeIn = 0;
constexpr int32_t kTroopsTimingFadeOut = 1;
// Pad bits the list reads.
constexpr uint32_t kTroopsPadUp = 0x04;
constexpr uint32_t kTroopsPadNextPage = 0x08;
constexpr uint32_t kTroopsPadDown = 0x10;
constexpr uint32_t kTroopsPadPreviousPage = 0x20;
constexpr uint32_t kTroopsPadStatus = 0x40;
constexpr uint32_t kTroopsPadDecide = 0x80;
constexpr uint32_t kTroopsPadCancel = 0x100;
constexpr uint32_t kTroopsPadPreviousArmy = 0x400;
constexpr uint32_t kTroopsPadNextArmy = 0x800;
constexpr uint16_t kTroopsSystemMenuType = 20;
// Row slots: the first row's y, a row's height, a group header's room, and
// where the list area ends for the next row (lower with a header).
constexpr float kTroopsRowsTop = 68.0f;
constexpr float kTroopsRowHeight = 74.0f;
constexpr float kTroopsHeaderHeight = 40.0f;
constexpr float kTroopsRowsLimit = 724.0f;
constexpr float kTroopsRowsLimitHeader = 684.0f;
constexpr float kTroopsJumpSeconds = 0.01f;
constexpr float kTroopsScrollLength = 714.0f;
constexpr float kTroopsScrollMinThumb = 12.0f;
constexpr float kTroopsMarqueeSpeed = 100.0f;
// The placeholder for a value that does not apply.
constexpr int32_t kTroopsPlaceholderText = 100922;
// The aptitude letters D..S.
constexpr int32_t kTroopsAptitudeText = 100915;
constexpr const char* kTroopsAptitudeNodes[] = {"SpaceValue", "SkyValue", "GroundValue",
                                                "SurfaceValue", "WaterValue"};
constexpr int kTroopsEnemyArmyFirst = 3;
// The pilot's stats in the detail area, in the order of their texts.
struct TroopsStatNode {
  const char* node;
  int stat;
};
constexpr TroopsStatNode kTroopsStatNodes[] = {
    {"CommandValue", Military::Character::kCommand},
    {"ShootingValue", Military::Character::kShot},
    {"FightValue", Military::Character::kMartial},
    {"CharacterDefenseValue", Military::Character::kDefense},
    {"ReactionValue", Military::Character::kResponse},
    {"AwakeValue", Military::Character::kAwake},
    {"AssistanceValue", Military::Character::kAssistance},
    {"CommunicationValue", Military::Character::kCommunication},
    {"MaintenanceValue", Military::Character::kMaintenance},
    {"SteeringValue", Military::Character::kSteering},
    {"CharmValue", Military::Character::kCharm}};
// The get gauge's full width, and its readings that are not a share.
constexpr float kTroopsGetGaugeWidth = 86.0f;
// The gauges' sizes: experience, tension, and the rows' HP and EN.
constexpr dav::math::Size2 kTroopsExpGauge{86.0f, 8.0f};
constexpr dav::math::Size2 kTroopsTensionGauge{173.0f, 8.0f};
constexpr dav::math::Size2 kTroopsHpGauge{182.0f, 10.0f};
constexpr dav::math::Size2 kTroopsEnGauge{92.0f, 10.0f};
constexpr uint8_t kTroopsGetComplete = 253;
constexpr uint8_t kTroopsGetNotGuest = 254;
constexpr uint8_t kTroopsGetNoEntry = 255;
// The tension texts: levels 0..3 on the normal plate, 4 and 5 on the high.
constexpr int32_t kTroopsNormalTensionText = 105690;
constexpr int32_t kTroopsHighTensionText = 105730;
constexpr int kTroopsHighTensionLevel = 4;
// The detail area's team line: a warship, a group's master (or a member
// in no team), the first or second team, no group (or a raid group).
constexpr int kTeamTextWarship = 0;
constexpr int kTeamTextMaster = 1;
constexpr int kTeamTextFirstTeam = 2;
constexpr int kTeamTextNoGroup = 4;

void PlayTroopsSe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool TroopsIsEnemyArmy(int army) { return army >= kTroopsEnemyArmyFirst; }

int TroopsArmyOf(const Unit* u) {
  return u != nullptr && u->GetForce() != nullptr ? static_cast<int>(Army::indexOf(u->GetForce()))
                                                  : -1;
}

bool TroopsHasFinished(const Unit* u) { return (u->state & Unit::kStateFinished) != 0; }

std::string TroopsMessageText(int32_t id) {
  const char* text = Database::GetMessageText(id);
  return text != nullptr ? text : "";
}

std::string TroopsPlaceholder() { return TroopsMessageText(kTroopsPlaceholderText); }

std::string TroopsNumber(int32_t value) { return ToFullWidthNumber(value, 0); }

void TroopsSetText(LayAniPackage* package, const char* layout, const char* node,
                   const std::string& text) {
  if (auto* n = package->GetNodeText(layout, node)) n->SetTextString(text, false);
}

void TroopsShowNode(LayAniPackage* package, const char* layout, const char* node, bool visible) {
  if (auto* n = package->FindNode(layout, node)) n->SetVisible(visible, true);
}

void TroopsSetSwitch(LayAniPackage* package, const char* layout, const char* node, int index) {
  if (auto* s = package->GetNodeSwitch(layout, node)) s->SetSwitchIndex(index, false);
}

// The unit the machine columns describe: on the platform page the
// carrier platform the unit rides, else the unit.
const Unit* TroopsMachineShown(const Unit* u, uint8_t page) {
  return page == TroopsInformation::kPagePlatform && u->mount != nullptr ? u->mount : u;
}

const Military::Machine* TroopsMachineRecordOf(const Unit* u) {
  const Military::Member* member = u->GetMember();
  return member != nullptr ? member->getMachine() : nullptr;
}

// The machine chip (of the carrier platform the unit rides on the pilot
// and platform pages) and the pilot's picture chip.
void TroopsSetChips(LayAniPackage* package, const char* layout, const Unit* u, uint8_t page) {
  const Unit* m = page != TroopsInformation::kPageMachine && u->mount != nullptr ? u->mount : u;
  const Military::Machine* machine = TroopsMachineRecordOf(m);
  const Database::SpecId machineId = machine != nullptr ? machine->getSpecId() : Database::SpecId{};
  ShowSpecChip(package, layout, "UnitChip", machine != nullptr ? &machineId : nullptr);
  const Military::Member* member = u->GetMember();
  const Database::SpecId pictureId =
      member != nullptr ? member->getPilotPictureId() : Database::SpecId{};
  ShowSpecChip(package, layout, "CharacterChip", pictureId.IsNone() ? nullptr : &pictureId);
}

// The marks of the stage's settings: the unit whose loss ends the stage
// and the secret leader.
void TroopsShowMarks(LayAniPackage* package, const char* layout, const Unit* u) {
  TroopsShowNode(package, layout, "IsBikkuri",
                 (u->settings.flags & Setting1::kFlagGameOverMark) != 0);
  TroopsShowNode(package, layout, "SecretLeaderExternal",
                 (u->settings.flags & Setting1::kFlagSecretLeader) != 0);
}

// The get gauge of a guest unit, shown on the machine page; units outside
// the guest army (or without a gauge entry) show none.
void TroopsSetGetGauge(LayAniPackage* package, const char* layout, const Unit* u, uint8_t page) {
  const uint8_t g = u->GetGetGaugePercent();
  if (g == kTroopsGetNotGuest || g == kTroopsGetNoEntry) {
    TroopsShowNode(package, layout, "IsVisibleGet", false);
    return;
  }
  const int percent = g == kTroopsGetComplete ? 100 : g >= 128 ? 0 : g;
  if (LayoutAnime::LayoutNodeFillRect* gauge = package->GetNodeFillRect(layout, "GetGauge")) {
    gauge->SetSize(static_cast<float>(percent) * kTroopsGetGaugeWidth / 100.0f,
                   gauge->GetSize().height, false);
  }
  TroopsSetSwitch(package, layout, "IsGetGaugeMax", percent != 100 ? 1 : 0);
  TroopsShowNode(package, layout, "IsVisibleGet", page == TroopsInformation::kPageMachine);
}

// The external gauge `node` of `layout` fills the gauge of its own kind
// (HP, EN, tension, experience) for `unit` at `size` each time it draws.
void TroopsBindGauge(LayAniPackage* package, const char* layout, const char* node, const Unit* unit,
                     dav::math::Size2 size) {
  auto* gauge = package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(layout, node);
  if (gauge == nullptr) return;
  gauge->SetItemCallback([gauge, unit, size](LayoutAnime::LayoutNodeFolder* drawn) {
    CommonLayout::FillGaugeExternal(drawn, gauge->GetPackage(), unit, size);
  });
}

void TroopsUnbindGauges(LayAniPackage* package, const char* layout,
                        std::initializer_list<const char*> nodes) {
  for (const char* node : nodes) {
    if (auto* gauge = package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(layout, node))
      gauge->SetItemCallback(nullptr);
  }
}

// The spec id under which the unit's machine counts for the player's
// product lists (the base form of a converted machine); none without a
// machine.
Database::SpecId TroopsProductSpecId(const Unit* u) {
  const Military::Machine* machine = TroopsMachineRecordOf(u);
  return machine != nullptr ? machine->getProductId() : Database::SpecId{};
}

bool TroopsHasRegularPilot(const Unit* u) {
  const Military::Character* pilot = u->GetCharacter(0);
  return pilot != nullptr && pilot->isRegularCharacter();
}

}  // namespace

TroopsInformation::TroopsInformation(bool inputEnabled) : LayoutTask(kTypeId, inputEnabled, true) {
  rowY.fill(-1.0f);
}

TroopsInformation::~TroopsInformation() { UnbindLayout(); }

const TroopsInformation::Entry* TroopsInformation::CursorEntry() const {
  if (army < 0 || army >= kArmies) return nullptr;
  const auto& list = lists[static_cast<size_t>(army)];
  const int c = cursor[static_cast<size_t>(army)];
  return c >= 0 && c < static_cast<int>(list.size()) ? &list[static_cast<size_t>(c)] : nullptr;
}

void TroopsInformation::Initialize(const TaskParam& param) {
  for (int a = 0; a < kArmies; ++a) {
    const auto i = static_cast<size_t>(a);
    lists[i] = BuildArmyList(a);
    counts[i] = static_cast<int>(lists[i].size());
    visibleRows[i] = std::min(counts[i], kRowSlots);
    if (army < 0 && counts[i] > 0) army = a;
  }
  LayoutTask::Initialize(param);
  // Nothing to list: the window has nothing to show and closes.
  if (army < 0 || IsLayoutFailed()) End();
}

void TroopsInformation::UnbindLayout() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || !bound_) return;
  bound_ = false;
  if (auto* loop = package->GetNodeLoop(kTroopsTable, "UnitLoop")) loop->SetItemCallback(nullptr);
  for (const char* name : {"L1Button", "R1Button"}) {
    if (LayoutNodeButton* b = package->GetNodeButton(kTroopsTable, name))
      b->SetReleaseCallback(nullptr);
  }
  TroopsUnbindGauges(package, kTroopsTable, {"UnitExpExternal"});
  if (LayAniPackage* row = package->FindSubPackage(kTroopsRowLayout)) {
    TroopsUnbindGauges(
        row, kTroopsRowLayout,
        {"HpExternal", "EnExternal", "UnitExpExternal", "CharacterExpExternal", "MpExternal"});
    for (const char* name : {"UnitButton", "CharacterButton", "StatusButton"}) {
      if (LayoutNodeButton* b = row->GetNodeButton(kTroopsRowLayout, name)) {
        b->SetCursorEnterCallback(nullptr);
        b->SetCursorLeaveCallback(nullptr);
        b->SetReleaseCallback(nullptr);
      }
    }
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (LayoutNodeButton* b = close->GetNodeButton("Xmark_button", "Button"))
      b->SetReleaseCallback(nullptr);
  }
}

void TroopsInformation::SetUpLayout() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  bound_ = true;
  if (auto* root = package->FindNode(kTroopsTable, "Root")) {
    root->SetPriority(kRootPriority, false);
    root->SetAlpha(0.0f, true);
  }
  const auto onLeft = [](unsigned int mask) { return mask == Input::kFirstPointer; };
  if (LayoutNodeButton* b = package->GetNodeButton(kTroopsTable, "L1Button")) {
    b->SetReleaseCallback([this, onLeft](LayoutNodeButton*, unsigned int mask) {
      if (state == kInput && onLeft(mask)) ChangeArmy(false);
    });
    b->SetButtonEnabled(true);
  }
  if (LayoutNodeButton* b = package->GetNodeButton(kTroopsTable, "R1Button")) {
    b->SetReleaseCallback([this, onLeft](LayoutNodeButton*, unsigned int mask) {
      if (state == kInput && onLeft(mask)) ChangeArmy(true);
    });
    b->SetButtonEnabled(true);
  }
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kTroopsTable, "UnitLoop")) {
    loop->SetLoopCount(kRowSlots, false);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { SetupRow(loop->GetCurrentIndex()); });
  }
  scrollBar = std::make_unique<CommonLayout::CommonScrollBar>(
      package->FindSubPackage(CommonLayout::CommonScrollBar::GetLayoutName()));
  SetScrollRange(counts[static_cast<size_t>(army)], visibleRows[static_cast<size_t>(army)]);
  if (LayAniPackage* row = package->FindSubPackage(kTroopsRowLayout)) {
    if (auto* root = row->FindNode(kTroopsRowLayout, "Root"))
      root->SetPriority(kRowPriority, false);
    const auto rowIndex = [this]() {
      LayAniPackage* p = GetPackage();
      LayoutNodeLoop* loop = p != nullptr ? p->GetNodeLoop(kTroopsTable, "UnitLoop") : nullptr;
      return loop != nullptr ? loop->GetCurrentIndex() : -1;
    };
    for (const char* name : {"UnitButton", "CharacterButton"}) {
      LayoutNodeButton* b = row->GetNodeButton(kTroopsRowLayout, name);
      if (b == nullptr) continue;
      b->SetButtonEnabled(true);
      b->SetCursorEnterCallback([this, rowIndex](LayoutNodeButton* button) {
        hoveredRow = rowIndex();
        hoveredButton = static_cast<uint8_t>(button->GetButtonNumber());
      });
      b->SetCursorLeaveCallback([this](LayoutNodeButton*) { hoveredRow = -1; });
      b->SetReleaseCallback([this, rowIndex](LayoutNodeButton* button, unsigned int mask) {
        if (state == kInput && mask == Input::kFirstPointer)
          OnRowRelease(static_cast<uint8_t>(button->GetButtonNumber()), rowIndex());
      });
    }
    if (LayoutNodeButton* b = row->GetNodeButton(kTroopsRowLayout, "StatusButton")) {
      b->SetButtonEnabled(true);
      b->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kInput && mask == Input::kFirstPointer) OpenStatusPanel();
      });
    }
  }
  if (LayAniPackage* cursorAnime = package->FindSubPackage("cursor_anime"))
    cursorAnime->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (LayoutNodeButton* b = close->GetNodeButton("Xmark_button", "Button")) {
      b->SetButtonEnabled(true);
      b->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state != kInput || mask != Input::kFirstPointer) return;
        PlayTroopsSe("sa00040.hqa");
        state = kFadeOutStart;
      });
    }
  }
  package->SetLoop(true, nullptr);
  package->StartAnime(0, nullptr, 1.0f, false);
  package->SetVisible(true, kTroopsTable);
  LayoutRows();
  RefreshHeader();
  state = kFadeInStart;
}

void TroopsInformation::StartFade(int32_t id) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (TimingParameterFloat* timing =
          root->CreateTimingFloat(id, 0.0f, kFadeSeconds, this, false, true)) {
    timing->from = 0.0f;
    timing->to = 1.0f;
  }
}

void TroopsInformation::SetRootAlpha(float alpha) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (auto* root = package->FindNode(kTroopsTable, "Root")) root->SetAlpha(alpha, true);
}

void TroopsInformation::OnTiming(TimingParameter* timing) {
  const auto* value = dynamic_cast<const TimingParameterFloat*>(timing);
  if (value == nullptr) return;
  if (timing->key.id == kTroopsTimingFadeIn) SetRootAlpha(value->GetValue());
  if (timing->key.id == kTroopsTimingFadeOut) SetRootAlpha(1.0f - value->GetValue());
}

bool TroopsInformation::OnTaskEnd(Task* task) {
  if (task != nullptr && task->GetTypeId() == StatusPanel::kTypeId && state == kStatusOpen) {
    state = kInput;
    SetVisible(true);
  }
  return false;
}

bool TroopsInformation::RequestClose() {
  if (state != kInput) return false;
  state = kFadeOutStart;
  return true;
}

void TroopsInformation::Update(const TaskParam& param) {
  LayoutTask::Update(param);
  if (GetState() == kEnded) return;
  if (state >= kFadeInStart && GetPackage() != nullptr) SetHeaderChips();
  TaskRegistry* root = GetRoot();
  // The system menu that opened the list is still closing.
  if (root != nullptr && root->FindTask(kTroopsSystemMenuType) != nullptr) return;
  const auto timingLive = [this, root](int32_t id) {
    return root != nullptr && root->GetTimingManager().Find(MakeKey(this, id)) != nullptr;
  };
  switch (state) {
    case kWaitLayout:
      if (IsLayoutFailed()) {
        End();
        return;
      }
      if (GetPackage() != nullptr && !bound_) SetUpLayout();
      break;
    case kFadeInStart:
      StartFade(kTroopsTimingFadeIn);
      state = kFadingIn;
      break;
    case kFadingIn:
      if (!timingLive(kTroopsTimingFadeIn)) {
        SetRootAlpha(1.0f);
        state = kInput;
      }
      break;
    case kInput:
      HandleInput(param);
      break;
    case kFadeOutStart:
      StartFade(kTroopsTimingFadeOut);
      state = kFadingOut;
      break;
    case kFadingOut:
      if (!timingLive(kTroopsTimingFadeOut)) state = kDone;
      break;
    case kDone:
      End();
      break;
    default:
      break;
  }
  if (scrollBar != nullptr && army >= 0)
    scrollBar->Update(top[static_cast<size_t>(army)], param.deltaTime);
}

void TroopsInformation::HandleInput(const TaskParam& param) {
  // The cycle that opened the list keeps the input until it stops here.
  if (!IsInputEnabled()) return;
  const Input::ButtonState& b = *param.buttons;
  const auto a = static_cast<size_t>(army);
  const int count = counts[a];
  // The bar reads the pointer every input frame; its top counts only when
  // nothing else took the frame.
  const int scrolledTop = scrollBar != nullptr ? scrollBar->CheckInput().resultTop : top[a];
  if (marquee != nullptr) marquee->Update(param.deltaTime);
  if ((b.triggered & kTroopsPadCancel) != 0 ||
      (param.mouse != nullptr && (param.mouse->released & Input::kSecondPointer) != 0)) {
    PlayTroopsSe("sa00040.hqa");
    state = kFadeOutStart;
    return;
  }
  if ((b.triggered & kTroopsPadDecide) != 0) {
    JumpToUnit();
    return;
  }
  if ((b.triggered & kTroopsPadStatus) != 0) {
    OpenStatusPanel();
    return;
  }
  const int oldCursor = cursor[a];
  const int oldTop = top[a];
  bool stepped = false;
  if ((b.repeat & kTroopsPadUp) != 0) {
    stepped = true;
    if (cursor[a] > 0) {
      --cursor[a];
      if (cursor[a] < top[a]) --top[a];
    } else if ((b.triggered & kTroopsPadUp) != 0) {
      cursor[a] = count - 1;
      top[a] = std::max(0, cursor[a] - visibleRows[a] + 1);
    }
  } else if ((b.repeat & kTroopsPadDown) != 0) {
    stepped = true;
    if (cursor[a] < count - 1) {
      ++cursor[a];
      if (cursor[a] >= top[a] + visibleRows[a]) ++top[a];
    } else if ((b.triggered & kTroopsPadDown) != 0) {
      cursor[a] = 0;
      top[a] = 0;
    }
  }
  if (stepped) {
    if (cursor[a] != oldCursor || top[a] != oldTop) {
      AdjustPage(false);
      if (top[a] != oldTop) {
        LayoutRows();
        if (top[a] + visibleRows[a] <= cursor[a]) {
          ++top[a];
          LayoutRows();
        }
      }
      if (cursor[a] != oldCursor) RefreshHeader();
      PlayTroopsSe("sa00140.hqa");
    }
    return;
  }
  if ((b.repeat & kTroopsPadPreviousArmy) != 0) {
    ChangeArmy(false);
    return;
  }
  if ((b.repeat & kTroopsPadNextArmy) != 0) {
    ChangeArmy(true);
    return;
  }
  if ((b.triggered & (kTroopsPadNextPage | kTroopsPadPreviousPage)) != 0) {
    const bool forward = (b.triggered & kTroopsPadNextPage) != 0;
    page = static_cast<uint8_t>((page + 3 + (forward ? 1 : -1)) % 3);
    AdjustPage(forward);
    LayoutRows();
    RefreshHeader();
    PlayTroopsSe("sa00130.hqa");
    return;
  }
  if (scrolledTop != top[a]) {
    AdjustPage(false);
    const bool down = scrolledTop > top[a];
    top[a] = scrolledTop;
    LayoutRows();
    const int oldCursor = cursor[a];
    if (down && cursor[a] < top[a]) cursor[a] = top[a];
    if (!down && cursor[a] >= top[a] + kRowSlots) cursor[a] = top[a] + kRowSlots - 1;
    if (cursor[a] != oldCursor) RefreshHeader();
    PlayTroopsSe("sa00140.hqa");
  }
}

void TroopsInformation::LayoutRows() {
  const auto a = static_cast<size_t>(army);
  const auto& list = lists[a];
  rowY.fill(-1.0f);
  float y = kTroopsRowsTop;
  int laidOut = 0;
  for (int i = 0; i < kRowSlots; ++i) {
    const int r = top[a] + i;
    if (r >= counts[a]) break;
    if (list[static_cast<size_t>(r)].head != 0) y += kTroopsHeaderHeight;
    rowY[static_cast<size_t>(i)] = y;
    y += kTroopsRowHeight;
    ++laidOut;
    const int next = r + 1;
    if (next >= counts[a]) break;
    const float limit =
        list[static_cast<size_t>(next)].head != 0 ? kTroopsRowsLimitHeader : kTroopsRowsLimit;
    if (y > limit) break;
  }
  if (laidOut != visibleRows[a]) {
    visibleRows[a] = laidOut;
    SetScrollRange(counts[a], laidOut);
  }
}

void TroopsInformation::SetScrollRange(int count, int visible) {
  if (scrollBar != nullptr)
    scrollBar->SetRange(count, visible, kTroopsScrollLength, kTroopsScrollMinThumb, 1.0f);
  if (LayAniPackage* package = GetPackage())
    TroopsShowNode(package, kTroopsTable, "ScrollBarExternal", visible < count);
}

void TroopsInformation::ChangeArmy(bool next) {
  int a = army;
  for (int n = 0; n < kArmies; ++n) {
    a = (a + (next ? 1 : kArmies - 1)) % kArmies;
    if (counts[static_cast<size_t>(a)] > 0) break;
  }
  if (a == army) return;
  army = a;
  if (const Entry* e = CursorEntry(); e != nullptr && e->unit != nullptr) {
    if (e->unit->IsCarrierPlatform()) {
      page = kPageMachine;
    } else if (page == kPagePlatform && e->unit->mount == nullptr) {
      page = kPagePilot;
    }
  }
  LayoutRows();
  RefreshHeader();
  SetScrollRange(counts[static_cast<size_t>(army)], visibleRows[static_cast<size_t>(army)]);
  PlayTroopsSe("sa00130.hqa");
}

void TroopsInformation::AdjustPage(bool forward) {
  const Entry* e = CursorEntry();
  if (e == nullptr || e->unit == nullptr) return;
  if (e->unit->IsCarrierPlatform()) {
    page = kPageMachine;
  } else if (page == kPagePlatform && e->unit->mount == nullptr) {
    page = forward ? kPageMachine : kPagePilot;
  }
}

void TroopsInformation::JumpToUnit() {
  const Entry* e = CursorEntry();
  if (e == nullptr || e->unit == nullptr) return;
  state = kFadeOutStart;
  PlayTroopsSe("sa00010.hqa");
  // A unit aboard: the cursor goes to its warship.
  if (TaskRegistry* root = GetRoot())
    root->AddTask(new MoveCursor(e->unit, kTroopsJumpSeconds, true, false, true, 0.0f),
                  kPriorityLast);
}

void TroopsInformation::OpenStatusPanel() {
  const Entry* e = CursorEntry();
  TaskRegistry* root = GetRoot();
  if (e == nullptr || e->unit == nullptr || root == nullptr) return;
  Unit* u = e->unit;
  StatusPanel* panel = nullptr;
  if (page == kPageMachine) {
    panel = new StatusPanel(u, true, 0, kStatusPriority);
  } else if (page == kPagePilot) {
    const Military::Character* pilot = u->GetCharacter(0);
    if (pilot == nullptr || !pilot->isRegularCharacter()) return;
    panel = new StatusPanel(u, false, 0, kStatusPriority);
  } else {
    if (u->mount == nullptr) return;
    panel = new StatusPanel(u->mount, true, 0, kStatusPriority);
  }
  panel->SetEventListener(this);
  root->AddTask(panel, kPriorityLast);
  SetVisible(false);
  state = kStatusOpen;
}

void TroopsInformation::OnRowRelease(uint8_t buttonPage, int index) {
  const auto a = static_cast<size_t>(army);
  if (index < 0 || index >= visibleRows[a]) return;
  const uint8_t oldPage = page;
  page = buttonPage;
  if (page == oldPage && top[a] + index == cursor[a]) {
    JumpToUnit();
    return;
  }
  if (page != oldPage) LayoutRows();
  cursor[a] = top[a] + index;
  RefreshHeader();
  PlayTroopsSe("sa00130.hqa");
}

void TroopsInformation::RefreshHeader() {
  FillHeader();
  // The next row fill makes the marquee again, on the new cursor row.
  if (marquee != nullptr) {
    marquee->Reset();
    marquee.reset();
  }
}

void TroopsInformation::FillHeader() {
  LayAniPackage* package = GetPackage();
  const Entry* e = CursorEntry();
  if (package == nullptr || e == nullptr || e->unit == nullptr) return;
  const Unit* u = e->unit;
  const int unitArmy = TroopsArmyOf(u);
  const bool enemy = TroopsIsEnemyArmy(unitArmy);
  TroopsSetText(package, kTroopsTable, "CurrentIndex",
                TroopsNumber(cursor[static_cast<size_t>(army)] + 1));
  TroopsSetText(package, kTroopsTable, "MaxIndex", TroopsNumber(counts[static_cast<size_t>(army)]));
  TroopsSetSwitch(package, kTroopsTable, "ArmyType", GetUnitColorIndex(u));
  TroopsShowNode(package, kTroopsTable, "IsEnemy", enemy);
  TroopsShowNode(package, kTroopsTable, "IsPlayerArmy", unitArmy == 0);
  TroopsShowNode(package, kTroopsTable, "IsVisibleDestroyCount", !enemy);
  TroopsSetSwitch(package, kTroopsTable, "EnemyHeaderSwitch", page == kPageMachine ? 0 : 1);
  TroopsSetSwitch(package, kTroopsTable, "IsSelectedUnit", page == kPagePilot ? 1 : 0);
  TroopsSetSwitch(package, kTroopsTable, "IsSelectedSfs", page == kPagePlatform ? 0 : 1);
  TroopsShowNode(package, kTroopsTable, "IsVisibleHeaderGet", page == kPageMachine);
  const Unit* m = TroopsMachineShown(u, page);
  TroopsShowNode(package, kTroopsTable, "IsFinishedAction", TroopsHasFinished(m));
  TroopsShowMarks(package, kTroopsTable, u);
  ShowTeamText(package, u);
  if (unitArmy == 0)
    TroopsSetText(package, kTroopsTable, "GroupNumber", TroopsNumber(e->groupNumber));
  // The experience gauge is the player's own, on the machine page; a
  // carrier platform has none.
  const bool expShown = unitArmy == 0 && page == kPageMachine && !m->IsCarrierPlatform();
  TroopsShowNode(package, kTroopsTable, "IsVisibleExp", expShown);
  TroopsShowNode(package, kTroopsTable, "UnitExpExternal", expShown);
  if (expShown) TroopsBindGauge(package, kTroopsTable, "UnitExpExternal", u, kTroopsExpGauge);
  TroopsSetGetGauge(package, kTroopsTable, u, page);
  if (page == kPagePilot) {
    const Military::Character* pilot = u->GetCharacter(0);
    const bool regular = TroopsHasRegularPilot(u);
    TroopsSetText(package, kTroopsTable, "PilotLevel",
                  regular ? TroopsNumber(u->GetMember()->getPilotLevel()) : TroopsPlaceholder());
    for (const TroopsStatNode& s : kTroopsStatNodes) {
      TroopsSetText(package, kTroopsTable, s.node,
                    regular ? TroopsNumber(pilot->getStat(s.stat)) : TroopsPlaceholder());
    }
    // An enemy's counts are not told; its texts keep what they held.
    if (!regular) {
      for (const char* node : {"DestroyCountInStage", "TotalDestroyCount"})
        TroopsSetText(package, kTroopsTable, node, TroopsPlaceholder());
    } else if (!enemy) {
      TroopsSetText(package, kTroopsTable, "DestroyCountInStage",
                    TroopsNumber(u->GetStageDestroyCount()));
      TroopsSetText(package, kTroopsTable, "TotalDestroyCount",
                    TroopsNumber(pilot->getTotalDestroyCount()));
    }
    return;
  }
  const bool platform = m->IsCarrierPlatform();
  const Military::Machine* machine = TroopsMachineRecordOf(m);
  TroopsSetText(package, kTroopsTable, "CurrentHp", TroopsNumber(m->hp));
  TroopsSetText(package, kTroopsTable, "MovingValue",
                TroopsNumber(static_cast<int8_t>(m->GetMovePower())));
  if (platform) {
    for (const char* node : {"CurrentEn", "AttackValue", "DefenseValue", "MobilityValue"})
      TroopsSetText(package, kTroopsTable, node, TroopsPlaceholder());
  } else {
    TroopsSetText(package, kTroopsTable, "CurrentEn", TroopsNumber(m->en));
    TroopsSetText(package, kTroopsTable, "AttackValue",
                  TroopsNumber(machine != nullptr ? machine->getAttack() : 0));
    TroopsSetText(package, kTroopsTable, "DefenseValue",
                  TroopsNumber(machine != nullptr ? machine->getDefense() : 0));
    TroopsSetText(package, kTroopsTable, "MobilityValue",
                  TroopsNumber(machine != nullptr ? machine->getMobility() : 0));
  }
  for (int t = 0; t < 5; ++t) {
    const int aptitude = machine != nullptr ? machine->getAptitude(t, false) : 0;
    const int32_t id = aptitude >= 1 && aptitude <= 5 ? kTroopsAptitudeText + aptitude - 1
                                                      : kTroopsPlaceholderText;
    if (auto* text = package->GetNodeText(kTroopsTable, kTroopsAptitudeNodes[t]))
      text->SetStringId(id, false);
  }
}

void TroopsInformation::SetHeaderChips() {
  LayAniPackage* package = GetPackage();
  const Entry* e = CursorEntry();
  if (package == nullptr || e == nullptr || e->unit == nullptr) return;
  TroopsSetChips(package, kTroopsTable, e->unit, page);
}

void TroopsInformation::SetupRow(int index) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || army < 0 || index < 0 || index >= kRowSlots) return;
  const auto a = static_cast<size_t>(army);
  const int r = top[a] + index;
  if (r >= counts[a] || rowY[static_cast<size_t>(index)] <= 0.0f) {
    TroopsShowNode(package, kTroopsTable, "LoopOffset", false);
    return;
  }
  LayAniPackage* row = package->FindSubPackage(kTroopsRowLayout);
  const Entry& e = lists[a][static_cast<size_t>(r)];
  if (row == nullptr || e.unit == nullptr) return;
  const Unit* u = e.unit;
  const int unitArmy = TroopsArmyOf(u);
  const bool enemy = TroopsIsEnemyArmy(unitArmy);
  const bool selected = r == cursor[a];
  TroopsShowNode(row, kTroopsRowLayout, "GroupHeader", e.head != 0);
  if (e.head != 0) {
    TroopsSetSwitch(row, kTroopsRowLayout, "IsHeaderRaidGroup", u->IsRaidGroupMember() ? 0 : 1);
    // Groups carry no name of their own: the header names the group's
    // first unit, its warship or raid leader.
    const Military::Member* lead = u->GetMember();
    const char* name = lead != nullptr ? lead->getMachineName() : nullptr;
    TroopsSetText(row, kTroopsRowLayout, "GroupName", name != nullptr ? name : "");
  }
  if (auto* offset = package->FindNode(kTroopsTable, "LoopOffset")) {
    offset->SetPosition(0.0f, rowY[static_cast<size_t>(index)], false);
    offset->SetVisible(true, true);
  }
  TroopsSetSwitch(row, kTroopsRowLayout, "ArmyType", GetUnitColorIndex(u));
  TroopsShowNode(row, kTroopsRowLayout, "IsEnemy", enemy);
  TroopsShowNode(row, kTroopsRowLayout, "IsPlayerArmy", unitArmy == 0);
  TroopsShowNode(row, kTroopsRowLayout, "IsSelectedList", selected);
  TroopsShowNode(row, kTroopsRowLayout, "IsSelectedUnitChip", selected && page == kPageMachine);
  TroopsShowNode(row, kTroopsRowLayout, "IsSelectedCharacterChip", selected && page == kPagePilot);
  TroopsShowNode(row, kTroopsRowLayout, "IsSelectedSfsChip", selected && page == kPagePlatform);
  const char* buttons[] = {"UnitButton", "CharacterButton", "SfsButton"};
  for (int i = 0; i < 3; ++i) {
    if (LayoutNodeButton* b = row->GetNodeButton(kTroopsRowLayout, buttons[i]))
      b->SetButtonState(index == hoveredRow && hoveredButton == i ? 2 : 0);
  }
  TroopsShowNode(row, kTroopsRowLayout, "IsVisibleSfs", u->mount != nullptr);
  if (u->mount != nullptr)
    TroopsShowNode(row, kTroopsRowLayout, "IsFinishedActionSfs", TroopsHasFinished(u->mount));
  TroopsShowNode(row, kTroopsRowLayout, "IsVisibleCharacter", !u->IsCarrierPlatform());
  TroopsShowNode(row, kTroopsRowLayout, "IsFinishedAction", TroopsHasFinished(u));
  TroopsShowNode(row, kTroopsRowLayout, "IsFinishedActionCharacter", !u->IsCarrierPlatform());
  TroopsShowMarks(row, kTroopsRowLayout, u);
  TroopsShowNode(row, kTroopsRowLayout, "IsRaidGroup", u->IsRaidGroupMember());
  if (unitArmy == 0)
    TroopsSetText(row, kTroopsRowLayout, "GroupNumber", TroopsNumber(e.groupNumber));
  // The player's experience gauges: the machine's on the machine page,
  // the pilot's on the pilot page (the other armies show none).
  TroopsShowNode(row, kTroopsRowLayout, "UnitExpExternal", unitArmy == 0 && page == kPageMachine);
  TroopsShowNode(row, kTroopsRowLayout, "CharacterExpExternal",
                 unitArmy == 0 && page == kPagePilot);
  if (unitArmy == 0) {
    TroopsBindGauge(row, kTroopsRowLayout, "UnitExpExternal", u, kTroopsExpGauge);
    TroopsBindGauge(row, kTroopsRowLayout, "CharacterExpExternal", u, kTroopsExpGauge);
  }
  // Whether the player can produce an enemy's machine: a machine with a
  // product id has the plate, one already in the product lists its mark.
  const Database::SpecId product = enemy ? TroopsProductSpecId(u) : Database::SpecId{};
  const bool producible = enemy && page != kPagePilot && !product.IsNone();
  TroopsShowNode(row, kTroopsRowLayout, "RegistrationBg", producible);
  TroopsShowNode(row, kTroopsRowLayout, "RegistrationIcon",
                 producible && Briefing::IsInProductList(product, true));
  TroopsSetGetGauge(row, kTroopsRowLayout, u, page);
  TroopsSetChips(row, kTroopsRowLayout, u, kPageMachine);
  const Military::Character* pilot = u->GetCharacter(0);
  const bool pilotOk = page != kPagePilot || pilot == nullptr || pilot->isRegularCharacter();
  TroopsSetSwitch(row, kTroopsRowLayout, "EnemyHeaderSwitch",
                  !pilotOk ? 2 : (page == kPageMachine ? 0 : 1));
  TroopsShowNode(row, kTroopsRowLayout, "IsSelectedUnit", pilotOk);
  TroopsSetSwitch(row, kTroopsRowLayout, "IsSelectedUnit", page == kPagePilot ? 1 : 0);
  const Military::Member* member = u->GetMember();
  if (page == kPagePilot) {
    const bool platform = u->IsCarrierPlatform();
    TroopsSetText(row, kTroopsRowLayout, "Level",
                  platform || member == nullptr ? TroopsPlaceholder()
                                                : TroopsNumber(member->getPilotLevel()));
    const char* name = u->GetPilotName();
    TroopsSetText(row, kTroopsRowLayout, "UnitName", name != nullptr ? name : "");
    PlaceRowName(row, selected);
    TroopsShowNode(row, kTroopsRowLayout, "IsVisibleTension", !platform);
    TroopsBindGauge(row, kTroopsRowLayout, "MpExternal", u, kTroopsTensionGauge);
    const int tension = member != nullptr ? member->getPilotTensionLevel() : 0;
    const bool high = tension >= kTroopsHighTensionLevel;
    TroopsSetSwitch(row, kTroopsRowLayout, "IsHighTension", high ? 0 : 1);
    if (auto* text =
            row->GetNodeText(kTroopsRowLayout, high ? "HighTensionText" : "NormalTensionText")) {
      const int32_t id =
          high ? kTroopsHighTensionText + 10 * (std::min(tension, 5) - kTroopsHighTensionLevel)
               : kTroopsNormalTensionText + 10 * std::max(tension, 0);
      text->SetStringId(id, false);
    }
    if (enemy) ShowHeldAbilities(row, u);
    return;
  }
  const Unit* m = TroopsMachineShown(u, page);
  const Military::Member* shown = m->GetMember();
  const bool platform = m->IsCarrierPlatform();
  const char* machineName = shown != nullptr ? shown->getMachineName() : nullptr;
  TroopsSetText(row, kTroopsRowLayout, "UnitName", machineName != nullptr ? machineName : "");
  PlaceRowName(row, selected);
  if (unitArmy == 0) {
    TroopsSetText(row, kTroopsRowLayout, "Level",
                  platform || shown == nullptr ? TroopsPlaceholder()
                                               : TroopsNumber(shown->getMachineLevel()));
  }
  if (enemy) TroopsSetText(row, kTroopsRowLayout, "Score", TroopsNumber(u->CalcOpponentValue()));
  TroopsSetText(row, kTroopsRowLayout, "CurrentHp", TroopsNumber(m->hp));
  TroopsSetText(row, kTroopsRowLayout, "MaxHp", TroopsNumber(m->GetMaxHp()));
  TroopsSetText(row, kTroopsRowLayout, "CurrentEn",
                platform ? TroopsPlaceholder() : TroopsNumber(m->en));
  TroopsSetText(row, kTroopsRowLayout, "MaxEn",
                platform ? TroopsPlaceholder() : TroopsNumber(m->GetMaxEn()));
  TroopsShowNode(row, kTroopsRowLayout, "EnExternal", !platform);
  TroopsBindGauge(row, kTroopsRowLayout, "HpExternal", m, kTroopsHpGauge);
  TroopsBindGauge(row, kTroopsRowLayout, "EnExternal", m, kTroopsEnGauge);
  TroopsShowNode(row, kTroopsRowLayout, "IsVisbleExpGauge", !platform);
}

void TroopsInformation::ShowTeamText(LayAniPackage* package, const Unit* u) {
  int text = kTeamTextNoGroup;
  bool leader = false;
  const Military::Group* group = u->GetGroupRecord();
  if (u->IsWarship()) {
    text = kTeamTextWarship;
  } else if (u->IsGroupMaster()) {
    text = kTeamTextMaster;
  } else if (group == nullptr) {
    text = kTeamTextNoGroup;
  } else if (group->isRaid()) {
    // The raid's leader is the member of its first slot; a carrier
    // platform leads with the leader it carries.
    const Military::Member* first = group->getTeamMember(0, false);
    if (first != nullptr && u->IsCarrierPlatform()) first = first->getSfsPartner(false);
    const Military::Member* member = u->GetMember();
    leader = first != nullptr && member != nullptr && member->getMachine() != nullptr &&
             member->getMachine() == first->getMachine();
  } else {
    const int team = group->getTeamIndex(u->GetGroupSlot());
    text = team < 0 ? kTeamTextMaster : kTeamTextFirstTeam + team;
    leader = u->IsSlotLeader();
  }
  TroopsSetSwitch(package, kTroopsTable, "TeamTextSwitch", text);
  TroopsShowNode(package, kTroopsTable, "IsLeader", leader);
}

void TroopsInformation::ShowHeldAbilities(LayAniPackage* row, const Unit* u) {
  const uint16_t first = u->GetFirstHeldAbility();
  const uint16_t second = u->GetSecondHeldAbility();
  const int count = (first != 0 ? 1 : 0) + (second != 0 ? 1 : 0);
  const auto name = [](uint16_t id) -> std::string {
    const Database::AbilityEffectSpec effect = Database::FindAbilityEffect(id);
    const char* words = effect && effect.GetCode() != 0 ? effect.GetName() : nullptr;
    return words != nullptr ? words : "";
  };
  // With one ability the single name line tells whichever is held. The
  // rows share the layout: the lines a row does not use are emptied, so
  // no other row's names show on it.
  TroopsSetText(row, kTroopsRowLayout, "AbilityName",
                count == 1 ? name(second != 0 ? second : first) : std::string());
  TroopsSetText(row, kTroopsRowLayout, "AbilityName01", count == 2 ? name(second) : std::string());
  TroopsSetText(row, kTroopsRowLayout, "AbilityName02", count == 2 ? name(first) : std::string());
  TroopsSetText(row, kTroopsRowLayout, "AbilityCount", TroopsNumber(count));
}

void TroopsInformation::PlaceRowName(LayAniPackage* row, bool selected) {
  auto* text = row->GetNodeText(kTroopsRowLayout, "UnitName");
  if (text == nullptr) return;
  // The rows share one name node: the cursor row's runs as the marquee,
  // the others stand still at its resting place.
  if (selected && marquee == nullptr) {
    marquee = std::make_unique<CommonLayout::ScrollText>(text, kTroopsMarqueeSpeed, true);
    const char* words = text->GetText();
    marquee->SetupWithText(0.0f, words != nullptr ? words : "");
    marquee->Reset();
  }
  if (marquee != nullptr) marquee->PlaceSharedNode(text, selected);
}

void TroopsInformation::Terminate(const TaskParam& param) {
  UnbindLayout();
  LayoutTask::Terminate(param);
  if (marquee != nullptr) marquee->Reset();
}

void TroopsInformation::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  const bool listed = (state == kFadingIn || state == kInput) && army >= 0 && army < kArmies;
  *messageId = listed ? kArmyHelpLines[static_cast<size_t>(army)] : -1;
}

}  // namespace TMap
