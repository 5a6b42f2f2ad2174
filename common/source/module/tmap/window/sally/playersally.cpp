#include "common/source/module/tmap/window/sally/playersally.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/menu/messageformat.h"
#include "common/source/module/tmap/window/sally/playersallyheader.h"
#include "common/source/module/tmap/window/sally/playersallypoint.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/devicetexture.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;

constexpr const char* kSallyLayout = PlayerSally::kLayoutName;
constexpr const char* kPointLayout = "groupSallyPoint";
// The unit picture's registry budget (MiB) and the picture's opacity.
constexpr float kUnitTextureBudget = 20.0f;
constexpr float kUnitImageAlpha = 0.45f;
constexpr float kNameScrollSpeed = 100.0f;
// The fade to the briefing room, each half.
constexpr float kBriefingFadeSeconds = 0.5f;

PlayerSally::QuestionFactory gQuestion = nullptr;
PlayerSally::AnswerReader gAnswer = nullptr;
PlayerSally::BriefingStarter gBriefing = nullptr;

void PlaySallySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool IsRaidGroup(const Military::Group* group) { return group != nullptr && group->isRaid(); }

}  // namespace

void PlayerSally::SetMapHooks(QuestionFactory question, AnswerReader answer,
                              BriefingStarter briefing) {
  gQuestion = question;
  gAnswer = answer;
  gBriefing = briefing;
}

PlayerSally::PlayerSally(SallyPoint* point, std::vector<SallyPoint*> list, int group)
    : Task(kTypeId, true), currentPoint(point), points(std::move(list)) {
  const auto index = static_cast<int16_t>(group);
  groupIndex = index >= 0 && index <= 3 ? index : 0;
  pointCursor = 0;
  if (point != nullptr) {
    pointCursor = static_cast<int32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const SallyPoint* p = points[i];
      if (p != nullptr && p->map == point->map && p->x == point->x && p->y == point->y) {
        pointCursor = static_cast<int32_t>(i);
        break;
      }
    }
  }
}

PlayerSally::~PlayerSally() = default;

SortieHost* PlayerSally::Host() const {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<SortieHost*>(root->FindTask(TaskType::kPlayerSallyOperation))
             : nullptr;
}

PlayerSallyHeader* PlayerSally::Header() const {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<PlayerSallyHeader*>(root->FindTask(TaskType::kPlayerSallyHeader))
             : nullptr;
}

PlayerSallyPoint* PlayerSally::Markers() const {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<PlayerSallyPoint*>(root->FindTask(TaskType::kPlayerSallyPoint))
             : nullptr;
}

Stage* PlayerSally::GetStage() const {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

Map* PlayerSally::ShownMap() const {
  const Stage* stage = GetStage();
  if (stage != nullptr) return stage->GetCurrentMap();
  return currentPoint != nullptr ? currentPoint->map : nullptr;
}

SallyRules PlayerSally::Rules() const {
  const SortieHost* host = Host();
  return SallyRules(points, currentPoint, groupIndex, host != nullptr ? host->GetSallyFlags() : 0);
}

LayAniPackage* PlayerSally::GetPackage() const {
  return (flags & kFlagShown) != 0 ? package_.GetPackage() : nullptr;
}

void PlayerSally::Initialize(const TaskParam& param) {
  (void)param;
  package_.Request();
  unitTexture = std::make_unique<LayoutAnime::LayoutTexture>(kUnitTextureBudget);
}

void PlayerSally::Draw(const TaskParam& param) {
  (void)param;
  // The layout manager does not draw a package by itself: the window is
  // drawn here once it is set up.
  if ((flags & kFlagShown) == 0) return;
  if (LayAniPackage* package = package_.GetPackage()) package->Draw();
}

void PlayerSally::Terminate(const TaskParam& param) {
  nameScroll.reset();
  if (LayAniPackage* package = package_.GetPackage()) {
    if (auto* loop = package->GetNodeLoop(kSallyLayout, "GroupLoop"))
      loop->SetItemCallback(nullptr);
    if (auto* loop = package->GetNodeLoop(kSallyLayout, "UnitChipLoop"))
      loop->SetItemCallback(nullptr);
    if (auto* loop = package->GetNodeLoop(kSallyLayout, "LRLoop")) loop->SetItemCallback(nullptr);
    for (const char* name :
         {"GroupButton", "StageStartButton", "BriefingButton", "GroupPointButton"}) {
      if (LayoutNodeButton* button = package->GetNodeButton(kSallyLayout, name)) {
        button->SetCursorEnterCallback(nullptr);
        button->SetReleaseCallback(nullptr);
      }
    }
    if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
      if (LayoutNodeButton* button = close->GetNodeButton("Xmark_button", "Button"))
        button->SetReleaseCallback(nullptr);
    }
    // A layout kept by the layout manager (resident) must not stay on screen.
    package->SetVisible(false, kSallyLayout);
  }
  package_.Release();
  Task::Terminate(param);
  unitTexture.reset();
}

