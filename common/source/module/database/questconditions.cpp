#include "common/source/module/database/questconditions.h"

#include <algorithm>
#include <lua.hpp>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/telemetry/kpiquest.h"
#include "common/source/system/script/luastate.h"

namespace Quests {
namespace {

using Briefing::QuestStatusBuffer::GetFreeBuffer;
using Database::Quest;
using Database::SpecId;

// The quest that counts dispatches from a baseline, and the free word of
// the quest status buffer holding that baseline (negative while unset).
constexpr uint16_t kDispatchQuest = 6530;
constexpr int kDispatchBaselineWord = 9;

MapContext* g_map = nullptr;
ScriptExecuter* g_executer = nullptr;

constexpr int kOpen = 1;
constexpr int kAchieved = 2;
constexpr int kQuestReward = 2;
constexpr uint32_t kOnField = 0x80000000u;

int32_t TargetNumber(const Quest& q) {
  return q.Data() != nullptr ? Database::ReadS32(q.Data(), 24) : 0;
}
uint8_t WeaponNumber(const Quest& q) { return static_cast<uint8_t>(TargetNumber(q) & 0xFF); }
int16_t TurnLimit(const Quest& q) {
  return q.Data() != nullptr ? Database::ReadS16(q.Data(), 36) : 0;
}

// Entry i of identifier list 1, 2 or 3.
SpecId ListEntry(const Quest& q, int list, int i) {
  switch (list) {
    case 1:
      return q.GetIdList1(i);
    case 2:
      return q.GetIdList2(i);
    case 3:
      return q.GetIdList3(i);
    default:
      return {};
  }
}

SpecId MachineId(const Military::Member* m) {
  const Military::Machine* machine = m != nullptr ? m->getMachine() : nullptr;
  return machine != nullptr ? machine->getSpecId() : SpecId{};
}
SpecId PilotId(const Military::Member* m) {
  const Military::Character* c = m != nullptr ? m->getCharacter(0) : nullptr;
  return c != nullptr ? c->getSpecId() : SpecId{};
}

// An entry matches a 'C' id against the pilot exactly, any other id
// against the machine with the variant ignored.
bool EntryMatches(const SpecId& entry, const SpecId& machine, const SpecId& pilot) {
  if (entry.GetKind() == 'C') return !pilot.IsNone() && entry == pilot;
  return !machine.IsNone() && Database::compareSpecIdIgnoringVariant(entry, machine) == 0;
}
bool ListMatches(const Quest& q, int list, const SpecId& machine, const SpecId& pilot) {
  const int count = q.GetIdListCount(list);
  for (int i = 0; i < count; ++i)
    if (EntryMatches(ListEntry(q, list, i), machine, pilot)) return true;
  return false;
}
bool ListMatchesMachine(const Quest& q, int list, const SpecId& machine) {
  return ListMatches(q, list, machine, SpecId{});
}
// A crew character of the member matching list 2 ('C' entries).
bool CrewMatches(const Quest& q, const Military::Member* m) {
  if (m == nullptr) return false;
  const int slots = m->isWarship() ? 6 : 1;
  for (int s = 0; s < slots; ++s) {
    const Military::Character* c = m->getCharacter(s);
    if (c != nullptr && ListMatches(q, 2, SpecId{}, c->getSpecId())) return true;
  }
  return false;
}

// The last battle as the conditions see it.
struct Battle {
  const Combat::BattleParticipant* attacker = nullptr;
  const Combat::BattleParticipant* defender = nullptr;
  const Combat::CombatResolver* resolver = nullptr;
  explicit operator bool() const { return attacker != nullptr && defender != nullptr; }
};

Battle LastBattle() {
  Battle b;
  const Combat::CombatResolver* r = g_map != nullptr ? g_map->GetLastBattle() : nullptr;
  if (r == nullptr || r->GetAttackRecordCount() < 1 || r->GetSideA().empty() ||
      r->GetSideB().empty())
    return b;
  const Combat::BattleParticipant& a = r->GetSideA().front();
  const Combat::BattleParticipant& d = r->GetSideB().front();
  if (a.member == nullptr || d.member == nullptr) return b;
  b.attacker = &a;
  b.defender = &d;
  b.resolver = r;
  return b;
}

bool IsPlayer(const Combat::BattleParticipant* p) {
  return p != nullptr && p->member != nullptr && p->member->isPlayerArmy();
}

bool StageRequirement(const Quest& q) {
  const int32_t n = q.GetNumberCount();
  if (n == 0) return true;
  int32_t stage = 0, turn = 0;
  if (g_map == nullptr || !g_map->GetStage(&stage, &turn)) return false;
  for (int32_t i = 0; i < n; ++i)
    if (q.GetNumber(i) == stage) return true;
  return false;
}

bool TurnLimitHolds(const Quest& q) {
  int32_t stage = 0, turn = 0;
  if (g_map == nullptr || !g_map->GetStage(&stage, &turn)) return false;
  return !(TurnLimit(q) > 0 && TurnLimit(q) < turn);
}

bool NonPlayerBattle(const Battle& b) {
  return b && !IsPlayer(b.attacker) && !IsPlayer(b.defender);
}

// The first main participant matching an entry of the list, entries in
// order, the attacker before the defender.
const Combat::BattleParticipant* Named(const Quest& q, int list, const Battle& b) {
  const int count = q.GetIdListCount(list);
  for (int i = 0; i < count; ++i) {
    const SpecId entry = ListEntry(q, list, i);
    for (const Combat::BattleParticipant* p : {b.attacker, b.defender})
      if (EntryMatches(entry, MachineId(p->member), PilotId(p->member))) return p;
  }
  return nullptr;
}

// The first participant outside army 0 matching list 3: the attacker,
// then side B in order.
const Combat::BattleParticipant* Target(const Quest& q, const Battle& b) {
  auto matches = [&q](const Combat::BattleParticipant& p) {
    return p.member != nullptr && !p.member->isPlayerArmy() &&
           ListMatches(q, 3, MachineId(p.member), PilotId(p.member));
  };
  if (matches(*b.attacker)) return b.attacker;
  for (const Combat::BattleParticipant& p : b.resolver->GetSideB())
    if (matches(p)) return &p;
  return nullptr;
}

const Combat::BattleParticipant* PlayerMain(const Battle& b) {
  if (!b) return nullptr;
  if (IsPlayer(b.attacker)) return b.attacker;
  if (IsPlayer(b.defender) && !b.defender->IsDestroyed()) return b.defender;
  return nullptr;
}

bool Kind11(const Quest& q, const Battle& b) {
  return StageRequirement(q) && TurnLimitHolds(q) && NonPlayerBattle(b) &&
         Named(q, 2, b) != nullptr && Target(q, b) != nullptr;
}

// Kind 12's rule: the named participant's tension level at least
// `tension`, its weapon the target number's (unless 0 or not tested), and
// the target destroyed.
bool Kind12(const Quest& q, const Battle& b, uint8_t tension, bool testWeapon) {
  if (!Kind11(q, b)) return false;
  const Combat::BattleParticipant* named = Named(q, 2, b);
  const Combat::BattleParticipant* target = Target(q, b);
  if (named->tensionLevel < tension) return false;
  if (testWeapon && WeaponNumber(q) != 0 && named->weapon.getWeaponNumber() != WeaponNumber(q))
    return false;
  return target->IsDestroyed();
}

std::vector<MapUnitView> Units() {
  std::vector<MapUnitView> units;
  if (g_map != nullptr) g_map->CollectUnits(&units);
  return units;
}

// The player's units on the field for the results screen.
std::vector<MapUnitView> PlayerUnits() {
  std::vector<MapUnitView> units;
  if (g_map == nullptr || !g_map->IsResultsShown()) return units;
  for (const MapUnitView& u : Units())
    if (u.force == 0 && (u.stateWord & kOnField) != 0 && u.member != nullptr) units.push_back(u);
  return units;
}

bool CharacterHasAbility(const Military::Character* c, uint16_t id) {
  return c != nullptr &&
         std::find(std::begin(c->abilities), std::end(c->abilities), id) != std::end(c->abilities);
}

bool MapKind(const Quest& q, uint8_t kind) {
  const Battle b = LastBattle();
  switch (kind) {
    case 1:
      for (const MapUnitView& u : Units()) {
        if (u.deployed == 0 || u.member == nullptr || !(u.getGauge >= 100 || u.getGauge == 253))
          continue;
        const SpecId pilot = PilotId(u.member);
        if (q.GetIdListCount(2) > 0 && !ListMatches(q, 2, SpecId{}, pilot)) continue;
        if (q.GetIdListCount(1) > 0) {
          bool exact = false;
          for (int i = 0; i < q.GetIdListCount(1) && !exact; ++i) {
            const SpecId e = q.GetIdList1(i);
            exact = e.GetKind() == 'C' ? e == pilot : e == MachineId(u.member);
          }
          if (!exact) continue;
        }
        return true;
      }
      return false;
    case 11:
      return Kind11(q, b);
    case 12:
    case 19:
    case 21:
      return Kind12(q, b, 0, true);
    case 13:
      return Kind12(q, b, 4, true);
    case 14: {
      if (!StageRequirement(q) || !TurnLimitHolds(q) || !NonPlayerBattle(b)) return false;
      const Combat::BattleParticipant* named = Named(q, 2, b);
      if (named == nullptr) return false;
      for (const MapUnitView& u : Units())
        if (u.member == named->member) return u.battleCounter >= TargetNumber(q);
      return false;
    }
    case 15: {
      if (!StageRequirement(q) || !TurnLimitHolds(q) || !b || IsPlayer(b.defender)) return false;
      const Combat::BattleParticipant* target = Target(q, b);
      return target != nullptr && target->IsDestroyed();
    }
    case 16:
      return StageRequirement(q) && TurnLimitHolds(q) && b && !IsPlayer(b.defender) &&
             GetFreeBuffer(0) >= TargetNumber(q);
    case 20:
      return QuestCheckHook(q.GetId());
    case 22:
      // Counted here, by the caller, once per battle.
      return false;
    case 24:
      for (const MapUnitView& u : PlayerUnits())
        if (ListMatchesMachine(q, 2, MachineId(u.member))) return true;
      return false;
    case 25: {
      const Combat::BattleParticipant* p = PlayerMain(b);
      return p != nullptr && ListMatchesMachine(q, 2, MachineId(p->member)) &&
             p->weapon.getWeaponNumber() == WeaponNumber(q);
    }
    case 26:
      for (const MapUnitView& u : PlayerUnits())
        if (CrewMatches(q, u.member)) return true;
      return false;
    case 27:
    case 28: {
      bool deployed = false;
      for (const MapUnitView& u : Units()) deployed = deployed || (u.force == 0 && u.deployed == 1);
      return deployed && GetFreeBuffer(kind == 27 ? 2 : 3) >= TargetNumber(q);
    }
    case 29:
    case 30:
      for (const MapUnitView& u : PlayerUnits()) {
        if (!ListMatchesMachine(q, 3, MachineId(u.member))) continue;
        if (kind == 29 && CrewMatches(q, u.member)) return true;
        if (kind == 30) {
          const int slots = u.member->isWarship() ? 6 : 1;
          for (int s = 0; s < slots; ++s)
            for (int i = 0; i < q.GetIdListCount(2); ++i)
              if (CharacterHasAbility(u.member->getCharacter(s),
                                      static_cast<uint16_t>(q.GetIdList2(i).second & 0xFFFF)))
                return true;
        }
      }
      return false;
    case 31: {
      const Combat::BattleParticipant* p = PlayerMain(b);
      return p != nullptr && p->weapon.getWeaponNumber() == WeaponNumber(q) &&
             ListMatchesMachine(q, 3, MachineId(p->member)) && CrewMatches(q, p->member);
    }
    case 32: {
      const Combat::BattleParticipant* p = PlayerMain(b);
      return p != nullptr && p->IsAreaAction() && CrewMatches(q, p->member);
    }
    case 93:
      return BriefingBuffer::GetUserWarRecord().GetDestroyed() >= TargetNumber(q);
    default:
      return false;
  }
}

bool AllNumbersCleared(const Quest& q, int fromLevel) {
  for (int32_t i = 0; i < q.GetNumberCount(); ++i)
    if (!Briefing::StageClearBuffer::IsClearedFromLevel(q.GetNumber(i), fromLevel)) return false;
  return true;
}

bool MenuKind(const Quest& q, uint8_t kind) {
  using namespace Briefing;
  switch (kind) {
    case 2:
      for (int i = 0; i < q.GetIdListCount(1); ++i) {
        const SpecId e = q.GetIdList1(i);
        SpecId key = e;
        // A machine by its product id (a spec without one by its own).
        if (e.GetKind() != 'C')
          if (const Database::MachineSpec s = Database::FindMachineSpec(e);
              s && !s.GetProductId().IsNone())
            key = s.GetProductId();
        if (IsInProductList(key, false)) continue;
        if (e.GetKind() == 'C' && FindCharacterInRoster(e) >= 0) continue;
        if (e.GetKind() == 'W' && FindWarshipInRoster(e) >= 0) continue;
        return false;
      }
      return true;
    case 3:
      for (int i = 0; i < q.GetIdListCount(1); ++i)
        if (IsInProductList(q.GetIdList1(i), true)) return true;
      return false;
    case 71: {
      int32_t count = std::max(BriefingBuffer::GetUserWarRecord().GetDispatchCount(), 0);
      if (q.GetId() == kDispatchQuest) count -= GetFreeBuffer(kDispatchBaselineWord);
      return count >= TargetNumber(q);
    }
    case 81:
      return (GetFreeBuffer(4) & 1) != 0;
    case 83:
      return (GetFreeBuffer(4) & 4) != 0;
    case 91:
      return AllNumbersCleared(q, 0);
    case 94:
      return ProductListUnits::Get().CountBelowPack(1) + ProductListWSs::Get().CountBelowPack(1) +
                 ProductListCharas::Get().CountBelowPack(1) >=
             TargetNumber(q);
    case 96: {
      if (q.GetNumberCount() == 0) return false;
      for (int32_t i = 0; i < q.GetNumberCount(); ++i) {
        std::vector<Database::Stage> stages;
        Database::CollectStagesWithField4(q.GetNumber(i), &stages);
        if (stages.empty()) return false;
        for (const Database::Stage& s : stages)
          if (!StageClearBuffer::IsClearedFromLevel(s.GetId(), 0)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

bool Kind99(const Quest& q, const Battle& b) {
  struct Formation {
    uint16_t quest;
    uint8_t action;
    int sideA, sideB;
  };
  static constexpr Formation kFormations[] = {
      {5040, 2, 8, 1}, {5050, 1, 10, 1}, {5060, 2, 8, 8}, {5070, 1, 10, 9}};
  for (const Formation& f : kFormations) {
    if (q.GetId() != f.quest) continue;
    if (!GameState::IsMapRunning() || !b) return false;
    const uint8_t army = Army::indexOf(b.attacker->member->getArmy());
    return army < 2 && b.attacker->action == f.action && b.resolver->GetSideACount() == f.sideA &&
           b.resolver->GetSideBCount() == f.sideB;
  }
  if (q.GetId() == 5190 || q.GetId() == 5200 || q.GetId() == 5220) return AllNumbersCleared(q, 2);
  return false;
}

bool Evaluate(const Quest& q, const Battle& battle) {
  const uint8_t kind = q.GetConditionKind();
  bool met = GameState::IsMapRunning() ? MapKind(q, kind) : MenuKind(q, kind);
  if (kind == 82) met = (GetFreeBuffer(4) & 2) != 0;
  if (kind == 99) met = Kind99(q, battle);
  return met;
}

// The option-part reward of a category: the category's parts by their
// value at 34, smallest first; the first the pending list takes.
void RewardCategory(uint8_t category, uint16_t questId) {
  std::vector<Database::AbilitySpec> parts;
  Database::GetAbilitySpecsOfCategory(category, &parts);
  std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    return Database::ReadS16(a.Data(), 34) > Database::ReadS16(b.Data(), 34);
  });
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if (Briefing::AddPendingOptionPart(it->GetId(), kQuestReward, questId, false)) return;
}

void EnterRewards(const Quest& q) {
  const uint16_t id = q.GetId();
  for (int32_t i = 0; i < q.GetU16ACount(); ++i) {
    const uint16_t v = q.GetU16A(i);
    if (v > 3) {
      Briefing::AddPendingOptionPart(v, kQuestReward, id, q.HasMultipleChoices());
    } else {
      RewardCategory(static_cast<uint8_t>(v), id);
    }
  }
  for (int i = 0; i < q.GetIdListCount(4); ++i)
    if (const Database::MachineSpec s = Database::FindMachineSpec(q.GetIdList4(i)); s)
      Briefing::AddPendingSpec(s.GetProductId(), kQuestReward, id);
  for (int i = 0; i < q.GetIdListCount(5); ++i)
    if (const Database::CharacterSpec s = Database::FindCharacterSpec(q.GetIdList5(i)); s)
      Briefing::AddPendingSpec(s.GetId(), kQuestReward, id);
  Briefing::AddPendingItems(q.Data()[105], kQuestReward, id);
}

void OpenNewQuests(std::vector<Quest>* opened) {
  using namespace Briefing;
  for (int32_t i = 0; i < Database::GetQuestCount(); ++i) {
    const Quest q = Database::GetQuest(i);
    if (QuestStatusBuffer::GetStatus(q.GetId()) != 0) continue;
    const bool open =
        (q.GetValue102() != 0 && QuestStatusBuffer::GetStatus(q.GetValue102()) == kAchieved) ||
        (q.GetValue88() > 0 && StageClearBuffer::IsCleared(q.GetValue88(), 4)) ||
        (!q.GetTarget().IsNone() && IsCharacterProduced(q.GetTarget())) ||
        (!q.GetTarget().IsNone() && FindCharacterInRoster(q.GetTarget()) >= 0);
    if (!open) continue;
    QuestStatusBuffer::Open(q.GetId());
    if (opened != nullptr) opened->push_back(q);
  }
}

// The serial of the battle whose kind-22 counts were taken (0: none):
// each battle raises them once, however often the conditions are checked
// after it.
uint64_t g_countedBattle = 0;

}  // namespace

void SetMapContext(MapContext* context) {
  g_map = context;
  g_countedBattle = 0;
}

void SetScriptExecuter(ScriptExecuter* executer) { g_executer = executer; }

bool QuestCheckHook(uint16_t questId) {
  if (g_executer == nullptr) return false;
  lua_State* thread = g_executer->CreateThread();
  if (thread == nullptr) return false;
  // Raw: looking the hook up runs none of the script's metamethods.
  PushGlobalRaw(thread, "CheckQuest");
  lua_pushunsigned(thread, questId);
  bool result = false;
  if (g_executer->RunThread(thread, 1)) result = lua_toboolean(thread, -1) != 0;
  g_executer->ReleaseThread(thread);
  return result;
}

void TakeDispatchQuestBaseline() {
  if (!Database::QuestExists(kDispatchQuest) || GetFreeBuffer(kDispatchBaselineWord) >= 0) return;
  Briefing::QuestStatusBuffer::SetFreeBuffer(
      kDispatchBaselineWord, std::max(BriefingBuffer::GetUserWarRecord().GetDispatchCount(), 0));
}

bool checkQuestConditions(std::vector<Quest>* achieved, std::vector<Quest>* opened) {
  using namespace Briefing;
  const int count = QuestStatusBuffer::GetCount();
  if (achieved != nullptr) {
    achieved->clear();
    achieved->reserve(static_cast<size_t>(count));
  }
  if (opened != nullptr) {
    opened->clear();
    opened->reserve(static_cast<size_t>(count));
  }
  const Battle battle = LastBattle();
  // A new battle: its kind-22 counts may be taken.
  const bool newBattle = battle && battle.resolver->GetBattleSerial() != g_countedBattle;
  bool any = false;
  bool counted = false;
  for (int i = 0; i < count; ++i) {
    if (QuestStatusBuffer::GetEntryStatus(i) != kOpen) continue;
    const Quest q = Database::FindQuest(QuestStatusBuffer::GetEntryId(i));
    if (!q) continue;
    bool met = Evaluate(q, battle);
    if (q.GetConditionKind() == 22 && GameState::IsMapRunning() && Kind11(q, battle)) {
      // The counter rises once per battle, however many kind-22 quests
      // and checks see it.
      if (newBattle && !counted) {
        QuestStatusBuffer::SetFreeBuffer(1, GetFreeBuffer(1) + 1);
        counted = true;
      }
      met = GetFreeBuffer(1) >= TargetNumber(q) && Kind12(q, battle, 0, false);
    }
    if (!met) continue;
    QuestStatusBuffer::SetEntryStatus(i, kAchieved);
    NotifyQuestAchieved();
    Kpi::SendQuestReached(q.GetId());
    EnterRewards(q);
    if (g_map != nullptr) g_map->RecordAchieved(q.GetId());
    if (achieved != nullptr) achieved->push_back(q);
    any = true;
  }
  if (battle) g_countedBattle = battle.resolver->GetBattleSerial();
  OpenNewQuests(opened);
  return any;
}

}  // namespace Quests
