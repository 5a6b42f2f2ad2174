#include "common/source/module/tmap/playerturn/command/captureunit.h"

#include <algorithm>

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/terrainqueries.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/command/mapnotice.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {

namespace {
// The options that let the shoulder buttons jump between targets.
constexpr size_t kJumpOptionA = 26;
constexpr size_t kJumpOptionB = 27;
// A captured unit leaves the map with this placement state.
constexpr uint8_t kPlacementCaptured = 2;
constexpr uint8_t kMaxCaptureRange = 255;
constexpr int kPartSlots = 3;

void PlayCaptureSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool JumpsEnabled(size_t option) { return SystemBuffer::GetConfigParameter().Get(option) != 0; }

// The other machine a capture takes with the unit: the carrier platform
// it rides, else the rider it carries.
Unit* CapturePartner(Unit* unit) { return unit->mount != nullptr ? unit->mount : unit->rider; }
}  // namespace

// ---- Rules ----

uint8_t GetCaptureRange(const Unit& user) {
  int32_t range = 0;
  if (user.IsWarship()) {
    range = user.GetCaptainCommandRange();
  } else {
    range = user.GetRaidCommandRange();
    for (int slot = 0; slot < kPartSlots; ++slot) {
      const Military::OptionPart* part = user.GetPartSlot(slot);
      if (part == nullptr || !part->spec) continue;
      const uint16_t code = part->spec.GetId();
      if (code == CaptureUnit::kRangePartA || code == CaptureUnit::kRangePartB) {
        range += part->getEffectRange();
      }
    }
  }
  return static_cast<uint8_t>(std::clamp<int32_t>(range, 0, kMaxCaptureRange));
}

void CollectCaptureCandidates(const Unit& user, std::vector<Unit*>* out) {
  out->clear();
  if (user.map == nullptr) return;
  const uint8_t range = GetCaptureRange(user);
  if (range == 0) return;
  // The opponents that show the status marker, within reach.
  std::vector<Unit*> units;
  CollectOpponents(*user.map, &units, &user);
  for (Unit* unit : units) {
    if (unit != &user && IsUnitWithinRange(&user, unit, 1, range)) out->push_back(unit);
  }
}

bool HasCapturePart(const Unit& unit) {
  for (int slot = 0; slot < kPartSlots; ++slot) {
    const Military::OptionPart* part = unit.GetPartSlot(slot);
    if (part != nullptr && part->isSpecial800()) return true;
  }
  return false;
}

int32_t GetCaptureListRoom() {
  return std::max(Briefing::BBCaptureList::GetCapacity() - Briefing::BBCaptureList::CountByKind(0),
                  0);
}

int32_t AddToCaptureList(const Unit& unit) {
  const Military::Machine* machine = unit.GetUnitRecord();
  if (machine == nullptr) return -1;
  const Database::MachineSpec spec = Database::FindMachineSpec(machine->getSpecId());
  if (!spec) return -1;
  return Briefing::BBCaptureList::AddList(spec.GetId());
}

// ---- The command ----

CaptureUnit::CaptureUnit(Unit* user) : MapControllerOperation(kTypeId), user_(user) {}

CaptureUnit::~CaptureUnit() = default;

Task* CaptureUnit::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  return subject != nullptr ? new CaptureUnit(subject) : nullptr;
}

void CaptureUnit::InstallCommandTask() {
  SetCommandTaskFactory(UnitCommand::kCapture, &CaptureUnit::Make);
}

void CaptureUnit::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  Map* map = user_ != nullptr ? user_->map : nullptr;
  if (map == nullptr) {
    End();
    return;
  }
  CollectCaptureCandidates(*user_, &candidates_);
  map->SetUnitsBright(candidates_, true, true, false);
  user_->SetBright(true, true, false);
  const uint8_t range = GetCaptureRange(*user_);
  if (range == 0) {
    End();
    return;
  }
  range_ = std::make_unique<RangeArea>(user_, range, kRangeBudget);
  rangeComplete_ = range_->Step();
  if (rangeComplete_) rangeCells_ = range_->GetResults();
}

LockonEffectRenderer* CaptureUnit::GetLockon() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->IsTaskAlive(lockon_) ? lockon_ : nullptr;
}

bool CaptureUnit::InRange(CellPos cell) const {
  return std::find(rangeCells_.begin(), rangeCells_.end(), cell) != rangeCells_.end();
}

void CaptureUnit::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || user_ == nullptr) return;
  if (range_ != nullptr && !rangeComplete_) {
    rangeComplete_ = range_->Step();
    if (rangeComplete_) rangeCells_ = range_->GetResults();
  }
  if (rangeComplete_) {
    if (rangeRenderer_ == nullptr) {
      rangeRenderer_ = std::make_unique<CommandRangeRenderer>(user_, rangeCells_, kRangeScale);
    }
    if (lockon_ == nullptr && !candidates_.empty()) {
      lockon_ = new LockonEffectRenderer(candidates_, user_->GetSideColor());
      root->AddTask(lockon_, kPriorityLast);
    }
    // The cursor and the buttons work once the range is known.
    MapControllerOperation::Update(param);
    if (GetState() == kEnded) return;
  }
  if (rangeRenderer_ != nullptr) rangeRenderer_->Update(param);

  if (pendingRemoval_ != nullptr) {
    auto* effect = dynamic_cast<EffectPlayer*>(root->FindTask(kCaptureEffectType));
    if (effect == nullptr || effect->IsPlaying()) {
      RemovePending();
      if (effect != nullptr) {
        // The unit is gone: the effect stays where it stood, and holds
        // the player's input until it ends.
        effect->flags &= static_cast<uint8_t>(~EffectPlayer::kFlagFollowUnit);
        effect->SetInputEnabled(true);
      }
    }
  }

  Map* map = user_->map;
  Unit* at = map != nullptr ? map->GetUnitAtCursor(true) : nullptr;
  if (at != nullptr &&
      (!InRange(map->GetCursorCell()) ||
       std::find(candidates_.begin(), candidates_.end(), at) == candidates_.end())) {
    at = nullptr;
  }
  if (at != hovered_) {
    hovered_ = at;
    if (at != nullptr) PlayCaptureSound("sb10130.hqa");
  }
}

