#pragma once
// The conversation window of the map's events (map task type 59): two
// speaker windows ("First" and "Second"), each with a face picture, a name
// plate and a page of message text typed out by the message formatter
// (the pages, faces, voices, input and motions it shares with the stage
// talk's window: talkwindowbase.h). The stage script's message functions
// open it, show one page at a time (SetMessage) and poll IsPageFinished
// before the next page or Close. On the map the window also offers the
// auto mode with four speeds, fast-forward while the speed button is held,
// the message log and the event skip dialog; its motions are timings of
// the map's timing manager.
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

#include "common/source/module/stagecomment/talkwindowbase.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace TMap {

class TalkWindow : public LayoutTask, public TimingListener, public TalkWindowBase {
 public:
  static constexpr uint16_t kTypeId = 59;

  // Mode 0 the map's own window; 1 and 2 the upper and lower halves of the
  // two-speaker window.
  explicit TalkWindow(int32_t mode = 0);
  ~TalkWindow() override;

  const char* GetLayoutName() const override;
  void Draw(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  // The log colour code of a message from the map's voice table alone.
  static int32_t LookupLogColor(int32_t messageId);

  // Opens the message log over the event; ignored while fast-forward or
  // the auto mode is on.
  void OpenLog();

  // The event skip is offered: the stage script runner allows it and the
  // map asks before skipping.
  static bool IsSkipOffered();
  // Has the runner open the skip dialog unless one is open.
  static void RequestSkipDialog();
  // The window's layout takes input only while the map's log is closed;
  // nothing without a log.
  static void GateInputOnLog(LayoutAnime::LayAniPackage* package);

 protected:
  void OnLayoutReady(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;

  LayoutAnime::LayAniPackage* WindowPackage() const override;
  std::shared_ptr<TxdLoader> RequestFaces(const std::string& faceSet) override;
  const Language::StringTable* MessageTable() const override;
  const Language::StringTable* VoiceTable() const override;
  ScriptSoundList* Sounds() const override;
  void StartMotion(int32_t id, float seconds) override;
  void StopMotion(int32_t id) override;
  void CancelMotions() override;
  void OnClosed() override { End(); }
  bool OnWindowKey(uint32_t pressed) override;
  void RefreshAutoDisplay() override;
  void GateInput(LayoutAnime::LayAniPackage* package) override { GateInputOnLog(package); }

 private:
  void OpenSkipDialog();
  void BindButtons();
};

}  // namespace TMap
