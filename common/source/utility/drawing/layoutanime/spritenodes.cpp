#include "common/source/utility/drawing/layoutanime/spritenodes.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/source/system/core/assetreport.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "engine/layer/view.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

// Drawer corners 0 to 3 lie at the quad's top-left, bottom-left,
// bottom-right and top-right; the node numbers its corners top-left,
// top-right, bottom-left, bottom-right.
constexpr int kNodeCornerOfDrawerCorner[4] = {0, 2, 3, 1};

// Corner-colour mode of four colours multiplied into the texel (all four
// channels); opaque white corners leave it unchanged.
constexpr int32_t kCornerMultiplyAll = 4;

// Alpha test of a stencil-writing sprite: only texels with alpha above 0.
constexpr uint8_t kAlphaGreater = 4;
constexpr uint32_t kStencilMaskAll = 0xFFFFFFFFu;

// What a node without holder samples with (it is never drawn).
constexpr uint8_t kFilterLinear = 1;
constexpr uint8_t kWrapRepeat = 0;

PictureDrawObserver& PictureObserver() {
  static PictureDrawObserver observer;
  return observer;
}

template <typename T>
void Assign(T* field, const T& value, dav::DrawerBase* drawer) {
  if (*field == value) return;
  *field = value;
  drawer->MarkDirty();
}

// The item's texture holder, created when missing; null without item.
Pb::TextureHolderItem* HolderOf(Pb::BaseItem* item) {
  return item != nullptr ? item->mutable_texture_holder_item() : nullptr;
}

// Blend factors and equations of the render state (renderstate.h).
constexpr uint8_t kFactorOne = 1;
constexpr uint8_t kFactorOneMinusSourceColour = 3;
constexpr uint8_t kFactorOneMinusSourceAlpha = 7;
constexpr uint8_t kEquationAdd = 0;
constexpr uint8_t kEquationReverseSubtract = 2;

// Whether blending a transparent black source leaves the target as it
// is: the source term is zero whatever its factor, and the target's
// factor is one under it.
bool KeepsTargetUnderTransparentBlack(uint8_t equation, uint8_t targetFactor) {
  return (equation == kEquationAdd || equation == kEquationReverseSubtract) &&
         (targetFactor == kFactorOne || targetFactor == kFactorOneMinusSourceColour ||
          targetFactor == kFactorOneMinusSourceAlpha);
}

bool IsTransparentBlack(const float* rgba) {
  return rgba[0] == 0.0f && rgba[1] == 0.0f && rgba[2] == 0.0f && rgba[3] == 0.0f;
}

// Whether drawing the sprite as set up could change no pixel: the plain
// texture program (a main texture, no palette, no second texture) turns
// every texel into transparent black when the colour it multiplies by is
// transparent black (the one colour of the material, or all four
// corners), and the blending keeps the target under such a source while
// neither depth nor stencil is written. Layouts fade parts out this way
// and keep drawing them; a full-screen one costs a full-screen pass.
bool DrawsNothing(const dav::Sprite& drawer) {
  if (drawer.textureBinding.texture == nullptr || drawer.paletteTexture != nullptr ||
      !drawer.auxiliaryTextures.empty())
    return false;
  const dav::RenderObject& object = drawer.renderObject;
  const dav::RenderState& state = object.renderState;
  if (!state.m_blend_enable || state.m_depth_mask || state.m_stencil_test_enable ||
      !KeepsTargetUnderTransparentBlack(state.m_blend_equation_rgb, state.m_blend_dst_factor_rgb) ||
      !KeepsTargetUnderTransparentBlack(state.m_blend_equation_alpha,
                                        state.m_blend_dst_factor_alpha))
    return false;
  const dav::Material& material = object.GetMaterial();
  const float tint[4] = {material.ambient.r, material.ambient.g, material.ambient.b,
                         material.alpha};
  if (IsTransparentBlack(tint)) return true;
  const dav::CornerColors& corners = drawer.cornerColors;
  return corners.mode == kCornerMultiplyAll &&
         std::all_of(std::begin(corners.colors), std::end(corners.colors),
                     [](const float* c) { return IsTransparentBlack(c); });
}

}  // namespace

