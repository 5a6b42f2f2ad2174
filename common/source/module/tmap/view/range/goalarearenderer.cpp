#include "common/source/module/tmap/view/range/goalarearenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/mapconstants.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {

namespace {

constexpr uint16_t kStageType = 103;
constexpr uint8_t kGoalAreaFilter = 1;
constexpr float kSplit = 0.5f;
// The free-placement frame overhangs its area by this much on each side.
constexpr float kOverhang = 2.0f;
// The free-placement pulse: 0.3 to 0.8 of the map objects' alpha, a wave
// every 2 s.
constexpr float kPulseBase = 0.3f;
constexpr float kPulseSwing = 0.25f;
constexpr float kGoalSlowest = 0.1f;
// The map objects' fade (the input states' dimming of pieces and marks);
// the map draws them at full strength.
constexpr float kMapObjectsFadeAlpha = 1.0f;

Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(kStageType)) : nullptr;
}

std::unique_ptr<dav::Sprite3dMiddleSplit3x3> MakeNinePatch(dav::Texture* texture, float x, float z,
                                                           float width, float depth) {
  auto sprite = std::make_unique<dav::Sprite3dMiddleSplit3x3>();
  if (texture != nullptr) sprite->SetTexture(texture);
  sprite->size = {width, depth};
  sprite->splitU = kSplit;
  sprite->splitV = kSplit;
  sprite->SetPosition(x, 0.0f, z);
  sprite->textureBinding.minFilter = kGoalAreaFilter;
  sprite->textureBinding.magFilter = kGoalAreaFilter;
  sprite->renderObject.priority = RangePriority::kGoalArea;
  sprite->SetColor(0.0f, 0.0f, 0.0f, 0.0f);
  sprite->MarkDirty();
  return sprite;
}

}  // namespace

// ---- goal area ----

GoalAreaRangeRenderer::GoalAreaRangeRenderer(int32_t mapIndex,
                                             const std::vector<std::pair<uint8_t, uint8_t>>& cells,
                                             const float (&colour)[4], std::string name)
    : colour_{colour[0], colour[1], colour[2], colour[3]},
      name_(std::move(name)),
      speed_(std::max(GetMapConstants().goalAreaSpeed, kGoalSlowest)),
      mapIndex_(mapIndex) {
  SetTypeId(kTypeId);
  priority = RangePriority::kGoalArea;
  std::vector<CellPos> sorted;
  sorted.reserve(cells.size());
  for (const auto& [x, y] : cells) sorted.push_back(CellPos{x, y});
  SortCells(sorted);
  if (sorted.empty()) return;
  // A rectangle: the leading row gives the width, every cell follows in
  // reading order, and there are width x height of them (a list that
  // stops short of the last row's end is no rectangle: a whole sprite
  // would cover cells that are not in the area).
  const CellPos first = sorted.front();
  size_t width = 0;
  while (width < sorted.size() && sorted[width].y == first.y) ++width;
  bool whole = sorted.size() % width == 0;
  for (size_t i = 0; whole && i < sorted.size(); ++i) {
    whole = sorted[i].x == first.x + static_cast<int32_t>(i % width) &&
            sorted[i].y == first.y + static_cast<int32_t>(i / width);
  }
  if (whole) {
    const size_t height = sorted.size() / width;
    const float grid = GetMapConstants().gridSize;
    sprite_ = MakeNinePatch(RangeDraw::CommonTexture("target spot_01"),
                            static_cast<float>(first.x) * grid, static_cast<float>(first.y) * grid,
                            static_cast<float>(width) * grid, static_cast<float>(height) * grid);
    return;
  }
  SetCells(sorted);
}

GoalAreaRangeRenderer::~GoalAreaRangeRenderer() = default;

void GoalAreaRangeRenderer::AddRun(int32_t x, int32_t y, int32_t count) {
  auto rect = RangeDraw::MakeRunRect(x, y, count);
  rect->SetColor(colour_[0], colour_[1], colour_[2], colour_[3]);
  rect->renderObject.priority = RangePriority::kGoalArea;
  runRects_.push_back(std::move(rect));
}

void GoalAreaRangeRenderer::Update(const TaskParam& param) {
  timer_ += param.deltaTime;
  float a = 0.0f;
  if (fadingOut_) {
    a = 1.0f - 2.0f * timer_ / speed_;
    if (timer_ > speed_ * 0.5f) {
      a = 0.0f;
      End();
    }
  } else {
    const float(&set)[5] = GetMapConstants().goalAreaColor;
    const float low = set[3];
    const float high = set[4];
    a = (std::cos(speed_ * timer_ * 2.0f * std::numbers::pi_v<float>) + 1.0f) * (high - low) + low;
  }
  a = std::clamp(a, 0.0f, 1.0f);
  colour_[3] = a;
  if (sprite_ != nullptr) {
    sprite_->SetColor(colour_[0], colour_[1], colour_[2], a);
  } else {
    for (const auto& rect : runRects_) rect->SetColor(colour_[0], colour_[1], colour_[2], a);
  }
}

