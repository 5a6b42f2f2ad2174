#include "common/source/module/groupdispatch/scrollitems.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/dispatchrules.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {
namespace {

// Mission record fields the rows read.
constexpr size_t kCategoryAt = 86;
// Mission status entry marks.
constexpr size_t kNewAt = 8;
constexpr size_t kClearedAt = 9;
constexpr int32_t kLevelRow = 20;
constexpr int64_t kSecondsPerDay = 86400;

template <class T>
T* Find(LayoutAnime::LayAniObject* layout, const char* name) {
  return layout != nullptr ? LayoutAnime::AsNodeOfClass<T>(layout->FindNode(name)) : nullptr;
}

LayoutAnime::LayoutNodeBase* FindAny(LayoutAnime::LayAniObject* layout, const char* name) {
  return layout != nullptr ? layout->FindNode(name) : nullptr;
}

void SetText(LayoutAnime::LayoutNodeText* node, std::string text) {
  if (node != nullptr) node->SetTextString(std::move(text), true);
}

void SetVisible(LayoutAnime::LayoutNodeBase* node, bool visible) {
  if (node != nullptr) node->SetVisible(visible, true);
}

void SetSwitch(LayoutAnime::LayoutNodeSwitch* node, int index) {
  if (node != nullptr) node->SetSwitchIndex(index, true);
}

void SetRepeat(LayoutAnime::LayoutNodeLoop* node, int count) {
  if (node != nullptr) node->SetLoopCount(count, true);
}

// The chip's texture and alpha; shown only when a texture came back.
void SetChip(LayoutAnime::LayoutNodeSprite* node, const Chip& chip) {
  if (node == nullptr) return;
  node->SetTexture(chip.texture, chip.alpha, true);
  node->SetVisible(chip.texture != nullptr, true);
}

void ClearChip(LayoutAnime::LayoutNodeSprite* node) { SetChip(node, Chip{}); }

// The mission's name text, or "".
std::string MissionName(const Database::GroupSendingMission& mission) {
  const char* name = mission ? mission.GetName() : nullptr;
  return name != nullptr ? name : "";
}

// The message with its first "%d" replaced by the number ("%%" reads "%").
// The message comes from data: it is never used as a format string.
std::string FormatWithNumber(const char* message, int32_t number) {
  std::string out;
  bool done = false;
  for (const char* p = message; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (!done && p[0] == '%' && p[1] == 'd') {
      out += std::to_string(number);
      done = true;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

const uint8_t* MissionStatusEntry(int32_t index) {
  const uint8_t* entries = Briefing::GetSection(23);
  if (entries == nullptr || index < 0 || index >= 120) return nullptr;
  return entries + 28 * static_cast<size_t>(index);
}

}  // namespace

bool IsGroupReady(const Military::Group* group) {
  return group != nullptr && group->isPlayerDeployable();
}

LevelGauge GetLevelGauge(int32_t level) {
  LevelGauge gauge;
  if (level <= 0) return gauge;
  gauge.first = std::min(level, kLevelRow);
  gauge.second = std::clamp(level - kLevelRow, 0, kLevelRow);
  gauge.black = level > kLevelRow;
  return gauge;
}

std::optional<int32_t> GetDaysToGo(const Database::GroupSendingMission& mission,
                                   std::optional<int64_t> now) {
  if (!mission || !now.has_value()) return std::nullopt;
  const std::optional<int64_t> closing = PackedDateTimeToSeconds(GetClosingDateTime(mission));
  if (!closing.has_value()) return std::nullopt;
  // Both are far inside 64 bits: the closing date is a calendar date and
  // now a clock reading; the difference is clamped before it narrows.
  const int64_t days =
      (*closing - std::clamp<int64_t>(*now, INT64_MIN / 2, INT64_MAX / 2)) / kSecondsPerDay;
  return static_cast<int32_t>(std::clamp<int64_t>(days, 0, kMaxDaysToGo));
}

// ---- ScrollItem ---------------------------------------------------------------

ScrollItem::ScrollItem() = default;
ScrollItem::~ScrollItem() = default;

void ScrollItem::Attach(LayoutAnime::LayoutNodeExternal* external) {
  external_ = external;
  package_ = external != nullptr ? external->GetPackage() : nullptr;
  layout_ = external != nullptr ? external->GetLayout(nullptr) : nullptr;
  marquees_.clear();
  pairs_.clear();
  Bind(layout_, &pairs_);
  for (const TextPair& pair : pairs_) {
    marquees_.push_back(
        std::make_unique<CommonLayout::ScrollText>(pair.first, kMarqueeSpeed, false));
  }
}

void ScrollItem::Bind(LayoutAnime::LayAniObject*, std::vector<TextPair>*) {}

void ScrollItem::UpdateScroll() {
  for (size_t i = 0; i < pairs_.size(); ++i) {
    LayoutAnime::LayoutNodeText* text = pairs_[i].first;
    if (text != nullptr) {
      const CommonLayout::ScrollText& marquee = *marquees_[i];
      if (scrolling_) {
        text->SetPosition(marquee.GetCurrentX(), marquee.GetCurrentY(), true);
        text->SetAlpha(marquee.GetCurrentAlpha(), true);
      } else {
        text->SetPosition(marquee.GetRestX(), marquee.GetRestY(), true);
        text->SetAlpha(1.0f, true);
      }
      text->SetRenderParameter250(static_cast<uint32_t>(clipValue_));
    }
    if (pairs_[i].second != nullptr)
      pairs_[i].second->SetRenderParameter250(static_cast<uint32_t>(clipValue_));
  }
}

void ScrollItem::ResetScroll() {
  for (const auto& marquee : marquees_) {
    marquee->Setup(0.0f);
    marquee->Reset();
  }
}

void ScrollItem::UpdateTexts(float seconds) {
  for (const auto& marquee : marquees_) marquee->Update(seconds);
}

LayoutAnime::LayoutNodeButton* ScrollItem::GetGroupButton() const {
  return Find<LayoutAnime::LayoutNodeButton>(layout_, "group_button");
}

// ---- GroupItem -----------------------------------------------------------------

void GroupItem::Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) {
  heading_ = Find<LayoutAnime::LayoutNodeText>(layout, "group_heading_text");
  name_ = Find<LayoutAnime::LayoutNodeText>(layout, "group_name_text");
  nameMask_ = FindAny(layout, "group_name_scroll_mask");
  unitChip_ = Find<LayoutAnime::LayoutNodeFolder>(layout, "group_unit_chip");
  charaChip_ = Find<LayoutAnime::LayoutNodeFolder>(layout, "group_chara_chip");
  unitChipImage_ = Find<LayoutAnime::LayoutNodeSprite>(layout, "group_unit_chip_image");
  charaChipImage_ = Find<LayoutAnime::LayoutNodeSprite>(layout, "group_chara_chip_image");
  auto* external = Find<LayoutAnime::LayoutNodeExternal>(layout, "situation_group");
  situation_ = Find<LayoutAnime::LayoutNodeSwitch>(
      external != nullptr ? external->GetLayout(nullptr) : nullptr, "group_situation");
  type_ = Find<LayoutAnime::LayoutNodeSwitch>(layout, "group_type");
  pairs->emplace_back(name_, nameMask_);
}

void GroupItem::SetGroup(std::optional<int> group, bool showUnavailable) {
  if (heading_ != nullptr) heading_->SetStringId(GetGroupHeadingId(group), true);
  Military::Group* record = group.has_value() ? GetPlayerGroup(*group) : nullptr;
  if (record == nullptr) {
    SetText(name_, "");
    SetSwitch(type_, 0);
    SetSwitch(situation_, 0);
    SetVisible(unitChip_, false);
    SetVisible(charaChip_, false);
    ClearChip(unitChipImage_);
    ClearChip(charaChipImage_);
  } else {
    SetText(name_, GetGroupSaveName(*group));
    SetSwitch(type_, record->isRaid() ? 2 : 1);
    int situation = GetStateObserver().GetState(*group);
    if (!IsGroupReady(record)) situation = showUnavailable ? 3 : 0;
    SetSwitch(situation_, situation);
    const Military::Member* leader = GetGroupLeader(record);
    SetVisible(unitChip_, leader != nullptr);
    SetVisible(charaChip_, leader != nullptr);
    if (leader == nullptr) {
      ClearChip(unitChipImage_);
      ClearChip(charaChipImage_);
    } else {
      IChipService& chips = GetChipService();
      SetChip(unitChipImage_, chips.GetMachineIcon(leader));
      SetChip(charaChipImage_, chips.GetPilotIcon(leader));
    }
  }
  UpdateScroll();
}

void GroupItem::SetSituation(int32_t situation) { SetSwitch(situation_, situation); }

// ---- GroupSettingItem ---------------------------------------------------------

void GroupSettingItem::Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) {
  GroupItem::Bind(layout, pairs);
  situationSet_ = Find<LayoutAnime::LayoutNodeFolder>(layout, "situation_set");
}

void GroupItem::SetName(std::optional<int> group) {
  SetText(name_,
          group.has_value() && GetPlayerGroup(*group) != nullptr ? GetGroupSaveName(*group) : "");
  ResetScroll();
}

void GroupSettingItem::UpdateScroll() {
  GroupItem::UpdateScroll();
  SetVisible(situationSet_, situationSetVisible_);
}

// ---- MissionItem ---------------------------------------------------------------

void MissionItem::Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) {
  icon_ = Find<LayoutAnime::LayoutNodeSwitch>(layout, "mission_icon");
  name_ = Find<LayoutAnime::LayoutNodeText>(layout, "list_name_text");
  nameMask_ = FindAny(layout, "list_name_scroll_mask");
  time_ = Find<LayoutAnime::LayoutNodeText>(layout, "list_time_number");
  picture_ = Find<LayoutAnime::LayoutNodeSprite>(layout, "dispatch_bg_s01");
  clearMark_ = FindAny(layout, "clear_mark");
  newIcon_ = Find<LayoutAnime::LayoutNodeFolder>(layout, "new_icon");
  state_ = Find<LayoutAnime::LayoutNodeSwitch>(layout, "dispatch_state");
  daysToGo_ = Find<LayoutAnime::LayoutNodeText>(layout, "days_to_go");
  button_ = Find<LayoutAnime::LayoutNodeButton>(layout, "button");
  achievement_ = Find<LayoutAnime::LayoutNodeFolder>(layout, "achievement");
  rateText_ = Find<LayoutAnime::LayoutNodeText>(layout, "achievement_rate_text");
  completedText_ = Find<LayoutAnime::LayoutNodeText>(layout, "achievement_completed_text");
  gauge_ = Find<LayoutAnime::LayoutNodeFillRect>(layout, "achievement_gauge_value");
  if (gauge_ != nullptr) {
    const auto size = gauge_->GetSize();
    gaugeWidth_ = size.width;
    gaugeHeight_ = size.height;
  }
  level1_ = Find<LayoutAnime::LayoutNodeLoop>(layout, "list_level01_mask");
  level2_ = Find<LayoutAnime::LayoutNodeLoop>(layout, "list_level02_mask");
  levelBlack_ = Find<LayoutAnime::LayoutNodeSprite>(layout, "list_level01_black");
  if (daysToGo_ != nullptr) {
    daysToGo_->SetStringId(0, true);
    daysToGo_->SetTextString("", true);
  }
  pairs->emplace_back(name_, nameMask_);
}

