#include "common/source/utility/drawing/layoutanime/effecttextnode.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "engine/drawer/textdrawer.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

constexpr uint32_t kStencilMaskAll = 0xFFFFFFFFu;
constexpr uint8_t kFilterLinear = 1;
constexpr int32_t kCornerMultiplyAll = 4;
// Blend mode of the glow sprite when its field is 0.
constexpr int kDefaultEffectBlend = 1;
// Eviction class of the rendered textures: the registry may drop them
// under its budget (they are rendered again when needed).
constexpr int kRenderedTextureClass = 1;
// Drawer corners 0 to 3 lie at the quad's top-left, bottom-left,
// bottom-right and top-right; the node numbers its corners top-left,
// top-right, bottom-left, bottom-right.
constexpr int kNodeCornerOfDrawerCorner[4] = {0, 2, 3, 1};

// The sum of the component products of a colour set with the context's
// corner multipliers; a single colour counts once.
float ColorProducts(const CornerColors& colors, bool single, const NodeRenderContext& context) {
  float sum = 0.0f;
  const int count = single ? 1 : 4;
  for (int k = 0; k < count; ++k) {
    const Color4& c = colors.corners[k];
    const Color4& m = context.corners[k];
    sum += c.r * m.r + c.g * m.g + c.b * m.b + c.a * m.a;
  }
  return sum;
}

// Whole-number part, kept in 32 bits whatever its size.
uint32_t WholePart(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(std::clamp(value, -2e9f, 2e9f))));
}

void SetSpriteColors(dav::Sprite* sprite, const Color4& tint, const Color4 (&nodeCorners)[4]) {
  sprite->SetColor(tint.r, tint.g, tint.b, tint.a);
  dav::CornerColors corners;
  corners.Reset(kCornerMultiplyAll);
  for (int i = 0; i < 4; ++i) {
    const Color4& c = nodeCorners[kNodeCornerOfDrawerCorner[i]];
    corners.colors[i][0] = c.r * c.a;
    corners.colors[i][1] = c.g * c.a;
    corners.colors[i][2] = c.b * c.a;
    corners.colors[i][3] = c.a;
  }
  if (!(sprite->cornerColors == corners)) {
    sprite->cornerColors = corners;
    sprite->MarkDirty();
  }
}

void PrepareSampling(dav::Sprite* sprite) {
  sprite->textureBinding.minFilter = kFilterLinear;
  sprite->textureBinding.magFilter = kFilterLinear;
}

}  // namespace

