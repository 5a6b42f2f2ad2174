#include "common/source/module/commonlayout/rangediagram.h"

#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"

namespace CommonLayout {

RangeDiagram::RangeDiagram()
    : layer_(dav::OffscreenLayer::Create(0.0f, 0.0f, kWidth, kHeight, false, false)) {}

RangeDiagram::~RangeDiagram() {
  if (layer_ != nullptr) dav::OffscreenLayer::Release(layer_);
}

std::vector<RangeDiagram::Cell> RangeDiagram::CellsOf(const Database::RangeShape& shape) {
  std::vector<Cell> cells;
  if (!shape) return cells;
  const int count = shape.GetCellCount();
  cells.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) cells.push_back(shape.GetCell(i));
  return cells;
}

dav::RectDrawer* RangeDiagram::Square(size_t index) {
  while (squares_.size() <= index) {
    auto square = std::make_unique<dav::RectDrawer>();
    square->size = {kSquare, kSquare};
    squares_.push_back(std::move(square));
  }
  return squares_[index].get();
}

void RangeDiagram::Draw(const std::vector<Cell>& footprint, const std::vector<Cell>& range) {
  used_ = 0;
  if (layer_ == nullptr) return;
  dav::Layer* layer = layer_->GetLayer();
  auto place = [&](const Cell& cell, float r, float g, float b) {
    dav::RectDrawer* square = Square(used_++);
    square->SetPosition(kOriginX + kPitch * cell.first, kOriginY + kPitch * cell.second);
    for (auto& corner : square->cornerColors.colors) {
      corner[0] = r;
      corner[1] = g;
      corner[2] = b;
      corner[3] = 1.0f;
    }
    square->MarkDirty();
    layer->Draw(square);
  };
  for (const Cell& cell : footprint) place(cell, 1.0f, 0.0f, 0.0f);
  for (const Cell& cell : range) place(cell, 1.0f, 1.0f, 1.0f);
  layer_->RequestDraw();
}

dav::Texture* RangeDiagram::GetTexture() const {
  return layer_ != nullptr ? layer_->GetTexture() : nullptr;
}

}  // namespace CommonLayout
