#include "common/source/utility/drawing/layoutanime/splitnodes.h"

#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

template <typename T>
void Assign(T* field, const T& value, dav::DrawerBase* drawer) {
  if (*field == value) return;
  *field = value;
  drawer->MarkDirty();
}

// The sprite item of an item (created when missing); null without item.
Pb::SpriteItem* SpriteItemOf(Pb::BaseItem* item) {
  return item != nullptr ? item->mutable_texture_holder_item()->mutable_sprite_item() : nullptr;
}

// The cut list of one axis: each cut's layout position and texel offset,
// the first offset moved by the texture position on that axis.
std::vector<dav::SplitEntry> SplitEntries(
    const google::protobuf::RepeatedPtrField<Pb::SplitSet>& sets, float texturePosition) {
  std::vector<dav::SplitEntry> entries;
  entries.reserve(static_cast<size_t>(sets.size()));
  for (int i = 0; i < sets.size(); ++i) {
    const float offset = sets.Get(i).texture_coord() + (i == 0 ? texturePosition : 0.0f);
    entries.push_back({sets.Get(i).layout_coord(), offset});
  }
  return entries;
}

bool SameEntries(const std::vector<dav::SplitEntry>& a, const std::vector<dav::SplitEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].position != b[i].position || a[i].texel != b[i].texel) return false;
  }
  return true;
}

}  // namespace

// ---- Extends, mirrors, box and middle extends ------------------------------------

template <typename Drawer>
dav::RenderNode* LayoutNodeStretchedSprite<Drawer>::Draw(NodeRenderContext* context,
                                                         LayoutTexture* textures) {
  if (GetHolder() == nullptr) return context->parent;
  ApplyToSpriteDrawer(&drawer_, *context);
  BindTexture(&drawer_, textures);
  const Vec2 origin = GetTexturePosition();
  const Size2 source = GetTextureSize();
  Assign(&drawer_.sourceRect,
         dav::math::Rect{origin.x, origin.y, origin.x + source.width, origin.y + source.height},
         &drawer_);
  const Size2 size = GetSize();
  Assign(&drawer_.size, dav::math::Vector2{size.width, size.height}, &drawer_);
  if (!ApplyCut(&drawer_)) return context->parent;
  Assign(&drawer_.flipX, IsFlipX(), &drawer_);
  Assign(&drawer_.flipY, IsFlipY(), &drawer_);
  return DrawInLayer(&drawer_, context->parent);
}

template class LayoutNodeStretchedSprite<dav::SpriteSideSplitHorizontal>;
template class LayoutNodeStretchedSprite<dav::SpriteSideSplitVertical>;
template class LayoutNodeStretchedSprite<dav::SpriteSideSplitHorizontalMirrored>;
template class LayoutNodeStretchedSprite<dav::SpriteSideSplitVerticalMirrored>;
template class LayoutNodeStretchedSprite<dav::SpriteMiddleSplit3x3Mirrored>;
template class LayoutNodeStretchedSprite<dav::SpriteMiddleSplitHorizontal>;
template class LayoutNodeStretchedSprite<dav::SpriteMiddleSplitVertical>;
template class LayoutNodeStretchedSprite<dav::SpriteMiddleSplit3x3>;

LayoutNodeHExtend::~LayoutNodeHExtend() = default;
LayoutNodeVExtend::~LayoutNodeVExtend() = default;
LayoutNodeHExtendMirror::~LayoutNodeHExtendMirror() = default;
LayoutNodeVExtendMirror::~LayoutNodeVExtendMirror() = default;
LayoutNodeBox::~LayoutNodeBox() = default;

