#include "common/source/module/tmap/window/sally/raidgroupreplace.h"

#include <string>

#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/motion/appearunit.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/window/sally/playersallyheader.h"
#include "common/source/module/tmap/window/sally/playersallypoint.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/drawer3d.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;

constexpr const char* kRaidReplaceLayout = RaidGroupReplace::kLayoutName;
constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kRefusedSound = "sa00070.hqa";
constexpr float kHighlightedX = 68.0f;
constexpr float kPlainX = 100.0f;

void PlayReplaceSe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

void RaidGroupReplace::DigitRect(int number, float* x, float* y, float* width, float* height) {
  *x = static_cast<float>((number % 5) * 48 + 2);
  *y = static_cast<float>((number / 5) * 52 + 2);
  *width = 48.0f;
  *height = 52.0f;
}

RaidGroupReplace::RaidGroupReplace(SallyPoint* sortiePoint, Unit* chosen)
    : MapControllerOperation(TaskType::kNone), unit(chosen), point(sortiePoint) {
  SetTypeId(kTypeId);
  if (point == nullptr || point->map == nullptr) return;
  const EffectList* effects = GetMapEffectList();
  int number = 1;
  for (const SallyCell& c : point->cells) {
    const Cell* cell = point->map->GetCellAt(c.x, c.y);
    Unit* standing = cell != nullptr ? cell->occupant : nullptr;
    units.push_back(standing);
    if (standing != nullptr && standing == unit) {
      selected = static_cast<int32_t>(units.size()) - 1;
      // The map leaves the chosen unit (and its squares) undrawn: this
      // task draws it at the cursor, translucent, in the high band above
      // every other piece.
      unit->SetPieceColor(1.0f, 1.0f, 1.0f, kChosenAlpha);
      unit->SetVisible(false, false);
      unit->pieceFlags |= Unit::kPieceHighBand;
      holding_ = true;
    }
    Marker marker;
    const uint32_t id = markers.empty() ? kFirstCellEffect : kOtherCellEffect;
    const std::string name = effects != nullptr ? effects->GetEffectName(id) : std::string();
    marker.effect = new EffectPlayer(name, c.x, c.y, kMarkerAnimation);
    marker.effect->flags &= static_cast<uint8_t>(~EffectPlayer::kFlagFollowUnit);
    float x = 0, y = 0, w = 0, h = 0;
    DigitRect(number, &x, &y, &w, &h);
    marker.source[0] = x;
    marker.source[1] = y;
    marker.source[2] = x + w;
    marker.source[3] = y + h;
    marker.x = c.x;
    marker.y = c.y;
    markers.push_back(std::move(marker));
    ++number;
  }
}

RaidGroupReplace::~RaidGroupReplace() {
  for (Marker& marker : markers) delete marker.effect;
}

LayAniPackage* RaidGroupReplace::Package() const {
  return shown_ ? package_.GetPackage() : nullptr;
}

void RaidGroupReplace::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  const Stage* stage = GetStage();
  map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  mapIndex = stage != nullptr ? stage->GetCurrentMapIndex() : -1;
  if (map == nullptr || selected < 0 || unit == nullptr || map->GetCursor() == nullptr ||
      point == nullptr || point->map != map) {
    End();
    return;
  }
  package_.Request();
  if (TaskRegistry* root = GetRoot()) {
    if (auto* header =
            dynamic_cast<PlayerSallyHeader*>(root->FindTask(TaskType::kPlayerSallyHeader)))
      header->SetStageStartVisible(false);
  }
}

void RaidGroupReplace::SetMarkersShown(bool shown) {
  TaskRegistry* root = GetRoot();
  if (auto* points = root != nullptr ? dynamic_cast<PlayerSallyPoint*>(
                                           root->FindTask(TaskType::kPlayerSallyPoint))
                                     : nullptr)
    points->shown = shown ? 1 : 0;
}

void RaidGroupReplace::StartFade(int32_t id) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (TimingParameterFloat* timing =
          root->CreateTimingFloat(id, 0.0f, kFadeSeconds, this, false, true)) {
    timing->from = id == kTimingFadeIn ? 0.0f : 1.0f;
    timing->to = id == kTimingFadeIn ? 1.0f : 0.0f;
  }
}

