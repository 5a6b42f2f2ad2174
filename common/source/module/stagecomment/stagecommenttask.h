#pragma once
// The stage talk: the scripted conversation before a stage (scene 7) and
// after its clear (scene 14). The talk number is progress word 128 when
// the map left one there for the closing talk (the word is then cleared),
// else word 1, the current stage; number 1011 names the talk folder
// "data/stageComment/001_011" and its script "script.luac". A number whose
// last two digits end in 3 is a series ending.
//
// The script is read as source text in the program's sandboxed script host
// (LuaState: no precompiled chunks, an instruction budget per resume, no
// file access outside the data folder). The chunk defines "Startup", which
// runs as a coroutine resumed once a frame under the "System" table of the
// stage talk (stagecommentscript.cpp) until it returns; then the screen
// fades to black and the scene ends with result 0, so the scene switch
// goes on (the map after the opening talk, the top menu or the staff roll
// after the closing one). A script that is missing, precompiled or damaged
// prints one line and ends the scene at once, as does an error of
// "Startup".
//
// Call Function (the skip button) asks with the skip dialog: skip this
// talk, skip it and every later event of the stage (offered once the
// stage's opening has been watched), or back. A skip turns the screen
// black over a second, the script runs to its end with every System
// function on its skip path, and the map is told how the talk was skipped
// (progress word 140 and stagecommentskip.h). A series ending has nothing
// to ask: its skip starts at once and tells the map nothing. Show Detail opens the message log;
// Start turns the auto mode on, steps its four speeds and turns it off after the last; Left1 with
// Up runs the scene three times as fast. The screen "stageComment" shows the stage's number, title
// and series logo and the button strip: skip, log, auto (with its speed marks) and the fast-forward
// button, held down with the pointer. A click elsewhere on the screen counts as a key (it ends the
// auto mode). The talk waits for the screen's layout; one that cannot be
// had is reported once and the talk plays on without it, by the keys.
// The talk reads the effect list ("data/tmap/resident/effectList.dat") for
// the effects its script plays on the screen, and an event movie row of
// its log replays the movie over the log (which then takes no input). A
// series ending unlocks the series achievements and sends its telemetry
// event. Main thread only; at most one stage talk exists at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/window/skipdialog.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/task/basetaskhandler.h"

namespace LayoutAnime {
class LayAniPackage;
}
namespace TMap {
class BinaryLoader;
class EffectList;
class ScriptSoundList;
class SimpleTaskManager;
class Task;
class TxdLoader;
}  // namespace TMap

namespace StageComment {

class Backlog;
class TalkWindow;
class TwoTalkWindow;

class StageCommentTask final : public BaseTaskHandler {
 public:
  enum State : int32_t {
    kCreated = 0,
    kWaitLayout = 1,
    kLoadLogo = 2,
    kRequestEffectList = 3,
    kLoadEffectList = 4,
    kRequestScript = 10,
    kFadeIn = 13,
    kRunning = 14,
    kRunningSkipped = 15,
    kFadeOut = 16,
    kSkipDialog = 17,
    kFinished = 99,
    kFailed = 100,
  };
  // Progress words.
  static constexpr int kStageWord = 1;
  static constexpr int kAutoModeWord = 3;
  static constexpr int kClearedWord = 35;
  static constexpr int kTalkOverrideWord = 128;
  static constexpr int kSkipResultWord = 140;
  // Draw order of the black screen.
  static constexpr int32_t kFadePriority = 110000;
  // The screen's layout package and its draw order.
  static constexpr const char* kLayoutName = "stageComment";
  static constexpr const char* kLayoutPath = "data/layout/map/stageComment.zip";
  static constexpr int32_t kLayoutPriority = 60000;

  StageCommentTask();
  ~StageCommentTask() override;

  void Start() override {}
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  // The stage talk that exists (null when none).
  static StageCommentTask* GetCurrent();