void MissionItem::SetMissionName(const Database::GroupSendingMission& mission) {
  SetText(name_, MissionName(mission));
  ResetScroll();
}

void MissionItem::SetLevel(int32_t level) {
  const LevelGauge gauge = GetLevelGauge(level);
  SetRepeat(level1_, gauge.first);
  SetRepeat(level2_, gauge.second);
  SetVisible(levelBlack_, gauge.black);
}

void MissionItem::Clear(bool focused) {
  SetSwitch(icon_, 0);
  SetText(name_, "");
  SetText(time_, "");
  if (picture_ != nullptr) {
    picture_->SetTexture(nullptr, 0.0f, true);
    picture_->SetVisible(false, true);
  }
  SetVisible(clearMark_, false);
  SetVisible(newIcon_, false);
  SetSwitch(state_, 0);
  SetText(daysToGo_, "");
  SetVisible(achievement_, false);
  SetText(rateText_, "");
  SetVisible(rateText_, false);
  SetVisible(completedText_, false);
  if (gauge_ != nullptr) gauge_->SetSize(0.0f, gaugeHeight_, true);
  SetLevel(0);
  SetButtonState(button_, focused, false);
}

void MissionItem::SetMission(const Database::GroupSendingMission& mission, int32_t statusIndex,
                             bool focused) {
  if (!mission) {
    Clear(focused);
    return;
  }
  const uint8_t category = Database::ReadU8(mission.Data(), kCategoryAt);
  SetSwitch(icon_, category);
  SetText(name_, MissionName(mission));
  SetText(time_, FormatDuration(static_cast<int64_t>(GetMissionMinutes(mission)) * 60));
  SetChip(picture_, GetChipService().GetMissionImageSmall(mission.GetId()));

  const uint8_t* status = MissionStatusEntry(statusIndex);
  SetVisible(clearMark_, status != nullptr && Database::ReadU8(status, kClearedAt) != 0);
  SetVisible(newIcon_, status != nullptr && Database::ReadU8(status, kNewAt) != 0);

  const std::optional<int32_t> group = FindGroupOnMission(mission.GetId());
  const int32_t state = group.has_value() ? GetStateObserver().GetState(*group) : 0;
  SetSwitch(state_, state);

  std::string days;
  if (category == kLimitedMissionCategory) {
    if (std::optional<int32_t> left = GetDaysToGo(mission, GetStateObserver().GetNow()))
      days = FormatWithNumber(Database::GetMessageText(kDaysToGoMessageId), *left);
  }
  SetText(daysToGo_, days);
  SetVisible(daysToGo_, category == kLimitedMissionCategory);

  const std::optional<float> rate = GetAchievementRatio(mission);
  SetVisible(achievement_, rate.has_value());
  const float shown = rate.value_or(0.0f);
  SetText(rateText_, FormatRate(shown));
  SetVisible(rateText_, shown < 1.0f);
  SetVisible(completedText_, shown >= 1.0f);
  if (gauge_ != nullptr)
    gauge_->SetSize(gaugeWidth_ * std::clamp(shown, 0.0f, 1.0f), gaugeHeight_, true);

  SetLevel(mission.GetRank());
  SetButtonState(button_, focused, state == kNotDispatched);
}

