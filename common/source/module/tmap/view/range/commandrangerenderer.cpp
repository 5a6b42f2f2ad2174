#include "common/source/module/tmap/view/range/commandrangerenderer.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/splitsprite.h"

namespace TMap {

namespace {

constexpr float kCmdPulseSeconds = 1.0f;
constexpr float kCmdFadeSeconds = 0.1f;
constexpr uint8_t kCmdLinearFilter = 1;
constexpr int kCmdAdditiveBlend = 2;
// Outlines: 8 units wide, centred on the cell edge, 4 past each end.
constexpr float kCmdOutlineWidth = 8.0f;
constexpr float kCmdOutlineOverhang = 4.0f;
// Ripples: three rings 0.2 s apart, each growing over 2 s.
constexpr float kCmdRippleDelay = 0.2f;
constexpr float kCmdRippleSeconds = 2.0f;
constexpr float kCmdRippleShade = 0.8f;
constexpr float kCmdRippleFallbackSize = 64.0f;
// Outline brightness: 0.25 steady plus 0.75 of the pulse.
constexpr float kCmdOutlineBase = 0.25f;
constexpr float kCmdOutlinePulse = 0.75f;
// The whole-map fill reaches two cells past the view; its edges are 12
// units wide, centred on the border, 1.2 units past each end.
constexpr float kCmdAllMarginCells = 2.0f;
constexpr float kCmdEdgeEndLength = 10.0f;
constexpr float kCmdEdgeWidth = 12.0f;
constexpr float kCmdEdgeOverhang = 1.2f;

Map* RangeCurrentMap() {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

RangeColorSet RangeScaledColour(const float* set, float scale) {
  RangeColorSet c{};
  if (set == nullptr) return c;
  c = {set[0], set[1], set[2], set[3] * scale, set[4] * scale};
  return c;
}

void SetCommandRangeStencil(dav::DrawerBase& drawer) {
  RangeDraw::SetStencil(drawer, Stencil::kGreaterEqual, 1, 0x7F, Stencil::kKeep, Stencil::kReplace,
                        Stencil::kReplace);
}

std::unique_ptr<dav::Sprite3d> MakeRangeOutline(dav::Texture* texture, bool horizontal, float x,
                                                float z, float grid) {
  auto sprite = std::make_unique<dav::Sprite3d>();
  if (texture != nullptr) sprite->SetTexture(texture);
  if (horizontal) {
    sprite->SetTextureRect(2.0f, 28.0f, 62.0f, 36.0f);
    sprite->size = {grid + kCmdOutlineWidth, kCmdOutlineWidth};
  } else {
    sprite->SetTextureRect(28.0f, 2.0f, 36.0f, 62.0f);
    sprite->size = {kCmdOutlineWidth, grid + kCmdOutlineWidth};
  }
  sprite->textureBinding.minFilter = kCmdLinearFilter;
  sprite->textureBinding.magFilter = kCmdLinearFilter;
  sprite->SetBlendMode(kCmdAdditiveBlend);
  sprite->SetPosition(x, 0.0f, z);
  sprite->renderObject.priority = RangePriority::kCommandOutlines;
  SetCommandRangeStencil(*sprite);
  return sprite;
}

void StartRangeTiming(TimingManager::Listener* listener, int32_t id, float seconds, bool loop) {
  if (TaskRegistry* root = GetRoot()) root->StartTiming(id, 0.0f, seconds, listener, loop, false);
}

void CancelRangeTimings(const TimingManager::Listener* listener) {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(listener);
}

}  // namespace

CommandRangeRenderer::CommandRangeRenderer(const std::vector<CellPos>& cells, const float* colorSet,
                                           Unit* owner, float scale)
    : owner_(owner), scale_(scale), colour_(RangeScaledColour(colorSet, scale)) {
  ripple_ = RangeDraw::CommonTexture("ripple");
  outlineH_ = RangeDraw::CommonTexture("outlineH");
  outlineV_ = RangeDraw::CommonTexture("outlineV");
  if (!cells.empty()) {
    cells_ = cells;
    SortCells(cells_);
    BuildRuns(cells_);
    BuildRipples(cells);
    BuildOutlines(cells_);
  }
  StartTimings();
  dark_ = std::make_unique<DarkRangeRenderer>(cells);
}

CommandRangeRenderer::CommandRangeRenderer(Unit* owner, const std::vector<CellPos>& cells,
                                           float scale)
    : CommandRangeRenderer(cells, GetUnitRangeColor(owner), owner, scale) {}

CommandRangeRenderer::~CommandRangeRenderer() {
  // An owner that deletes the renderer itself never ends it: its timings
  // must not outlive it.
  CancelRangeTimings(this);
}

void CommandRangeRenderer::StartTimings() {
  StartRangeTiming(this, kTimingPulse, kCmdPulseSeconds, true);
  StartRangeTiming(this, kTimingFade, kCmdFadeSeconds, false);
}

void CommandRangeRenderer::BuildRuns(const std::vector<CellPos>& sorted) {
  // The same split as SetCells, kept here: the base's AddRun belongs to
  // the owners of plain run lists.
  size_t i = 0;
  while (i < sorted.size()) {
    size_t j = i + 1;
    while (j < sorted.size() && sorted[j].y == sorted[i].y &&
           sorted[j].x == static_cast<int16_t>(sorted[j - 1].x + 1)) {
      ++j;
    }
    auto rect = RangeDraw::MakeRunRect(sorted[i].x, sorted[i].y, static_cast<int32_t>(j - i));
    rect->renderObject.priority = RangePriority::kCommandRuns;
    SetCommandRangeStencil(*rect);
    runRects_.push_back(std::move(rect));
    i = j;
  }
}

void CommandRangeRenderer::BuildOutlines(const std::vector<CellPos>& sorted) {
  const float grid = GetMapConstants().gridSize;
  const auto contains = [&](int32_t x, int32_t y) {
    const CellPos c{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    return std::binary_search(sorted.begin(), sorted.end(), c, [](CellPos a, CellPos b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
  };
  for (const CellPos& c : sorted) {
    const float left = c.x * grid;
    const float top = c.y * grid;
    if (!contains(c.x, c.y - 1)) {
      horizontalOutlines_.push_back(MakeRangeOutline(outlineH_, true, left - kCmdOutlineOverhang,
                                                     top - kCmdOutlineOverhang, grid));
    }
    if (!contains(c.x + 1, c.y)) {
      verticalOutlines_.push_back(MakeRangeOutline(
          outlineV_, false, left + grid - kCmdOutlineOverhang, top - kCmdOutlineOverhang, grid));
    }
    if (!contains(c.x, c.y + 1)) {
      horizontalOutlines_.push_back(MakeRangeOutline(outlineH_, true, left - kCmdOutlineOverhang,
                                                     top + grid - kCmdOutlineOverhang, grid));
    }
    if (!contains(c.x - 1, c.y)) {
      verticalOutlines_.push_back(MakeRangeOutline(outlineV_, false, left - kCmdOutlineOverhang,
                                                   top - kCmdOutlineOverhang, grid));
    }
  }
}

void CommandRangeRenderer::BuildRipples(const std::vector<CellPos>& cells) {
  if (owner_ == nullptr) return;
  int32_t reach = 0;
  for (const CellPos& c : cells) reach = std::max<int32_t>(reach, CellDistance(owner_->cell, c));
  // Every cell on the owner's own: the rings grow as for a reach of one.
  const float d = static_cast<float>(std::max(reach, 1));
  rippleSize_ = 0.55f * d + 0.6f / d;
  const dav::math::Vector3 centre = owner_->GetWorldPosition(true);
  for (int i = 0; i < kRippleCount; ++i) {
    Ripple ring;
    ring.phase = kCmdRippleDelay * static_cast<float>(i);
    ring.sprite = std::make_unique<dav::Sprite3d>();
    dav::Sprite3d& s = *ring.sprite;
    if (ripple_ != nullptr) s.SetTexture(ripple_);
    // Without the picture the ring is a plain square of the same size.
    if (!(s.size.x > 0.0f) || !(s.size.y > 0.0f))
      s.size = {kCmdRippleFallbackSize, kCmdRippleFallbackSize};
    s.pivot = {s.size.x / 2.0f, 0.0f, s.size.y / 2.0f};
    s.SetPosition(centre.x, centre.y, centre.z);
    RangeDraw::SetStoredColor(s, kCmdRippleShade, kCmdRippleShade, kCmdRippleShade,
                              kCmdRippleShade);
    s.textureBinding.minFilter = kCmdLinearFilter;
    s.textureBinding.magFilter = kCmdLinearFilter;
    s.renderObject.priority = RangePriority::kCommandOutlines;
    RangeDraw::SetStencil(s, Stencil::kEqual, 1, 0xFF, Stencil::kKeep, Stencil::kKeep,
                          Stencil::kKeep);
    ripples_.push_back(std::move(ring));
  }
}

void CommandRangeRenderer::OnTiming(TimingParameter* timing) {
  const float p = timing->progress;
  if (timing->key.id == kTimingPulse) {
    pulse_ = (0.5f - std::fabs(p - 0.5f)) * 2.0f;
  } else if (timing->key.id == kTimingFade) {
    fade_ = p;
  }
}

void CommandRangeRenderer::Update(const TaskParam& param) {
  for (Ripple& ring : ripples_) {
    ring.phase += param.deltaTime;
    float s = 0.0f;
    if (ring.phase > kCmdRippleSeconds) {
      ring.phase = 0.0f;
      s = rippleSize_;
    } else {
      s = ring.phase * 0.5f * rippleSize_;
    }
    ring.sprite->SetScale(s * 0.5f);
  }
  const float low = colour_[3];
  const float high = colour_[4];
  const float a = (options & kOptionPulse) != 0 ? (high - low) * pulse_ + low : high;
  fillAlpha_ = fade_ * a * alpha;
  for (const auto& rect : runRects_) {
    rect->SetColor(colour_[0], colour_[1], colour_[2], fillAlpha_);
  }
}

void CommandRangeRenderer::Draw(const TaskParam& param) {
  if (IsHidden()) return;
  if (owner_ != nullptr && owner_->map != RangeCurrentMap()) return;
  for (const auto& rect : runRects_) RangeDraw::ToDefaultLayer(rect.get());
  if ((options & kOptionOutlines) != 0) {
    const float c = (pulse_ * kCmdOutlinePulse * alpha + kCmdOutlineBase) * scale_;
    for (const auto& outline : verticalOutlines_) {
      RangeDraw::SetStoredColor(*outline, c, c, c, c);
      RangeDraw::ToDefaultLayer(outline.get());
    }
    for (const auto& outline : horizontalOutlines_) {
      RangeDraw::SetStoredColor(*outline, c, c, c, c);
      RangeDraw::ToDefaultLayer(outline.get());
    }
  }
  if ((options & kOptionRipples) != 0) {
    for (const Ripple& ring : ripples_) RangeDraw::ToDefaultLayer(ring.sprite.get());
  }
  if ((options & kOptionDark) != 0) {
    dark_->priority = RangePriority::kDarkOverlay;
    dark_->Draw(param);
  }
}

void CommandRangeRenderer::Restart() {
  for (size_t i = 0; i < ripples_.size(); ++i) {
    ripples_[i].phase = kCmdRippleDelay * static_cast<float>(i);
  }
  CancelRangeTimings(this);
  StartTimings();
  fade_ = 0.0f;
  pulse_ = 0.0f;
}

CommandAllRangeRenderer::CommandAllRangeRenderer(const float* colorSet, float scale)
    : colour_(RangeScaledColour(colorSet, scale)) {
  edge_ = RangeDraw::CommonTexture("edge");
  StartRangeTiming(this, kTimingPulse, kCmdPulseSeconds, true);
  if (const Map* map = RangeCurrentMap()) {
    minX_ = map->GetXMin();
    minY_ = map->GetYMin();
    maxX_ = map->GetXMax();
    maxY_ = map->GetYMax();
  }
}

CommandAllRangeRenderer::~CommandAllRangeRenderer() { CancelRangeTimings(this); }

void CommandAllRangeRenderer::OnTiming(TimingParameter* timing) {
  if (timing->key.id == kTimingPulse) pulse_ = std::fabs(timing->progress - 0.5f) * 2.0f;
}

void CommandAllRangeRenderer::Update(const TaskParam& param) {
  (void)param;
  const CameraControl* camera = GetCameraControl();
  const GroundRect v = camera != nullptr ? camera->GetViewGroundRect() : GroundRect{};
  const float grid = GetMapConstants().gridSize;
  const float m = kCmdAllMarginCells * grid;
  const float x0 = std::max(v.minX - m, minX_ * grid);
  const float x1 = std::min(v.maxX + m, (maxX_ + 1) * grid);
  const float z0 = std::max(v.minZ - m, minY_ * grid);
  const float z1 = std::min(v.maxZ + m, (maxY_ + 1) * grid);
  visibleRect_ = {std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1)};
}

void CommandAllRangeRenderer::Draw(const TaskParam& param) {
  (void)param;
  if (IsHidden()) return;
  // The drawers live for this call only: the layer keeps the frame's copy.
  dav::RectDrawer3d fill;
  fill.SetPosition(visibleRect_[0], 0.0f, visibleRect_[1]);
  fill.size = {visibleRect_[2] - visibleRect_[0], visibleRect_[3] - visibleRect_[1]};
  const float a = (colour_[4] - colour_[3]) * pulse_ + colour_[3];
  fill.SetColor(colour_[0], colour_[1], colour_[2], a);
  fill.renderObject.priority = RangePriority::kCommandRuns;
  RangeDraw::SetStencil(fill, Stencil::kGreater, 1, 0x7F, Stencil::kKeep, Stencil::kReplace,
                        Stencil::kReplace);
  RangeDraw::ToDefaultLayer(&fill);

  const float grid = GetMapConstants().gridSize;
  const float e = pulse_ * kCmdOutlinePulse + kCmdOutlineBase;
  const auto setUp = [&](dav::detail::Sprite3dSplit2x1Base& sprite) {
    if (edge_ != nullptr) sprite.SetTexture(edge_);
    sprite.splitOverride = kCmdEdgeEndLength;
    sprite.textureBinding.minFilter = kCmdLinearFilter;
    sprite.textureBinding.magFilter = kCmdLinearFilter;
    sprite.SetBlendMode(kCmdAdditiveBlend);
    RangeDraw::SetStoredColor(sprite, e, e, e, e);
    sprite.renderObject.priority = RangePriority::kCommandAllEdges;
  };
  dav::Sprite3dSideSplitHorizontal across;
  setUp(across);
  across.SetTextureRect(25.0f, 10.0f, 37.0f, 22.0f);
  across.size = {(maxX_ - minX_ + 1) * grid + 2.0f * kCmdEdgeOverhang, kCmdEdgeWidth};
  const float acrossX = minX_ * grid - kCmdEdgeOverhang;
  across.flipV = true;
  across.SetPosition(acrossX, 0.0f, minY_ * grid - kCmdEdgeWidth / 2.0f);
  RangeDraw::ToDefaultLayer(&across);
  across.flipV = false;
  across.MarkDirty();
  across.SetPosition(acrossX, 0.0f, (maxY_ + 1) * grid - kCmdEdgeWidth / 2.0f);
  RangeDraw::ToDefaultLayer(&across);

  dav::Sprite3dSideSplitVertical down;
  setUp(down);
  down.SetTextureRect(10.0f, 25.0f, 22.0f, 37.0f);
  down.size = {kCmdEdgeWidth, (maxY_ - minY_ + 1) * grid + 2.0f * kCmdEdgeOverhang};
  const float downZ = minY_ * grid - kCmdEdgeOverhang;
  down.flipV = true;
  down.SetPosition(minX_ * grid - kCmdEdgeWidth / 2.0f, 0.0f, downZ);
  RangeDraw::ToDefaultLayer(&down);
  down.flipV = false;
  down.MarkDirty();
  down.SetPosition((maxX_ + 1) * grid - kCmdEdgeWidth / 2.0f, 0.0f, downZ);
  RangeDraw::ToDefaultLayer(&down);
}

}  // namespace TMap