void RaidGroupReplace::Update(const TaskParam& param) {
  if (state > kStateSetUp) {
    for (Marker& marker : markers) {
      if (marker.effect != nullptr && marker.effect->GetState() != Task::kEnded)
        marker.effect->Update(param);
    }
  }
  TaskRegistry* root = GetRoot();
  switch (state) {
    case kStateSetUp:
      switch (package_.Poll()) {
        case SallyLayoutPackage::kReady:
          SetUpLayout();
          StartFade(kTimingFadeIn);
          for (Marker& marker : markers) marker.effect->Initialize(param);
          state = kStateMarkers;
          break;
        case SallyLayoutPackage::kUnavailable:
          End();
          break;
        default:
          break;
      }
      break;
    case kStateMarkers: {
      bool all = true;
      for (const Marker& marker : markers) {
        // An effect that failed or ended holds nobody back.
        const EffectPlayer* e = marker.effect;
        all = all && (e->IsPlaying() || e->state >= EffectPlayer::kStateFinished ||
                      e->GetState() == Task::kEnded);
      }
      if (!all) break;
      for (Marker& marker : markers) {
        marker.effect->drawPriority = kMarkerPriority;
        marker.effect->SetLoop(true);
        marker.effect->flags |= EffectPlayer::kFlagVisible;
      }
      SetMarkersShown(false);
      state = kStateChoose;
      break;
    }
    case kStateChoose: {
      MapControllerOperation::Update(param);
      if (state != kStateChoose) break;
      swapIndex = -1;
      const CellPos cursor = map->GetCursorCell();
      for (size_t i = 0; i < point->cells.size() && swapIndex < 0; ++i) {
        const SallyCell& c = point->cells[i];
        if (c.x == cursor.x && c.y == cursor.y && static_cast<int32_t>(i) != selected)
          swapIndex = static_cast<int32_t>(i);
      }
      if (unit != nullptr && map->GetCursor() != nullptr) unit->FollowObject(map->GetCursor());
      break;
    }
    case kStateSwapOut:
      if (swapIndex != selected && swapIndex >= 0 && root != nullptr) {
        for (const int32_t i : {selected, swapIndex}) {
          Unit* u = units[static_cast<size_t>(i)];
          if (u != nullptr) root->AddTask(new DisappearUnit(u, 0, true, true), kPriorityLast);
        }
        std::swap(units[static_cast<size_t>(selected)], units[static_cast<size_t>(swapIndex)]);
      }
      state = kStateSwapIn;
      break;
    case kStateSwapIn:
      if (root == nullptr || root->FindTask(DisappearUnit::kTypeId) != nullptr) break;
      if (swapIndex >= 0) {
        for (const int32_t i : {swapIndex, selected}) {
          Unit* u = units[static_cast<size_t>(i)];
          const SallyCell& c = point->cells[static_cast<size_t>(i)];
          if (u != nullptr)
            root->AddTask(new AppearUnit(u, CellPos{c.x, c.y}, 1, mapIndex), kPriorityLast);
        }
      }
      state = kStateFadeOutStart;
      break;
    case kStateFadeOutStart:
      if (root != nullptr && root->FindTask(AppearUnit::kTypeId) != nullptr) break;
      StartFade(kTimingFadeOut);
      state = kStateFadingOut;
      break;
    case kStateFadingOut: {
      const bool fading = root != nullptr &&
                          root->GetTimingManager().Find(MakeKey(this, kTimingFadeOut)) != nullptr;
      if (!fading) {
        SetMarkersShown(true);
        End();
      }
      break;
    }
    default:
      break;
  }
}

void RaidGroupReplace::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  const auto* value = dynamic_cast<const TimingParameterFloat*>(timing);
  if (value != nullptr) SetRootAlpha(value->GetValue());
  if (timing->key.id == kTimingFadeIn && timing->IsFinished() && state < kStateChoose)
    state = kStateChoose;
}

void RaidGroupReplace::OnDecide(Unit* atCursor) {
  (void)atCursor;
  if (state != kStateChoose) return;
  const Cell* cell =
      swapIndex >= 0 && unit != nullptr ? map->GetCell(map->GetCursorCell()) : nullptr;
  // The chosen unit must fit the other cell as it faces now; the unit it
  // swaps with leaves the cell first, so only the ground and strangers
  // count.
  const uint8_t entry = cell != nullptr ? map->GetCellEntryState(cell, unit, unit->direction)
                                        : static_cast<uint8_t>(Map::kEntryInvalid);
  const Unit* other = swapIndex >= 0 ? units[static_cast<size_t>(swapIndex)] : nullptr;
  const bool fits = entry == Map::kEntryFree || (other != nullptr && entry == Map::kEntryPassOnly);
  if (!fits) {
    PlayReplaceSe(kRefusedSound);
    return;
  }
  Release(unit);
  PlayReplaceSe(kDecideSound);
  state = kStateSwapOut;
}

void RaidGroupReplace::OnCancel(Unit* atCursor) {
  (void)atCursor;
  if (state == kStateChoose) {
    Release(unit);
    state = kStateFadeOutStart;
  }
}

void RaidGroupReplace::Release(Unit* u) {
  // Only once: a replacement opened again for the same unit before this
  // one is reaped must keep its own tint.
  if (u == nullptr || !holding_) return;
  holding_ = false;
  u->cellOffset = {0.0f, 0.0f};
  u->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
  u->pieceFlags = static_cast<uint8_t>(u->pieceFlags & ~Unit::kPieceHighBand);
  u->SetVisible(true, true);
}