  int32_t GetState() const { return state_; }
  int32_t GetTalkNumber() const { return talkNumber_; }
  const std::string& GetTalkName() const { return talkName_; }
  const std::string& GetScriptPath() const { return scriptPath_; }
  bool IsSeriesEnding() const { return seriesEnding_; }
  // The skip dialog while it is open (null when none).
  const TMap::SkipDialog* GetSkipDialog() const { return skipDialog_.get(); }
  // The screen is black after a skip: every System function takes its
  // skip path.
  bool IsSkipFinished() const { return skipFinished_; }
  float GetFrameTime() const { return frameTime_; }
  float GetFadeAlpha() const { return fadeAlpha_; }
  Backlog* GetLog() const { return log_; }
  // The screen's layout once it is set up (null before, or without one).
  LayoutAnime::LayAniPackage* GetLayout() const { return layout_; }
  // The fast-forward button is held down with the pointer.
  bool IsSpeedButtonHeld() const { return speedHeld_; }

  // ---- the talk window the System functions drive ----
  // Shows the string table's message `messageId` (or "Error." with one
  // line when it is missing) in the talk window (opened on demand), with
  // the name and face of the character whose spec id text is `character`
  // (nobody for an empty text), and logs it under that character. The
  // page waits for the window's layout before it is handed over.
  void ShowMessage(int32_t messageId, const char* character);
  // A page is waiting for the window or up in it.
  bool IsPageShown() const;
  bool IsPageFinished() const;
  // The text of the last page shown ("Error." for a missing message).
  const std::string& GetPageText() const { return pageText_; }
  void CloseMessage();
  // The talk window while it is open (null when none), and made on demand.
  TalkWindow* GetTalkWindow() const { return talk_; }
  TalkWindow* OpenTalkWindow();
  // The two-speaker window while it is open (null when none), and made
  // on demand.
  TwoTalkWindow* GetTwoTalkWindow() const { return two_; }
  TwoTalkWindow* OpenTwoTalkWindow();
  // The scene's own task list (its talk windows) and script sounds.
  TMap::SimpleTaskManager* GetTasks() const { return tasks_.get(); }
  TMap::ScriptSoundList* GetSoundList() const { return sounds_.get(); }
  // ---- the children the script starts (windows, effects, the movie) ----
  // Appends a task to the scene's children, which own it; null is ignored.
  void AddTask(TMap::Task* task);
  // The first child of that task type that has not been removed (null
  // when none).
  TMap::Task* FindChild(uint16_t type) const;
  // Whether the handle is one of the children; a child that has ended
  // stays one until the scene's next update removes it.
  bool IsChild(const void* handle) const;
  // The talk's effect list (read from "data/tmap/resident/effectList.dat";
  // empty when it could not be read).
  const TMap::EffectList& GetEffectList() const { return *effects_; }
  // The log's replay of an event movie: a movie task, unless one runs.
  // False when none was started.
  bool PlayMovie(int32_t number, int32_t kind);
  // A wait of `seconds` (0 while skip finished): a child of its own (task
  // type 86) that ends once the scene's time has passed them, so that
  // several waits run side by side; the handle is the child.
  const void* StartWait(float seconds);

  // The string and voice tables of the talk ("StageCommentStringTable" and
  // "StageCommentVoiceTable", or the series ending's).
  const char* GetStringTableName() const;
  const char* GetVoiceTableName() const;

