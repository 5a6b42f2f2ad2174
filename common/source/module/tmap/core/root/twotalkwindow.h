#pragma once
// Two talk windows at once (map task type 60), one above the other, each
// with its own speaker, face and page: the upper half is a talk window
// shifted up by 356 pixels (layout "talkWindow"), the lower half one drawn
// above it (layout "talkWindow2"). Everything a half does (pages, faces,
// voices, auto mode, buttons, log, skip) is the talk window's; this task
// owns the two halves, which are not tasks of the map, and runs their
// slots itself.
//
// Both halves get the same frame input, so one key press acts on both
// pages. A half whose page is ready waits while the other still loads its
// face, so both pages appear together. The script's page question follows
// the lower half. Closing closes both halves; the window ends once both
// have played their close. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class TalkWindow;

class TwoTalkWindow : public Task {
 public:
  static constexpr uint16_t kTypeId = 60;
  enum State : int32_t { kStarting = 0, kRunning = 1 };

  TwoTalkWindow();
  ~TwoTalkWindow() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  // Shows a page in each half (no communication frame, the face shown, one
  // colour kind for both); answers the two pages' log colour codes.
  void SetMessages(int32_t upperId, const char* upperFace, int32_t upperExpression,
                   const char* upperName, int32_t lowerId, const char* lowerFace,
                   int32_t lowerExpression, const char* lowerName, int32_t colourKind,
                   int32_t logColours[2]);
  // Both halves have their layouts (or runs without them).
  bool IsReady() const;
  // The lower half's page was read.
  bool IsPageFinished() const;
  void Close();

  int32_t GetTwoState() const { return state_; }
  TalkWindow& Upper() { return *upper_; }
  TalkWindow& Lower() { return *lower_; }
  const TalkWindow& Upper() const { return *upper_; }
  const TalkWindow& Lower() const { return *lower_; }

 private:
  int32_t state_ = kStarting;
  std::unique_ptr<TalkWindow> upper_;
  std::unique_ptr<TalkWindow> lower_;
};

}  // namespace TMap
