#include "common/source/module/tmap/playerturn/select/displaymaprange.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/moverangerender.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/view/range/animatedarearenderer.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/goalarearenderer.h"

namespace TMap {

namespace {

constexpr uint8_t kPlayerArmy = 0;
// Option byte: 1 and 2 hide the command areas.
constexpr size_t kRangeDisplayOption = 19;
// Expansions per frame of a raid group's command area.
constexpr int32_t kRaidAreaBudget = 5250;
// Scales of a command area: the main unit's and its group's, and that of
// another group master (or of every area while a master is selected).
constexpr float kCommandScale = 0.6f;
constexpr float kMasterCommandScale = 0.3f;
// Related-unit selection bits.
constexpr uint8_t kPickWarship = 1u << 0;
constexpr uint8_t kPickMaster = 1u << 1;
constexpr uint8_t kPickCarriers = 1u << 2;
constexpr uint8_t kPickTeam0 = 1u << 3;
constexpr uint8_t kPickTeam1 = 1u << 4;
// The move range is drawn as the terrain of the unit's own layer.
constexpr uint8_t kOwnLayer = 5;
// Piece pulse curves: falling from 1 and rising from 0.2.
float Falling(float p) {
  return 0.4f + 0.6f * (0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * p));
}
float Rising(float p) {
  return 0.2f + 0.8f * (0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * p));
}

DisplayUnitInformation* FindOverlay() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<DisplayUnitInformation*>(root->FindTask(DisplayUnitInformation::kType))
             : nullptr;
}

uint8_t ArmyOf(const Unit* u) { return Army::indexOf(u->GetForce()); }

bool SameGroup(const Unit* a, const Unit* b) {
  return a->GetGroupRecord() != nullptr && a->GetGroupRecord() == b->GetGroupRecord();
}

int TeamIndex(const Unit* u) {
  const Military::Group* g = u->GetGroupRecord();
  return g != nullptr && u->GetGroupSlot() != nullptr ? g->getTeamIndex(u->GetGroupSlot()) : -1;
}

uint8_t SelectionMask(const Unit* m) {
  if (m->IsWarship()) return 0x1E;
  if (m->IsGroupMaster()) return 0x1D;
  if (m->IsCarrierPlatform()) return 0x1F;
  if (m->IsLoneOpponent()) return 0;
  if (m->IsRaidGroupMember()) return 0x1C;
  if (m->GetGroupRecord() == nullptr) return 0x07;
  return TeamIndex(m) == 1 ? 0x17 : 0x0F;
}

// Abilities with an area of their own kind.
constexpr uint16_t kAbilityScatter = 120;
constexpr uint16_t kAbilityRecovery = 60;
constexpr uint16_t kAbility930 = 930;
constexpr uint16_t kAbility720 = 720;
// Unit state bit that shows the scatter ability's area.
constexpr uint32_t kStateScatterArea = 1u << 21;
// Area kinds (the queue's kind; 0 is a command area).
constexpr uint8_t kKindCommand = 0;
constexpr uint8_t kKindScatter = 1;
constexpr uint8_t kKindPositive = 2;
constexpr uint8_t kKindRecovery = 3;
constexpr uint8_t kKind930 = 4;
constexpr uint8_t kKindNegative = 5;
constexpr uint8_t kKind720 = 6;

// The effect range of the unit's active entry of the ability, or -1.
int32_t AbilityRange(const Unit* u, uint16_t id) {
  const Military::Machine* machine = u->GetUnitRecord();
  if (machine == nullptr) return -1;
  const Military::OptionPart part = machine->findAbility(id);
  return part.isActive() ? part.getEffectRange() : -1;
}