LayoutNodeEffectText::LayoutNodeEffectText(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeText(layout, item, kNodeEffectText) {
  PrepareSampling(&textSprite_);
  PrepareSampling(&effectSprite_);
  if (GetTextItem() != nullptr) effectItem_ = GetTextItem()->mutable_effect_text_item();
}

LayoutNodeEffectText::~LayoutNodeEffectText() { renderer_.ReleaseAll(); }

const Pb::EffectTextParameter& LayoutNodeEffectText::CurrentEffectParameter() const {
  if (effectItem_ == nullptr) return Pb::EffectTextParameter::default_instance();
  return CurrentRecord(effectItem_->effect_text_parameter());
}

// ---- Effect parameters ---------------------------------------------------------

void LayoutNodeEffectText::SetEffectColor(float r, float g, float b, float a) {
  if (effectItem_ == nullptr) return;
  WriteRecord(effectItem_->mutable_effect_text_parameter(), false,
              [&](Pb::EffectTextParameter* record) {
                Pb::ColorParam* corner = record->mutable_glow_color()->mutable_color_top_left();
                SetConstantColor3F(corner->mutable_rgb(), {r, g, b});
                SetConstantFloat(corner->mutable_alpha(), a);
              });
}

int LayoutNodeEffectText::GetEffectBlend() const {
  return static_cast<int>(CurrentEffectParameter().glow_blend_mode());
}

float LayoutNodeEffectText::GetEffectStrength() const {
  if (effectItem_ == nullptr) return 0.0f;
  return EvaluateFloat(CurrentEffectParameter().glow_alpha(), GetLocalFrame());
}

Color4 LayoutNodeEffectText::GetEffectColor(int corner) const {
  if (effectItem_ == nullptr) return kWhite;
  const CornerColors colors =
      EvaluateCornerColors(CurrentEffectParameter().glow_color(), GetLocalFrame());
  return colors.corners[corner >= 0 && corner < 4 ? corner : 0];
}

bool LayoutNodeEffectText::IsEffectOn() const {
  return effectItem_ != nullptr && CurrentEffectParameter().glow();
}

int LayoutNodeEffectText::GetEffectWidth() const {
  return effectItem_ != nullptr ? GetGlowSize(CurrentEffectParameter()) : 0;
}

// ---- Keys --------------------------------------------------------------------------

// Bit 0 outline single colour, bit 1 outline on, bit 2 shadow single
// colour, bit 3 shadow on, bits 4 and up the text style; plus 256 times the
// sum of the fit and alignment enums, the effect width and the whole part
// of the area, spacing and shadow offset; plus 256 times the whole part of
// 255 times the colour products of face, shadow and outline colours with
// the context's multipliers.
uint32_t LayoutNodeEffectText::GetStyleDigest(const NodeRenderContext& context) const {
  if (GetTextItem() == nullptr) return 0;
  const Pb::TextParameter& text = CurrentTextParameter();
  const float t = GetLocalFrame();
  uint32_t digest = (text.outline_color().single_color() ? 1u : 0u) | (text.outline() ? 2u : 0u) |
                    (text.shadow_color().single_color() ? 4u : 0u) | (text.shadow() ? 8u : 0u) |
                    (static_cast<uint32_t>(text.font()) << 4);
  const Size2 area = EvaluateSizeF(text.box_size(), t);
  const Size2 spacing = EvaluateSizeF(text.spacing(), t);
  const uint32_t enums = static_cast<uint32_t>(text.fit_x() + text.fit_y() + text.align_x() +
                                               text.align_y() + GetEffectWidth());
  const uint32_t geometry = WholePart(area.width + area.height + spacing.width + spacing.height +
                                      text.shadow_offset().x() + text.shadow_offset().y());
  digest += 256u * (enums + geometry);

  CornerColors face;
  for (int k = 0; k < 4; ++k) face.corners[k] = GetVertexColor(k);
  const float products = ColorProducts(face, IsSingleColor(), context) +
                         ColorProducts(EvaluateCornerColors(text.shadow_color(), t),
                                       text.shadow_color().single_color(), context) +
                         ColorProducts(EvaluateCornerColors(text.outline_color(), t),
                                       text.outline_color().single_color(), context);
  digest += 256u * WholePart(255.0f * products);
  return digest;
}

std::string LayoutNodeEffectText::MakeCacheKey(const NodeRenderContext& context,
                                               bool effect) const {
  const unsigned long identity =
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetDrawer()));
  const unsigned long digest = GetStyleDigest(context);
  char prefix[48];
  std::snprintf(prefix, sizeof(prefix), effect ? "%lx%08lxG_" : "%lx%08lx", identity, digest);
  return prefix + GetShownText();
}

// ---- Sprites -------------------------------------------------------------------------

void LayoutNodeEffectText::SetupSprite(dav::Sprite* sprite, const NodeRenderContext& context,
                                       bool effect) const {
  if (sprite->renderObject.priority != context.priority) {
    sprite->renderObject.priority = context.priority;
    sprite->MarkDirty();
  }
  const bool contextSingle = context.singleColor != 0;
  if (!effect) {
    // The texture carries the node's own colours: only the multipliers.
    Color4 corners[4];
    for (int k = 0; k < 4; ++k) corners[k] = contextSingle ? kWhite : context.corners[k];
    SetSpriteColors(sprite, contextSingle ? context.corners[0] : kWhite, corners);
  } else {
    const Pb::EffectTextParameter& param = CurrentEffectParameter();
    const bool single = param.glow_color().single_color();
    const float strength = GetEffectStrength();
    Color4 corners[4];
    for (int k = 0; k < 4; ++k) {
      Color4 c = GetEffectColor(single ? 0 : k);
      c.a *= strength * context.corners[contextSingle ? 0 : k].a;
      corners[k] = c;
    }
    if (single && contextSingle) {
      const Color4 white[4] = {kWhite, kWhite, kWhite, kWhite};
      SetSpriteColors(sprite, corners[0], white);
    } else {
      SetSpriteColors(sprite, kWhite, corners);
    }
  }

  int blend = 0;
  if (effect) {
    const int field = GetEffectBlend();
    blend = field != 0 ? field - 1 : kDefaultEffectBlend;
  } else {
    const int stored = GetBlendMode();
    blend = stored != 0 ? stored - 1 : context.blendMode;
  }
  sprite->SetBlendMode(blend);

  dav::RenderState& state = sprite->renderObject.renderState;
  bool stencil = false;
  if (GetStencilEnable()) {
    stencil = true;
    sprite->SetStencilFunc(GetStencilFunc(), GetStencilRef(), kStencilMaskAll);
    sprite->SetStencilOp(GetStencilOp(), GetStencilOp(), GetStencilOp());
  } else if (context.stencilOn != 0) {
    stencil = true;
    sprite->SetStencilFunc(context.stencilFunc, context.stencilRef, kStencilMaskAll);
    sprite->SetStencilOp(context.stencilOp, context.stencilOp, context.stencilOp);
  }
  if (state.m_stencil_test_enable != stencil) {
    state.m_stencil_test_enable = stencil;
    sprite->MarkDirty();
  }
}

