#include "common/source/module/briefing/briefingtask/screenfade.h"

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace BriefingTask {
namespace {

constexpr int32_t kFadeGroup = 0;

}  // namespace

ScreenFade::ScreenFade(int32_t priority)
    : priority_(priority),
      ipo_(std::make_unique<BriefingIPOGroupManager>()),
      rect_(std::make_unique<dav::RectDrawer>()) {
  ipo_->CreateGroup(kFadeGroup, 0.0f);
  ipo_->AddInterpolation(kFadeGroup, kCurveLinear, 0.0f, 1.0f, false);
}

ScreenFade::~ScreenFade() = default;

void ScreenFade::Start(bool fadeIn, float duration, bool white) {
  white_ = white;
  ipo_->ResetInterpolation(kFadeGroup, 0, kCurveLinear, 0.0f, duration, false);
  ipo_->StartIPO(kFadeGroup, 0.0f, !fadeIn);
}

bool ScreenFade::IsDone() const { return ipo_->IsEnd(kFadeGroup); }

float ScreenFade::GetAlpha() const { return ipo_->CalcIPO(kFadeGroup, 0, 1.0f, 0.0f); }

void ScreenFade::Update(float deltaTime) { ipo_->Update(deltaTime); }

void ScreenFade::Draw() {
  const float alpha = GetAlpha();
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (alpha <= 0.0f || layer == nullptr || layer->scene == nullptr) return;
  const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  const float c = white_ ? 1.0f : 0.0f;
  rect_->size = {screen.width, screen.height};
  rect_->SetPosition(0.0f, 0.0f);
  rect_->renderObject.priority = priority_;
  for (float(&corner)[4] : rect_->cornerColors.colors) {
    corner[0] = c;
    corner[1] = c;
    corner[2] = c;
    corner[3] = alpha;
  }
  rect_->MarkDirty();
  layer->Draw(rect_.get());
}

}  // namespace BriefingTask
