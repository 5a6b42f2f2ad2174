#include "common/source/utility/drawing/layoutanime/textnode.h"

#include <string>
#include <utility>

#include "common/source/system/core/assetreport.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "engine/drawer/textdrawer.h"
#include "native/log.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

// Drawer corners 0 to 3 lie at each glyph's top-left, bottom-left,
// bottom-right and top-right; the node numbers its corners top-left,
// top-right, bottom-left, bottom-right.
constexpr int kNodeCornerOfDrawerCorner[4] = {0, 2, 3, 1};
// Four colours multiplied into the glyphs; opaque white is neutral.
constexpr int32_t kCornerMultiplyAll = 4;
// What the data-less node answers for its alignments.
constexpr int kNeutralAlignment = 1;

template <typename T>
void Assign(T* field, const T& value, dav::DrawerBase* drawer) {
  if (*field == value) return;
  *field = value;
  drawer->MarkDirty();
}

void AssignColor(float (&field)[4], const Color4& value, dav::DrawerBase* drawer) {
  if (field[0] == value.r && field[1] == value.g && field[2] == value.b && field[3] == value.a) {
    return;
  }
  field[0] = value.r;
  field[1] = value.g;
  field[2] = value.b;
  field[3] = value.a;
  drawer->MarkDirty();
}

// Four corner colours in drawer order, premultiplied.
dav::CornerColors Premultiplied(const Color4 (&nodeCorners)[4]) {
  dav::CornerColors corners;
  corners.Reset(kCornerMultiplyAll);
  for (int i = 0; i < 4; ++i) {
    const Color4& c = nodeCorners[kNodeCornerOfDrawerCorner[i]];
    corners.colors[i][0] = c.r * c.a;
    corners.colors[i][1] = c.g * c.a;
    corners.colors[i][2] = c.b * c.a;
    corners.colors[i][3] = c.a;
  }
  return corners;
}

dav::CornerColors Neutral() {
  dav::CornerColors corners;
  corners.Reset(kCornerMultiplyAll);
  return corners;
}

// The tint and corner colours of a shadow or an outline: its colours
// (corner 0 everywhere with the single-colour flag) times the context's
// multipliers (none offscreen). A single colour in a context of one colour
// is a tint; otherwise the tint is white and the corners carry the colours.
void ApplyEffectColor(const Pb::VertexColorParam& param, float t, const NodeRenderContext& context,
                      bool offscreen, float (&tint)[4], dav::CornerColors* corners,
                      dav::DrawerBase* drawer) {
  const LayoutAnime::CornerColors colors = EvaluateCornerColors(param, t);
  if (param.single_color() && (context.singleColor != 0 || offscreen)) {
    const Color4 c =
        offscreen ? colors.corners[0] : Multiply(colors.corners[0], context.corners[0]);
    AssignColor(tint, c, drawer);
    Assign(corners, Neutral(), drawer);
    return;
  }
  AssignColor(tint, kWhite, drawer);
  Color4 multiplied[4];
  for (int k = 0; k < 4; ++k) {
    const Color4& multiplier = context.singleColor != 0 ? context.corners[0] : context.corners[k];
    multiplied[k] = offscreen ? colors.corners[k] : Multiply(colors.corners[k], multiplier);
  }
  Assign(corners, Premultiplied(multiplied), drawer);
}

TextDrawObserver& Observer() {
  static TextDrawObserver observer;
  return observer;
}

}  // namespace

void SetTextDrawObserver(TextDrawObserver observer) { Observer() = std::move(observer); }

bool LayoutNodeText::IsObserved() { return static_cast<bool>(Observer()); }