// ---- Drawing ---------------------------------------------------------------------

dav::RenderNode* LayoutNodeEffectText::Draw(NodeRenderContext* context, LayoutTexture* textures) {
  dav::TextDrawer* drawer = GetDrawer();
  if (drawer == nullptr) return context->parent;
  // The multipliers the glyphs are keyed by are those of the parent.
  const NodeRenderContext parentContext = *context;
  UpdateDrawer(context, textures, true);
  const bool drawerChanged = drawer->IsDirty();
  const bool effectOn = IsEffectOn();

  const std::string textKey = MakeCacheKey(parentContext, false);
  if (textKey != textKey_ || drawerChanged) {
    textKey_ = textKey;
    effectKey_ = MakeCacheKey(parentContext, true);
  }

  // The pattern texture blended into the glyphs.
  dav::Texture* pattern = nullptr;
  if (CurrentEffectParameter().texture_fill() && textures != nullptr) {
    const std::string& name = GetItem()->texture_holder_item().texture_name();
    if (!name.empty()) pattern = textures->FindTexture(name.c_str(), nullptr, GetLayoutTag());
  }
  renderer_.Init(drawer);
  renderer_.glowEnabled = effectOn ? 1 : 0;
  renderer_.glowRadius = GetEffectWidth();
  renderer_.blendTexture = pattern;
  renderer_.GetOrigin(&origin_[0], &origin_[1]);

  dav::TexturePtr textTexture;
  dav::TexturePtr effectTexture;
  if (textures != nullptr) {
    textTexture = textures->FindTextureRef(textKey_.c_str(), nullptr, textKey_);
    if (effectOn) effectTexture = textures->FindTextureRef(effectKey_.c_str(), nullptr, effectKey_);
    if (textTexture == nullptr || (effectOn && effectTexture == nullptr)) {
      renderer_.Render();
      ++renderCount_;
      textTexture = renderer_.TakeTextImage();
      effectTexture = effectOn ? renderer_.TakeGlowImage() : nullptr;
      if (textTexture != nullptr) {
        textures->AddSharedTexture(textTexture, textKey_.c_str(), kRenderedTextureClass);
      }
      if (effectTexture != nullptr) {
        textures->AddSharedTexture(effectTexture, effectKey_.c_str(), kRenderedTextureClass);
      }
    }
  }

  // The node's transform; the sprites hang below it.
  const Vec2 position = GetPosition();
  const Vec2 pivot = GetPivot();
  const Vec2 scale = GetScale();
  transform_.SetPosition(position.x + pivot.x, position.y + pivot.y);
  transform_.SetPivot(pivot.x, pivot.y);
  if (!(transform_.scale == dav::math::Scale2{scale.x, scale.y})) {
    transform_.scale = {scale.x, scale.y};
    transform_.MarkDirty();
  }
  if (transform_.angle != GetRotationRadians()) {
    transform_.angle = GetRotationRadians();
    transform_.MarkDirty();
  }
  dav::RenderNode* parent = DrawInLayer(&transform_, context->parent);
  if (textTexture == nullptr) return parent;

  const auto place = [&](dav::Sprite* sprite, dav::Texture* texture) {
    sprite->SetTexture(texture);
    sprite->SetPosition(pivot.x + origin_[0], pivot.y + origin_[1]);
    sprite->SetPivot(pivot.x, pivot.y);
  };
  if (effectOn && effectTexture != nullptr) {
    SetupSprite(&effectSprite_, *context, true);
    place(&effectSprite_, effectTexture.get());
    DrawInLayer(&effectSprite_, parent);
  }
  SetupSprite(&textSprite_, *context, false);
  place(&textSprite_, textTexture.get());
  dav::RenderNode* drawn = DrawInLayer(&textSprite_, parent);
  if (IsObserved()) {
    // The glyphs sit where the drawer laid them out, moved by the node's
    // transform (the texture holds them from their top-left corner on).
    const float x = position.x + pivot.x;
    const float y = position.y + pivot.y;
    const float* b = drawer->bounds;
    NotifyDrawn(
        {x + (b[0] - drawer->position.x) * scale.x, y + (b[1] - drawer->position.y) * scale.y,
         x + (b[2] - drawer->position.x) * scale.x, y + (b[3] - drawer->position.y) * scale.y},
        parentContext.parent, parentContext);
  }
  return drawn;
}

}  // namespace LayoutAnime