LayoutNodeHMiddleExtend::LayoutNodeHMiddleExtend(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeStretchedSprite(layout, item, kNodeHMiddleExtend) {
  if (Pb::SpriteItem* sprite = SpriteItemOf(item))
    settings_ = sprite->mutable_h_middle_extend_item();
}

LayoutNodeHMiddleExtend::~LayoutNodeHMiddleExtend() = default;

float LayoutNodeHMiddleExtend::GetStretchOffset() const {
  if (settings_ == nullptr) return 0.0f;
  return EvaluateFloat(CurrentRecord(settings_->h_middle_extend_parameter()).split_x(),
                       GetLocalFrame());
}

bool LayoutNodeHMiddleExtend::ApplyCut(dav::SpriteMiddleSplitHorizontal* drawer) {
  Assign(&drawer->splitPosition, GetStretchOffset(), drawer);
  return true;
}

LayoutNodeVMiddleExtend::LayoutNodeVMiddleExtend(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeStretchedSprite(layout, item, kNodeVMiddleExtend) {
  if (Pb::SpriteItem* sprite = SpriteItemOf(item))
    settings_ = sprite->mutable_v_middle_extend_item();
}

LayoutNodeVMiddleExtend::~LayoutNodeVMiddleExtend() = default;

float LayoutNodeVMiddleExtend::GetStretchOffset() const {
  if (settings_ == nullptr) return 0.0f;
  return EvaluateFloat(CurrentRecord(settings_->v_middle_extend_parameter()).split_y(),
                       GetLocalFrame());
}

bool LayoutNodeVMiddleExtend::ApplyCut(dav::SpriteMiddleSplitVertical* drawer) {
  Assign(&drawer->splitPosition, GetStretchOffset(), drawer);
  return true;
}

LayoutNodeMiddleExtend::LayoutNodeMiddleExtend(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeStretchedSprite(layout, item, kNodeMiddleExtend) {
  if (Pb::SpriteItem* sprite = SpriteItemOf(item)) settings_ = sprite->mutable_middle_extend_item();
}

LayoutNodeMiddleExtend::~LayoutNodeMiddleExtend() = default;

Vec2 LayoutNodeMiddleExtend::GetStretchOffset() const {
  if (settings_ == nullptr) return {};
  return EvaluateVec2F(CurrentRecord(settings_->middle_extend_parameter()).split_point(),
                       GetLocalFrame());
}

bool LayoutNodeMiddleExtend::ApplyCut(dav::SpriteMiddleSplit3x3* drawer) {
  if (settings_ == nullptr) return false;
  const Vec2 offset = GetStretchOffset();
  Assign(&drawer->splitX, offset.x, drawer);
  Assign(&drawer->splitY, offset.y, drawer);
  return true;
}

// ---- Optional split ----------------------------------------------------------------

LayoutNodeOptionalSplit::LayoutNodeOptionalSplit(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeSprite(layout, item, kNodeOptionalSplit) {
  Pb::SpriteItem* sprite = SpriteItemOf(item);
  if (sprite == nullptr) return;
  settings_ = sprite->mutable_optional_split_item();
  // The cuts of the animation current now; later animation changes keep
  // them.
  const Pb::OptionalSplitParameter& param = CurrentRecord(settings_->optional_split_parameter());
  const Vec2 texturePosition = GetTexturePosition();
  std::vector<dav::SplitEntry> columns = SplitEntries(param.columns(), texturePosition.x);
  std::vector<dav::SplitEntry> rows = SplitEntries(param.rows(), texturePosition.y);
  if (!SameEntries(drawer_.columns, columns)) {
    drawer_.columns = std::move(columns);
    drawer_.MarkDirty();
  }
  if (!SameEntries(drawer_.rows, rows)) {
    drawer_.rows = std::move(rows);
    drawer_.MarkDirty();
  }
}

LayoutNodeOptionalSplit::~LayoutNodeOptionalSplit() = default;

dav::RenderNode* LayoutNodeOptionalSplit::Draw(NodeRenderContext* context,
                                               LayoutTexture* textures) {
  if (GetHolder() == nullptr) return context->parent;
  ApplyToSpriteDrawer(&drawer_, *context);
  BindTexture(&drawer_, textures);
  Assign(&drawer_.flipX, IsFlipX(), &drawer_);
  Assign(&drawer_.flipY, IsFlipY(), &drawer_);
  // Without a texture or a grid the drawer's fallback would be a rectangle
  // of no size set by this node: nothing is drawn instead.
  constexpr size_t kMinCuts = 2;
  const dav::Texture* texture = drawer_.textureBinding.texture;
  if (texture == nullptr || texture->Get() == nullptr || drawer_.columns.size() < kMinCuts ||
      drawer_.rows.size() < kMinCuts) {
    return context->parent;
  }
  return DrawInLayer(&drawer_, context->parent);
}

}  // namespace LayoutAnime
