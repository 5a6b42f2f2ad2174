#include <algorithm>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/questlist.h"
#include "common/source/module/commonlayout/screencover.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/database/specid.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

constexpr uint32_t kUnitCutIn = 0;
constexpr uint32_t kCharacterCutIn = 1;
constexpr uint32_t kSeriesLogo = 4;
// "CharacterCutSwitch": 0 unit, 1 character, item id + 1, 6 the count
// value, 4 + a chip's kind, 8 and 9 the masks.
constexpr int kCountValueCut = 6;
constexpr int kMaskedUnitCut = 8;
constexpr int kMaskedOtherCut = 9;
constexpr int kChipKindBase = 4;
// Reward kinds of the chips of a quest with several rewards.
constexpr int32_t kItemChip = 1;
constexpr int32_t kCountChip = 2;
constexpr int32_t kAbilityChip = 3;

}  // namespace

TopQuestList::TopQuestList()
    : QuestListBase(kPriority, kLayoutName, kVisibleRows, kScrollBarLength),
      textures_(std::make_unique<LayoutAnime::LayoutTexture>(kTextureBudget)),
      background_(std::make_unique<TopBGAnime>(kBackgroundPriority)),
      line_(std::make_unique<InformationMessage>()),
      cover_(std::make_unique<ScreenCover>()) {
  line_->SetPriority(kInformationPriority);
  SetInformation(line_.get());
}

TopQuestList::~TopQuestList() = default;

std::string TopQuestList::LoadPicture(uint32_t kind, const Database::SpecId& id) {
  const std::string name = GetStatusImageName(kind, id);
  if (!name.empty() && !textures_->HasDictionary(name))
    textures_->AddTxd(GetStatusImagePath(kind, id).c_str(), 1, false);
  return name;
}

void TopQuestList::BuildExtras(LayoutAnime::LayAniPackage* package) {
  using LayoutAnime::LayoutNodeButton;
  const char* layout = kLayoutName;
  package->SetAnime(1, layout, 0.0f, true, false, 1.0f, false);
  if (auto* chips =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, "CharacterChipLoop")) {
    chips->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* loop) { FillChip(loop); });
  }
  package->GetNodeBase(layout, "CharacterChipOffset")->SetVisible(false, true);
  const std::pair<const char*, int> steps[] = {{"L1Button", -1}, {"R1Button", 1}};
  for (const auto& [name, step] : steps) {
    if (auto* button = package->FindNodeOfClass<LayoutNodeButton>(layout, name)) {
      button->SetAutoState(true);
      button->SetReleaseCallback([this, step = step](LayoutNodeButton*, unsigned int mask) {
        if (mask == 1) StepReward(step);
      });
    }
  }
  if (auto* chip = package->FindNodeOfClass<LayoutNodeButton>(layout, "CharacterChipButton")) {
    auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout, "CharacterChipLoop");
    chip->SetCursorEnterCallback([this, loop](LayoutNodeButton*) {
      if (loop != nullptr) selectedReward_ = std::min(loop->GetCurrentIndex(), rewardCount_);
    });
    chip->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask != 1) return;
      ShowReward(masked_);
      Sound::Specific::GetSe().Play("sa00130.hqa", nullptr);
    });
  }
  if (LayoutAnime::LayAniPackage* back = package->FindSubPackage("return_button"))
    if (auto* button = back->FindNodeOfClass<LayoutNodeButton>("return_button", "Button"))
      button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
        if (mask == 1) flags_ |= kCloseRequested;
      });
  if (LayoutAnime::LayAniPackage* base = package->FindSubPackage("top_00_base")) {
    base->SetFollowsHost(false);
    base->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
}

void TopQuestList::Update(const TaskUpdateParam& param) {
  LayoutAnime::LayAniPackage* package = Package();
  if (state_ == kLoading && package != nullptr && package->IsReady()) BuildExtras(package);
  textures_->Update(param.deltaTime);
  if (package != nullptr && package->IsReady()) {
    const char* layout = kLayoutName;
    package->GetNodeSwitch(layout, "TitleSwitch")->SetSwitchIndex(logoName_.empty() ? 1 : 0, true);
    ApplyCutIn();
    if (!logoName_.empty()) {
      auto [texture, alpha] = textures_->GetTexture(logoName_.c_str());
      package->GetNodeSprite(layout, "seriesLogo")->SetTexture(texture, alpha, true);
    }
  }
  line_->Update(param.deltaTime);
  background_->Update();
  QuestListBase::Update(param);
  if (state_ == kFinished && GetEndState() == kRunning) RequestEnd();
}

