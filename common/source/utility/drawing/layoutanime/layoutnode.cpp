#include "common/source/utility/drawing/layoutanime/layoutnode.h"

#include <algorithm>

#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "engine/drawer/drawer2dbase.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

// Every stencil compare uses all bits of the reference and stored value.
constexpr uint32_t kStencilMaskAll = 0xFFFFFFFFu;

// The ColorParam of corner 0 to 3 (top-left, top-right, bottom-left,
// bottom-right).
const Pb::ColorParam& CornerParam(const Pb::VertexColorParam& colors, int corner) {
  switch (corner) {
    case 1:
      return colors.color_top_right();
    case 2:
      return colors.color_bottom_left();
    case 3:
      return colors.color_bottom_right();
    default:
      return colors.color_top_left();
  }
}

Pb::ColorParam* MutableCornerParam(Pb::VertexColorParam* colors, int corner) {
  switch (corner) {
    case 1:
      return colors->mutable_color_top_right();
    case 2:
      return colors->mutable_color_bottom_left();
    case 3:
      return colors->mutable_color_bottom_right();
    default:
      return colors->mutable_color_top_left();
  }
}

void SetConstantColor(Pb::ColorParam* param, const Color4& color) {
  SetConstantColor3F(param->mutable_rgb(), {color.r, color.g, color.b});
  SetConstantFloat(param->mutable_alpha(), color.a);
}

template <typename T>
void Assign(T* field, const T& value, dav::DrawerBase* drawer) {
  if (*field == value) return;
  *field = value;
  drawer->MarkDirty();
}

}  // namespace

// ---- Construction and tree ---------------------------------------------------

LayoutNodeBase::LayoutNodeBase(LayAniObject* layout, Pb::BaseItem* item, int32_t nodeType)
    : layout_(layout), nodeType_(nodeType), item_(item) {
  if (item != nullptr) {
    itemId_ = item->item_type();
    name_ = item->name();
    hasName_ = 1;
  }
}

LayoutNodeBase::~LayoutNodeBase() = default;

void LayoutNodeBase::AddChild(LayoutNodeBase* child) {
  child->parent_ = this;
  children_.push_back(child);
}

const Pb::BaseParameter& LayoutNodeBase::CurrentParameter() const {
  if (item_ == nullptr) return Pb::BaseParameter::default_instance();
  return CurrentRecord(item_->base_parameter());
}

bool LayoutNodeBase::IsParameterFlagOn() const {
  return item_ != nullptr && CurrentParameter().loop();
}

void LayoutNodeBase::SetParameterFlag(bool on) {
  if (item_ == nullptr) return;
  WriteRecord(item_->mutable_base_parameter(), false,
              [on](Pb::BaseParameter* record) { record->set_loop(on); });
}

// ---- Clock -------------------------------------------------------------------

int LayoutNodeBase::GetAnimeIndex() const {
  return layout_ != nullptr ? layout_->GetAnimeIndex() : 1;
}

int LayoutNodeBase::GetAnimeCount() const {
  return item_ != nullptr ? item_->base_parameter().parameters_size() : 0;
}

int LayoutNodeBase::GetLayoutAnimeCount() const {
  const int own = GetAnimeCount();
  return layout_ != nullptr ? std::max(own, layout_->GetAnimeCount()) : own;
}

float LayoutNodeBase::GetAnimeTime() const {
  return layout_ != nullptr ? layout_->GetTime() : 0.0f;
}

int32_t LayoutNodeBase::GetStartFrame() const {
  return SaturateToInt32(int64_t{CurrentParameter().start_frame()} + startOffset_);
}

int32_t LayoutNodeBase::GetEndFrame() const {
  return SaturateToInt32(int64_t{GetStartFrame()} + CurrentParameter().duration());
}

float LayoutNodeBase::GetLocalFrame() const {
  const double frame = layout_ != nullptr ? layout_->GetCurrentFrame() : 0.0;
  const NodeClock clock = ComputeNodeClock(CurrentParameter(), startOffset_, frame, delay_);
  inSpan_ = clock.active ? 1 : 0;
  return clock.localFrame;
}

float LayoutNodeBase::GetLocalSeconds() const { return GetLocalFrame() * kFrameSeconds; }

// ---- Parameters --------------------------------------------------------------

