#include "common/source/module/battle/sceneplan.h"

#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/scenecondition.h"

namespace Btl {
namespace {

namespace F = SceneField;

struct AnimType {
  uint8_t type;
  std::vector<uint32_t> kinds;
};

// The scene kinds of each weapon animation type, in play order.
const std::vector<uint32_t>* KindsOfAnimType(uint8_t type) {
  static const AnimType kTypes[] = {
      {6, {4}},
      {7, {2}},
      {9, {2, 5}},
      {10, {6}},
      {11, {2, 6}},
      {12, {2, 6, 2, 6}},
      {13, {2, 6, 2}},
      {80, {8, 9, 2, 10}},
      {90, {11, 12, 13, 14}},
  };
  for (const AnimType& entry : kTypes)
    if (entry.type == type) return &entry.kinds;
  return nullptr;
}

}  // namespace

void ScenePlan::AddRequest(int index) {
  if (requestCount < kMaxRequests) requestIndices[static_cast<size_t>(requestCount++)] = index;
}

std::vector<SceneConditionRecord> ScenePlanner::FindRecords(uint32_t key) {
  return GetAnimationTable().FindGroup(key);
}

std::vector<SceneConditionRecord> ScenePlanner::FilterRecords(
    const std::vector<SceneConditionRecord>& records, const Slate& slate, int side, int actor,
    int kind, int target) {
  const int t = target < 0 ? static_cast<int>(Slate::TargetIndex(slate, side)) : target;
  std::vector<SceneConditionRecord> kept;
  for (const SceneConditionRecord& record : records)
    if (SceneCondition::Matches(record, slate, kind, side, actor, t)) kept.push_back(record);
  return kept;
}

PlanList ScenePlanner::MakePlans(const std::vector<SceneConditionRecord>& records, int leader,
                                 uint32_t kind) {
  PlanList plans;
  for (const SceneConditionRecord& record : records) {
    auto plan = std::make_unique<ScenePlan>();
    plan->kindCode = kind;
    plan->record = record;
    plan->AddRequest(leader);
    plans.push_back(std::move(plan));
  }
  return plans;
}

void ScenePlanner::AllocatePlanBullets(PlanList* plans, const Slate& slate, int side, int leader) {
  if (side < 0 || side > 1) {
    plans->clear();
    return;
  }
  PlanList kept;
  for (std::unique_ptr<ScenePlan>& plan : *plans) {
    const std::vector<int> shown =
        SceneCondition::AllocateBullets(plan->record, slate.requests[side], leader);
    if (shown.empty()) continue;
    for (int index : shown) plan->AddRequest(index);
    kept.push_back(std::move(plan));
  }
  *plans = std::move(kept);
}

std::unique_ptr<ScenePlan> ScenePlanner::ChoosePlan(PlanList* plans) {
  if (plans->empty()) return nullptr;
  size_t best = 0;
  auto rank = [&](size_t i) {
    const SceneConditionRecord& r = (*plans)[i]->record;
    return std::array<uint32_t, 3>{r.U8(F::kPriority), r.U8(F::kSubPriority), r.UseCount()};
  };
  for (size_t i = 1; i < plans->size(); ++i)
    if (rank(i) < rank(best)) best = i;
  std::unique_ptr<ScenePlan> chosen = std::move((*plans)[best]);
  plans->erase(plans->begin() + static_cast<std::ptrdiff_t>(best));
  return chosen;
}

PlanList ScenePlanner::PlanForRequest(Slate* slate, int side, int request) {
  PlanList result;
  if (side < 0 || side > 1 || request < 0 ||
      static_cast<size_t>(request) >= slate->requests[side].size())
    return result;
  SceneRequest& actor = slate->requests[side][static_cast<size_t>(request)];
  if (!actor.weaponRecord) return result;
  const std::vector<uint32_t>* kinds = KindsOfAnimType(actor.weaponRecord.AnimType());
  if (kinds == nullptr) return result;
  int nextKey = 0;
  for (uint32_t kind : *kinds) {
    if (kind != 2 && kind != 4 && kind != 5 && kind != 6) continue;
    const uint32_t key = actor.weaponRecord.SceneKey(nextKey++);
    if (key == 0) continue;
    PlanList plans = MakePlans(
        FilterRecords(FindRecords(key), *slate, side, request, static_cast<int>(kind), -1), request,
        kind);
    std::unique_ptr<ScenePlan> plan = ChoosePlan(&plans);
    if (!plan) continue;
    std::vector<SceneRequest>& list = slate->requests[side];
    const int target = static_cast<int>(Slate::TargetIndex(*slate, side));
    if (kind == 2) {
      for (int i = 0; i < plan->requestCount; ++i) {
        const int index = plan->requestIndices[static_cast<size_t>(i)];
        if (index >= 0 && static_cast<size_t>(index) < list.size())
          list[static_cast<size_t>(index)].isDone = 1;
      }
    } else if (kind == 4 || kind == 6) {
      actor.isDone = 1;
      actor.isTaken = 1;
      plan->targetIndex = target;
    } else {
      plan->targetIndex = target;
    }
    GetAnimationTable().AddUse(plan->record);
    result.push_back(std::move(plan));
  }
  return result;
}

std::unique_ptr<ScenePlan> ScenePlanner::MakeCombinationPlan(const SceneConditionRecord& record,
                                                             const Slate& slate) {
  if (record.U8(F::kComboEnabled) == 0) return nullptr;
  const uint8_t mode = record.U8(F::kComboMode);
  if (mode != 0 && mode != 2) return nullptr;
  if (!SceneCondition::Matches(record, slate, 1, 0, 0,
                               static_cast<int>(Slate::TargetIndex(slate, 0))))
    return nullptr;
  std::array<int, F::kPartnerCount> partners{};
  if (!SceneCondition::FindPartners(record, slate.requests[0], &partners)) return nullptr;
  auto plan = std::make_unique<ScenePlan>();
  plan->kindCode = 1;
  plan->record = record;
  plan->sceneName = GetAnimationTable().NameText(record, 0);
  plan->AddRequest(0);
  for (int partner : partners)
    if (partner >= 0) plan->AddRequest(partner);
  return plan;
}

std::unique_ptr<ScenePlan> ScenePlanner::PlanBattle(const Slate& slate) {
  AnimationTable& table = GetAnimationTable();
  PlanList plans;
  for (uint32_t i = 0; i < table.Count(); ++i)
    if (auto plan = MakeCombinationPlan(table.GetByIndex(i), slate))
      plans.push_back(std::move(plan));
  std::unique_ptr<ScenePlan> chosen = ChoosePlan(&plans);
  if (chosen) table.AddUse(chosen->record);
  return chosen;
}

std::string ScenePlanner::ChooseEvasionScene(const SceneRequest& target,
                                             const std::vector<int>& attackers,
                                             const std::vector<SceneRequest>& sideRequests) {
  const InfomationTable& info = GetInfomationTable();
  for (int n = 2; n >= 0; --n) {
    const std::string name = info.EvasionName(target.infoRecord, n);
    if (name.empty()) continue;
    const uint8_t minTension = target.infoRecord.EvasionMinTension(n);
    if (minTension != 0 && target.tensionLevel < minTension + 2u) continue;
    const uint16_t cond = target.infoRecord.EvasionWeaponCond(n);
    if (cond == 0) return name;
    for (int a : attackers) {
      if (a < 0 || static_cast<size_t>(a) >= sideRequests.size()) continue;
      const SceneRequest& q = sideRequests[static_cast<size_t>(a)];
      if (MatchSubKeyOrSet(cond, q.unitId, static_cast<int>(q.weaponNo))) return name;
    }
  }
  return std::string();
}

std::unique_ptr<ScenePlan> ScenePlanner::MakeEvasionPlan(const std::vector<int>& attackers,
                                                         const Slate& slate, int side) {
  if (attackers.empty() || side < 0 || side > 1) return nullptr;
  const std::vector<SceneRequest>& own = slate.requests[side];
  for (int a : attackers)
    if (a < 0 || static_cast<size_t>(a) >= own.size() || own[static_cast<size_t>(a)].hitCount != 0)
      return nullptr;
  const uint32_t t = Slate::TargetIndex(slate, side);
  const std::vector<SceneRequest>& other = slate.requests[1 - side];
  if (t >= other.size()) return nullptr;
  std::string name = ChooseEvasionScene(other[t], attackers, own);
  if (name.empty()) return nullptr;
  auto plan = std::make_unique<ScenePlan>();
  plan->kindCode = 7;
  plan->record = GetAnimationTable().Default();
  plan->sceneName = std::move(name);
  plan->targetIndex = static_cast<int>(t);
  for (int a : attackers) plan->AddRequest(a);
  return plan;
}

}  // namespace Btl
