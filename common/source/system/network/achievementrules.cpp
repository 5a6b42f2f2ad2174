#include "common/source/system/network/achievementrules.h"

#include <algorithm>
#include <cstring>

#include "common/source/system/network/statsandachievements.h"
#include "native/log.h"

namespace Achievement {

namespace {

constexpr int32_t kWarshipLevel = 35;
constexpr int32_t kMachineLevel = 75;
constexpr int32_t kCharacterLevel = 75;
constexpr int32_t kBattleCount = 4000;
constexpr int32_t kBattleValue = 99999;
constexpr int64_t kCapitalSpent = 1499999;
constexpr int kQuestCompleted = 2;

void Add(Unlocked* unlocked, int number) {
  Network::StatsAndAchievements::Unlock(number);
  unlocked->push_back(number);
}

bool Complete(const ProfileCount& count) { return std::max(count.collected, 0) >= count.total; }

// The collection checks in their order; which ones run depends on the hook.
struct Checks {
  bool units = false;
  bool warships = false;
  bool characters = false;
  bool optionParts = false;
  bool rate = false;
};

void RunChecks(GameRecords& game, const Checks& checks, Unlocked* unlocked) {
  if (checks.units && Complete(game.CountUnitProfiles())) Add(unlocked, 33);
  if (checks.warships && Complete(game.CountWarshipProfiles())) Add(unlocked, 34);
  if (checks.characters && Complete(game.CountCharacterProfiles())) Add(unlocked, 35);
  if (checks.optionParts && AllOptionPartsRegistered(game)) Add(unlocked, 36);
  if (checks.rate && game.UpdateBaseCompleteRate() >= 100) Add(unlocked, 38);
}

constexpr Checks kMachineChecks{true, true, false, false, true};
constexpr Checks kAllChecks{true, true, true, true, true};

// The series part of a spec id: its letter and four digits.
bool SameSeries(const std::string& id, const char* key) {
  return id.size() >= 5 && std::strncmp(id.c_str(), key, 5) == 0;
}

}  // namespace

bool AllOptionPartsRegistered(const GameRecords& game) {
  for (size_t i = 0; i < game.AbilityCount(); ++i) {
    CountedRecord ability = game.Ability(i);
    if (ability.exclusion == 0 && !game.IsOptionPartRegistered(ability.id)) return false;
  }
  return true;
}

bool AllQuestsCompleted(const GameRecords& game) {
  for (size_t i = 0; i < game.QuestCount(); ++i) {
    CountedRecord quest = game.Quest(i);
    if (quest.exclusion == 0 && game.QuestStatus(quest.id) != kQuestCompleted) return false;
  }
  return true;
}

bool AllStagesCleared(const GameRecords& game) {
  if (game.StageCount() == 0) return false;
  for (size_t i = 0; i < game.StageCount(); ++i) {
    if (!game.IsStageCleared(game.StageId(i))) return false;
  }
  return true;
}

bool AllDesignsRegistered(const GameRecords& game) {
  native::Log(
      "トロフィー特殊対応：本編の全ての設計可能ユニットを生産登録済みなら「統合設計局」をアンロック"
      "します\n");
  native::Log("DebugLevel 2 以上で設計可能ユニットと生産登録に関する詳細情報を出力します。\n");
  if (game.DesignCount() == 0) return false;
  for (size_t i = 0; i < game.DesignCount(); ++i) {
    if (!game.IsMachineRegistered(game.DesignMachine(i))) return false;
  }
  return true;
}

bool AllScoutableScouted(const GameRecords& game) {
  native::Log(
      "トロフィー特殊対応：本編の全てのキャラクターをスカウト済みなら「迷える戦士たち」をアンロック"
      "します\n");
  auto counts = [](const CharacterSpecFlags& spec) { return spec.scoutable && !spec.contentPack; };
  int scoutable = 0;
  for (size_t i = 0; i < game.CharacterSpecCount(); ++i)
    scoutable += counts(game.CharacterSpec(i)) ? 1 : 0;
  int scouted = 0;
  for (size_t i = 0; i < game.OwnedCharacterCount(); ++i) {
    std::optional<CharacterSpecFlags> spec = game.OwnedCharacterSpec(i);
    scouted += spec && counts(*spec) ? 1 : 0;
  }
  native::Log("スカウト済みキャラ数 %d / スカウト可能キャラ数 %d\n", scouted, scoutable);
  return scouted == scoutable;
}

Unlocked LevelChecks(std::span<const MemberLevels> members) {
  Unlocked unlocked;
  bool warship = false, machine = false, character = false;
  for (const MemberLevels& member : members) {
    if (member.isWarship) {
      if (!warship && member.machine && member.machine->isWarship &&
          member.machine->level >= kWarshipLevel) {
        warship = true;
        Add(&unlocked, 29);
      }
    } else if (!machine && member.machine && !member.machine->isWarship &&
               member.machine->level >= kMachineLevel) {
      machine = true;
      Add(&unlocked, 28);
    }
    const size_t slots = member.isWarship ? member.characters.size() : 1;
    for (size_t slot = 0; slot < slots && !character; ++slot) {
      if (member.characters[slot] && *member.characters[slot] >= kCharacterLevel) {
        character = true;
        Add(&unlocked, 30);
      }
    }
  }
  return unlocked;
}

Unlocked CheckSeriesCleared(const GameRecords& game) {
  constexpr size_t kSeries = std::size(kSeriesAchievements);
  constexpr size_t kGroups = std::size(kGroupAchievements);
  bool seriesSeen[kSeries] = {}, seriesCleared[kSeries];
  bool groupSeen[kGroups] = {}, groupCleared[kGroups];
  std::fill(std::begin(seriesCleared), std::end(seriesCleared), true);
  std::fill(std::begin(groupCleared), std::end(groupCleared), true);

  for (size_t i = 0; i < game.SeriesCount(); ++i) {
    const SeriesRecord series = game.Series(i);
    std::optional<size_t> s, g;
    for (size_t k = 0; k < kSeries && !s; ++k)
      if (SameSeries(series.id, kSeriesAchievements[k].seriesId)) s = k;
    for (size_t k = 0; k < kGroups && !g; ++k)
      if (series.group == kGroupAchievements[k].group) g = k;
    if (!s && !g) continue;
    for (uint32_t stage : series.stages) {
      const bool cleared = game.IsStageCleared(stage);
      if (s) {
        seriesSeen[*s] = true;
        seriesCleared[*s] = seriesCleared[*s] && cleared;
      }
      if (g) {
        groupSeen[*g] = true;
        groupCleared[*g] = groupCleared[*g] && cleared;
      }
    }
  }
  Unlocked unlocked;
  for (size_t k = 0; k < kSeries; ++k)
    if (seriesSeen[k] && seriesCleared[k]) Add(&unlocked, kSeriesAchievements[k].achievement);
  for (size_t k = 0; k < kGroups; ++k)
    if (groupSeen[k] && groupCleared[k]) Add(&unlocked, kGroupAchievements[k].achievement);
  return unlocked;
}

Unlocked OnStageClear(const GameRecords& game) {
  Unlocked unlocked;
  if (AllStagesCleared(game)) Add(&unlocked, 18);
  return unlocked;
}

Unlocked OnQuestAchieved(const GameRecords& game) {
  Unlocked unlocked;
  Add(&unlocked, 19);
  if (AllQuestsCompleted(game)) Add(&unlocked, 37);
  return unlocked;
}

Unlocked OnDevelop(GameRecords& game) {
  Unlocked unlocked;
  Add(&unlocked, 20);
  RunChecks(game, kMachineChecks, &unlocked);
  return unlocked;
}

Unlocked OnDesignRegistered(GameRecords& game) {
  Unlocked unlocked;
  Add(&unlocked, 21);
  RunChecks(game, kMachineChecks, &unlocked);
  return unlocked;
}

Unlocked CheckAllProductionRegistered(const GameRecords& game) {
  Unlocked unlocked;
  if (AllDesignsRegistered(game)) Add(&unlocked, 21);
  return unlocked;
}

Unlocked OnExchange(GameRecords& game) {
  Unlocked unlocked;
  Add(&unlocked, 22);
  RunChecks(game, kMachineChecks, &unlocked);
  return unlocked;
}

Unlocked OnCharacterProduced(GameRecords& game) {
  Unlocked unlocked;
  Add(&unlocked, 23);
  RunChecks(game, Checks{false, false, true, false, true}, &unlocked);
  return unlocked;
}

Unlocked CheckAllScouted(const GameRecords& game) {
  Unlocked unlocked;
  Add(&unlocked, 24);
  if (AllScoutableScouted(game)) Add(&unlocked, 23);
  return unlocked;
}

Unlocked OnOptionPartRegistered(const GameRecords& game) {
  Unlocked unlocked;
  Add(&unlocked, 25);
  if (AllOptionPartsRegistered(game)) Add(&unlocked, 36);
  return unlocked;
}

Unlocked OnGroupDispatch() {
  Unlocked unlocked;
  Add(&unlocked, 26);
  return unlocked;
}

Unlocked OnBattleEnd(const GameRecords& game, std::span<const MemberLevels> members) {
  Unlocked unlocked;
  if (game.BattleCount() >= kBattleCount) Add(&unlocked, 31);
  if (std::max(game.HighestBattleValue(), 0) > kBattleValue) Add(&unlocked, 27);
  for (int number : LevelChecks(members)) unlocked.push_back(number);
  return unlocked;
}

Unlocked CheckGroupLevels(std::span<const GroupMembers> groups) {
  std::vector<MemberLevels> members;
  for (const GroupMembers& group : groups) {
    if (!group.isRaid) {
      if (group.warship) members.push_back(*group.warship);
      if (group.master) members.push_back(*group.master);
    }
    for (const auto& team : group.teams)
      for (const auto& slot : team)
        if (slot) members.push_back(*slot);
  }
  return LevelChecks(members);
}

Unlocked OnCapitalSpent(const GameRecords& game) {
  return OnCapitalSpent(game.TotalCapitalEarned(), game.CurrentCapital());
}

Unlocked OnCapitalSpent(int64_t earned, int64_t capital) {
  Unlocked unlocked;
  if (earned - capital > kCapitalSpent) Add(&unlocked, 32);
  return unlocked;
}

Unlocked CheckCollection(GameRecords& game) {
  Unlocked unlocked;
  RunChecks(game, kAllChecks, &unlocked);
  return unlocked;
}

Unlocked CheckCollectionFull(GameRecords& game) {
  Unlocked unlocked;
  RunChecks(game, kAllChecks, &unlocked);
  if (AllQuestsCompleted(game)) {
    Add(&unlocked, 19);
    Add(&unlocked, 37);
  }
  if (AllOptionPartsRegistered(game)) Add(&unlocked, 25);
  return unlocked;
}

}  // namespace Achievement
