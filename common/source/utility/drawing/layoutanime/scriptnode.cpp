#include "common/source/utility/drawing/layoutanime/scriptnode.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "common/source/system/language/languagefonts.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "engine/drawer/drawerbase.h"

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

// True when laying the text out asks the running game for a value that
// may change between frames: an army colour ("$a"), a key option's glyph
// string or the exclamation mark ("$b9"), a condition limit ("$m", "$t"),
// or a script variable past the `variables` given ("$i"). Counted
// without regard to "$$", which can only make it answer true more often.
bool AsksTheGame(const std::string& text, std::size_t variables) {
  std::size_t asked = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '$') continue;
    switch (text[i + 1]) {
      case 'a':
      case 'm':
      case 't':
        return true;
      case 'b':
        if (i + 2 < text.size() && text[i + 2] == '9') return true;
        break;
      case 'i':
        if (++asked > variables) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

TextDrawObserver& ScriptObserver() {
  static TextDrawObserver observer;
  return observer;
}

}  // namespace

void SetScriptTextDrawObserver(TextDrawObserver observer) {
  ScriptObserver() = std::move(observer);
}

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
  const Vec2 position = GetPosition();
  const Size2 area = EvaluateSizeF(param.box_size(), t);
  const Size2 spacing = EvaluateSizeF(param.spacing(), t);
  LayoutInputs inputs;
  inputs.text = param.text();
  inputs.font = static_cast<int32_t>(param.font());
  inputs.position[0] = position.x;
  inputs.position[1] = position.y;
  inputs.area[0] = area.width;
  inputs.area[1] = area.height;
  inputs.spacing[0] = spacing.width;
  inputs.spacing[1] = spacing.height;
  inputs.centreX = param.align_x() == kCentre;
  inputs.centreY = param.align_y() == kCentre;
  inputs.variables = variables;
  inputs.wrap = visibleLength > 0 ? visibleLength : 0;
  inputs.fontIds[0] = Language::GetMainFontId(static_cast<int>(param.font()));
  inputs.fontIds[1] = Language::GetMainFontId(TMap::ScriptString::kBoldFont);
  if (!laidOut_ || !(inputs == laidOutFrom_) || AsksTheGame(inputs.text, variables.size())) {
    laidOut_.reset();
    laidOutFrom_ = std::move(inputs);
    // The formatter reads its source text until it is laid out again:
    // the kept copy outlives it.
    laidOut_ = std::make_unique<TMap::ScriptString>(
        laidOutFrom_.text.c_str(), laidOutFrom_.font, position.x, position.y,
        position.x + area.width, position.y + area.height, spacing.height, spacing.width, true,
        laidOutFrom_.centreY, laidOutFrom_.centreX, variables);
    if (visibleLength > 0) laidOut_->SetWrapColumns(visibleLength);
  }
  TMap::ScriptString* text = laidOut_.get();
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
  if (ScriptObserver()) NotifyDrawn(*text, *context);
  return context->parent;
}

void LayoutNodeScript::NotifyDrawn(const TMap::ScriptString& text,
                                   const NodeRenderContext& context) const {
  DrawnText drawn;
  if (const LayAniObject* layout = GetLayout()) drawn.layout = layout->GetName();
  drawn.node = GetName();
  drawn.text = text.GetLaidOutText();
  // The box of the runs that take room, in the parent's design space.
  bool any = false;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  for (const TMap::ScriptString::TextRun& run : text.GetRuns()) {
    if (run.rect[2] <= run.rect[0] || run.rect[3] <= run.rect[1]) continue;
    left = any ? std::min(left, run.rect[0]) : run.rect[0];
    top = any ? std::min(top, run.rect[1]) : run.rect[1];
    right = any ? std::max(right, run.rect[2]) : run.rect[2];
    bottom = any ? std::max(bottom, run.rect[3]) : run.rect[3];
    any = true;
  }
  if (!any) drawn.text.clear();
  // The render tree's y axis points up; the design screen's down.
  float x = offset_.x, y = offset_.y, sx = 1.0f, sy = 1.0f;
  if (dav::RenderNode* parent = context.parent) {
    parent->RefreshWorldTransform();
    x = parent->worldPosition.x + offset_.x * parent->worldScale.x;
    y = -parent->worldPosition.y + offset_.y * parent->worldScale.y;
    sx = parent->worldScale.x;
    sy = parent->worldScale.y;
  }
  drawn.left = x + left * sx;
  drawn.right = x + right * sx;
  drawn.top = y + top * sy;
  drawn.bottom = y + bottom * sy;
  drawn.alpha = context.corners[0].a * GetVertexColor(0).a;
  drawn.stencil = context.stencilOn != 0 || GetStencilEnable();
  ScriptObserver()(drawn);
}

}  // namespace LayoutAnime