void CaptureUnit::RemovePending() {
  Unit* unit = pendingRemoval_;
  pendingRemoval_ = nullptr;
  if (unit == nullptr || unit->map == nullptr) return;
  unit->map->RemoveObject(unit, kPlacementCaptured, unit->mount != nullptr);
}

void CaptureUnit::Draw(const TaskParam& param) {
  if (rangeRenderer_ != nullptr) rangeRenderer_->Draw(param);
}

void CaptureUnit::OnDecide(Unit* unit) {
  (void)unit;
  TaskRegistry* root = GetRoot();
  // The unit under the cursor of the capturing unit's own map.
  Map* map = user_ != nullptr ? user_->map : nullptr;
  Unit* at = map != nullptr ? map->GetUnitAtCursor(false) : nullptr;
  Unit* chosen = at != nullptr ? at->GetRiderOrSelf() : nullptr;
  if (root == nullptr || map == nullptr || chosen == nullptr || !InRange(map->GetCursorCell()) ||
      std::find(candidates_.begin(), candidates_.end(), chosen) == candidates_.end()) {
    PlayCaptureSound("sa00070.hqa");
    return;
  }
  Unit* partner = CapturePartner(chosen);
  // Room for every machine the capture takes, or nothing is taken.
  const int32_t needed = partner != nullptr ? 2 : 1;
  if (GetCaptureListRoom() < needed) {
    PlayCaptureSound("sa00070.hqa");
    ShowMapNotice(kListFullMessage);
    return;
  }
  pendingRemoval_ = chosen;
  chosen->SetVisible(false, false);
  if (partner != nullptr) partner->SetVisible(false, false);
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(kCaptureEffect) : std::string();
  auto* effect = new EffectPlayer(name, chosen->cell.x, chosen->cell.y);
  effect->SetTypeId(kCaptureEffectType);
  effect->SetEventListener(this);
  root->AddTask(effect, kPriorityLast);
  PlayCaptureSound("sa00010.hqa");
  for (Unit* taken : {chosen, partner}) {
    if (taken == nullptr) continue;
    if (AddToCaptureList(*taken) < 0) {
      native::Log("[TMap::CaptureUnit] the capture list did not take a machine\n");
    }
    candidates_.erase(std::remove(candidates_.begin(), candidates_.end(), taken),
                      candidates_.end());
  }
  if (hovered_ == chosen || hovered_ == partner) hovered_ = nullptr;
  if (LockonEffectRenderer* lockon = GetLockon()) {
    lockon->Rebuild(candidates_, user_->GetSideColor());
  }
}

void CaptureUnit::OnCancel(Unit* unit) {
  (void)unit;
  PlayCaptureSound("sa00040.hqa");
  End();
}

void CaptureUnit::Jump(bool forward) {
  Map* map = user_ != nullptr ? user_->map : nullptr;
  TaskRegistry* root = GetRoot();
  if (map == nullptr || root == nullptr || candidates_.empty()) return;
  const Unit* next = FindNextUnitInReadingOrder(candidates_, map->GetCursorCell(), forward, true);
  if (next == nullptr) return;
  ResetCameraReturnPoint();
  root->AddTask(new MoveCursor(next, kJumpSeconds, true, false, true, 0.0f), kPriorityLast);
}

void CaptureUnit::OnPrevAReleased() {
  if (JumpsEnabled(kJumpOptionA)) Jump(false);
}
void CaptureUnit::OnNextAReleased() {
  if (JumpsEnabled(kJumpOptionA)) Jump(true);
}
void CaptureUnit::OnPrevBReleased() {
  if (JumpsEnabled(kJumpOptionB)) Jump(false);
}
void CaptureUnit::OnNextBReleased() {
  if (JumpsEnabled(kJumpOptionB)) Jump(true);
}

bool CaptureUnit::OnTaskEnd(Task* task) {
  if (task == nullptr || task->GetTypeId() != kCaptureEffectType) return false;
  // An effect that ended without ever playing still lets the unit go.
  RemovePending();
  // Detached either way: nothing is wanted of the effect's removal.
  if (candidates_.empty()) End();
  return true;
}

void CaptureUnit::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpMessage;
}

void CaptureUnit::End() {
  if (GetState() == kEnded) return;
  if (user_ != nullptr && user_->map != nullptr) user_->map->SetAllUnitsBright(true);
  MapControllerOperation::End();
}

void CaptureUnit::Terminate(const TaskParam& param) {
  RemovePending();
  if (TaskRegistry* root = GetRoot()) {
    // The effect outlives this state: it must not report to it any more.
    if (Task* effect = root->FindTask(kCaptureEffectType)) {
      effect->SetEventListener(nullptr);
      effect->End();
    }
  }
  if (LockonEffectRenderer* lockon = GetLockon()) lockon->End();
  lockon_ = nullptr;
  range_.reset();
  if (rangeRenderer_ != nullptr) rangeRenderer_->Terminate(param);
  rangeRenderer_.reset();
  MapControllerOperation::Terminate(param);
}

}  // namespace TMap