void TopQuestList::Draw() {
  line_->Draw();
  background_->Draw();
  if (state_ == kFadingOut || state_ == kFinished) cover_->Draw(kCoverPriority, 1.0f - fade_);
  QuestListBase::Draw();
}

void TopQuestList::End() {
  if (LayoutAnime::LayAniPackage* package = Package()) {
    for (const char* name : {"UnitCut", "UnitCutBg", "CharacterCut", "CharacterCutBg"})
      package->GetNodeSprite(kLayoutName, name)
          ->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, false);
  }
  QuestListBase::End();
}

void TopQuestList::OnDetailShown() {
  logoName_.clear();
  const QuestInfo* quest = GetSelectedQuest();
  const QuestListTexts& texts = GetSource().texts;
  std::string name;
  if (quest == nullptr || !texts.seriesName || !texts.seriesName(quest->series, &name)) return;
  logoName_ = LoadPicture(kSeriesLogo, Database::SpecId{quest->series, 0});
}

void TopQuestList::OnRewardShown() {
  selectedReward_ = 0;
  rewardKinds_.clear();
  chipsShown_ = false;
  cutInName_.clear();
  rewardCount_ = 0;
  const QuestInfo* quest = GetSelectedQuest();
  LayoutAnime::LayAniPackage* package = Package();
  const QuestListTexts& texts = GetSource().texts;
  masked_ =
      quest != nullptr && quest->hidden == 2 && !(texts.status && texts.status(quest->id) == 2);
  if (quest != nullptr) {
    if (package != nullptr)
      package->GetNodeBase(kLayoutName, "CharacterLine")
          ->SetVisible(!quest->characters.empty(), true);
    if (quest->HasSeveralRewards()) {
      if (!quest->items.empty()) rewardKinds_.push_back(kItemChip);
      if (quest->countValue != 0) rewardKinds_.push_back(kCountChip);
      if (!quest->abilityEffects.empty()) rewardKinds_.push_back(kAbilityChip);
      rewardCount_ = static_cast<int32_t>(rewardKinds_.size());
      chipsShown_ = !masked_;
      ShowReward(masked_);
    } else if (!quest->items.empty() || quest->countValue != 0) {
      rewardCount_ = 1;
      if (package != nullptr) {
        LayoutAnime::LayoutNodeSwitch* cut =
            package->GetNodeSwitch(kLayoutName, "CharacterCutSwitch");
        cut->SetSwitchIndex(quest->items.empty() ? kCountValueCut : quest->items.front() + 1, true);
        const float shade = masked_ ? 0.0f : 1.0f;
        cut->SetColor(LayoutAnime::Color4{shade, shade, shade, 1.0f}, false);
      }
    } else if (!quest->units.empty() || !quest->characters.empty()) {
      ShowReward(masked_);
      chipsShown_ = !masked_ && quest->characters.size() >= 2;
    }
  }
  if (package == nullptr) return;
  const char* layout = kLayoutName;
  // A quest without a reward to picture shows no cut-in at all, rather than
  // the last quest's picture or the switch's first choice.
  const bool pictured = quest != nullptr && (quest->HasSeveralRewards() || !quest->items.empty() ||
                                             quest->countValue != 0 || !quest->units.empty() ||
                                             !quest->characters.empty());
  package->GetNodeBase(layout, "CharacterCutSwitch")->SetVisible(pictured, true);
  package->GetNodeBase(layout, "CharacterChipOffset")->SetVisible(chipsShown_, true);
  package->GetNodeLoop(layout, "CharacterChipLoop")
      ->SetLoopCount(chipsShown_ ? rewardCount_ : 0, true);
  const float left = static_cast<float>((2 - rewardCount_) * 68 + 232);
  package->GetNodeBase(layout, "L1")->SetPositionX(left, true);
  package->GetNodeBase(layout, "CharacterChipLoop")->SetPositionX(left + 48.0f, true);
  package->GetNodeBase(layout, "R1")
      ->SetPositionX(static_cast<float>((rewardCount_ - 2) * 68 + 564), true);
}

