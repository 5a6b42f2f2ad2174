#pragma once
// The rows of the group dispatch lists. An item is bound to one external
// node (the row layout a list repeats, or a single row of a form): Attach
// finds the row's nodes by name once, then the Set operations fill them
// from the game state whenever the list or the state changes. A node that
// is missing or of another class is held as null and skipped.
//
// Long names scroll as marquees inside their masks: each (text, mask) pair
// of a row gets one marquee (100 units a second). The owning list gives
// the item a clip value, written into both nodes of every pair so that
// each repetition clips against its own mask. With scrolling off the
// texts rest at their place with full alpha. Main thread only.
//
// Row layouts (resident external packages):
//   group_dispatch_group_item      group rows (group displayer, group
//                                  setting form; "situation_set" is shown
//                                  by the setting form only);
//   situation_group                the dispatch situation of a group row
//                                  ("group_situation": 0 none, 1 out,
//                                  2 returned, 3 not ready);
//   group_dispatch_mission_item    mission rows;
//   group_dispatch_situation_item  dispatched groups with their mission and
//                                  remaining time.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/source/module/database/misctables.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace CommonLayout {
class ScrollText;
}
namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
class LayoutNodeButton;
class LayoutNodeExternal;
class LayoutNodeFillRect;
class LayoutNodeLoop;
class LayoutNodeSprite;
class LayoutNodeSwitch;
class LayoutNodeText;
}  // namespace LayoutAnime
namespace Military {
struct Group;
}

namespace GroupDispatch {

// The external layout names of the rows.
inline constexpr const char* kGroupItemLayoutName = "group_dispatch_group_item";
inline constexpr const char* kGroupSituationLayoutName = "situation_group";
inline constexpr const char* kMissionItemLayoutName = "group_dispatch_mission_item";
inline constexpr const char* kSituationItemLayoutName = "group_dispatch_situation_item";
// The text of the days a limited mission has left ("%d" takes the days).
inline constexpr int32_t kDaysToGoMessageId = 108521;
inline constexpr int32_t kMaxDaysToGo = 9999;
// A mission's category byte of limited-time missions.
inline constexpr uint8_t kLimitedMissionCategory = 4;

// The group can be sent: it is one of the player's groups and (a raid
// group) one of its eight team slots holds a crewed member, or (another
// group) its warship member is crewed.
bool IsGroupReady(const Military::Group* group);

// The level gauge of a mission row: how often the first and second row of
// marks repeat, and whether the dark overlay of the first row shows.
struct LevelGauge {
  int32_t first = 0;
  int32_t second = 0;
  bool black = false;
};
LevelGauge GetLevelGauge(int32_t level);

// Days from `now` to the mission's closing date (0 once closed, at most
// kMaxDaysToGo); empty for a mission without closing date, a date the
// calendar cannot take, or no now.
std::optional<int32_t> GetDaysToGo(const Database::GroupSendingMission& mission,
                                   std::optional<int64_t> now);

class ScrollItem {
 public:
  static constexpr float kMarqueeSpeed = 100.0f;
  using TextPair = std::pair<LayoutAnime::LayoutNodeText*, LayoutAnime::LayoutNodeBase*>;

  ScrollItem();
  virtual ~ScrollItem();
  ScrollItem(const ScrollItem&) = delete;
  ScrollItem& operator=(const ScrollItem&) = delete;

  // Binds the item to the row layout of `external` (null or a node without
  // package binds nothing). May be called again: the marquees are rebuilt.
  void Attach(LayoutAnime::LayoutNodeExternal* external);
  // Places the marquee texts (current offset and alpha while scrolling,
  // else at rest with alpha 1) and writes the clip value into every pair.
  virtual void UpdateScroll();
  // Each marquee measures its text again and starts over.
  virtual void ResetScroll();
  // Advances the marquees.
  void UpdateTexts(float seconds);
  void SetClipValue(int32_t value) { clipValue_ = value; }
  void SetScrolling(bool on) { scrolling_ = on; }
  // "group_button" of the row layout when it is a button, else null.
  LayoutAnime::LayoutNodeButton* GetGroupButton() const;

  LayoutAnime::LayoutNodeExternal* GetNode() const { return external_; }
  LayoutAnime::LayAniObject* GetLayout() const { return layout_; }
  const std::vector<std::unique_ptr<CommonLayout::ScrollText>>& GetMarquees() const {
    return marquees_;
  }

 protected:
  // Finds the row's nodes in `layout` and names its marquee pairs.
  virtual void Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs);

 private:
  int32_t clipValue_ = 0;
  bool scrolling_ = false;
  std::vector<std::unique_ptr<CommonLayout::ScrollText>> marquees_;
  std::vector<TextPair> pairs_;
  LayoutAnime::LayoutNodeExternal* external_ = nullptr;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayAniObject* layout_ = nullptr;
};

// A group row: heading, name, kind, dispatch situation and the leader's
// unit and character chips.
class GroupItem : public ScrollItem {
 public:
  // Group 0..3 of the player, or none. With `showUnavailable` a group that
  // cannot be sent shows situation 3; elsewhere it shows 0.
  void SetGroup(std::optional<int> group, bool showUnavailable);
  // Only the name (empty for none), then the marquee starts over.
  void SetName(std::optional<int> group);
  // The situation switch alone (a mark the row's owner gives).
  void SetSituation(int32_t situation);