// ---- Sprite --------------------------------------------------------------------

LayoutNodeSprite::LayoutNodeSprite(LayAniObject* layout, Pb::BaseItem* item, int32_t nodeType)
    : LayoutNodeBase(layout, item, nodeType), holder_(HolderOf(item)) {}

LayoutNodeSprite::~LayoutNodeSprite() = default;

const Pb::SpriteParameter& LayoutNodeSprite::CurrentSpriteParameter() const {
  if (holder_ == nullptr) return Pb::SpriteParameter::default_instance();
  return CurrentRecord(holder_->sprite_parameter());
}

const Pb::SubTextureParameter& LayoutNodeSprite::CurrentSubTextureParameter() const {
  if (holder_ == nullptr) return Pb::SubTextureParameter::default_instance();
  return CurrentRecord(holder_->sprite_item().sub_texture_parameter());
}

Pb::SpriteItem* LayoutNodeSprite::GetSpriteItem() const {
  return holder_ != nullptr ? holder_->mutable_sprite_item() : nullptr;
}

Size2 LayoutNodeSprite::GetSize() const {
  if (holder_ == nullptr) return {};
  return EvaluateAdditiveSizeF(CurrentSpriteParameter().size(), GetLocalFrame());
}

Vec2 LayoutNodeSprite::GetTexturePosition() const {
  if (holder_ == nullptr) return {};
  return EvaluateVec2F(CurrentSpriteParameter().texture_origin(), GetLocalFrame());
}

Size2 LayoutNodeSprite::GetTextureSize() const {
  if (holder_ == nullptr) return {};
  return EvaluateSizeF(CurrentSpriteParameter().texture_size(), GetLocalFrame());
}

bool LayoutNodeSprite::IsFlipX() const {
  return holder_ != nullptr && EvaluateBool(CurrentSpriteParameter().flip_x(), GetLocalFrame());
}

bool LayoutNodeSprite::IsFlipY() const {
  return holder_ != nullptr && EvaluateBool(CurrentSpriteParameter().flip_y(), GetLocalFrame());
}

Vec2 LayoutNodeSprite::GetSubTexturePosition() const {
  if (holder_ == nullptr) return {};
  return EvaluateVec2F(CurrentSubTextureParameter().texture_origin(), GetLocalFrame());
}

Size2 LayoutNodeSprite::GetSubTextureSize() const {
  if (holder_ == nullptr) return {};
  return EvaluateSizeF(CurrentSubTextureParameter().texture_size(), GetLocalFrame());
}

bool LayoutNodeSprite::IsSubTextureFlipX() const {
  return holder_ != nullptr && EvaluateBool(CurrentSubTextureParameter().flip_x(), GetLocalFrame());
}

bool LayoutNodeSprite::IsSubTextureFlipY() const {
  return holder_ != nullptr && EvaluateBool(CurrentSubTextureParameter().flip_y(), GetLocalFrame());
}

void LayoutNodeSprite::SetSize(float width, float height) {
  if (holder_ == nullptr) return;
  WriteRecord(holder_->mutable_sprite_parameter(), false,
              [width, height](Pb::SpriteParameter* record) {
                SetConstantSizeF(record->mutable_size(), {width, height});
              });
}

void LayoutNodeSprite::SetTexturePosition(float x, float y) {
  if (holder_ == nullptr) return;
  WriteRecord(holder_->mutable_sprite_parameter(), false, [x, y](Pb::SpriteParameter* record) {
    SetConstantVec2F(record->mutable_texture_origin(), {x, y});
  });
}

void LayoutNodeSprite::SetTextureSize(float width, float height) {
  if (holder_ == nullptr) return;
  WriteRecord(holder_->mutable_sprite_parameter(), false,
              [width, height](Pb::SpriteParameter* record) {
                SetConstantSizeF(record->mutable_texture_size(), {width, height});
              });
}

