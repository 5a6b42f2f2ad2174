#pragma once
// The staff roll: the credit lines of "data/resident/CreditList.cdb" (texts
// from the "CreditList" table) scroll up through the row loop "TextLoop"
// of the layout "credit" ("data/layout/common/credit.zip") over changing
// background pictures, while its own music list plays (CreditBgmTask).
// Lines are names, cast pairs, pictures, logos, gaps and stop lines;
// background entries show a picture for a number of seconds. Pictures are
// texture dictionaries named by the table (the picture is the dictionary's
// texture named after the file), read through two texture registries.
//
// The roll stops at its stop line; then, once the stop time has run out,
// decide, cancel or Start ends it (a skippable roll ends on those at any
// time, and Accelerate scrolls it ten times faster): it fades to black
// over 5 s while its music stops, and its phase becomes 2. A roll that has
// scrolled past its last line without stopping ends by itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/credit/credittables.h"
#include "common/source/system/task/basetaskhandler.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace LayoutAnime {
class LayAniPackage;
class LayoutTexture;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace Credit {

inline constexpr const char* kPackagePath = "data/layout/common/credit.zip";
inline constexpr const char* kPackageName = "credit";
inline constexpr const char* kLayoutName = "credit";
inline constexpr const char* kTableName = "CreditList";

namespace Detail {

// A file path.
struct FILE_INFO {
  virtual ~FILE_INFO() = default;
  std::string path;
};
// A picture: the file and the texture's name (the file name without
// folders and its last four characters; empty when nothing is left).
struct TEX_INFO : FILE_INFO {
  explicit TEX_INFO(const std::string& file);
  std::string name;
};
// A background entry: its picture (may be absent), how long it stays and
// how long it has stayed.
struct BG_INFO {
  virtual ~BG_INFO() = default;
  std::unique_ptr<TEX_INFO> picture;
  float duration = 0.0f;
  float elapsed = 0.0f;
};
// One line of the roll: its record (a spacer owns an empty one), its
// picture and whether its middle-row control has run.
struct LINE_INFO {
  virtual ~LINE_INFO() = default;
  CreditRecord record;
  bool ownsRecord = false;
  std::unique_ptr<TEX_INFO> picture;
  float pictureWidth = 0.0f;
  float pictureHeight = 0.0f;
  bool handled = false;
};

}  // namespace Detail

// Plays the roll's music list: each track by path, with its play time
// (0: until it ends) and the pause after it, round and round; Finish stops
// with the music.
class CreditBgmTask {
 public:
  enum State : int32_t { kLoad = 0, kPlaying = 1, kPause = 2, kFinishing = 3, kFinished = 4 };
  static constexpr float kFadeSeconds = 2.0f;

  CreditBgmTask() = default;
  ~CreditBgmTask();
  // Keeps the music player's volume and restart setting for End.
  void Start();
  void Update(float dt);
  // Stops the music with its fade; finished once it has stopped.
  void Finish();
  // Puts the kept settings back.
  void End();

  int32_t GetState() const { return state_; }
  bool IsFinished() const { return state_ == kFinished; }
  const std::vector<CreditBgmRecord>& GetTracks() const { return tracks_; }
  int GetIndex() const { return index_; }
  int GetChannel() const { return channel_; }

 private:
  void PlayNext();

  int32_t state_ = kLoad;
  std::vector<CreditBgmRecord> tracks_;
  int index_ = -1;
  int channel_ = -1;
  float time_ = 0.0f;
  bool started_ = false;
  float keptVolume_ = 1.0f;
  bool keptRestart_ = false;
};

class CreditTask : public BaseTaskHandler {
 public:
  enum Phase : int32_t { kSettingUp = 0, kRunning = 1, kFinished = 2 };
  static constexpr float kScrollStep = 1.5f;
  static constexpr int kDefaultRows = 18;
  static constexpr float kDefaultLineHeight = 32.0f;
  static constexpr float kTopMargin = 256.0f;
  static constexpr int kStopRow = 16;
  static constexpr float kEndingSeconds = 5.0f;
  static constexpr float kBackgroundFadeSeconds = 2.0f;
  static constexpr float kBackgroundBudgetMiB = 10.0f;
  static constexpr float kPictureBudgetMiB = 30.0f;
  static constexpr int kQueuedBackgrounds = 11;
  static constexpr float kFastFactor = 10.0f;
  // Blank lines of one record are bounded so that a damaged value cannot
  // exhaust memory.
  static constexpr int32_t kMaxBlankLines = 4096;

  CreditTask(bool skippable, int32_t rootPriority);
  ~CreditTask() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  int32_t GetPhase() const { return phase_; }
  bool IsSkippable() const { return skippable_; }
  bool IsScrolling() const { return scrolling_; }
  bool IsStopped() const { return stopped_; }
  bool IsEnding() const { return ending_; }
  int GetFirstVisibleLine() const { return firstLine_; }
  float GetScrolled() const { return scrolled_; }
  float GetRowOffset() const { return rowOffset_; }
  float GetLineHeight() const { return lineHeight_; }
  int GetRowCount() const { return rowCount_; }
  const std::vector<std::unique_ptr<Detail::LINE_INFO>>& GetLines() const { return lines_; }
  // Background entries still to come (the current one first).
  size_t GetBackgroundCount() const { return backgrounds_.size() - nextBackground_; }
  int GetBackgroundStep() const { return backgroundStep_; }
  CreditBgmTask* GetMusic() const { return music_.get(); }
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }

 private:
  void BuildLines();
  void AddSpacers(int count);
  void QueueBackgrounds(int upTo);
  void SetUp();
  void Run(const TaskUpdateParam& param);
  void StartEnding();
  void AdvanceBackgrounds(float dt);
  void OnRow(LayoutAnime::LayoutNodeFolder* node);
  void StartStopTimer(float seconds);
  bool StopRunning() const;
  const char* Text(const CreditRecord& record, int which) const;

  bool skippable_;
  int32_t rootPriority_;
  std::unique_ptr<LayoutAnime::LayoutTexture> backgroundLoader_;
  std::unique_ptr<LayoutAnime::LayoutTexture> pictureLoader_;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  int32_t phase_ = kSettingUp;
  bool ending_ = false;
  int firstLine_ = 0;
  bool scrolling_ = true;
  float rowOffset_ = 0.0f;
  float scrolled_ = 0.0f;
  std::vector<std::unique_ptr<Detail::LINE_INFO>> lines_;
  std::vector<std::unique_ptr<Detail::BG_INFO>> backgrounds_;
  size_t nextBackground_ = 0;
  size_t queuedBackgrounds_ = 0;
  int backgroundStep_ = 0;
  bool stopped_ = false;
  std::unique_ptr<CreditBgmTask> music_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  bool packageAdded_ = false;
  bool tableLoaded_ = false;
  int rowCount_ = kDefaultRows;
  float lineHeight_ = kDefaultLineHeight;
};

}  // namespace Credit
