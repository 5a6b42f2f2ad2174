#include "common/source/module/battle/sceneplan.h"

#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/scenecondition.h"
#include "common/source/system/random/sharedrandom.h"

#include <algorithm>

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

namespace Btl {
namespace {

bool HasKind2(const PlanList& list) {
  for (const auto& plan : list)
    if (plan->kindCode == 2) return true;
  return false;
}

// Inserts the plans right after the list's last kind-2 plan.
void InsertAfterLastAttack(PlanList* list, PlanList* plans) {
  size_t at = 0;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i]->kindCode == 2) at = i + 1;
  for (auto& plan : *plans)
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at++), std::move(plan));
  plans->clear();
}

// A request suits a group record when it shares a terrain bit with the
// record's mask and its category (1..9) is allowed by the table at `at`.
bool SuitsGroup(const SceneConditionRecord& r, const SceneRequest& q, size_t at) {
  const uint8_t c = GetInfoTerrainByte(q);
  return c >= 1 && c <= 9 && (q.terrainFlags & r.U16(F::kBgMask)) != 0 && r.U8(at + c) >= 1;
}

uint32_t WeaponSceneKind(const WeaponRecord& weapon) {
  return weapon.AnimType() == 6 ? 4u : weapon.AnimType() == 7 ? 2u : 6u;
}

std::unique_ptr<ScenePlan> ChooseFor(const Slate& slate, uint32_t key, int actor, uint32_t kind,
                                     int target) {
  if (key == 0) return nullptr;
  PlanList plans =
      ScenePlanner::MakePlans(ScenePlanner::FilterRecords(ScenePlanner::FindRecords(key), slate, 0,
                                                          actor, static_cast<int>(kind), target),
                              actor, kind);
  return ScenePlanner::ChoosePlan(&plans);
}

}  // namespace

void ScenePlanner::CompleteSide(Slate* slate, int side, std::vector<PlanList>* lists) {
  if (lists->empty() || side < 0 || side > 1) return;
  const int t = static_cast<int>(Slate::TargetIndex(*slate, side));
  const std::vector<SceneRequest>& others = slate->requests[1 - side];
  if (static_cast<size_t>(t) >= others.size()) return;
  const SceneRequest& target = others[static_cast<size_t>(t)];
  std::vector<int> leaders;
  for (const PlanList& list : *lists)
    for (const auto& plan : list)
      if (plan->kindCode == 2 && (leaders.empty() || leaders.back() != plan->Leader()))
        leaders.push_back(plan->Leader());
  std::vector<SceneRequest>& own = slate->requests[side];
  std::unique_ptr<ScenePlan> main;
  PlanList subs;
  for (int h : leaders) {
    if (h < 0 || static_cast<size_t>(h) >= own.size() || own[static_cast<size_t>(h)].isTaken)
      continue;
    const uint32_t key = target.infoRecord ? target.infoRecord.ReactionKey(target.terrainFlags) : 0;
    if (key == 0) continue;
    PlanList plans = MakePlans(FilterRecords(FindRecords(key), *slate, side, h, 3, t), h, 3);
    AllocatePlanBullets(&plans, *slate, side, h);
    std::unique_ptr<ScenePlan> plan = ChoosePlan(&plans);
    if (!plan) continue;
    for (int i = 0; i < plan->requestCount; ++i) {
      const int index = plan->requestIndices[static_cast<size_t>(i)];
      if (index >= 0 && static_cast<size_t>(index) < own.size())
        own[static_cast<size_t>(index)].isTaken = 1;
    }
    plan->targetIndex = t;
    GetAnimationTable().AddUse(plan->record);
    if (h == 0)
      main = std::move(plan);
    else
      subs.push_back(std::move(plan));
  }
  std::vector<int> subLeaders;
  for (int h : leaders)
    if (h != 0) subLeaders.push_back(h);
  if (auto evasion = MakeEvasionPlan(subLeaders, *slate, side)) {
    subs.clear();
    subs.push_back(std::move(evasion));
  }
  if (!subs.empty()) {
    for (size_t i = lists->size(); i-- > 0;) {
      PlanList& list = (*lists)[i];
      if (!list.empty() && list.front()->Leader() != 0 && HasKind2(list)) {
        InsertAfterLastAttack(&list, &subs);
        break;
      }
    }
  }
  if (std::find(leaders.begin(), leaders.end(), 0) != leaders.end())
    if (auto evasion = MakeEvasionPlan({0}, *slate, side)) main = std::move(evasion);
  if (main) {
    for (size_t i = lists->size(); i-- > 0;) {
      if (HasKind2((*lists)[i])) {
        PlanList one;
        one.push_back(std::move(main));
        InsertAfterLastAttack(&(*lists)[i], &one);
        break;
      }
    }
  }
}