void LayoutNodeSprite::SetFlipX(bool flip, bool all) {
  if (holder_ == nullptr) return;
  WriteRecord(holder_->mutable_sprite_parameter(), all, [flip](Pb::SpriteParameter* record) {
    SetConstantBool(record->mutable_flip_x(), flip);
  });
}

void LayoutNodeSprite::SetTexture(dav::Texture* texture, float alpha, bool setAlpha) {
  // A texture that counted references hold (the registry's, the icon
  // cache's) gets one more, so dropping its dictionary leaves it shown; one
  // that nothing counts stays the caller's to keep alive.
  dav::TexturePtr counted = texture != nullptr ? texture->weak_from_this().lock() : nullptr;
  if (counted == nullptr && texture != nullptr)
    counted = dav::TexturePtr(dav::TexturePtr(), texture);
  SetTexture(std::move(counted), alpha, setAlpha);
}

void LayoutNodeSprite::SetTexture(dav::TexturePtr texture, float alpha, bool setAlpha) {
  if (holder_ == nullptr) return;
  texture_ = std::move(texture);
  textureFromFile_ = false;
  if (setAlpha) SetAlpha(alpha, false);
}

void LayoutNodeSprite::SetTextureRef(const Drawing::TextureCache::Entry& icon, bool setAlpha) {
  SetTexture(icon.texture, icon.fade, setAlpha);
}

void LayoutNodeSprite::SetTextureAlpha(dav::Texture* texture, float alpha) {
  SetTexture(texture, alpha, alpha >= 0.0f);
}

dav::Texture* LayoutNodeSprite::ResolveTexture(LayoutTexture* textures) {
  if (texture_ != nullptr) return texture_.get();
  if (holder_ == nullptr || holder_->texture_name().empty() || textures == nullptr) return nullptr;
  texture_ = textures->FindTextureRef(holder_->texture_name().c_str(), nullptr, GetLayoutTag());
  textureFromFile_ = texture_ != nullptr;
  if (texture_ == nullptr) {
    AssetReport::Missing(AssetReport::Kind::kTexture, holder_->texture_name(),
                         GetLayout() != nullptr ? GetLayout()->GetName() : std::string());
  }
  return texture_.get();
}

void LayoutNodeSprite::BindTexture(dav::TextureDrawerBase* drawer, LayoutTexture* textures) {
  dav::TextureSampler& binding = drawer->textureBinding;
  dav::Texture* texture = ResolveTexture(textures);
  if (binding.texture == texture && binding.usage == dav::kTextureUsageDiffuse) return;
  binding.texture = texture;
  binding.usage = dav::kTextureUsageDiffuse;
  drawer->MarkDirty();
}

dav::Texture* LayoutNodeSprite::ResolveSubTexture(LayoutTexture* textures) {
  if (subTexture_ != nullptr || textures == nullptr) return subTexture_.get();
  const std::string& name = holder_->sprite_item().second_texture_name();
  if (!name.empty()) subTexture_ = textures->FindTextureRef(name.c_str(), nullptr, GetLayoutTag());
  return subTexture_.get();
}

