#include "common/source/utility/drawing/layoutanime/containernodes.h"

#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

// ---- Folder --------------------------------------------------------------------

LayoutNodeFolder::LayoutNodeFolder(LayAniObject* layout, Pb::BaseItem* item, int32_t nodeType)
    : LayoutNodeBase(layout, item, nodeType) {}

LayoutNodeFolder::~LayoutNodeFolder() = default;

dav::RenderNode* LayoutNodeFolder::Draw(NodeRenderContext* context, LayoutTexture*) {
  ApplyToDrawer(&drawer_, context, false);
  MultiplyCorners(context);
  return DrawInLayer(&drawer_, context->parent);
}

// ---- Loop ----------------------------------------------------------------------

LayoutNodeLoop::LayoutNodeLoop(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeFolder(layout, item, kNodeLoop) {
  if (item != nullptr) loopItem_ = item->mutable_folder_item()->mutable_loop_item();
}

dav::RenderNode* LayoutNodeLoop::Draw(NodeRenderContext* context, LayoutTexture*) {
  ApplyToDrawer(&drawer_, context, false);
  MultiplyCorners(context);
  const Vec2 position = GetPosition();
  const Vec2 scale = GetScale();
  const Vec2 offset = GetLoopCopyOffset(GetItemInterval(), scale, currentIndex_);
  drawer_.SetPosition(position.x + offset.x, position.y + offset.y);
  return DrawInLayer(&drawer_, context->parent);
}

int LayoutNodeLoop::GetLoopCount() const {
  if (loopItem_ == nullptr) return 0;
  return LayoutAnime::GetLoopCount(CurrentRecord(loopItem_->loop_parameter()));
}

void LayoutNodeLoop::SetLoopCount(int count, bool all) {
  if (loopItem_ == nullptr) return;
  WriteRecord(loopItem_->mutable_loop_parameter(), all,
              [count](Pb::LoopParameter* record) { record->set_count(count); });
}

int LayoutNodeLoop::GetRepeatDelay() const {
  if (loopItem_ == nullptr) return 0;
  return CurrentRecord(loopItem_->loop_parameter()).frame_delay();
}

Vec2 LayoutNodeLoop::GetItemInterval() const {
  if (loopItem_ == nullptr) return {};
  return EvaluateVec2F(CurrentRecord(loopItem_->loop_parameter()).interval(), GetLocalFrame());
}

void LayoutNodeLoop::SetItemInterval(float x, float y) {
  if (loopItem_ == nullptr) return;
  WriteRecord(loopItem_->mutable_loop_parameter(), false, [x, y](Pb::LoopParameter* record) {
    SetConstantVec2F(record->mutable_interval(), {x, y});
  });
}

void LayoutNodeLoop::SetItemIntervalX(int x) {
  if (loopItem_ == nullptr) return;
  SetItemInterval(static_cast<float>(x), GetItemInterval().y);
}

void LayoutNodeLoop::SetItemIntervalY(int y) {
  if (loopItem_ == nullptr) return;
  SetItemInterval(GetItemInterval().x, static_cast<float>(y));
}

int LayoutNodeLoop::GetCurrentIndex() const { return loopItem_ != nullptr ? currentIndex_ : 0; }

void LayoutNodeLoop::SetCurrentIndex(int index) {
  if (loopItem_ != nullptr) currentIndex_ = index;
}

void LayoutNodeLoop::CallItemCallback() {
  if (itemCallback_ && loopItem_ != nullptr) itemCallback_(this);
}

LayoutNodeLoop* LayoutNodeBase::AsLoop() { return AsNodeOfClass<LayoutNodeLoop>(this); }

// ---- Switch --------------------------------------------------------------------

LayoutNodeSwitch::LayoutNodeSwitch(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeFolder(layout, item, kNodeSwitch) {
  if (item != nullptr) switchItem_ = item->mutable_folder_item()->mutable_switch_item();
}

int LayoutNodeSwitch::GetDrawnChild() const {
  const int index = GetSwitchIndex();
  return index >= 0 && index < static_cast<int>(GetChildren().size()) ? index : kNoChild;
}

int LayoutNodeSwitch::GetSwitchIndex() const {
  if (switchItem_ == nullptr) return 0;
  return EvaluateInt(CurrentRecord(switchItem_->switch_parameter()).index(), GetLocalFrame());
}

void LayoutNodeSwitch::SetSwitchIndex(int index, bool all) {
  if (switchItem_ == nullptr) return;
  WriteRecord(switchItem_->mutable_switch_parameter(), all, [index](Pb::SwitchParameter* record) {
    SetConstantInt(record->mutable_index(), index);
  });
}

// ---- Language ------------------------------------------------------------------

LayoutNodeLanguage::LayoutNodeLanguage(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeFolder(layout, item, kNodeLanguage) {
  if (item != nullptr) languageItem_ = item->mutable_folder_item()->mutable_language_item();
}

bool LayoutNodeLanguage::MatchesLanguage() const {
  return IsShownForLanguage(Language::GetLanguage());
}

bool LayoutNodeLanguage::IsShownForLanguage(int language) const {
  return languageItem_ != nullptr && LanguageTestPasses(*languageItem_, language);
}

// ---- External ------------------------------------------------------------------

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

void LayoutNodeExternal::CallDrawCallback() {
  if (drawCallback_ && fileItem_ != nullptr) drawCallback_(this);
}

}  // namespace LayoutAnime
