#pragma once
// The tactical map's quest window: the quest list on the layout
// "mapQuestList" (6 rows) with a close button ("Xmark_button") and a
// marquee on the detail's reward text. In stage mode it lists the quests
// of the map's current stage (7 rows under a head text moved up by 40).
// The map's quest-list window creates, updates and ends it.
//
// What it needs of the running map comes through MapSource: the map loads
// the layout package from its own layout archive, and tells the quests of
// its current stage.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/questlist.h"

namespace CommonLayout {

class MapQuestList final : public QuestListBase {
 public:
  static constexpr const char* kLayoutName = "mapQuestList";
  static constexpr int32_t kVisibleRows = 6;
  static constexpr float kScrollBarLength = 304.0f;
  static constexpr int32_t kStageVisibleRows = 7;
  static constexpr float kStageScrollBarLength = 344.0f;
  static constexpr float kStageListOffset = -40.0f;

  struct MapSource {
    // Adds the package of that name from the map's layout archive to the
    // layout manager (under the same name); false when it cannot.
    std::function<bool(const char* name)> loadLayoutPackage;
    // The quest ids of the map's current stage.
    std::function<std::vector<uint16_t>()> stageQuests;
  };
  // The running map installs it while it runs (empty: no map).
  static void SetMapSource(MapSource source);
  static const MapSource& GetMapSource();

  // `information`: the map's information line (may be null).
  MapQuestList(int32_t priority, InformationMessage* information);
  ~MapQuestList() override;

  // Stage mode; the owner sets it right after construction.
  void SetStageMode(bool on);
  bool IsStageMode() const { return (flags_ & kStageMode) != 0; }
  int32_t GetVisibleRows() const { return visibleRows_; }
  float GetScrollBarLength() const { return scrollBarLength_; }
  const ScrollText* GetRewardMarquee() const { return rewardMarquee_.get(); }
  // The close button released: the first pointer button closes the list.
  void OnCloseRelease(uint32_t mask) {
    if (mask == 1) flags_ |= kCloseRequested;
  }

  void Start() override;
  void Update(const TaskUpdateParam& param) override;

 protected:
  // The reward text changed: its marquee starts over.
  void OnRewardShown() override;

 private:
  void BuildExtras(LayoutAnime::LayAniPackage* package);

  std::unique_ptr<ScrollText> rewardMarquee_;
};

}  // namespace CommonLayout
