#pragma once
// Scene plans: the scene condition records that fit one step of the
// battle, each with the requests it shows. The planner finds the records
// of a scene key, keeps those whose conditions fit, and chooses one by
// priority, sub-priority, play count and table order; every choice counts
// one more play of its record.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/scenerequest.h"

namespace Btl {

struct ScenePlan {
  static constexpr int kMaxRequests = 10;
  static constexpr int kMaxExtraTargets = 8;

  uint32_t kindCode = 0;
  SceneConditionRecord record;
  std::string sceneName;
  std::array<int, kMaxRequests> requestIndices{};
  int requestCount = 0;
  int targetIndex = -1;
  std::array<int, kMaxExtraTargets> extraTargets{-1, -1, -1, -1, -1, -1, -1, -1};

  // Appends a request index; indices beyond the tenth are left out.
  void AddRequest(int index);
  int Leader() const { return requestCount > 0 ? requestIndices[0] : -1; }
};

using PlanList = std::vector<std::unique_ptr<ScenePlan>>;

class ScenePlanner {
 public:
  static std::vector<SceneConditionRecord> FindRecords(uint32_t key);
  // Keeps, in order, the records that fit; a target of -1 is the side's
  // target index.
  static std::vector<SceneConditionRecord> FilterRecords(
      const std::vector<SceneConditionRecord>& records, const Slate& slate, int side, int actor,
      int kind, int target);
  static PlanList MakePlans(const std::vector<SceneConditionRecord>& records, int leader,
                            uint32_t kind);
  // Drops the plans whose bullets do not fit; the others get the
  // allocated requests appended.
  static void AllocatePlanBullets(PlanList* plans, const Slate& slate, int side, int leader);
  // Takes the best plan out of the list; null for an empty list.
  static std::unique_ptr<ScenePlan> ChoosePlan(PlanList* plans);

  // The plans of one request's weapon sequence.
  static PlanList PlanForRequest(Slate* slate, int side, int request);
  // The combination opening of side 0's first request, or null.
  static std::unique_ptr<ScenePlan> PlanBattle(const Slate& slate);
  static std::unique_ptr<ScenePlan> MakeCombinationPlan(const SceneConditionRecord& record,
                                                        const Slate& slate);
  // The target evading attacks that all missed, or null.
  static std::unique_ptr<ScenePlan> MakeEvasionPlan(const std::vector<int>& attackers,
                                                    const Slate& slate, int side);
  // The name of the target's evasion scene for those attackers; empty for
  // none.
  // Inserts the target's reactions and evasions into a side's plan lists.
  static void CompleteSide(Slate* slate, int side, std::vector<PlanList>* lists);
  // The plans of the group battles of battle kinds 1 and 2.
  static PlanList PlanGroupKind1(Slate* slate);
  static PlanList PlanGroupKind2(Slate* slate);
  static std::string ChooseEvasionScene(const SceneRequest& target,
                                        const std::vector<int>& attackers,
                                        const std::vector<SceneRequest>& sideRequests);
};

}  // namespace Btl