void PlayerSally::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (state == kStateBriefingFade) {
    *messageId = -1;
  } else if (groupIndex < kBottomRow) {
    *messageId = kHelpGroupRow;
  } else {
    *messageId = buttonColumn == 1 ? kHelpBriefing : kHelpStageStart;
  }
}

void PlayerSally::StartFade(int32_t id, float from, float to) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (TimingParameterFloat* timing =
          root->CreateTimingFloat(id, 0.0f, kFadeSeconds, this, false, true)) {
    timing->from = from;
    timing->to = to;
  }
}

void PlayerSally::SetRootAlpha(float alpha) {
  if (LayAniPackage* package = GetPackage()) {
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kSallyLayout, "Root"))
      root->SetAlpha(alpha, true);
  }
}

void PlayerSally::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  const int32_t id = timing->key.id;
  if (id != kTimingFadeIn && id != kTimingFadeOut) return;
  if (const auto* value = dynamic_cast<const TimingParameterFloat*>(timing))
    SetRootAlpha(value->GetValue());
  if (id == kTimingFadeOut && timing->IsFinished()) fadeOutDone_ = true;
}

void PlayerSally::OnFadeInEnd(Fade* fade) {
  (void)fade;
  if (state == kStateUncovering) state = kStateUncovered;
}

void PlayerSally::OnFadeOutEnd(Fade* fade) {
  (void)fade;
  if (state == kStateBriefingCovering) state = kStateBriefing;
}

bool PlayerSally::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void PlayerSally::OnTaskRemoved(Task* task) {
  if (task == nullptr || task != dialog_) return;
  const int8_t answer = gAnswer != nullptr ? gAnswer(task) : 0;
  dialog_ = nullptr;
  if (state == kStateDialog) state = answer == 1 ? kStateFadeOut : kStateInput;
}

// ---- layout -------------------------------------------------------------

