#include "common/source/module/commonlayout/screencover.h"

#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace CommonLayout {

ScreenCover::ScreenCover() = default;
ScreenCover::~ScreenCover() = default;

void ScreenCover::Draw(int32_t priority, float alpha, float threshold) {
  if (alpha <= threshold) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  if (rect_ == nullptr) rect_ = std::make_unique<dav::RectDrawer>();
  rect_->size = {kWidth, kHeight};
  rect_->SetPosition(0.0f, 0.0f);
  rect_->renderObject.priority = priority;
  for (float(&corner)[4] : rect_->cornerColors.colors) {
    corner[0] = corner[1] = corner[2] = 0.0f;
    corner[3] = alpha;
  }
  rect_->MarkDirty();
  layer->Draw(rect_.get());
}

}  // namespace CommonLayout