void LayoutNodeText::NotifyDrawn(const dav::math::Rect& local, dav::RenderNode* parent,
                                 const NodeRenderContext& context) const {
  if (!Observer()) return;
  DrawnText drawn;
  const LayAniObject* layout = GetLayout();
  if (layout != nullptr) drawn.layout = layout->GetName();
  drawn.node = GetName();
  drawn.text = shownText_;
  drawn.textId = GetStringId();
  // The render tree's y axis points up; the design screen's down.
  float x = 0.0f, y = 0.0f, sx = 1.0f, sy = 1.0f;
  if (parent != nullptr) {
    parent->RefreshWorldTransform();
    x = parent->worldPosition.x;
    y = -parent->worldPosition.y;
    sx = parent->worldScale.x;
    sy = parent->worldScale.y;
  }
  drawn.left = x + local.left * sx;
  drawn.right = x + local.right * sx;
  drawn.top = y + local.top * sy;
  drawn.bottom = y + local.bottom * sy;
  drawn.alpha = (IsSingleColor() ? GetColor().a : GetVertexColor(0).a) * context.corners[0].a;
  drawn.stencil = context.stencilOn != 0 || GetStencilEnable();
  Observer()(drawn);
}

void LayoutNodeText::ReportMissingText(int id) const {
  const LayAniObject* layout = GetLayout();
  const std::string where =
      (layout != nullptr ? layout->GetName() : std::string()) + "/" + GetName();
  if (AssetReport::Missing(AssetReport::Kind::kTextId, std::to_string(id), where)) {
    native::Log("## LayoutNodeText: message %d of %s is not in the message table\n", id,
                where.c_str());
  }
}

LayoutNodeText::LayoutNodeText(LayAniObject* layout, Pb::BaseItem* item, int32_t nodeType)
    : LayoutNodeBase(layout, item, nodeType) {
  if (item == nullptr) return;
  holder_ = item->mutable_texture_holder_item();
  textItem_ = holder_->mutable_text_item();
  drawer_ = std::make_unique<dav::TextDrawer>();
}

LayoutNodeText::~LayoutNodeText() = default;

const Pb::TextParameter& LayoutNodeText::CurrentTextParameter() const {
  if (textItem_ == nullptr) return Pb::TextParameter::default_instance();
  return CurrentRecord(textItem_->text_parameter());
}

// ---- Texts ---------------------------------------------------------------------

void LayoutNodeText::SetText(const char* text, bool all) {
  SetTextString(text != nullptr ? std::string(text) : std::string(), all);
}

void LayoutNodeText::SetTextString(std::string text, bool all) {
  if (textItem_ == nullptr) return;
  if (all) SetStringId(0, true);
  WriteRecord(textItem_->mutable_text_parameter(), all,
              [&text](Pb::TextParameter* record) { record->set_text(text); });
}

void LayoutNodeText::SetStringId(int id, bool all) {
  if (textItem_ == nullptr) return;
  WriteRecord(textItem_->mutable_text_parameter(), all,
              [id](Pb::TextParameter* record) { record->set_text_id(id); });
}

int LayoutNodeText::GetStringId() const {
  return textItem_ != nullptr ? CurrentTextParameter().text_id() : 0;
}

void LayoutNodeText::ApplyText(const char* text, bool all) {
  if (textItem_ == nullptr) return;
  std::string written;
  if (text != nullptr) {
    written = text;
  } else {
    const Pb::TextParameter& param = CurrentTextParameter();
    const Language::StringTable* table = CommonDataManager::GetMessageTable();
    // Before the table is loaded nothing is written, the literal included.
    if (table == nullptr) return;
    written = ResolveText(param, table);
  }
  WriteRecord(textItem_->mutable_text_parameter(), all,
              [&written](Pb::TextParameter* record) { record->set_text(written); });
}

const char* LayoutNodeText::GetText() const {
  return textItem_ != nullptr ? CurrentTextParameter().text().c_str() : nullptr;
}

// ---- Parameters ------------------------------------------------------------------

dav::math::Size2 LayoutNodeText::GetTextAreaSize() const {
  if (textItem_ == nullptr) return {};
  const Size2 size = EvaluateSizeF(CurrentTextParameter().box_size(), GetLocalFrame());
  return {size.width, size.height};
}