// The largest effect range among the unit's active slot abilities with a
// friendly (positive) or hostile (negative) area, or -1 without one.
int32_t WidestFieldRange(const Unit* u, bool positive) {
  const Military::Machine* machine = u->GetUnitRecord();
  if (machine == nullptr) return -1;
  int32_t widest = -1;
  for (int slot = 0; slot < Military::Machine::kAbilitySlots; ++slot) {
    const Military::OptionPart part = machine->getAbility(slot);
    if (!part.isActive()) continue;
    const bool field = positive ? part.spec.isFriendlyField() : part.spec.isHostileField();
    if (field) widest = std::max<int32_t>(widest, part.getEffectRange());
  }
  return widest;
}

// Renderer classes in the order of their buckets (after the command
// areas): scatter, texture kinds 0 and 1, early warning, texture kinds 3
// and 2.
int AreaBucketOf(const RangeRenderer* r) {
  if (dynamic_cast<const ScatterEffectRenderer*>(r) != nullptr) return 0;
  if (const auto* t = dynamic_cast<const TextureAnimeRangeRenderer*>(r)) {
    switch (t->GetKind()) {
      case TextureAnimeRangeRenderer::kLucent:
        return 1;
      case TextureAnimeRangeRenderer::kNoise:
        return 2;
      case TextureAnimeRangeRenderer::kSunthrel:
        return 4;
      default:
        return 5;
    }
  }
  return 3;  // early warning
}

void SetOwnType(RangeRenderer& renderer, bool main) {
  if (main) renderer.SetTypeId(DisplayMapRange::kMainTypeId);
}

}  // namespace

// ---- GroupedRangeRenderer ----

DisplayMapRange::GroupedRangeRenderer::GroupedRangeRenderer() { SetTypeId(kGroupedTypeId); }

DisplayMapRange::GroupedRangeRenderer::~GroupedRangeRenderer() = default;

void DisplayMapRange::GroupedRangeRenderer::Update(const TaskParam& param) {
  for (auto& child : children_) child->Update(param);
}

void DisplayMapRange::GroupedRangeRenderer::Draw(const TaskParam& param) {
  if (IsHidden()) return;
  for (auto& child : children_) child->Draw(param);
}

void DisplayMapRange::GroupedRangeRenderer::Terminate(const TaskParam& param) {
  for (auto& child : children_) child->Terminate(param);
  children_.clear();
}

void DisplayMapRange::GroupedRangeRenderer::AddRun(int32_t x, int32_t y, int32_t count) {
  (void)x;
  (void)y;
  (void)count;
}

void DisplayMapRange::GroupedRangeRenderer::SetAlpha(float value) {
  RangeRenderer::SetAlpha(value);
  for (auto& child : children_) child->SetAlpha(value);
}

// ---- DisplayMapRange ----

DisplayMapRange::DisplayMapRange(Unit* unit, bool commandView, bool startSuspended)
    : Task(kTypeId, false), commandView_(commandView), startSuspended_(startSuspended) {
  if (unit != nullptr) CollectRelatedUnits(unit);
  if (!units_.empty() && units_.front()->map != nullptr) {
    freePlacement_ = std::make_unique<AnyPositionMoveAreaRangeRenderer>(units_.front()->map);
  }
}

DisplayMapRange::~DisplayMapRange() {
  // An owner that deletes the display without ending it (a display it
  // drives itself) must not leave its pulse behind.
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  for (RangeRenderer* r : renderers_) {
    if (r != &commandRenderer_) delete r;
  }
}

