#include "common/source/module/topmenu/topprofannounce.h"

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TopMenu {
namespace {

constexpr int kStepAnimation = 1;
constexpr int kSameAnimation = 2;

}  // namespace

void TopProfAnnounce::SetNumber(const char* node, uint32_t value) {
  if (auto* text = package_->GetNodeText(kLayout, node))
    text->SetText(Language::ToFullWidthNumber(static_cast<int32_t>(value), 0, false, false).c_str(),
                  true);
}

void TopProfAnnounce::Start() {
  state_ = kShowing;
  package_ = Task() != nullptr ? Task()->GetPackage() : nullptr;
  if (package_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  BriefingBuffer::UserWarRecord& record = BriefingBuffer::GetUserWarRecord();
  record.CountUnitProfiles();
  record.CountWarshipProfiles();
  record.CountCharacterProfiles();
  record.UpdateCompleteRates();
  rate_ = record.GetCompleteRate(false);
  const uint32_t last = GameFlags::GetWord(kRateWord);
  if (last == 0) {
    GameFlags::SetWord(kRateWord, rate_);
    state_ = kFinished;
    return;
  }
  if (last >= kFullRate) {
    state_ = kFinished;
    return;
  }
  package_->SetVisible(true, kLayout);
  if (auto* root = package_->GetNodeBase(kLayout, "Root")) root->SetPriority(kRootPriority, true);
  if (rate_ == last) {
    package_->SetAnime(kSameAnimation, kLayout, 0.0f, true, false, 1.0f, false);
    SetNumber("CurrentNum", rate_);
  } else {
    package_->SetAnime(kStepAnimation, kLayout, 0.0f, true, false, 1.0f, false);
    SetNumber("CurrentNum", last);
    SetNumber("NextNum", rate_);
    SetNumber("NextNumFlash", rate_);
    GameFlags::SetWord(kRateWord, rate_);
  }
}

void TopProfAnnounce::Update(BriefingTask::BriefingTaskParam*) {
  if (state_ == kFinished) {
    EndTask(kSelf, -1);
    return;
  }
  if (!package_->IsAnimePlaying(kLayout)) state_ = kFinished;
}

void TopProfAnnounce::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayout);
}

}  // namespace TopMenu
