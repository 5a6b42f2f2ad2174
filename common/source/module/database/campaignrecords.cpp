#include "common/source/module/database/campaignrecords.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"

namespace Briefing {
namespace {

BriefingBuffer::UserWarRecord& War() { return BriefingBuffer::GetUserWarRecord(); }

class CampaignRecords final : public Achievement::GameRecords {
 public:
  int32_t BattleCount() const override { return War().GetDestroyed(); }
  int32_t HighestBattleValue() const override { return War().GetMaxDamage(); }
  int64_t TotalCapitalEarned() const override { return static_cast<int64_t>(War().GetEarned()); }
  int64_t CurrentCapital() const override { return GetCapital(); }

  Achievement::ProfileCount CountUnitProfiles() override {
    War().CountUnitProfiles();
    return {War().GetUnitProfiles().base, War().GetProfileTableUnits().base};
  }
  Achievement::ProfileCount CountWarshipProfiles() override {
    War().CountWarshipProfiles();
    return {War().GetWarshipProfiles().base, War().GetProfileTableWarships().base};
  }
  Achievement::ProfileCount CountCharacterProfiles() override {
    War().CountCharacterProfiles();
    return {War().GetCharacterProfiles().base, War().GetProfileTableCharacters().base};
  }
  int32_t UpdateBaseCompleteRate() override {
    War().UpdateCompleteRates();
    return War().GetCompleteRate(false);
  }

  size_t AbilityCount() const override {
    return static_cast<size_t>(std::max(Database::GetAbilitySpecCount(), 0));
  }
  Achievement::CountedRecord Ability(size_t index) const override {
    const Database::AbilitySpec a = Database::GetAbilitySpec(static_cast<int32_t>(index));
    return {a.GetId(), a.GetContentPack()};
  }
  bool IsOptionPartRegistered(uint32_t id) const override {
    return id <= 0xFFFF && ProductListOPs::Contains(static_cast<uint16_t>(id));
  }

  size_t QuestCount() const override {
    return static_cast<size_t>(std::max(Database::GetQuestCount(), 0));
  }
  Achievement::CountedRecord Quest(size_t index) const override {
    const Database::Quest q = Database::GetQuest(static_cast<int32_t>(index));
    return {q.GetId(), q.GetContentPack()};
  }
  int QuestStatus(uint16_t questId) const override { return QuestStatusBuffer::GetStatus(questId); }

  size_t StageCount() const override {
    return static_cast<size_t>(std::max(Database::GetStageCount(), 0));
  }
  uint32_t StageId(size_t index) const override {
    return static_cast<uint32_t>(Database::GetStageByIndex(static_cast<int32_t>(index)).GetId());
  }
  bool IsStageCleared(uint32_t stageId) const override {
    return StageClearBuffer::IsCleared(static_cast<int32_t>(stageId), 4);
  }

  size_t SeriesCount() const override {
    return static_cast<size_t>(std::max(Database::GetSeriesCount(), 0));
  }
  // A series' stages are the stage records whose series key (the int32 at
  // 4) is the series word, in table order.
  Achievement::SeriesRecord Series(size_t index) const override {
    const Database::Series series = Database::GetSeries(static_cast<int32_t>(index));
    if (!series) return {};
    Achievement::SeriesRecord record;
    record.id = Database::formatSeriesCode(series.GetWord());
    record.group = series.GetGroup();
    std::vector<Database::Stage> stages;
    Database::CollectStagesWithField4(static_cast<int32_t>(series.GetWord()), &stages);
    record.stages.reserve(stages.size());
    for (const Database::Stage& stage : stages)
      record.stages.push_back(static_cast<uint32_t>(stage.GetId()));
    return record;
  }

  size_t DesignCount() const override {
    return static_cast<size_t>(std::max(Database::MachineDesignList::GetCount(), 0));
  }
  // The design list's index names its machine; IsMachineRegistered looks
  // it up again.
  uint32_t DesignMachine(size_t index) const override { return static_cast<uint32_t>(index); }
  bool IsMachineRegistered(uint32_t machine) const override {
    const Database::MachineDesign design =
        Database::MachineDesignList::Get(static_cast<int32_t>(machine));
    return design && ProductListUnits::Get().ContainsMachine(design.GetDesignedId());
  }

