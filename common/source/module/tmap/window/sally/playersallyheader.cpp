#include "common/source/module/tmap/window/sally/playersallyheader.h"

#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace TMap {

PlayerSallyHeader::PlayerSallyHeader() : Task(kTypeId, false) {}

PlayerSallyHeader::~PlayerSallyHeader() {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
}

void PlayerSallyHeader::Initialize(const TaskParam& param) {
  (void)param;
  package_.Request();
}

void PlayerSallyHeader::SetNodeAlpha(const char* node, float alpha) {
  if (LayoutAnime::LayAniPackage* package = GetPackage()) {
    package->GetNodeBase(kLayoutName, node)->SetAlpha(alpha, false);
  }
}

void PlayerSallyHeader::StartFade(int32_t id, float seconds, float from, float to) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (TimingParameterFloat* timing =
          root->CreateTimingFloat(id, 0.0f, seconds, this, false, true)) {
    timing->from = from;
    timing->to = to;
  }
}

void PlayerSallyHeader::Update(const TaskParam& param) {
  (void)param;
  switch (state) {
    case 0: {
      // A layout that cannot be had leaves the banner blank; the phase
      // goes on without it.
      if (package_.Poll() == SallyLayoutPackage::kLoading) return;
      if ((flags & kFlagSetUp) == 0) {
        flags |= kFlagSetUp;
        if (LayoutAnime::LayAniPackage* package = GetPackage()) {
          LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayoutName, kRootNode);
          root->SetAlpha(0.0f, false);
          root->SetPriority(kRootPriority, false);
          package->GetNodeBase(kLayoutName, kStageStartNode)->SetAlpha(0.0f, false);
        }
      }
      state = 1;
      break;
    }
    case 1:
      StartFade(kTimingIn, kFadeInSeconds, 0.0f, 1.0f);
      state = 2;
      break;
    case 2:
    case 3:
      ++state;
      break;
    case 4:
      break;
    case 5:
      StartFade(kTimingOut, kFadeSeconds, 1.0f, 0.0f);
      state = 6;
      break;
    case 6: {
      TaskRegistry* root = GetRoot();
      if (root == nullptr || !root->IsTimingActive(kTimingOut, this)) state = 7;
      break;
    }
    case 7:
      End();
      break;
    default:
      break;
  }
}

void PlayerSallyHeader::OnTiming(TimingParameter* timing) {
  auto* fade = dynamic_cast<TimingParameterFloat*>(timing);
  if (fade == nullptr) return;
  switch (timing->key.id) {
    case kTimingIn:
    case kTimingOut:
      SetNodeAlpha(kRootNode, fade->GetValue());
      break;
    case kTimingPromptIn:
    case kTimingPromptOut:
      SetNodeAlpha(kStageStartNode, fade->GetValue());
      break;
    default:
      break;
  }
}

void PlayerSallyHeader::SetStageStartVisible(bool show) {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr || IsStageStartVisible() == show) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  // Only the prompt's own fades stop: the banner's fade in or out goes on
  // (stopping it would leave the banner part-faded for the whole phase).
  root->StopTiming(kTimingPromptIn, this);
  root->StopTiming(kTimingPromptOut, this);
  flags = static_cast<uint8_t>(show ? flags | kFlagStageStart : flags & ~kFlagStageStart);
  const float from = package->GetNodeBase(kLayoutName, kStageStartNode)->GetColor().a;
  StartFade(show ? kTimingPromptIn : kTimingPromptOut, kFadeSeconds, from, show ? 1.0f : 0.0f);
}

void PlayerSallyHeader::Draw(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->FindTask(TaskType::kStatusPanel) != nullptr) return;
  package->Draw();
}

void PlayerSallyHeader::Terminate(const TaskParam& param) {
  package_.Release();
  Task::Terminate(param);
}

}  // namespace TMap