bool LayoutNodeBase::IsVisible() const {
  if (item_ == nullptr) return false;
  const float t = GetLocalFrame();
  return EvaluateBool(CurrentParameter().visible(), t) && inSpan_ != 0;
}

int32_t LayoutNodeBase::GetPriority() const {
  if (item_ == nullptr) return 0;
  return EvaluateInt(CurrentParameter().priority(), GetLocalFrame());
}

Vec2 LayoutNodeBase::GetPosition() const {
  if (item_ == nullptr) return {};
  return EvaluateAdditiveVec2F(CurrentParameter().position(), GetLocalFrame());
}

Vec2 LayoutNodeBase::GetRestingPosition() const {
  if (item_ == nullptr) return {};
  const auto& constant = CurrentParameter().position().constant();
  return {constant.x(), constant.y()};
}

Vec2 LayoutNodeBase::GetScale() const {
  if (item_ == nullptr) return {1.0f, 1.0f};
  return EvaluateAdditiveVec2F(CurrentParameter().scale(), GetLocalFrame());
}

Vec2 LayoutNodeBase::GetPivot() const {
  if (item_ == nullptr) return {};
  return EvaluateVec2F(CurrentParameter().pivot(), GetLocalFrame());
}

float LayoutNodeBase::GetRotation() const {
  if (item_ == nullptr) return 0.0f;
  return EvaluateAdditiveFloat(CurrentParameter().rotation(), GetLocalFrame());
}

float LayoutNodeBase::GetRotationRadians() const { return DrawerAngle(GetRotation()); }

Color4 LayoutNodeBase::EvaluateCorner(int corner) const {
  return EvaluateColor(CornerParam(CurrentParameter().color(), corner), GetLocalFrame());
}

Color4 LayoutNodeBase::GetColor() const {
  if (item_ == nullptr) return kWhite;
  return EvaluateCorner(0);
}

Color4 LayoutNodeBase::GetVertexColor(int corner) const {
  if (item_ == nullptr) return kWhite;
  if (IsSingleColor() || corner < 1 || corner > 3) return GetColor();
  return EvaluateCorner(corner);
}

void LayoutNodeBase::GetVertexColors(Color4 (&colors)[4]) const {
  if (item_ == nullptr) {
    for (Color4& color : colors) color = kWhite;
    return;
  }
  const Pb::BaseParameter& record = CurrentParameter();
  const float t = GetLocalFrame();
  const bool single = record.color().single_color();
  for (int corner = 0; corner < 4; ++corner) {
    colors[corner] = EvaluateColor(CornerParam(record.color(), single ? 0 : corner), t);
  }
}

bool LayoutNodeBase::IsSingleColor() const {
  return item_ != nullptr && CurrentParameter().color().single_color();
}

int LayoutNodeBase::GetBlendMode() const {
  return item_ != nullptr ? static_cast<int>(CurrentParameter().blend_mode()) : 0;
}

bool LayoutNodeBase::GetStencilEnable() const {
  return item_ != nullptr && CurrentParameter().stencil_enabled();
}

uint8_t LayoutNodeBase::GetStencilFunc() const {
  return item_ != nullptr ? static_cast<uint8_t>(CurrentParameter().stencil_func()) : 0;
}

uint8_t LayoutNodeBase::GetStencilOp() const {
  return item_ != nullptr ? static_cast<uint8_t>(CurrentParameter().stencil_op()) : 0;
}

uint32_t LayoutNodeBase::GetStencilRef() const {
  return item_ != nullptr ? CurrentParameter().stencil_ref() : 0;
}

std::string LayoutNodeBase::GetLayoutTag() const {
  return layout_ != nullptr ? layout_->GetTag() : std::string();
}

// ---- Setters -----------------------------------------------------------------

bool LayoutNodeBase::SetVisible(bool visible, bool all) {
  if (item_ == nullptr) return false;
  const bool before = IsVisible();
  WriteRecord(item_->mutable_base_parameter(), all, [visible](Pb::BaseParameter* record) {
    SetConstantBool(record->mutable_visible(), visible);
  });
  return before;
}