 protected:
  void Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) override;

  LayoutAnime::LayoutNodeText* heading_ = nullptr;
  LayoutAnime::LayoutNodeText* name_ = nullptr;
  LayoutAnime::LayoutNodeBase* nameMask_ = nullptr;
  LayoutAnime::LayoutNodeBase* unitChip_ = nullptr;
  LayoutAnime::LayoutNodeBase* charaChip_ = nullptr;
  LayoutAnime::LayoutNodeSprite* unitChipImage_ = nullptr;
  LayoutAnime::LayoutNodeSprite* charaChipImage_ = nullptr;
  LayoutAnime::LayoutNodeSwitch* situation_ = nullptr;
  LayoutAnime::LayoutNodeSwitch* type_ = nullptr;
};

// A group row of the group setting form: also its "situation_set" mark.
class GroupSettingItem : public GroupItem {
 public:
  void SetSituationSetVisible(bool visible) { situationSetVisible_ = visible; }
  // Also shows "situation_set" by its flag.
  void UpdateScroll() override;

 protected:
  void Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) override;

 private:
  bool situationSetVisible_ = false;
  LayoutAnime::LayoutNodeBase* situationSet_ = nullptr;
};

// A mission row: category, name, duration, picture, marks, the dispatch
// state of the group on it, the days a limited mission has left, its
// achievement and its level.
class MissionItem : public ScrollItem {
 public:
  // The name only (empty for none), then the marquee starts over.
  void SetMissionName(const Database::GroupSendingMission& mission);
  // Fills the row; `statusIndex` is the mission's entry of the campaign's
  // mission status (cleared and new marks). An empty mission clears it.
  void SetMission(const Database::GroupSendingMission& mission, int32_t statusIndex, bool focused);
  // The row's pointer area (null when the layout has none).
  LayoutAnime::LayoutNodeButton* GetButton() const { return button_; }

 protected:
  void Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) override;

 private:
  void Clear(bool focused);
  void SetLevel(int32_t level);

  LayoutAnime::LayoutNodeSwitch* icon_ = nullptr;
  LayoutAnime::LayoutNodeText* name_ = nullptr;
  LayoutAnime::LayoutNodeBase* nameMask_ = nullptr;
  LayoutAnime::LayoutNodeText* time_ = nullptr;
  LayoutAnime::LayoutNodeSprite* picture_ = nullptr;
  LayoutAnime::LayoutNodeBase* clearMark_ = nullptr;
  LayoutAnime::LayoutNodeBase* newIcon_ = nullptr;
  LayoutAnime::LayoutNodeSwitch* state_ = nullptr;
  LayoutAnime::LayoutNodeText* daysToGo_ = nullptr;
  LayoutAnime::LayoutNodeButton* button_ = nullptr;
  LayoutAnime::LayoutNodeBase* achievement_ = nullptr;
  LayoutAnime::LayoutNodeText* rateText_ = nullptr;
  LayoutAnime::LayoutNodeText* completedText_ = nullptr;
  LayoutAnime::LayoutNodeFillRect* gauge_ = nullptr;
  float gaugeWidth_ = 0.0f;
  float gaugeHeight_ = 0.0f;
  LayoutAnime::LayoutNodeLoop* level1_ = nullptr;
  LayoutAnime::LayoutNodeLoop* level2_ = nullptr;
  LayoutAnime::LayoutNodeSprite* levelBlack_ = nullptr;
};

// A dispatched group: heading, group and mission names, the mission's
// category and picture, and the remaining time.
class SituationItem : public ScrollItem {
 public:
  // Both names (empty for none), then the marquees start over.
  void SetNames(std::optional<int> group);
  void SetGroup(std::optional<int> group);
  // The row's pointer area (null when the layout has none).
  LayoutAnime::LayoutNodeButton* GetButton() const { return button_; }

 protected:
  void Bind(LayoutAnime::LayAniObject* layout, std::vector<TextPair>* pairs) override;

 private:
  LayoutAnime::LayoutNodeText* heading_ = nullptr;
  LayoutAnime::LayoutNodeText* groupName_ = nullptr;
  LayoutAnime::LayoutNodeBase* groupMask_ = nullptr;
  LayoutAnime::LayoutNodeText* missionName_ = nullptr;
  LayoutAnime::LayoutNodeBase* missionMask_ = nullptr;
  LayoutAnime::LayoutNodeSwitch* icon_ = nullptr;
  LayoutAnime::LayoutNodeBase* chipContainer_ = nullptr;
  LayoutAnime::LayoutNodeSprite* chipImage_ = nullptr;
  LayoutAnime::LayoutNodeSwitch* displayedTime_ = nullptr;
  LayoutAnime::LayoutNodeText* timeText_ = nullptr;
  LayoutAnime::LayoutNodeText* itemUsedTimeText_ = nullptr;
  LayoutAnime::LayoutNodeButton* button_ = nullptr;
};

}  // namespace GroupDispatch