void DisplayMapRange::CollectRelatedUnits(Unit* selected) {
  Unit* m =
      selected->IsCarrierPlatform() && selected->rider != nullptr ? selected->rider : selected;
  units_ = {m};
  const Map* map = m->map;
  if (map == nullptr) return;
  auto add = [&](Unit* u) {
    if (u == nullptr || u == m || !map->ContainsObject(u)) return;
    if (std::find(units_.begin(), units_.end(), u) == units_.end()) units_.push_back(u);
  };
  const uint8_t mask = SelectionMask(m);
  const Military::Group* g = m->GetGroupRecord();
  std::vector<Unit*> list;
  if ((mask & kPickWarship) != 0) add(m->GetGroupWarship());
  if ((mask & kPickMaster) != 0) add(m->GetMasterUnit());
  if ((mask & kPickCarriers) != 0) {
    Unit* carrier = m->GetMasterCarrierUnit();
    if (carrier != selected) add(carrier);
    for (int n = 1; g != nullptr && n <= g->getTeamCount(); ++n) {
      m->CollectTeamCarriersByNumber(n, &list);
      for (Unit* u : list) {
        if (u != selected) add(u);
      }
    }
  }
  for (int team = 0; team < 2; ++team) {
    if ((mask & (team == 0 ? kPickTeam0 : kPickTeam1)) == 0) continue;
    m->CollectTeamMembers(team, &list);
    for (Unit* u : list) add(u);
  }
  std::vector<Unit*> onMap;
  map->CollectUnits(&onMap);
  const bool collectGroups = !selected->IsCarrierPlatform();
  if (collectGroups) {
    for (Unit* u : onMap) {
      if (u != m && !SameGroup(u, m) && !m->IsOpponent(u) && u->IsGroupMaster()) add(u);
    }
    if (ArmyOf(m) == kPlayerArmy) {
      for (Unit* u : onMap) {
        if (u != m && ArmyOf(u) == kPlayerArmy && !SameGroup(u, m) && u->IsWarship()) add(u);
      }
    }
  }
  // Units whose area abilities reach into the picture.
  for (Unit* u : onMap) {
    const bool friendly = ArmyOf(u) == ArmyOf(m) &&
                          ((u->state & kStateScatterArea) != 0 || WidestFieldRange(u, true) >= 0 ||
                           AbilityRange(u, kAbilityRecovery) >= 0);
    if (friendly || AbilityRange(u, kAbility930) >= 0 || WidestFieldRange(u, false) >= 0) add(u);
  }
}

void DisplayMapRange::Initialize(const TaskParam& param) {
  if (freePlacement_ != nullptr) freePlacement_->Initialize(param);
  Unit* m = units_.empty() ? nullptr : units_.front();
  if (!commandView_ && m != nullptr) {
    Unit* mover = m->mount != nullptr ? m->mount : m;
    moveCalculation_ =
        std::make_unique<UnitMoveCalculation>(mover, mover->direction, nullptr, kOwnLayer);
    if (TaskRegistry* root = GetRoot())
      root->StartTiming(kTimingPulse, 0.0f, kPulseSeconds, this, true, false);
    if (DisplayUnitInformation* overlay = FindOverlay()) {
      savedDisplayMode_ = overlay->displayMode;
      overlay->blinkOn = true;
      overlay->blinkTarget = nullptr;
      overlay->displayMode = DisplayUnitInformation::kModeBars;
      overlaySwitched_ = true;
    }
    phase_ = kPhaseMoveRange;
  }
  QueueAreas();
  if (startSuspended_) Suspend();
}

void DisplayMapRange::QueueAreas() {
  queue_.clear();
  for (auto& cells : cellLists_) cells.clear();
  mainKinds_ = 0;
  nextKind_ = kKindScatter;
  const bool commandAreas = SystemBuffer::GetConfigParameter().Get(kRangeDisplayOption) == 0;
  for (Unit* u : units_) {
    if (commandAreas) QueueCommandArea(u);
    QueueAbilityAreas(u);
  }
}

