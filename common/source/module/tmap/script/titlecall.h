#pragma once
// The title call that opens a stage (a script procedure): the layout
// "titleCall" shows the stage's title, its number in full-width digits and
// the logo of its series while a jingle plays as music and a voice calls
// the title. The intro holds at 3.6 s until the jingle is over (at least a
// second), then the closing part plays and the procedure ends. The skip
// button (Confirm) hurries it to the closing part at five times the speed;
// an event skip of the stage script does the same from any earlier state.
//
// A layout package that is missing, fails to load or is not ready within
// kLayoutWaitSeconds ends the procedure with one diagnostic, so a script
// waiting for it goes on. Without a stage record the series key is
// "G0000", the title empty and the voice starts at once; a missing logo
// dictionary leaves the layout's own logo picture. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/script/scriptprocedure.h"

namespace LayoutAnime {
class LayAniPackage;
}  // namespace LayoutAnime

namespace TMap {

class TxdLoader;

class TitleCall final : public ScriptProcedure {
 public:
  static constexpr const char* kLayoutName = "titleCall";
  static constexpr const char* kVoicePattern = "data/sound/jingle/QZ2TCL%s.hqa";
  static constexpr const char* kJinglePattern = "data/sound/jingle/QZ2JIN%s.hqa";
  // The texture-dictionary kind of the large series logos.
  static constexpr uint8_t kLogoDictionaryKind = 7;
  // The intro holds at this time of the "Root" node.
  static constexpr float kIntroSeconds = 3.6f;
  static constexpr float kIntroSpeed = 0.75f;
  static constexpr float kHurrySpeed = 5.0f;
  // The shortest hold before the closing part.
  static constexpr float kOutroHoldSeconds = 1.0f;
  // How long the procedure waits for its layout package at most.
  static constexpr float kLayoutWaitSeconds = 10.0f;
  static constexpr int32_t kRootPriority = 7000;

  enum State : int32_t {
    kWaitingForLogo = 0,
    kWaitingForLayout = 1,
    kIntro = 2,
    kHolding = 3,
    kClosing = 4,
  };

  // The id: characters 0..2 the stage group, 4..5 the stage number.
  explicit TitleCall(std::string titleCallId);
  ~TitleCall() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // The stage record's title voice delay (hundredths of a second) and
  // series number, read from a record by the stage list's layout.
  static float ReadVoiceDelay(const uint8_t* record);
  static int16_t ReadSeriesNumber(const uint8_t* record);

  const std::string& GetTitleCallId() const { return titleCallId_; }
  const std::string& GetSeriesKey() const { return seriesKey_; }
  const std::string& GetTitleText() const { return titleText_; }
  int32_t GetStageNumber() const { return stageNumber_; }
  float GetVoiceDelay() const { return voiceDelay_; }
  int32_t GetCallState() const { return state_; }
  int GetVoiceChannel() const { return voiceChannel_; }
  int GetJingleChannel() const { return jingleChannel_; }
  bool IsVoicePlayed() const { return voicePlayed_; }
  // Seconds since the layout started.
  float GetElapsed() const { return elapsed_; }
  const TxdLoader* GetLogoLoader() const { return logoLoader_.get(); }

 private:
  // The package once it is loaded and ready; null before.
  LayoutAnime::LayAniPackage* ReadyPackage() const;
  void StartLayout(LayoutAnime::LayAniPackage* package);
  void Hurry();
  // Resumes the layout from where it stands at normal speed (not the task's
  // own resume, which a suspended procedure still needs).
  void ResumeLayout();
  void GiveUp(const char* why);
  void Finish();

  std::string titleCallId_;
  std::string seriesKey_ = "G0000";
  int voiceChannel_ = 0;
  int jingleChannel_ = -1;
  float outroTimer_ = 0.0f;
  std::unique_ptr<TxdLoader> logoLoader_;
  std::string titleText_;
  int32_t stageNumber_ = 0;
  float voiceDelay_ = 0.0f;
  bool voicePlayed_ = false;
  int32_t state_ = kWaitingForLogo;
  float elapsed_ = 0.0f;
  // Seconds spent waiting for the layout package; whether the map gave it.
  float layoutWait_ = 0.0f;
  bool layoutGiven_ = false;
};

}  // namespace TMap
