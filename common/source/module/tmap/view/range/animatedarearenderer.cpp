#include "common/source/module/tmap/view/range/animatedarearenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/source/module/tmap/mapconstants.h"
#include "engine/drawer/drawer3d.h"

namespace TMap {

namespace {

constexpr uint8_t kAreaLinearFilter = 1;
constexpr uint8_t kAreaWrapRepeat = 0;
constexpr float kScatterShade = 0.6f;

struct AnimeKind {
  const char* name;
  int32_t frames;
  bool pingPong;  // up and back down; otherwise up and start over
};

constexpr AnimeKind kAnimeKinds[TextureAnimeRangeRenderer::kKindCount] = {
    {"lucent", 5, true},
    {"noise", 10, true},
    {"recovery", 7, false},
    {"sunthrel", 20, false},
};

void UseLinearFilter(dav::Sprite3d& sprite) {
  sprite.textureBinding.minFilter = kAreaLinearFilter;
  sprite.textureBinding.magFilter = kAreaLinearFilter;
}

}  // namespace

// ---- early warning ----

EwacRangeRenderer::EwacRangeRenderer(const std::vector<CellPos>& cells) {
  mark_ = RangeDraw::CommonTexture("ewac");
  const float grid = GetMapConstants().gridSize;
  for (const CellPos& c : cells) {
    auto sprite = std::make_unique<dav::Sprite3d>();
    if (mark_ != nullptr) sprite->SetTexture(mark_);
    sprite->size = {grid, grid};
    sprite->pivot = {grid / 2.0f, 0.0f, grid / 2.0f};
    sprite->SetPosition((static_cast<float>(c.x) + 0.5f) * grid, 0.0f,
                        (static_cast<float>(c.y) + 0.5f) * grid);
    sprite->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    UseLinearFilter(*sprite);
    sprite->renderObject.priority = RangePriority::kAreaMarks;
    sprite->MarkDirty();
    sprites_.push_back(std::move(sprite));
  }
}

EwacRangeRenderer::~EwacRangeRenderer() = default;

void EwacRangeRenderer::Update(const TaskParam& param) {
  timer_ += param.deltaTime;
  if (timer_ > kPeriod) timer_ -= kPeriod;
  scale_ = kLargest - (timer_ / kPeriod) * kShrink;
}

void EwacRangeRenderer::Draw(const TaskParam& param) {
  (void)param;
  for (const auto& sprite : sprites_) {
    RangeDraw::SetStoredColor(*sprite, alpha, alpha, alpha, alpha);
    if (sprite->scale.x != scale_ || sprite->scale.y != 1.0f || sprite->scale.z != scale_) {
      sprite->scale = {scale_, 1.0f, scale_};
      sprite->MarkDirty();
    }
    RangeDraw::ToDefaultLayer(sprite.get());
  }
}

// ---- scatter ----

ScatterEffectRenderer::ScatterEffectRenderer(const std::vector<CellPos>& cells) {
  noise_ = RangeDraw::CommonTexture("noise");
  std::vector<CellPos> sorted = cells;
  SortCells(sorted);
  SetCells(sorted);
}

ScatterEffectRenderer::~ScatterEffectRenderer() = default;

void ScatterEffectRenderer::AddRun(int32_t x, int32_t y, int32_t count) {
  auto rect = RangeDraw::MakeRunRect(x, y, count);
  rect->renderObject.priority = RangePriority::kAreaMask;
  RangeDraw::SetStencil(*rect, Stencil::kAlways, kStencilMark, 0xFF, Stencil::kReplace,
                        Stencil::kReplace, Stencil::kReplace);
  runRects_.push_back(std::move(rect));
}

void ScatterEffectRenderer::Update(const TaskParam& param) {
  timer_ += param.deltaTime;
  // 2.5 units falling to 0 and back over the period.
  offsetZ_ = std::fabs(timer_ / kPeriod - 0.5f) * kSlide;
  if (timer_ > kPeriod) timer_ = 0.0f;
}

void ScatterEffectRenderer::Draw(const TaskParam& param) {
  (void)param;
  drawnNoise_.clear();
  if (runRects_.empty()) return;
  const float grid = GetMapConstants().gridSize;
  dav::Sprite3d noise;
  noise.renderObject.priority = RangePriority::kAreaMarks;
  RangeDraw::SetStencil(noise, Stencil::kEqual, kStencilMark, 0xFF, Stencil::kKeep, Stencil::kKeep,
                        Stencil::kKeep);
  if (noise_ != nullptr) noise.SetTexture(noise_);
  noise.textureBinding.wrapS = kAreaWrapRepeat;
  noise.textureBinding.wrapT = kAreaWrapRepeat;
  noise.textureBinding.wrapR = kAreaWrapRepeat;
  const float shade = kScatterShade * alpha;
  RangeDraw::SetStoredColor(noise, shade, shade, shade, shade);
  for (const auto& rect : runRects_) {
    RangeDraw::ToDefaultLayer(rect.get());
    const float w = rect->size.x;
    const float d = rect->size.y;
    noise.SetPosition(rect->position.x - grid, rect->position.y, rect->position.z + offsetZ_);
    noise.size = {w + 2.0f * grid, d};
    // One texel per world unit: the texture tiles over the run.
    noise.SetTextureRect(std::min(0.0f, w), std::min(0.0f, d), std::max(0.0f, w),
                         std::max(0.0f, d));
    noise.MarkDirty();
    RangeDraw::ToDefaultLayer(&noise);
    drawnNoise_.push_back({noise.position.x, noise.position.z, noise.size.x, noise.size.y});
  }
}

// ---- animated texture ----

TextureAnimeRangeRenderer::TextureAnimeRangeRenderer(const std::vector<CellPos>& cells,
                                                     int32_t kind)
    : kind_(kind >= 0 && kind < kKindCount ? kind : kLucent) {
  const float grid = GetMapConstants().gridSize;
  for (const CellPos& c : cells) {
    auto sprite = std::make_unique<dav::Sprite3d>();
    sprite->SetPosition(static_cast<float>(c.x) * grid, 0.0f, static_cast<float>(c.y) * grid);
    sprite->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    UseLinearFilter(*sprite);
    sprite->renderObject.priority = RangePriority::kAreaMarks;
    sprites_.push_back(std::move(sprite));
  }
  frameCount_ = kAnimeKinds[kind_].frames;
  ApplyFrame();
}

TextureAnimeRangeRenderer::~TextureAnimeRangeRenderer() = default;

void TextureAnimeRangeRenderer::ApplyFrame() {
  std::snprintf(frameName_, sizeof(frameName_), "%s_%02d", kAnimeKinds[kind_].name,
                static_cast<int>(frame_ + 1));
  dav::Texture* texture = RangeDraw::CommonTexture(frameName_);
  const float grid = GetMapConstants().gridSize;
  for (const auto& sprite : sprites_) {
    // A frame the dictionary lacks shows the cell in its colour alone.
    if (texture != nullptr) {
      sprite->SetTexture(texture);
    } else {
      sprite->textureBinding.texture = nullptr;
    }
    sprite->size = {grid, grid};
    sprite->MarkDirty();
  }
}

void TextureAnimeRangeRenderer::Update(const TaskParam& param) {
  timer_ += param.deltaTime;
  const auto count = static_cast<float>(frameCount_);
  float f = 0.0f;
  if (kAnimeKinds[kind_].pingPong) {
    if (timer_ >= 2.0f * kPeriod) timer_ -= 2.0f * kPeriod;
    f = count - std::fabs(timer_ - kPeriod) * count / kPeriod;
  } else {
    if (timer_ > kPeriod) timer_ -= kPeriod;
    f = (timer_ / kPeriod) * count;
  }
  const int32_t next = std::clamp(static_cast<int32_t>(f), 0, frameCount_ - 1);
  if (next != frame_) {
    frame_ = next;
    ApplyFrame();
  }
}

void TextureAnimeRangeRenderer::Draw(const TaskParam& param) {
  (void)param;
  for (const auto& sprite : sprites_) {
    RangeDraw::SetStoredColor(*sprite, alpha, alpha, alpha, alpha);
    RangeDraw::ToDefaultLayer(sprite.get());
  }
}

}  // namespace TMap