// ---- SituationItem -------------------------------------------------------------

void SituationItem::Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) {
  heading_ = Find<LayoutAnime::LayoutNodeText>(layout, "group_heading_text");
  groupName_ = Find<LayoutAnime::LayoutNodeText>(layout, "group_name_text");
  groupMask_ = FindAny(layout, "group_name_scroll_mask");
  missionName_ = Find<LayoutAnime::LayoutNodeText>(layout, "mission_name_text");
  missionMask_ = FindAny(layout, "mission_name_scroll_mask");
  icon_ = Find<LayoutAnime::LayoutNodeSwitch>(layout, "mission_icon");
  chipContainer_ = Find<LayoutAnime::LayoutNodeFolder>(layout, "mission_chip_container");
  chipImage_ = Find<LayoutAnime::LayoutNodeSprite>(layout, "mission_chip_image");
  displayedTime_ = Find<LayoutAnime::LayoutNodeSwitch>(layout, "displayed_time");
  timeText_ = Find<LayoutAnime::LayoutNodeText>(layout, "displayed_time_count_text");
  itemUsedTimeText_ =
      Find<LayoutAnime::LayoutNodeText>(layout, "displayed_time_item_used_count_text");
  button_ = Find<LayoutAnime::LayoutNodeButton>(layout, "button");
  pairs->emplace_back(groupName_, groupMask_);
  pairs->emplace_back(missionName_, missionMask_);
}

