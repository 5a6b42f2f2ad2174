#include "common/source/module/tmap/core/root/stageclear.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/kpisend/kpilevelsend.h"
#include "common/source/module/kpisend/kpiorganization.h"
#include "common/source/module/kpisend/kpistagesend.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/data/stagecleartable.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeSprite;
using LayoutAnime::LayoutNodeSwitch;
using LayoutAnime::LayoutNodeText;

constexpr const char* kLayout = StageClear::kLayoutName;
constexpr uint8_t kPlayerArmy = 0;
constexpr int32_t kStageBlock = 10;
constexpr int32_t kWarshipRole = 100000;
constexpr int32_t kMasterRole = 10000;
constexpr int32_t kMaxDestroyed = 999999;
constexpr float kBonusFolderX = 49.0f;
constexpr float kRewardTotalX = 289.0f;
// The level-up marks beside the MVP rows' chips.
constexpr float kLevelUpX = 670.0f;
constexpr float kLevelUpSlotStep = 136.0f;
constexpr float kLevelUpY = 400.0f;
constexpr float kLevelUpRankStep = 168.0f;
constexpr float kRowX = 49.0f;
// How far rows and folders slide in from.
constexpr float kSlide = 800.0f;
constexpr const char* kBonusTexts[] = {"ScoreBonus", "ClearBonus", "TotalBonus"};
constexpr const char* kBonusFolders[] = {"ScoreBonusFolder", "ClearBonusFolder",
                                         "TotalBonusFolder"};
// Quest status free words counting the clears a normal and a raid group
// took part in.
constexpr int kNormalGroupClearWord = 2;
constexpr int kRaidGroupClearWord = 3;
constexpr uint8_t kFullGetGauge = 100;
// Progress words: the stage just cleared (the top menu offers a save and
// clears it) and the last cleared stage (the save information shows it).
constexpr int kStageJustClearedWord = 32;
constexpr int kLastClearedStageWord = 50;
// Any level, for the stage-clear list's opened test.
constexpr int kAnyLevel = 4;

// The quests' "new" marks after a clear: every mark goes; when the clear
// opened the next stage block its quests are new, else when it opened
// the special stage, the special stage's quests.
void MarkNewQuests(int32_t nextBlock, bool nextOpened, bool specialOpened) {
  namespace Status = Briefing::QuestStatusBuffer;
  const int32_t special = Briefing::StageClearBuffer::GetFinalStageId();
  for (int i = 0; i < Status::GetCount(); ++i) {
    const uint16_t id = Status::GetEntryId(i);
    const Database::Quest quest = Database::FindQuest(id);
    const uint32_t stage = quest ? Database::CheckQuestSeries(quest) : 0;
    const bool isNew = (nextOpened && stage == static_cast<uint32_t>(nextBlock)) ||
                       (!nextOpened && specialOpened && stage == static_cast<uint32_t>(special));
    Status::SetNew(id, isNew ? 1 : 0);
  }
}
// The stage rewards by difficulty 0..3 (see ComputeRewards).
constexpr int32_t kRewardTable[StageClear::kRewardKinds][4] = {
    {1, 2, 3, 4}, {1, 1, 1, 2}, {1, 2, 3, 5}, {0, 1, 2, 4}};
// The reward row's switch: kinds 0..2 as they are, kind 3 by difficulty.
constexpr int32_t kDifficultyRewardSwitch = 2;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

void SetText(LayAniPackage* package, const char* node, int32_t value) {
  if (auto* t = package->FindNodeOfClass<LayoutNodeText>(kLayout, node))
    t->SetText(ToFullWidthNumber(value, 0).c_str(), false);
}

void ShowNode(LayAniPackage* package, const char* node, bool visible) {
  if (LayoutNodeBase* n = package->FindNode(kLayout, node)) {
    n->SetVisible(visible, false);
    n->SetAlpha(visible ? 1.0f : 0.0f, false);
  }
}

const Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

void FadeOutMusic(float seconds) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = seconds;
  bgm.StopAll();
  bgm.PopParams();
}

}  // namespace

std::vector<size_t> StageClear::RankMvp(const std::vector<MvpKey>& keys) {
  // Each pass takes the best key below the previous pick (keys compare
  // element by element, the first difference deciding), so equal keys
  // give one rank and the ranks fall strictly.
  std::vector<size_t> picked;
  MvpKey previous;
  previous.fill(INT32_MAX);
  while (picked.size() < static_cast<size_t>(kMvpRanks)) {
    MvpKey best{};
    size_t bestIndex = keys.size();
    for (size_t c = 0; c < keys.size(); ++c) {
      if (keys[c] > best && keys[c] < previous) {
        best = keys[c];
        bestIndex = c;
      }
    }
    if (bestIndex == keys.size()) break;
    picked.push_back(bestIndex);
    previous = best;
  }
  return picked;
}

int32_t StageClear::ClampMoney(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, Briefing::kCapitalMax));
}

std::array<int32_t, StageClear::kRewardKinds> StageClear::ComputeRewards(int32_t difficulty,
                                                                         bool firstClear,
                                                                         bool challenge1,
                                                                         bool challenge2) {
  const size_t d = static_cast<size_t>(std::clamp(difficulty, 0, 3));
  const bool earned[kRewardKinds] = {firstClear, challenge1, challenge2, true};
  std::array<int32_t, kRewardKinds> rewards{};
  for (size_t k = 0; k < rewards.size(); ++k) rewards[k] = earned[k] ? kRewardTable[k][d] : 0;
  return rewards;
}

