#pragma once
// Narration captions over the map (map task type 56): message texts
// written over the screen without a window, typed out by the message
// formatter with an outline and a drop shadow. The captions of one block
// stack downward, each placed 2 pixels below the one before (below its
// last line also when that line does not end in a line feed, which the
// formatter's text height leaves out); the block fades out
// over 0.5 s after its last caption and the task ends with it, so the next
// caption starts a new block.
//
// A caption waits for the player like a talk page (decide or a click shows
// the rest and then finishes it, cancel shows the rest, a held
// fast-forward button does both, the shared auto mode finishes it after
// its wait once its voice line has ended) or finishes by itself once it
// has been fully visible for its time-out. Whether the next caption joins
// the block is decided by the caption's voice table entry
// "voice,-,blank line,chain": a chain field other than 0 keeps the block
// on screen (IsCaptionFinished turns true and the state goes back to
// idle); otherwise the block fades out. A blank-line field other than 1
// ends the caption with a blank line.
//
// Texts and voices come from the stage's tables ("TMapStringTable" and
// "VoiceTable" for an event battle, else "TMapStringTable2" and
// "VoiceTable2"), or with the stage talk's tables when the caption belongs
// to the stage talk ("StageCommentStringTable", "StageCommentVoiceTable",
// or the series ending's "SeriesEndingStringTable" and
// "SeriesEndingVoiceTable", whose frame stands 46 pixels higher): then a
// chained block is also centred vertically by leading blank lines within
// the language's line budget, the voice plays through the talk's sound
// list, the talk's caption cursor comes up under a fully shown caption
// and goes when it finished, and Show Detail restarts the auto wait.
//
// A block never grows past the bottom of the screen: a caption that would
// start below it clears the block and takes its top place. The voice line
// is held as its serial number in the map's script sound list, which the
// list answers for only while it holds that voice. Main thread only.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace Language {
class StringTable;
}
namespace StageComment {
class StageCommentTask;
}

namespace TMap {

class ScriptSoundList;
class ScriptString;

class Telop : public Task {
 public:
  static constexpr uint16_t kTypeId = 56;
  static constexpr int kFont = 1;
  static constexpr float kLineSpacing = 8.0f;
  static constexpr float kLetterSpacing = 3.0f;
  static constexpr int32_t kPriority = 20000;
  static constexpr int kMapWrapColumns = 60;
  static constexpr int kStageTalkWrapColumns = 100;
  static constexpr float kFadeSeconds = 0.5f;
  static constexpr float kLineGap = 2.0f;
  static constexpr float kScreenWidth = 1920.0f;
  static constexpr float kScreenHeight = 1080.0f;
  // The stage talk's line budget of a block.
  static constexpr int kJapaneseLineBudget = 15;
  static constexpr int kLineBudget = 18;
  // The series ending's caption frame stands this much higher.
  static constexpr float kSeriesEndingRaise = 46.0f;

  enum State : int32_t { kIdle = 0, kShowing = 1, kFading = 2 };

  // `stageTalk`: the caption belongs to the stage talk (its tables, its
  // wrap width and the block's vertical centring); the stage talk that
  // exists then is the caption's for its life.
  explicit Telop(bool stageTalk = false);
  ~Telop() override;

  // Shows one caption of the block: `centred` over the whole screen
  // (centred vertically), else in the language's caption frame.
  void Show(int32_t messageId, bool centred);
  // Seconds a fully shown caption waits before it finishes by itself;
  // FLT_MAX (the default) never.
  void SetTimeOut(float seconds) { timeOut_ = seconds; }
  // Fades the block out (an event skip).
  void FadeOut();

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // A caption finished and the block waits for the next one.
  bool IsCaptionFinished() const { return captionFinished_; }
  int32_t GetCaptionState() const { return state_; }
  float GetAlpha() const { return alpha_; }
  float GetTimeOut() const { return timeOut_; }
  float GetBlockOffset() const { return blockOffset_; }
  bool HasBlankLineAfter() const { return blankAfter_; }
  size_t GetLineCount() const { return lines_.size(); }
  const ScriptString* GetLine(size_t index) const;
  // A caption's frame (left, top, right, bottom) and whether its text is
  // centred vertically in it; false for an index past the block.
  bool GetLineFrame(size_t index, float frame[4], bool* centred) const;
  const std::string& GetVoiceName() const { return voiceName_; }
  uint64_t GetVoiceHandle() const { return voice_; }
  uint8_t GetLeadingBlankLines() const { return leadingBlankLines_; }
  int32_t GetBlockEndId() const { return blockEndId_; }

 private:
  struct Line;
  void FitBlock(int32_t messageId);
  void Finish();
  void PlayVoice(const std::string& name);
  void StopVoice();
  bool LastLineShown() const;
  ScriptSoundList* Sounds() const;
  const Language::StringTable* MessageTable() const;
  const Language::StringTable* VoiceTable() const;
  bool SeriesEnding() const;
  void ShowTalkCursor();

  std::vector<std::unique_ptr<Line>> lines_;
  bool captionFinished_ = false;
  bool blankAfter_ = false;
  float blockOffset_ = 0.0f;
  int32_t state_ = kIdle;
  float alpha_ = 1.0f;
  float fadeClock_ = 0.0f;
  float autoClock_ = 0.0f;
  float autoWait_ = 5.0f;
  float shownClock_ = 0.0f;
  float timeOut_ = FLT_MAX;
  uint8_t leadingBlankLines_ = 0;
  int32_t blockEndId_ = -1;
  uint64_t voice_ = 0;
  std::string voiceName_;
  bool stageTalk_ = false;
  StageComment::StageCommentTask* scene_ = nullptr;
};

}  // namespace TMap