void SituationItem::SetNames(std::optional<int> group) {
  const bool known = group.has_value() && GetPlayerGroup(*group) != nullptr;
  SetText(groupName_, known ? GetGroupSaveName(*group) : "");
  SetText(missionName_, known ? GetDispatchMissionName(*group) : "");
  ResetScroll();
}

void SituationItem::SetGroup(std::optional<int> group) {
  const bool known = group.has_value() && GetPlayerGroup(*group) != nullptr;
  if (!known) {
    if (heading_ != nullptr) heading_->SetStringId(0, true);
    SetText(heading_, "");
    SetText(groupName_, "");
    SetText(missionName_, "");
    SetSwitch(icon_, 0);
    SetVisible(chipContainer_, false);
    if (chipImage_ != nullptr) {
      chipImage_->SetTexture(nullptr, 0.0f, true);
      chipImage_->SetVisible(false, true);
    }
    SetSwitch(displayedTime_, 0);
    SetText(timeText_, "");
    SetText(itemUsedTimeText_, "");
    UpdateScroll();
    return;
  }
  if (heading_ != nullptr) heading_->SetStringId(GetGroupHeadingId(group), true);
  SetText(groupName_, GetGroupSaveName(*group));
  SetText(missionName_, GetDispatchMissionName(*group));
  const Database::GroupSendingMission mission = GetDispatchMission(*group);
  SetSwitch(icon_, mission ? Database::ReadU8(mission.Data(), kCategoryAt) : 0);
  SetVisible(chipContainer_, true);
  const uint16_t missionId = GetDispatchMissionId(*group);
  SetChip(chipImage_, missionId != 0 ? GetChipService().GetMissionImageSmall(missionId) : Chip{});
  const IStateObserver& states = GetStateObserver();
  const int32_t state = states.GetState(*group);
  const bool itemsUsed = GetDispatchItemsUsed(*group) != 0;
  SetSwitch(displayedTime_, state == kOut && itemsUsed ? 3 : state);
  // The time shows in the node of its switch choice; the other is emptied,
  // so that a row bound after another never keeps that row's time.
  const std::string remaining = state == kOut ? states.FormatRemaining(*group) : std::string();
  SetText(timeText_, itemsUsed ? std::string() : remaining);
  SetText(itemUsedTimeText_, itemsUsed ? remaining : std::string());
  UpdateScroll();
}

}  // namespace GroupDispatch
