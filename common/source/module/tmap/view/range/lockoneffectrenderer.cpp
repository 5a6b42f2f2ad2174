#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "engine/drawer/drawer3d.h"

namespace TMap {

namespace {
// The frame's width as a part of a cell, and its draw priority (above the
// range outlines).
constexpr float kLockonFrameWidth = 0.08f;
constexpr int32_t kLockonPriority = RangePriority::kCommandOutlines + 1;
// The pulse swings the opacity between these.
constexpr float kLockonLowAlpha = 0.45f;
constexpr float kTwoPi = 6.2831853f;

void DrawBar(float x, float z, float w, float d, const std::array<float, 4>& c, float alpha) {
  dav::RectDrawer3d bar;
  bar.SetPosition(x, 0.0f, z);
  bar.size = {w, d};
  bar.SetColor(c[0], c[1], c[2], c[3] * alpha);
  bar.renderObject.priority = kLockonPriority;
  RangeDraw::ToDefaultLayer(&bar);
}
}  // namespace

LockonEffectRenderer::LockonEffectRenderer(std::vector<Unit*> units,
                                           const std::array<float, 4>& colour)
    : Task(TaskType::kNone, false), units_(std::move(units)), colour_(colour) {}

LockonEffectRenderer::LockonEffectRenderer(std::vector<Unit*> units)
    : LockonEffectRenderer(std::move(units), kDefaultColour) {}

void LockonEffectRenderer::Update(const TaskParam& param) {
  time_ = std::fmod(time_ + param.deltaTime, kPulseSeconds);
  const float wave = 0.5f + 0.5f * std::cos(time_ / kPulseSeconds * kTwoPi);
  pulse_ = kLockonLowAlpha + (1.0f - kLockonLowAlpha) * wave;
}

void LockonEffectRenderer::Draw(const TaskParam& param) {
  (void)param;
  if (hidden_) return;
  const float grid = GetMapConstants().gridSize;
  const float width = grid * kLockonFrameWidth;
  for (const Unit* unit : units_) {
    if (unit == nullptr || unit->map == nullptr || unit->placement != Unit::kPlaced ||
        (unit->drawFlags & Unit::kDrawVisible) == 0) {
      continue;
    }
    CellPos low;
    CellPos high;
    unit->GetOccupiedBounds(&low, &high);
    if (low.x > high.x) low = high = unit->cell;
    const float x0 = low.x * grid;
    const float z0 = low.y * grid;
    const float w = (high.x - low.x + 1) * grid;
    const float d = (high.y - low.y + 1) * grid;
    DrawBar(x0, z0, w, width, colour_, pulse_);
    DrawBar(x0, z0 + d - width, w, width, colour_, pulse_);
    DrawBar(x0, z0 + width, width, d - 2.0f * width, colour_, pulse_);
    DrawBar(x0 + w - width, z0 + width, width, d - 2.0f * width, colour_, pulse_);
  }
}

void LockonEffectRenderer::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -2;
}

void LockonEffectRenderer::SetUnits(std::vector<Unit*> units, const std::array<float, 4>& colour) {
  units_ = std::move(units);
  colour_ = colour;
  time_ = 0.0f;
}

void LockonEffectRenderer::AddUnits(const std::vector<Unit*>& units) {
  for (Unit* unit : units) {
    if (!Marks(unit)) units_.push_back(unit);
  }
}

bool LockonEffectRenderer::Marks(const Unit* unit) const {
  return unit != nullptr && std::find(units_.begin(), units_.end(), unit) != units_.end();
}

void LockonEffectRenderer::SetHidden(bool hidden) {
  if (hidden_ && !hidden) time_ = 0.0f;
  hidden_ = hidden;
}

}  // namespace TMap