GoalAreaRangeRenderer* GoalAreaRangeRenderer::Find(std::string_view name) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  for (const auto* list : {&root->GetNewTasks(), &root->GetLiveTasks()}) {
    for (Task* task : *list) {
      auto* area = dynamic_cast<GoalAreaRangeRenderer*>(task);
      if (area != nullptr && area->GetState() != kEnded && area->name_ == name) return area;
    }
  }
  return nullptr;
}

GoalAreaRangeRenderer* GoalAreaRangeRenderer::Create(
    int32_t mapIndex, const std::string& name,
    const std::vector<std::pair<uint8_t, uint8_t>>& cells, const float (&colour)[4], bool hidden) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  auto* area = new GoalAreaRangeRenderer(mapIndex, cells, colour, name);
  if (hidden) area->flags |= kFlagHidden;
  root->AddTask(area, kPriorityLast);
  return area;
}

void GoalAreaRangeRenderer::StartFadeOut() {
  fadingOut_ = true;
  timer_ = (1.0f - colour_[3]) * speed_ * 0.5f;
}

void GoalAreaRangeRenderer::Draw(const TaskParam& param) {
  (void)param;
  if (IsHidden()) return;
  const Stage* stage = FindStage();
  if (stage == nullptr || stage->GetCurrentMapIndex() != mapIndex_) return;
  ++drawCount_;
  if (sprite_ != nullptr) {
    RangeDraw::ToDefaultLayer(sprite_.get());
    return;
  }
  for (const auto& rect : runRects_) RangeDraw::ToDefaultLayer(rect.get());
}

// ---- free-placement areas ----

AnyPositionMoveAreaRangeRenderer::AnyPositionMoveAreaRangeRenderer(Map* map) {
  SetTypeId(kTypeId);
  priority = RangePriority::kGoalArea;
  texture = RangeDraw::CommonTexture("target_spot");
  Rebuild(map);
}

AnyPositionMoveAreaRangeRenderer::~AnyPositionMoveAreaRangeRenderer() = default;

void AnyPositionMoveAreaRangeRenderer::Rebuild(Map* map) {
  sprites_.clear();
  areaColours_.clear();
  map_ = map;
  if (map == nullptr) return;
  std::vector<const MapOtherSettings*> records;
  map->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &records);
  const float grid = GetMapConstants().gridSize;
  for (const MapOtherSettings* record : records) {
    const auto* area = static_cast<const MapOtherSettings::AnyPositionMoveInfo*>(record);
    // The record's leading word is the label of the boarding command that
    // takes a unit there (the command menu reads it), so the area belongs
    // to the map it is read with: shown while that map is enabled and the
    // rectangle lies on it.
    if (!map->IsEnabled() ||
        !map->IsRectInside(area->value16, area->value17, area->value18, area->value19)) {
      continue;
    }
    auto sprite = MakeNinePatch(texture, static_cast<float>(area->value16) * grid - kOverhang,
                                static_cast<float>(area->value17) * grid - kOverhang,
                                static_cast<float>(area->value18) * grid + 2.0f * kOverhang,
                                static_cast<float>(area->value19) * grid + 2.0f * kOverhang);
    sprites_.push_back(std::move(sprite));
    areaColours_.push_back({area->color[0], area->color[1], area->color[2], area->color[3]});
  }
}

void AnyPositionMoveAreaRangeRenderer::Update(const TaskParam& param) {
  if (sprites_.empty()) {
    End();
    return;
  }
  if (const Stage* stage = FindStage(); stage != nullptr && stage->GetCurrentMap() != map_) {
    Rebuild(stage->GetCurrentMap());
    if (sprites_.empty()) {
      End();
      return;
    }
  }
  timer_ += param.deltaTime;
  pulse_ = ((std::cos(std::numbers::pi_v<float> * timer_) + 1.0f) * kPulseSwing + kPulseBase) *
           kMapObjectsFadeAlpha;
  for (size_t i = 0; i < sprites_.size(); ++i) {
    const auto& c = areaColours_[i];
    sprites_[i]->SetColor(c[0], c[1], c[2], pulse_);
  }
}

void AnyPositionMoveAreaRangeRenderer::Draw(const TaskParam& param) {
  (void)param;
  if (IsHidden()) return;
  for (const auto& sprite : sprites_) RangeDraw::ToDefaultLayer(sprite.get());
}

}  // namespace TMap