StageClear::StageClear() : LayoutTask(kTypeId, true, false) {}

StageClear::~StageClear() {
  for (const LevelUpEffect& effect : levelUpEffects_)
    LayoutAnime::GetGlobalManager().RemoveLayout(effect.layoutName.c_str(), false);
}

bool StageClear::PlaceLevelUpEffects() {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  bool loading = false;
  for (LevelUpEffect& effect : levelUpEffects_) {
    if (effect.placed) continue;
    LayAniPackage* package = layouts.FindPackage(effect.layoutName.c_str());
    // A missing instance (or one that failed) does not hold the results.
    if (package == nullptr || layouts.IsPackageUnavailable(effect.layoutName.c_str())) continue;
    if (!package->IsReady()) {
      loading = true;
      continue;
    }
    if (LayoutNodeBase* root = package->FindNode(kLevelUpLayoutName, "Root")) {
      root->SetPositionX(kLevelUpX + kLevelUpSlotStep * effect.slot, false);
      root->SetPositionY(kLevelUpY + kLevelUpRankStep * static_cast<float>(effect.rank), false);
      root->SetPriority(kLevelUpPriority, false);
    }
    package->SetVisible(true, nullptr);
    package->StopAnime(nullptr);
    effect.placed = true;
  }
  return !loading;
}

void StageClear::StartLevelUpEffects(int32_t rank, float elapsed) {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  for (LevelUpEffect& effect : levelUpEffects_) {
    if (!effect.placed || effect.started || (rank >= 0 && effect.rank != rank)) continue;
    if (rank >= 0 && effect.triggerTime >= elapsed) continue;
    LayAniPackage* package = layouts.FindPackage(effect.layoutName.c_str());
    if (package == nullptr) continue;
    package->SetLoop(false, nullptr);
    package->StartAnime(-1, nullptr, 1.0f, false);
    effect.started = true;
  }
}

void StageClear::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

void StageClear::Draw(const TaskParam& param) {
  if (step_ < kFadingIn) return;
  LayoutTask::Draw(param);
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  for (const LevelUpEffect& effect : levelUpEffects_) {
    if (!effect.placed) continue;
    if (LayAniPackage* package = layouts.FindPackage(effect.layoutName.c_str())) package->Draw();
  }
}

void StageClear::OnInitialize(const TaskParam& param) {
  (void)param;
  const Stage* stage = FindStage();
  const int32_t number = GetCurrentStageRecord().stageNumber;
  baseId_ = number / kStageBlock * kStageBlock;
  const int32_t difficulty = stage != nullptr ? stage->GetDifficulty() : 0;
  if (ResourceManager* resources = FindResourceManager(GetRoot()))
    getList_ = resources->LoadBinary(StageClearTable::kPath, false);
  // Who took part, and the enemies' machines whose get gauge is full.
  bool normalGroup = false;
  bool raidGroup = false;
  if (stage != nullptr) {
    for (const auto& unit : stage->GetUnits()) {
      if (unit == nullptr) continue;
      if (Army::indexOf(unit->GetForce()) == kPlayerArmy) {
        if (!unit->IsPlaced()) continue;
        const Military::Member* member = unit->GetMember();
        const Military::Group* group = member != nullptr ? member->getGroup() : nullptr;
        (group != nullptr && group->isRaid() ? raidGroup : normalGroup) = true;
      } else if (unit->GetGetGaugePercent() == kFullGetGauge && unit->GetMember() != nullptr &&
                 unit->GetMember()->getMachine() != nullptr) {
        Briefing::AddPendingSpec(unit->GetMember()->getMachine()->getSpecId(), kFullGaugeSource,
                                 baseId_);
      }
    }
  }
  for (const auto& [took, word] :
       {std::pair{normalGroup, kNormalGroupClearWord}, std::pair{raidGroup, kRaidGroupClearWord}}) {
    if (took) {
      Briefing::QuestStatusBuffer::SetFreeBuffer(
          word, Briefing::QuestStatusBuffer::GetFreeBuffer(word) + 1);
    }
  }
  GameFlags::SetWord(kStageJustClearedWord, 1);
  GetCursorDisplayState().visible = false;
  {
    namespace Clears = Briefing::StageClearBuffer;
    const int32_t next = baseId_ + kStageBlock;
    const int32_t special = Clears::GetFinalStageId();
    const bool nextWasOpen = Clears::IsOpened(next, kAnyLevel);
    const bool specialWasOpen = Clears::IsOpened(special, kAnyLevel);
    Clears::SetClear(baseId_, difficulty);
    MarkNewQuests(next, !nextWasOpen && Clears::IsOpened(next, kAnyLevel),
                  !specialWasOpen && Clears::IsOpened(special, kAnyLevel));
  }
  // The ranking: the player's units that destroyed an enemy, in map order.
  std::vector<Unit*> candidates;
  std::vector<MvpKey> keys;
  if (stage != nullptr) {
    for (const auto& unit : stage->GetUnits()) {
      if (unit == nullptr || Army::indexOf(unit->GetForce()) != kPlayerArmy) continue;
      if (unit->battleTotal == 0) continue;
      const int32_t role =
          unit->IsWarship() ? kWarshipRole : (unit->IsGroupMaster() ? kMasterRole : 0);
      candidates.push_back(unit.get());
      keys.push_back({static_cast<int32_t>(std::min<uint32_t>(unit->battleTotal, kMaxDestroyed)),
                      static_cast<int32_t>(std::min<uint32_t>(unit->value32B, INT32_MAX)),
                      unit->value16C, role});
    }
  }
  for (size_t i : RankMvp(keys)) mvpUnits_.push_back(candidates[i]);
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  for (size_t r = 0; r < mvpUnits_.size(); ++r) {
    expBonus_[r] =
        root != nullptr ? root->GetExperienceBonus(static_cast<int32_t>(r) + 1, false) : 0;
  }
  GainMvpExperience();
  // A battle that decided the stage ends first (its level-ups and
  // acquisitions included): the results wait suspended just before it in
  // the task list, so that the battle and what it adds keep the focus,
  // and the root resumes them when the focus comes back to them.
  if (const Task* battle =
          GetRoot() != nullptr ? GetRoot()->FindTask(TaskType::kBattleControl) : nullptr) {
    // (A battle not yet in the list goes after everything there anyway.)
    if (battle->GetPriority() != kPriorityLast) SetPriority(battle->GetPriority() + 1);
    Suspend();
  }
  // The score panel stays above the results screen.
  if (auto* score = GetRoot() != nullptr ? dynamic_cast<Score*>(GetRoot()->FindTask(Score::kTypeId))
                                         : nullptr) {
    score->RaisePriority();
  }
  const Database::Stage record = Database::FindStage(number, true);
  scoreBonus_ = ClampMoney(GetRoot() != nullptr ? GetRoot()->GetScore() : 0);
  clearBonus_ = record ? record.GetBonus(difficulty) : 0;
  totalBonus_ = ClampMoney(static_cast<int64_t>(scoreBonus_) + clearBonus_);
  capitalBefore_ = Briefing::GetCapital();
  capitalAfter_ = ClampMoney(static_cast<int64_t>(totalBonus_) + capitalBefore_);
  ComputeRewards();
}

