// Light and camera import: the common technique of a <light> or <camera>
// (and, for lights, the parameters an authoring tool writes into the
// light's <extra>) fills the scene's light or camera of the same id.

#include <charconv>
#include <cmath>
#include <string>

#include "engine/collada/colladainternal.h"
#include "engine/math/vector.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"

namespace dav::collada {
namespace {

// Directions of a new light or camera: COLLADA's -Z look and +Y up, turned
// to Y up.
constexpr math::Vector3 kLookDirection{0.0f, -1.0f, 0.0f};
constexpr math::Vector3 kUpDirection{0.0f, 0.0f, -1.0f};
// The nearest plane an imported camera keeps.
constexpr float kMinNearPlane = 1.0f;
// Decay types of the tool's light extras.
constexpr int64_t kDecayNone = 0;
constexpr int64_t kDecayLinear = 1;
constexpr int64_t kDecayQuadratic = 2;

std::string_view SkipSpace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r')) {
    text.remove_prefix(1);
  }
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

// The leading decimal integer of the text; 0 when there is none.
int64_t LeadingInteger(std::string_view text) {
  text = SkipSpace(text);
  int64_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return 0;
  return value;
}

// The leading floating-point number of the text; 0 when there is none.
double LeadingNumber(std::string_view text) {
  text = SkipSpace(text);
  double value = 0.0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return 0.0;
  return value;
}

bool ReadTargetable(const char* where, dom::domTargetableFloat* element, const char* what,
                    const std::string& owner, float* out) {
  if (element == nullptr) return false;
  float value = 0.0f;
  if (!ToFiniteFloat(element->getValue(), &value)) {
    Report(where, "<%s> of \"%s\" is not a finite number: ignored", what, owner.c_str());
    return false;
  }
  *out = value;
  return true;
}

void ReadColor(dom::domTargetableFloat3* element, const std::string& owner, ColorRGB* out) {
  if (element == nullptr) return;
  const dom::domFloat3& values = element->getValue();
  float rgb[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    if (i >= values.getCount() || !ToFiniteFloat(values[i], &rgb[i])) {
      Report("ImportLight", "<color> of light \"%s\" holds no three finite numbers: ignored",
             owner.c_str());
      return;
    }
  }
  *out = {rgb[0], rgb[1], rgb[2]};
}

template <typename Element>
void ReadAttenuation(Element* element, const std::string& id, Light* light) {
  ReadTargetable("ImportLight", element->getConstant_attenuation(), "constant_attenuation", id,
                 &light->constantAttenuation);
  ReadTargetable("ImportLight", element->getLinear_attenuation(), "linear_attenuation", id,
                 &light->linearAttenuation);
  ReadTargetable("ImportLight", element->getQuadratic_attenuation(), "quadratic_attenuation", id,
                 &light->quadraticAttenuation);
}

void ApplyLightExtra(daeElement* parameter, const std::string& id, Light* light) {
  const std::string name = Text(parameter->getElementName());
  const std::string text = parameter->getCharData();
  auto number = [&](float* out, bool angle) {
    float value = 0.0f;
    if (!ToFiniteFloat(LeadingNumber(text), &value)) {
      Report("ImportLight", "<%s> of light \"%s\" is not a finite number: ignored", name.c_str(),
             id.c_str());
      return;
    }
    *out = angle ? Radians(value) : value;
  };
  if (name == "decay_type") {
    switch (LeadingInteger(text)) {
      case kDecayNone:
        light->constantAttenuation = 1.0f;
        light->linearAttenuation = 0.0f;
        light->quadraticAttenuation = 0.0f;
        break;
      case kDecayLinear:
        light->constantAttenuation = 1.0f;
        light->linearAttenuation = 1.0f;
        light->quadraticAttenuation = 0.0f;
        break;
      case kDecayQuadratic:
        light->constantAttenuation = 1.0f;
        light->linearAttenuation = 0.0f;
        light->quadraticAttenuation = 1.0f;
        break;
      default:
        break;
    }
  } else if (name == "decay_start") {
    number(&light->decayStart, false);
  } else if (name == "use_near_attenuation") {
    light->useNearAttenuation = LeadingInteger(text) != 0;
  } else if (name == "near_attenuation_start") {
    number(&light->nearAttenuationStart, false);
  } else if (name == "near_attenuation_end") {
    number(&light->nearAttenuationEnd, false);
  } else if (name == "use_far_attenuation") {
    light->useFarAttenuation = LeadingInteger(text) != 0;
  } else if (name == "far_attenuation_start") {
    number(&light->farAttenuationStart, false);
  } else if (name == "far_attenuation_end") {
    number(&light->farAttenuationEnd, false);
  } else if (name == "intensity") {
    number(&light->intensity, false);
  } else if (name == "outer_cone") {
    number(&light->outerConeAngle, true);
  }
}

// The near and far planes, and the raise of a near plane below 1.
template <typename Projection>
void ReadClipPlanes(Projection* projection, const std::string& id, Camera* camera) {
  if (ReadTargetable("ImportCamera", projection->getZnear(), "znear", id, &camera->nearPlane)) {
    camera->matricesDirty = true;
  }
  if (ReadTargetable("ImportCamera", projection->getZfar(), "zfar", id, &camera->farPlane)) {
    camera->matricesDirty = true;
  }
  if (camera->nearPlane < kMinNearPlane) {
    camera->nearPlane = kMinNearPlane;
    camera->matricesDirty = true;
  }
}

}  // namespace

