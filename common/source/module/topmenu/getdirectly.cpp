#include "common/source/module/topmenu/getdirectly.h"

#include <utility>

#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/commonlayout/screencover.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/groupdispatch/capturelist.h"
#include "common/source/module/topmenu/newgetinfo.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/system/task/basetaskhandler.h"

namespace TopMenu {
namespace {

// A machine is filed by its machine spec's own id; option parts (and ids
// the spec table does not know) as they are.
Database::SpecId RecordId(const Database::SpecId& id) {
  if (Briefing::BBCaptureList::IsOptionPart(id)) return id;
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  return spec ? spec.GetId() : id;
}

}  // namespace

TopMenuGetDirectly::TopMenuGetDirectly()
    : records_(std::make_shared<CommonLayout::FilingCaptureList::Snapshot>()) {}

TopMenuGetDirectly::~TopMenuGetDirectly() = default;

void TopMenuGetDirectly::Start() {
  state_ = kRunning;
  std::vector<Database::SpecId>& pending = PendingDirectAcquisitions();
  if (pending.empty()) {
    state_ = kFinished;
    return;
  }
  records_ = std::make_shared<CommonLayout::FilingCaptureList::Snapshot>();
  for (const Database::SpecId& id : pending)
    records_->push_back(BriefingBuffer::BBCaptureID{RecordId(id), 1, {}});
  pending.clear();
  panel_ = std::make_unique<GroupDispatch::GroupDispatchCaptureList>(kPanelPriority, nullptr);
  panel_->SetCaptures(records_);
  cover_ = std::make_unique<CommonLayout::ScreenCover>();
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetBackgroundCode(kHelpCode);
}

void TopMenuGetDirectly::Update(BriefingTask::BriefingTaskParam* param) {
  if (state_ == kFinished) {
    EndTask(kSelf, -1);
    return;
  }
  const TaskUpdateParam frame = BriefingTask::FrameParam(param);
  if (panel_->Update(&frame)) return;
  state_ = kFinished;
  Deliver();
}

void TopMenuGetDirectly::Deliver() {
  // A panel that never opened (its package is missing) let the player
  // choose nothing: everything waits for the next visit instead of being
  // lost to a full list.
  const bool chosen = panel_->GetState() == CommonLayout::CaptureList::kFinished;
  for (const BriefingBuffer::BBCaptureID& record : *records_) {
    if (record.id.IsNone()) continue;
    if (!chosen) {
      PendingDirectAcquisitions().push_back(record.id);
      continue;
    }
    // What the list still does not take waits for the next visit.
    if (Briefing::BBCaptureList::AddListDirect(record.id) >= 0) {
      Briefing::ProfileListUnits::AddList(record.id);
    } else if (IsStorableCapture(record.id)) {
      PendingDirectAcquisitions().push_back(record.id);
    }
  }
}

void TopMenuGetDirectly::Draw() {
  if (panel_ == nullptr) return;
  const float fade = panel_->GetFadeRate();
  if (fade > 0.0f) cover_->Draw(kCoverPriority, kCoverAlpha * fade);
  panel_->Draw();
}

}  // namespace TopMenu
