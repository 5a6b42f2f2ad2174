#include "common/source/module/tmap/window/sally/playerraidsally.h"

#include <algorithm>
#include <cstdio>

#include "common/source/module/commonlayout/formchange.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/command/mapnotice.h"
#include "common/source/module/tmap/playerturn/motion/appearunit.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/messageformat.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/sally/playersallyheader.h"
#include "common/source/module/tmap/window/sally/unitsallywindow.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;

constexpr const char* kRaidSallyLayout = PlayerRaidSally::kLayoutName;
constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";
constexpr const char* kRefusedSound = "sa00070.hqa";
constexpr const char* kCursorSound = "sa00140.hqa";
constexpr uint8_t kLargestSizeClass = 6;
constexpr uint8_t kLargeSizeClass = 5;
constexpr uint32_t kPadFormChange = 0x200;
// The form-change list stands left of "placement_change".
constexpr float kFormChangeOffsetX = -268.0f;
constexpr uint32_t kPadShoulderBack = 0x400;
constexpr uint32_t kPadShoulderOn = 0x800;
constexpr uint8_t kTerrainLayers = 5;
// The member menu beside "placement_change", a row lower per list slot.
constexpr float kMenuOffsetX = 200.0f;
constexpr float kMenuOffsetY = 120.0f;
constexpr float kMenuRowStep = 76.0f;

void PlayRaidSallySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

Unit* UnitOf(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

bool IsCrewed(const Military::Member* member) { return member != nullptr && member->isCrewed(); }

}  // namespace

int32_t PlayerRaidSally::SlotSize(const Military::Member* member) {
  if (member == nullptr) return kNoMemberSlot;
  switch (member->getSizeClass()) {
    case kLargeSizeClass:
      return 2;
    case kLargestSizeClass:
      return 4;
    default:
      return 1;
  }
}

PlayerRaidSally::PlayerRaidSally(SallyPoint* sortiePoint, int groupIndex)
    : MapControllerOperation(TaskType::kNone),
      point(sortiePoint),
      unitTexture(std::make_unique<LayoutAnime::LayoutTexture>(kUnitTextureMiB)) {
  SetTypeId(kTypeId);
  const Military::Buffers* pool = Military::Buffers::get(0);
  const Military::Group* group = pool != nullptr && groupIndex >= 0
                                     ? pool->getGroup(static_cast<uint16_t>(groupIndex))
                                     : nullptr;
  int32_t total = 0;
  if (group != nullptr && group->isRaid()) {
    for (int n = 1; n <= kSlotCount; ++n) {
      Military::Member* member = group->getOccupiedTeamMember(n);
      if (!IsCrewed(member)) continue;
      members.push_back(member);
      slotStarts.push_back(total);
      total += SlotSize(member);
      AddLargeChip(member);
    }
  }
  for (int32_t slot = total; slot <= kSlotCount; ++slot) slotStarts.push_back(slot);
  if (point != nullptr && point->map != nullptr) {
    for (const auto* list : {&point->cells, &point->bigCells}) {
      for (const SallyCell& c : *list) {
        const Cell* cell = point->map->GetCellAt(c.x, c.y);
        const Unit* standing = cell != nullptr ? cell->occupant : nullptr;
        if (standing != nullptr && standing->cell == CellPos{c.x, c.y})
          usedSlots += SlotSizeOfUnit(standing);
      }
    }
    capacity = static_cast<int32_t>(point->cells.size());
    if (!point->bigCells.empty()) flags |= kFlagBigCells;
  }
}

PlayerRaidSally::~PlayerRaidSally() = default;

int32_t PlayerRaidSally::SlotSizeOfUnit(const Unit* u) const {
  return u != nullptr ? SlotSize(u->GetMember()) : kNoMemberSlot;
}

bool PlayerRaidSally::IsOnMap(const Unit* u) {
  return u != nullptr && u->map != nullptr && u->map->ContainsObject(u);
}

LayAniPackage* PlayerRaidSally::Package() const { return shown_ ? package_.GetPackage() : nullptr; }

// ---- task ------------------------------------------------------------------

void PlayerRaidSally::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  const Stage* stage = GetStage();
  map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  mapIndex = stage != nullptr ? stage->GetCurrentMapIndex() : -1;
  if (members.empty() || point == nullptr || map == nullptr || map->GetCursor() == nullptr) {
    End();
    return;
  }
  package_.Request();
  if (TaskRegistry* root = GetRoot()) {
    if (auto* header =
            dynamic_cast<PlayerSallyHeader*>(root->FindTask(TaskType::kPlayerSallyHeader)))
      header->SetStageStartVisible(false);
  }
  SetStatusWindowEnabled(false);
}

void PlayerRaidSally::Terminate(const TaskParam& param) {
  figures.Reset();
  Detach();
  MapControllerOperation::Terminate(param);
  if (LayAniPackage* package = package_.GetPackage()) {
    if (auto* loop = package->GetNodeLoop(kRaidSallyLayout, "MemberLoop"))
      loop->SetItemCallback(nullptr);
    for (const char* name :
         {"MemberButton", "XLMemberButton", "XXLMemberButton", "CommandButton", "DecideButton"}) {
      if (LayoutNodeButton* button = package->GetNodeButton(kRaidSallyLayout, name)) {
        button->SetCursorEnterCallback(nullptr);
        button->SetReleaseCallback(nullptr);
      }
    }
    if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
      if (LayoutNodeButton* button = close->GetNodeButton("Xmark_button", "Button"))
        button->SetReleaseCallback(nullptr);
    }
    package->SetVisible(false, kRaidSallyLayout);
  }
  package_.Release();
  SetStatusWindowEnabled(true);
  if (usedSlots == 0) RemoveMemberUnits();
}

