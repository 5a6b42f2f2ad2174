// Taking the stage-start state and putting the campaign back to it.

#include <algorithm>

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"

namespace TMap {
namespace {

constexpr uint8_t kPlayerPool = 0;
constexpr uint16_t kNotInPool = 0xFFFF;
constexpr int kGrowthStats = 5;
constexpr int32_t kQuestAchieved = 1;
constexpr int32_t kQuestOpen = 0;

BriefingRestorationBuffer::MachineSnapshot SnapMachine(const Military::Machine& m) {
  BriefingRestorationBuffer::MachineSnapshot s;
  s.machineIndex = m.getIndex();
  s.spec = m.getSpecId();
  s.level = m.level;
  s.experience = m.experience;
  s.getPoint = Briefing::GetMachineGetPoint(&m);
  s.hp = m.hpPoints;
  s.en = m.enPoints;
  s.values = {m.attackPoints, m.defensePoints, m.mobilityPoints};
  for (int i = 0; i < kGrowthStats; ++i) s.growth[i] = Briefing::GetMachineGrowthPoint(i, &m);
  return s;
}

BriefingRestorationBuffer::CharacterSnapshot SnapCharacter(const Military::Character& c) {
  BriefingRestorationBuffer::CharacterSnapshot s;
  s.characterIndex = c.getIndex();
  s.level = static_cast<uint16_t>(std::max<int16_t>(c.level, 0));
  s.experience = c.experience;
  std::copy(std::begin(c.abilities), std::end(c.abilities), s.abilities.begin());
  return s;
}

void PutMachineBack(const BriefingRestorationBuffer::MachineSnapshot& s, Military::Machine& m) {
  if (const Database::MachineSpec spec = Database::FindMachineSpec(s.spec); spec)
    m.setSpecPointer(spec, true);
  m.setLevel(s.level, false);
  m.experience = s.experience;
  Briefing::SetMachineGetPoint(&m, s.getPoint);
  m.setHp(s.hp);
  m.setEn(s.en);
  m.attackPoints = s.values[0];
  m.defensePoints = s.values[1];
  m.mobilityPoints = s.values[2];
  // Carrier platforms keep no growth points (the setter passes them over).
  for (int i = 0; i < kGrowthStats; ++i) Briefing::SetMachineGrowthPoint(i, &m, s.growth[i]);
}

void PutCharacterBack(const BriefingRestorationBuffer::CharacterSnapshot& s,
                      Military::Character& c) {
  c.setLevel(s.level, true);
  c.setExp(s.experience);
  std::fill(std::begin(c.abilities), std::end(c.abilities), uint16_t{0});
  for (int slot = 0; slot < Military::Character::kAbilitySlots; ++slot)
    if (s.abilities[slot] != 0) c.setAbilitySlot(s.abilities[slot], slot);
}

}  // namespace

void BriefingRestorationBuffer::TakeStageStartSnapshot(
    const std::vector<Military::Member*>& members, int32_t score, bool flag) {
  machines.clear();
  characters.clear();
  achievedQuests.clear();
  updatedQuests.clear();
  gaugePoints.clear();
  const Military::Buffers* player = Military::Buffers::get(kPlayerPool);
  for (const Military::Member* member : members) {
    if (member == nullptr || player == nullptr || player->indexOfMember(member) == kNotInPool)
      continue;
    if (const Military::Machine* machine = member->getMachine(); machine != nullptr)
      machines.push_back(SnapMachine(*machine));
    const int slots = member->isWarship() ? Military::kCrewSlots : 1;
    for (int slot = 0; slot < slots; ++slot)
      if (const Military::Character* c = member->getCharacter(slot); c != nullptr)
        characters.push_back(SnapCharacter(*c));
  }
  std::stable_sort(characters.begin(), characters.end(),
                   [](const CharacterSnapshot& a, const CharacterSnapshot& b) {
                     return a.characterIndex < b.characterIndex;
                   });
  startScore = score;
  conditionFlag = flag;
}

namespace {

bool IsFollowedQuest(uint16_t questId) {
  const Database::Quest quest = Database::FindQuest(questId);
  return quest && quest.IsCheckedKind();
}

void NoteOnce(std::vector<uint16_t>* list, uint16_t questId) {
  if (std::find(list->begin(), list->end(), questId) == list->end()) list->push_back(questId);
}

}  // namespace

void BriefingRestorationBuffer::AddAchievedQuest(uint16_t questId) {
  if (IsFollowedQuest(questId)) NoteOnce(&achievedQuests, questId);
}

void BriefingRestorationBuffer::AddUpdatedQuest(uint16_t questId) {
  const Database::Quest quest = Database::FindQuest(questId);
  if (quest && IsFollowedQuest(quest.GetValue102())) NoteOnce(&updatedQuests, questId);
}

void BriefingRestorationBuffer::KeepCaptureList() {
  for (size_t i = 0; i < kCaptureEntries; ++i) {
    const auto slot = static_cast<int32_t>(i);
    captureSpecIds[i] = Briefing::BBCaptureList::GetEntry(slot);
    captureFlags[i] = Briefing::BBCaptureList::IsNew(slot);
  }
}

void BriefingRestorationBuffer::RestoreCaptureList() const {
  const int32_t capacity = Briefing::BBCaptureList::GetCapacity();
  for (int32_t slot = 0; slot < capacity && slot < static_cast<int32_t>(kCaptureEntries); ++slot)
    Briefing::BBCaptureList::SetSpecId(slot, captureSpecIds[slot], captureFlags[slot]);
}

int32_t BriefingRestorationBuffer::Restore(bool full) {
  const Military::Buffers* player = Military::Buffers::get(kPlayerPool);
  if (player != nullptr) {
    for (const MachineSnapshot& s : machines)
      if (Military::Machine* m = player->getMachine(s.machineIndex); m != nullptr)
        PutMachineBack(s, *m);
    for (const CharacterSnapshot& s : characters)
      if (Military::Character* c = player->getCharacter(s.characterIndex); c != nullptr)
        PutCharacterBack(s, *c);
  }
  machines.clear();
  characters.clear();
  if (full) {
    for (uint16_t quest : achievedQuests)
      Briefing::QuestStatusBuffer::SetStatus(quest, kQuestAchieved);
    for (uint16_t quest : updatedQuests) Briefing::QuestStatusBuffer::SetStatus(quest, kQuestOpen);
    for (const GaugeSnapshot& g : gaugePoints)
      Briefing::BBGetGaugePointList::SetPoint(g.spec, g.points);
    achievedQuests.clear();
    updatedQuests.clear();
    gaugePoints.clear();
  }
  for (const StockEntry& s : abilityStock)
    Briefing::BBAbilityStockList::AddAbilityNum(s.abilityId, -static_cast<int32_t>(s.count));
  abilityStock.clear();
  const int32_t score = std::clamp(startScore, 0, kMaxScore);
  startScore = 0;
  return score;
}

}  // namespace TMap