void LayoutNodeText::SetTextAreaSize(float width, float height, bool all) {
  if (textItem_ == nullptr) return;
  WriteRecord(textItem_->mutable_text_parameter(), all, [width, height](Pb::TextParameter* record) {
    SetConstantSizeF(record->mutable_box_size(), {width, height});
  });
}

int LayoutNodeText::GetTextStyle() const {
  return textItem_ != nullptr ? CurrentTextParameter().font() : 0;
}

int LayoutNodeText::GetHorizontalAlignment() const {
  return textItem_ != nullptr ? CurrentTextParameter().align_x() : kNeutralAlignment;
}

int LayoutNodeText::GetVerticalAlignment() const {
  return textItem_ != nullptr ? CurrentTextParameter().align_y() : kNeutralAlignment;
}

dav::math::Size2 LayoutNodeText::GetSpacing() const {
  if (textItem_ == nullptr) return {};
  const Size2 spacing = EvaluateSizeF(CurrentTextParameter().spacing(), GetLocalFrame());
  return {spacing.width, spacing.height};
}

void LayoutNodeText::SetLineSpacing(float spacing, bool all) {
  if (textItem_ == nullptr) return;
  const float t = GetLocalFrame();
  WriteRecord(textItem_->mutable_text_parameter(), all, [spacing, t](Pb::TextParameter* record) {
    const Size2 current = EvaluateSizeF(record->spacing(), t);
    SetConstantSizeF(record->mutable_spacing(), {current.width, spacing});
    record->mutable_spacing()->set_animated(false);
  });
}

dav::math::Size2 LayoutNodeText::GetShadowOffset() const {
  if (textItem_ == nullptr) return {};
  const Pb::PbVec2F& offset = CurrentTextParameter().shadow_offset();
  return {offset.x(), offset.y()};
}

int LayoutNodeText::GetOutlineWidth() const {
  return textItem_ != nullptr ? LayoutAnime::GetOutlineWidth(CurrentTextParameter()) : 0;
}

bool LayoutNodeText::IsShadowSingleColor() const {
  return textItem_ != nullptr && CurrentTextParameter().shadow_color().single_color();
}

bool LayoutNodeText::IsOutlineSingleColor() const {
  return textItem_ != nullptr && CurrentTextParameter().outline_color().single_color();
}

Color4 LayoutNodeText::GetShadowColor(int corner) const {
  if (textItem_ == nullptr) return kWhite;
  const LayoutAnime::CornerColors colors =
      EvaluateCornerColors(CurrentTextParameter().shadow_color(), GetLocalFrame());
  return colors.corners[corner >= 0 && corner < 4 ? corner : 0];
}

Color4 LayoutNodeText::GetOutlineColor(int corner) const {
  if (textItem_ == nullptr) return kWhite;
  const LayoutAnime::CornerColors colors =
      EvaluateCornerColors(CurrentTextParameter().outline_color(), GetLocalFrame());
  return colors.corners[corner >= 0 && corner < 4 ? corner : 0];
}

void LayoutNodeText::SetRenderParameters(bool stencil, uint32_t reference, uint8_t function,
                                         uint8_t operation) {
  if (textItem_ == nullptr) return;
  SetStencilEnable(stencil);
  SetRenderParameter250(reference);
  SetStencilFunc(function);
  SetStencilOp(operation);
}

dav::math::Rect LayoutNodeText::GetTextBounds() {
  if (drawer_ == nullptr) return {};
  if (drawer_->IsDirty()) {
    drawer_->dirty = false;
    drawer_->Update();
  }
  return {drawer_->bounds[0], drawer_->bounds[1], drawer_->bounds[2], drawer_->bounds[3]};
}

// ---- Drawing ---------------------------------------------------------------------