void PlayerRaidSally::Detach() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  // Tasks still running no longer report to a window that is gone.
  for (const std::vector<Task*>* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
    for (Task* task : *list) {
      if (task != this && task->GetEventListener() == this) task->SetEventListener(nullptr);
    }
  }
  dialog_ = nullptr;
}

void PlayerRaidSally::RemoveMemberUnits() {
  TaskRegistry* root = GetRoot();
  auto* stage = root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return;
  for (Military::Member* member : members) {
    for (Unit* u : {UnitOf(member), UnitOf(member->getSfsPartner(false))}) {
      if (u == nullptr) continue;
      if (u->map != nullptr && u->map->ContainsObject(u))
        u->map->RemoveObject(u, Map::kNeverAboard, true);
      stage->RemoveUnit(u);
    }
  }
}

void PlayerRaidSally::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpLine;
}

void PlayerRaidSally::Draw(const TaskParam& param) {
  if (LayAniPackage* package = Package()) package->Draw();
  if (state >= kStatePlacing && state <= kStateTurning) figures.Draw(param);
}

void PlayerRaidSally::Update(const TaskParam& param) {
  switch (state) {
    case kStateSetUp:
      switch (package_.Poll()) {
        case SallyLayoutPackage::kReady:
          SetUpLayout();
          fadeTime = 0.0f;
          state = kStateFadeIn;
          break;
        case SallyLayoutPackage::kUnavailable:
          // The package has said why; the owner goes on without members.
          state = kStateEnd;
          End();
          break;
        default:
          break;
      }
      break;
    case kStateFadeIn:
      fadeTime += param.deltaTime;
      SetRootAlpha(std::min(fadeTime / kFadeSeconds, 1.0f));
      if (fadeTime >= kFadeSeconds) {
        placeIndex = 0;
        PlaceNextMember();
      }
      break;
    case kStateList:
      ListInput(param);
      break;
    case kStateLoadFigure:
      // The figures stand where the unit would, on the cursor's cell.
      if (unit == nullptr || map == nullptr || figures.Load(unit->direction, map->GetCursorCell()))
        state = kStateMakeFigure;
      break;
    case kStateMakeFigure:
      SetRootVisible(false);
      SetStatusWindowEnabled(true);
      state = kStatePlacing;
      break;
    case kStatePlacing:
      MapControllerOperation::Update(param);
      if (state == kStatePlacing) FollowCursorDirection();
      break;
    case kStateTurning:
      TurningInput(param);
      break;
    case kStateNextAuto:
      NextAutomatic();
      break;
    case kStateTakeAllOff:
      TakeAllOff();
      break;
    case kStateFadeOut:
      fadeTime += param.deltaTime;
      SetRootAlpha(std::max(1.0f - fadeTime / kFadeSeconds, 0.0f));
      if (fadeTime >= kFadeSeconds) state = kStateEnd;
      break;
    case kStateEnd:
      End();
      break;
    default:
      break;
  }
  if (state >= kStatePlacing && state <= kStateTurning) MoveFigures(param);
  unitTexture->Update(param.deltaTime);
  if (state >= kStateList && state != kStateEnd) UpdateHint();
}

// ---- layout ----------------------------------------------------------------

std::string PlayerRaidSally::LargeChipName(const Military::Member* member) {
  const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  if (machine == nullptr) return {};
  const int32_t size = SlotSize(member);
  if (size != kLargeSlots && size != kLargestSlots) return {};
  return Database::formatSpecId(machine->getSpecId()) +
         (size == kLargeSlots ? kLargeChipSuffix : kLargestChipSuffix);
}

void PlayerRaidSally::AddLargeChip(const Military::Member* member) {
  const std::string name = LargeChipName(member);
  if (name.empty()) return;
  const std::string path =
      std::string(SlotSize(member) == kLargeSlots ? kLargeChipFolder : kLargestChipFolder) + name +
      ".txd";
  unitTexture->AddTxd(path.c_str(), 1, false);
}

void PlayerRaidSally::UpdateHint() {
  LayAniPackage* package = Package();
  if (package == nullptr) return;
  const bool canTransform = CanTransform();
  if (auto* mark = package->FindNode(kRaidSallyLayout, "IsTransform"))
    mark->SetVisible(canTransform, false);
  // The form-change hint: its opening (animation 1) once, then its pulse
  // (animation 2) for as long as the member at the cursor can change
  // form; the still look (animation 0) otherwise.
  if (!canTransform) {
    if (hintState != kHintStill)
      package->SetAnime(0, kRaidSallyLayout, 0.0f, true, true, 1.0f, false);
    hintState = kHintStill;
  } else if (hintState == kHintStill) {
    package->SetAnime(1, kRaidSallyLayout, 0.0f, true, false, 1.0f, false);
    hintState = kHintOpening;
  } else if (hintState == kHintOpening) {
    const auto* root = package->FindNode(kRaidSallyLayout, "Root");
    if (root != nullptr && root->GetAnimeTime() > kHintOpeningSeconds) {
      package->SetAnime(2, kRaidSallyLayout, 0.0f, true, true, 1.0f, false);
      hintState = kHintPulse;
    }
  }
}

