#pragma once
// The caption window (map task type 58): one narrator's or system message
// at a time in a framed window in the middle of the lower screen, without
// a speaker, face or name. The window unfolds when the first message comes
// (first its width, from half time on its height, over 0.4 s), types each
// message out with the message formatter, and folds away when the script
// closes it; the task ends with the fold.
//
// Reading works as in the talk window: decide or a click on the window
// shows the rest of a typing message and then finishes it, cancel shows
// the rest, a held fast-forward button finishes a message once it is fully
// shown (and types three times as fast until then); the shared auto mode
// finishes it after the speed's wait once its voice line has ended. The
// buttons strip "talkWindowButton" offers skip, log, auto and fast-forward.
//
// Texts and voices come from the stage's tables ("TMapStringTable" and
// "VoiceTable" for an event battle, else "TMapStringTable2" and
// "VoiceTable2"), or the stage talk's when the window belongs to the stage
// talk (made while a stage talk exists and no map does): then the voices
// play through the talk's sound list, the button strip is the talk's own
// (the window binds none), Start leaves the auto mode to the talk, and a
// click that ends the auto mode is told to the talk too. The layout
// "telopWindow" comes from the map's layout
// package; without it the window prints the layout task's one line and
// runs on without its frame (the messages are still typed out and read).
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/core/task/layouttask.h"

namespace StageComment {
class StageCommentTask;
}

namespace TMap {

class ScriptSoundList;
class ScriptString;

class TelopWindow : public LayoutTask {
 public:
  static constexpr uint16_t kTypeId = 58;
  static constexpr const char* kLayoutName = "telopWindow";
  // The stage talk has no map archive: its caption window reads this file.
  static constexpr const char* kLayoutPath = "data/layout/map/telopWindow.zip";
  static constexpr float kFoldSeconds = 0.4f;
  // The message text's frame and layout.
  static constexpr int kFont = 1;
  static constexpr float kTextLeft = 480.0f;
  static constexpr float kTextTop = 786.0f;
  static constexpr float kTextRight = 1440.0f;
  static constexpr float kTextBottom = 939.0f;
  static constexpr float kLineSpacing = 7.0f;
  static constexpr int kWrapColumns = 60;
  static constexpr int32_t kTextPriority = 20000;
  static constexpr int32_t kWindowPriority = 10000;

  enum State : int32_t {
    kNew = 0,
    kLoading = 1,
    kReady = 2,
    kFirstMessage = 3,
    kRevealing = 4,
    kShown = 5,
  };
  enum Fold : int32_t { kNoFold = 0, kUnfolding = 1, kFolding = 2 };

  TelopWindow();
  ~TelopWindow() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  void Initialize(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // Shows a message: the first one unfolds the window, a later one
  // replaces the shown one.
  void SetMessage(int32_t messageId);
  // Folds the window away; the task ends with the fold.
  void Close();
  void FinishPage();
  // Shows the rest of the message, stops its voice and opens the message
  // log; ignored in the auto mode and without a message.
  void OpenLog();

  // The layout is loaded (or failed): messages may be shown.
  bool IsReady() const { return state_ > kLoading; }
  bool IsPageFinished() const { return pageFinished_; }
  bool IsShown() const { return shown_; }
  int32_t GetWindowState() const { return state_; }
  int32_t GetFoldMode() const { return foldMode_; }
  // The window's scale (width, height) as the fold leaves it.
  float GetScaleX() const { return scale_[0]; }
  float GetScaleY() const { return scale_[1]; }
  const ScriptString* GetMessage() const { return message_.get(); }
  const std::string& GetVoiceName() const { return voiceName_; }
  uint64_t GetVoiceHandle() const { return voice_; }

 protected:
  void OnLayoutReady(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;

 private:
  LayoutAnime::LayAniPackage* Bound() const;
  void SetNodeVisible(const char* name, bool visible);
  void BindButtons();
  void StepFold(float seconds);
  void UpdateVoice(float seconds);
  void UpdateInput(const TaskParam& param);
  void WindowClicked();
  void AutoButton();
  void RefreshAutoDisplay();
  bool FullyShown() const;
  void PlayVoice();
  void StopVoice();
  ScriptSoundList* SoundList() const;

  StageComment::StageCommentTask* scene_ = nullptr;
  std::unique_ptr<ScriptString> message_;
  std::string text_;  // the formatter reads it in place
  bool pageFinished_ = false;
  bool shown_ = false;
  int32_t state_ = kLoading;
  int32_t foldMode_ = kNoFold;
  float foldTime_ = kFoldSeconds;
  float foldClock_ = 0.0f;
  float autoClock_ = 0.0f;
  float voiceClock_ = 0.0f;
  bool clicked_ = false;
  bool speedHeld_ = false;
  bool voiceStarted_ = false;
  bool ellipsis_ = false;
  float scale_[2] = {0.0f, 0.0f};
  uint64_t voice_ = 0;
  std::string voiceName_;
};

}  // namespace TMap