PlanList ScenePlanner::PlanGroupKind1(Slate* slate) {
  PlanList result;
  const std::vector<SceneRequest>& side0 = slate->requests[0];
  const int n = static_cast<int>(side0.size());
  AnimationTable& table = GetAnimationTable();
  bool skipSecond = false;
  for (int x = 0; x < 2 && x < n; ++x) {
    if (x == 1 && skipSecond) break;
    const SceneRequest& leader = side0[static_cast<size_t>(x)];
    if (!leader.infoRecord) continue;
    const uint32_t kind = 8u + static_cast<uint32_t>(x);
    PlanList plans = MakePlans(FilterRecords(FindRecords(leader.infoRecord.SceneKey(0)), *slate, 0,
                                             x, static_cast<int>(kind), -1),
                               x, kind);
    std::vector<int> pool;
    if (x == 1) {
      for (int j = 2; j < n; ++j) {
        bool inFirst = false;
        if (!result.empty())
          for (int i = 0; i < result.front()->requestCount; ++i)
            inFirst |= result.front()->requestIndices[static_cast<size_t>(i)] == j;
        if (!inFirst) pool.push_back(j);
      }
      ShuffleShared(pool);
    } else {
      for (int j = 1; j < n; ++j) pool.push_back(j);
    }
    PlanList kept;
    for (auto& plan : plans) {
      bool fits = true;
      for (int v = 1; v <= 9 && fits; ++v) {
        const uint8_t b = plan->record.U8(F::kUnitCategories + static_cast<size_t>(v));
        const int minimum = b / 10, maximum = b % 10;
        int count = x == 1 ? 1 : 0;
        for (size_t p = 0; p < pool.size() && count < maximum; ++p) {
          const SceneRequest& q = side0[static_cast<size_t>(pool[p])];
          if (!SuitsGroup(plan->record, q, F::kUnitCategories)) continue;
          ++count;
          if (GetInfoTerrainByte(q) == v) plan->AddRequest(pool[p]);
        }
        if (maximum != 0 && count < minimum) fits = false;
      }
      if (fits) kept.push_back(std::move(plan));
    }
    std::unique_ptr<ScenePlan> chosen = ChoosePlan(&kept);
    if (!chosen) continue;
    if (x == 0)
      for (int i = 0; i < chosen->requestCount; ++i)
        skipSecond |= chosen->requestIndices[static_cast<size_t>(i)] != 0;
    table.AddUse(chosen->record);
    result.push_back(std::move(chosen));
  }
  if (n >= 2 && side0[1].infoRecord.HasWeaponScene() && side0[1].weaponRecord) {
    const WeaponRecord& weapon = side0[1].weaponRecord;
    if (auto plan = ChooseFor(*slate, weapon.SceneKey(0), 1, WeaponSceneKind(weapon), -1)) {
      plan->targetIndex = 0;
      table.AddUse(plan->record);
      result.push_back(std::move(plan));
    }
  }
  const uint32_t t = Slate::TargetIndex(*slate, 0);
  if (t < slate->requests[1].size() && slate->requests[1][t].infoRecord) {
    const uint32_t key = slate->requests[1][t].infoRecord.SceneKey(1);
    if (auto plan = ChooseFor(*slate, key, 0, 10, -1)) {
      for (int j = 1; j < n; ++j) plan->AddRequest(j);
      plan->targetIndex = 0;
      const std::vector<SceneRequest>& side1 = slate->requests[1];
      for (size_t j = 1; j <= 8 && j < side1.size(); ++j) {
        const SceneRequest& q = side1[j];
        bool meets = SuitsGroup(plan->record, q, F::kUnitCategories);
        for (size_t c = 0; c < 4 && meets; ++c) {
          const uint32_t unitCond = plan->record.U32(204 + 8 * c);
          const uint32_t pilotCond = plan->record.U32(208 + 8 * c);
          if (unitCond != 0 && !MatchIdOrSet(unitCond, q.unitId)) meets = false;
          if (pilotCond != 0 && !MatchIdOrSet(pilotCond, q.pilotId)) meets = false;
        }
        if (meets) plan->extraTargets[j - 1] = static_cast<int>(j);
      }
      table.AddUse(plan->record);
      result.push_back(std::move(plan));
    }
  }
  return result;
}

