#pragma once
// The conversation window of the map's events (map task type 59): two
// speaker windows ("First" and "Second"), each with a face picture, a name
// plate and a page of message text typed out by the message formatter.
// The stage script's message functions open it, show one page at a time
// (SetMessage) and poll IsPageFinished before the next page or Close.
//
// Consecutive pages alternate between the two slots: a page that ends its
// speaker's turn hands the front to the other slot; a page whose text
// carries "$e" (no end mark) keeps the same slot in front. Each page plays
// its voice line shortly after it shows (0.5 s after a page that opens
// with an ellipsis, else 0.05 s); the window offers the auto mode with four
// speeds, fast-forward while a shoulder button or the speed button is
// held, the message log and the event skip dialog.
//
// Texts and voices come from the stage's tables: "TMapStringTable" and
// "VoiceTable" for an event battle (stage number ending in 1), else
// "TMapStringTable2" and "VoiceTable2". A voice entry is "name[,expression
// [,colour kind[,keep front]]]". The auto mode and its speed are game-flag
// words 3 and 48, shared with every talk and caption window and stored
// with the game.
//
// The layout "talkWindow" comes from the map's layout package; without it
// the window prints the layout task's one line and runs on without its
// frames (the text is still typed out and read), so an event never stalls.
// The voice line is held as its serial number in the map's script sound
// list, which the list answers for only while it holds that voice. Main
// thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"

namespace CommonLayout {
class ScrollText;
}
namespace GameFlow {
class PlaceholderMap;
}

namespace TMap {

class ScriptString;

class TalkWindow : public LayoutTask, public TimingManager::Listener {
 public:
  static constexpr uint16_t kTypeId = 59;
  static constexpr const char* kLayoutName = "talkWindow";
  static constexpr const char* kLowerLayoutName = "talkWindow2";
  static constexpr const char* kButtonPackage = "talkWindowButton";
  static constexpr const char* kPageSound = "sa00080.hqa";
  // Game-flag words of the auto mode (0 off, 1 on) and its speed (0..3).
  static constexpr int kAutoModeWord = 3;
  static constexpr int kAutoSpeedWord = 48;
  static constexpr int kAutoSpeeds = 4;
  // The page text's frame, font and layout.
  static constexpr int kFont = 1;
  static constexpr float kTextLeft = 772.0f;
  static constexpr float kTextTop = 797.0f;
  static constexpr float kTextRight = 1732.0f;
  static constexpr float kTextHeight = 153.0f;
  static constexpr float kLineSpacing = 7.0f;
  static constexpr int kWrapColumns = 60;
  static constexpr int32_t kTextPriority = 20000;
  static constexpr int32_t kWindowPriority = 10000;
  static constexpr float kSlideDistance = 1500.0f;
  static constexpr float kPlateDistance = -1000.0f;
  static constexpr float kButtonOffsetX = 388.0f;
  static constexpr float kVoiceDelay = 0.05f;
  static constexpr float kEllipsisVoiceDelay = 0.5f;
  static constexpr float kNameMargin = 20.0f;
  static constexpr float kNameScrollSpeed = 100.0f;

  enum State : int32_t {
    kLoading = 1,
    kReady = 2,
    kWaitFace = 3,
    kPageReady = 4,
    kRevealing = 5,
    kPageShown = 6,
    kClosing = 8,
  };
  enum Flag : uint8_t {
    kFlagPageFinished = 1u << 0,
    kFlagActive = 1u << 1,
    kFlagAutoTimer = 1u << 2,
    kFlagFast = 1u << 3,
    kFlagCloseRight = 1u << 4,
    kFlagFrontClosed = 1u << 5,
    kFlagVoiceStarted = 1u << 6,
    kFlagEllipsis = 1u << 7,
  };
  // Timings of the window motion (see OnTiming).
  enum Timing : int32_t {
    kTimingOpen = 10,
    kTimingOtherIn = 20,
    kTimingSwap = 30,
    kTimingClose = 40,
    kTimingCloseFront = 50,
    kTimingReopen = 60,
    kTimingCursorIn = 100,
    kTimingCursorOut = 110,
    kTimingAuto = 250,
  };

  struct Speaker {
    float color[3] = {1.0f, 1.0f, 1.0f};
    float alpha = 0.0f;
    float x = kSlideDistance;
    float y = 0.0f;
    float plateX = -2500.0f;
    float plateY = 0.0f;
    uint8_t front = 0;  // 100 while this slot is the front window
    bool shown = false;
    std::shared_ptr<TxdLoader> faces;
    std::string faceSet;
    std::string text;
    int32_t expression = 0;
    bool communication = false;
  };