void LayoutNodeSprite::ApplyToSpriteDrawer(dav::TextureDrawerBase* drawer,
                                           const NodeRenderContext& context) const {
  Assign(&drawer->renderObject.priority, SaturateToInt32(int64_t{GetPriority()} + context.priority),
         drawer);

  const Vec2 position = GetPosition();
  const Vec2 pivot = GetPivot();
  const Vec2 scale = GetScale();
  drawer->SetPosition(position.x + pivot.x, position.y + pivot.y);
  drawer->SetPivot(pivot.x, pivot.y);
  Assign(&drawer->scale, dav::math::Scale2{scale.x, scale.y}, drawer);
  Assign(&drawer->angle, GetRotationRadians(), drawer);

  // One colour, or white with four corner colours (premultiplied) that
  // carry what the containers passed down.
  dav::CornerColors corners;
  corners.Reset(kCornerMultiplyAll);
  if (IsSingleColor() && context.singleColor != 0) {
    const Color4 c = Multiply(GetVertexColor(0), context.corners[0]);
    drawer->SetColor(c.r, c.g, c.b, c.a);
  } else {
    drawer->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
      const int nodeCorner = kNodeCornerOfDrawerCorner[i];
      const Color4 c = Multiply(GetVertexColor(nodeCorner), context.corners[nodeCorner]);
      corners.colors[i][0] = c.r * c.a;
      corners.colors[i][1] = c.g * c.a;
      corners.colors[i][2] = c.b * c.a;
      corners.colors[i][3] = c.a;
    }
  }
  Assign(&drawer->cornerColors, corners, drawer);

  const int stored = GetBlendMode();
  drawer->SetBlendMode(stored != 0 ? stored - 1 : context.blendMode);

  // The node's stencil, else the one its containers set, else none. While
  // it is on, transparent texels neither draw nor write the stencil.
  dav::RenderState& state = drawer->renderObject.renderState;
  bool stencil = false;
  if (GetStencilEnable()) {
    stencil = true;
    drawer->SetStencilFunc(GetStencilFunc(), GetStencilRef(), kStencilMaskAll);
    drawer->SetStencilOp(GetStencilOp(), GetStencilOp(), GetStencilOp());
  } else if (context.stencilOn != 0) {
    stencil = true;
    drawer->SetStencilFunc(context.stencilFunc, context.stencilRef, kStencilMaskAll);
    drawer->SetStencilOp(context.stencilOp, context.stencilOp, context.stencilOp);
  }
  Assign(&state.m_stencil_test_enable, stencil, drawer);
  Assign(&state.m_alpha_test_enable, stencil, drawer);
  if (stencil) {
    Assign(&state.m_alpha_test_func, kAlphaGreater, drawer);
    Assign(&state.m_alpha_test_ref, 0.0f, drawer);
  }

  uint8_t filter = kFilterLinear;
  uint8_t wrap = kWrapRepeat;
  if (holder_ != nullptr) {
    const Pb::SpriteParameter& sprite = CurrentSpriteParameter();
    filter = static_cast<uint8_t>(sprite.filter());
    wrap = static_cast<uint8_t>(sprite.wrap());
  }
  dav::TextureSampler& sampler = drawer->textureBinding;
  Assign(&sampler.minFilter, filter, drawer);
  Assign(&sampler.magFilter, filter, drawer);
  Assign(&sampler.wrapS, wrap, drawer);
  Assign(&sampler.wrapT, wrap, drawer);
}

void SetPictureDrawObserver(PictureDrawObserver observer) {
  PictureObserver() = std::move(observer);
}