void StageClear::GainMvpExperience() {
  for (size_t r = 0; r < mvpUnits_.size(); ++r) {
    const Military::Member* member = mvpUnits_[r]->GetMember();
    if (member == nullptr) continue;
    const int crew = member->isWarship() ? kCrewSlots : 1;
    for (int slot = 0; slot < crew; ++slot) {
      Military::Character* character = member->getCharacter(slot);
      if (character == nullptr) continue;
      const int32_t needed = character->getNextLevelExp() - character->experience;
      const int32_t gain = character->adjustExpGain(expBonus_[r]);
      std::vector<Military::SkillRef> learned;
      if (character->addExp(slot == 0 ? gain : gain / 2, &learned, true) <= 0) continue;
      levelUpMarks_[r][static_cast<size_t>(slot)] = true;
      LevelUpEffect effect;
      effect.slot = static_cast<uint8_t>(slot);
      effect.rank = static_cast<int32_t>(r);
      effect.triggerTime = static_cast<float>(needed) / kCountPerSecond;
      effect.layoutName = kLevelUpLayoutName + std::to_string(r * 100 + static_cast<size_t>(slot));
      AddMapLayoutPackage(kLevelUpLayoutName, effect.layoutName.c_str());
      levelUpEffects_.push_back(std::move(effect));
    }
  }
}

void StageClear::ComputeRewards() {
  const Stage* stage = FindStage();
  const int32_t difficulty = stage != nullptr ? stage->GetDifficulty() : 0;
  TaskRegistry* root = GetRoot();
  const StageConditions* conditions = root != nullptr ? root->GetConditions() : nullptr;
  auto challenge = [&](int32_t set) {
    return conditions != nullptr &&
           conditions->GetStatus(StageConditions::kChallenge, set) == StageConditions::kAchieved;
  };
  const bool first = Briefing::StageClearBuffer::GetStageClearCountLevel(
                         baseId_, std::clamp(difficulty, 0, 3)) <= 1;
  reward_ = ComputeRewards(difficulty, first, challenge(1), challenge(2));
  rewardTotal_ = 0;
  rewardKinds_.clear();
  for (int k = 0; k < kRewardKinds; ++k) {
    rewardTotal_ += reward_[static_cast<size_t>(k)];
    if (reward_[static_cast<size_t>(k)] > 0) rewardKinds_.push_back(k);
  }
}

