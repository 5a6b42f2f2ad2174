#pragma once
// The stage talk's dialogue log: a task under the stage talk's task that
// owns its log (stage talk view). The opening talk begins the stage's log
// and stashes it for the map; the closing talk takes what the map stashed.
// Talk lines are logged against the stage talk's text table, or the series
// ending's while one plays.

#include "common/source/module/commonlayout/backlogtask.h"

namespace StageComment {

class Backlog final : public CommonLayout::BacklogTask {
 public:
  static constexpr const char* kTaskName = "StageComment::Backlog";
  static constexpr int32_t kStageTalkTable = 3;
  static constexpr int32_t kSeriesEndingTable = 4;

  // The closing talk continues the stage's log; the opening talk begins it.
  explicit Backlog(bool closingTalk, CommonLayout::Backlog::MovieCallback movie = nullptr);

  // While a series ending plays, its lines come from the ending's tables.
  void SetSeriesEnding(bool playing) { seriesEnding_ = playing; }
  int32_t GetTalkTable() const { return seriesEnding_ ? kSeriesEndingTable : kStageTalkTable; }
  // A talk line of the stage talk.
  void AddStageTalk(const Database::SpecId* speaker, uint8_t colour, int32_t messageId);

 private:
  bool seriesEnding_ = false;
};

}  // namespace StageComment
