#include "common/source/utility/drawing/layoutanime/layoutnode.h"

#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/records.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

// ---- Base ------------------------------------------------------------------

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
  return GetRecord(item_->base_parameter(), GetAnimeIndex());
}

bool LayoutNodeBase::IsParameterFlagOn() const {
  return item_ != nullptr && CurrentParameter().loop();
}

void LayoutNodeBase::SetParameterFlag(bool on) {
  if (item_ == nullptr) return;
  if (Pb::BaseParameter* record = MutableRecord(item_->mutable_base_parameter(), GetAnimeIndex())) {
    record->set_loop(on);
  }
}

int LayoutNodeBase::GetAnimeIndex() const {
  return layout_ != nullptr ? layout_->GetAnimeIndex() : 1;
}

int LayoutNodeBase::GetAnimeCount() const {
  return item_ != nullptr ? item_->base_parameter().parameters_size() : 0;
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

bool LayoutNodeBase::IsVisible() const {
  if (item_ == nullptr) return false;
  const float t = GetLocalFrame();
  return EvaluateBool(CurrentParameter().visible(), t) && inSpan_ != 0;
}

bool LayoutNodeBase::IsSingleColor() const {
  return item_ != nullptr && CurrentParameter().color().single_color();
}

bool LayoutNodeBase::SetVisible(bool visible, bool all) {
  if (item_ == nullptr) return false;
  const bool before = IsVisible();
  WriteRecords(item_->mutable_base_parameter(), GetAnimeIndex(), all,
               [visible](Pb::BaseParameter* record) {
                 SetConstantBool(record->mutable_visible(), visible);
               });
  return before;
}

// ---- Containers ------------------------------------------------------------

dav::RenderNode* LayoutNodeFolder::Draw(NodeRenderContext* context, LayoutTexture*) {
  return context->parent;
}

LayoutNodeExternal::LayoutNodeExternal(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeFolder(layout, item, kNodeExternal) {
  if (item != nullptr) {
    fileItem_ = item->mutable_file_item();
    externalItem_ = fileItem_->mutable_external_item();
  }
}

void LayoutNodeExternal::Update(float dt) {
  if (package_ != nullptr) package_->Update(dt);
}

const char* LayoutNodeExternal::GetExternalName() const {
  return fileItem_ != nullptr ? fileItem_->file_name().c_str() : nullptr;
}

LayAniObject* LayoutNodeExternal::GetLayout(const char* name) const {
  if (fileItem_ == nullptr || package_ == nullptr) return nullptr;
  return package_->FindLayout(name != nullptr ? name : fileItem_->file_name().c_str());
}

int LayoutNodeExternal::GetExternalAnimeIndex() const {
  return externalItem_ != nullptr ? externalItem_->anime_index() : 0;
}

int LayoutNodeExternal::GetExternalValue() const {
  return externalItem_ != nullptr ? externalItem_->external_value() : 0;
}

}  // namespace LayoutAnime