bool StageClear::GrantGetList() {
  if (getListDone_) return true;
  if (getList_ != nullptr && !getList_->IsReady() && !getList_->IsFailed()) return false;
  getListDone_ = true;
  if (getList_ == nullptr || getList_->IsFailed()) {
    native::Log("[TMapStageClear] %s could not be read: the stage grants nothing\n",
                StageClearTable::kPath);
    return true;
  }
  StageClearTable table;
  table.Load(std::span<const uint8_t>(getList_->GetData(), getList_->GetSize()));
  const StageClearTable::Record* record = table.Find(baseId_);
  if (record == nullptr) return true;
  for (const Database::SpecId& item : record->entries) {
    // An item obtained already (an earlier stage's list named it too, or
    // it waits from another source) is not obtained again; only one lost
    // for want of room is worth a line.
    if (item.IsNone() || Briefing::IsSpecObtained(item)) continue;
    if (!Briefing::AddPendingSpec(item, kGetListSource, baseId_)) {
      native::Log("[TMapStageClear] %s of stage %d not granted: no room for new acquisitions\n",
                  Database::formatSpecId(item).c_str(), baseId_);
    }
  }
  return true;
}

void StageClear::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // Without the screen the clear still counts and the map still ends
  // (once the clear effect has played).
}

void StageClear::SetUpScreen() {
  LayAniPackage* package = GetPackage();
  package->SetVisible(true, nullptr);
  if (LayoutNodeBase* root = package->FindNode(kLayout, "Root")) {
    root->SetPriority(kRootPriority, false);
    root->SetAlpha(0.0f, false);
  }
  SetText(package, "TotalCapital", capitalBefore_);
  for (const char* text : {"ScoreBonus", "ClearBonus", "TotalBonus"}) SetText(package, text, 0);
  auto* mvpLoop = package->FindNodeOfClass<LayoutNodeLoop>(kLayout, "MVPLoop");
  if (mvpLoop != nullptr) {
    mvpLoop->SetItemCallback([this, mvpLoop](LayoutAnime::LayoutNodeFolder* item) {
      const int row = mvpLoop->GetCurrentIndex();
      // The rows slide in from alternate sides as the ranking fades in.
      if (item != nullptr)
        item->SetPositionX(kRowX + (row % 2 == 1 ? 1.0f : -1.0f) * (1.0f - mvpAlpha_) * kSlide,
                           false);
      ShowMvpRow(row);
    });
  }
  if (auto* chips = package->FindNodeOfClass<LayoutNodeLoop>(kLayout, "CharacterLoop")) {
    chips->SetItemCallback([this, chips](LayoutAnime::LayoutNodeFolder*) {
      ShowCharacterChip(mvpRow_, chips->GetCurrentIndex());
    });
  }
  if (auto* rewards = package->FindNodeOfClass<LayoutNodeLoop>(kLayout, "RewardLoop")) {
    rewards->SetLoopCount(static_cast<int>(rewardKinds_.size()), false);
    rewards->SetItemCallback([this, rewards](LayoutAnime::LayoutNodeFolder* item) {
      const int row = rewards->GetCurrentIndex();
      if (item != nullptr)
        item->SetPositionX(kRowX + (row % 2 == 1 ? 1.0f : -1.0f) * (1.0f - rewardAlpha_) * kSlide,
                           false);
      ShowRewardRow(row);
    });
  }
  if (auto* ok = package->FindNodeOfClass<LayoutNodeButton>(kLayout, "OKButton")) {
    ok->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer) okPressed_ = true;
    });
  }
  if (auto* back = package->FindNodeOfClass<LayoutNodeButton>(kLayout, "BackButton")) {
    back->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer) backPressed_ = true;
    });
  }
  ShowPage(kPageMvp);
  // The ranking and the prompts come in with their timings.
  SetAlpha("MVPRanking", 0.0f);
  mvpAlpha_ = 0.0f;
  SetAlpha("IsVisibleOK", 0.0f);
  ShowNode(package, "IsVisibleBack", false);
  shownExpBonus_.fill(0);
  StartTiming(kTimingFadeIn, kFadeInSeconds);
  PlaySe("sa00230.hqa");
  step_ = kFadingIn;
}

void StageClear::ShowPage(int32_t page) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr) return;
  ShowNode(package, "MVPRanking", page == kPageMvp);
  ShowNode(package, "ScoreResult", page == kPageScore);
  ShowNode(package, "StageReward", page == kPageReward);
  mvpAlpha_ = page == kPageMvp ? 1.0f : 0.0f;
  rewardAlpha_ = page == kPageReward ? 1.0f : 0.0f;
  ShowNode(package, "IsVisibleOK", true);
  ShowNode(package, "IsVisibleBack", page != kPageMvp);
  // "OK" leads on to another page, "Next" to the commit.
  const bool lastPage = page == kPageReward || (page == kPageScore && rewardTotal_ == 0);
  if (auto* ok = package->FindNodeOfClass<LayoutNodeSwitch>(kLayout, "IsTextOK"))
    ok->SetSwitchIndex(lastPage ? 0 : 1, false);
  SetText(package, "TotalCapital", page == kPageMvp ? capitalBefore_ : capitalAfter_);
  if (page == kPageScore) {
    const int32_t bonuses[] = {scoreBonus_, clearBonus_, totalBonus_};
    for (int b = 0; b < 3; ++b) {
      ShowBonus(b, bonuses[b]);
      SetX(kBonusFolders[b], kBonusFolderX);
    }
  } else if (page == kPageReward) {
    shownReward_ = reward_;
    shownRewardTotal_ = rewardTotal_;
    SetText(package, "RewardTotalNum", rewardTotal_);
    if (LayoutNodeBase* total = package->FindNode(kLayout, "RewardTotal"))
      total->SetPositionX(kRewardTotalX, false);
  }
}

