#include "common/source/module/tmap/playerturn/select/moverangerender.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/system/drawing/texture.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/devicetexture.h"

namespace TMap {

namespace {

dav::Texture* FindSquareTexture(const char* name) {
  const ResourceManager* resources = FindResourceManager(GetRoot());
  const Drawing::Texture* texture =
      resources != nullptr ? resources->GetCommonTexture(name) : nullptr;
  return texture != nullptr ? texture->texture : nullptr;
}

}  // namespace

std::vector<MoveRangeRenderTask::Run> MoveRangeRenderTask::MakeRuns(std::vector<CellPos> cells) {
  std::stable_sort(cells.begin(), cells.end());
  std::vector<Run> runs;
  for (const CellPos& c : cells) {
    if (!runs.empty()) {
      Run& last = runs.back();
      if (last.first.y == c.y && last.first.x + last.length == c.x) {
        ++last.length;
        continue;
      }
    }
    runs.push_back({c, 1});
  }
  return runs;
}

MoveRangeRenderTask::MoveRangeRenderTask(const UnitMoveCalculation& calc) : Task(kTypeId, false) {
  std::vector<UnitMoveCalculation::Cell> cells;
  calc.CopyCells(&cells);
  std::array<std::vector<CellPos>, kKindCount> lists;
  // The overlay leaves the cells the unit can reach (to stop or to pass)
  // undarkened, in the calculation's order.
  std::vector<CellPos> reached;
  const Map* map = calc.GetMap();
  for (const UnitMoveCalculation::Cell& c : cells) {
    if (c.rest < 0) continue;
    if (c.state >= Map::kEntryFree && c.state <= Map::kEntryPassOnly) reached.push_back(c.GetPos());
    if (c.state == Map::kEntryFree || c.state == Map::kEntryOwnWarship) {
      lists[c.recoveryKind == 1 ? kHp : c.recoveryKind == 2 ? kEn : kNormal].push_back(c.GetPos());
    } else if (c.state == Map::kEntryPassOnly) {
      const Cell* mapCell = map != nullptr ? map->GetCell(c.GetPos()) : nullptr;
      if (mapCell == nullptr) continue;
      const bool shared =
          mapCell->occupant != nullptr && (mapCell->occupant->drawFlags & Unit::kDrawMoving) != 0;
      lists[shared ? kNormal : kPassOnly].push_back(c.GetPos());
    }
  }
  dark_ = std::make_unique<DarkRangeRenderer>(reached);
  dark_->priority = kDarkPriority;
  const float grid = GetMapConstants().gridSize;
  const char* names[kKindCount] = {"sq_move", "sq_move_01", "sq_move_02", "sq_move"};
  for (int k = 0; k < kKindCount; ++k) {
    runs_[k] = MakeRuns(std::move(lists[k]));
    dav::Texture* texture = FindSquareTexture(names[k]);
    for (const Run& run : runs_[k]) {
      auto sprite = std::make_unique<dav::Sprite3d>();
      if (texture != nullptr) {
        sprite->SetTexture(texture);
        // The square repeats once per cell of the run.
        const dav::math::Vector2 texels = sprite->size;
        sprite->SetTextureRect(0.0f, 0.0f, texels.x * run.length, texels.y);
      }
      sprite->SetPosition(run.first.x * grid, 0.0f, run.first.y * grid);
      sprite->size = {run.length * grid, grid};
      sprite->renderObject.priority = kSquarePriority;
      sprites_[k].push_back(std::move(sprite));
    }
  }
}

MoveRangeRenderTask::~MoveRangeRenderTask() = default;

void MoveRangeRenderTask::Update(const TaskParam& param) {
  phase_ += param.deltaTime;
  while (phase_ > 1.0f) phase_ -= 1.0f;
  const float* c = GetMapConstants().moveAreaColor;
  const float low = c[3];
  const float high = c[4];
  intensity_ = std::fabs(phase_ - 0.5f) * 2.0f * (high - low) + low;
}

void MoveRangeRenderTask::Draw(const TaskParam& param) {
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr) return;
  const MapConstants& k = GetMapConstants();
  const float i = intensity_;
  const float grey = static_cast<float>(static_cast<int32_t>(i * 200.0f) & 0xFF) / 255.0f;
  struct Tint {
    float r, g, b, a;
  };
  const Tint tints[kKindCount] = {
      {k.moveAreaColor[0], k.moveAreaColor[1], k.moveAreaColor[2], i},
      {k.moveAreaColorHp[0], k.moveAreaColorHp[1], k.moveAreaColorHp[2], k.moveAreaColorHp[3] * i},
      {k.moveAreaColorEn[0], k.moveAreaColorEn[1], k.moveAreaColorEn[2], k.moveAreaColorEn[3] * i},
      {0.627451f, 0.627451f, 0.627451f, grey}};
  for (int kind = 0; kind < kKindCount; ++kind) {
    for (const auto& sprite : sprites_[kind]) {
      // The drawer keeps the colour premultiplied by the alpha and marks
      // itself dirty only when it changes.
      sprite->SetColor(tints[kind].r, tints[kind].g, tints[kind].b, tints[kind].a);
      layer->Draw(sprite.get(), nullptr);
    }
  }
  dark_->Draw(param);
}

}  // namespace TMap
