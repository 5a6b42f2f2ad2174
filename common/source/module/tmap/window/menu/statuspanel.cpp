#include "common/source/module/tmap/window/menu/statuspanel.h"

#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/window/menu/informationmessage.h"

namespace TMap {

// The screen's help ids, passed on to the map's help line when it runs.
class StatusPanel::LineSink final : public CommonLayout::InformationSink {
 public:
  int32_t SetMessageId(int32_t id) override {
    const TaskRegistry* root = GetRoot();
    auto* line =
        root != nullptr
            ? dynamic_cast<InformationMessage*>(root->FindTask(InformationMessage::kTypeId))
            : nullptr;
    if (line != nullptr) line->GetLine().SetMessageId(id);
    return id;
  }
};

StatusPanel::StatusPanel(Unit* unit, bool machinePage, uint8_t value, int32_t priority)
    : Task(kTypeId, true), value_(value) {
  if (unit == nullptr) return;
  Unit* shown = unit->GetRiderOrSelf();
  shown_ = shown;
  Open(shown->GetUnitRecord(), shown->GetCharacter(0), machinePage, priority);
}

StatusPanel::StatusPanel(Military::Member* member, bool machinePage, uint8_t value,
                         int32_t priority)
    : Task(kTypeId, true), value_(value) {
  if (member == nullptr) return;
  Open(member->getMachine(), member->getCharacter(0), machinePage, priority);
}

StatusPanel::~StatusPanel() {
  if (screen_ != nullptr) screen_->Close();
}

void StatusPanel::Open(Military::Machine* machine, Military::Character* pilot, bool machinePage,
                       int32_t priority) {
  sink_ = std::make_unique<LineSink>();
  screen_ = std::make_unique<CommonLayout::StatusBase>();
  screen_->Open(machine, pilot, sink_.get(), priority, !machinePage,
                CommonLayout::StatusBaseMode::kMap);
}

void StatusPanel::Initialize(const TaskParam& param) {
  (void)param;
  if (screen_ == nullptr) End();
}

void StatusPanel::Update(const TaskParam& param) {
  if (screen_ == nullptr) {
    End();
    return;
  }
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  Input::ClearMouseState(mouse);
  screen_->Update(param.buttons != nullptr ? *param.buttons : buttons,
                  param.mouse != nullptr ? *param.mouse : mouse, param.deltaTime);
  if (screen_->GetState() == CommonLayout::StatusBase::kEnded) End();
}

void StatusPanel::Draw(const TaskParam& param) {
  (void)param;
  if (screen_ != nullptr) screen_->Draw();
}

void StatusPanel::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (screen_ != nullptr) screen_->Close();
  screen_.reset();
}

void StatusPanel::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -2;
}

}  // namespace TMap