void StageClear::ShowMvpRow(int row) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr || row < 0 || row >= kMvpRanks) return;
  mvpRow_ = row;
  const bool ranked = static_cast<size_t>(row) < mvpUnits_.size();
  ShowNode(package, "NoEntry", !ranked);
  ShowNode(package, "ExpFolder", ranked);
  if (auto* rank = package->FindNodeOfClass<LayoutNodeSwitch>(kLayout, "RankSwitch"))
    rank->SetSwitchIndex(row, false);
  const Unit* unit = ranked ? mvpUnits_[static_cast<size_t>(row)] : nullptr;
  if (auto* chips = package->FindNodeOfClass<LayoutNodeLoop>(kLayout, "CharacterLoop"))
    chips->SetLoopCount(unit == nullptr ? 0 : (unit->IsWarship() ? kCrewSlots : 1), false);
  if (unit == nullptr) return;
  SetText(package, "ExpBonus", shownExpBonus_[static_cast<size_t>(row)]);
  SetText(package, "DestroyNum",
          static_cast<int32_t>(std::min<uint32_t>(unit->battleTotal, kMaxDestroyed)));
}

void StageClear::ShowCharacterChip(int row, int slot) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr || row < 0 || row >= kMvpRanks || slot < 0 || slot >= kCrewSlots) return;
  const Unit* unit =
      static_cast<size_t>(row) < mvpUnits_.size() ? mvpUnits_[static_cast<size_t>(row)] : nullptr;
  const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
  const Military::Character* character = member != nullptr ? member->getCharacter(slot) : nullptr;
  if (auto* chip = package->FindNodeOfClass<LayoutNodeSprite>(kLayout, "CharacterChip")) {
    chip->SetVisible(character != nullptr, false);
    if (character != nullptr) {
      chip->SetTextureRef(
          Drawing::TextureCache::Get(Database::formatSpecId(character->getPictureId())), true);
    }
  }
  if (LayoutNodeBase* text = package->FindNode(kLayout, "LevelUpText")) {
    text->SetVisible(step_ == kMvpRevisited && character != nullptr && HasLevelUp(row, slot),
                     false);
  }
}

void StageClear::ShowRewardRow(int row) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr || row < 0 || static_cast<size_t>(row) >= rewardKinds_.size()) return;
  const int32_t kind = rewardKinds_[static_cast<size_t>(row)];
  const Stage* stage = FindStage();
  const int32_t difficulty = stage != nullptr ? stage->GetDifficulty() : 0;
  if (auto* icon = package->FindNodeOfClass<LayoutNodeSwitch>(kLayout, "RewardSwitch")) {
    icon->SetSwitchIndex(kind == kRewardKinds - 1 ? difficulty + kDifficultyRewardSwitch : kind,
                         false);
  }
  SetText(package, "RewardNum", shownReward_[static_cast<size_t>(kind)]);
}