void DisplayMapRange::QueueAbilityAreas(Unit* u) {
  const Unit* m = units_.front();
  // A unit off the map's grid has no area.
  if (u->cell.x < 0 || u->cell.y < 0) return;
  const auto push = [&](uint8_t kind, int32_t range) {
    if (range < 0) return;
    queue_.push_back({kind, u, std::make_unique<RangeArea>(u, range)});
  };
  if (ArmyOf(u) == ArmyOf(m)) {
    if ((u->state & kStateScatterArea) != 0) push(kKindScatter, AbilityRange(u, kAbilityScatter));
    push(kKindPositive, WidestFieldRange(u, true));
    push(kKindRecovery, AbilityRange(u, kAbilityRecovery));
  }
  push(kKind930, AbilityRange(u, kAbility930));
  push(kKindNegative, WidestFieldRange(u, false));
  push(kKind720, AbilityRange(u, kAbility720));
}

void DisplayMapRange::QueueCommandArea(Unit* u) {
  const Unit* m = units_.front();
  if (ArmyOf(u) != ArmyOf(m)) return;
  const bool same = SameGroup(u, m);
  int32_t radius = 0;
  int32_t budget = RangeArea::kDefaultBudget;
  if (u->IsWarship()) {
    if (same || (m->IsWarship() && commandView_)) radius = u->GetCaptainCommandRange();
  } else if (u->IsAboard()) {
    return;
  } else if (u->IsGroupMaster()) {
    if ((m->IsWarship() && commandView_) || m->IsGroupMaster()) {
      radius = u->GetMember()->getMasterCommandValue();
    }
  } else if (u->IsSlotLeader() && !u->IsLoneOpponent()) {
    const bool inSlot = u->GetGroupSlot() != nullptr && m->GetGroupSlot() == u->GetGroupSlot();
    if (same && !m->IsGroupMaster() &&
        ((m->IsWarship() && commandView_) || (!m->IsWarship() && inSlot))) {
      radius = u->GetSlotLeaderCommandRange();
    }
  } else if (u->IsRaidGroupMember() && !u->IsLoneOpponent() && u->GetRaidCommandRange() != 0) {
    radius = u->GetRaidCommandRange();
    budget = kRaidAreaBudget;
  }
  if (radius <= 0) return;
  queue_.push_back({kKindCommand, u, std::make_unique<RangeArea>(u, radius, budget)});
}

void DisplayMapRange::Update(const TaskParam& param) {
  if (freePlacement_ != nullptr) {
    freePlacement_->Update(param);
    if (freePlacement_->GetState() == kEnded) {
      freePlacement_->Terminate(param);
      freePlacement_.reset();
    }
  }
  switch (phase_) {
    case kPhaseMoveRange:
      if (moveCalculation_ == nullptr || moveCalculation_->Step()) {
        if (moveCalculation_ != nullptr) {
          moveRange_ = std::make_unique<MoveRangeRenderTask>(*moveCalculation_);
          moveRange_->Initialize(param);
        }
        moveCalculation_.reset();
        phase_ = kPhaseBuilding;
      }
      break;
    case kPhaseBuilding:
      if (!BuildStep()) break;
      timer_ = 0.0f;
      phase_ = kPhaseShowing;
      ShowStep(param);
      break;
    default:
      ShowStep(param);
      break;
  }
}

