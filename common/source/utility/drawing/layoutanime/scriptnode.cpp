#include "common/source/utility/drawing/layoutanime/scriptnode.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

constexpr int kCentre = 1;

std::unique_ptr<TMap::ScriptString> MakeString(const Pb::TextParameter& param, Vec2 position,
                                               Size2 area, Size2 spacing,
                                               const std::vector<int32_t>& variables) {
  return std::make_unique<TMap::ScriptString>(
      param.text().c_str(), static_cast<int>(param.font()), position.x, position.y,
      position.x + area.width, position.y + area.height, spacing.height, spacing.width, true,
      param.align_y() == kCentre, param.align_x() == kCentre, variables);
}

}  // namespace

LayoutNodeScript::LayoutNodeScript(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeBase(layout, item, kNodeScript) {
  if (item == nullptr) return;
  holder_ = item->mutable_texture_holder_item();
  textItem_ = holder_->mutable_text_item();
  const Language::StringTable* table = CommonDataManager::GetMessageTable();
  if (table == nullptr) return;
  const std::string text = ResolveText(CurrentTextParameter(), table);
  WriteRecord(textItem_->mutable_text_parameter(), false,
              [&text](Pb::TextParameter* record) { record->set_text(text); });
}

LayoutNodeScript::~LayoutNodeScript() = default;

const Pb::TextParameter& LayoutNodeScript::CurrentTextParameter() const {
  if (textItem_ == nullptr) return Pb::TextParameter::default_instance();
  return CurrentRecord(textItem_->text_parameter());
}

const char* LayoutNodeScript::GetText() const {
  return textItem_ != nullptr ? CurrentTextParameter().text().c_str() : nullptr;
}

float LayoutNodeScript::GetLineWidth(int line) const {
  if (textItem_ == nullptr) return 0.0f;
  const Pb::TextParameter& param = CurrentTextParameter();
  const float t = GetLocalFrame();
  const auto text = MakeString(param, GetPosition(), EvaluateSizeF(param.box_size(), t),
                               EvaluateSizeF(param.spacing(), t), {});
  if (visibleLength > 0) text->SetWrapColumns(visibleLength);
  return text->GetLineWidth(line);
}

float LayoutNodeScript::GetTextWidth() const {
  if (textItem_ == nullptr) return 0.0f;
  const Pb::TextParameter& param = CurrentTextParameter();
  const float t = GetLocalFrame();
  const auto text = MakeString(param, GetPosition(), EvaluateSizeF(param.box_size(), t),
                               EvaluateSizeF(param.spacing(), t), {});
  if (visibleLength > 0) text->SetWrapColumns(visibleLength);
  float widest = 0.0f;
  for (int line = 0; line < text->GetLineCount(); ++line)
    widest = std::max(widest, text->GetLineWidth(line));
  return widest;
}

dav::math::Size2 LayoutNodeScript::GetTextAreaSize() const {
  if (textItem_ == nullptr) return {};
  const Size2 size = EvaluateSizeF(CurrentTextParameter().box_size(), GetLocalFrame());
  return {size.width, size.height};
}

void LayoutNodeScript::ApplyText(const char* text) {
  if (textItem_ == nullptr) return;
  const std::string written = text != nullptr ? text : "";
  WriteRecord(textItem_->mutable_text_parameter(), false,
              [&written](Pb::TextParameter* record) { record->set_text(written); });
}

dav::RenderNode* LayoutNodeScript::Draw(NodeRenderContext* context, LayoutTexture*) {
  if (textItem_ == nullptr) return context->parent;
  const Pb::TextParameter& param = CurrentTextParameter();
  const float t = GetLocalFrame();
  const auto text = MakeString(param, GetPosition(), EvaluateSizeF(param.box_size(), t),
                               EvaluateSizeF(param.spacing(), t), variables);
  if (visibleLength > 0) text->SetWrapColumns(visibleLength);
  text->priority = SaturateToInt32(int64_t{context->priority} + GetPriority());
  text->SetFadeAlpha(context->corners[0].a * GetVertexColor(0).a);
  text->drawOffset[0] = offset_.x;
  text->drawOffset[1] = offset_.y;
  text->padGlyphsOnly = buttonGlyphSet;
  text->stencilOn = GetStencilEnable() ? 1 : 0;
  text->stencilFunc = GetStencilFunc();
  text->stencilOp = GetStencilOp();
  text->stencilRef = static_cast<int32_t>(GetStencilRef());
  text->Draw(context->parent);
  text->Release();
  return context->parent;
}

}  // namespace LayoutAnime