void StageClear::OnUpdate(const TaskParam& param) {
  const bool decide =
      (param.buttons->triggered & Input::kConfirm) != 0 || std::exchange(okPressed_, false);
  const bool cancel = (param.buttons->triggered & Input::kCancel) != 0 ||
                      (param.mouse->released & Input::kSecondPointer) != 0 ||
                      std::exchange(backPressed_, false);
  const bool click = (param.mouse->released & Input::kFirstPointer) != 0;
  const bool rewards = rewardTotal_ > 0;
  // Forward from the score page: the reward page when there is one, else
  // the commit.
  auto fromScorePage = [&] {
    PlaySe("sa00010.hqa");
    if (!rewards) {
      step_ = kCommit;
      return;
    }
    if (rewardPageShown_) {
      ShowPage(kPageReward);
      step_ = kRewardPage;
      return;
    }
    // The first visit counts the rewards up.
    rewardPageShown_ = true;
    shownReward_.fill(0);
    shownRewardTotal_ = 0;
    if (LayAniPackage* package = GetPackage()) {
      SetText(package, "RewardNum", 0);
      SetText(package, "RewardTotalNum", 0);
    }
    StartTiming(kTimingScoreOut, kPageSeconds);
    step_ = kRewardAnimating;
  };
  auto backToMvp = [&] {
    PlaySe("sa00040.hqa");
    step_ = kMvpRevisited;
    ShowPage(kPageMvp);
  };
  switch (step_) {
    case kStart:
      if (PlaceLevelUpEffects()) step_ = kSettle;
      break;
    case kSettle: {
      // The score's last gain is shown to its end first.
      TaskRegistry* root = GetRoot();
      const auto* score =
          root != nullptr ? dynamic_cast<const Score*>(root->FindTask(Score::kTypeId)) : nullptr;
      if (score != nullptr && score->IsBusy()) break;
      // Quests the clear completes (each check may open more).
      if (QuestList::CheckQuestProgress()) break;
      FadeOutMusic(kMusicOutSeconds);
      step_ = kPause;
      break;
    }
    case kPause:
      waitTime_ += param.deltaTime;
      if (waitTime_ >= kPauseSeconds) step_ = kClearEffect;
      break;
    case kClearEffect: {
      const EffectList* list = GetMapEffectList();
      const std::string name = list != nullptr ? list->GetEffectName(kClearEffectId) : "";
      TaskRegistry* root = GetRoot();
      if (name.empty() || root == nullptr) {
        step_ = kEffectEnding;
        break;
      }
      auto* effect = new EffectPlayer(name, -1, -1);
      clearEffect_ = effect->GetHandle();
      root->AddTask(effect, kPriorityLast);
      step_ = kClearEffect + 1;
      break;
    }
    case kClearEffect + 1:
      if (EffectPlayer* effect = clearEffect_.Get()) {
        if (!effect->IsPlaying()) break;
        Sound::Specific::GetBgm().PlayFile(kClearJingle);
        effect->drawPriority = kClearEffectPriority;
        effect->SetInputEnabled(false);
        step_ = kEffectPlaying;
      } else {
        step_ = kEffectEnding;
      }
      break;
    case kEffectPlaying:
      if (EffectPlayer* effect = clearEffect_.Get()) {
        if (decide || click) {
          effect->speed = kSkipSpeed;
          step_ = kEffectEnding;
        } else if (const EffectPlayerBase* engine = effect->GetEnginePlayer();
                   engine != nullptr && engine->IsInLoop()) {
          step_ = kEffectLooping;
        }
      } else {
        step_ = kEffectEnding;
      }
      break;
    case kEffectLooping:
      // The effect holds its loop until the player goes on.
      if (EffectPlayer* effect = clearEffect_.Get()) {
        if (!decide && !click) break;
        effect->RemoveLoopPoint();
      }
      step_ = kEffectEnding;
      break;
    case kEffectEnding:
      if (EffectPlayer* effect = clearEffect_.Get()) {
        // A hurried effect that reaches a loop section leaves it, so that
        // it comes to its end.
        if (const EffectPlayerBase* engine = effect->GetEnginePlayer();
            engine != nullptr && engine->IsInLoop())
          effect->RemoveLoopPoint();
        break;
      }
      Sound::Specific::GetBgm().Play(kMusic);
      step_ = kWaitLayout;
      break;
    case kWaitLayout:
      if (IsLayoutFailed()) {
        step_ = kCommit;
      } else if (GetLayoutState() == kLayoutReady) {
        SetUpScreen();
      }
      break;
    case kFadingIn:
      if (decide || click) FinishMvpPage();
      break;
    case kMvpPage:
      if (!decide) break;
      PlaySe("sa00010.hqa");
      shownBonus_.fill(0);
      for (int b = 0; b < 3; ++b) ShowBonus(b, 0);
      if (LayAniPackage* package = GetPackage()) {
        ShowNode(package, "IsVisibleBack", true);
        if (auto* ok = package->FindNodeOfClass<LayoutNodeSwitch>(kLayout, "IsTextOK"))
          ok->SetSwitchIndex(rewards ? 1 : 0, false);
      }
      SetAlpha("IsVisibleBack", 0.0f);
      SetAlpha("IsVisibleOK", 0.0f);
      StartTiming(kTimingRankingOut, kPageSeconds);
      step_ = kScoreAnimating;
      break;
    case kScoreAnimating:
      if (decide || click) FinishScorePage();
      break;
    case kRewardAnimating:
      if (decide || click) FinishRewardPage();
      break;
    case kScorePage:
      if (decide) {
        fromScorePage();
      } else if (cancel) {
        backToMvp();
      }
      break;
    case kRewardPage:
      if (decide) {
        PlaySe("sa00010.hqa");
        step_ = kCommit;
      } else if (cancel) {
        PlaySe("sa00040.hqa");
        ShowPage(kPageScore);
        step_ = kScoreRevisited;
      }
      break;
    case kMvpRevisited:
      if (!decide) break;
      PlaySe("sa00010.hqa");
      ShowPage(kPageScore);
      step_ = kScoreRevisited;
      break;
    case kScoreRevisited:
      if (decide) {
        fromScorePage();
      } else if (cancel) {
        backToMvp();
      }
      break;
    default:
      break;
  }
  if (step_ == kCommit) Commit();
}

void StageClear::StartTiming(int32_t id, float seconds) {
  if (TaskRegistry* root = GetRoot()) root->StartTiming(id, 0.0f, seconds, this, false, true);
}

void StageClear::SetAlpha(const char* node, float alpha) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (LayoutNodeBase* n = package != nullptr ? package->FindNode(kLayout, node) : nullptr) {
    n->SetVisible(true, false);
    n->SetAlpha(alpha, false);
  }
}

void StageClear::SetX(const char* node, float x) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (LayoutNodeBase* n = package != nullptr ? package->FindNode(kLayout, node) : nullptr)
    n->SetPositionX(x, false);
}

void StageClear::ShowBonus(int bonus, int32_t value) {
  shownBonus_[static_cast<size_t>(bonus)] = value;
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr) return;
  SetText(package, kBonusTexts[bonus], value);
  if (bonus == 2) SetText(package, "TotalCapital", ClampMoney(int64_t{capitalBefore_} + value));
}

void StageClear::Tick(float elapsed) {
  if (elapsed - lastTickTime_ <= kTickInterval) return;
  lastTickTime_ = elapsed;
  PlaySe("sa00220.hqa");
}