void PlayerSally::SetUpLayout() {
  LayAniPackage* package = package_.GetPackage();
  if (package == nullptr) return;
  flags |= kFlagShown;
  package->SetLoop(true, kSallyLayout);
  package->StartAnime(-1, kSallyLayout, 1.0f, false);
  package->SetVisible(true, kSallyLayout);
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kSallyLayout, "Root")) {
    root->SetAlpha(0.0f, true);
    root->SetPriority(kRootPriority, false);
  }
  if (LayoutNodeLoop* groups = package->GetNodeLoop(kSallyLayout, "GroupLoop")) {
    groups->SetItemCallback([this, groups](LayoutAnime::LayoutNodeFolder*) {
      SetupGroupItem(groups->GetCurrentIndex());
    });
  }
  if (LayoutNodeLoop* chips = package->GetNodeLoop(kSallyLayout, "UnitChipLoop")) {
    chips->SetItemCallback([this, chips](LayoutAnime::LayoutNodeFolder*) {
      SetupUnitChipItem(chips->GetCurrentIndex());
    });
  }
  int highest = -1;
  for (const SallyPoint* p : points)
    if (p != nullptr) highest = std::max<int>(highest, p->ordinal);
  if (LayoutNodeLoop* rows = package->GetNodeLoop(kSallyLayout, "LRLoop")) {
    rows->SetLoopCount(highest + 1, false);
    rows->SetItemCallback(
        [this, rows](LayoutAnime::LayoutNodeFolder*) { SetupPointItem(rows->GetCurrentIndex()); });
  }
  if (LayoutAnime::LayoutNodeBase* icon = package->FindNode(kSallyLayout, "IsVisibleLRIcon"))
    icon->SetVisible(highest > 0, true);
  secondShoulderPair_ = SystemBuffer::GetConfigParameter().Get(kShoulderOptionByte) != 0;
  if (secondShoulderPair_) {
    if (auto* glyph = package->GetNodeController(kSallyLayout, "L1Icon"))
      glyph->SetButtonId(kPreviousPointSecondGlyph);
    if (auto* glyph = package->GetNodeController(kSallyLayout, "R1Icon"))
      glyph->SetButtonId(kNextPointSecondGlyph);
  }
  const std::pair<const char*, int> buttons[] = {
      {"GroupButton", 0}, {"StageStartButton", 1}, {"BriefingButton", 2}};
  for (const auto& [name, id] : buttons) {
    if (LayoutNodeButton* button = package->GetNodeButton(kSallyLayout, name)) {
      button->SetCursorEnterCallback([this, id = id](LayoutNodeButton*) { OnGroupCursor(id); });
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kStateInput && mask == Input::kFirstPointer) flags |= kFlagButtonReleased;
      });
    }
  }
  if (LayoutNodeButton* button = package->GetNodeButton(kSallyLayout, "GroupPointButton")) {
    button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (state != kStateInput || mask != Input::kFirstPointer) return;
      LayAniPackage* p = GetPackage();
      LayoutNodeLoop* rows = p != nullptr ? p->GetNodeLoop(kSallyLayout, "LRLoop") : nullptr;
      if (rows == nullptr) return;
      // The screen switches between ordinals 0 and 1 only; a row of a
      // higher ordinal (a point list numbered beyond them) shows its state
      // but must not send the player to the ordinal-1 point.
      const int row = rows->GetCurrentIndex();
      if (row != 0 && row != 1) return;
      pointCursor = row;
      flags |= row == 0 ? kFlagOrdinal0Released : kFlagOrdinal1Released;
    });
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (LayoutNodeButton* button = close->GetNodeButton("Xmark_button", "Button")) {
      button->SetAutoState(true);
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kStateInput && mask == Input::kFirstPointer) pointerFlags |= kPointerClose;
      });
    }
  }
  if (LayAniPackage* cursor = package->FindSubPackage("cursor_anime"))
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  LoadUnitImage();
  UpdatePointMarkers(false);
}

void PlayerSally::SetupGroupItem(int row) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  SortieHost* host = Host();
  if (row >= 0 && row <= 3) {
    if (auto* text = package->GetNodeText(kSallyLayout, "group_text"))
      text->SetText(Database::GetMessageText(kGroupTitleText + 10 * row), false);
    if (LayoutNodeButton* button = package->GetNodeButton(kSallyLayout, "GroupButton"))
      button->SetButtonState(row == groupIndex ? LayoutNodeButton::kFocused
                                               : LayoutNodeButton::kNormal);
    // The plate under the cursor's row, below its labels and chips.
    if (auto* plate = package->FindNode(kSallyLayout, "CursorPlate"))
      plate->SetVisible(row == groupIndex, true);
    const Military::Group* group = GetPlayerSortieGroup(row);
    const Military::Member* leader = GetSortieLeader(group);
    int stateIndex = 0;
    bool enabled = false;
    if (leader == nullptr) {
      stateIndex = 0;
    } else if (IsSortieGroupDispatched(row)) {
      stateIndex = 3;
    } else if (HasGroupUnitOnMap(group)) {
      stateIndex = 2;
    } else if (currentPoint != nullptr && !Rules().CanSortie(row)) {
      stateIndex = 1;
    } else {
      enabled = true;
    }
    if (auto* folder = package->FindNode(kSallyLayout, "DisableAlphaFolder"))
      folder->SetAlpha(enabled ? 1.0f : 100.0f / 255.0f, true);
    if (auto* mark = package->FindNode(kSallyLayout, "IsDisableGroup"))
      mark->SetVisible(!enabled, true);
    if (auto* raid = package->GetNodeSwitch(kSallyLayout, "IsRaidGroup"))
      raid->SetSwitchIndex(IsRaidGroup(group) ? 0 : 1, false);
    if (auto* chips = package->GetNodeLoop(kSallyLayout, "UnitChipLoop")) {
      loopGroupRow_ = static_cast<int8_t>(row);
      chips->SetLoopCount(leader != nullptr ? 1 : 0, false);
    }
    if (auto* sw = package->GetNodeSwitch(kSallyLayout, "GroupStateSwitch"))
      sw->SetSwitchIndex(stateIndex, false);
    auto* name = package->GetNodeText(kSallyLayout, "GroupNameText");
    const char* nameText = leader != nullptr ? Briefing::GroupRecords::GetGroupRecordName(row) : "";
    if (name != nullptr) name->SetText(nameText != nullptr ? nameText : "", false);
    if (name != nullptr && row == groupIndex) {
      if (nameScroll == nullptr) {
        nameScroll = std::make_unique<CommonLayout::ScrollText>(name, kNameScrollSpeed, true);
        nameScroll->SetupWithText(0.0f, nameText != nullptr ? nameText : "");
        nameScroll->Reset();
      }
      name->SetPosition(nameScroll->GetCurrentX(), nameScroll->GetCurrentY(), false);
      name->SetAlpha(nameScroll->GetCurrentAlpha(), false);
    } else if (name != nullptr && nameScroll != nullptr) {
      name->SetPosition(nameScroll->GetRestX(), nameScroll->GetRestY(), false);
      name->SetAlpha(1.0f, false);
    }
  }
  // The bottom row.
  if (LayoutNodeButton* briefing = package->GetNodeButton(kSallyLayout, "BriefingButton"))
    briefing->SetButtonState(groupIndex == kBottomRow && buttonColumn == 1
                                 ? LayoutNodeButton::kFocused
                                 : LayoutNodeButton::kNormal);
  if (host != nullptr) {
    if (LayoutNodeButton* start = package->GetNodeButton(kSallyLayout, "StageStartButton")) {
      const bool cursor = groupIndex == kBottomRow && buttonColumn == 0;
      const bool placed = (host->GetSallyFlags() & SortieHost::kPlaced) != 0;
      start->SetButtonState(
          placed ? (cursor ? LayoutNodeButton::kFocused : LayoutNodeButton::kNormal)
                 : (cursor ? LayoutNodeButton::kFocusedDisabled : LayoutNodeButton::kDisabled));
    }
  }
}

