#pragma once
// The modal windows that show the stage's conditions: the victory window
// (type 119, layout "winLoss") and the event window (type 33, layout
// "event"), both of the map's layout package. Each copies the condition
// texts of the current language when it starts, waits for its layout,
// fades in (0.2 s), and on a decide, cancel or pointer press closes (the
// victory window at once, the event window after a 0.2 s fade-out). A
// layout that cannot be had ends the window with one diagnostic line.
// Neither reports back; the turn-limit panel hides while one is open.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class StageConditions;

class ConditionWindow : public Task {
 public:
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr int32_t kHelpLine = 4621;
  static constexpr const char* kOpenSound = "sa00250.hqa";
  static constexpr const char* kCloseSound = "sa00010.hqa";

  enum State : int { kWaiting = 0, kFadingIn = 1, kOpen = 2, kClosing = 3 };

  ~ConditionWindow() override;

  int GetWindowState() const { return state_; }
  const std::vector<std::string>& GetUpperLines() const { return upper_; }
  const std::vector<std::string>& GetLowerLines() const { return lower_; }

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

 protected:
  ConditionWindow(uint16_t typeId, const char* layout, bool fadeOut);
  // Once, at Initialize: the lists from the conditions (null: none).
  virtual void Collect(StageConditions* conditions) = 0;
  // Once the layout is ready: the window's own nodes.
  virtual void Fill(LayoutAnime::LayAniPackage* package) = 0;
  const char* Layout() const { return layout_; }

  std::vector<std::string> upper_;
  std::vector<std::string> lower_;

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void SetAlpha(float alpha);

  const char* layout_;
  bool fadeOut_;
  int state_ = kWaiting;
  float fadeTime_ = 0.0f;
};

// The victory (and defeat) conditions; on an ordinary stage with an open
// event, the event and challenge instead.
class VictoryCondition final : public ConditionWindow {
 public:
  static constexpr uint16_t kTypeId = 119;
  static constexpr const char* kLayoutName = "winLoss";
  VictoryCondition() : ConditionWindow(kTypeId, kLayoutName, false) {}
  // 0 the opening event battle, 1 an ordinary stage's event, 2 an
  // ordinary stage's victory conditions.
  int GetMode() const { return mode_; }

 protected:
  void Collect(StageConditions* conditions) override;
  void Fill(LayoutAnime::LayAniPackage* package) override;

 private:
  int mode_ = 0;
  int mainStatus_ = 0;
  int challengeStatus_ = 0;
};

// The open victory and defeat slots with the event and challenge.
class EventCondition final : public ConditionWindow {
 public:
  static constexpr uint16_t kTypeId = 33;
  static constexpr const char* kLayoutName = "event";
  EventCondition() : ConditionWindow(kTypeId, kLayoutName, true) {}

 protected:
  void Collect(StageConditions* conditions) override;
  void Fill(LayoutAnime::LayAniPackage* package) override;

 private:
  bool eventBattle_ = false;
  int eventStatus_ = 0;
  int challengeStatus_ = 0;
  std::string eventText_;
  std::string challengeText_;
};

}  // namespace TMap
