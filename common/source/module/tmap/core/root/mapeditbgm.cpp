#include "common/source/module/tmap/core/root/mapeditbgm.h"

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/editbgm/editbgmtask.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"

namespace TMap {
namespace {

// The system menu's music editor command.
constexpr uint16_t kSystemEditBgm = 23;

}  // namespace

EditBgm::EditBgm() : Task(kType, true) {}
EditBgm::~EditBgm() = default;

void EditBgm::Initialize(const TaskParam& param) {
  (void)param;
  stageMusic_ = Sound::Specific::GetBgm().CurrentTrack();
  editor_ = std::make_unique<EditBGM::EditBGMTask>(true, MapHelpLine());
  editor_->Start();
}

void EditBgm::Update(const TaskParam& param) {
  if (editor_ == nullptr) return;
  editor_->Update(TaskUpdateParam{param.buttons, param.mouse, param.deltaTime});
  if (!editor_->IsEnded()) return;
  editor_->End();
  editor_.reset();
  ResumeStageMusic();
  End();
}

void EditBgm::Draw(const TaskParam& param) {
  (void)param;
  if (editor_ != nullptr) editor_->Draw();
}

void EditBgm::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (editor_ != nullptr) editor_->End();
  editor_.reset();
}

void EditBgm::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = CommonLayout::InformationMessage::kKeep;
}

void EditBgm::ResumeStageMusic() const {
  // The editor may have changed the assignment itself: it is played as it
  // is now.
  if (UserBgm::PlaySlot(UserBgm::GetCurrentSlot(), false) >= 0) return;
  if (stageMusic_ < 0) return;
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = kMusicFade;
  bgm.Play(stageMusic_);
  bgm.PopParams();
}

void InstallEditBgmCommand() {
  MapControllerOperation::SetCommandTaskFactory(
      kSystemEditBgm, [](Unit*, Unit*, uintptr_t) -> Task* { return new EditBgm; });
}

}  // namespace TMap
