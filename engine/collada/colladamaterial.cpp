// Material and effect import: the <profile_COMMON> technique of an effect
// becomes one material (colours, shininess, alpha and texture samplers),
// named by the effect id; the images its samplers reach become empty
// texture entries of the scene, named by the image id.

#include <cmath>
#include <memory>

#include "engine/collada/colladainternal.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/texturesampler.h"
#include "engine/scenegraph/material.h"
#include "engine/scenegraph/scene.h"

namespace dav::collada {
namespace {

using ColorType = dom::domCommon_color_or_texture_type_complexType;
using FloatType = dom::domCommon_float_or_param_type_complexType;
using ParameterTable = std::map<std::string, dom::domCommon_newparam_type*>;

// A slot without a colour of its own (a texture or a parameter) shows as
// this colour.
constexpr ColorRGB kColorOfUncolouredSlot{0.0f, 1.0f, 0.0f};
// Usage of the second and later textures of the diffuse slot.
constexpr uint8_t kUsageLayeredDiffuse = kTextureUsageDiffuse1;

// Sampler codes (TextureSampler).
constexpr uint8_t kFilterNearest = 0;
constexpr uint8_t kFilterLinear = 1;
constexpr uint8_t kFilterNearestMipmapNearest = 2;
constexpr uint8_t kFilterLinearMipmapNearest = 3;
constexpr uint8_t kFilterNearestMipmapLinear = 4;
constexpr uint8_t kFilterLinearMipmapLinear = 5;
constexpr uint8_t kWrapRepeat = 0;
constexpr uint8_t kWrapMirroredRepeat = 1;
constexpr uint8_t kWrapClampToEdge = 2;
constexpr uint8_t kWrapClampToBorder = 4;

// The slots a shading element names, kept for the sampler and animation
// steps.
struct EffectSlots {
  daeElement* emission = nullptr;
  daeElement* ambient = nullptr;
  daeElement* diffuse = nullptr;
  daeElement* specular = nullptr;
  daeElement* shininess = nullptr;
  daeElement* reflective = nullptr;
  daeElement* reflectivity = nullptr;
  daeElement* transparent = nullptr;
  daeElement* transparency = nullptr;
};

// The slot's colour: the first three values of its <color>; a slot holding
// no <color> gives green. A colour that is short or not finite is reported
// and leaves the field as it was.
void ReadColorSlot(daeElement* slot, const std::string& effectId, ColorRGB* out) {
  if (slot == nullptr) return;
  auto* color = daeSafeCast<ColorType::domColor>(FirstChildNamed(slot, "color"));
  if (color == nullptr) {
    *out = kColorOfUncolouredSlot;
    return;
  }
  const dom::domFx_color_common& values = color->getValue();
  float rgb[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    if (i >= values.getCount() || !ToFiniteFloat(values[i], &rgb[i])) {
      Report("ImportEffect", "<%s> of effect \"%s\" holds no colour of three finite numbers",
             slot->getElementName(), effectId.c_str());
      return;
    }
  }
  *out = {rgb[0], rgb[1], rgb[2]};
}

// The slot's <float> value; a <param> in its place gives 0.
void ReadFloatSlot(daeElement* slot, const std::string& effectId, float* out) {
  if (slot == nullptr) return;
  if (auto* value = daeSafeCast<FloatType::domFloat>(FirstChildNamed(slot, "float"))) {
    float f = 0.0f;
    if (!ToFiniteFloat(value->getValue(), &f)) {
      Report("ImportEffect", "<%s> of effect \"%s\" is not a finite number", slot->getElementName(),
             effectId.c_str());
      return;
    }
    *out = f;
  } else if (FirstChildNamed(slot, "param") != nullptr) {
    *out = 0.0f;
  }
}

void RecordCommonSlots(daeElement* shading, EffectSlots* slots) {
  slots->emission = FirstChildNamed(shading, "emission");
  slots->reflective = FirstChildNamed(shading, "reflective");
  slots->reflectivity = FirstChildNamed(shading, "reflectivity");
  slots->transparent = FirstChildNamed(shading, "transparent");
  slots->transparency = FirstChildNamed(shading, "transparency");
}

void ReadConstant(Material* material, daeElement* constant, const std::string& effectId,
                  EffectSlots* slots) {
  RecordCommonSlots(constant, slots);
  ReadColorSlot(slots->emission, effectId, &material->emission);
  ReadFloatSlot(slots->transparency, effectId, &material->alpha);
}

void ReadLambert(Material* material, daeElement* lambert, const std::string& effectId,
                 EffectSlots* slots) {
  RecordCommonSlots(lambert, slots);
  slots->ambient = FirstChildNamed(lambert, "ambient");
  slots->diffuse = FirstChildNamed(lambert, "diffuse");
  ReadColorSlot(slots->ambient, effectId, &material->ambient);
  ReadColorSlot(slots->diffuse, effectId, &material->diffuse);
  ReadColorSlot(slots->emission, effectId, &material->emission);
  ReadFloatSlot(slots->transparency, effectId, &material->alpha);
}

// Phong and Blinn.
void ReadPhong(Material* material, daeElement* phong, const std::string& effectId,
               EffectSlots* slots) {
  ReadLambert(material, phong, effectId, slots);
  slots->specular = FirstChildNamed(phong, "specular");
  slots->shininess = FirstChildNamed(phong, "shininess");
  ReadColorSlot(slots->specular, effectId, &material->specular);
  ReadFloatSlot(slots->shininess, effectId, &material->shininess);
}

uint8_t WrapCode(dom::domFx_sampler_wrap_common wrap, uint8_t current) {
  switch (wrap) {
    case dom::FX_SAMPLER_WRAP_COMMON_NONE:
    case dom::FX_SAMPLER_WRAP_COMMON_WRAP:
      return kWrapRepeat;
    case dom::FX_SAMPLER_WRAP_COMMON_MIRROR:
      return kWrapMirroredRepeat;
    case dom::FX_SAMPLER_WRAP_COMMON_CLAMP:
      return kWrapClampToEdge;
    case dom::FX_SAMPLER_WRAP_COMMON_BORDER:
      return kWrapClampToBorder;
    default:
      return current;
  }
}

uint8_t FilterCode(dom::domFx_sampler_filter_common filter, uint8_t current) {
  switch (filter) {
    case dom::FX_SAMPLER_FILTER_COMMON_NONE:
    case dom::FX_SAMPLER_FILTER_COMMON_NEAREST:
      return kFilterNearest;
    case dom::FX_SAMPLER_FILTER_COMMON_LINEAR:
      return kFilterLinear;
    case dom::FX_SAMPLER_FILTER_COMMON_NEAREST_MIPMAP_NEAREST:
      return kFilterNearestMipmapNearest;
    case dom::FX_SAMPLER_FILTER_COMMON_LINEAR_MIPMAP_NEAREST:
      return kFilterLinearMipmapNearest;
    case dom::FX_SAMPLER_FILTER_COMMON_NEAREST_MIPMAP_LINEAR:
      return kFilterNearestMipmapLinear;
    case dom::FX_SAMPLER_FILTER_COMMON_LINEAR_MIPMAP_LINEAR:
      return kFilterLinearMipmapLinear;
    default:
      return current;
  }
}

// A plain minification filter combined with the mip filter.
uint8_t MinFilterCode(dom::domFx_sampler_filter_common min, dom::domFx_sampler_filter_common mip,
                      uint8_t current) {
  if (min == dom::FX_SAMPLER_FILTER_COMMON_NEAREST) {
    if (mip == dom::FX_SAMPLER_FILTER_COMMON_NEAREST) return kFilterNearestMipmapNearest;
    if (mip == dom::FX_SAMPLER_FILTER_COMMON_LINEAR) return kFilterNearestMipmapLinear;
    return kFilterNearest;
  }
  if (min == dom::FX_SAMPLER_FILTER_COMMON_LINEAR) {
    if (mip == dom::FX_SAMPLER_FILTER_COMMON_NEAREST) return kFilterLinearMipmapNearest;
    if (mip == dom::FX_SAMPLER_FILTER_COMMON_LINEAR) return kFilterLinearMipmapLinear;
    return kFilterLinear;
  }
  return FilterCode(min, current);
}

void ApplySamplerStates(dom::domFx_sampler2D_common* sampler, TextureSampler* out) {
  if (sampler->getWrap_s()) out->wrapS = WrapCode(sampler->getWrap_s()->getValue(), out->wrapS);
  if (sampler->getWrap_t()) out->wrapT = WrapCode(sampler->getWrap_t()->getValue(), out->wrapT);
  if (sampler->getMinfilter()) {
    const auto min = sampler->getMinfilter()->getValue();
    out->minFilter = sampler->getMipfilter()
                         ? MinFilterCode(min, sampler->getMipfilter()->getValue(), out->minFilter)
                         : FilterCode(min, out->minFilter);
  }
  if (sampler->getMagfilter()) {
    out->magFilter = FilterCode(sampler->getMagfilter()->getValue(), out->magFilter);
  }
}

TextureSampler ImportTextureSampler(Scene* scene, const ParameterTable& parameters,
                                    daeElement* slot, const std::string& textureName,
                                    uint8_t usage) {
  TextureSampler sampler;
  sampler.usage = usage;
  sampler.minFilter = kFilterNearest;
  sampler.magFilter = kFilterNearest;
  sampler.wrapS = sampler.wrapT = sampler.wrapR = kWrapClampToEdge;
  sampler.id = 0;

  auto parameter = parameters.find(textureName);
  if (parameter != parameters.end()) {
    // texture -> sampler parameter -> its surface parameter -> image.
    dom::domFx_sampler2D_common* sampler2D = parameter->second->getSampler2D();
    if (sampler2D == nullptr || sampler2D->getSource() == nullptr) return sampler;
    auto surfaceParameter = parameters.find(Text(sampler2D->getSource()->getValue()));
    if (surfaceParameter == parameters.end()) return sampler;
    dom::domFx_surface_common* surface = surfaceParameter->second->getSurface();
    if (surface == nullptr || surface->getFx_surface_init_common() == nullptr) return sampler;
    const dom::domFx_surface_init_from_common_Array& from =
        surface->getFx_surface_init_common()->getInit_from_array();
    if (from.getCount() == 0) return sampler;
    daeElement* image = daeSafeCast<dom::domImage>(from[0]->getValue().getElement());
    if (image != nullptr) {
      TextureSampler::SetIdFromName(&sampler, IdOf(image));
      sampler.texture = GetOrCreateTexture(scene, image);
    }
    ApplySamplerStates(sampler2D, &sampler);
    return sampler;
  }
  // The texture names an image directly.
  daeIDRef reference(textureName.c_str());
  reference.setContainer(slot);
  sampler.texture = GetOrCreateTexture(scene, daeSafeCast<dom::domImage>(reference.getElement()));
  return sampler;
}

void ImportTextureSamplers(Scene* scene, const ParameterTable& parameters, daeElement* slot,
                           uint8_t usage, std::vector<TextureSampler>* out) {
  if (slot == nullptr) return;
  bool diffuseMade = false;
  for (daeElement* texture : ChildrenNamed(slot, "texture")) {
    if (usage == kTextureUsageDiffuse && diffuseMade) usage = kUsageLayeredDiffuse;
    out->push_back(
        ImportTextureSampler(scene, parameters, slot, AttributeOf(texture, "texture"), usage));
    if (usage == kTextureUsageDiffuse) diffuseMade = true;
  }
}

// The authoring tool's extra textures: specular level and bump map.
void ImportEffectExtras(Scene* scene, const ParameterTable& parameters, daeElement* technique,
                        std::vector<TextureSampler>* out) {
  daeElement* extra = FirstChildNamed(technique, "extra");
  if (extra == nullptr) return;
  daeTArray<daeElementRef> profiles = extra->getChildren();
  for (size_t p = 0; p < profiles.getCount(); ++p) {
    if (AttributeOf(profiles[p], "profile") != "FCOLLADA") continue;
    daeTArray<daeElementRef> slots = profiles[p]->getChildren();
    for (size_t s = 0; s < slots.getCount(); ++s) {
      const std::string name = Text(slots[s]->getElementName());
      uint8_t usage;
      if (name == "spec_level") {
        usage = kTextureUsageSpecular;
      } else if (name == "bump") {
        usage = kTextureUsageNormal;
      } else {
        continue;
      }
      for (daeElement* texture : ChildrenNamed(slots[s], "texture")) {
        out->push_back(ImportTextureSampler(scene, parameters, slots[s],
                                            AttributeOf(texture, "texture"), usage));
      }
    }
  }
}

void BindSlotAnimation(Scene* scene, daeElement* slot, const std::string& effectId,
                       const std::string& techniqueSid, AnimationGroupList* groups) {
  // Without the technique's sid no target path can name the slot.
  if (slot == nullptr || techniqueSid.empty()) return;
  auto bind = [&](const std::string& sid) {
    if (AnimationGroup* group = FindAnimationGroup(groups, effectId, techniqueSid + "/" + sid)) {
      BuildAnimation(scene, *group, effectId);
    }
  };
  const std::vector<daeElement*> textures = ChildrenNamed(slot, "texture");
  if (textures.empty()) {
    bind(Text(slot->getElementName()));
    return;
  }
  // Animated texture placement lives in the tool's extra techniques.
  for (daeElement* texture : textures) {
    for (daeElement* extra : ChildrenNamed(texture, "extra")) {
      for (daeElement* technique : ChildrenNamed(extra, "technique")) {
        daeTArray<daeElementRef> values = technique->getChildren();
        for (size_t i = 0; i < values.getCount(); ++i) {
          const std::string sid = AttributeOf(values[i], "sid");
          if (!sid.empty()) bind(sid);
        }
      }
    }
  }
}

template <typename ImageArray>
void MakeTextures(Scene* scene, const ImageArray& images) {
  for (size_t i = 0; i < images.getCount(); ++i) GetOrCreateTexture(scene, images[i]);
}

}  // namespace

Texture* GetOrCreateTexture(Scene* scene, daeElement* image) {
  const std::string id = IdOf(image);
  if (id.empty()) return nullptr;
  TexturePtr& texture = scene->textures[id];
  if (!texture) texture = std::make_shared<Texture>();
  return texture.get();
}

Material* FindMaterial(Scene* scene, const std::string& name) {
  auto it = scene->materials.find(name);
  return it != scene->materials.end() ? it->second : nullptr;
}

Material* GetOrCreateMaterial(Scene* scene, const std::string& name) {
  Material*& material = scene->materials[name];
  if (material == nullptr) material = new Material;
  return material;
}

Material* ImportEffect(Scene* scene, dom::domEffect* effect, AnimationGroupList* groups) {
  const std::string effectId = IdOf(effect);
  if (effectId.empty()) return nullptr;
  if (Material* existing = FindMaterial(scene, effectId)) return existing;
  MakeTextures(scene, effect->getImage_array());

  dom::domProfile_COMMON* profile = nullptr;
  const dom::domFx_profile_abstract_Array& profiles = effect->getFx_profile_abstract_array();
  for (size_t i = 0; i < profiles.getCount() && profile == nullptr; ++i) {
    if (Text(profiles[i]->getElementName()) == "profile_COMMON") {
      profile = daeSafeCast<dom::domProfile_COMMON>(profiles[i]);
    }
  }
  if (profile == nullptr) return nullptr;
  MakeTextures(scene, profile->getImage_array());
  dom::domProfile_COMMON::domTechnique* technique = profile->getTechnique();
  if (technique == nullptr) return nullptr;
  MakeTextures(scene, technique->getImage_array());

  Material* material = GetOrCreateMaterial(scene, effectId);
  EffectSlots slots;
  if (technique->getConstant()) ReadConstant(material, technique->getConstant(), effectId, &slots);
  if (technique->getLambert()) ReadLambert(material, technique->getLambert(), effectId, &slots);
  if (technique->getPhong()) ReadPhong(material, technique->getPhong(), effectId, &slots);
  if (technique->getBlinn()) ReadPhong(material, technique->getBlinn(), effectId, &slots);

  ParameterTable parameters;
  const dom::domCommon_newparam_type_Array& newparams = profile->getNewparam_array();
  for (size_t i = 0; i < newparams.getCount(); ++i) {
    parameters[Text(newparams[i]->getSid())] = newparams[i];
  }

  const struct {
    daeElement* slot;
    uint8_t usage;
  } colorSlots[] = {
      {slots.diffuse, kTextureUsageDiffuse},       {slots.emission, kTextureUsageEmissive},
      {slots.ambient, kTextureUsageAmbient},       {slots.specular, kTextureUsageSpecular},
      {slots.reflective, kTextureUsageReflective}, {slots.transparent, kTextureUsageTransparent},
  };
  for (const auto& c : colorSlots) {
    ImportTextureSamplers(scene, parameters, c.slot, c.usage, &material->samplers);
  }
  ImportEffectExtras(scene, parameters, technique, &material->samplers);

  const std::string techniqueSid = Text(technique->getSid());
  for (daeElement* slot :
       {slots.ambient, slots.diffuse, slots.emission, slots.reflective, slots.reflectivity,
        slots.shininess, slots.specular, slots.transparency, slots.transparent}) {
    BindSlotAnimation(scene, slot, effectId, techniqueSid, groups);
  }
  return material;
}

Material* ImportMaterial(Scene* scene, dom::domMaterial* material, AnimationGroupList* groups) {
  const std::string id = IdOf(material);
  if (id.empty()) return nullptr;
  if (Material* existing = FindMaterial(scene, id)) return existing;
  dom::domInstance_effect* instance = material->getInstance_effect();
  if (instance == nullptr) return nullptr;
  auto* effect = daeSafeCast<dom::domEffect>(Resolve(instance->getUrl()));
  if (effect == nullptr) {
    Report("ImportMaterial", "effect \"%s\" of material \"%s\" is not in the document",
           instance->getUrl().originalStr().c_str(), id.c_str());
    return nullptr;
  }
  return ImportEffect(scene, effect, groups);
}

Material* ImportInstanceMaterial(Scene* scene, dom::domInstance_material* instance,
                                 AnimationGroupList* groups) {
  auto* material = daeSafeCast<dom::domMaterial>(Resolve(instance->getTarget()));
  if (material == nullptr) {
    Report("ImportInstanceMaterial", "material \"%s\" is not in the document",
           instance->getTarget().originalStr().c_str());
    return nullptr;
  }
  return ImportMaterial(scene, material, groups);
}

MaterialBindings ImportBindMaterial(Scene* scene, dom::domBind_material* bindMaterial,
                                    AnimationGroupList* groups) {
  MaterialBindings bindings;
  if (bindMaterial == nullptr || bindMaterial->getTechnique_common() == nullptr) return bindings;
  const dom::domInstance_material_Array& instances =
      bindMaterial->getTechnique_common()->getInstance_material_array();
  for (size_t i = 0; i < instances.getCount(); ++i) {
    bindings[Text(instances[i]->getSymbol())] = ImportInstanceMaterial(scene, instances[i], groups);
  }
  return bindings;
}

}  // namespace dav::collada