void PlayerSally::SetupUnitChipItem(int item) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  const Military::Group* group = GetPlayerSortieGroup(loopGroupRow_);
  if (group == nullptr) return;
  const Military::Member* member = nullptr;
  if (group->isRaid()) {
    member = group->getFirstTeamMember();
  } else {
    member = item == 0 ? group->getWarship() : group->getMaster();
  }
  const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  const Military::Character* pilot = member != nullptr ? member->getPilot() : nullptr;
  const Database::SpecId machineId = machine != nullptr ? machine->getSpecId() : Database::SpecId{};
  const Database::SpecId pilotId = pilot != nullptr ? pilot->getPictureId() : Database::SpecId{};
  ShowSpecChip(package, kSallyLayout, "UnitChip", machine != nullptr ? &machineId : nullptr);
  ShowSpecChip(package, kSallyLayout, "CharacterChip", pilot != nullptr ? &pilotId : nullptr);
}

void PlayerSally::SetupPointItem(int row) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (auto* sw = package->GetNodeSwitch(kSallyLayout, "GroupPointSwitch"))
    sw->SetSwitchIndex(row > 0 ? 1 : 0, false);
  const SallyRules rules = Rules();
  bool occupied = false;
  for (const SallyPoint* p : rules.CollectPointsByOrdinal(row))
    occupied = occupied || IsPointOccupied(*p);
  const SortieHost* host = Host();
  const bool raidMode = host != nullptr && (host->GetSallyFlags() & SortieHost::kRaidMode) != 0;
  if (LayAniPackage* point = package->FindSubPackage(kPointLayout)) {
    if (auto* sw = point->GetNodeSwitch(kPointLayout, "SallyPointSwitch"))
      sw->SetSwitchIndex(occupied ? 1 : (raidMode ? 2 : 0), false);
    const bool selected = currentPoint != nullptr && row == currentPoint->ordinal;
    for (const char* name : {"IsSelectedGreen", "IsSelectedBlue", "IsSelectedRed"}) {
      if (auto* folder = point->FindNode(kPointLayout, name)) folder->SetVisible(selected, true);
    }
  }
  const bool capacity = currentPoint != nullptr && currentPoint->isRaid != 0 &&
                        IsRaidGroup(GetPlayerSortieGroup(groupIndex));
  if (auto* folder = package->FindNode(kSallyLayout, "IsVisibleMaxNum"))
    folder->SetVisible(capacity, true);
  if (capacity) {
    if (auto* text = package->GetNodeText(kSallyLayout, "MaxNumText")) {
      // The table's text fills in one integer: the point's capacity.
      const char* format = Database::GetMessageText(kCapacityText + currentPoint->ordinal);
      const std::string line =
          FormatMessageIntegers(format != nullptr && *format != '\0' ? format : "%d",
                                {static_cast<int64_t>(currentPoint->cells.size())});
      text->SetText(line.c_str(), false);
    }
  }
}

