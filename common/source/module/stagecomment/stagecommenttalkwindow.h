#pragma once
// The stage talk's talk window (task type 59 of the stage talk's own task
// list): the map's talk window (talkwindowbase.h) without a map. It reads
// the layout "talkWindow.zip" from its own loader of the map layout
// archive "data/layout/map/tmapLayout.pkd"; each speaker's faces come from
// a face dictionary loader of its own ("data/tmap/txds/talkChara/<set>.txd");
// its texts and voice entries from "StageCommentStringTable" and
// "StageCommentVoiceTable" (the series ending's tables while one plays);
// its voices play through the scene's sound list. There is no map timing
// manager: the window runs its motions on its own clock (10 open, 11 the
// other slot comes in, 12 swap, 13 close, 14 close the front window, 15
// reopen, 40 the end-of-page cursor) and its auto wait beside them.
//
// The window takes decide, cancel, fast-forward and clicks on its two
// windows; the log, auto, skip and speed keys and buttons are the scene's.
// Without its layout it prints one line and runs on without frames (the
// pages are still typed out and read), so the talk never stalls.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/stagecomment/talkwindowbase.h"

namespace TMap {
class PkdLoader;
}

namespace StageComment {

class TalkWindow final : public TMap::Task, public TMap::TalkWindowBase {
 public:
  static constexpr uint16_t kTypeId = 59;
  static constexpr const char* kArchivePath = "data/layout/map/tmapLayout.pkd";
  // The motion numbers of the window's own clock.
  enum Motion : int32_t {
    kMotionNone = 0,
    kMotionOpen = 10,
    kMotionOtherIn = 11,
    kMotionSwap = 12,
    kMotionClose = 13,
    kMotionCloseFront = 14,
    kMotionReopen = 15,
    kMotionCursor = 40,
  };

  explicit TalkWindow(int32_t mode = 0);
  ~TalkWindow() override;

  void Update(const TMap::TaskParam& param) override;
  void Draw(const TMap::TaskParam& param) override;
  void Terminate(const TMap::TaskParam& param) override;

  // The log colour code of a message from the stage talk's voice table.
  static int32_t LookupLogColor(int32_t messageId);

  // The layout package is bound (false while loading or after a failure).
  bool IsLayoutBound() const { return package_ != nullptr; }
  bool IsLayoutFailed() const { return layoutFailed_; }
  int32_t GetMotion() const { return motion_; }

 protected:
  LayoutAnime::LayAniPackage* WindowPackage() const override { return package_; }
  std::shared_ptr<TMap::TxdLoader> RequestFaces(const std::string& faceSet) override;
  const Language::StringTable* MessageTable() const override;
  const Language::StringTable* VoiceTable() const override;
  void OnMissingMessage(int32_t messageId) override;
  void OnBadVoiceEntry(int32_t messageId) override;
  TMap::ScriptSoundList* Sounds() const override;
  void StartMotion(int32_t id, float seconds) override;
  void StopMotion(int32_t id) override;
  void CancelMotions() override;
  void OnClosed() override { End(); }

 private:
  void UpdateLayout();
  void AdvanceMotions(float seconds);

  // Lets go of the shared layout package (the last window removes it).
  void ReleaseLayout();

  std::shared_ptr<TMap::PkdLoader> archive_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  bool added_ = false;  // the window holds its share of the package
  bool layoutFailed_ = false;
  // The running motion (its number, clock and length) and the auto wait.
  int32_t motion_ = kMotionNone;
  float motionClock_ = 0.0f;
  float motionSeconds_ = 0.0f;
  bool autoRunning_ = false;
  float autoClock_ = 0.0f;
  float autoSeconds_ = 0.0f;
};

}  // namespace StageComment
