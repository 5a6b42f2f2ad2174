#include "common/source/module/commonlayout/backlogtask.h"

#include <utility>

#include "common/source/system/input/inputstate.h"

namespace CommonLayout {

BacklogTask::BacklogTask(bool stageTalk, bool continueStage, Backlog::MovieCallback movie,
                         Backlog::SecondCallback second)
    : log_(Backlog::kPriority, stageTalk), movie_(std::move(movie)), second_(std::move(second)) {
  if (!continueStage) Backlog::ClearHeldEntries();
  log_.RestoreEntries();
}

BacklogTask::~BacklogTask() = default;

void BacklogTask::AddTalk(const Database::SpecId* speaker, uint8_t colour, int32_t table,
                          int32_t messageId) {
  log_.AddEntry(
      Backlog::kTalk,
      Backlog::Line{.speaker = speaker, .colour = colour, .table = table, .messageId = messageId});
}

void BacklogTask::AddMovie(int32_t first, int32_t second) {
  log_.AddEntry(Backlog::kMovie, Backlog::Line{.movieFirst = first, .movieSecond = second});
}

void BacklogTask::AddTelop(int32_t nameId, const Database::SpecId* speaker, int32_t table,
                           int32_t messageId, uint8_t colour) {
  log_.AddEntry(Backlog::kTelop, Backlog::Line{.speaker = speaker,
                                               .colour = colour,
                                               .table = table,
                                               .messageId = messageId,
                                               .extra = nameId});
}

void BacklogTask::AddOwnCharacterTalk(uint16_t poolIndex, uint8_t colour, int32_t table,
                                      int32_t messageId) {
  log_.AddEntry(
      Backlog::kOwnCharacterTalk,
      Backlog::Line{
          .colour = colour, .table = table, .messageId = messageId, .speakerIndex = poolIndex});
}

void BacklogTask::AddSceneMark() { log_.AddEntry(Backlog::kSceneMark, Backlog::Line{}); }

void BacklogTask::Start() { log_.LoadLayout(movie_, second_); }

void BacklogTask::Update(const TaskUpdateParam& param) {
  static const Input::ButtonState kNoButtons{};
  Input::MouseState noMouse;
  Input::ClearMouseState(noMouse);
  showing_ = log_.Update(param.deltaTime, param.buttons != nullptr ? *param.buttons : kNoButtons,
                         param.mouse != nullptr ? *param.mouse : noMouse);
}

}  // namespace CommonLayout