bool LayoutNodeBase::SetVisibleForAnimation(bool visible, int animation) {
  if (item_ == nullptr || animation < 0 || animation >= GetLayoutAnimeCount()) return false;
  Pb::AnimeIndicator_BaseParameter* list = item_->mutable_base_parameter();
  const Pb::BaseParameter& record = GetRecord(*list, animation);
  const double frame = layout_ != nullptr ? layout_->GetCurrentFrame() : 0.0;
  const NodeClock clock = ComputeNodeClock(record, startOffset_, frame, delay_);
  const bool before = EvaluateBool(record.visible(), clock.localFrame) && clock.active;
  if (Pb::BaseParameter* target = MutableRecord(list, animation)) {
    SetConstantBool(target->mutable_visible(), visible);
  }
  return before;
}

void LayoutNodeBase::SetPriority(int32_t priority, bool all) {
  if (item_ == nullptr) return;
  WriteRecord(item_->mutable_base_parameter(), all, [priority](Pb::BaseParameter* record) {
    SetConstantInt(record->mutable_priority(), priority);
  });
}

void LayoutNodeBase::SetPosition(float x, float y, bool all) {
  if (item_ == nullptr) return;
  WriteRecord(item_->mutable_base_parameter(), all, [x, y](Pb::BaseParameter* record) {
    SetConstantVec2F(record->mutable_position(), {x, y});
  });
}

void LayoutNodeBase::SetPositionX(float x, bool all) {
  if (item_ == nullptr) return;
  SetPosition(x, CurrentParameter().position().constant().y(), all);
}

void LayoutNodeBase::SetPositionY(float y, bool all) {
  if (item_ == nullptr) return;
  SetPosition(CurrentParameter().position().constant().x(), y, all);
}

void LayoutNodeBase::SetPositionChecked(float x, float y, bool all) {
  if (item_ != nullptr) SetPosition(x, y, all);
}

void LayoutNodeBase::SetScale(float x, float y) {
  if (item_ == nullptr) return;
  WriteRecord(item_->mutable_base_parameter(), false, [x, y](Pb::BaseParameter* record) {
    SetConstantVec2F(record->mutable_scale(), {x, y});
  });
}

void LayoutNodeBase::SetScaleX(float x) {
  if (item_ == nullptr) return;
  SetScale(x, CurrentParameter().scale().constant().y());
}

void LayoutNodeBase::SetScaleY(float y) {
  if (item_ == nullptr) return;
  SetScale(CurrentParameter().scale().constant().x(), y);
}

void LayoutNodeBase::SetColor(const Color4& color, bool all) {
  if (item_ == nullptr) return;
  WriteRecord(item_->mutable_base_parameter(), all, [&color](Pb::BaseParameter* record) {
    SetConstantColor(record->mutable_color()->mutable_color_top_left(), color);
  });
}

void LayoutNodeBase::SetVertexColor(int corner, const Color4& color, bool all) {
  if (item_ == nullptr) return;
  if (IsSingleColor()) SetColor(color, all);
  const int target = corner >= 1 && corner <= 3 ? corner : 0;
  WriteRecord(item_->mutable_base_parameter(), all, [&color, target](Pb::BaseParameter* record) {
    SetConstantColor(MutableCornerParam(record->mutable_color(), target), color);
  });
}

void LayoutNodeBase::SetAlpha(float alpha, bool all) {
  if (item_ == nullptr) return;
  if (IsSingleColor()) {
    Color4 color = GetColor();
    color.a = alpha;
    SetColor(color, all);
    return;
  }
  for (int corner = 0; corner < 4; ++corner) {
    Color4 color = GetVertexColor(corner);
    color.a = alpha;
    WriteRecord(item_->mutable_base_parameter(), all, [&color, corner](Pb::BaseParameter* record) {
      SetConstantColor(MutableCornerParam(record->mutable_color(), corner), color);
    });
  }
}

void LayoutNodeBase::SetStencilEnable(bool on) {
  if (item_ == nullptr) return;
  WriteRecord(item_->mutable_base_parameter(), false,
              [on](Pb::BaseParameter* record) { record->set_stencil_enabled(on); });
}

void LayoutNodeBase::SetStencilFunc(uint8_t function) {
  if (item_ == nullptr || !Pb::StencilFunc_IsValid(function)) return;
  WriteRecord(item_->mutable_base_parameter(), false, [function](Pb::BaseParameter* record) {
    record->set_stencil_func(static_cast<Pb::StencilFunc>(function));
  });
}

