#pragma once
// What the map's talk window and the stage talk's talk window share: two
// speaker windows ("First" and "Second"), each with a face picture, a name
// plate and a page of message text typed out by the message formatter;
// the page and reveal steps, the face look-up "%s_%02d_win" in the
// speaker's face dictionary, the voice entry of the page, the decide,
// cancel, fast-forward and window-click input, the window motions and the
// drawing of the layout "talkWindow" (or "talkWindow2").
//
// Consecutive pages alternate between the two slots: a page that ends its
// speaker's turn hands the front to the other slot; a page whose text
// carries "$e" (no end mark) keeps the same slot in front. Each page plays
// its voice line shortly after it shows (0.5 s after a page that opens
// with an ellipsis, else 0.05 s).
//
// A voice entry is "name[,expression[,colour kind[,keep front]]]". The
// auto mode and its speed are game-flag words 3 and 48, shared with every
// talk and caption window and stored with the game.
//
// The owner supplies what differs: where the layout, the faces, the
// tables and the voices come from, and the clock its motions run on (it
// calls ApplyMotion with each motion's progress). Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/core/task/maptask.h"

namespace dav {
class Texture;
}

namespace CommonLayout {
class ScrollText;
}
namespace Language {
class StringTable;
}
namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class TxdLoader;

class ScriptSoundList;
class ScriptString;

