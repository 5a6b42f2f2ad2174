#pragma once
// The management menu's summary of the player's four groups: layout
// "group_dispatch_group_displayer" of "data/layout/group_dispatch/
// group_dispatch_group_displayer.zip", loaded into its own layout manager
// when the displayer is made. The loop "group_loop" draws the External
// row "group_item" four times, repetition r showing group r with its
// heading, name (scrolling), kind, leader chips and dispatch situation; a
// marked group that is not out shows situation 5.
//
// The menu brackets its use with Initialize and Finalize (the chip
// service is held in between), and updates and draws the displayer every
// frame. Takes no input. Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "common/source/utility/drawing/layoutanime/design.h"

namespace LayoutAnime {
class LayAniObject;
}
namespace BriefingRoom {
class MenuPanel;
}

namespace GroupDispatch {

class GroupItem;

class GroupDispatchGroupDisplayer final : public Design::LayoutBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_group_displayer";
  static constexpr int32_t kGroups = 4;
  // The clip value of row r is kClipBase + r.
  static constexpr int32_t kClipBase = 60;

  // Starts loading the package.
  GroupDispatchGroupDisplayer();
  ~GroupDispatchGroupDisplayer() override;

  // Holds the chip service and refreshes the state observer.
  void Initialize();
  // Lets go of the chip service; at most once per Initialize.
  void Finalize();
  void SetShown(bool shown) { shown_ = shown; }
  bool IsShown() const { return shown_; }
  void SetAlpha(float alpha) { alpha_ = alpha; }
  void SetPriority(int32_t priority) { priority_ = priority; }
  // Group 0..3 (others are ignored).
  void SetItemMarked(int32_t group, bool marked);
  bool IsItemMarked(int32_t group) const;
  // Every row's name again from its group once the layout is ready;
  // returns whether it was.
  bool RefreshNames();

  // Steps the own package without touching the layout engine's pointer
  // record; OnReady once loaded.
  bool UpdateLoading(float dt) override;
  // Once ready: the state observer refreshed, the chip service stepped,
  // the rows' names advanced; then the layout's update.
  bool Update(const TaskUpdateParam& param) override;
  // When shown: the root's alpha and priority, then the layout.
  void Draw() override;
  const char* GetPackageName() const override { return kLayoutName; }
  const char* GetLayoutName() const override { return kLayoutName; }
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // The priority and the alpha into the root node.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  const GroupItem& GetItem(int32_t group) const { return *items_[static_cast<size_t>(group)]; }

 private:
  bool shown_ = true;
  float alpha_ = 1.0f;
  int32_t priority_ = 0;
  bool holdsChips_ = false;
  std::array<bool, kGroups> marked_{};
  std::array<std::unique_ptr<GroupItem>, kGroups> items_;
  LayoutAnime::LayAniObject* layout_ = nullptr;
};

// The summary as the management menu's panel: it loads, updates and draws
// under the menu's task, shown while the menu's top screen is.
std::unique_ptr<BriefingRoom::MenuPanel> MakeManagementMenuPanel();

}  // namespace GroupDispatch