dav::RenderNode* LayoutNodeSprite::Draw(NodeRenderContext* context, LayoutTexture* textures) {
  if (holder_ == nullptr) return context->parent;
  ApplyToSpriteDrawer(&drawer_, *context);
  dav::Texture* texture = ResolveTexture(textures);
  const bool setByScreen = !textureFromFile_;
  drawer_.SetTexture(texture);

  const Vec2 origin = GetTexturePosition();
  const Size2 source = GetTextureSize();
  drawer_.SetSourceRect(origin.x, origin.y, origin.x + source.width, origin.y + source.height);
  const Size2 size = GetSize();
  drawer_.SetSize(size.width, size.height);
  if (PictureObserver() && GetNodeType() == kNodeSprite && texture != nullptr &&
      texture->Get() != nullptr) {
    DrawnPicture drawn;
    if (const LayAniObject* layout = GetLayout()) drawn.layout = layout->GetName();
    drawn.node = GetName();
    drawn.setByScreen = setByScreen;
    drawn.textureWidth = static_cast<float>(texture->Get()->GetWidth());
    drawn.textureHeight = static_cast<float>(texture->Get()->GetHeight());
    drawn.sourceWidth = source.width;
    drawn.sourceHeight = source.height;
    // The quad hangs right and down from the node's place, scaled about
    // its pivot, inside its parent's place and scale (the render tree's
    // y axis points up; the design screen's down).
    const Vec2 position = GetPosition();
    const Vec2 pivot = GetPivot();
    const Vec2 scale = GetScale();
    float x = 0.0f, y = 0.0f, sx = 1.0f, sy = 1.0f;
    if (dav::RenderNode* parent = context->parent) {
      parent->RefreshWorldTransform();
      x = parent->worldPosition.x;
      y = -parent->worldPosition.y;
      sx = parent->worldScale.x;
      sy = parent->worldScale.y;
    }
    const float left = position.x + pivot.x * (1.0f - scale.x);
    const float top = position.y + pivot.y * (1.0f - scale.y);
    drawn.left = x + left * sx;
    drawn.top = y + top * sy;
    drawn.right = x + (left + size.width * scale.x) * sx;
    drawn.bottom = y + (top + size.height * scale.y) * sy;
    drawn.alpha = context->corners[0].a;
    for (const Color4& corner : context->corners) drawn.alpha = std::min(drawn.alpha, corner.a);
    PictureObserver()(drawn);
  }
  Assign(&drawer_.flipU, IsFlipX(), &drawer_);
  Assign(&drawer_.flipV, IsFlipY(), &drawer_);

  // The second texture, when the node has one, samples its own rectangle.
  if (subTexture_ != nullptr || !holder_->sprite_item().second_texture_name().empty()) {
    dav::Texture* second = ResolveSubTexture(textures);
    std::vector<dav::AuxiliaryTexture> auxiliary;
    if (second != nullptr) auxiliary.push_back({second, dav::kTextureUsageTransparent});
    if (drawer_.auxiliaryTextures.size() != auxiliary.size() ||
        (!auxiliary.empty() && drawer_.auxiliaryTextures[0].texture != second)) {
      drawer_.auxiliaryTextures = std::move(auxiliary);
      drawer_.MarkDirty();
    }
    const Vec2 subOrigin = GetSubTexturePosition();
    const Size2 subSize = GetSubTextureSize();
    const dav::math::Rect rect{std::min(subOrigin.x, subOrigin.x + subSize.width),
                               std::min(subOrigin.y, subOrigin.y + subSize.height),
                               std::max(subOrigin.x, subOrigin.x + subSize.width),
                               std::max(subOrigin.y, subOrigin.y + subSize.height)};
    Assign(&drawer_.alphaSourceRect, rect, &drawer_);
    Assign(&drawer_.alphaFlipU, IsSubTextureFlipX(), &drawer_);
    Assign(&drawer_.alphaFlipV, IsSubTextureFlipY(), &drawer_);
  }
  // A sprite faded out entirely is left out (View::SetSkipUnchanged off
  // draws it all the same, as the reference for the picture).
  if (dav::View::IsSkipUnchanged() && DrawsNothing(drawer_)) return context->parent;
  return DrawInLayer(&drawer_, context->parent);
}

// ---- Number -------------------------------------------------------------------

namespace {

// The number settings under the item's sprite item, created when missing;
// null without item.
Pb::NumberItem* NumberItemOf(Pb::BaseItem* item) {
  if (item == nullptr) return nullptr;
  return item->mutable_texture_holder_item()->mutable_sprite_item()->mutable_number_item();
}

// Digits of the sheet: 0 to 9.
constexpr int kDigitCells = 10;

}  // namespace