void PlayerRaidSally::SetRootAlpha(float alpha) {
  if (LayAniPackage* package = Package()) {
    if (auto* root = package->FindNode(kRaidSallyLayout, "Root")) root->SetAlpha(alpha, true);
  }
}

void PlayerRaidSally::SetRootVisible(bool visible) {
  if (LayAniPackage* package = Package()) {
    if (auto* root = package->FindNode(kRaidSallyLayout, "Root")) root->SetVisible(visible, true);
  }
}

void PlayerRaidSally::SetStatusWindowEnabled(bool enabled) {
  TaskRegistry* root = GetRoot();
  if (auto* status = root != nullptr
                         ? dynamic_cast<SimpleStatus*>(root->FindTask(SimpleStatus::kTypeId))
                         : nullptr)
    status->enabled = enabled;
}

void PlayerRaidSally::SetListInput(bool on) {
  if (LayAniPackage* package = Package()) package->SetInputEnable(on, true, kRaidSallyLayout);
}

void PlayerRaidSally::SetUpLayout() {
  LayAniPackage* package = package_.GetPackage();
  if (package == nullptr) return;
  shown_ = true;
  package->SetVisible(true, kRaidSallyLayout);
  SetRootAlpha(0.0f);
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kRaidSallyLayout, "MemberLoop")) {
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { SetupMemberItem(loop->GetCurrentIndex()); });
  }
  for (const char* name : {"MemberButton", "XLMemberButton", "XXLMemberButton"}) {
    if (LayoutNodeButton* button = package->GetNodeButton(kRaidSallyLayout, name)) {
      button->SetCursorEnterCallback([this](LayoutNodeButton*) {
        if (state != kStateList) return;
        LayAniPackage* p = Package();
        LayoutNodeLoop* loop =
            p != nullptr ? p->GetNodeLoop(kRaidSallyLayout, "MemberLoop") : nullptr;
        if (loop == nullptr || loop->GetCurrentIndex() == cursorSlot) return;
        cursorSlot = loop->GetCurrentIndex();
        PlayRaidSallySe(kCursorSound);
      });
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kStateList && mask == Input::kFirstPointer) flags |= kFlagMemberClicked;
      });
    }
  }
  if (LayoutNodeButton* command = package->GetNodeButton(kRaidSallyLayout, "CommandButton")) {
    command->SetCursorEnterCallback([this](LayoutNodeButton*) {
      LayAniPackage* p = Package();
      LayoutNodeLoop* loop =
          p != nullptr ? p->GetNodeLoop(kRaidSallyLayout, "MemberLoop") : nullptr;
      if (state == kStateList && loop != nullptr) cursorSlot = loop->GetCurrentIndex();
    });
    command->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (state == kStateList && mask == Input::kFirstPointer) flags |= kFlagMenuClicked;
    });
  }
  if (LayoutNodeButton* decide = package->GetNodeButton(kRaidSallyLayout, "DecideButton")) {
    decide->SetAutoState(true);
    decide->SetCursorEnterCallback([this](LayoutNodeButton*) {
      if (state == kStateList) cursorSlot = kDecideSlot;
    });
    decide->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (state == kStateList && mask == Input::kFirstPointer) flags |= kFlagDecideClicked;
    });
  }
  UpdateCountText();
  if (auto* hint = package->FindNode(kRaidSallyLayout, "IsTransform"))
    hint->SetVisible(CanTransform(), true);
  if (LayAniPackage* cursor = package->FindSubPackage("cursor_anime"))
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (LayoutNodeButton* button = close->GetNodeButton("Xmark_button", "Button")) {
      button->SetAutoState(true);
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (state == kStateList && mask == Input::kFirstPointer) flags |= kFlagCloseReleased;
      });
    }
  }
}