void PlayerSally::OnGroupCursor(int id) {
  if (state != kStateInput) return;
  LayAniPackage* package = GetPackage();
  LayoutNodeLoop* groups =
      package != nullptr ? package->GetNodeLoop(kSallyLayout, "GroupLoop") : nullptr;
  switch (id) {
    case 0: {
      const int row = groups != nullptr ? groups->GetCurrentIndex() : groupIndex;
      buttonColumn = 0;
      if (row != groupIndex) {
        groupIndex = row;
        OnGroupChanged();
      }
      break;
    }
    case 1:
      groupIndex = groups != nullptr ? groups->GetLoopCount() : kBottomRow;
      buttonColumn = 0;
      break;
    case 2:
      groupIndex = groups != nullptr ? groups->GetLoopCount() : kBottomRow;
      buttonColumn = 1;
      break;
    default:
      break;
  }
  PlaySallySe("sa00140.hqa");
}

void PlayerSally::OnGroupChanged() {
  UpdatePointMarkers(false);
  LoadUnitImage();
  if (currentPoint != nullptr && !IsPointOccupied(*currentPoint)) {
    targetPoint = Rules().FindPairedPoint(groupIndex);
    if (targetPoint != nullptr && targetPoint != currentPoint) {
      GoToPoint(targetPoint);
    } else {
      targetPoint = nullptr;
    }
  }
  nameScroll.reset();
}

// ---- input --------------------------------------------------------------

void PlayerSally::GoToPoint(SallyPoint* point) {
  currentPoint = point;
  targetPoint = point;
  state = point->map == ShownMap() ? kStateMoveCursor : kStateSwitchMap;
}

void PlayerSally::ApplySwitch(SallyPoint* point) {
  if (point != nullptr) GoToPoint(point);
}

void PlayerSally::RequestStageStart() {
  const SortieHost* host = Host();
  if (host == nullptr || (host->GetSallyFlags() & SortieHost::kPlaced) == 0) {
    PlaySallySe("sa00070.hqa");
    return;
  }
  flags |= kFlagStageStart;
  MapControllerOperation::RestoreScrolledCamera(ShownMap());
  PlaySallySe("sa00010.hqa");
  state = kStateFadeOut;
}

void PlayerSally::Close() {
  PlaySallySe("sa00040.hqa");
  flags |= kFlagClosed;
  UpdatePointMarkers(true);
  if (PlayerSallyHeader* header = Header()) {
    const SortieHost* host = Host();
    header->SetStageStartVisible(host != nullptr &&
                                 (host->GetSallyFlags() & SortieHost::kPlaced) != 0);
  }
  state = kStateFadeOut;
}

void PlayerSally::Decide() {
  if (!Rules().CanSortie()) {
    PlaySallySe("sa00070.hqa");
    return;
  }
  MapControllerOperation::RestoreScrolledCamera(ShownMap());
  PlaySallySe("sa00010.hqa");
  const SallyRules::Confirmation confirm = Rules().GetConfirmMessage();
  otherGroupIndex = confirm.otherGroupIndex;
  otherPoint = confirm.otherPoint;
  if (confirm.key == nullptr) {
    state = kStateFadeOut;
    return;
  }
  TaskRegistry* root = GetRoot();
  Task* question = gQuestion != nullptr ? gQuestion(kDialogPriority, confirm.key) : nullptr;
  if (root == nullptr || question == nullptr) {
    // Nobody can ask: the answer is no and the list stays.
    native::Log("[TMap::PlayerSally] no question window for \"%s\"\n", confirm.key);
    delete question;
    state = kStateInput;
    return;
  }
  question->SetEventListener(this);
  root->AddTask(question, kPriorityLast);
  dialog_ = question;
  state = kStateDialog;
}