void TopQuestList::ShowReward(bool masked) {
  const QuestInfo* quest = GetSelectedQuest();
  if (quest == nullptr) return;
  LayoutAnime::LayAniPackage* package = Package();
  int cut = 0;
  if (masked) {
    cut = quest->units.empty() ? kMaskedOtherCut : kMaskedUnitCut;
    cutInName_.clear();
    rewardCount_ = 1;
  } else if (quest->HasSeveralRewards()) {
    if (selectedReward_ < static_cast<int32_t>(rewardKinds_.size()))
      cut = rewardKinds_[static_cast<size_t>(selectedReward_)] + kChipKindBase;
  } else if (!quest->units.empty()) {
    const size_t i = std::min(static_cast<size_t>(selectedReward_), quest->units.size() - 1);
    cut = 0;
    cutInName_ = LoadPicture(kUnitCutIn, quest->units[i]);
    rewardCount_ = static_cast<int32_t>(quest->units.size());
  } else if (!quest->characters.empty()) {
    const size_t i = std::min(static_cast<size_t>(selectedReward_), quest->characters.size() - 1);
    cut = 1;
    const QuestListTexts& texts = GetSource().texts;
    if (package != nullptr && texts.characterLongName)
      package->GetNodeText(kLayoutName, "RewardText")
          ->SetTextString(texts.characterLongName(quest->characters[i]), true);
    cutInName_ = LoadPicture(kCharacterCutIn, quest->characters[i]);
    rewardCount_ = static_cast<int32_t>(quest->characters.size());
  }
  if (package != nullptr)
    package->GetNodeSwitch(kLayoutName, "CharacterCutSwitch")->SetSwitchIndex(cut, true);
  ApplyCutIn();
}

void TopQuestList::StepReward(int step) {
  if (rewardCount_ < 2) return;
  selectedReward_ = (selectedReward_ + step + rewardCount_) % rewardCount_;
  ShowReward(masked_);
  Sound::Specific::GetSe().Play("sa00130.hqa", nullptr);
}

void TopQuestList::ApplyCutIn() {
  LayoutAnime::LayAniPackage* package = Package();
  const QuestInfo* quest = GetSelectedQuest();
  if (package == nullptr || quest == nullptr) return;
  const bool units = !quest->units.empty();
  auto [texture, alpha] = cutInName_.empty() ? std::pair<dav::Texture*, float>{nullptr, 0.0f}
                                             : textures_->GetTexture(cutInName_.c_str());
  const char* cut = units ? "UnitCut" : "CharacterCut";
  const char* back = units ? "UnitCutBg" : "CharacterCutBg";
  package->GetNodeSprite(kLayoutName, cut)->SetTexture(texture, alpha, true);
  package->GetNodeSprite(kLayoutName, back)
      ->SetTexture(texture, alpha * kCutInBackgroundAlpha, true);
}

void TopQuestList::FillChip(LayoutAnime::LayoutNodeFolder* folder) {
  auto* loop = static_cast<LayoutAnime::LayoutNodeLoop*>(folder);
  const int32_t index = loop->GetCurrentIndex();
  const QuestInfo* quest = GetSelectedQuest();
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr || quest == nullptr) return;
  const char* layout = kLayoutName;
  LayoutAnime::LayoutNodeSwitch* kind = package->GetNodeSwitch(layout, "CharacterChipSwitch");
  if (quest->HasSeveralRewards()) {
    if (index >= 0 && index < static_cast<int32_t>(rewardKinds_.size()))
      kind->SetSwitchIndex(rewardKinds_[static_cast<size_t>(index)], true);
  } else {
    kind->SetSwitchIndex(0, true);
    const std::vector<Database::SpecId>& ids =
        quest->units.empty() ? quest->characters : quest->units;
    if (index >= 0 && index < static_cast<int32_t>(ids.size()))
      package->GetNodeSprite(layout, "CharacterChip")
          ->SetTextureRef(
              Drawing::TextureCache::Get(Database::formatSpecId(ids[static_cast<size_t>(index)])),
              true);
  }
  package->GetNodeBase(layout, "CharacterSelected")->SetVisible(index == selectedReward_, true);
}

}  // namespace CommonLayout