  // ---- the captions' cursor ----
  // The talk's captions (the map's caption class) tell the scene when a
  // caption is fully shown, with the height `y` where its text ends: the
  // screen's "CursorExternal" moves there and fades in over 0.3 s when it
  // is hidden; and when it finished (`on` false): the cursor fades out.
  void ShowCaptionCursor(bool on, float y = 0.0f);
  enum CaptionCursor : int32_t {
    kCursorHidden = 0,
    kCursorFadingIn = 1,
    kCursorShown = 2,
    kCursorFadingOut = 3,
  };
  int32_t GetCaptionCursorState() const { return cursorState_; }
  float GetCaptionCursorAlpha() const { return cursorAlpha_; }
  static constexpr float kCursorFadeSeconds = 0.3f;
  // A click on the caption window's fully shown message while the auto
  // mode is on: a key for the auto mode, as a click on the screen is.
  void NoteWindowClicked() { windowClicked_ = true; }
  // The map's captions and caption window (the map's library, which
  // stands above this one, checks both against its classes), which the
  // screen's own click leaves alone.
  static constexpr uint16_t kCaptionType = 56;
  static constexpr uint16_t kCaptionWindowType = 58;

 private:
  void LoadScript();
  void Fail();
  void UpdateTasks(const TaskUpdateParam& param);
  // Hands the waiting page to the talk window once its layout is ready.
  void HandPage();
  void ReleaseTasks();
  void OpenSkipDialog(const TaskUpdateParam& param);
  void UpdateSkipDialog(const TaskUpdateParam& param);
  void CloseSkipDialog();
  // `choice` is the dialog's result (its low byte read).
  void StartSkip(int32_t choice);
  // ---- the screen and its buttons ----
  void WaitLayout();
  // The series logo of the stage into "LogoTex".
  void WaitLogo();
  void WaitEffectList();
  bool IsMovieRunning() const;
  void UpdateCaptionCursor(float seconds);
  void SetupLayout(LayoutAnime::LayAniPackage* package);
  void BindButtons(LayoutAnime::LayAniPackage* buttons);
  // The auto mode's speed marks; the log and fast-forward buttons only
  // while it is off.
  void RefreshTalkButtons();
  // The buttons act only while the talk runs with the log closed.
  bool ButtonsLive() const;
  // The talk windows drop their running auto wait after the scene changed
  // the auto mode.
  void WindowsTakeAutoMode();
  // The keys and buttons of a running frame (no skip, no log open).
  void ReadTalkKeys(uint32_t pressed);

  int32_t state_ = kCreated;
  int32_t talkNumber_ = 0;
  std::string talkName_;
  std::string talkFolder_;
  std::string scriptPath_;
  bool seriesEnding_ = false;
  bool skipFinished_ = false;
  bool skipAllowed_ = false;
  // Requests of the screen's buttons, served in the frame's update.
  bool skipRequested_ = false;
  bool logRequested_ = false;
  bool autoRequested_ = false;
  bool speedHeld_ = false;
  bool windowClicked_ = false;
  LayoutAnime::LayAniPackage* layout_ = nullptr;
  std::unique_ptr<TMap::TxdLoader> logo_;
  std::unique_ptr<TMap::BinaryLoader> effectFile_;
  std::unique_ptr<TMap::EffectList> effects_;
  float fadeAlpha_ = 1.0f;
  float fadeClock_ = 0.0f;
  float frameTime_ = 0.0166833f;
  int32_t cursorState_ = kCursorHidden;
  float cursorAlpha_ = 0.0f;
  LuaState main_;
  LuaState coroutine_;
  int threadRef_ = -1;
  Backlog* log_ = nullptr;  // a child task
  std::unique_ptr<TMap::SimpleTaskManager> tasks_;
  std::unique_ptr<TMap::ScriptSoundList> sounds_;
  TalkWindow* talk_ = nullptr;    // a task of tasks_
  TwoTalkWindow* two_ = nullptr;  // a task of tasks_
  std::unique_ptr<TMap::SkipDialog> skipDialog_;
  TMap::SkipDialog::TalkSubject subject_;
  // The page waiting for the window's layout: message id, face set, name.
  bool pending_ = false;
  int32_t pendingId_ = 0;
  std::string pendingFaces_;
  std::string pendingName_;
  std::string pageText_;
  // The running wait: its end time on the scene clock and its serial.
};

// Registers the stage talk for the opening and closing talk scenes.
void RegisterScenes();

}  // namespace StageComment
