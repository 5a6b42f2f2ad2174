#include "common/source/module/groupdispatch/achievementannounce.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/source/module/database/messagetext.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {

GroupDispatchAchievementAnnounce::GroupDispatchAchievementAnnounce()
    : Design::Form(MakeLayoutPath(kLayoutName).c_str(), kLayoutName) {
  SetPriority(kDrawPriority);
  SetFadeDuration(0.0f);
}

void GroupDispatchAchievementAnnounce::SetRewards(const std::vector<RewardItem>& rewards) {
  rewards_ = rewards;
  // Without a requirement first, then by rising requirement.
  std::stable_sort(rewards_.begin(), rewards_.end(), [](const RewardItem& a, const RewardItem& b) {
    const auto& ra = a.GetRequiredAchievement();
    const auto& rb = b.GetRequiredAchievement();
    if (ra.has_value() != rb.has_value()) return !ra.has_value();
    return ra.has_value() && *ra < *rb;
  });
  index_ = 0;
  state_ = kIdle;
  secondPlayed_ = false;
  Hide();
  GetFader().Reset();
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->SetAnime(0, kLayoutName, 0.0f, false, false, 1.0f, false);
}

bool GroupDispatchAchievementAnnounce::Open() {
  if (rewards_.empty() || !Design::Form::Open()) return false;
  index_ = 0;
  state_ = kAnnouncing;
  secondPlayed_ = false;
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage())
    package->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
  Sound::Specific::GetSe().Play(kStartSound, nullptr);
  return true;
}

void GroupDispatchAchievementAnnounce::OnReady(LayoutAnime::LayAniObject* layout) {
  Design::Form::OnReady(layout);
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage()) {
    for (const char* name : {"text_1", "text_2"}) {
      if (auto* text = package->GetNodeText(kLayoutName, name)) {
        text->SetStringId(0, true);
        text->SetTextString("", true);
      }
    }
    package->SetAnime(0, kLayoutName, 0.0f, false, false, 1.0f, false);
  }
}

void GroupDispatchAchievementAnnounce::OnInput(float, Design::ButtonInput*) {
  // The window takes no buttons (not even cancel): it runs by itself.
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) {
    // Nothing to play: the announcements end at once.
    if (state_ == kAnnouncing) {
      CloseWithResult(Design::kResultNone);
      state_ = kFinished;
    }
    return;
  }
  if (state_ == kAnnouncing && !package->IsAnimePlaying(kLayoutName)) {
    if (index_ + 1 < rewards_.size()) {
      ++index_;
      package->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
      Sound::Specific::GetSe().Play(kStartSound, nullptr);
      secondPlayed_ = false;
    } else {
      CloseWithResult(Design::kResultNone);
      state_ = kFinished;
    }
  }
  if (!secondPlayed_ && state_ == kAnnouncing &&
      package->GetCurrentFrame(kLayoutName) >= kSecondSoundFrame) {
    Sound::Specific::GetSe().Play(kSecondSound, nullptr);
    secondPlayed_ = true;
  }
}

void GroupDispatchAchievementAnnounce::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  Design::Form::ApplyToRoot(layout);
  if (index_ < rewards_.size()) Show(rewards_[index_]);
}

void GroupDispatchAchievementAnnounce::Show(const RewardItem& reward) const {
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  auto setText = [package](const char* node, const std::string& text) {
    if (auto* t = package->GetNodeText(kLayoutName, node)) t->SetTextString(text, true);
  };
  const std::optional<float>& required = reward.GetRequiredAchievement();
  if (reward.IsFirstTime()) {
    setText("text_1", Database::GetMessageText(kFirstCompletionMessage));
  } else {
    const float rate = required.value_or(0.0f) * 100.0f;
    const int32_t percent =
        std::isfinite(rate) ? std::clamp(static_cast<int32_t>(std::trunc(rate)), 0, 100) : 0;
    setText("text_1", FormatFullWidthCount(Database::GetMessageText(kRateMessage), percent));
  }
  switch (reward.GetKind()) {
    case RewardItem::kCharacter:
      setText("text_2", FormatName(Database::GetMessageText(kCharacterMessage), reward.GetName()));
      break;
    case RewardItem::kItems:
      setText("text_2",
              FormatFullWidthCount(Database::GetMessageText(kItemsMessage), reward.GetValue()));
      break;
    default:
      setText("text_2", FormatName(Database::GetMessageText(kOtherMessage), reward.GetName()));
      break;
  }
  for (const char* name : {"msma", "ws", "chara"}) {
    if (auto* sprite = package->GetNodeSprite(kLayoutName, name)) {
      sprite->SetVisible(false, true);
      sprite->SetTexture(nullptr, 0.0f, true);
    }
  }
  for (const char* name : {"dispatch_item", "op", "bgm", "charaab"})
    if (auto* node = package->GetNodeBase(kLayoutName, name)) node->SetVisible(false, true);
  auto picture = [package](const char* name, const Chip& chip) {
    auto* sprite = package->GetNodeSprite(kLayoutName, name);
    if (sprite == nullptr) return;
    sprite->SetVisible(chip.texture != nullptr, true);
    if (chip.texture != nullptr) sprite->SetTexture(chip.texture, chip.alpha, true);
  };
  auto icon = [package](const char* name) {
    if (auto* node = package->GetNodeBase(kLayoutName, name)) node->SetVisible(true, true);
  };
  switch (reward.GetKind()) {
    case RewardItem::kMachine: {
      const Database::SpecId id = reward.GetSpecId();
      if (id.GetKind() == 'W') {
        picture("ws", GetChipService().GetWarshipLevelUpImage(id));
      } else {
        picture("msma", GetChipService().GetUnitStatusImage(id));
      }
      break;
    }
    case RewardItem::kCharacter:
      picture("chara", GetChipService().GetCharacterStatusImage(
                           Database::FindCharacterSpec(reward.GetSpecId())));
      break;
    case RewardItem::kOptionPart:
      icon("op");
      break;
    case RewardItem::kAbility:
      icon("charaab");
      break;
    case RewardItem::kItems:
      icon("dispatch_item");
      break;
    case RewardItem::kMusic:
      icon("bgm");
      break;
  }
}

}  // namespace GroupDispatch