void LayoutNodeBase::SetStencilOp(uint8_t operation) {
  if (item_ == nullptr || !Pb::StencilOp_IsValid(operation)) return;
  WriteRecord(item_->mutable_base_parameter(), false, [operation](Pb::BaseParameter* record) {
    record->set_stencil_op(static_cast<Pb::StencilOp>(operation));
  });
}

void LayoutNodeBase::SetRenderParameter250(uint32_t reference) {
  if (item_ == nullptr) return;
  WriteRecord(item_->mutable_base_parameter(), false,
              [reference](Pb::BaseParameter* record) { record->set_stencil_ref(reference); });
}

// ---- Drawing -------------------------------------------------------------------

void LayoutNodeBase::ApplyToDrawer(dav::Drawer2dBase* drawer, NodeRenderContext* context,
                                   bool untransformed) {
  // The current record and the local frame are looked up once for all the
  // values below (each getter would look both up again); a node without
  // an item has the getters' defaults.
  const bool hasItem = item_ != nullptr;
  const Pb::BaseParameter& record = CurrentParameter();
  const float t = hasItem ? GetLocalFrame() : 0.0f;
  const Vec2 pivot = hasItem ? EvaluateVec2F(record.pivot(), t) : Vec2{};
  const int32_t priority = hasItem ? EvaluateInt(record.priority(), t) : 0;
  Assign(&drawer->renderObject.priority, SaturateToInt32(int64_t{priority} + context->priority),
         drawer);
  if (!untransformed) {
    const Vec2 position = hasItem ? EvaluateAdditiveVec2F(record.position(), t) : Vec2{};
    const Vec2 scale = hasItem ? EvaluateAdditiveVec2F(record.scale(), t) : Vec2{1.0f, 1.0f};
    const float rotation = hasItem ? EvaluateAdditiveFloat(record.rotation(), t) : 0.0f;
    drawer->SetPosition(position.x + pivot.x, position.y + pivot.y);
    Assign(&drawer->scale, dav::math::Scale2{scale.x, scale.y}, drawer);
    Assign(&drawer->angle, DrawerAngle(rotation), drawer);
    drawer->SetPivot(pivot.x, pivot.y);
  }
  context->priority = SaturateToInt32(int64_t{context->priority} + priority);

  if (hasItem && record.color().single_color()) {
    Color4 color = EvaluateColor(CornerParam(record.color(), 0), t);
    if (!untransformed) color = Multiply(color, context->corners[0]);
    drawer->SetColor(color.r, color.g, color.b, color.a);
  }

  // The stored mode k >= 1 is drawer mode k - 1; 0 inherits the context's,
  // except at a root, where it sets the tree's default, alpha blending.
  const int stored = hasItem ? static_cast<int>(record.blend_mode()) : 0;
  int mode = stored != 0 ? stored - 1 : context->blendMode;
  if (nodeType_ == kNodeRoot && stored == 0) {
    context->blendMode = kDrawerBlendAlpha;
    mode = kDrawerBlendAlpha;
  }
  drawer->SetBlendMode(mode);

  if (hasItem && record.stencil_enabled()) {
    context->stencilOn = 1;
    context->stencilFunc = static_cast<uint8_t>(record.stencil_func());
    context->stencilRef = record.stencil_ref();
    context->stencilOp = static_cast<uint8_t>(record.stencil_op());
  }
  dav::RenderState& state = drawer->renderObject.renderState;
  // A node whose own stencil is off takes its ancestors'; with neither the
  // test is off (also after a screen turned the node's stencil off).
  Assign(&state.m_stencil_test_enable, context->stencilOn != 0, drawer);
  if (context->stencilOn != 0) {
    drawer->SetStencilFunc(context->stencilFunc, context->stencilRef, kStencilMaskAll);
    drawer->SetStencilOp(context->stencilOp, context->stencilOp, context->stencilOp);
  }
}

void LayoutNodeBase::MultiplyCorners(NodeRenderContext* context) const {
  Color4 colors[4];
  GetVertexColors(colors);
  for (int corner = 0; corner < 4; ++corner) {
    context->corners[corner] = Multiply(context->corners[corner], colors[corner]);
  }
}

dav::RenderNode* LayoutNodeBase::DrawInLayer(dav::DrawerBase* drawer, dav::RenderNode* parent) {
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return parent;
  return layer->Draw(drawer, parent);
}

}  // namespace LayoutAnime