Light* ImportLight(Scene* scene, dom::domLight* element) {
  const std::string id = IdOf(element);
  if (id.empty()) return nullptr;
  if (Light* existing = scene->FindLight(id)) return existing;
  dom::domLight::domTechnique_common* common = element->getTechnique_common();
  if (common == nullptr) return nullptr;

  Light* light = scene->CreateLight(id);
  light->direction = math::Normalize(kLookDirection);
  light->upDirection = math::Normalize(kUpDirection);
  if (auto* ambient = common->getAmbient().cast()) {
    light->type = Light::kAmbient;
    ReadColor(ambient->getColor(), id, &light->color);
  } else if (auto* directional = common->getDirectional().cast()) {
    light->type = Light::kDirectional;
    ReadColor(directional->getColor(), id, &light->color);
  } else if (auto* point = common->getPoint().cast()) {
    light->type = Light::kPoint;
    ReadColor(point->getColor(), id, &light->color);
    ReadAttenuation(point, id, light);
  } else if (auto* spot = common->getSpot().cast()) {
    light->type = Light::kSpot;
    ReadColor(spot->getColor(), id, &light->color);
    ReadAttenuation(spot, id, light);
    float falloff = 0.0f;
    if (ReadTargetable("ImportLight", spot->getFalloff_angle(), "falloff_angle", id, &falloff)) {
      light->innerConeAngle = Radians(falloff);
    }
  }

  // The tool's parameters come last and override the attenuation above.
  const dom::domExtra_Array& extras = element->getExtra_array();
  for (size_t e = 0; e < extras.getCount(); ++e) {
    const dom::domTechnique_Array& techniques = extras[e]->getTechnique_array();
    for (size_t t = 0; t < techniques.getCount(); ++t) {
      daeTArray<daeElementRef> parameters = techniques[t]->getChildren();
      for (size_t p = 0; p < parameters.getCount(); ++p) ApplyLightExtra(parameters[p], id, light);
    }
  }
  return light;
}

Camera* ImportCamera(Scene* scene, dom::domCamera* element, AnimationGroupList* groups) {
  const std::string id = IdOf(element);
  if (id.empty()) return nullptr;
  if (Camera* existing = scene->FindCamera(id)) return existing;

  Camera* camera = scene->CreateCamera(id);
  camera->lookDirection = math::Normalize(kLookDirection);
  camera->upDirection = math::Normalize(kUpDirection);
  dom::domCamera::domOptics* optics = element->getOptics();
  auto* common = optics != nullptr ? optics->getTechnique_common().cast() : nullptr;
  if (common == nullptr) return camera;

  if (auto* perspective = common->getPerspective().cast()) {
    float xfov = 0.0f;
    float yfov = 0.0f;
    const bool hasX = ReadTargetable("ImportCamera", perspective->getXfov(), "xfov", id, &xfov);
    const bool hasY = ReadTargetable("ImportCamera", perspective->getYfov(), "yfov", id, &yfov);
    xfov = Radians(xfov);
    yfov = Radians(yfov);
    float fovY = camera->fovY;
    float aspect = camera->aspect;
    if (hasX && hasY) {
      fovY = yfov;
      aspect = std::tan(xfov / 2.0f) / std::tan(yfov / 2.0f);
    } else if (hasY) {
      fovY = yfov;
    } else if (hasX) {
      fovY = 2.0f * std::atan(std::tan(xfov / 2.0f) / aspect);
    }
    // An angle of 0 or of half a turn and more gives no projection.
    if (!(fovY > 0.0f && fovY < kPi && std::isfinite(aspect) && aspect > 0.0f)) {
      Report("ImportCamera",
             "field of view of camera \"%s\" gives no usable projection: the defaults are kept",
             id.c_str());
    } else {
      camera->fovY = fovY;
      camera->aspect = aspect;
    }
    camera->matricesDirty = true;
    ReadClipPlanes(perspective, id, camera);
    const std::string sid = perspective->getXfov() ? Text(perspective->getXfov()->getSid()) : "";
    if (!sid.empty()) {
      if (AnimationGroup* group = FindAnimationGroup(groups, id, sid)) {
        BuildAnimation(scene, *group, id);
      }
    }
  } else if (auto* orthographic = common->getOrthographic().cast()) {
    ReadClipPlanes(orthographic, id, camera);
  }
  return camera;
}

}  // namespace dav::collada
