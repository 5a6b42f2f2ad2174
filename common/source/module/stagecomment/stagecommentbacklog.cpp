#include "common/source/module/stagecomment/stagecommentbacklog.h"

#include <utility>

namespace StageComment {

Backlog::Backlog(bool closingTalk, CommonLayout::Backlog::MovieCallback movie)
    : BacklogTask(true, closingTalk, std::move(movie), nullptr) {}

void Backlog::AddStageTalk(const Database::SpecId* speaker, uint8_t colour, int32_t messageId) {
  GetLog().AddTalk(speaker, colour, GetTalkTable(), messageId);
}

}  // namespace StageComment