void PlayerRaidSally::SetupMemberItem(int item) {
  LayAniPackage* package = Package();
  if (package == nullptr) return;
  const auto at = std::find(slotStarts.begin(), slotStarts.end(), item);
  if (at == slotStarts.end()) {
    for (const char* name : {"UnitSizeSwitch", "IsVisibleCommandButton"}) {
      if (auto* node = package->FindNode(kRaidSallyLayout, name)) node->SetVisible(false, true);
    }
    return;
  }
  const auto position = static_cast<size_t>(at - slotStarts.begin());
  const Military::Member* member = position < members.size() ? members[position] : nullptr;
  const uint8_t size = member != nullptr ? member->getSizeClass() : 0;
  const char* unitChip = "UnitChip";
  const char* characterChip = "CharacterChip";
  const char* button = "MemberButton";
  const char* onMapSwitch = "IsSally";
  int form = 0;
  if (size == kLargeSizeClass) {
    unitChip = "XLUnitChip", characterChip = "XLCharacterChip", button = "XLMemberButton";
    onMapSwitch = "IsSallyXL";
    form = 1;
  } else if (size == kLargestSizeClass) {
    unitChip = "XXLUnitChip", characterChip = "XXLCharacterChip", button = "XXLMemberButton";
    onMapSwitch = "IsSallyXXL";
    form = 2;
  }
  if (auto* sizeSwitch = package->GetNodeSwitch(kRaidSallyLayout, "UnitSizeSwitch"))
    sizeSwitch->SetSwitchIndex(form, false);
  const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  const Military::Character* pilot = member != nullptr ? member->getPilot() : nullptr;
  const Database::SpecId machineId = machine != nullptr ? machine->getSpecId() : Database::SpecId{};
  const Database::SpecId pilotId = pilot != nullptr ? pilot->getPictureId() : Database::SpecId{};
  if (form == 0) {
    ShowSpecChip(package, kRaidSallyLayout, unitChip, machine != nullptr ? &machineId : nullptr);
  } else if (auto* chip = package->GetNodeSprite(kRaidSallyLayout, unitChip)) {
    // The large forms show the member's own picture of its size.
    chip->SetVisible(machine != nullptr, true);
    if (machine != nullptr) {
      // Shown with its dictionary's fade while it loads.
      const std::string name = LargeChipName(member);
      chip->SetTexture(unitTexture->FindTextureRef(name.c_str(), nullptr),
                       unitTexture->GetTexture(name.c_str()).second, true);
    }
  }
  if (auto* sfs = package->FindNode(kRaidSallyLayout, "IsEnableSfs"))
    sfs->SetVisible(machine != nullptr && !machine->isSfsCapable(), true);
  ShowSpecChip(package, kRaidSallyLayout, characterChip, pilot != nullptr ? &pilotId : nullptr);
  if (form == 0) {
    const Military::Member* partner = member != nullptr ? member->getSfsPartner(true) : nullptr;
    const Military::Machine* partnerMachine = partner != nullptr ? partner->getMachine() : nullptr;
    if (auto* chip = package->GetNodeSprite(kRaidSallyLayout, "SfsChip")) {
      chip->SetVisible(partnerMachine != nullptr, true);
      if (partnerMachine != nullptr)
        chip->SetTextureRef(
            Drawing::TextureCache::Get(Database::formatSpecId(partnerMachine->getSpecId())), true);
    }
  }
  const bool onMap = member != nullptr && IsOnMap(UnitOf(member));
  if (auto* sally = package->GetNodeSwitch(kRaidSallyLayout, onMapSwitch))
    sally->SetSwitchIndex(onMap ? 0 : 1, false);
  if (LayoutNodeButton* b = package->GetNodeButton(kRaidSallyLayout, button)) {
    const bool enabled = member != nullptr && (onMap || capacity >= usedSlots + SlotSize(member));
    const bool focused = item == cursorSlot;
    b->SetButtonState(
        enabled ? (focused ? LayoutNodeButton::kFocused : LayoutNodeButton::kNormal)
                : (focused ? LayoutNodeButton::kFocusedDisabled : LayoutNodeButton::kDisabled));
  }
  if (auto* node = package->FindNode(kRaidSallyLayout, "UnitSizeSwitch"))
    node->SetVisible(true, true);
  // An empty slot has no member to open the menu of: no command button.
  if (auto* node = package->FindNode(kRaidSallyLayout, "IsVisibleCommandButton"))
    node->SetVisible(member != nullptr, true);
  // The plate under the cursor's row, below its chips and labels.
  if (auto* base = package->FindNode(kRaidSallyLayout, "SelectedBaseTex"))
    base->SetVisible(item == cursorSlot, true);
}

void PlayerRaidSally::UpdateCountText() {
  LayAniPackage* package = Package();
  auto* text =
      package != nullptr ? package->GetNodeText(kRaidSallyLayout, "SallyCountText") : nullptr;
  if (text == nullptr) return;
  const char* format = Database::GetMessageText(kCountText);
  if (format == nullptr || *format == '\0') format = kCountFallback;
  // The table's text fills in two integers, as does the fallback.
  const std::string line = FormatMessageIntegers(format, {usedSlots, capacity});
  text->SetText(line.c_str(), false);
}

// ---- members and cells -----------------------------------------------------

Unit* PlayerRaidSally::EnsureUnit(Military::Member* member) {
  Stage* stage = GetStage();
  if (member == nullptr || stage == nullptr) return nullptr;
  Unit* u = UnitOf(member);
  if (u == nullptr) {
    u = new Unit(member);
    if (!stage->RegisterUnit(u)) {
      delete u;
      return nullptr;
    }
  }
  Military::Member* partner = member->getSfsPartner(false);
  if (partner != nullptr && partner->unit == nullptr && partner->getMachine() != nullptr) {
    auto* carrier = new Unit(partner);
    if (!stage->RegisterUnit(carrier)) delete carrier;
  }
  return u;
}

Military::Member* PlayerRaidSally::MemberAtCursor() const {
  for (size_t i = 0; i < members.size() && i < slotStarts.size(); ++i) {
    if (slotStarts[i] == cursorSlot) return members[i];
  }
  return nullptr;
}

const std::vector<SallyCell>& PlayerRaidSally::CellsFor(const Unit* u) const {
  const bool largest = u != nullptr && u->GetSizeClass() == kLargestSizeClass;
  return largest && !point->bigCells.empty() ? point->bigCells : point->cells;
}

bool PlayerRaidSally::IsPointCell(const std::vector<SallyCell>& list, CellPos pos,
                                  uint8_t* direction) const {
  for (const SallyCell& c : list) {
    if (c.x == pos.x && c.y == pos.y) {
      if (direction != nullptr) *direction = static_cast<uint8_t>(c.direction & 3);
      return true;
    }
  }
  return false;
}

