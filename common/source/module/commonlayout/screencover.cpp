#include "common/source/module/commonlayout/screencover.h"

#include <algorithm>
#include <cmath>

#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace CommonLayout {

ScreenCover::ScreenCover() = default;
ScreenCover::~ScreenCover() = default;

void ScreenCover::SetColour(float red, float green, float blue) {
  const float given[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i)
    colour_[i] = std::isnan(given[i]) ? 0.0f : std::clamp(given[i], 0.0f, 1.0f);
}

void ScreenCover::Draw(int32_t priority, float alpha, float threshold) {
  if (alpha <= threshold) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  if (rect_ == nullptr) rect_ = std::make_unique<dav::RectDrawer>();
  rect_->size = {kWidth, kHeight};
  rect_->SetPosition(0.0f, 0.0f);
  rect_->renderObject.priority = priority;
  for (float(&corner)[4] : rect_->cornerColors.colors) {
    corner[0] = colour_[0];
    corner[1] = colour_[1];
    corner[2] = colour_[2];
    corner[3] = alpha;
  }
  rect_->MarkDirty();
  layer->Draw(rect_.get());
}

}  // namespace CommonLayout