void PlayerSally::DecideGroupRow() {
  const Military::Group* group = GetPlayerSortieGroup(groupIndex);
  if (!IsSortieGroupValid(group) || points.empty()) return;
  const bool raid = group->isRaid();
  if (currentPoint == nullptr) {
    SallyPoint* target = points.front();
    const Military::Member* leader = raid ? group->getFirstTeamMember() : group->getWarship();
    const Unit* unit = leader != nullptr ? dynamic_cast<const Unit*>(leader->unit) : nullptr;
    if (unit != nullptr && unit->map != nullptr) {
      for (SallyPoint* p : points) {
        if (p != nullptr && p->map == unit->map && p->x == unit->cell.x && p->y == unit->cell.y) {
          target = p;
          break;
        }
      }
    } else {
      for (SallyPoint* p : points) {
        if (p != nullptr && (raid ? p->isRaid : p->isNormal) != 0 && !IsPointOccupied(*p)) {
          target = p;
          break;
        }
      }
    }
    if (target == nullptr) return;
    flags |= kFlagDecideAfterMove;
    GoToPoint(target);
    return;
  }
  if ((raid ? currentPoint->isRaid : currentPoint->isNormal) != 0) {
    Decide();
    return;
  }
  if (SallyPoint* paired = Rules().FindPairedPoint(groupIndex)) {
    flags |= kFlagDecideAfterMove;
    GoToPoint(paired);
  }
}

void PlayerSally::HandleInput(const TaskParam& param) {
  const Input::ButtonState& buttons = *param.buttons;
  const Input::MouseState& mouse = *param.mouse;
  // 1. The cursor: the group rows and the bottom row, then the bottom
  // row's two buttons.
  const int before = groupIndex;
  if (StepListCursor(&groupIndex, kBottomRow + 1, buttons, kPadUp, kPadDown, false) != 0) {
    if (groupIndex != before) OnGroupChanged();
    PlaySallySe("sa00140.hqa");
    return;
  }
  if (groupIndex == kBottomRow &&
      StepListCursor(&buttonColumn, 2, buttons, kPadPreviousColumn, kPadNextColumn, false) != 0) {
    PlaySallySe("sa00130.hqa");
    return;
  }
  // 2. Decide.
  if ((buttons.triggered & kPadDecide) != 0 || (flags & kFlagButtonReleased) != 0) {
    flags &= static_cast<uint8_t>(~kFlagButtonReleased);
    if (groupIndex >= kBottomRow) {
      if (buttonColumn == 0) {
        RequestStageStart();
      } else {
        state = kStateBriefingFade;
      }
    } else {
      DecideGroupRow();
    }
    return;
  }
  // 3. Close.
  if ((buttons.triggered & kPadClose) != 0 || (mouse.released & Input::kSecondPointer) != 0 ||
      (pointerFlags & kPointerClose) != 0) {
    pointerFlags &= static_cast<uint8_t>(~kPointerClose);
    Close();
    return;
  }
  // 4. The briefing room.
  if ((buttons.triggered & kPadBriefing) != 0) {
    state = kStateBriefingFade;
    return;
  }
  // 5. Cancel asks for the stage start.
  if ((buttons.triggered & kPadCancelStart) != 0) {
    RequestStageStart();
    return;
  }
  // 6. An ordinal button.
  if ((flags & (kFlagOrdinal0Released | kFlagOrdinal1Released)) != 0) {
    const int ordinal = (flags & kFlagOrdinal0Released) != 0 ? 0 : 1;
    flags &= static_cast<uint8_t>(~(kFlagOrdinal0Released | kFlagOrdinal1Released));
    UpdatePointMarkers(true);
    ApplySwitch(Rules().SelectPointByOrdinal(ordinal));
    return;
  }
  // 7. The shoulder buttons.
  const uint32_t previous = secondShoulderPair_ ? kPadPreviousPointSecond : kPadPreviousPoint;
  const uint32_t next = secondShoulderPair_ ? kPadNextPointSecond : kPadNextPoint;
  if (StepListCursor(&pointCursor, static_cast<int>(points.size()), buttons, previous, next,
                     false) != 0) {
    UpdatePointMarkers(true);
    ApplySwitch(Rules().SwitchPoint(ShownMap(), GetStage()));
  }
}

// ---- markers and picture --------------------------------------------------