void PlayerRaidSally::ApplyCellTerrain(Unit* u, const Cell* cell) const {
  if (u == nullptr || cell == nullptr || map == nullptr) return;
  int best = -1;
  uint8_t bestAptitude = 0;
  for (uint8_t layer = 0; layer < kTerrainLayers; ++layer) {
    if (!cell->HasLayerFlag(static_cast<uint8_t>(1u << layer))) continue;
    const uint8_t aptitude = u->GetTerrainAptitude(layer, map->IsWaterMap());
    if (best < 0 || aptitude > bestAptitude) {
      best = layer;
      bestAptitude = aptitude;
    }
  }
  if (best >= 0) u->ChangeTerrainLayer(static_cast<uint8_t>(best), false);
}

// ---- automatic placement ---------------------------------------------------

void PlayerRaidSally::PlaceNextMember() {
  TaskRegistry* root = GetRoot();
  Military::Member* member = placeIndex < members.size() ? members[placeIndex] : nullptr;
  Unit* u = EnsureUnit(member);
  const int32_t size = SlotSize(member);
  if (root == nullptr || u == nullptr || capacity < usedSlots + size || IsOnMap(u)) {
    state = kStateNextAuto;
    return;
  }
  Unit* carrier = UnitOf(member->getSfsPartner(false));
  if (carrier != nullptr && !carrier->CanCarry(u)) carrier = nullptr;
  const bool largest = u->GetSizeClass() == kLargestSizeClass;
  for (const SallyCell& c : CellsFor(u)) {
    const Cell* cell = map->GetCellAt(c.x, c.y);
    if (cell == nullptr) continue;
    std::vector<uint8_t> directions{static_cast<uint8_t>(c.direction & 3)};
    if (largest) directions.insert(directions.end(), {0, 1, 2, 3});
    for (const uint8_t d : directions) {
      const bool fits =
          map->GetCellEntryState(cell, u, d) == Map::kEntryFree ||
          (carrier != nullptr && map->GetCellEntryState(cell, carrier, d) == Map::kEntryFree);
      if (!fits) continue;
      u->SetDirection(d, true);
      u->settings.tag = static_cast<uint16_t>(kScriptNumberBase + 8u * point->ordinal + placeIndex);
      ApplyCellTerrain(u, cell);
      auto* appear = new AppearUnit(u, CellPos{c.x, c.y}, 0, mapIndex);
      appear->SetTypeId(kAutoAppearType);
      appear->SetEventListener(this);
      root->AddTask(appear, kPriorityLast);
      usedSlots += size;
      state = kStateWaitTask;
      return;
    }
  }
  state = kStateNextAuto;
}

void PlayerRaidSally::NextAutomatic() {
  ++placeIndex;
  if (placeIndex < members.size() && usedSlots < capacity) {
    PlaceNextMember();
  } else {
    ShowMemberList();
  }
}

void PlayerRaidSally::ShowMemberList() {
  UpdateCountText();
  SetStatusWindowEnabled(false);
  SetRootVisible(true);
  state = kStateList;
}

// ---- the member list -------------------------------------------------------

void PlayerRaidSally::ListInput(const TaskParam& param) {
  const Input::ButtonState& b = *param.buttons;
  const int axis = Input::GetButtonAxis(b.repeat, kPadUp, kPadDown);
  if (axis != 0 && !slotStarts.empty()) {
    auto at = std::find(slotStarts.begin(), slotStarts.end(), cursorSlot);
    const auto n = static_cast<ptrdiff_t>(slotStarts.size());
    ptrdiff_t index = at != slotStarts.end() ? at - slotStarts.begin() : 0;
    index = ((index + axis) % n + n) % n;
    cursorSlot = slotStarts[static_cast<size_t>(index)];
    PlayRaidSallySe(kCursorSound);
    return;
  }
  const bool pointerClose =
      param.mouse != nullptr && (param.mouse->released & Input::kSecondPointer) != 0;
  if ((b.triggered & kPadDecide) != 0 || (flags & (kFlagDecideClicked | kFlagMemberClicked)) != 0) {
    const bool decideButton = (flags & kFlagDecideClicked) != 0;
    flags &= static_cast<uint8_t>(~(kFlagDecideClicked | kFlagMemberClicked));
    Military::Member* member = MemberAtCursor();
    if (cursorSlot == kDecideSlot || decideButton) {
      flags &= static_cast<uint8_t>(~kFlagCancelled);
      fadeTime = 0.0f;
      state = kStateTakeAllOff;
      PlayRaidSallySe(kDecideSound);
    } else if (IsCrewed(member) && IsOnMap(UnitOf(member))) {
      auto* off = new DisappearUnit(UnitOf(member), DisappearUnit::kKindAtOnce, true, true);
      off->disappearFlags |= DisappearUnit::kFlagKeepPlacement;
      if (TaskRegistry* root = GetRoot()) root->AddTask(off, kPriorityLast);
      usedSlots -= SlotSize(member);
      UpdateCountText();
      PlayRaidSallySe(kDecideSound);
    } else if (IsCrewed(member) && capacity >= usedSlots + SlotSize(member)) {
      Unit* own = EnsureUnit(member);
      Unit* carrier = UnitOf(member->getSfsPartner(false));
      if (own != nullptr && carrier != nullptr && carrier->CanCarry(own)) {
        carrier->SetRider(own);
        unit = carrier;
      } else {
        unit = own;
      }
      state = unit != nullptr ? kStateLoadFigure : kStateList;
      if (unit != nullptr) figures.Start(unit, unit->rider);
      PlayRaidSallySe(unit != nullptr ? kDecideSound : kRefusedSound);
    } else {
      PlayRaidSallySe(kRefusedSound);
    }
    return;
  }
  if ((b.triggered & kPadCancel) != 0 || pointerClose || (flags & kFlagCloseReleased) != 0) {
    fadeTime = 0.0f;
    state = kStateTakeAllOff;
    flags |= kFlagCancelled;
    flags &= static_cast<uint8_t>(~kFlagCloseReleased);
    PlayRaidSallySe(kCancelSound);
    return;
  }
  if ((b.triggered & kPadFormChange) != 0) OpenFormChange(true, true);
  if ((b.triggered & kPadStatus) != 0) OpenStatus();
  if ((flags & kFlagMenuClicked) != 0) {
    flags &= static_cast<uint8_t>(~kFlagMenuClicked);
    OpenMemberMenu();
  }
  if (LayAniPackage* package = Package()) {
    if (LayoutNodeButton* decide = package->GetNodeButton(kRaidSallyLayout, "DecideButton"))
      decide->SetButtonState(cursorSlot == kDecideSlot ? LayoutNodeButton::kFocused
                                                       : LayoutNodeButton::kNormal);
  }
}

