// Animation import: every <animation> of <library_animations> becomes a
// group of recognised channels before the scene is built; nodes, cameras
// and effects then each take the first unused group that targets them and
// turn its channels into one animation named after themselves.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/collada/colladainternal.h"
#include "engine/scenegraph/scene.h"

namespace dav::collada {
namespace {

// Channel kinds that only this importer makes (the rest are the engine's
// animation targets).
constexpr int32_t kChannelDirectionalColor = 9;
constexpr size_t kMatrixValues = 16;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string TargetKey(std::string_view ownerId, std::string_view sid) {
  // Ids and sids hold no NUL, so the pair cannot be confused.
  std::string key = Lower(ownerId);
  key += '\0';
  key += Lower(sid);
  return key;
}

// The animated quantity of the element a target path resolved to.
int32_t ClassifyTarget(daeElement* element) {
  const daeInt type = element->typeID();
  if (type == dom::domMatrix::ID()) return kAnimationTransform;
  if (type == dom::domSource::ID() || type == dom::domRotate::ID() || type == dom::domScale::ID() ||
      type == dom::domTranslate::ID()) {
    return kChannelUnrecognised;
  }
  const std::string name = Text(element->getElementName());
  daeElement* parent = element->getParentElement();
  const std::string parentName = parent != nullptr ? Text(parent->getElementName()) : std::string();
  if (parentName == "ambient") return kAnimationAmbient;
  if (parentName == "diffuse") return kAnimationDiffuse;
  if (parentName == "emission") return kAnimationEmission;
  if (parentName == "specular") return kAnimationSpecular;
  if (parentName == "transparency") return kAnimationAlpha;
  if (parentName == "perspective") {
    return name == "xfov" ? kAnimationFieldOfView : kChannelUnrecognised;
  }
  if (parentName == "directional") {
    return name == "color" ? kChannelDirectionalColor : kChannelUnrecognised;
  }
  if (name == "offsetU" || name == "offsetV") {
    // The second texture coordinate set has offsets of its own.
    daeElement* texture = element->getAncestor("texture");
    const bool second = AttributeOf(texture, "texcoord") == "CHANNEL2";
    if (name == "offsetU") return second ? kAnimationUvOffset2U : kAnimationUvOffsetU;
    return second ? kAnimationUvOffset2V : kAnimationUvOffsetV;
  }
  return kChannelUnrecognised;
}

// Splits a target path into the owner's id and the animated element's sid:
// "node1/transform" -> (node1, transform), "node1/rotateZ.ANGLE" ->
// (node1, rotateZ), "effect1/common/diffuse" -> (effect1, common/diffuse).
void CutTargetPath(const std::string& target, std::string* ownerId, std::string* sid) {
  size_t p = target.find('/');
  if (p == std::string::npos) p = target.find('(');
  if (p == std::string::npos) p = target.find('.');
  size_t q = target.find('.');
  if (q == std::string::npos) q = target.find('(');
  if (q == std::string::npos) q = target.size();
  *ownerId = p != std::string::npos ? target.substr(0, p) : std::string();
  *sid = p != std::string::npos && q > p ? target.substr(p + 1, q - p - 1) : std::string();
}

bool AllFinite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

void AnimationGroupList::Add(std::unique_ptr<AnimationGroup> group) {
  AnimationGroup* added = group.get();
  groups_.push_back(std::move(group));
  for (const ChannelDesc& channel : added->channels) {
    Candidates& candidates = byTarget_[TargetKey(channel.targetNodeId, channel.targetSid)];
    if (candidates.groups.empty() || candidates.groups.back() != added) {
      candidates.groups.push_back(added);
    }
  }
}

AnimationGroup* AnimationGroupList::Find(std::string_view ownerId, std::string_view sid) {
  auto it = byTarget_.find(TargetKey(ownerId, sid));
  if (it == byTarget_.end()) return nullptr;
  Candidates& candidates = it->second;
  // A used group is never bound again, so the scan never needs to look
  // behind `next` (this keeps many requests for one target linear).
  while (candidates.next < candidates.groups.size() && candidates.groups[candidates.next]->used) {
    ++candidates.next;
  }
  if (candidates.next == candidates.groups.size()) return nullptr;
  AnimationGroup* group = candidates.groups[candidates.next++];
  group->used = true;
  return group;
}

void ReadAnimationGroups(dom::domCOLLADA* root, AnimationGroupList* groups) {
  const dom::domLibrary_animations_Array& libraries = root->getLibrary_animations_array();
  for (size_t l = 0; l < libraries.getCount(); ++l) {
    const dom::domAnimation_Array& animations = libraries[l]->getAnimation_array();
    for (size_t a = 0; a < animations.getCount(); ++a) {
      std::unique_ptr<AnimationGroup> group = ImportAnimation(animations[a]);
      if (group) groups->Add(std::move(group));
    }
  }
}

std::unique_ptr<AnimationGroup> ImportAnimation(dom::domAnimation* animation) {
  auto group = std::make_unique<AnimationGroup>();
  const dom::domSource_Array& sources = animation->getSource_array();
  for (size_t i = 0; i < sources.getCount(); ++i) {
    std::unique_ptr<SourceValues> values = ReadSource(sources[i]);
    const std::string id = values->id;
    group->sources[id] = std::move(values);
  }
  const dom::domSampler_Array& samplers = animation->getSampler_array();
  for (size_t i = 0; i < samplers.getCount(); ++i) {
    group->samplers[IdOf(samplers[i])] = ReadSampler(*group, samplers[i]);
  }
  const dom::domChannel_Array& channels = animation->getChannel_array();
  for (size_t i = 0; i < channels.getCount(); ++i) {
    ChannelDesc channel;
    if (ImportChannel(*group, channels[i], &channel)) group->channels.push_back(std::move(channel));
  }
  if (group->channels.empty()) return nullptr;
  return group;
}

std::unique_ptr<SourceValues> ReadSource(dom::domSource* source) {
  auto values = std::make_unique<SourceValues>();
  values->id = IdOf(source);
  dom::domFloat_array* array = source->getFloat_array();
  if (array == nullptr) return values;
  // Every value the array holds, whatever its count says. A value that is
  // no finite float is kept as NaN: a channel keyed by it is dropped.
  const dom::domListOfFloats& list = array->getValue();
  values->values.reserve(list.getCount());
  for (size_t i = 0; i < list.getCount(); ++i) {
    float value = std::numeric_limits<float>::quiet_NaN();
    ToFiniteFloat(list[i], &value);
    values->values.push_back(value);
  }
  return values;
}

std::map<std::string, const SourceValues*> ReadSampler(const AnimationGroup& group,
                                                       dom::domSampler* sampler) {
  std::map<std::string, const SourceValues*> table;
  const dom::domInputLocal_Array& inputs = sampler->getInput_array();
  for (size_t i = 0; i < inputs.getCount(); ++i) {
    const std::string id = IdOf(Resolve(inputs[i]->getSource()));
    auto it = group.sources.find(id);
    table[Text(inputs[i]->getSemantic())] =
        !id.empty() && it != group.sources.end() ? it->second.get() : nullptr;
  }
  return table;
}

bool ImportChannel(const AnimationGroup& group, dom::domChannel* channel, ChannelDesc* out) {
  const std::string target = Text(channel->getTarget());
  auto drop = [&](const char* why) {
    Report("ImportChannel", "channel \"%s\": %s: dropped", target.c_str(), why);
    return false;
  };

  auto sampler = group.samplers.find(IdOf(Resolve(channel->getSource())));
  if (sampler == group.samplers.end() || sampler->first.empty()) {
    return drop("its sampler is not in the same <animation>");
  }
  auto input = sampler->second.find("INPUT");
  auto output = sampler->second.find("OUTPUT");
  if (input == sampler->second.end() || output == sampler->second.end() ||
      input->second == nullptr || output->second == nullptr) {
    return drop("its sampler lacks the INPUT or OUTPUT source");
  }

  ChannelDesc desc;
  CutTargetPath(target, &desc.targetNodeId, &desc.targetSid);
  daeElement* root =
      channel->getDocument() != nullptr ? channel->getDocument()->getDomRoot() : nullptr;
  daeSIDResolver resolver(root, target.c_str());
  daeElement* element = root != nullptr ? resolver.getElement() : nullptr;
  if (element == nullptr) return drop("the target names nothing in the document");
  desc.kind = ClassifyTarget(element);
  if (desc.kind == kChannelUnrecognised) return false;

  desc.keyTimes = input->second->values;
  desc.keyValues = output->second->values;
  const size_t keys = desc.keyTimes.size();
  const size_t values = desc.keyValues.size();
  if (keys == 0 || values == 0 || values % keys != 0) {
    return drop("its key values do not divide into its keys");
  }
  if (desc.kind == kAnimationTransform && values != keys * kMatrixValues) {
    return drop("a matrix channel needs 16 values per key");
  }
  if (!AllFinite(desc.keyTimes) || !AllFinite(desc.keyValues)) {
    return drop("a key time or value is not a finite number");
  }
  if (!std::is_sorted(desc.keyTimes.begin(), desc.keyTimes.end())) {
    return drop("its key times go backwards");
  }

  switch (desc.kind) {
    case kAnimationTransform:
      for (size_t k = 0; k < keys; ++k) {
        float* key = desc.keyValues.data() + k * kMatrixValues;
        const math::Matrix4x4 converted = ConvertMatrix(key);
        std::copy(std::begin(converted.m), std::end(converted.m), key);
      }
      break;
    case kAnimationFieldOfView:
      for (float& v : desc.keyValues) v = Radians(v);
      break;
    case kAnimationUvOffsetV:
    case kAnimationUvOffset2V:
      for (float& v : desc.keyValues) v = 1.0f - v;
      break;
    default:
      break;
  }
  *out = std::move(desc);
  return true;
}

AnimationGroup* FindAnimationGroup(AnimationGroupList* groups, std::string_view ownerId,
                                   std::string_view sid) {
  return groups != nullptr ? groups->Find(ownerId, sid) : nullptr;
}

void BuildAnimation(Scene* scene, const AnimationGroup& group, const std::string& name) {
  Animation* animation = GetOrCreateAnimation(scene, name);
  for (const ChannelDesc& desc : group.channels) {
    auto source = std::make_unique<AnimationSource>();
    // The channel was checked when it was read: whole keys of finite values.
    if (!source->Build(desc.keyTimes, desc.keyValues)) continue;
    auto channel = std::make_unique<AnimationChannel>();
    channel->source = std::move(source);
    channel->kind = desc.kind;
    animation->AddChannel(std::move(channel));
  }
}

Animation* GetOrCreateAnimation(Scene* scene, const std::string& name) {
  std::shared_ptr<Animation>& entry = scene->animationLibrary[name];
  if (!entry) entry = std::make_shared<Animation>();
  return entry.get();
}

}  // namespace dav::collada