void RaidGroupReplace::Draw(const TaskParam& param) {
  if (LayAniPackage* package = Package()) package->Draw();
  if (state <= kStateSetUp) return;
  dav::Texture* digits = FindCommonDeviceTexture(kDigitTexture);
  for (Marker& marker : markers) {
    if (marker.effect != nullptr && marker.effect->GetState() != Task::kEnded)
      marker.effect->Draw(param);
    const CellPos cell{marker.x, marker.y};
    DrawGroundSprite(marker.digit, digits, marker.source, cell.ToWorld(false), kDigitScale,
                     kDigitPriority, true);
  }
  // The chosen unit is shown only for its own draw here, at the cursor.
  // Its own bits only: the pair it may form stays as it is, and no rider
  // is let go and taken back every frame.
  if (state == kStateChoose && holding_ && unit != nullptr) {
    constexpr uint8_t kShown = Unit::kDrawVisible | Unit::kDrawSquares;
    const uint8_t kept = unit->drawFlags;
    unit->drawFlags |= kShown;
    unit->Draw(param);
    unit->drawFlags = kept;
  }
}

void RaidGroupReplace::Terminate(const TaskParam& param) {
  MapControllerOperation::Terminate(param);
  if (LayAniPackage* package = package_.GetPackage()) {
    if (auto* loop = package->GetNodeLoop(kRaidReplaceLayout, "MemberLoop"))
      loop->SetItemCallback(nullptr);
    package->SetVisible(false, kRaidReplaceLayout);
  }
  package_.Release();
  if (TaskRegistry* root = GetRoot()) {
    if (auto* header =
            dynamic_cast<PlayerSallyHeader*>(root->FindTask(TaskType::kPlayerSallyHeader)))
      header->SetStageStartVisible(true);
  }
  SetMarkersShown(true);
  for (Marker& marker : markers) {
    if (marker.effect == nullptr) continue;
    marker.effect->Stop();
    marker.effect->Terminate(param);
    delete marker.effect;
    marker.effect = nullptr;
  }
  markers.clear();
  Release(unit);
}

void RaidGroupReplace::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpLine;
}

// ---- layout ----------------------------------------------------------------

void RaidGroupReplace::SetRootAlpha(float alpha) {
  if (LayAniPackage* package = Package()) {
    if (auto* root = package->FindNode(kRaidReplaceLayout, "Root")) root->SetAlpha(alpha, true);
  }
}

void RaidGroupReplace::SetUpLayout() {
  LayAniPackage* package = package_.GetPackage();
  if (package == nullptr) return;
  shown_ = true;
  package->SetVisible(true, kRaidReplaceLayout);
  SetRootAlpha(0.0f);
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kRaidReplaceLayout, "MemberLoop")) {
    loop->SetLoopCount(static_cast<int>(units.size()), false);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { SetupMemberItem(loop->GetCurrentIndex()); });
  }
}

void RaidGroupReplace::SetupMemberItem(int item) {
  LayAniPackage* package = Package();
  if (package == nullptr) return;
  const bool highlighted = item == selected || item == swapIndex;
  if (auto* text = package->GetNodeText(kRaidReplaceLayout, "NumberText"))
    text->SetText(ToFullWidthNumber(item + 1, 0).c_str(), false);
  if (auto* folder = package->FindNode(kRaidReplaceLayout, "ChipFolder")) {
    folder->SetPositionX(highlighted ? kHighlightedX : kPlainX, false);
  }
  const Unit* u = item >= 0 && static_cast<size_t>(item) < units.size()
                      ? units[static_cast<size_t>(item)]
                      : nullptr;
  const Military::Member* member = u != nullptr ? u->GetMember() : nullptr;
  const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
  const Military::Character* pilot = member != nullptr ? member->getPilot() : nullptr;
  const Database::SpecId machineId = machine != nullptr ? machine->getSpecId() : Database::SpecId{};
  const Database::SpecId pilotId = pilot != nullptr ? pilot->getPictureId() : Database::SpecId{};
  ShowSpecChip(package, kRaidReplaceLayout, "UnitChip", machine != nullptr ? &machineId : nullptr);
  ShowSpecChip(package, kRaidReplaceLayout, "CharacterChip", pilot != nullptr ? &pilotId : nullptr);
  if (auto* icon = package->FindNode(kRaidReplaceLayout, "StatusIconTex"))
    icon->SetAlpha(u != nullptr ? 1.0f : 0.5f, true);
  if (LayoutNodeButton* button = package->GetNodeButton(kRaidReplaceLayout, "MemberButton"))
    button->SetButtonState(highlighted ? LayoutNodeButton::kFocused : LayoutNodeButton::kNormal);
  if (auto* base = package->FindNode(kRaidReplaceLayout, "SelectedBaseTex"))
    base->SetVisible(highlighted, true);
  // The placement's member menu has no place here: the shared list's
  // command button stays hidden.
  if (auto* command = package->FindNode(kRaidReplaceLayout, "IsVisibleCommandButton"))
    command->SetVisible(false, true);
}

}  // namespace TMap