bool PlayerRaidSally::CanTransform() const {
  const Military::Member* member = MemberAtCursor();
  const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  return CommonLayout::HasUnitConversionA(machine) || CommonLayout::HasUnitConversionB(machine);
}

void PlayerRaidSally::OpenFormChange(bool chain, bool alternatives) {
  Military::Member* member = MemberAtCursor();
  LayAniPackage* package = Package();
  TaskRegistry* root = GetRoot();
  if (!CanTransform() || package == nullptr || root == nullptr) return;
  float x = 0.0f;
  float y = 0.0f;
  if (const auto* anchor = package->FindNode(kRaidSallyLayout, "placement_change")) {
    x = anchor->GetPosition().x;
    y = anchor->GetPosition().y;
  }
  auto* list = new FormChange(member->getMachine(), x + kFormChangeOffsetX, y, kFormChangePriority,
                              chain, alternatives);
  list->SetEventListener(this);
  root->AddTask(list, kPriorityLast);
  SetListInput(false);
  PlayRaidSallySe(kDecideSound);
}

void PlayerRaidSally::OpenStatus() {
  Military::Member* member = MemberAtCursor();
  TaskRegistry* root = GetRoot();
  if (member == nullptr || root == nullptr) return;
  auto* panel = new StatusPanel(member, true, 0, kStatusPriority);
  panel->SetEventListener(this);
  root->AddTask(panel, kPriorityLast);
  SetListInput(false);
  PlayRaidSallySe(kDecideSound);
}

void PlayerRaidSally::OpenMemberMenu() {
  LayAniPackage* package = Package();
  TaskRegistry* root = GetRoot();
  if (MemberAtCursor() == nullptr || package == nullptr || root == nullptr) return;
  float x = 0.0f;
  float y = 0.0f;
  if (const auto* anchor = package->FindNode(kRaidSallyLayout, "placement_change")) {
    x = anchor->GetPosition().x;
    y = anchor->GetPosition().y;
  }
  auto* menu = new CommandMenu(x + kMenuOffsetX,
                               y + kMenuOffsetY + kMenuRowStep * static_cast<float>(cursorSlot),
                               this, false);
  // A menu of the list: the camera does not zoom to it.
  menu->SetMenuFlags(CommandMenu::kFlagZoomDone);
  const Military::Machine* machine = MemberAtCursor()->getMachine();
  if (CommonLayout::HasUnitConversionB(machine)) menu->AddItem(kCommandChain, true, 0, 0, 0, -1);
  if (CommonLayout::HasUnitConversionA(machine))
    menu->AddItem(kCommandAlternative, true, 0, 0, 0, -1);
  menu->AddItem(kCommandStatus, true, 0, 0, 0, -1);
  root->AddTask(menu, kPriorityLast);
  SetListInput(false);
  PlayRaidSallySe(kDecideSound);
}

void PlayerRaidSally::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                      uintptr_t data) {
  (void)menu;
  (void)owner;
  (void)data;
  if (command == kCommandStatus) OpenStatus();
  if (command == kCommandChain) OpenFormChange(true, false);
  if (command == kCommandAlternative) OpenFormChange(false, true);
}