void StageClear::FinishMvpPage() {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  SetAlpha("Root", 1.0f);
  SetAlpha("MVPRanking", 1.0f);
  mvpAlpha_ = 1.0f;
  SetAlpha("IsVisibleOK", 1.0f);
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package != nullptr) ShowNode(package, "ScoreResult", false);
  shownExpBonus_ = expBonus_;
  StartLevelUpEffects(-1, 0.0f);
  step_ = kMvpPage;
}

void StageClear::FinishScorePage() {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  ShowPage(kPageScore);
  step_ = kScorePage;
}

void StageClear::FinishRewardPage() {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  ShowPage(kPageReward);
  step_ = kRewardPage;
}

void StageClear::StartNextScoreCount(int32_t after) {
  const int32_t bonuses[] = {scoreBonus_, clearBonus_, totalBonus_};
  for (int32_t id = after + 1; id < kTimingScorePrompts; ++id) {
    const int32_t value = bonuses[id - kTimingScoreCount];
    if (value <= 0) continue;
    lastTickTime_ = 0.0f;
    StartTiming(id, std::min(static_cast<float>(value) / kCountPerSecond, kLongestScoreCount));
    return;
  }
  StartTiming(kTimingScorePrompts, kPageSeconds);
}

void StageClear::OnTiming(TimingParameter* timing) {
  if (GetLayoutState() != kLayoutReady) return;
  const int32_t id = timing->key.id;
  const float p = timing->progress;
  const bool finished = timing->IsFinished();
  const float counted = timing->elapsed * kCountPerSecond;
  auto countTo = [&](int32_t value) {
    return finished ? value : std::min(value, static_cast<int32_t>(counted));
  };
  switch (id) {
    case kTimingFadeIn:
      SetAlpha("Root", p);
      if (finished) StartTiming(kTimingRanking, kPageSeconds);
      break;
    case kTimingRanking:
      SetAlpha("MVPRanking", p);
      mvpAlpha_ = p;
      if (!finished) break;
      lastTickTime_ = 0.0f;
      for (size_t r = 0; r < mvpUnits_.size(); ++r) {
        StartTiming(kTimingExpCount + static_cast<int32_t>(r),
                    static_cast<float>(expBonus_[r]) / kCountPerSecond);
      }
      if (mvpUnits_.empty()) StartTiming(kTimingMvpPrompt, kPageSeconds);
      break;
    case kTimingExpCount:
    case kTimingExpCount + 1:
    case kTimingExpCount + 2: {
      const size_t rank = static_cast<size_t>(id - kTimingExpCount);
      Tick(timing->elapsed);
      shownExpBonus_[rank] = countTo(expBonus_[rank]);
      StartLevelUpEffects(static_cast<int32_t>(rank), timing->elapsed);
      if (finished && rank == 0) StartTiming(kTimingMvpPrompt, kPageSeconds);
      break;
    }
    case kTimingMvpPrompt:
      SetAlpha("IsVisibleOK", p);
      if (finished && step_ == kFadingIn) step_ = kMvpPage;
      break;
    case kTimingRankingOut:
      SetAlpha("MVPRanking", 1.0f - p);
      mvpAlpha_ = 1.0f - p;
      if (finished) StartTiming(kTimingScoreIn, kPageSeconds);
      break;
    case kTimingScoreIn:
      SetAlpha("ScoreResult", p);
      for (const char* folder : kBonusFolders) SetX(folder, kBonusFolderX + (1.0f - p) * kSlide);
      if (finished) StartNextScoreCount(kTimingScoreCount - 1);
      break;
    case kTimingScoreCount:
    case kTimingScoreCount + 1:
    case kTimingScoreCount + 2: {
      const int bonus = id - kTimingScoreCount;
      const int32_t bonuses[] = {scoreBonus_, clearBonus_, totalBonus_};
      Tick(timing->elapsed);
      ShowBonus(bonus, finished ? bonuses[bonus]
                                : static_cast<int32_t>(static_cast<float>(bonuses[bonus]) * p));
      if (finished) {
        if (bonus == 2) SetText(GetPackage(), "TotalCapital", capitalAfter_);
        StartNextScoreCount(id);
      }
      break;
    }
    case kTimingScorePrompts:
      SetAlpha("IsVisibleOK", p);
      SetAlpha("IsVisibleBack", p);
      if (finished && step_ == kScoreAnimating) FinishScorePage();
      break;
    case kTimingScoreOut:
      SetAlpha("ScoreResult", 1.0f - p);
      if (finished) StartTiming(kTimingRewards, kPageSeconds);
      break;
    case kTimingRewards:
      SetAlpha("StageReward", p);
      rewardAlpha_ = p;
      SetX("RewardTotal", kRewardTotalX - (1.0f - p) * kSlide);
      if (!finished) break;
      lastTickTime_ = 0.0f;
      for (int32_t kind : rewardKinds_) {
        StartTiming(kTimingRewardCount + kind,
                    static_cast<float>(reward_[static_cast<size_t>(kind)]) / kCountPerSecond);
      }
      if (rewardTotal_ > 0) {
        StartTiming(kTimingRewardTotal, static_cast<float>(rewardTotal_) / kCountPerSecond);
      } else {
        StartTiming(kTimingRewardPrompts, kPageSeconds);
      }
      break;
    case kTimingRewardCount:
    case kTimingRewardCount + 1:
    case kTimingRewardCount + 2:
    case kTimingRewardCount + 3: {
      const size_t kind = static_cast<size_t>(id - kTimingRewardCount);
      PlaySe("sa00220.hqa");
      shownReward_[kind] = countTo(reward_[kind]);
      break;
    }
    case kTimingRewardTotal:
      Tick(timing->elapsed);
      shownRewardTotal_ = countTo(rewardTotal_);
      SetText(GetPackage(), "RewardTotalNum", shownRewardTotal_);
      if (finished) StartTiming(kTimingRewardPrompts, kPageSeconds);
      break;
    case kTimingRewardPrompts:
      SetAlpha("IsVisibleOK", p);
      SetAlpha("IsVisibleBack", p);
      if (finished && step_ == kRewardAnimating) FinishRewardPage();
      break;
    default:
      break;
  }
}

