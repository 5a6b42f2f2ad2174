#include "common/source/module/tmap/effect/texteffector.h"

#include <algorithm>
#include <cmath>

#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/script/luastate.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/sprite.h"
#include "engine/drawer/textdrawer.h"
#include "engine/font/fontcache.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/posteffect/textglowrenderer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr dav::ColorRGBA kEffectorWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr int32_t kCornerMultiplyAll = 4;
constexpr int kBlendPremultiplied = 1;
constexpr int kBlendAdditive = 2;
constexpr uint8_t kFilterLinear = 1;

// A script number as a 32-bit integer (truncated, saturated, NaN 0).
int32_t EffectorInteger(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// The value on top of the stack when it is a number.
bool TopNumber(lua_State* L, double* out) {
  if (lua_type(L, -1) != LUA_TNUMBER) return false;
  *out = lua_tonumber(L, -1);
  return true;
}

// Pushes the global and hands its number to `take`; other types skip it.
template <typename Take>
void ReadGlobalNumber(lua_State* L, const char* name, Take take) {
  PushGlobalRaw(L, name);
  double value = 0.0;
  if (TopNumber(L, &value)) take(value);
  lua_pop(L, 1);
}

template <typename Take>
void ReadGlobalBoolean(lua_State* L, const char* name, Take take) {
  PushGlobalRaw(L, name);
  if (lua_type(L, -1) == LUA_TBOOLEAN) take(lua_toboolean(L, -1) != 0);
  lua_pop(L, 1);
}

// {r, g, b, a} of 0..255 at `index` into a colour of 0..1; a component
// that is not a number reads 0. False (nothing written) for a non-table.
bool ReadColourTable(lua_State* L, int index, dav::ColorRGBA* out) {
  if (lua_type(L, index) != LUA_TTABLE) return false;
  const int table = lua_absindex(L, index);
  float c[4] = {};
  for (int k = 0; k < 4; ++k) {
    lua_rawgeti(L, table, k + 1);
    double value = 0.0;
    if (TopNumber(L, &value)) c[k] = static_cast<float>(value / 255.0);
    lua_pop(L, 1);
  }
  *out = {c[0], c[1], c[2], c[3]};
  return true;
}

// A global table of `count` colour tables into `out`; entries that are
// not colour tables keep their colour.
void ReadGlobalColours(lua_State* L, const char* name, dav::ColorRGBA* out, int count) {
  PushGlobalRaw(L, name);
  if (lua_type(L, -1) == LUA_TTABLE) {
    for (int k = 0; k < count; ++k) {
      lua_rawgeti(L, -1, k + 1);
      ReadColourTable(L, -1, &out[k]);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

dav::ColorRGBA Premultiplied(const dav::ColorRGBA& c) {
  return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

void SetCorner(dav::CornerColors* corners, int corner, const dav::ColorRGBA& c) {
  const dav::ColorRGBA p = Premultiplied(c);
  corners->colors[corner][0] = p.r;
  corners->colors[corner][1] = p.g;
  corners->colors[corner][2] = p.b;
  corners->colors[corner][3] = p.a;
}

// Corners top-left, bottom-left, bottom-right, top-right get the first,
// second, second and first colour: a gradient from top to bottom.
dav::CornerColors TwoColourCorners(const dav::ColorRGBA (&colours)[2]) {
  dav::CornerColors corners;
  corners.Reset(kCornerMultiplyAll);
  SetCorner(&corners, 0, colours[0]);
  SetCorner(&corners, 1, colours[1]);
  SetCorner(&corners, 2, colours[1]);
  SetCorner(&corners, 3, colours[0]);
  return corners;
}

void PlaceSprite(dav::Sprite* sprite, dav::Texture* texture, float x, float y, float scaleX,
                 float scaleY, float anchorShare, int32_t priority) {
  sprite->SetTexture(texture);
  const dav::DeviceTexture* device = texture->Get();
  const float w = device != nullptr ? static_cast<float>(device->GetWidth()) : 0.0f;
  const float h = device != nullptr ? static_cast<float>(device->GetHeight()) : 0.0f;
  sprite->SetPivot(anchorShare * w / 2.0f, h / 2.0f);
  sprite->SetPosition(x, y);
  if (!(sprite->scale == dav::math::Scale2{scaleX, scaleY})) {
    sprite->scale = {scaleX, scaleY};
    sprite->MarkDirty();
  }
  if (sprite->renderObject.priority != priority) {
    sprite->renderObject.priority = priority;
    sprite->MarkDirty();
  }
}

// A flat ground sprite of the image anchored at (x, 0, z).
void PlaceGroundSprite(dav::Sprite3d* sprite, dav::Texture* texture, float x, float z, float scaleX,
                       float scaleZ, float anchorShare, int32_t priority) {
  sprite->SetTexture(texture);
  const dav::DeviceTexture* device = texture->Get();
  const float w = device != nullptr ? static_cast<float>(device->GetWidth()) : 0.0f;
  const float h = device != nullptr ? static_cast<float>(device->GetHeight()) : 0.0f;
  const dav::math::Vector3 pivot{anchorShare * w / 2.0f, 0.0f, h / 2.0f};
  if (!(sprite->pivot == pivot)) {
    sprite->pivot = pivot;
    sprite->MarkDirty();
  }
  sprite->SetPosition(x, 0.0f, z);
  const dav::math::Scale3 scale{scaleX, 1.0f, scaleZ};
  if (!(sprite->scale == scale)) {
    sprite->scale = scale;
    sprite->MarkDirty();
  }
  if (sprite->renderObject.priority != priority) {
    sprite->renderObject.priority = priority;
    sprite->MarkDirty();
  }
}

template <typename SpriteType>
void PrepareEffectorSprite(std::unique_ptr<SpriteType>* sprite) {
  if (*sprite != nullptr) return;
  *sprite = std::make_unique<SpriteType>();
  (*sprite)->textureBinding.minFilter = kFilterLinear;
  (*sprite)->textureBinding.magFilter = kFilterLinear;
}

}  // namespace

int StringMarginElement(int language) {
  switch (language) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return 5;
    case 4:
      return 6;
    case 5:
      return 4;
    default:
      return 1;
  }
}

TextEffector::TextEffector()
    : fontColours{kEffectorWhite, kEffectorWhite, kEffectorWhite, kEffectorWhite},
      outlineColours{kEffectorWhite, kEffectorWhite},
      shadowColours{kEffectorWhite, kEffectorWhite},
      glowColour(kEffectorWhite) {}

TextEffector::~TextEffector() {
  if (renderer_ != nullptr) renderer_->ReleaseAll();
}

void TextEffector::ReadSettings(lua_State* L) {
  if (L == nullptr) return;
  textId = 0;
  ReadGlobalNumber(L, "StringTableId", [this](double v) { textId = EffectorInteger(v); });
  if (textId == 0) return;
  ReadGlobalNumber(L, "FontType", [this](double v) {
    const int32_t type = EffectorInteger(v);
    if (type < 0 || type >= kFontTypeCount) {
      native::Log("[TMapTextEffector] fontTypeの数値(%d)が不正です。\n", type);
      fontType = 1;
    } else {
      fontType = static_cast<uint8_t>(type);
    }
  });
  ReadGlobalBoolean(L, "EnableVertexColor", [this](bool b) { vertexColours = b; });
  ReadGlobalColours(L, "FontColor", fontColours, vertexColours ? 4 : 1);
  ReadGlobalNumber(L, "FontBlendMode", [this](double v) { fontBlendMode = EffectorInteger(v); });
  ReadGlobalColours(L, "OutLineColor", outlineColours, 2);
  ReadGlobalNumber(L, "OutLineBlendMode",
                   [this](double v) { outlineBlendMode = EffectorInteger(v); });
  ReadGlobalNumber(L, "OutLineWidth", [this](double v) { outlineWidth = EffectorInteger(v); });
  ReadGlobalColours(L, "ShadowColor", shadowColours, 2);
  ReadGlobalNumber(L, "ShadowBlendMode",
                   [this](double v) { shadowBlendMode = EffectorInteger(v); });
  PushGlobalRaw(L, "ShadowOffset");
  if (lua_type(L, -1) == LUA_TTABLE) {
    for (int k = 0; k < 2; ++k) {
      lua_rawgeti(L, -1, k + 1);
      double value = 0.0;
      if (TopNumber(L, &value)) shadowOffset[k] = static_cast<float>(value);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  ReadGlobalBoolean(L, "ShadowBlur", [this](bool b) { shadowBlur = b; });
  PushGlobalRaw(L, "StringMargin");
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_rawgeti(L, -1, StringMarginElement(Language::GetLanguage()));
    double value = 0.0;
    if (TopNumber(L, &value)) margin = static_cast<float>(value);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  ReadGlobalBoolean(L, "UseFontTexture", [this](bool b) { useFontTexture = b; });
  ReadGlobalNumber(L, "FontTextureAlpha", [this](double v) {
    fontTextureAlpha = static_cast<uint8_t>(std::clamp(EffectorInteger(v), 0, 255));
  });
  ReadGlobalBoolean(L, "EnableGlow", [this](bool b) { glow = b; });
  ReadGlobalBoolean(L, "GlowAddBlend", [this](bool b) { glowAdditive = b; });
  ReadGlobalColours(L, "GlowColor", &glowColour, 1);
  ReadGlobalNumber(L, "HAlignment", [this](double v) {
    alignment = static_cast<uint8_t>(std::clamp(EffectorInteger(v), 0, 2));
  });
}

std::string TextEffector::ResolveText() const {
  if (!HasText()) return {};
  const Language::StringTable* table = Language::FindTable("messagestring");
  const int64_t id = int64_t{textId} + kMessageBase;
  const char* text = table != nullptr && id >= 0 && id <= UINT32_MAX
                         ? table->Find(static_cast<uint32_t>(id))
                         : nullptr;
  return text != nullptr ? std::string(text) : Language::ToFullWidthNumber(textId);
}

void TextEffector::Render(dav::Texture* fontTexture) {
  textTexture_.reset();
  glowTexture_.reset();
  if (!HasText()) return;
  if (drawer_ == nullptr) drawer_ = std::make_unique<dav::TextDrawer>();
  if (renderer_ == nullptr) renderer_ = std::make_unique<dav::TextGlowRenderer>();
  dav::TextDrawer& d = *drawer_;
  d.fontKey = dav::MakeFontCacheKey(static_cast<int>(Language::GetMainFontId(fontType)));
  d.SetText(ResolveText());
  d.horizontalAlignment = dav::TextDrawer::kAlignStart;
  d.letterSpacing = margin;

  const bool textured = useFontTexture && fontTexture != nullptr;
  // A pattern texture brings the face's colours itself.
  dav::ColorRGBA face[4];
  for (int k = 0; k < 4; ++k) face[k] = textured ? kEffectorWhite : fontColours[k];
  d.cornerColors.Reset(kCornerMultiplyAll);
  if (vertexColours) {
    d.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (int k = 0; k < 4; ++k) SetCorner(&d.cornerColors, k, face[k]);
  } else {
    const dav::ColorRGBA c = Premultiplied(face[0]);
    d.SetColor(c.r, c.g, c.b, c.a);
  }
  // Blend mode 0 leaves the drawer's own (premultiplied) blending.
  if (fontBlendMode > 0) d.SetBlendMode(fontBlendMode);

  d.outline = outlineWidth > 0;
  d.outlineWidth = std::clamp(outlineWidth, 0, 255);
  std::fill(std::begin(d.outlineColor), std::end(d.outlineColor), 1.0f);
  d.outlineCornerColors = TwoColourCorners(outlineColours);

  d.shadow = std::fabs(shadowOffset[0]) + std::fabs(shadowOffset[1]) > kMinShadowOffset;
  d.shadowOffset[0] = shadowOffset[0];
  d.shadowOffset[1] = shadowOffset[1];
  d.shadowCacheFlag = shadowBlur;
  std::fill(std::begin(d.shadowColor), std::end(d.shadowColor), 1.0f);
  d.shadowCornerColors = TwoColourCorners(shadowColours);
  d.MarkDirty();

  renderer_->Init(&d);
  renderer_->glowEnabled = glow ? 1 : 0;
  renderer_->glowRadius = kGlowRadius;
  renderer_->blendTexture = textured ? fontTexture : nullptr;
  renderer_->blendFactor = static_cast<float>(fontTextureAlpha) / 255.0f;
  renderer_->Render();
  textTexture_ = renderer_->TakeTextImage();
  if (glow) glowTexture_ = renderer_->TakeGlowImage();
}

void TextEffector::DrawOnScreen(float x, float y, float scaleX, float scaleY, float opacity,
                                int32_t priority) {
  if (textTexture_ == nullptr) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  const float share = static_cast<float>(alignment);
  if (glowTexture_ != nullptr) {
    PrepareEffectorSprite(&glowSprite_);
    PlaceSprite(glowSprite_.get(), glowTexture_.get(), x, y, scaleX, scaleY, share,
                priority + kGlowPriorityOffset);
    const float k = glowColour.a * opacity;
    glowSprite_->SetColor(glowColour.r * k, glowColour.g * k, glowColour.b * k, k);
    glowSprite_->SetBlendMode(glowAdditive ? kBlendAdditive : kBlendPremultiplied);
    layer->Draw(glowSprite_.get());
  }
  PrepareEffectorSprite(&textSprite_);
  PlaceSprite(textSprite_.get(), textTexture_.get(), x, y, scaleX, scaleY, share,
              priority + kTextPriorityOffset);
  textSprite_->SetColor(opacity, opacity, opacity, opacity);
  textSprite_->SetBlendMode(kBlendPremultiplied);
  layer->Draw(textSprite_.get());
}

void TextEffector::DrawOnGround(float x, float z, float scaleX, float scaleZ, float opacity,
                                int32_t priority) {
  if (textTexture_ == nullptr) return;
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return;
  const float share = static_cast<float>(alignment);
  if (glowTexture_ != nullptr) {
    PrepareEffectorSprite(&glowGround_);
    PlaceGroundSprite(glowGround_.get(), glowTexture_.get(), x, z, scaleX, scaleZ, share,
                      priority + kGlowPriorityOffset);
    const float k = glowColour.a * opacity;
    glowGround_->SetColor(glowColour.r * k, glowColour.g * k, glowColour.b * k, k);
    glowGround_->SetBlendMode(glowAdditive ? kBlendAdditive : kBlendPremultiplied);
    layer->Draw(glowGround_.get());
  }
  PrepareEffectorSprite(&textGround_);
  PlaceGroundSprite(textGround_.get(), textTexture_.get(), x, z, scaleX, scaleZ, share,
                    priority + kTextPriorityOffset);
  textGround_->SetColor(opacity, opacity, opacity, opacity);
  textGround_->SetBlendMode(kBlendPremultiplied);
  layer->Draw(textGround_.get());
}

}  // namespace TMap