  size_t CharacterSpecCount() const override {
    return static_cast<size_t>(std::max(Database::GetCharacterSpecCount(), 0));
  }
  Achievement::CharacterSpecFlags CharacterSpec(size_t index) const override {
    return Flags(Database::GetCharacterSpec(static_cast<int32_t>(index)));
  }
  size_t OwnedCharacterCount() const override { return BBCharaList::kCount; }
  std::optional<Achievement::CharacterSpecFlags> OwnedCharacterSpec(size_t index) const override {
    const Military::Character* c = BBCharaList::GetCharacter(static_cast<int32_t>(index));
    if (c == nullptr || !c->spec) return std::nullopt;
    return Flags(c->spec);
  }

 private:
  static Achievement::CharacterSpecFlags Flags(const Database::CharacterSpec& spec) {
    return {spec.GetGalleryFlag(), spec.GetContentPack() != 0};
  }
};

// A member as the level checks see it: its machine and the characters of
// its seats (six for a warship, else the pilot).
Achievement::MemberLevels LevelsOf(const Military::Member& member) {
  constexpr int kWarshipSeats = 6;
  Achievement::MemberLevels levels;
  levels.isWarship = member.isWarship();
  if (const Military::Machine* machine = member.getMachine())
    levels.machine = Achievement::MachineLevel{machine->isWarship(), machine->level};
  const int seats = levels.isWarship ? kWarshipSeats : 1;
  for (int seat = 0; seat < seats; ++seat) {
    if (const Military::Character* character = member.getCharacter(seat))
      levels.characters[static_cast<size_t>(seat)] = character->level;
  }
  return levels;
}

}  // namespace

Achievement::GameRecords& GetCampaignRecords() {
  static CampaignRecords records;
  return records;
}

Achievement::Unlocked NotifyOptionPartRegistered() {
  return Achievement::OnOptionPartRegistered(GetCampaignRecords());
}

Achievement::Unlocked NotifyQuestAchieved() {
  return Achievement::OnQuestAchieved(GetCampaignRecords());
}

Achievement::Unlocked NotifySeriesEnding() {
  return Achievement::CheckSeriesCleared(GetCampaignRecords());
}

Achievement::Unlocked NotifyStageCleared(std::span<const Military::Group* const> groups) {
  Achievement::Unlocked unlocked = Achievement::OnStageClear(GetCampaignRecords());
  std::vector<Achievement::GroupMembers> walked;
  for (const Military::Group* group : groups) {
    if (group == nullptr) continue;
    Achievement::GroupMembers entry;
    entry.isRaid = group->isRaid();
    if (const Military::Member* warship = group->getWarship()) entry.warship = LevelsOf(*warship);
    if (const Military::Member* master = group->getMaster()) entry.master = LevelsOf(*master);
    for (const Military::GroupTeam& team : group->teams) {
      std::array<std::optional<Achievement::MemberLevels>, Military::kTeamSlots> slots;
      for (int slot = 0; slot < Military::kTeamSlots; ++slot) {
        if (const Military::Member* member = team.getMember(slot, false))
          slots[static_cast<size_t>(slot)] = LevelsOf(*member);
      }
      entry.teams.push_back(slots);
    }
    walked.push_back(std::move(entry));
  }
  const Achievement::Unlocked levels = Achievement::CheckGroupLevels(walked);
  unlocked.insert(unlocked.end(), levels.begin(), levels.end());
  return unlocked;
}

Achievement::Unlocked NotifyBattleEnded(std::span<const Military::Member* const> members) {
  std::vector<Achievement::MemberLevels> levels;
  for (const Military::Member* member : members) {
    if (member != nullptr) levels.push_back(LevelsOf(*member));
  }
  return Achievement::OnBattleEnd(GetCampaignRecords(), levels);
}

}  // namespace Briefing