void PlayerSally::UpdatePointMarkers(bool leaving) {
  PlayerSallyPoint* markers = Markers();
  if (markers == nullptr) return;
  bool extra = false;
  bool standing = false;
  if (currentPoint != nullptr && currentPoint->map != nullptr) {
    for (const SallyCell& c : currentPoint->cells) {
      const Cell* cell = currentPoint->map->GetCell(CellPos{c.x, c.y});
      if (cell != nullptr && cell->occupant != nullptr && cell->occupant->cell == cell->GetPos()) {
        extra = cell->occupant->IsRaidGroupMember();
        standing = true;
        break;
      }
    }
  }
  const Military::Group* group = GetPlayerSortieGroup(groupIndex);
  if (IsSortieGroupValid(group)) {
    if (!standing && !leaving) extra = group->isRaid();
    markers->raidSelected = group->isRaid() ? 1 : 0;
    if (SortieHost* host = Host()) host->SetRaidMode(group->isRaid());
  }
  if (currentPoint == nullptr) return;
  markers->SetExtraVisible(currentPoint->ordinal, extra ? 1 : 0);
}

void PlayerSally::LoadUnitImage() {
  unitTextureName.clear();
  const Military::Group* group = GetPlayerSortieGroup(groupIndex);
  const Military::Member* leader =
      group == nullptr ? nullptr
                       : (group->isRaid() ? group->getFirstTeamMember() : group->getWarship());
  const Military::Machine* machine = leader != nullptr ? leader->getMachine() : nullptr;
  if (machine == nullptr || leader->getPilot() == nullptr || unitTexture == nullptr) return;
  const CommonLayout::StatusImageKind kind = leader->isWarship() ? 12 : 0;
  unitTexture->AddTxd(CommonLayout::GetStatusImagePath(kind, machine->getSpecId()).c_str(), 1,
                      false);
  unitTextureName = CommonLayout::GetStatusImageName(kind, machine->getSpecId());
}

void PlayerSally::ApplyUnitImage() {
  LayAniPackage* package = GetPackage();
  auto* image = package != nullptr ? package->GetNodeSprite(kSallyLayout, "UnitImage") : nullptr;
  if (image == nullptr) return;
  if (unitTextureName.empty() || unitTexture == nullptr) {
    image->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, true);
    return;
  }
  const auto [texture, fade] = unitTexture->GetTexture(unitTextureName.c_str());
  image->SetTexture(texture, fade * kUnitImageAlpha, true);
  // The whole picture, whichever leader's it is: a warship's picture is
  // wider than a unit's, and the layout's texel rectangle fits neither.
  if (const dav::DeviceTexture* device = texture != nullptr ? texture->Get() : nullptr) {
    image->SetTexturePosition(0.0f, 0.0f);
    image->SetTextureSize(static_cast<float>(device->GetWidth()),
                          static_cast<float>(device->GetHeight()));
  }
}

// ---- the state machine ----------------------------------------------------