  // Mode 0 the map's own window; 1 and 2 the upper and lower halves of the
  // two-speaker window.
  explicit TalkWindow(int32_t mode = 0);
  ~TalkWindow() override;

  const char* GetLayoutName() const override;
  void Draw(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  // Shows one page in the front slot; answers the page's log colour code
  // (colour kind 0 -> 0, 1 -> 2, 2 -> 3, 3 -> 4, others unchanged). A
  // negative message id shows `literal` with `expression` and `colourKind`.
  int32_t SetMessage(int32_t messageId, const char* faceSet, int32_t expression, const char* name,
                     int32_t colourKind, bool communication, bool hideFace, const char* literal);
  // The log colour code of a message from the voice table alone.
  static int32_t LookupLogColor(int32_t messageId);
  static int32_t LogColorOf(int32_t colourKind);

  // Closes the whole window (it ends itself 0.25 s later).
  void Close();
  // Closes the front slot's window.
  void CloseFront();
  // The next close leaves the communication plate where it is.
  void SetCloseRight() { flags_ |= kFlagCloseRight; }
  // Finishes the page (nothing when it is finished already or absent).
  void FinishPage();
  // Opens the message log over the event; ignored while fast-forward or
  // the auto mode is on.
  void OpenLog();

  // The layout is loaded (or failed): pages may be shown.
  bool IsReady() const { return state_ > kLoading; }
  bool IsPageFinished() const { return (flags_ & kFlagPageFinished) != 0; }
  bool IsFrontClosed() const { return (flags_ & kFlagFrontClosed) != 0; }
  int32_t GetWindowState() const { return state_; }
  uint8_t GetWindowFlags() const { return flags_; }
  int32_t GetFrontSlot() const { return front_; }
  const Speaker& GetSpeaker(int slot) const { return speakers_[slot & 1]; }
  const ScriptString* GetPage() const { return page_.get(); }
  const std::string& GetVoiceName() const { return voiceName_; }
  // The voice line's handle in the map's script sound list; null when none.
  uint64_t GetVoiceHandle() const { return voice_; }
  float GetAutoWait() const { return autoWait_; }

  // The shared auto mode: off -> on (speed kept); on -> next speed, and
  // off again after the last one.
  static void ToggleAuto();
  static bool IsAutoMode();
  static int32_t GetAutoSpeed();
  // Seconds of the auto wait at a speed: 5, 3, 2, 1.
  static float AutoWaitOf(int32_t speed);
  // Shows the shared auto mode on a button strip "talkWindowButton": the
  // speed marks, and the log and speed buttons only while it is off.
  static void ShowAutoState(LayoutAnime::LayAniPackage* buttons);
  // The event skip is offered: the stage script runner allows it and the
  // map asks before skipping.
  static bool IsSkipOffered();
  // Has the runner open the skip dialog unless one is open.
  static void RequestSkipDialog();
  // The running map's message log (its placeholder's), or null.
  static GameFlow::PlaceholderMap* MapLog();
  // The window's layout takes input only while the map's log is closed;
  // nothing without a log.
  static void GateInputOnLog(LayoutAnime::LayAniPackage* package);

 protected:
  void OnLayoutReady(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;

 private:
  // The slot names' prefix ("First" or "Second").
  static const char* SlotName(int slot) { return slot == 0 ? "First" : "Second"; }
  LayoutAnime::LayAniPackage* Bound() const;
  template <class T>
  T* Node(const char* name) const;
  template <class T>
  T* SlotNode(int slot, const char* suffix) const;
  void ShowPage();
  void UpdateFace();
  void UpdateInput(const TaskParam& param);
  void UpdateVoice(float seconds);
  void PlayVoice();
  void StopVoice();
  void RefreshAutoDisplay();
  void AutoButton();
  void WindowClicked(int slot);
  void OpenSkipDialog();
  void StartTiming(int32_t id, float seconds);
  bool ButtonsLive() const;
  void MoveButtonExternal(float x, float alpha);
  void SetCursorAlpha(float alpha);
  void BindButtons();

  std::unique_ptr<ScriptString> page_;
  uint8_t flags_ = 0;
  uint8_t pointerFlags_ = 0;
  int32_t front_ = 0;
  uint64_t voice_ = 0;
  std::string voiceName_;
  float autoWait_ = 5.0f;
  float voiceClock_ = 0.0f;
  float verticalOffset_ = 0.0f;
  int32_t mode_ = 0;
  std::unique_ptr<CommonLayout::ScrollText> names_[2];
  int32_t state_ = kLoading;
  Speaker speakers_[2];
  // The current page's source text (the formatter reads it in place).
  std::string pageText_;
};

}  // namespace TMap