bool DisplayMapRange::BuildStep() {
  if (!queue_.empty()) {
    QueuedArea& entry = queue_.front();
    if (!entry.area->Step()) return false;
    Unit* u = entry.owner;
    const Unit* m = units_.front();
    if (entry.kind != kKindCommand) {
      std::vector<CellPos>& cells = cellLists_[entry.kind - 1];
      for (const CellPos& c : entry.area->GetResults()) {
        if (std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
      }
      if (u == m) mainKinds_ |= static_cast<uint8_t>(1u << entry.kind);
      queue_.erase(queue_.begin());
      return false;
    }
    const bool masterScale = (u->IsGroupMaster() && u != m) || m->IsGroupMaster();
    auto renderer = std::make_unique<CommandRangeRenderer>(
        u, entry.area->GetResults(), masterScale ? kMasterCommandScale : kCommandScale);
    renderer->options &= static_cast<uint8_t>(~CommandRangeRenderer::kOptionPulse);
    if (u == m) {
      SetOwnType(*renderer, true);
    } else {
      renderer->options &= static_cast<uint8_t>(~CommandRangeRenderer::kOptionOutlines);
    }
    commandRenderer_.Add(std::move(renderer));
    queue_.erase(queue_.begin());
    return false;
  }
  if (!commandRenderer_.GetChildren().empty() &&
      std::find(renderers_.begin(), renderers_.end(), &commandRenderer_) == renderers_.end()) {
    renderers_.push_back(&commandRenderer_);
  }
  if (!MakeAreaRenderers()) return false;
  SortIntoBuckets();
  return true;
}

bool DisplayMapRange::MakeAreaRenderers() {
  while (nextKind_ <= kAreaKinds) {
    const int kind = nextKind_++;
    std::vector<CellPos>& cells = cellLists_[static_cast<size_t>(kind - 1)];
    if (cells.empty()) continue;
    std::unique_ptr<RangeRenderer> r;
    switch (kind) {
      case kKindScatter:
        r = std::make_unique<ScatterEffectRenderer>(cells);
        break;
      case kKindPositive:
        r = std::make_unique<EwacRangeRenderer>(cells);
        break;
      case kKindRecovery:
        r = std::make_unique<TextureAnimeRangeRenderer>(cells,
                                                        TextureAnimeRangeRenderer::kRecovery);
        break;
      case kKind930:
        r = std::make_unique<TextureAnimeRangeRenderer>(cells, TextureAnimeRangeRenderer::kLucent);
        break;
      case kKindNegative:
        r = std::make_unique<TextureAnimeRangeRenderer>(cells, TextureAnimeRangeRenderer::kNoise);
        break;
      default:
        r = std::make_unique<TextureAnimeRangeRenderer>(cells,
                                                        TextureAnimeRangeRenderer::kSunthrel);
        break;
    }
    SetOwnType(*r, (mainKinds_ & (1u << kind)) != 0);
    cells.clear();
    renderers_.push_back(r.release());
    // The costlier kinds end this frame's slice.
    if (kind == kKindScatter || kind == kKindRecovery || kind == kKindNegative) {
      return nextKind_ > kAreaKinds;
    }
  }
  return true;
}

void DisplayMapRange::SortIntoBuckets() {
  // The command areas are bucket 0; the area kinds follow in buckets 1..6
  // (the main unit's) and 7..12 (the others').
  const auto bucketOf = [&](const RangeRenderer* r) {
    if (r == &commandRenderer_) return 0;
    return 1 + AreaBucketOf(r) + (r->GetTypeId() == kMainTypeId ? 0 : kAreaKinds);
  };
  std::stable_sort(
      renderers_.begin(), renderers_.end(),
      [&](const RangeRenderer* a, const RangeRenderer* b) { return bucketOf(a) < bucketOf(b); });
  bucketCounts_.fill(0);
  for (const RangeRenderer* r : renderers_) ++bucketCounts_[static_cast<size_t>(bucketOf(r))];
  ResetProgress();
}

void DisplayMapRange::ResetProgress() {
  timer_ = 0.0f;
  bucket_ = 0;
  bucketFirst_ = 0;
  for (int b = 0; b < kBucketCount; ++b) {
    if (bucketCounts_[b] > 0) {
      bucket_ = b;
      break;
    }
  }
}

void DisplayMapRange::ShowStep(const TaskParam& param) {
  if (moveRange_ != nullptr) moveRange_->Update(param);
  if (renderers_.empty()) return;
  timer_ += param.deltaTime;
  if (renderers_.size() == 1) {
    renderers_.front()->SetAlpha(std::min(timer_ / kFadeSeconds, 1.0f));
    renderers_.front()->Update(param);
    return;
  }
  if (timer_ >= kBucketSeconds) {
    int32_t next = bucket_;
    for (int i = 1; i <= kBucketCount; ++i) {
      const int32_t b = (bucket_ + i) % kBucketCount;
      if (bucketCounts_[b] > 0) {
        next = b;
        break;
      }
    }
    bucket_ = next;
    bucketFirst_ = 0;
    for (int b = 0; b < bucket_; ++b) bucketFirst_ += bucketCounts_[b];
    timer_ -= kBucketSeconds;
  }
  const float half = kBucketSeconds / 2.0f;
  const float alpha = std::min((half - std::fabs(timer_ - half)) / kFadeSeconds, 1.0f);
  for (int32_t i = 0; i < bucketCounts_[bucket_]; ++i) {
    RangeRenderer* r = renderers_[static_cast<size_t>(bucketFirst_ + i)];
    r->SetAlpha(alpha);
    r->Update(param);
  }
}

void DisplayMapRange::Draw(const TaskParam& param) {
  if (freePlacement_ != nullptr) freePlacement_->Draw(param);
  if (phase_ != kPhaseShowing) return;
  if (moveRange_ != nullptr) moveRange_->Draw(param);
  if (renderers_.empty() || menuFlag_) return;
  for (int32_t i = 0; i < bucketCounts_[bucket_]; ++i) {
    renderers_[static_cast<size_t>(bucketFirst_ + i)]->Draw(param);
  }
}

void DisplayMapRange::OnTiming(TimingParameter* timing) {
  if (timing->key.id != kTimingPulse || units_.empty()) return;
  const float p = timing->progress;
  const float falling = Falling(p);
  const float rising = Rising(p);
  const Unit* m = units_.front();
  for (Unit* u : units_) {
    if (u != m && !SameGroup(u, m)) continue;
    if (m->GetGroupSlot() != nullptr && (u == m || !u->IsLoneOpponent())) {
      if (u->GetGroupSlot() == m->GetGroupSlot() || u->IsWarship() || u->IsRaidGroupMember()) {
        u->pieceAlpha = rising;
      } else if (u->IsGroupMaster() || u->IsCarrierPlatform()) {
        u->pieceAlpha = falling;
      }
    } else if (m->IsWarship()) {
      u->pieceAlpha = u->IsGroupMaster() || u->IsCarrierPlatform() ? falling : rising;
    } else if (m->IsGroupMaster()) {
      u->pieceAlpha = u->IsWarship() || u->IsGroupMaster() ? rising : falling;
    } else if (m->IsCarrierPlatform()) {
      if (u != m && u->IsCarrierPlatform()) continue;
      u->pieceAlpha = u->IsWarship() || u == m ? rising : falling;
    }
  }
}

void DisplayMapRange::DropRenderers(const TaskParam& param) {
  for (RangeRenderer* r : renderers_) {
    if (r == &commandRenderer_) continue;
    r->Terminate(param);
    delete r;
  }
  renderers_.clear();
  commandRenderer_.Terminate(param);
  bucketCounts_.fill(0);
  bucket_ = 0;
  bucketFirst_ = 0;
}

void DisplayMapRange::Rebuild() {
  DropRenderers(TaskParam{});
  QueueAreas();
  phase_ = kPhaseBuilding;
}

void DisplayMapRange::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  for (Unit* u : units_) {
    u->SetVisible(true, true);
    u->pieceAlpha = 1.0f;
  }
  DropRenderers(param);
  if (freePlacement_ != nullptr) {
    freePlacement_->Terminate(param);
    freePlacement_.reset();
  }
  if (moveRange_ != nullptr) {
    moveRange_->Terminate(param);
    moveRange_.reset();
  }
  moveCalculation_.reset();
  queue_.clear();
  if (DisplayUnitInformation* overlay = FindOverlay()) {
    overlay->blinkOn = false;
    overlay->blinkTarget = nullptr;
    if (overlaySwitched_) overlay->displayMode = savedDisplayMode_;
  }
}

void DisplayMapRange::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpMessage;
}

}  // namespace TMap