void StageClear::Commit() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || !GrantGetList()) return;
  Briefing::SetCapital(capitalAfter_);
  // The player's units' kills go to their crews' records; each group that
  // took part is reported once, in map order.
  std::vector<const Military::Group*> groups;
  if (const Stage* stage = FindStage()) {
    for (const auto& unit : stage->GetUnits()) {
      if (unit == nullptr || Army::indexOf(unit->GetForce()) != kPlayerArmy) continue;
      Military::Member* member = unit->GetMember();
      if (member == nullptr) continue;
      if (unit->battleTotal > 0)
        member->addDestroyCount(
            static_cast<int32_t>(std::min<uint32_t>(unit->battleTotal, kMaxDestroyed)));
      const Military::Group* group = member->getGroup();
      if (group != nullptr && std::find(groups.begin(), groups.end(), group) == groups.end())
        groups.push_back(group);
    }
  }
  Briefing::SetTimeItems(std::clamp(Briefing::GetTimeItems() + rewardTotal_, 0, kMaxTimeItems));
  GameFlags::SetWord(kLastClearedStageWord, static_cast<uint32_t>(baseId_));
  std::vector<const Military::Group*> mvpGroups;
  for (const Unit* unit : mvpUnits_) {
    const Military::Member* member = unit->GetMember();
    const Military::Group* group = member != nullptr ? member->getGroup() : nullptr;
    if (group != nullptr && std::find(mvpGroups.begin(), mvpGroups.end(), group) == mvpGroups.end())
      mvpGroups.push_back(group);
  }
  Briefing::NotifyStageCleared(mvpGroups);
  ReportClear(groups);
  auto* fade = new Fade(Fade::kFadeOut, kFadeOutSeconds, false);
  fade->priority = kFadePriority;
  fade->listener = this;
  root->AddTask(fade, kPriorityLast);
  FadeOutMusic(kFadeOutSeconds);
  step_ = kLeaving;
}

void StageClear::ReportClear(const std::vector<const Military::Group*>& groups) {
  const Stage* stage = FindStage();
  const int32_t difficulty = stage != nullptr ? stage->GetDifficulty() : 0;
  const auto* root = dynamic_cast<const RootTask*>(GetRoot());
  Kpi::SendLevelReached();
  Kpi::SendStagePlayCount(baseId_, difficulty);
  const int32_t minutes =
      root != nullptr ? RootTask::CurrentPlayMinutes() - root->GetStageStartPlayMinutes() : 0;
  Kpi::SendStageFirstClearTime(baseId_, difficulty, minutes);
  int32_t number = 1;
  for (const Military::Group* group : groups) {
    Kpi::SendStageFirstClearOrganization(baseId_, difficulty, number, *group);
    Kpi::SendStageClearOrganization(baseId_, difficulty, number, *group);
    ++number;
  }
  if (root == nullptr) return;
  // The uses of skills and abilities (the raid groups' second), and the
  // stage's battles with those shown as a battle scene.
  for (const bool second : {false, true}) {
    for (const auto& [key, count] : root->GetUseCounts(second))
      Kpi::SendSkillUse(baseId_, difficulty, second ? 1 : 0, key, count);
  }
  Kpi::SendBattleAnimePlayCount(baseId_, root->GetBattleCount(false), root->GetBattleCount(true));
}

void StageClear::OnFadeOutEnd(Fade* fade) {
  (void)fade;
  ReleaseLostMachines();
  if (auto* root = dynamic_cast<RootTask*>(GetRoot())) root->EndScene(RootTask::kExitStageClear);
}

void StageClear::ReleaseLostMachines() {
  const Stage* stage = FindStage();
  if (stage == nullptr) return;
  // A machine of the player's that ended the stage destroyed is gone for
  // good (a warship is repaired instead): a carrier platform leaves its
  // list, any other machine the unit list with the parts it carries.
  for (const auto& unit : stage->GetUnits()) {
    if (unit == nullptr || unit->hp > 0 || Army::indexOf(unit->GetForce()) != kPlayerArmy) continue;
    const Military::Member* member = unit->GetMember();
    const Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr;
    if (machine == nullptr || machine->isWarship()) continue;
    if (machine->isSfs()) {
      Briefing::BBSFSList::RemoveSfsMachine(machine);
    } else {
      Briefing::BBUnitList::RemoveUnitMachine(machine, true);
    }
  }
}

}  // namespace TMap