class TalkWindowBase {
 public:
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
  static constexpr float kRecedeX = 100.0f;
  static constexpr float kRecedeY = 55.0f;
  static constexpr float kVoiceDelay = 0.05f;
  static constexpr float kEllipsisVoiceDelay = 0.5f;
  static constexpr float kNameMargin = 20.0f;
  static constexpr float kNameScrollSpeed = 100.0f;
  static constexpr float kOpenSeconds = 0.25f;
  static constexpr float kSwapSeconds = 0.3f;
  static constexpr float kCursorSeconds = 0.15f;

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
  // The window motions (see ApplyMotion), by the map's timing ids.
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
    // The dictionary whose texture the face sprites show; kept until
    // another face replaces it.
    std::shared_ptr<TxdLoader> shownFaces;
    // The face texture the window put on the slot's sprites.
    dav::Texture* faceTexture = nullptr;
    std::string faceSet;
    std::string text;
    int32_t expression = 0;
    bool communication = false;
  };

  // A voice entry read from its table text.
  struct VoiceEntry {
    std::string name;
    int32_t expression = 0;
    int32_t colourKind = 0;
    bool keepFront = false;
  };
  // Any field count above four, or a number field that is not a decimal
  // integer, gives the empty entry and false.
  static bool ParseVoiceEntry(const char* text, VoiceEntry* entry);

  // Mode 0 a window of its own; 1 and 2 the upper and lower halves of the
  // two-speaker window.
  explicit TalkWindowBase(int32_t mode);
  virtual ~TalkWindowBase();
  TalkWindowBase(const TalkWindowBase&) = delete;
  TalkWindowBase& operator=(const TalkWindowBase&) = delete;

  // "talkWindow", or "talkWindow2" for the lower half.
  const char* WindowLayoutName() const;

  // Shows one page in the front slot; answers the page's log colour code
  // (colour kind 0 -> 0, 1 -> 2, 2 -> 3, 3 -> 4, others unchanged). A
  // negative message id shows `literal` with `expression` and `colourKind`.
  int32_t SetMessage(int32_t messageId, const char* faceSet, int32_t expression, const char* name,
                     int32_t colourKind, bool communication, bool hideFace, const char* literal);
  static int32_t LogColorOf(int32_t colourKind);
  // The log colour code of a message from a voice table alone.
  static int32_t LookupLogColorIn(const Language::StringTable* voices, int32_t messageId);

  // Closes the whole window (the close motion then ends it).
  void Close();
  // Closes the front slot's window.
  void CloseFront();
  // The next close leaves the communication plate where it is.
  void SetCloseRight() { windowFlags_ |= kFlagCloseRight; }
  // Finishes the page (nothing when it is finished already or absent).
  void FinishPage();

  // The layout is loaded (or failed): pages may be shown.
  bool IsReady() const { return windowState_ > kLoading; }
  bool IsPageFinished() const { return (windowFlags_ & kFlagPageFinished) != 0; }
  bool IsFrontClosed() const { return (windowFlags_ & kFlagFrontClosed) != 0; }
  int32_t GetWindowState() const { return windowState_; }
  uint8_t GetWindowFlags() const { return windowFlags_; }
  int32_t GetFrontSlot() const { return front_; }
  const Speaker& GetSpeaker(int slot) const { return speakers_[slot & 1]; }
  const ScriptString* GetPage() const { return page_.get(); }
  const std::string& GetVoiceName() const { return voiceName_; }
  // The voice line's handle in the owner's script sound list; 0 when none.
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
  // The shared auto mode or speed was changed from outside the window (the
  // stage talk's own keys and buttons): a running auto wait is dropped, so
  // a page no longer turns by itself once the mode is off, and a page
  // shown in the auto mode waits the new speed's time from now.
  void AutoModeChanged() { RefreshAutoDisplay(); }

 protected:
  // ---- what the owner supplies ----
  // The bound layout package; null while it is not ready (or failed).
  virtual LayoutAnime::LayAniPackage* WindowPackage() const = 0;
  // The speaker's face dictionary, loading; null when none can be made.
  virtual std::shared_ptr<TxdLoader> RequestFaces(const std::string& faceSet) = 0;
  virtual const Language::StringTable* MessageTable() const = 0;
  virtual const Language::StringTable* VoiceTable() const = 0;
  // A message id missing from the message table; a voice entry that does
  // not read.
  virtual void OnMissingMessage(int32_t messageId) { (void)messageId; }
  virtual void OnBadVoiceEntry(int32_t messageId) { (void)messageId; }
  virtual ScriptSoundList* Sounds() const = 0;
  virtual void StartMotion(int32_t id, float seconds) = 0;
  virtual void StopMotion(int32_t id) = 0;
  virtual void CancelMotions() = 0;
  // The close motion has ended.
  virtual void OnClosed() = 0;
  // Keys the owner handles itself (the log and auto keys on the map);
  // true when the key was taken.
  virtual bool OnWindowKey(uint32_t pressed) {
    (void)pressed;
    return false;
  }
  // The auto mode changed through the window; the base resets the auto
  // wait.
  virtual void RefreshAutoDisplay();
  // While the page is up, whether the window's layout takes input (the
  // log's view is closed).
  virtual void GateInput(LayoutAnime::LayAniPackage* package) { (void)package; }

  // ---- the shared steps the owner calls ----
  // The layout is ready: input off and shown, the window buttons' click
  // handlers, the button strip's and cursor's places, the name scrollers.
  void SetupWindowLayout(bool hideButtonExternal);
  // One frame of the window (pages, faces, voice, input, reveal).
  void UpdateWindow(const TaskParam& param);
  // A motion's progress t (0..1); `finished` on its last step.
  void ApplyMotion(int32_t id, float t, bool finished);
  // Places the windows and draws the page; the owner then draws the
  // package.
  void DrawWindow();
  void ReleaseNames();
  // Takes the window's faces off the sprites (before their dictionaries
  // go); a face another window has put there since stays.
  void ClearFaces();
  // Shows the rest of the page at once.
  void RevealPage();
  void StopVoice();
  template <class T>
  T* Node(const char* name) const;
  template <class T>
  T* SlotNode(int slot, const char* suffix) const;
  static const char* SlotName(int slot) { return slot == 0 ? "First" : "Second"; }
  // The window takes page clicks and buttons.
  bool ButtonsLive() const;
  void SetCursorAlpha(float alpha);
  void AutoButton();

  uint8_t windowFlags_ = 0;
  uint8_t pointerFlags_ = 0;
  int32_t windowState_ = kLoading;
  int32_t mode_ = 0;

 private:
  void ShowPage();
  void UpdateFace();
  void UpdateInput(const TaskParam& param);
  void UpdateVoice(float seconds);
  void PlayVoice();
  void WindowClicked(int slot);
  void MoveButtonExternal(float x, float alpha);

  std::unique_ptr<ScriptString> page_;
  int32_t front_ = 0;
  uint64_t voice_ = 0;
  std::string voiceName_;
  float autoWait_ = 5.0f;
  float voiceClock_ = 0.0f;
  float verticalOffset_ = 0.0f;
  std::unique_ptr<CommonLayout::ScrollText> names_[2];
  Speaker speakers_[2];
  // The current page's source text (the formatter reads it in place).
  std::string pageText_;
};

}  // namespace TMap