PlanList ScenePlanner::PlanGroupKind2(Slate* slate) {
  PlanList result;
  const std::vector<SceneRequest>& side0 = slate->requests[0];
  const std::vector<SceneRequest>& side1 = slate->requests[1];
  if (side0.empty()) return result;
  const int n = static_cast<int>(side0.size());
  const InfoRecord info = GetInfomationTable().Find(side0[0].unitId);
  if (!info) return result;
  struct Job {
    uint32_t kind;
    uint32_t key;
    int target;
  };
  std::vector<Job> jobs = {{11, info.SceneKey(2), 0}, {12, info.SceneKey(3), 0}};
  if (info.HasWeaponScene() && side0[0].weaponRecord)
    jobs.push_back({WeaponSceneKind(side0[0].weaponRecord), side0[0].weaponRecord.SceneKey(0), 0});
  for (int i = 3; i >= 0; --i)
    if (static_cast<size_t>(i) < side1.size() && side1[static_cast<size_t>(i)].infoRecord)
      jobs.push_back({14, side1[static_cast<size_t>(i)].infoRecord.TargetSceneKey(), i});
  AnimationTable& table = GetAnimationTable();
  for (const Job& job : jobs) {
    if (job.key == 0) continue;
    PlanList plans = MakePlans(
        FilterRecords(FindRecords(job.key), *slate, 0, 0, static_cast<int>(job.kind), job.target),
        0, job.kind);
    if (job.kind == 11 || job.kind == 12) {
      int largest = 0;
      for (auto& plan : plans) {
        std::vector<int> pool;
        for (int j = 1; j < n; ++j)
          if (SuitsGroup(plan->record, side0[static_cast<size_t>(j)], F::kSecondCategories))
            pool.push_back(j);
        ShuffleShared(pool);
        int places[10] = {};
        for (int v = 1; v <= 9; ++v) {
          const uint8_t b = plan->record.U8(F::kSecondCategories + static_cast<size_t>(v));
          places[v] = b % 10 - b / 10 + 1;
        }
        for (int j : pool) {
          const uint8_t c = GetInfoTerrainByte(side0[static_cast<size_t>(j)]);
          if (c < 1 || c > 9 || places[c] <= 0) continue;
          --places[c];
          plan->AddRequest(j);
        }
        largest = std::max(largest, plan->requestCount);
      }
      PlanList kept;
      for (auto& plan : plans)
        if (plan->requestCount == largest) kept.push_back(std::move(plan));
      plans = std::move(kept);
    }
    std::unique_ptr<ScenePlan> chosen = ChoosePlan(&plans);
    if (!chosen) continue;
    if (job.kind == 4 || job.kind == 6) chosen->targetIndex = static_cast<int>(slate->supportIndex);
    if (job.kind == 14) {
      for (int j = 1; j < n; ++j) chosen->AddRequest(j);
      chosen->targetIndex = job.target;
    }
    table.AddUse(chosen->record);
    result.push_back(std::move(chosen));
  }
  for (size_t t = 4; t <= 7 && t < side1.size(); ++t) {
    ScenePlan* best = nullptr;
    int bestUsed = 0;
    for (auto& plan : result) {
      if (plan->kindCode != 14 || plan->targetIndex == 0) continue;
      if (!SuitsGroup(plan->record, side1[t], F::kSecondCategories)) continue;
      int used = plan->targetIndex >= 0 ? 1 : 0;
      for (int e : plan->extraTargets) used += e >= 0 ? 1 : 0;
      if (best == nullptr || used < bestUsed) {
        best = plan.get();
        bestUsed = used;
      }
    }
    if (best == nullptr) continue;
    for (int& e : best->extraTargets) {
      if (e < 0) {
        e = static_cast<int>(t);
        break;
      }
    }
  }
  return result;
}

}  // namespace Btl