void LayoutNodeText::UpdateDrawer(NodeRenderContext* context, LayoutTexture*, bool offscreen) {
  if (drawer_ == nullptr) return;
  dav::TextDrawer* drawer = drawer_.get();
  ApplyToDrawer(drawer, context, offscreen);
  const Pb::TextParameter& param = CurrentTextParameter();
  const float t = GetLocalFrame();

  const TextFonts fonts = GetTextFonts(param);
  Assign(&drawer->fontKey, fonts.main, drawer);
  Assign(&drawer->secondaryKey, fonts.alternate, drawer);

  // Face colour: the tint ApplyToDrawer set while the node and every
  // container above it use one colour; otherwise white with the corners.
  if (IsSingleColor() && context->singleColor != 0) {
    Assign(&drawer->cornerColors, Neutral(), drawer);
  } else {
    drawer->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    Color4 corners[4];
    GetVertexColors(corners);
    if (!offscreen) {
      for (int k = 0; k < 4; ++k) corners[k] = Multiply(corners[k], context->corners[k]);
    }
    Assign(&drawer->cornerColors, Premultiplied(corners), drawer);
  }

  const Size2 area = EvaluateSizeF(param.box_size(), t);
  if (drawer->boxSize.width != area.width || drawer->boxSize.height != area.height) {
    drawer->boxSize = {area.width, area.height};
    drawer->MarkDirty();
  }
  const Size2 spacing = EvaluateSizeF(param.spacing(), t);
  Assign(&drawer->letterSpacing, spacing.width, drawer);
  Assign(&drawer->lineSpacing, spacing.height, drawer);
  Assign(&drawer->horizontalFit, static_cast<int32_t>(param.fit_x()), drawer);
  Assign(&drawer->verticalFit, static_cast<int32_t>(param.fit_y()), drawer);
  Assign(&drawer->horizontalAlignment, static_cast<int32_t>(param.align_x()), drawer);
  Assign(&drawer->verticalAlignment, static_cast<int32_t>(param.align_y()), drawer);

  Assign(&drawer->shadow, param.shadow(), drawer);
  if (param.shadow()) {
    const float offset[2] = {param.shadow_offset().x(), param.shadow_offset().y()};
    if (drawer->shadowOffset[0] != offset[0] || drawer->shadowOffset[1] != offset[1]) {
      drawer->shadowOffset[0] = offset[0];
      drawer->shadowOffset[1] = offset[1];
      drawer->MarkDirty();
    }
    ApplyEffectColor(param.shadow_color(), t, *context, offscreen, drawer->shadowColor,
                     &drawer->shadowCornerColors, drawer);
  }
  Assign(&drawer->outline, param.outline(), drawer);
  if (param.outline()) {
    Assign(&drawer->outlineWidth, static_cast<int32_t>(LayoutAnime::GetOutlineWidth(param)),
           drawer);
    ApplyEffectColor(param.outline_color(), t, *context, offscreen, drawer->outlineColor,
                     &drawer->outlineCornerColors, drawer);
  }

  // The text: the literal, or the message of the id (empty when the table
  // does not hold it). Before the table is loaded a message keeps what was
  // shown.
  const Language::StringTable* table = CommonDataManager::GetMessageTable();
  if (param.text_id() > 0 && table == nullptr) return;
  if (param.text_id() > 0 && table->FindIndex(static_cast<uint32_t>(param.text_id())) < 0)
    ReportMissingText(param.text_id());
  const char* text = ResolveText(param, table);
  if (shownText_ != text) shownText_ = text;
  drawer->SetText(shownText_);
}

dav::RenderNode* LayoutNodeText::Draw(NodeRenderContext* context, LayoutTexture* textures) {
  if (drawer_ == nullptr) return context->parent;
  const NodeRenderContext parentContext = *context;
  UpdateDrawer(context, textures, false);
  dav::RenderNode* drawn = DrawInLayer(drawer_.get(), context->parent);
  if (IsObserved()) {
    NotifyDrawn({drawer_->bounds[0], drawer_->bounds[1], drawer_->bounds[2], drawer_->bounds[3]},
                parentContext.parent, parentContext);
  }
  return drawn;
}

}  // namespace LayoutAnime