LayoutNodeNumber::LayoutNodeNumber(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeSprite(layout, item, kNodeNumber), numberItem_(NumberItemOf(item)) {}

LayoutNodeNumber::~LayoutNodeNumber() = default;

int LayoutNodeNumber::GetValue() const {
  return numberItem_ != nullptr ? CurrentRecord(numberItem_->number_parameter()).value() : 0;
}

int LayoutNodeNumber::GetAlignment() const {
  if (numberItem_ == nullptr) return Pb::ALIGN_HMIDDLE;
  return CurrentRecord(numberItem_->number_parameter()).align();
}

Vec2 LayoutNodeNumber::GetDigitPitch() const {
  if (numberItem_ == nullptr) return {};
  const Pb::NumberParameter& param = CurrentRecord(numberItem_->number_parameter());
  if (!param.has_cell_size()) return {};
  return {param.cell_size().x(), param.cell_size().y()};
}

void LayoutNodeNumber::SetValue(int value, bool all) {
  if (numberItem_ == nullptr) return;
  WriteRecord(numberItem_->mutable_number_parameter(), all,
              [value](Pb::NumberParameter* record) { record->set_value(value); });
}

dav::RenderNode* LayoutNodeNumber::Draw(NodeRenderContext* context, LayoutTexture* textures) {
  if (GetHolder() == nullptr || numberItem_ == nullptr) return context->parent;
  ApplyToSpriteDrawer(&drawer_, *context);
  BindTexture(&drawer_, textures);

  // The source rectangle frames the digit 0; every digit is drawn at the
  // node's size.
  const Vec2 origin = GetTexturePosition();
  const Size2 source = GetTextureSize();
  Assign(&drawer_.sourceRect,
         dav::math::Rect{origin.x, origin.y, origin.x + source.width, origin.y + source.height},
         &drawer_);
  const Size2 size = GetSize();
  Assign(&drawer_.size, dav::math::Vector2{size.width, size.height}, &drawer_);

  const Pb::NumberParameter& param = CurrentRecord(numberItem_->number_parameter());
  Assign(&drawer_.advance, param.digit_pitch(), &drawer_);
  Assign(&drawer_.cellPitch, dav::math::Vector2{param.cell_size().x(), param.cell_size().y()},
         &drawer_);
  // A sheet of no columns would divide by zero: the drawer then keeps
  // every digit in the first row, which is one row.
  const int columns = param.cells_per_row();
  Assign(&drawer_.cellsPerRow, columns, &drawer_);
  Assign(&drawer_.rowCount, columns > 0 ? (kDigitCells + columns - 1) / columns : 1, &drawer_);
  Assign(&drawer_.alignment, static_cast<int>(param.align()), &drawer_);
  Assign(&drawer_.value, static_cast<int>(param.value()), &drawer_);
  Assign(&drawer_.minDigits, static_cast<int>(param.min_digits()), &drawer_);
  return DrawInLayer(&drawer_, context->parent);
}

// ---- Controller glyph ----------------------------------------------------------

LayoutNodeController::LayoutNodeController(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeBase(layout, item, kNodeController) {
  if (item == nullptr) return;
  controllerItem_ = item->mutable_controller_item();
  buttonId_ = controllerItem_->button_id();
}

LayoutNodeController::~LayoutNodeController() = default;

int LayoutNodeController::GetButtonId() const {
  return controllerItem_ != nullptr ? buttonId_ : -1;
}

void LayoutNodeController::SetButtonId(int id) {
  if (controllerItem_ == nullptr) return;
  buttonId_ = id;
  if (Pb::ControllerButton_IsValid(id)) {
    controllerItem_->set_button_id(static_cast<Pb::ControllerButton>(id));
  }
}

void LayoutNodeController::SetButtonMask(uint32_t mask) {
  const int kind = CommonDataManager::GetGlyphKindOfButtonMask(mask);
  if (kind >= 0) SetButtonId(kind);
}

dav::RenderNode* LayoutNodeController::Draw(NodeRenderContext* context, LayoutTexture*) {
  if (controllerItem_ == nullptr || buttonId_ < 0 || buttonId_ >= kGlyphKindCount) {
    return context->parent;
  }
  ApplyToDrawer(&drawer_, context, false);
  CommonDataManager::SetButtonGlyph(&drawer_, buttonId_, forcePadGlyph != 0);
  return DrawInLayer(&drawer_, context->parent);
}

}  // namespace LayoutAnime