void PlayerSally::Update(const TaskParam& param) {
  switch (state) {
    case kStateSetUp: {
      const SallyLayoutPackage::Status status = package_.Poll();
      if (status == SallyLayoutPackage::kUnavailable) {
        // Without its layout the screen cannot be used: it ends as closed
        // (the package reported why), so the placement goes on.
        flags |= kFlagClosed;
        state = kStateEnd;
        break;
      }
      if (status != SallyLayoutPackage::kReady) break;
      SetUpLayout();
      state = kStateFadeIn;
      break;
    }
    case 1:
      state = kStateFadeIn;
      break;
    case kStateFadeIn:
      StartFade(kTimingFadeIn, 0.0f, 1.0f);
      state = kStateTutorial;
      break;
    case kStateTutorial:
      if (!IsTutorialShown(kTutorialId)) {
        if (LayAniPackage* package = GetPackage())
          package->SetInputEnable(false, true, kSallyLayout);
        RequestTutorial(kTutorialId);
      }
      state = kStateTutorialWait;
      break;
    case kStateTutorialWait: {
      TaskRegistry* root = GetRoot();
      if (Task* page = root != nullptr ? root->FindTask(TaskType::kTutorialDialog) : nullptr) {
        // The keys go to the last task added: a page the map opened before
        // this window would wait for ever behind it, so it is moved after.
        if (page->GetPriority() >= GetPriority() && GetPriority() > 0)
          page->SetPriority(GetPriority() - 1);
        break;
      }
      if (LayAniPackage* package = GetPackage()) package->SetInputEnable(true, true, kSallyLayout);
      state = kStateInput;
      break;
    }
    case kStateInput:
      HandleInput(param);
      break;
    case kStateBriefingFade: {
      TaskRegistry* root = GetRoot();
      if (root == nullptr) {
        state = kStateInput;
        break;
      }
      auto* fade = new Fade(kBriefingFadeSeconds, kBriefingFadeSeconds, true);
      fade->SetTypeId(TaskType::kSortieFade);
      fade->listener = this;
      root->AddTask(fade, kPriorityLast);
      state = kStateBriefingCovering;
      break;
    }
    case kStateBriefingCovering:
      break;
    case kStateBriefing:
      if (SortieHost* host = Host()) host->SaveDeployment();
      if (gBriefing != nullptr) {
        gBriefing(groupIndex);
      } else {
        native::Log("[TMap::PlayerSally] no briefing room on this map\n");
      }
      state = kStateBriefingBack;
      break;
    case kStateBriefingBack:
      if (SortieHost* host = Host()) host->RestoreDeployment();
      LoadUnitImage();
      state = kStateRestoring;
      break;
    case kStateRestoring: {
      SortieHost* host = Host();
      if (host != nullptr && !host->IsRestoreReady(param.deltaTime)) break;
      TaskRegistry* root = GetRoot();
      auto* fade =
          root != nullptr ? dynamic_cast<Fade*>(root->FindTask(TaskType::kSortieFade)) : nullptr;
      if (fade == nullptr) {
        // The cover went away: nothing is left to uncover.
        state = kStateUncovered;
        break;
      }
      fade->ReleaseHold();
      state = kStateUncovering;
      break;
    }
    case kStateUncovering:
      break;
    case kStateUncovered:
      state = kStateInput;
      break;
    case kStateFadeOut:
      fadeOutDone_ = false;
      StartFade(kTimingFadeOut, 1.0f, 0.0f);
      state = kStateFadingOut;
      break;
    case kStateFadingOut: {
      TaskRegistry* root = GetRoot();
      if (!fadeOutDone_ && root != nullptr && root->IsTimingActive(kTimingFadeOut, this)) break;
      state = kStateEnd;
      break;
    }
    case kStateDialog:
      break;
    case kStateEnd:
      End();
      return;
    case kStateSwitchMap:
      if (Stage* stage = GetStage(); stage != nullptr && targetPoint != nullptr) {
        stage->SwitchToMap(targetPoint->map);
        state = kStateSwitchingMap;
      } else {
        state = kStateMoveCursor;
      }
      break;
    case kStateSwitchingMap: {
      const Stage* stage = GetStage();
      if (stage != nullptr && stage->IsSwitchPending()) break;
      state = kStateMoveCursor;
      break;
    }
    case kStateMoveCursor: {
      Map* map = targetPoint != nullptr ? targetPoint->map : nullptr;
      MapControllerOperation::RestoreScrolledCamera(map);
      if (map != nullptr)
        map->MoveCursorTo(CellPos{targetPoint->x, targetPoint->y}, kCursorMoveSeconds, false);
      state = kStateCursorMoving;
      break;
    }
    case kStateCursorMoving: {
      const Map* map = targetPoint != nullptr ? targetPoint->map : nullptr;
      if (map != nullptr && !map->IsCursorIdle(true)) break;
      UpdatePointMarkers(false);
      if ((flags & kFlagDecideAfterMove) != 0) {
        flags &= static_cast<uint8_t>(~kFlagDecideAfterMove);
        Decide();
        // A refused decide goes back to the list on the next frame.
        if (state == kStateCursorMoving) state = kStateInput;
      } else {
        state = kStateInput;
      }
      break;
    }
    default:
      state = kStateInput;
      break;
  }
  // The tail of every frame: the group name's scroll, the unit picture and
  // the free camera.
  if ((flags & kFlagShown) != 0) {
    if (nameScroll != nullptr) nameScroll->Update(param.deltaTime);
    if (unitTexture != nullptr) unitTexture->Update(param.deltaTime);
    ApplyUnitImage();
  }
  // The camera may be dragged and zoomed freely (not by the directions,
  // which move the list); the first scroll's start is kept for the return.
  if (GetCameraControl() != nullptr) MapControllerOperation::ScrollCamera(param, false, true);
}

}  // namespace TMap
