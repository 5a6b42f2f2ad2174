#pragma once
// The map switcher of a stage with several maps: a map task (type 62) that
// shows a strip of the maps' thumbnails at the top left of the screen,
// with the glyphs of the two map-switch buttons at its ends. The strip
// slides up out of the screen while another screen covers the map and
// fades out while a stage has fewer than two maps or a window that needs
// the whole screen is open. Holding a switch button for a second on the
// player's first command opens the link view: a column of the maps linked
// to the selected one, stepped with up and down while the button stays
// held; its release switches the stage to the map chosen. A click on a
// thumbnail switches to that map at once.
//
// The stage makes it once (through the maker InstallFactory gives it) and
// hands it the map links and the thumbnails. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace TMap {

class MiniMiniMap final : public LayoutTask, public MapSwitcherView, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = MapSwitcherView::kTypeId;
  static constexpr const char* kLayoutName = "minimap";
  enum State : int32_t { kWaitLayout = 0, kStrip = 1, kLinkView = 2, kAnimating = 3 };
  // The link view's timings: opening, closing, scrolling to the selection.
  static constexpr int32_t kTimingOpen = 32;
  static constexpr int32_t kTimingClose = 33;
  static constexpr int32_t kTimingScroll = 34;
  static constexpr float kHoldSeconds = 1.0f;
  static constexpr float kHiddenY = -320.0f;
  // The strip's pitch, where the right glyph's folder and the link view
  // stand after `n` thumbnails.
  static constexpr float kThumbnailPitch = 76.0f;
  static constexpr float kRightGlyphX = 82.0f;
  static constexpr float kLinkViewX = 103.0f;
  static constexpr int kLinkSlots = 9;
  static constexpr int kCentreSlot = 4;
  static constexpr float kSlotPitch = 60.0f;
  static constexpr const char* kStepSound = "sa00140.hqa";

  MiniMiniMap();
  ~MiniMiniMap() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  void OnUpdate(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  void SetMapList(std::vector<int32_t> list) override;
  void SetThumbnails(std::vector<const Drawing::Texture*> thumbnails) override;
  // The stage makes switchers of this kind from now on.
  static void InstallFactory();

  int32_t GetState() const { return state_; }
  int32_t GetSwitcherState() const override { return state_; }
  float GetAlpha() const { return alpha_; }
  float GetSlideY() const { return slideX_; }
  int32_t GetSelected() const { return selected_; }
  const std::vector<int32_t>& GetShownMaps() const { return shownMaps_; }
  const std::vector<int32_t>& GetLinkedMaps() const { return linkedMaps_; }
  float GetHoldTime() const { return holdTime_; }

 private:
  void SetUpLayout();
  // One thumbnail per shown map, the right glyph after the last.
  void LayOutStrip(LayoutAnime::LayAniPackage* package);
  void UpdateStrip(const TaskParam& param);
  void UpdateLinkView(const TaskParam& param);
  // True when it found a group of two or more maps and started opening.
  bool OpenLinkView();
  void StartTiming(int32_t id);
  void SwitchStageTo(int32_t map);
  void SetUpMapItem(int index);
  void SetUpLinkItem(int slot);
  void OnMapButtonReleased(unsigned int mask);
  // The switch buttons of the options in use (0: the switch is off).
  uint32_t SwitchButtons() const;
  bool MustSlideOut() const;
  bool MustFade() const;

  std::vector<const Drawing::Texture*> thumbnails_;
  std::vector<int32_t> mapList_;
  std::vector<int32_t> shownMaps_;
  std::vector<int32_t> linkedMaps_;
  int32_t selected_ = 0;
  // Named after the strip's slide, which moves it up out of the screen.
  float slideX_ = 0.0f;
  float alpha_ = 1.0f;
  float scrollFrom_ = 0.0f;
  float scrollTo_ = 0.0f;
  float scroll_ = 0.0f;
  std::array<float, kLinkSlots> slotOffsets_{};
  uint8_t firstSlot_ = 0;
  int32_t cursor_ = 0;
  float holdTime_ = 0.0f;
  std::array<bool, kLinkSlots> slotShown_{};
  int32_t state_ = kWaitLayout;
};

}  // namespace TMap