void PlayerRaidSally::OnMenuClose(CommandMenu* menu) {
  if (menu != nullptr && (menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0)
    SetListInput(true);
}

// ---- placing by hand -------------------------------------------------------

void PlayerRaidSally::FollowCursorDirection() {
  if (unit == nullptr || map == nullptr) return;
  uint8_t direction = 0;
  if (IsPointCell(CellsFor(unit), map->GetCursorCell(), &direction) && unit->direction != direction)
    unit->SetDirection(direction, true);
}

void PlayerRaidSally::MoveFigures(const TaskParam& param) {
  if (unit == nullptr || map == nullptr) return;
  figures.SetCell(map->GetCursorCell());
  figures.SetDirection(unit->direction);
  figures.Update(param);
}

void PlayerRaidSally::OnDecide(Unit* atCursor) {
  (void)atCursor;
  if (state == kStatePlacing) PlaceAtCursor();
}

void PlayerRaidSally::OnCancel(Unit* atCursor) {
  (void)atCursor;
  if (state == kStatePlacing) {
    PlayRaidSallySe(kCancelSound);
    ShowMemberList();
  }
}

void PlayerRaidSally::OnPointerInput(const Input::MouseState& mouse) {
  if (state != kStatePlacing || map == nullptr) return;
  if (GetPointerDragState() == 0 && ScreenToCell(mouse) == map->GetCursorCell()) {
    PlaceAtCursor();
    return;
  }
  MapControllerOperation::OnPointerInput(mouse);
}

void PlayerRaidSally::OnPointerSecondary(const Input::MouseState& mouse) {
  (void)mouse;
  if (GetPointerDragState() != 0) {
    RestoreScrolledCamera(map);
    return;
  }
  OnCancel(nullptr);
}

bool PlayerRaidSally::ForeignUnitInFootprint(const Cell* cell, uint8_t direction) const {
  if (cell == nullptr || unit == nullptr) return true;
  const Military::Group* group = unit->GetRiderOrSelf()->GetGroupRecord();
  for (const CellPos offset : unit->GetFootprintForDirection(direction).offsets) {
    const Cell* covered = map->GetCell(cell->GetPos() + offset);
    const Unit* other = covered != nullptr ? covered->occupant : nullptr;
    if (other == nullptr || other == unit) continue;
    const Unit* rider = const_cast<Unit*>(other)->GetRiderOrSelf();
    if (Army::indexOf(other->GetForce()) != 0 || rider->GetGroupRecord() != group) return true;
  }
  return false;
}

void PlayerRaidSally::PlaceAtCursor() {
  if (unit == nullptr || map == nullptr) return;
  const CellPos pos = map->GetCursorCell();
  const Cell* cell = map->GetCell(pos);
  const bool onCells = IsPointCell(point->cells, pos, nullptr);
  const bool onBig = IsPointCell(point->bigCells, pos, nullptr);
  if (cell == nullptr || (!onCells && !onBig)) {
    PlayRaidSallySe(kRefusedSound);
    return;
  }
  const bool largest = unit->GetSizeClass() == kLargestSizeClass;
  const char* notice = nullptr;
  if ((flags & kFlagBigCells) != 0) {
    if (largest && onCells && !onBig) notice = kLargeOnOrdinaryKey;
    if (!largest && onBig && !onCells) notice = kOrdinaryOnBigKey;
    if (notice == nullptr && largest && onBig) {
      state = kStateTurning;
      return;
    }
  }
  if (notice == nullptr) {
    uint8_t entry = map->GetCellEntryState(cell, unit, unit->direction);
    if (entry != Map::kEntryFree && unit->rider != nullptr &&
        (unit->rider->GetMember() == nullptr || !unit->rider->GetMember()->isSfs())) {
      // The carrier does not fit: the member is tried alone.
      Unit* rider = unit->rider;
      unit->SetRider(nullptr);
      unit = rider;
      entry = map->GetCellEntryState(cell, unit, unit->direction);
    }
    if (ForeignUnitInFootprint(cell, unit->direction)) {
      PlayRaidSallySe(kRefusedSound);
      return;
    }
    if (entry != Map::kEntryFree && entry != Map::kEntryPassOnly) {
      notice = kUnsuitableKey;
    } else {
      uint8_t direction = unit->direction;
      IsPointCell(onCells ? point->cells : point->bigCells, pos, &direction);
      unit->SetDirection(direction, true);
      PlayRaidSallySe(kDecideSound);
      MakeRoom();
      return;
    }
  }
  PlayRaidSallySe(kDecideSound);
  dialog_ = ShowMapNotice(notice);
  if (dialog_ != nullptr) {
    dialog_->SetEventListener(this);
    state = kStateDialog;
  }
}

void PlayerRaidSally::TurningInput(const TaskParam& param) {
  const Input::ButtonState& b = *param.buttons;
  const int step = Input::GetButtonAxis(b.repeat, kPadShoulderBack, kPadShoulderOn);
  if (step != 0 && unit != nullptr) {
    unit->SetDirection(static_cast<uint8_t>((unit->direction + step + 4) % 4), true);
    return;
  }
  if ((b.triggered & kPadDecide) != 0) {
    const Cell* cell = map != nullptr ? map->GetCell(map->GetCursorCell()) : nullptr;
    const uint8_t entry = cell != nullptr && unit != nullptr
                              ? map->GetCellEntryState(cell, unit, unit->direction)
                              : static_cast<uint8_t>(Map::kEntryInvalid);
    if (entry == Map::kEntryFree ||
        (entry == Map::kEntryPassOnly && !ForeignUnitInFootprint(cell, unit->direction))) {
      PlayRaidSallySe(kDecideSound);
      MakeRoom();
    } else {
      PlayRaidSallySe(kRefusedSound);
    }
    return;
  }
  if ((b.triggered & kPadCancel) != 0 ||
      (param.mouse != nullptr && (param.mouse->released & Input::kSecondPointer) != 0)) {
    state = kStatePlacing;
    PlayRaidSallySe(kCancelSound);
  }
}

void PlayerRaidSally::MakeRoom() {
  TaskRegistry* root = GetRoot();
  const Cell* cell = map->GetCell(map->GetCursorCell());
  std::vector<Unit*> inWay;
  const Military::Group* group = unit->GetRiderOrSelf()->GetGroupRecord();
  for (const CellPos offset : unit->GetFootprintForDirection(unit->direction).offsets) {
    const Cell* covered = cell != nullptr ? map->GetCell(cell->GetPos() + offset) : nullptr;
    Unit* other = covered != nullptr ? covered->occupant : nullptr;
    if (other == nullptr || other == unit) continue;
    other = other->GetRiderOrSelf();
    if (Army::indexOf(other->GetForce()) != 0 || other->GetGroupRecord() != group) continue;
    if (std::find(inWay.begin(), inWay.end(), other) == inWay.end()) inWay.push_back(other);
  }
  if (inWay.empty() || root == nullptr) {
    PlaceSelectedUnit();
    return;
  }
  for (size_t i = 0; i < inWay.size(); ++i) {
    auto* off = new DisappearUnit(inWay[i], DisappearUnit::kKindAtOnce, true, true);
    off->disappearFlags |= DisappearUnit::kFlagKeepPlacement;
    if (i + 1 == inWay.size()) {
      off->SetTypeId(kTakeOffType);
      off->SetEventListener(this);
    }
    root->AddTask(off, kPriorityLast);
    usedSlots -= SlotSizeOfUnit(inWay[i]);
  }
  state = kStateWaitTask;
}

void PlayerRaidSally::PlaceSelectedUnit() {
  TaskRegistry* root = GetRoot();
  if (unit == nullptr || root == nullptr || map == nullptr) {
    ShowMemberList();
    return;
  }
  if (Unit* rider = unit->rider) {
    // The appearance brings the carrier platform with the member.
    unit->SetRider(nullptr);
    rider->SetDirection(unit->direction, true);
    unit = rider;
  }
  const CellPos pos = map->GetCursorCell();
  ApplyCellTerrain(unit, map->GetCell(pos));
  auto* appear = new AppearUnit(unit, pos, 0, mapIndex);
  appear->SetTypeId(kPlaceAppearType);
  appear->SetEventListener(this);
  root->AddTask(appear, kPriorityLast);
  usedSlots += SlotSizeOfUnit(unit);
  state = kStateWaitTask;
}

// ---- confirm and cancel ----------------------------------------------------

void PlayerRaidSally::TakeAllOff() {
  TaskRegistry* root = GetRoot();
  takenOff.clear();
  for (Military::Member* member : members) {
    Unit* u = UnitOf(member);
    if (IsCrewed(member) && IsOnMap(u)) takenOff.emplace_back(u, u->cell);
  }
  if (takenOff.empty() || root == nullptr) {
    if ((flags & kFlagCancelled) != 0) usedSlots = 0;
    fadeTime = 0.0f;
    state = kStateFadeOut;
    return;
  }
  for (size_t i = 0; i < takenOff.size(); ++i) {
    auto* off = new DisappearUnit(takenOff[i].first, DisappearUnit::kKindAtOnce, true, true);
    off->disappearFlags |= DisappearUnit::kFlagKeepPlacement;
    if (i + 1 == takenOff.size()) {
      off->SetTypeId(kTakeOffType);
      off->SetEventListener(this);
    }
    root->AddTask(off, kPriorityLast);
  }
  state = kStateWaitAll;
}

void PlayerRaidSally::PutAllBack() {
  TaskRegistry* root = GetRoot();
  for (size_t i = 0; i < takenOff.size() && root != nullptr; ++i) {
    auto [u, pos] = takenOff[i];
    ApplyCellTerrain(u, map->GetCell(pos));
    auto* appear = new AppearUnit(u, pos, 1, mapIndex);
    if (i + 1 == takenOff.size()) {
      appear->SetTypeId(kPlaceAppearType);
      appear->SetEventListener(this);
    }
    root->AddTask(appear, kPriorityLast);
  }
  state = kStateWaitAll;
}

// ---- task ends -------------------------------------------------------------

bool PlayerRaidSally::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void PlayerRaidSally::OnTaskRemoved(Task* task) {
  if (task == nullptr) return;
  switch (task->GetTypeId()) {
    case TaskType::kCommonDialog:
      dialog_ = nullptr;
      if (state == kStateDialog) state = kStatePlacing;
      break;
    case kPlaceAppearType:
      if (state == kStateWaitAll) {
        fadeTime = 0.0f;
        state = kStateFadeOut;
      } else {
        ShowMemberList();
      }
      break;
    case kAutoAppearType:
      state = kStateNextAuto;
      break;
    case kTakeOffType:
      if (state != kStateWaitAll) {
        PlaceSelectedUnit();
      } else if ((flags & kFlagCancelled) != 0) {
        usedSlots = 0;
        fadeTime = 0.0f;
        state = kStateFadeOut;
      } else {
        PutAllBack();
      }
      break;
    case FormChange::kTypeId:
      // The member may have changed form: its picture of the new machine.
      AddLargeChip(MemberAtCursor());
      [[fallthrough]];
    case TaskType::kStatusPanel:
      SetListInput(true);
      break;
    default:
      break;
  }
}

}  // namespace TMap
